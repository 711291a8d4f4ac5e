#include "app/human_player.hpp"

#include <algorithm>
#include <cmath>

#include "engine/services/settings.hpp"

namespace app {
namespace {

// A swing takes 0.05 s; while it is under way the player watches the hammer,
// not the targets, and cannot swing again.
constexpr double kSwingSeconds = 0.1;
// Two gaps between targets arriving this close read as one rhythm.
constexpr double kSameRhythm = 0.15;

}  // namespace

HumanTraits HumanTraits::fromSettings() {
    const engine::services::Settings& s = engine::services::settings();
    return {s.humanReactionSeconds, s.humanReactionSpreadSeconds, s.humanTimingErrorSeconds, s.humanEarlyTapChance,
            s.humanTriesPerLevel};
}

HumanPlayer::HumanPlayer(HumanTraits traits, std::uint64_t seed) : traits_(traits), rng_(seed) {}

double HumanPlayer::drawReaction() {
    std::normal_distribution<double> d(traits_.reactionSeconds, traits_.reactionSpreadSeconds);
    return std::max(0.0, d(rng_));
}

double HumanPlayer::drawTimingError() {
    if (traits_.timingErrorSeconds <= 0) return 0;
    std::normal_distribution<double> d(0.0, traits_.timingErrorSeconds);
    return d(rng_);
}

bool HumanPlayer::chance(double p) { return p > 0 && std::bernoulli_distribution(std::min(p, 1.0))(rng_); }

void HumanPlayer::plan(double at) {
    tapAt_ = at;
    planned_ = true;
}

void HumanPlayer::beginRun(double) {
    taps_ = 0;
    lastTap_ = -1;
    planned_ = false;
    sawTarget_ = sawObstacle_ = relook_ = false;
    openedAt_ = -1;
    lastGap_ = period_ = lastWidth_ = 0;
}

bool HumanPlayer::decide(SwingView view, double now) {
    const bool target = view.breakable && !view.obstacle;
    const bool swinging = lastTap_ >= 0 && now - lastTap_ < kSwingSeconds;
    if (relook_ && !swinging) {
        // The swing is over: a target still there is aimed at anew.
        relook_ = false;
        if (target && !planned_) plan(now + drawReaction() + drawTimingError());
    }
    if (target && !sawTarget_) {
        // A target arrives; the gaps between arrivals give the rhythm.
        if (openedAt_ >= 0) {
            const double gap = now - openedAt_;
            period_ = lastGap_ > 0 && std::abs(gap - lastGap_) <= kSameRhythm * gap ? gap : 0;
            lastGap_ = gap;
        }
        openedAt_ = now;
        // Out of rhythm it reacts; in rhythm this one was planned for already.
        if (period_ == 0 && !planned_ && !swinging) plan(now + drawReaction() + drawTimingError());
    } else if (!target && sawTarget_ && openedAt_ >= 0) {
        // It has gone by: in rhythm, the next one is expected after the same
        // gap and the tap goes to the middle of its window.
        lastWidth_ = now - openedAt_;
        const double aim = openedAt_ + period_ + lastWidth_ / 2;
        if (period_ > 0 && aim - now >= traits_.reactionSeconds) plan(aim + drawTimingError());
    }
    if (sawObstacle_ && !view.obstacle && !planned_ && chance(traits_.earlyTapChance))
        plan(now + drawReaction() + drawTimingError());  // impatient: no waiting for a target
    sawTarget_ = target;
    sawObstacle_ = view.obstacle;

    if (outOfTries() || swinging || !planned_ || now < tapAt_) return false;
    planned_ = false;
    lastTap_ = now;
    ++taps_;
    relook_ = true;
    return true;
}

}  // namespace app
