/*
 * Drives the level progress bar: it labels the bar when the component is created, colours it by
 * theme, and moves the fill toward the broken share of the target on each frame.
 * InitialisationFunc resets the fill and hides the bar, so EnableProgressBar has to run later for
 * it to appear. The theme and the fraction aimed at are static; the theme picked at creation
 * decides what a later call to LevelProgressBarSetSingleColorFunc paints. The counts come from
 * LevelRun::state(), the level number and the skin flag from StaticChecks. A widget reference that
 * is not set is passed over.
 */
#include "progress/LevelProgressHandler.hpp"

#include <algorithm>
#include <string>

#include "engine/core/log.hpp"
#include "engine/core/object.hpp"
#include "engine/core/world.hpp"
#include "engine/gui/corner_gradient.hpp"
#include "state/Counters.hpp"
#include "state/LevelRun.hpp"
#include "state/StaticChecks.hpp"

namespace {

void show(engine::Object* o, bool visible) {
    if (o) o->setActive(visible);
}

// Switches the object that carries the widget, not the widget component itself, so whatever sits
// under that object goes with it.
template <class T>
void show(const engine::Ref<T>& widget, bool visible) {
    if (T* w = widget.get()) w->object().setActive(visible);
}

// The gradient on the widget's object gives way to the widget's own colour.
template <class T>
void gradientOff(const engine::Ref<T>& widget) {
    T* w = widget.get();
    // The object's type depends on T here, so the call needs the word template to parse. A widget
    // without a gradient is left as it is.
    auto* gradient = w ? w->object().template getComponent<engine::gui::CornerGradient>() : nullptr;
    if (gradient) gradient->setEnabled(false);
}

// Replaces the whole colour, alpha included; a caller that wants an opaque widget has to pass an
// alpha of 1.
template <class T>
void paint(const engine::Ref<T>& widget, engine::Color color) {
    if (T* w = widget.get()) w->color = color;
}

constexpr engine::Color kBlack{0.0f, 0.0f, 0.0f, 1.0f};

}  // namespace

void LevelProgressHandler::describe(engine::TypeBuilder<LevelProgressHandler>& t) {
    // Zero is accepted and freezes the fill, since the step in onFrame then comes to 0.
    t.field("fillTime", &LevelProgressHandler::fillTime, engine::FieldRule::NonNegative);
    t.field("levelProgressBarParent", &LevelProgressHandler::levelProgressBarParent);
    t.field("levelProgressBarCurrentLevelTxt", &LevelProgressHandler::levelProgressBarCurrentLevelTxt);
    t.field("levelProgressBarNextLevelTxt", &LevelProgressHandler::levelProgressBarNextLevelTxt);
    t.field("levelProgressBarCurrentLevelImage", &LevelProgressHandler::levelProgressBarCurrentLevelImage);
    t.field("levelProgressBarFillImage", &LevelProgressHandler::levelProgressBarFillImage);
    t.field("levelProgressBarUnFillImage", &LevelProgressHandler::levelProgressBarUnFillImage);
    t.field("lastLevelImage", &LevelProgressHandler::lastLevelImage);
    t.field("filledLevelBlockImages", &LevelProgressHandler::filledLevelBlockImages);
    t.field("unfilledLevelBlockImages", &LevelProgressHandler::unfilledLevelBlockImages);
    t.field("currentLevelBlockImages", &LevelProgressHandler::currentLevelBlockImages);
}

LevelProgressHandler* LevelProgressHandler::_instance() { return engine::cachedInstance(_mainInstance); }

// Steps down with each digit past two: 99 gives 35, 100 gives 30 and 1000 gives 25.
int LevelProgressHandler::levelFontSize(int level) {
    if (level < 100) return 35;
    if (level < 1000) return 30;
    return 25;
}

void LevelProgressHandler::InitialisationFunc() {
    currentFillAmount = 0;
    // Just the value 1 picks the multi-colour theme; any other value falls to the single-colour
    // one.
    currentProgressBarTheme = StaticChecks::isRandomColorsSkinSelected == 1
                                  ? ProgressBarTheme::thememultiColorStyleZero0
                                  : ProgressBarTheme::themeSingleColorStyleTwo2;

    show(levelProgressBarParent.get(), false);
    show(lastLevelImage, false);
    show(levelProgressBarNextLevelTxt, true);

    const int level = StaticChecks::currentLevel;
    // The current level sizes both labels, so the two match: at level 99 the next label reads 100,
    // also at size 35.
    for (const auto* label : {&levelProgressBarCurrentLevelTxt, &levelProgressBarNextLevelTxt})
        if (engine::gui::Text* t = label->get()) t->fontSize = levelFontSize(level);
    if (engine::gui::Text* t = levelProgressBarCurrentLevelTxt.get()) t->text = std::to_string(level);
    // The level the next-level button will really load, even at the top of the range.
    if (engine::gui::Text* t = levelProgressBarNextLevelTxt.get()) t->text = std::to_string(saturatingAdd(level, 1));

    // Empties the fill so that onFrame eases up from 0 and not from whatever amount the image came
    // with.
    if (engine::gui::Image* fill = levelProgressBarFillImage.get()) fill->setFillAmount(0);
}

float LevelProgressHandler::GetAllPlayersInPercentageFunc() {
    const int broken = LevelRun::state().brokenObjCount;
    if (broken <= 0) return 0.0f;
    // The level assembly keeps the target at 1 or more; a smaller one counts as 1.
    const int target = std::max(LevelRun::state().minObjBreakToCompleteLevel, 1);
    // Compared before truncating, so that a count far above the target never
    // overflows the whole number.
    const float percent = static_cast<float>(broken) / static_cast<float>(target) * 100.0f;
    if (percent >= 100.0f) return 0.99f;
    // Drops the part of a percent: 7 broken of 9 is 77.8, cut to 77, so 0.77. With 9 of 9 the line
    // above has already answered 0.99.
    return static_cast<float>(static_cast<int>(percent)) / 100.0f;
}

void LevelProgressHandler::onFrame() {
    // Set before the check for the image, so the shared fraction stays current even when the bar
    // has no fill to move.
    currentFillAmount = GetAllPlayersInPercentageFunc();
    engine::gui::Image* fill = levelProgressBarFillImage.get();
    if (!fill) return;
    // Each frame closes a share of the gap, so the fill slows as it arrives.
    const float step = std::clamp(fillTime * world().time().deltaTime, 0.0f, 1.0f);
    // With fillTime 1 and a frame of 0.02 s the step is 0.02: a fill at 0 heading for 0.5 goes to
    // 0.01, then to 0.0198. The clamp stops a long frame from overshooting; a step of 1 lands on
    // the target.
    const float now = fill->fillAmount();
    fill->setFillAmount(now + (currentFillAmount - now) * step);
}

void LevelProgressHandler::EnableProgressBar() { show(levelProgressBarParent.get(), true); }

// Acts on the theme chosen at creation. A theme without a case of its own changes no colours, but
// the block indicators are hidden all the same.
void LevelProgressHandler::LevelProgressBarSetSingleColorFunc(engine::Color _color) {
    switch (currentProgressBarTheme) {
        case ProgressBarTheme::thememultiColorStyleZero0:
            // The rainbow stays; only the current level's number turns plain black.
            gradientOff(levelProgressBarCurrentLevelTxt);
            paint(levelProgressBarCurrentLevelTxt, kBlack);
            break;
        case ProgressBarTheme::themeSingleColorStyleTwo2:
            // The badge and the fill wear the level's colour; the track keeps its own.
            gradientOff(levelProgressBarNextLevelTxt);
            gradientOff(levelProgressBarFillImage);
            gradientOff(levelProgressBarUnFillImage);
            gradientOff(levelProgressBarCurrentLevelImage);
            paint(levelProgressBarNextLevelTxt, kBlack);
            paint(levelProgressBarCurrentLevelTxt, kBlack);
            paint(levelProgressBarCurrentLevelImage, _color);
            // The fill takes the level's colour with alpha forced to 1, while the badge above
            // keeps the alpha that came with _color.
            paint(levelProgressBarFillImage, engine::Color(_color.r, _color.g, _color.b, 1.0f));
            break;
        default:
            break;
    }
    DisableAllBlocksProgressFunc();
}

void LevelProgressHandler::DisableAllBlocksProgressFunc() {
    const std::size_t blocks = filledLevelBlockImages.size();
    // A mismatch is reported but does not stop the hiding, because no index is shared between the
    // lists.
    if (unfilledLevelBlockImages.size() != blocks || currentLevelBlockImages.size() != blocks) {
        engine::log::warn("level progress bar: the block indicator lists differ in length (filled " +
                          std::to_string(blocks) + ", unfilled " + std::to_string(unfilledLevelBlockImages.size()) +
                          ", current " + std::to_string(currentLevelBlockImages.size()) + "); hiding what there is");
    }
    // Walks each list by its own length, so a shorter one is never read past its end.
    for (const auto* list : {&filledLevelBlockImages, &unfilledLevelBlockImages, &currentLevelBlockImages})
        for (const auto& image : *list) show(image, false);
}
