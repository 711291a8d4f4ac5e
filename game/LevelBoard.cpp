// The level's board: the block set placed for the level and the colours it wears.
#include "game/LevelBoard.hpp"

#include "engine/content/gradient.hpp"
#include "engine/core/log.hpp"
#include "engine/core/object.hpp"
#include "engine/core/random.hpp"
#include "engine/core/world.hpp"
#include "engine/render/render.hpp"
#include "engine/render/render_settings.hpp"
#include "state/StaticChecks.hpp"

// Chooses one block set for StaticChecks::currentLevel, places it, and colours the shared
// materials, the ground and the fog from the same level number. Assemble fills the two colour
// tables first, because LoadLevelsGraphics ends by calling both colour setters and they index
// those tables. Each pick wraps the level number by the length of its own list, so block sets,
// outer colours and inner colours cycle independently.
void LevelBoard::describe(engine::TypeBuilder<LevelBoard>& t) {
    t.field("allLevelGraphicParent", &LevelBoard::allLevelGraphicParent);
    t.field("levelGraphicsStartSpawnPosRef", &LevelBoard::levelGraphicsStartSpawnPosRef);
    t.field("lowLevelsGraphicsPrefabs", &LevelBoard::lowLevelsGraphicsPrefabs);
    t.field("MediumLevelsGraphicsPrefabs", &LevelBoard::MediumLevelsGraphicsPrefabs);
    t.field("HighLevelsGraphicsPrefabs", &LevelBoard::HighLevelsGraphicsPrefabs);
    t.customField("outerColorGradient1", engine::content::kGradientKind, &LevelBoard::outerColorGradient1);
    t.customField("outerColorGradient2", engine::content::kGradientKind, &LevelBoard::outerColorGradient2);
    t.customField("innerColorGradient1", engine::content::kGradientKind, &LevelBoard::innerColorGradient1);
    t.customField("innerColorGradient2", engine::content::kGradientKind, &LevelBoard::innerColorGradient2);
    t.customField("fogColorGradient", engine::content::kGradientKind, &LevelBoard::fogColorGradient);
    t.customField("groundColorGradient", engine::content::kGradientKind, &LevelBoard::groundColorGradient);
    t.customField("outerMat", engine::render::kMaterialKind, &LevelBoard::outerMat);
    t.customField("innerMat", engine::render::kMaterialKind, &LevelBoard::innerMat);
    t.customField("groundMat", engine::render::kMaterialKind, &LevelBoard::groundMat);
}

// With 5 items, level 5 gives 4 % 5 = 4 and level 6 gives 5 % 5 = 0, so the cycle starts over.
int LevelBoard::FindSerialwiseNumOfXByRoutineOfX(int serialwiseNumOfX, int routineOfX) {
    engine::log::debug("serialwisenumberofX : " + std::to_string(serialwiseNumOfX) +
                       " and routine of x : " + std::to_string(routineOfX));
    if (serialwiseNumOfX >= 1 && routineOfX >= 1) return (serialwiseNumOfX - 1) % routineOfX;
    // An empty list also lands here, so 0 is not proof that an item exists; callers compare the
    // index with the list size before reading.
    return 0;
}

int LevelBoard::GetRoundOfX(int roundOf, int number) {
    if (roundOf == 0) return 0;
    // Widened so that INT_MIN / -1 cannot overflow.
    const long long q = static_cast<long long>(number) / roundOf;
    // Division drops the remainder toward zero: roundOf 5 turns 13 into 2 * 5 = 10 and -13 into
    // -10. The product is never further from zero than number, so it fits an int again.
    return static_cast<int>(q * roundOf);
}

void LevelBoard::Assemble() {
    buildColourTables();
    LoadLevelsGraphics();
}

void LevelBoard::buildColourTables() {
    // Emptied first, so that a repeated call rebuilds the tables instead of appending the same
    // colours twice.
    outerColors.clear();
    innerColors.clear();
    // Key order sets the level order: if the first gradient has 3 keys, index 3 is the first key
    // of the second.
    for (const auto* g : {&outerColorGradient1, &outerColorGradient2})
        for (const auto& k : g->keys) outerColors.push_back(k.color);
    for (const auto* g : {&innerColorGradient1, &innerColorGradient2})
        for (const auto& k : g->keys) innerColors.push_back(k.color);
}

std::optional<engine::Color> LevelBoard::outerColorNow() const {
    // The index is static while the table belongs to this board, so it is checked against this
    // table on every read. An empty table fails the check even at index 0.
    if (currentOuterColor < 0 || currentOuterColor >= static_cast<int>(outerColors.size())) return std::nullopt;
    return outerColors[currentOuterColor];
}

void LevelBoard::LoadLevelsGraphics() {
    const int level = StaticChecks::currentLevel;
    const std::vector<engine::TemplateRef>* list = &lowLevelsGraphicsPrefabs;
    // With 10 low sets, level 10 still takes the last of them and level 11 is the first to draw
    // between medium and high. The draw is made anew on each call, so replaying such a level can
    // bring a different set.
    if (level > static_cast<int>(lowLevelsGraphicsPrefabs.size())) {
        list = engine::random().range(0, 2) == 1 ? &HighLevelsGraphicsPrefabs : &MediumLevelsGraphicsPrefabs;
    }
    // The full level number is wrapped, not the count past the low sets: level 11 with 4 sets
    // gives 10 % 4 = 2.
    const int index = FindSerialwiseNumOfXByRoutineOfX(level, static_cast<int>(list->size()));
    if (index < static_cast<int>(list->size()) && (*list)[index].root) {
        const engine::Object* spawn = levelGraphicsStartSpawnPosRef.get();
        // Without a spawn marker the set is placed at the origin.
        const engine::Vec3 at = spawn ? spawn->position() : engine::Vec3(0.0f);
        engine::Object& placed = world().instantiate(*(*list)[index].root, at, engine::Quat(1, 0, 0, 0),
                                                     allLevelGraphicParent.get());
        currentlevelGraphicsObj = &placed;
    } else {
        // Content the validator refuses; the level plays on without a board.
        engine::log::error("level " + std::to_string(level) + ": no block set to place");
    }
    // Outside the branch, so a level with no block set still gets its colours and fog.
    GraphicsColorSetterFunc();
    BackgroundColorSetterFunc();
}

void LevelBoard::GraphicsColorSetterFunc() {
    const int level = StaticChecks::currentLevel;
    currentOuterColor = FindSerialwiseNumOfXByRoutineOfX(level, static_cast<int>(outerColors.size()));
    if (outerMat && currentOuterColor < static_cast<int>(outerColors.size()))
        outerMat->setColor(engine::render::Material::kColor, outerColors[currentOuterColor]);
    // Wrapped by the inner table's own size: level 7 with 6 outer and 4 inner colours wears outer
    // 0 and inner 2.
    currentInnerColor = FindSerialwiseNumOfXByRoutineOfX(level, static_cast<int>(innerColors.size()));
    if (innerMat && currentInnerColor < static_cast<int>(innerColors.size()))
        innerMat->setColor(engine::render::Material::kColor, innerColors[currentInnerColor]);
}

void LevelBoard::BackgroundColorSetterFunc() {
    // The fog gradient's length sets the cycle for the ground too, which keeps the two colours
    // paired key by key.
    const int k = FindSerialwiseNumOfXByRoutineOfX(StaticChecks::currentLevel, static_cast<int>(fogColorGradient.size()));
    if (groundMat && k < static_cast<int>(groundColorGradient.size()))
        groundMat->setColor(engine::render::Material::kColor, groundColorGradient.keyColor(k));
    if (engine::render::RenderSettings* air = engine::render::RenderSettings::active(world())) {
        air->fog = true;
        air->fogMode = engine::render::FogMode::Linear;
        air->fogEndDistance = 70;
        // Linear fog starts at 10 and is complete at 70, so something 40 away is half covered.
        air->fogStartDistance = 10;
        if (k < static_cast<int>(fogColorGradient.size())) air->fogColor = fogColorGradient.keyColor(k);
    }
}
