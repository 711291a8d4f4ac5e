/*
 * Shows and animates the card of a playing video, from the playback state asked of AdManager every
 * frame. onFrame first matches the card's visibility to that state and stops there when nothing
 * plays; otherwise it updates the countdown, the close button and the test label, then moves the
 * hammers.
 */
#include "services/RewardedVideoCard.hpp"

#include <cmath>

#include "engine/core/object.hpp"
#include "engine/core/world.hpp"
#include "engine/gui/rect.hpp"
#include "services/AdManager.hpp"

void RewardedVideoCard::describe(engine::TypeBuilder<RewardedVideoCard>& t) {
    t.field("cardParent", &RewardedVideoCard::cardParent);
    t.field("countdownTxt", &RewardedVideoCard::countdownTxt);
    t.field("closeBtn", &RewardedVideoCard::closeBtn);
    t.field("testModeTxt", &RewardedVideoCard::testModeTxt);
    t.field("hammers", &RewardedVideoCard::hammers);
    t.field("bounceHeight", &RewardedVideoCard::bounceHeight, engine::FieldRule::NonNegative);
}

std::string RewardedVideoCard::countdownText(double secondsLeft) {
    // 2.3 seconds show as 3. The tiny subtraction keeps a rounding error such as 3.0000000001 from
    // showing as 4. Zero or less gives the reward text.
    const int whole = secondsLeft > 0 ? static_cast<int>(std::ceil(secondsLeft - 1e-9)) : 0;
    return whole > 0 ? "Reward in " + std::to_string(whole) + " s" : "Reward earned!";
}

void RewardedVideoCard::onFrame() {
    const AdManager* ads = AdManager::_instance();
    const engine::services::RewardedVideo::Playback video = ads ? ads->playback() : engine::services::RewardedVideo::Playback{};
    engine::Object* card = cardParent.get();
    if (!card) return;
    if (card->activeSelf() != video.playing) card->setActive(video.playing);
    if (!video.playing) return;

    if (engine::gui::Text* label = countdownTxt.get()) label->text = countdownText(video.secondsLeft);
    if (engine::Object* close = closeBtn.get(); close && close->activeSelf() != video.closeAvailable)
        close->setActive(video.closeAvailable);
    if (engine::Object* test = testModeTxt.get(); test && test->activeSelf() != video.testMode)
        test->setActive(video.testMode);

    // Each hammer hops on a beat of its own, offset from its neighbour's.
    if (rest_.size() != hammers.size()) {
        // Resting places are measured only when the number of hammers changes; measured every
        // frame, they would include the last hop and the hammers would drift. An empty reference
        // still adds an entry, so the indices of both lists match.
        rest_.clear();
        for (const auto& h : hammers) {
            const engine::gui::Rect* r = h ? h->getComponent<engine::gui::Rect>() : nullptr;
            rest_.push_back(r ? r->anchoredPosition : engine::Vec2(0.0f));
        }
    }
    const double t = world().time().gameTime;
    for (std::size_t i = 0; i < hammers.size(); ++i) {
        engine::gui::Rect* r = hammers[i] ? hammers[i]->getComponent<engine::gui::Rect>() : nullptr;
        if (!r) continue;
        // The absolute sine keeps the hop between 0 and bounceHeight, never below the resting
        // place. The tilt runs at half the phase, so one full swing from side to side takes four
        // hops.
        const double phase = t * 3.0 + static_cast<double>(i) * 0.9;
        const float hop = bounceHeight * static_cast<float>(std::abs(std::sin(phase)));
        r->anchoredPosition = rest_[i] + engine::Vec2(0.0f, hop);
        hammers[i]->setLocalEulerAngles(engine::Vec3(0.0f, 0.0f, 14.0f * static_cast<float>(std::sin(phase * 0.5))));
    }
}
