// The level run's parts in the game scene: each holds the scene references it
// uses, and the controller hands over to the parts it names, or to none.
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "engine/core/reflect.hpp"
#include "engine/core/log.hpp"
#include "game/GameplayManager.hpp"
#include "state/LevelRun.hpp"
#include "state/StaticChecks.hpp"
#include "tests/game_support.hpp"
#include "tests/scene_json.hpp"

namespace {

namespace fs = std::filesystem;

using RunPartsTest = testsupport::GameTest;

// A field the code moved to a part while the scene left it behind on another
// would be refused; one left out reads as an empty reference, and its flow
// would quietly do nothing. Every reference of the controller and of each
// part is set in the shipped scene, and every list holds something.
TEST_F(RunPartsTest, EveryReferenceOfTheControllerAndItsPartsIsSetInTheShippedScene) {
    launch();
    GameplayManager* gm = GameplayManager::_instance();
    ASSERT_NE(gm, nullptr);
    engine::Component* const parts[] = {gm, gm->levelBoardRef.get(), gm->coinCounterRef.get(), gm->levelEndRef.get(),
                                        gm->levelOffersRef.get(), gm->settingsMenuRef.get()};
    for (engine::Component* part : parts) {
        ASSERT_NE(part, nullptr) << "the controller names each of its parts";
        const engine::TypeInfo* type = engine::TypeInfo::of(*part);
        ASSERT_NE(type, nullptr);
        for (const engine::FieldInfo& field : type->fields) {
            using K = engine::FieldKind;
            const bool reference = field.kind == K::ObjectRef || field.kind == K::ComponentRef ||
                                   field.kind == K::TemplateRef || field.kind == K::ObjectRefArray ||
                                   field.kind == K::ComponentRefArray || field.kind == K::TemplateRefArray;
            if (!reference || !field.forEachRef) continue;
            int refs = 0, empty = 0;
            field.forEachRef(*part, [&](engine::RefBase& r) {
                ++refs;
                if (!r) ++empty;
            });
            EXPECT_GT(refs, 0) << type->name << "." << field.name << " holds nothing";
            EXPECT_EQ(empty, 0) << type->name << "." << field.name << " names nothing that exists";
        }
    }
}

// A game scene whose controller names none of its parts (a scene being built,
// a test's own): the level opens and the play button plays; what each part
// would do is done by none, and a delayed event of a missing part ends after
// a frame, as an unknown one does.
class ControllerWithoutParts : public testsupport::GameTest {
protected:
    testsupport::TempDir content;

    void SetUp() override {
        GameTest::SetUp();
        fs::copy(CRUMBLO_CONTENT_DIR, content.path(), fs::copy_options::recursive | fs::copy_options::overwrite_existing);
        const fs::path scene = content.path() / "scenes" / "game.json";
        nlohmann::json game = nlohmann::json::parse(std::ifstream(scene));
        for (const char* ref : {"levelBoardRef", "coinCounterRef", "levelEndRef", "levelOffersRef"})
            testsupport::runPart(game, "GameplayManager").erase(ref);
        std::ofstream(scene) << game.dump(2);
        contentDir = content.path();
    }
};

TEST_F(ControllerWithoutParts, OpensAndPlaysAndEachHandOverRunsNothing) {
    engine::log::Capture log;
    app::Session& s = launch();
    GameplayManager* gm = GameplayManager::_instance();
    ASSERT_NE(gm, nullptr);
    EXPECT_EQ(gm->currentLevelGraphics(), nullptr) << "no board, no block set placed";
    EXPECT_TRUE(gm->outerColorTable().empty());
    ASSERT_TRUE(s.press("PlayBtnFunc"));
    s.step(20);
    EXPECT_TRUE(LevelRun::state().canManualControl) << "the run's own event still opens the input";

    const int level = StaticChecks::currentLevel;
    gm->ReviveBtnFunc();
    gm->coins2XBtnFunc();
    gm->RewardPassFunc(Reward::coins2x);
    gm->RewardPassFunc(Reward::skipLevel);
    gm->AdFailFunc();
    gm->LevelCompletedFunc();
    gm->NextLevelBtnFunc();
    gm->PopUpMsgParentEnableFunc("adFail");
    gm->CreateEfxFunc(engine::Vec3(0.0f), "coincollected");
    gm->CreateEfxFunc(engine::Vec3(0.0f), "playerdie");
    EXPECT_FALSE(gm->runLost());
    EXPECT_FALSE(gm->coinsMultiplied());
    EXPECT_EQ(gm->coinCollectEndPosObject(), nullptr);

    for (const char* event : {"coincollected", "levelcompleted", "revive", "gameOver", "initNetCheck"}) {
        SCOPED_TRACE(event);
        engine::RoutineHandle h = gm->startRoutine(gm->DelayGameplayManager(event, 0.2f));
        s.step();
        EXPECT_FALSE(h.running()) << "a missing part's event ends after one frame";
    }
    s.step(60);
    EXPECT_EQ(GameplayManager::_instance(), gm) << "nothing left the level";
    EXPECT_EQ(StaticChecks::currentLevel, level);
    EXPECT_FALSE(LevelRun::state().isLevelFinish);
}

}  // namespace
