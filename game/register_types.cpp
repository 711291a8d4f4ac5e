/*
 * Ties the type names written in content to the C++ component classes behind them. A single
 * function does it all, first through the engine modules' own registration functions and then with
 * one call for each game component. The content loader finds a class by the name registered here,
 * so this has to run before content that uses these names is loaded. The includes serve the calls
 * below, since each template call needs the full class.
 */
#include "game/register_types.hpp"

#include "engine/anim/anim.hpp"
#include "engine/content/gradient.hpp"
#include "engine/core/reflect.hpp"
#include "engine/gui/gui.hpp"
#include "engine/physics/physics.hpp"
#include "engine/render/render.hpp"
#include "characters/CrowdDanceStarter.hpp"
#include "characters/DancingEnemyAnimatorHandler.hpp"
#include "characters/SmartAiEnemyAnimatorHandler.hpp"
#include "game/AnalyticsHost.hpp"
#include "game/CameraShake.hpp"
#include "game/CoinCounter.hpp"
#include "game/GameplayManager.hpp"
#include "game/Initialiser.hpp"
#include "game/LevelBoard.hpp"
#include "game/LevelEnd.hpp"
#include "game/LevelOffers.hpp"
#include "game/LevelsVariables.hpp"
#include "objects/BGLooper.hpp"
#include "objects/BreakableObject.hpp"
#include "objects/CameraFollow.hpp"
#include "objects/Coin_Test.hpp"
#include "objects/BreakFeel.hpp"
#include "objects/Destroy.hpp"
#include "objects/EmitParticlesOnBallBounce.hpp"
#include "objects/EmitParticlesOnKartBounce.hpp"
#include "objects/EmitParticlesOnLand.hpp"
#include "objects/FloatingText.hpp"
#include "objects/MoveTween.hpp"
#include "objects/MoveTweenForFlowerGears.hpp"
#include "objects/NonBreakable.hpp"
#include "objects/Random_Light_Direction.hpp"
#include "objects/RotateContinueTween.hpp"
#include "objects/RotateTween.hpp"
#include "objects/pathCustomTween.hpp"
#include "objects/punchScaleTween.hpp"
#include "objects/tutorial_hand.hpp"
#include "player/PlayerController.hpp"
#include "player/PlayerRotater.hpp"
#include "progress/LevelProgressHandler.hpp"
#include "ui/BackKeyHandler.hpp"
#include "progress/HammerSkin.hpp"
#include "progress/LevelsHandler.hpp"
#include "progress/SkinsHandler.hpp"
#include "services/AdManager.hpp"
#include "services/Android_IOS_Local_Push_Notification.hpp"
#include "services/RewardedVideoCard.hpp"
#include "services/Share.hpp"
#include "ui/FPSDisplay.hpp"
#include "ui/LabelMirror.hpp"
#include "ui/ShownWith.hpp"
#include "ui/MainMenuButtonController.hpp"
#include "ui/PopUpMessage.hpp"
#include "ui/TapOutsideCloses.hpp"
#include "ui/SettingsMenu.hpp"

// The compiler checks the class in each call but not the string beside it. The string is what
// content holds: {"type": "LevelOffers"} finds its class through the LevelOffers line. A class can
// be renamed freely while its string stays, but a changed string must be changed in the content
// too.
void registerAllTypes() {
    // Gradients have a registration function of their own and do not go through registerType.
    engine::content::registerGradientKind();
    // The engine modules list their types themselves, so a component added inside one of those
    // functions needs no line here.
    engine::gui::registerTypes();
    engine::render::registerTypes();
    engine::physics::registerTypes();
    engine::anim::registerTypes();
    // From here on there is one line for each game component. A new one needs its include above
    // and its line here, or the registry has no entry for its name.
    engine::registerType<AnalyticsHost>("AnalyticsHost");
    engine::registerType<Initialiser>("Initialiser");
    engine::registerType<LevelBoard>("LevelBoard");
    engine::registerType<CoinCounter>("CoinCounter");
    engine::registerType<LevelEnd>("LevelEnd");
    engine::registerType<LevelOffers>("LevelOffers");
    // The same word stands in the content of LevelOffers as the value of levelEndRef and
    // coinCounterRef. Those fields expect a LevelEnd and a CoinCounter, so they do not refer to
    // this type.
    engine::registerType<GameplayManager>("GameplayManager");
    engine::registerType<CameraShake>("CameraShake");
    // The block sets carry this one in their content, and its onStart sets the run's target.
    engine::registerType<LevelsVariables>("LevelsVariables");
    engine::registerType<FPSDisplay>("FPSDisplay");
    engine::registerType<LabelMirror>("LabelMirror");
    engine::registerType<ShownWith>("ShownWith");
    engine::registerType<SettingsMenu>("SettingsMenu");
    engine::registerType<PopUpMessage>("PopUpMessage");
    engine::registerType<MainMenuButtonController>("MainMenuButtonController");
    engine::registerType<BackKeyHandler>("BackKeyHandler");
    engine::registerType<TapOutsideCloses>("TapOutsideCloses");
    engine::registerType<PlayerController>("PlayerController");
    engine::registerType<PlayerRotater>("PlayerRotater");
    engine::registerType<BreakableObject>("BreakableObject");
    engine::registerType<NonBreakable>("NonBreakable");
    engine::registerType<SmartAiEnemyAnimatorHandler>("SmartAiEnemyAnimatorHandler");
    engine::registerType<DancingEnemyAnimatorHandler>("DancingEnemyAnimatorHandler");
    engine::registerType<CrowdDanceStarter>("CrowdDanceStarter");
    engine::registerType<Coin_Test>("Coin_Test");
    engine::registerType<FloatingText>("FloatingText");
    // The strings keep the exact spelling of the classes, with small first letters and underscores
    // where the class has them.
    engine::registerType<pathCustomTween>("pathCustomTween");
    engine::registerType<RotateContinueTween>("RotateContinueTween");
    engine::registerType<RotateTween>("RotateTween");
    engine::registerType<MoveTweenForFlowerGears>("MoveTweenForFlowerGears");
    engine::registerType<tutorial_hand>("tutorial_hand");
    engine::registerType<punchScaleTween>("punchScaleTween");
    engine::registerType<MoveTween>("MoveTween");
    engine::registerType<CameraFollow>("CameraFollow");
    engine::registerType<BGLooper>("BGLooper");
    engine::registerType<Destroy>("Destroy");
    // This type and ViewShake both come from objects/BreakFeel.hpp, so neither has a header of its
    // own name.
    engine::registerType<BreakFlash>("BreakFlash");
    // BreakFeel::play also adds this component in code when the main camera has none, and it then
    // runs with the defaults of its class.
    engine::registerType<ViewShake>("ViewShake");
    engine::registerType<Random_Light_Direction>("Random_Light_Direction");
    engine::registerType<EmitParticlesOnBallBounce>("EmitParticlesOnBallBounce");
    engine::registerType<EmitParticlesOnKartBounce>("EmitParticlesOnKartBounce");
    engine::registerType<EmitParticlesOnLand>("EmitParticlesOnLand");
    engine::registerType<LevelProgressHandler>("LevelProgressHandler");
    engine::registerType<HammerSkin>("HammerSkin");
    engine::registerType<SkinsHandler>("SkinsHandler");
    engine::registerType<LevelsHandler>("LevelsHandler");
    engine::registerType<AdManager>("AdManager");
    engine::registerType<RewardedVideoCard>("RewardedVideoCard");
    engine::registerType<Android_IOS_Local_Push_Notification>("Android_IOS_Local_Push_Notification");
    engine::registerType<Share>("Share");
}
