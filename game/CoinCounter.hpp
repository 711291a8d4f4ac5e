#pragma once
// The level's coins: the balance at the top, the count of the coins credited
// to this level, the coin pop-ups and the two ends the revealed coins fly to.
// The level's breaks reveal coins into the run's state (collectedCoinsTemp);
// once the target is reached they fly to the counter and are counted in here
// one by one (CoinCollectedEvent); leaving the level adds what this level
// credited to the stored balance, once (creditCollectedCoins).
//
// Content: {"type": "CoinCounter", "totalCoinsTxt": ..., "collectedCoinsTxt": ...,
//           "popUpTextPrefab": "PopUpText", "levelBoardRef": "GameplayManager", ...}
#include "engine/core/component.hpp"
#include "engine/core/reflect.hpp"
#include "engine/core/routine.hpp"
#include "engine/gui/text.hpp"
#include "game/LevelBoard.hpp"

class CoinCounter : public engine::Component {
public:
    engine::Ref<engine::Object> coinCollectEndPosRef3d;  // where the counted coins pop up, in the world
    engine::Ref<engine::Object> coinCollectEndPosRef2d;  // the widget revealed coins fly to
    engine::TemplateRef popUpTextPrefab;                 // the pop-up of each credited coin
    engine::Ref<engine::gui::Text> totalCoinsTxt;        // the balance
    engine::Ref<engine::gui::Text> collectedCoinsTxt;    // "+" and this level's coins
    engine::Ref<engine::Object> collectedCoinsStatusParent;
    engine::Ref<LevelBoard> levelBoardRef;  // the pop-ups stand among the level's graphics

    int collectedCoins = 0;  // coins credited to this level

    void onFrame() override;

    // The level opens with nothing credited and the count hidden until play.
    void Reset();
    void showCount(bool visible);
    // Every revealed coin flies to the counter after `delaytime`; half a
    // second later the counting begins.
    engine::Routine CoinCollectedEvent(float delaytime);
    // One collected coin at a world position: its pop-up, a tick, a light buzz.
    void coinCollectedAt(engine::Vec3 _position);
    // The coins leaving the level would credit now; the coin reward is offered only above 0.
    int coinsOwed() const;
    // Adds the level's coins to the stored balance, once per level.
    void creditCollectedCoins();
    // The coin reward: this level's coins `times` over, shown at once.
    void multiplyCollected(int times);
    // The count as a bare number (the level-end panel; the frame step turns it back into "+N").
    void showCollectedNumber();

    static void describe(engine::TypeBuilder<CoinCounter>& t);

private:
    void CollectedCoinsStatusUpdateFunc();
    // A pop-up at a world position, and one more coin credited to the level.
    void coinPopUp(engine::Vec3 _position);
    void coinTick();

    float statusShakeRange = 10;
    bool coinsCredited_ = false;
    int coinsCounted_ = 0;    // revealed coins credited so far, by the count or on the way out
    double lastTickAt_ = -1;  // game time of the last coin tick
};
