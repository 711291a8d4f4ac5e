#include "progress/HammerSkin.hpp"

#include <memory>

#include "engine/core/log.hpp"
#include "engine/core/object.hpp"
#include "engine/core/world.hpp"
#include "engine/physics/fracture.hpp"
#include "engine/render/mesh_renderer.hpp"
#include "progress/SkinCatalogue.hpp"
#include "state/StaticChecks.hpp"

namespace {

using engine::physics::Fracture;

void paint(engine::Object& o, const SkinPart& part) {
    auto* r = o.getComponent<engine::render::MeshRenderer>();
    if (!r) return;
    r->sharedMaterial = part.material;
    r->colorOverride = part.color;
    if (part.mesh) r->mesh = part.mesh;
}

// The newest fracture of a head: a reshape adds a fresh one and lets the
// old one go at the end of the frame.
Fracture* newestFracture(const engine::Object& head) {
    Fracture* found = nullptr;
    for (const auto& c : head.components())
        if (auto* f = dynamic_cast<Fracture*>(c.get())) found = f;
    return found;
}

void dressHead(engine::Object& head, const SkinPart& part) {
    auto* r = head.getComponent<engine::render::MeshRenderer>();
    Fracture* f = newestFracture(head);
    if (!r || (f && f->shattered())) return;  // a broken head keeps the look it broke with
    const bool reshaped = part.mesh && r->mesh != part.mesh;
    paint(head, part);
    if (!reshaped || !f || f->pieceObjects().empty()) return;  // its pieces are cut when it first shows
    // The pieces were cut from the old shape: a fresh fracture with the same
    // settings cuts the new one now (the cut is cached per shape).
    engine::World& world = head.world();
    for (engine::Object* piece : f->pieceObjects()) world.destroy(*piece);
    auto fresh = std::make_unique<Fracture>(*f);
    world.destroy(*f);
    head.addComponent(std::move(fresh), &engine::typeInfo<Fracture>());
}

}  // namespace

void HammerSkin::describe(engine::TypeBuilder<HammerSkin>&) {}

void HammerSkin::onCreate() { WearSkinFunc(StaticChecks::currentSelectedSkin); }

void HammerSkin::onStart() {
    skinCatalogue().levelStarted();
}

void HammerSkin::WearSkinFunc(int number) {
    const SkinCatalogue& catalogue = skinCatalogue();
    if (!catalogue.find(number)) {
        if (number != 0) engine::log::warn("the hammer has no skin " + std::to_string(number) + "; it wears skin 0");
        number = 0;
    }
    const Skin* skin = catalogue.find(number);
    if (!skin) return;  // no catalogue: the hammer keeps its content look
    worn_ = number;
    engine::Object& hammer = object();
    for (std::size_t i = 0; i < hammer.childCount(); ++i) {
        engine::Object& child = *hammer.child(i);
        if (child.name == "Top_Breakable" || child.name == "Restore") dressHead(child, skin->head);
        else if (child.name == "Handle") paint(child, skin->handle);
        else if (child.name == "Collar") paint(child, skin->collar);
    }
}
