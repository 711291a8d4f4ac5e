#pragma once
// The rewarded offers of the level-end panel and their payouts: a revive, the
// level's coins five times over, a skip of the newest level. A press probes
// the network first (the panel waits meanwhile); online, and with a video at
// hand, the offer is used up, its reward is kept in the run's state and a
// video is asked for. The ad wrapper then pays it (RewardPassFunc) or reports
// a video closed early (AdFailFunc). The offers also carry the pop-up
// messages that tell the player how an offer went, and the connectivity
// probe the sharing and link buttons share.
//
// Content: {"type": "LevelOffers", "popUpMessageRef": "Menus", "levelEndRef": "GameplayManager",
//           "coinCounterRef": "GameplayManager"}
#include <functional>
#include <string>

#include "engine/core/component.hpp"
#include "engine/core/reflect.hpp"
#include "engine/core/routine.hpp"
#include "game/CoinCounter.hpp"
#include "game/LevelEnd.hpp"
#include "state/GameEvents.hpp"
#include "ui/PopUpMessage.hpp"

class LevelOffers : public engine::Component {
public:
    engine::Ref<PopUpMessage> popUpMessageRef;
    engine::Ref<LevelEnd> levelEndRef;        // the panel and its offer buttons
    engine::Ref<CoinCounter> coinCounterRef;  // the coins the coin reward multiplies

    // The coin reward is still on offer.
    bool can2xCoins = false;

    // The level opens: the coin reward on offer, a video asked for ahead, no banner.
    void Reset();

    // The probe: the answer comes on a later frame, on the main thread;
    // offline, "noInternet" shows; then `then` runs with the answer.
    void HasInternetConnection(std::function<void(bool online)> then = {});
    void HasInternetConnectionFunc(std::function<void()> whenOnline);
    engine::Routine InitNetCheckEvent(float delaytime);

    void ReviveBtnFunc();
    void coins2XBtnFunc();
    void skipLevelBtnFunc();
    // A video earned `reward`: the payout of its offer, one of the three below.
    void RewardPassFunc(Reward reward);
    void ReviveAdPassFunc();
    void Coins2XAdPassFunc();
    void SkipLevelAdPassFunc();
    void AdFailFunc();
    // The coin reward of this level was paid.
    bool coinsMultiplied() const { return coinsMultiplied_; }

    // A message to the player by key, closed PopUpMessage::kAutoOffDelay s later.
    void PopUpMsgParentEnableFunc(const std::string& purpose);
    void PopUpMsgParentDisableFunc();
    engine::Routine AutoOffPopUpPanelEvent(float delaytime);

    static void describe(engine::TypeBuilder<LevelOffers>& t);

private:
    // Whether an offer can go ahead: at once in a build without ads, else when
    // a video is ready. Without one it asks for a load and shows "adFail";
    // the offer is not used up.
    bool videoAtHand();
    // Probes for a press of the level-end panel; `then` runs with the answer
    // while this level lasts. Meanwhile the revive window waits.
    void whenAnswered(void (LevelOffers::*then)(bool online));
    void reviveAnswered(bool online);
    void coins2xAnswered(bool online);
    void skipAnswered(bool online);
    // Asks the ad wrapper for a video paying `reward`, or pays at once in a
    // build that plays without ads.
    void askForVideo(Reward reward);
    // The lost run's panel without the revive.
    void lostForGood();

    bool coinsMultiplied_ = false;
};
