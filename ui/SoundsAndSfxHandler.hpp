#pragma once
// The one place where the game names its sound effects. Game code never names
// a clip: it calls one of these (ButtonClickSFXPlay(), PuckReleaseSFXPlay(), ...),
// and each asks the sound-effect player to play its clip once. They do not
// look at the sound setting: the sound toggle mutes the player instead, and
// the requests go on being made.
#include <array>
#include <string_view>

class SoundsAndSfxHandler {
public:
    SoundsAndSfxHandler() = delete;

    static void ButtonClickSFXPlay();
    static void CloseBtnSFXPlay();
    static void ConfettiExplosionSFXPlay();
    static void SkinUnlockSFXPlay();
    static void ExplotionLiteSFXPlay();
    static void CoinCollectSFXPlay();
    static void PlayerInitSFXPlay();
    static void NotEnoughCoinsSFXPlay();
    static void PlayerCollectSFXPlay();
    static void BallPopSFXPlay();
    static void BallDieSFXPlay();
    static void LevelCompleteSFXPlay();
    static void BombExplosionBigSFXPlay();
    static void BombExplosionSmallSFXPlay();
    static void JabaihitSFXPlay();
    static void PuckReleaseSFXPlay();
    static void CoinCollectThinSFXPlay();
    static void CoinCollectNormalSFXPlay();
    static void LevelBlockCompleteSFXPlay();
    static void CoinsBunchCollectSFXPlay();
    static void ClayBrokenFatSFXPlay();
    static void ClayBrokenBigSFXPlay();
    static void ClayBrokenNormalSFXPlay();
    static void GlassBrokenNormalSFXPlay();
    static void GlassBrokenBigSFXPlay();
    static void WoodBoxBrokenSFXPlay();
    static void WoodBarrelSFXPlay();
    // A tick for each coin counted into the total, a falling phrase for a
    // lost run's "TRY AGAIN", a rising call for the revive offer.
    static void CoinTickSFXPlay();
    static void TryAgainSFXPlay();
    static void ReviveOfferSFXPlay();

    // Every clip the operations above play, in their order: the clips the
    // build must ship (the front end checks them at start-up).
    static constexpr std::array<std::string_view, 30> clipNames{
        "ButtonClick",          "CloseBtn",          "ConfettiExplosion",   "SkinUnlock",
        "ExplotionLite",        "CoinCollect",       "PlayerInit",          "NotEnoughCoins",
        "PlayerCollect",        "BallPop",           "BallDie",             "LevelComplete",
        "bomb_explosion_big",   "bomb_explotion_small", "jab_ai_hit",       "puck_release",
        "coin_collect_thin",    "coin_collect_normal", "level_block_completed", "coinBunchCollect",
        "clayBrokeFat",         "clayBrokeBig",      "ClayBrokeNormal",     "GlassBrokeNormal",
        "GlassBrokeBig",        "WoodBox",           "WoodBarrel",          "coin_tick",
        "try_again",            "revive_offer",
    };
};
