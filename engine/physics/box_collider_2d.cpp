// The 2D boxes of one World and the overlaps that begin between them. The
// set plugs itself into its world's frame when the world's first 2D box
// comes, and goes with the world.
#include "engine/physics/box_collider_2d.hpp"

#include <algorithm>
#include <memory>
#include <utility>
#include <vector>

#include "engine/core/handle.hpp"
#include "engine/core/object.hpp"
#include "engine/core/world.hpp"
#include "engine/physics/physics_internal.hpp"

namespace engine::physics {

class BoxTriggers2D : public FrameHooks {
public:
    static BoxTriggers2D& of(World& world);

    void add(BoxCollider2D& box);
    void remove(BoxCollider2D& box);
    void onSimulate(World&, float) override { step(); }
    void onWorldDestroyed(World& world) override;

private:
    using PairKey = std::pair<std::uint64_t, std::uint64_t>;
    struct Begin {
        PairKey key;
        Ref<BoxCollider2D> a, b;
    };
    void step();

    std::vector<BoxCollider2D*> boxes_;
    std::vector<PairKey> overlapping_;  // sorted: the pairs that overlapped at the last step
    std::uint64_t nextSerial_ = 1;
};

namespace {

std::vector<std::pair<const World*, std::unique_ptr<BoxTriggers2D>>>& registry() {
    static std::vector<std::pair<const World*, std::unique_ptr<BoxTriggers2D>>> r;
    return r;
}

}  // namespace

BoxTriggers2D& BoxTriggers2D::of(World& world) {
    for (auto& [w, t] : registry())
        if (w == &world) return *t;
    auto& entry = registry().emplace_back(&world, std::make_unique<BoxTriggers2D>());
    world.addHooks(entry.second.get());
    return *entry.second;
}

void BoxTriggers2D::add(BoxCollider2D& box) {
    if (box.triggers_) return;
    box.triggers_ = this;
    box.serial_ = nextSerial_++;
    boxes_.push_back(&box);
}

void BoxTriggers2D::remove(BoxCollider2D& box) {
    std::erase(boxes_, &box);
    // Its overlaps end with it: when it comes back they begin again.
    std::erase_if(overlapping_, [&](const PairKey& k) { return k.first == box.serial_ || k.second == box.serial_; });
    box.triggers_ = nullptr;
}

void BoxTriggers2D::onWorldDestroyed(World& world) {
    for (BoxCollider2D* b : boxes_) b->triggers_ = nullptr;
    // Last: this frees the set itself.
    std::erase_if(registry(), [&](const auto& e) { return e.first == &world; });
}

void BoxTriggers2D::step() {
    std::vector<PairKey> now;
    std::vector<Begin> begins;
    for (std::size_t i = 0; i < boxes_.size(); ++i) {
        for (std::size_t j = i + 1; j < boxes_.size(); ++j) {
            BoxCollider2D& a = *boxes_[i];
            BoxCollider2D& b = *boxes_[j];
            if (!a.isTrigger && !b.isTrigger) continue;
            if (&a.object() == &b.object()) continue;  // an object does not touch itself
            if (!a.overlaps(b)) continue;
            const bool aFirst = a.serial_ < b.serial_;
            const PairKey key = aFirst ? PairKey{a.serial_, b.serial_} : PairKey{b.serial_, a.serial_};
            now.push_back(key);
            if (!std::binary_search(overlapping_.begin(), overlapping_.end(), key))
                begins.push_back(Begin{key, Ref<BoxCollider2D>(aFirst ? &a : &b), Ref<BoxCollider2D>(aFirst ? &b : &a)});
        }
    }
    std::sort(now.begin(), now.end());
    overlapping_.swap(now);
    std::sort(begins.begin(), begins.end(), [](const Begin& x, const Begin& y) { return x.key < y.key; });
    for (const Begin& bg : begins) {
        // A contact earlier in the batch may have removed or switched off either side.
        BoxCollider2D* a = bg.a.get();
        BoxCollider2D* b = bg.b.get();
        if (!a || !b || !a->triggers_ || !b->triggers_) continue;
        deliverContact(*a, *b);
        a = bg.a.get();
        b = bg.b.get();
        if (!a || !b || !a->triggers_ || !b->triggers_) continue;
        deliverContact(*b, *a);
    }
}

// ---------------------------------------------------------------------------

BoxCollider2D::~BoxCollider2D() {
    if (triggers_) triggers_->remove(*this);
}

void BoxCollider2D::describe(TypeBuilder<BoxCollider2D>& t) {
    describeCommon(t);
    t.field("size", &BoxCollider2D::size, FieldRule::NonNegative);
}

Vec2 BoxCollider2D::worldCentre() const {
    const Object& o = object();
    const Vec3 scale = o.lossyScale();
    return Vec2(o.position()) + Vec2(center) * Vec2(scale);
}

Vec2 BoxCollider2D::worldHalfSize() const {
    const Vec3 scale = glm::abs(object().lossyScale());
    return 0.5f * size * Vec2(scale);
}

bool BoxCollider2D::overlaps(const BoxCollider2D& other) const {
    const Vec2 d = glm::abs(worldCentre() - other.worldCentre());
    const Vec2 reach = worldHalfSize() + other.worldHalfSize();
    return d.x <= reach.x && d.y <= reach.y;
}

// Not Collider's: a 2D box stays out of the 3D simulation.
void BoxCollider2D::onEnable() { BoxTriggers2D::of(world()).add(*this); }

void BoxCollider2D::onDisable() {
    if (triggers_) triggers_->remove(*this);
}

}  // namespace engine::physics
