// The level's coins: the balance shown, the count after a win, the pop-ups, the credit on the way out.
#include "game/CoinCounter.hpp"

#include <algorithm>
#include <limits>

#include "engine/core/object.hpp"
#include "engine/core/world.hpp"
#include "engine/store/store.hpp"
#include "engine/tween/tweener.hpp"
#include "game/Vibrate.hpp"
#include "objects/Coin_Test.hpp"
#include "state/Counters.hpp"
#include "state/LevelRun.hpp"
#include "state/StaticChecks.hpp"
#include "state/StoredKeys.hpp"
#include "ui/SoundsAndSfxHandler.hpp"
#include "ui/UiShow.hpp"

void CoinCounter::describe(engine::TypeBuilder<CoinCounter>& t) {
    t.field("coinCollectEndPosRef3d", &CoinCounter::coinCollectEndPosRef3d);
    t.field("coinCollectEndPosRef2d", &CoinCounter::coinCollectEndPosRef2d);
    t.field("popUpTextPrefab", &CoinCounter::popUpTextPrefab);
    t.field("totalCoinsTxt", &CoinCounter::totalCoinsTxt);
    t.field("collectedCoinsTxt", &CoinCounter::collectedCoinsTxt);
    t.field("collectedCoinsStatusParent", &CoinCounter::collectedCoinsStatusParent);
    t.field("levelBoardRef", &CoinCounter::levelBoardRef);
}

void CoinCounter::Reset() {
    collectedCoins = 0;
    showCount(false);
}

void CoinCounter::showCount(bool visible) { ui::show(collectedCoinsStatusParent, visible); }

void CoinCounter::onFrame() {
    if (engine::gui::Text* balance = totalCoinsTxt.get()) balance->text = std::to_string(StaticChecks::totalCoins);
    CollectedCoinsStatusUpdateFunc();
}

void CoinCounter::CollectedCoinsStatusUpdateFunc() {
    engine::gui::Text* label = collectedCoinsTxt.get();
    if (!label) return;
    std::string text = "+" + std::to_string(collectedCoins);
    if (label->text == text) return;
    label->text = std::move(text);
    if (engine::Object* panel = collectedCoinsStatusParent.get()) {
        engine::tween::tweener().shakePosition(*panel, engine::Vec3(statusShakeRange, statusShakeRange, 0.0f),
                                               {.time = 0.2f, .delay = 0});
    }
}

void CoinCounter::showCollectedNumber() {
    if (engine::gui::Text* label = collectedCoinsTxt.get()) label->text = std::to_string(collectedCoins);
}

engine::Routine CoinCounter::CoinCollectedEvent(float delaytime) {
    engine::Ref<CoinCounter> self(this);
    co_await engine::seconds(delaytime);
    // Every revealed coin flies to the counter; half a second later the
    // counting begins, one coin each 0.01 s of game time, while coins
    // revealed meanwhile are counted too.
    Coin_Test::canCollectAllCoins = true;
    co_await engine::seconds(0.5);
    if (!self) co_return;
    SoundsAndSfxHandler::CoinsBunchCollectSFXPlay();
    // A frame longer than 0.01 s counts every coin whose turn came in it,
    // so a slow device counts as fast as a quick one. Each coin pops up;
    // the buzz comes once a frame, as buzzes asked for in one instant
    // are one buzz on the device. Leaving the level credits what is left
    // and ends the count.
    const double countFrom = world().time().gameTime;
    int counted = 0;
    while (!coinsCredited_ && counted < LevelRun::state().collectedCoinsTemp) {
        const double elapsed = world().time().gameTime - countFrom;
        const int due = std::min(LevelRun::state().collectedCoinsTemp, 1 + static_cast<int>(elapsed / 0.01 + 1e-6));
        const engine::Object* at = coinCollectEndPosRef3d.get();
        const engine::Vec3 where = at ? at->position() : engine::Vec3(0.0f);
        if (counted < due) {
            gamePlayVibrate(15);
            coinCollectedAt(where);
            ++counted;
        }
        for (; counted < due; ++counted) coinPopUp(where);
        coinsCounted_ = counted;
        co_await engine::nextFrame();
        if (!self) co_return;
    }
}

void CoinCounter::coinCollectedAt(engine::Vec3 _position) {
    coinPopUp(_position);
    coinTick();
    gamePlayVibrate(10);
}

void CoinCounter::coinTick() {
    // Coins count in a hundred a second: one tick a frame, and no closer
    // than 0.03 s, is a count the ear follows instead of a buzz.
    const double now = world().time().gameTime;
    if (lastTickAt_ >= 0 && now - lastTickAt_ < 0.03) return;
    lastTickAt_ = now;
    SoundsAndSfxHandler::CoinTickSFXPlay();
}

void CoinCounter::coinPopUp(engine::Vec3 _position) {
    if (const engine::Object* prefab = popUpTextPrefab.get()) {
        engine::Object* parent = levelBoardRef ? levelBoardRef->graphicsParent() : nullptr;
        engine::Object& popUp = world().instantiate(*prefab, _position, engine::Quat(1, 0, 0, 0), parent);
        popUp.setLocalScale(engine::Vec3(1.0f));
    }
    collectedCoins += 1;
}

int CoinCounter::coinsOwed() const {
    // What leaving the level would credit: the count so far, and on a won
    // level every revealed coin the count has not reached yet.
    int owed = collectedCoins;
    if (LevelRun::state().isLevelFinish && coinsCounted_ < LevelRun::state().collectedCoinsTemp)
        owed = saturatingAdd(owed, LevelRun::state().collectedCoinsTemp - coinsCounted_);
    return owed;
}

void CoinCounter::multiplyCollected(int times) {
    collectedCoins = static_cast<int>(
        std::min<long long>(static_cast<long long>(collectedCoins) * times, std::numeric_limits<int>::max()));
    showCollectedNumber();
}

void CoinCounter::creditCollectedCoins() {
    // A level's coins reach the balance once, however many ways out are pressed.
    if (coinsCredited_) return;
    coinsCredited_ = true;
    // A won level owes every coin it revealed: those the count has not
    // reached yet, or that were revealed after it ended, go in now.
    if (LevelRun::state().isLevelFinish && coinsCounted_ < LevelRun::state().collectedCoinsTemp) {
        collectedCoins += LevelRun::state().collectedCoinsTemp - coinsCounted_;
        coinsCounted_ = LevelRun::state().collectedCoinsTemp;
    }
    // The level's coins and its unlock in one commit; the balance grows by the
    // coins on what is stored, so what another copy of the game added stays.
    engine::Store& store = engine::store();
    engine::Store::Transaction credit(store);
    store.addInt(stored_key::totalCoins, collectedCoins, StaticChecks::totalCoins, 0);  // a balance below 0 counts as 0
    store.raiseInt(stored_key::HighestUnlockedLevel, StaticChecks::HighestUnlockedLevel);
    const int own = saturatingAdd(StaticChecks::totalCoins, collectedCoins);
    StaticChecks::totalCoins = store.getInt(stored_key::totalCoins, own);
}
