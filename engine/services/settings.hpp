#pragma once
// The publisher's settings (content/settings.json): values a build is
// configured with rather than written into the code. `--settings FILE` lays a
// JSON object over them for one run.
#include <string>

namespace engine::services {

struct Settings {
    // The connectivity probe.
    std::string probeUrl = "http://example.com/";
    double probeTimeoutSeconds = 2.0;
    // Rewarded videos: the publisher's unit and the network's test unit.
    std::string rewardedAdUnit = "rewardedVideo";
    std::string rewardedTestAdUnit = "rewardedVideoTest";
    bool isTestingAds = false;
    bool testingKPINoAds = false;
    // The built-in provider: how long a video plays, when its close button
    // shows, how long a load takes, and the share of loads that find a video.
    double videoSeconds = 15.0;
    double closeButtonAfterSeconds = 5.0;
    double loadSeconds = 1.0;
    double fillRate = 1.0;
};

// The settings in force (the defaults above until a file was loaded).
const Settings& settings();
void setSettings(const Settings& s);

}  // namespace engine::services
