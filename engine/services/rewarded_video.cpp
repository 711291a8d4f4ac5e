#include "engine/services/rewarded_video.hpp"

namespace engine::services {
namespace {
RewardedVideo* installed = nullptr;
}  // namespace

RewardedVideo& rewardedVideo() {
    static RecordingRewardedVideo none;
    return installed ? *installed : none;
}

void setRewardedVideo(RewardedVideo* service) { installed = service; }

}  // namespace engine::services
