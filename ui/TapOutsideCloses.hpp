#pragma once
// A card on a dimmed backdrop that closes when the player taps beside it, as
// its close cross would: on the backdrop object, it presses the cross when a
// tap goes down and up outside the card, on the backdrop itself (nothing
// drawn over it there).
//
// Content: {"type": "TapOutsideCloses", "card": "SkinsMenuParent/Card", "closeButton": "SkinsMenuParent/Card/CloseBtn"}
#include "engine/core/component.hpp"
#include "engine/core/reflect.hpp"

class TapOutsideCloses : public engine::Component {
public:
    engine::Ref<engine::Object> card;
    engine::Ref<engine::Object> closeButton;

    void onFrame() override;
    void onDisable() override { downOutside_ = false; }
    static void describe(engine::TypeBuilder<TapOutsideCloses>& t);

private:
    bool onBackdrop() const;
    bool downOutside_ = false;  // the pointer went down beside the card
};
