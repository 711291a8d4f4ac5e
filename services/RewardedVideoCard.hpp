#pragma once
// The card the game shows over everything while a built-in rewarded video
// plays: a title, the game's hammers bouncing, the seconds left until the
// reward, and a close button once the video lets the player leave early.
// It reads the playing video from the ad wrapper every frame; a network's
// SDK draws its own video, reports nothing playing, and the card stays hidden.
//
// It sits with the wrapper, on a canvas kept through scene loads, so a video
// that plays across a reload keeps its card.
//
// Content: {"type": "RewardedVideoCard", "cardParent": ..., "countdownTxt": ...,
//           "closeBtn": ..., "testModeTxt": ..., "hammers": [...]}
#include <string>
#include <vector>

#include "engine/core/component.hpp"
#include "engine/core/reflect.hpp"
#include "engine/gui/text.hpp"

class RewardedVideoCard : public engine::Component {
public:
    engine::Ref<engine::Object> cardParent;
    engine::Ref<engine::gui::Text> countdownTxt;
    engine::Ref<engine::Object> closeBtn;
    engine::Ref<engine::Object> testModeTxt;
    std::vector<engine::Ref<engine::Object>> hammers;  // each bounces on its own beat
    float bounceHeight = 60;                            // canvas units

    void onFrame() override;

    // The countdown's text: whole seconds left, rounded up.
    static std::string countdownText(double secondsLeft);

    static void describe(engine::TypeBuilder<RewardedVideoCard>& t);

private:
    std::vector<engine::Vec2> rest_;  // each hammer's place before it bounced
};
