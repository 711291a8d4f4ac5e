#pragma once
// The hammer's look: the selected skin's head, handle and collar. It sits on
// the hammer object (beside PlayerController) and dresses the head
// ("Top_Breakable"), the spare head ("Restore"), the "Handle" and the
// "Collar" among the hammer's children.
//
// The hammer wears the selected skin from the moment the level is built:
// the skin is put on before the heads cut their fracture pieces, so the
// pieces are cut from the skin's own head. A skin chosen later (in the shop,
// on the main menu) reshapes the heads at once and cuts their pieces again.
//
// The hammer is also what stands in every level from its start, so it tells
// the shop that a level has started (the automatic unlock of that level).
#include "engine/core/component.hpp"
#include "engine/core/handle.hpp"
#include "engine/core/reflect.hpp"

class HammerSkin : public engine::Component {
public:
    // Puts on skin `number` of the catalogue; a number with no skin puts on skin 0.
    void WearSkinFunc(int number);
    int wornSkin() const { return worn_; }

    void onCreate() override;
    void onStart() override;

    static void describe(engine::TypeBuilder<HammerSkin>& t);

private:
    int worn_ = -1;
};
