/*
 * Maps each sound-effect call to one clip name handed to the shared audio player; the functions
 * keep no state of their own. Each literal must equal an entry of clipNames in the header, because
 * the start-up check reads that list and not these calls, and nothing at compile time ties the
 * two. A new effect therefore needs a declaration, a definition here and a clipNames entry with
 * the array size raised from 30: an extra entry without it fails to compile, while a larger size
 * without an entry leaves an empty name at the end.
 */
#include "ui/SoundsAndSfxHandler.hpp"

#include "engine/audio/player.hpp"

// Each plays its clip once, now, with the clip's own volume and pitch; the clip names
// are written as the sound library has them, irregular spellings included.

void SoundsAndSfxHandler::ButtonClickSFXPlay() { engine::audio::player().play("ButtonClick"); }
void SoundsAndSfxHandler::CloseBtnSFXPlay() { engine::audio::player().play("CloseBtn"); }
void SoundsAndSfxHandler::ConfettiExplosionSFXPlay() { engine::audio::player().play("ConfettiExplosion"); }
void SoundsAndSfxHandler::SkinUnlockSFXPlay() { engine::audio::player().play("SkinUnlock"); }
void SoundsAndSfxHandler::ExplotionLiteSFXPlay() { engine::audio::player().play("ExplotionLite"); }
void SoundsAndSfxHandler::CoinCollectSFXPlay() { engine::audio::player().play("CoinCollect"); }
void SoundsAndSfxHandler::PlayerInitSFXPlay() { engine::audio::player().play("PlayerInit"); }
void SoundsAndSfxHandler::NotEnoughCoinsSFXPlay() { engine::audio::player().play("NotEnoughCoins"); }
void SoundsAndSfxHandler::PlayerCollectSFXPlay() { engine::audio::player().play("PlayerCollect"); }
void SoundsAndSfxHandler::BallPopSFXPlay() { engine::audio::player().play("BallPop"); }
void SoundsAndSfxHandler::BallDieSFXPlay() { engine::audio::player().play("BallDie"); }
void SoundsAndSfxHandler::LevelCompleteSFXPlay() { engine::audio::player().play("LevelComplete"); }
void SoundsAndSfxHandler::BombExplosionBigSFXPlay() { engine::audio::player().play("bomb_explosion_big"); }
// The clip is spelt "explotion" although the method and the big clip above say "explosion";
// changing the literal alone would ask for a name that clipNames does not list.
void SoundsAndSfxHandler::BombExplosionSmallSFXPlay() { engine::audio::player().play("bomb_explotion_small"); }
void SoundsAndSfxHandler::JabaihitSFXPlay() { engine::audio::player().play("jab_ai_hit"); }
void SoundsAndSfxHandler::PuckReleaseSFXPlay() { engine::audio::player().play("puck_release"); }
void SoundsAndSfxHandler::CoinCollectThinSFXPlay() { engine::audio::player().play("coin_collect_thin"); }
void SoundsAndSfxHandler::CoinCollectNormalSFXPlay() { engine::audio::player().play("coin_collect_normal"); }
// The clip name ends in "completed", unlike the method, so it can't be worked out from the method
// name.
void SoundsAndSfxHandler::LevelBlockCompleteSFXPlay() { engine::audio::player().play("level_block_completed"); }
void SoundsAndSfxHandler::CoinsBunchCollectSFXPlay() { engine::audio::player().play("coinBunchCollect"); }
// This clay clip and the next start in lower case, the third in upper case, just as in clipNames.
void SoundsAndSfxHandler::ClayBrokenFatSFXPlay() { engine::audio::player().play("clayBrokeFat"); }
void SoundsAndSfxHandler::ClayBrokenBigSFXPlay() { engine::audio::player().play("clayBrokeBig"); }
void SoundsAndSfxHandler::ClayBrokenNormalSFXPlay() { engine::audio::player().play("ClayBrokeNormal"); }
void SoundsAndSfxHandler::GlassBrokenNormalSFXPlay() { engine::audio::player().play("GlassBrokeNormal"); }
void SoundsAndSfxHandler::GlassBrokenBigSFXPlay() { engine::audio::player().play("GlassBrokeBig"); }
void SoundsAndSfxHandler::WoodBoxBrokenSFXPlay() { engine::audio::player().play("WoodBox"); }
void SoundsAndSfxHandler::WoodBarrelSFXPlay() { engine::audio::player().play("WoodBarrel"); }
void SoundsAndSfxHandler::CoinTickSFXPlay() { engine::audio::player().play("coin_tick"); }
void SoundsAndSfxHandler::TryAgainSFXPlay() { engine::audio::player().play("try_again"); }
void SoundsAndSfxHandler::ReviveOfferSFXPlay() { engine::audio::player().play("revive_offer"); }
