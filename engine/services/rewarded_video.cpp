/*
 * Hands out the rewarded-video service in use, or a recording double while none is installed, and
 * names its events.
 */
#include "engine/services/rewarded_video.hpp"
#include "engine/services/recording_rewarded_video.hpp"

namespace engine::services {
namespace {
RewardedVideo* installed = nullptr;
}  // namespace

std::string_view eventName(VideoEventKind kind) {
    switch (kind) {
        case VideoEventKind::Opened: return kVideoOpenedEvent;
        case VideoEventKind::Rewarded: return kVideoRewardedEvent;
        case VideoEventKind::Closed: return kVideoClosedEvent;
    }
    return {};
}

RewardedVideo& rewardedVideo() {
    static RecordingRewardedVideo none;
    return installed ? *installed : none;
}

// Not owned: the service must outlive its use, and null restores the double.
void setRewardedVideo(RewardedVideo* service) { installed = service; }

}  // namespace engine::services
