#pragma once
// A level object that the hammer shatters at its first touch. It plays the
// breaking sound of its material, counts towards the level's target, shows
// its pieces and a random handful of the coins hidden inside it, and stops
// its path motion and spin. The break that brings the count exactly to the
// target tells the level run, which asks, on this object, for the coin
// collection (2.5 s later) and the level's completion (5 s later).
//
// Its direct children: the intact look (tagged "singlemesh", the visible
// meshes inside), a coin container "coinsParent" of inactive coins (more
// than 24), and the pieces of its Fracture, hidden until the break. It
// reacts only to colliders tagged "Player", the hammer's.
#include "engine/core/component.hpp"
#include "engine/core/reflect.hpp"

namespace engine {
class Collider;
}

class BreakableObject : public engine::Component {
public:
    // Material flags, set on the templates: the first one set picks the sound.
    bool clayNormal = true;
    bool clayFat = false;
    bool clayBig = false;
    bool glassNormal = false;
    bool glassBig = false;
    bool woodBox = false;
    bool woodBarrel = false;
    // Coins this object revealed.
    int totalCoinsToSpawn = 0;
    // Not broken yet.
    bool onlyOnce = true;

    // Coins revealed: at least this many, and fewer than the container holds.
    static constexpr int kMinCoins = 24;
    static constexpr float kCoinCollectDelay = 2.5f;
    static constexpr float kLevelCompletedDelay = 5.0f;

    void onCreate() override;
    void onTriggerContact(engine::Collider& other) override;

    void PlayBrokenObjSFXFunc();

    static void describe(engine::TypeBuilder<BreakableObject>& t);
};
