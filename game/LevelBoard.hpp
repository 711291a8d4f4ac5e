#pragma once
// The level's board: the block set placed for the level under the level's
// graphics, and the colours the level wears (the block materials, the ground
// and the fog). Block sets and colours repeat in cycles over the level
// numbers, so the game has no last level. The run asks for the board once, as
// the level opens (Assemble).
//
// Content: {"type": "LevelBoard", "allLevelGraphicParent": "LevelGraphics",
//           "lowLevelsGraphicsPrefabs": [...], "outerColorGradient1": [...], "outerMat": "Outer", ...}
#include <optional>
#include <vector>

#include "engine/core/component.hpp"
#include "engine/core/gradient.hpp"
#include "engine/core/reflect.hpp"
#include "engine/render/material.hpp"

class LevelBoard : public engine::Component {
public:
    // The colour of the placed level in the two block colour tables.
    static inline int currentOuterColor = 0;
    static inline int currentInnerColor = 0;

    engine::Ref<engine::Object> allLevelGraphicParent;  // everything the level places goes under it
    engine::Ref<engine::Object> levelGraphicsStartSpawnPosRef;
    // The block sets: the first levels play the low ones in turn, later
    // levels a medium or a high one.
    std::vector<engine::TemplateRef> lowLevelsGraphicsPrefabs;
    std::vector<engine::TemplateRef> MediumLevelsGraphicsPrefabs;
    std::vector<engine::TemplateRef> HighLevelsGraphicsPrefabs;
    engine::Gradient outerColorGradient1, outerColorGradient2;
    engine::Gradient innerColorGradient1, innerColorGradient2;
    engine::Gradient fogColorGradient, groundColorGradient;
    engine::render::MaterialPtr outerMat, innerMat, groundMat;

    // The level opens: the colour tables from the gradients, the block set of
    // the level placed, its colours given.
    void Assemble();
    // Places the level's block set and gives the level its colours.
    void LoadLevelsGraphics();
    void GraphicsColorSetterFunc();
    void BackgroundColorSetterFunc();
    // The position of the N-th item (from 1) in a cycle of R: (N - 1) mod R,
    // and 0 when N < 1 or R < 1.
    static int FindSerialwiseNumOfXByRoutineOfX(int serialwiseNumOfX, int routineOfX);
    // `number` truncated toward zero to a multiple of `roundOf`; 0 when roundOf is 0.
    static int GetRoundOfX(int roundOf, int number);

    const std::vector<engine::Color>& outerColorTable() const { return outerColors; }
    const std::vector<engine::Color>& innerColorTable() const { return innerColors; }
    // The outer colour of the placed level; none when the tables are empty.
    std::optional<engine::Color> outerColorNow() const;
    engine::Object* currentLevelGraphics() const { return currentlevelGraphicsObj.get(); }
    engine::Object* graphicsParent() const { return allLevelGraphicParent.get(); }

    static void describe(engine::TypeBuilder<LevelBoard>& t);

private:
    void buildColourTables();

    std::vector<engine::Color> outerColors, innerColors;
    engine::Ref<engine::Object> currentlevelGraphicsObj;
};
