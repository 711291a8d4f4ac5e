#include "app/autoplay.hpp"

#include "app/session.hpp"
#include "engine/core/object.hpp"
#include "engine/input/input.hpp"
#include "engine/physics/collider.hpp"
#include "engine/physics/physics_world.hpp"
#include "game/GameplayManager.hpp"
#include "game/StaticChecks.hpp"
#include "objects/BreakableObject.hpp"
#include "objects/NonBreakable.hpp"
#include "player/PlayerController.hpp"

namespace app {
namespace {

// A swing takes 0.05 s; the bot leaves a little more between taps.
constexpr double kTapGap = 0.08;

template <class T>
T* inAncestors(engine::Object* o) {
    for (; o; o = o->parent())
        if (T* t = o->getComponent<T>()) return t;
    return nullptr;
}

void collectColliders(engine::Object& o, std::vector<engine::Collider*>& out) {
    if (!o.activeInHierarchy()) return;
    for (const auto& c : o.components())
        if (auto* col = dynamic_cast<engine::Collider*>(c.get()); col && col->enabled()) out.push_back(col);
    for (std::size_t i = 0; i < o.childCount(); ++i) collectColliders(*o.child(i), out);
}

}  // namespace

Autoplay::Autoplay(Session& session, int levels, std::FILE* out) : session_(session), levels_(levels), out_(out) {}

bool Autoplay::swingWouldHit(engine::World& world) {
    PlayerController* hammer = PlayerController::_instance();
    engine::physics::PhysicsWorld* physics = engine::physics::PhysicsWorld::of(world);
    if (!hammer || !physics || !hammer->hammerHitLastPosRef) return false;
    engine::Object& root = hammer->object();
    std::vector<engine::Collider*> colliders;
    collectColliders(root, colliders);
    if (colliders.empty()) return false;  // no head
    bool breakable = false;
    for (engine::Collider* c : physics->overlapAt(colliders, root, root.position(), hammer->hammerHitLastPosRef->rotation())) {
        engine::Object* o = &c->object();
        if (inAncestors<NonBreakable>(o) && NonBreakable::onlyOnce) return false;
        if (BreakableObject* b = inAncestors<BreakableObject>(o); b && b->onlyOnce) breakable = true;
    }
    return breakable;
}

void Autoplay::onInput(engine::World& world) {
    if (done_ || world.activeSceneIndex() != 1) return;
    GameplayManager* gm = GameplayManager::_instance();
    if (!gm) return;
    const double now = world.time().gameTime;
    if (!pressedPlay_) {
        pressedPlay_ = session_.press("PlayBtnFunc");
        startedAt_ = now;
        return;
    }
    if (StaticChecks::canManualControl) running_ = true;
    if (!running_) return;

    if (StaticChecks::isLevelFinish) {
        // Won: the coins fly in, and the run ends when the input closes.
        if (!finished_) {
            finished_ = true;
            finishedAt_ = now;
        }
        if (!StaticChecks::canManualControl) finish(world, true);
        return;
    }
    if (!StaticChecks::canManualControl) {
        finishedAt_ = now;
        finish(world, false);  // the hammer broke on an obstacle
        return;
    }
    if (now - lastTap_ >= kTapGap && swingWouldHit(world)) {
        engine::input::input().tapThisFrame(engine::input::input().screenSize() * 0.5f);
        lastTap_ = now;
        ++taps_;
    }
}

void Autoplay::finish(engine::World&, bool won) {
    GameplayManager* gm = GameplayManager::_instance();
    std::fprintf(out_, "level %d: %s in %.1f s, %d taps, %d/%d broken, %d coins\n", StaticChecks::currentLevel,
                 won ? "won" : "lost", finishedAt_ - startedAt_, taps_, StaticChecks::brokenObjCount,
                 StaticChecks::minObjBreakToCompleteLevel, gm ? gm->collectedCoins : 0);
    std::fflush(out_);
    if (won) ++won_;
    // Going on to the next level comes with the level-end screens; the bot
    // stops after the level it played.
    done_ = true;
    (void)levels_;
}

}  // namespace app
