/*
 * Turns the player's first touch into a single break. The contact plays the sound, closes the
 * onlyOnce gate, swaps the intact look for the pieces and coins, and stops the object's own
 * motion. The run is told last, because that call can win the level and needs the final coin
 * count.
 */
#include "objects/BreakableObject.hpp"

#include <algorithm>

#include "engine/core/object.hpp"
#include "engine/core/random.hpp"
#include "engine/core/world.hpp"
#include "engine/physics/collider.hpp"
#include "engine/physics/fracture.hpp"
#include "engine/tween/tweener.hpp"
#include "objects/BreakFeel.hpp"
#include "objects/pathCustomTween.hpp"
#include "state/LevelRun.hpp"
#include "state/StaticChecks.hpp"
#include "ui/SoundsAndSfxHandler.hpp"

void BreakableObject::describe(engine::TypeBuilder<BreakableObject>& t) {
    t.field("clayNormal", &BreakableObject::clayNormal);
    t.field("clayFat", &BreakableObject::clayFat);
    t.field("clayBig", &BreakableObject::clayBig);
    t.field("glassNormal", &BreakableObject::glassNormal);
    t.field("glassBig", &BreakableObject::glassBig);
    t.field("woodBox", &BreakableObject::woodBox);
    t.field("woodBarrel", &BreakableObject::woodBarrel);
    t.field("totalCoinsToSpawn", &BreakableObject::totalCoinsToSpawn);
    t.field("onlyOnce", &BreakableObject::onlyOnce);
}

void BreakableObject::onCreate() {
    totalCoinsToSpawn = 0;
    onlyOnce = true;
    // Only the intact look shows.
    engine::Object& self = object();
    for (std::size_t i = 0; i < self.childCount(); ++i) {
        engine::Object* child = self.child(i);
        // The other children, such as shards and the coin container, wait inactive until the
        // break.
        child->setActive(child->tag == "singlemesh");
    }
}

void BreakableObject::PlayBrokenObjSFXFunc() {
    // The first flag set decides the sound, so with both clayNormal and glassBig set the clay one
    // plays. With none set the break is silent.
    if (clayNormal) SoundsAndSfxHandler::ClayBrokenNormalSFXPlay();
    else if (clayFat) SoundsAndSfxHandler::ClayBrokenFatSFXPlay();
    else if (clayBig) SoundsAndSfxHandler::ClayBrokenBigSFXPlay();
    else if (glassNormal) SoundsAndSfxHandler::GlassBrokenNormalSFXPlay();
    else if (glassBig) SoundsAndSfxHandler::GlassBrokenBigSFXPlay();
    else if (woodBox) SoundsAndSfxHandler::WoodBoxBrokenSFXPlay();
    else if (woodBarrel) SoundsAndSfxHandler::WoodBarrelSFXPlay();
}

void BreakableObject::onTriggerContact(engine::Collider& other) {
    // Later contacts stop here, so one object cannot be counted twice or pay its coins again.
    if (other.tag() != "Player" || !onlyOnce) return;
    PlayBrokenObjSFXFunc();
    onlyOnce = false;

    engine::Object& self = object();
    for (std::size_t i = 0; i < self.childCount(); ++i) {
        engine::Object* child = self.child(i);
        // This wakes the intact look as well, which is why its own children are switched off
        // further down.
        child->setActive(true);
        if (child->name == "coinsParent") {
            // A container holds more coins than any break reveals; one with
            // fewer reveals what it has, and counts only those.
            const int held = static_cast<int>(child->childCount());
            const int n = std::min(engine::random().range(kMinCoins, held), held);
            totalCoinsToSpawn = n;
            // The coins are revealed from the front of the container, and n is capped at the
            // number held, so the index stays in range.
            for (int c = 0; c < n; ++c) child->child(static_cast<std::size_t>(c))->setActive(true);
        } else if (child->tag == "singlemesh") {
            for (std::size_t m = 0; m < child->childCount(); ++m) child->child(m)->setActive(false);
        }
    }

    if (auto* fracture = self.getComponent<engine::physics::Fracture>()) fracture->setEnabled(true);
    BreakFeel::play(self);
    // The path is stopped so that the broken object does not travel on along it.
    if (auto* path = self.getComponent<pathCustomTween>()) path->setEnabled(false);
    auto& tweens = engine::tween::tweener();
    // The tween is paused, not removed. An object without one gives an id that tests false, and
    // nothing is done.
    if (const engine::tween::TweenId spin = tweens.firstOf(self)) tweens.setRunning(spin, false);

    // The run counts the break and its coins; the one that reaches the
    // level's target wins the level.
    LevelRun::ObjectBrokenFunc(*this, totalCoinsToSpawn);
}
