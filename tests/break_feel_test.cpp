// How a break looks and how the crowd dances, through the real game scene:
// the look never reaches the game (the camera's transform, the aim, the
// game's generator), and the crowd does not move as one.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "app/session.hpp"
#include "characters/DancingEnemyAnimatorHandler.hpp"
#include "engine/anim/animator.hpp"
#include "engine/core/object.hpp"
#include "engine/core/random.hpp"
#include "engine/core/world.hpp"
#include "engine/render/camera.hpp"
#include "objects/BreakFeel.hpp"
#include "objects/BreakableObject.hpp"
#include "tests/game_support.hpp"

namespace {

using engine::Vec3;

// Walks each root of the world and lets its whole subtree append to the same vector, so the result
// runs root by root. The pointers are borrowed: they last only as long as the objects that hold
// the components.
template <class T>
std::vector<T*> all(engine::World& w) {
    std::vector<T*> out;
    for (engine::Object* root : w.roots()) root->getComponentsInChildren(out);
    return out;
}

class BreakFeelTest : public testsupport::GameTest {};

TEST_F(BreakFeelTest, ABreakFlashesAndJoltsOnlyThePictureAndDrawsNothingFromTheGamesGenerator) {
    // The same launch twice, the second with a break's feel played: the
    // game's generator must be where the first left it.
    auto drawAfter = [&](bool feel) {
        // The lambda returns a number, and gtest's ASSERT macros return nothing, so a failed
        // precondition is reported with EXPECT and left with -1.
        app::Session& s = launch();
        engine::World& w = s.world();
        engine::render::Camera* camera = engine::render::Camera::main(w);
        EXPECT_NE(camera, nullptr);
        if (!camera) return -1;
        const std::vector<BreakableObject*> breakables = all<BreakableObject>(w);
        EXPECT_FALSE(breakables.empty());
        if (breakables.empty()) return -1;
        // Both are taken before the feel plays and compared exactly in each frame: moving the
        // camera's transform instead of its nudge would change them.
        const Vec3 eye = camera->object().position();
        const Vec3 aim = camera->screenToWorldPoint(Vec3(270, 480, 10));
        if (feel) BreakFeel::play(breakables.front()->object());
        int nudged = 0;
        for (int frame = 0; frame < 30; ++frame) {
            s.step();
            if (camera->viewNudge != Vec3(0.0f)) ++nudged;
            EXPECT_LE(glm::length(camera->viewNudge), 0.1201f);
            EXPECT_EQ(camera->object().position(), eye) << "the camera itself stays";
            EXPECT_EQ(camera->screenToWorldPoint(Vec3(270, 480, 10)), aim) << "the aim stays";
        }
        if (feel) {
            // At 60 frames a second 0.2 s is 12 frames, so 10 to 13 leaves room for the jolt's
            // first and last frame.
            EXPECT_GE(nudged, 10) << "a jolt of about 0.2 s";
            EXPECT_LE(nudged, 13);
            EXPECT_TRUE(all<BreakFlash>(w).empty()) << "a flash removes itself";
        } else {
            EXPECT_EQ(nudged, 0);
        }
        EXPECT_EQ(camera->viewNudge, Vec3(0.0f)) << "and then still";
        // One draw more or less since the launch would shift the sequence and change this number.
        // The wide range makes a chance match unlikely.
        return engine::random().range(0, 1 << 30);
    };
    const int plain = drawAfter(false);
    session.reset();
    EXPECT_EQ(drawAfter(true), plain) << "the game's generator is untouched";
}

TEST_F(BreakFeelTest, TheCrowdShowsSeveralDancesAtTheirOwnPointsOfTheLoop) {
    app::Session& s = launch();
    s.step(5);
    std::set<std::string> dances;
    std::set<float> phases;
    int dancers = 0;
    for (DancingEnemyAnimatorHandler* d : all<DancingEnemyAnimatorHandler>(s.world())) {
        auto* a = d->object().getComponent<engine::anim::Animator>();
        ASSERT_NE(a, nullptr);
        ++dancers;
        // Each dancer has the same parameter set, so the variety checked below can come only from
        // the shown clip and the loop phase.
        EXPECT_EQ(a->trueParameters(), std::vector<std::string>{"idledance2"}) << "the game's side is as it was";
        dances.insert(std::string(a->shownClip()));
        phases.insert(a->loopPhase);
    }
    ASSERT_EQ(dancers, 8);
    // With eight dancers, seven distinct clips allow one pair to share a dance. The phases allow
    // no pair, since equal values would collapse in the set.
    EXPECT_GE(dances.size(), 7u) << "seven dances among eight dancers";
    EXPECT_EQ(phases.size(), 8u) << "no two in step";
}

}  // namespace
