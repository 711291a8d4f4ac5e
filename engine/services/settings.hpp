#pragma once
// The publisher's settings (content/settings.json): values a build is
// configured with rather than written into the code. `--settings FILE` lays a
// JSON object over them for one run.
//
// The file is one flat object whose keys are the field names below:
//   {"probeUrl": "http://example.com/", "probeTimeoutSeconds": 2, ...}
// A key it leaves out keeps its default; an unknown key, a value of the wrong
// type or out of range refuses the file with one line naming it and the key.
#include <filesystem>
#include <string>

#include <nlohmann/json_fwd.hpp>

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
    // The reminder rings 10 s after launch instead of by the hour of day.
    bool isTestingReminder = false;
    // Sharing and links: the game's store pages, the developer's, the
    // studio's channel, website and privacy policy, the two mail addresses
    // and the two social share pages (a path and query are added to each).
    std::string playStoreLinks = "market://details?id=com.lunavik.crumblo";
    std::string appStoreLinks = "itms-apps://itunes.apple.com/app/id0000000000";
    std::string more_Games_PlayStoreLinks = "market://search?q=pub:Lunavik";
    std::string more_Games_AppStoreLinks = "itms-apps://itunes.apple.com/developer/id0000000000";
    std::string orvex_Youtube_Channel_Links = "https://www.youtube.com/@lunavik";
    std::string orvex_Website_Links = "https://lunavik.example.com/";
    std::string orvex_Privacy_Policy_Links = "https://lunavik.example.com/privacy";
    std::string feedback_Email_ID = "feedback@lunavik.example.com";
    std::string recommendMailRecipient = "friend@example.com";
    std::string facebookShareBase = "https://www.facebook.com";
    std::string twitterShareBase = "https://twitter.com";
    // The human-like player of the difficulty report: how long it takes to
    // see a hit coming and tap (mean and spread, drawn per tap), how far off
    // its taps land, how often it taps right after an obstacle has passed
    // without waiting for a target, and how many swings it makes on a level
    // before it gives up.
    double humanReactionSeconds = 0.25;
    double humanReactionSpreadSeconds = 0.06;
    double humanTimingErrorSeconds = 0.03;
    double humanEarlyTapChance = 0.1;
    int humanTriesPerLevel = 25;
};

// The settings in force (the defaults above until a file was loaded).
const Settings& settings();
void setSettings(const Settings& s);

// The longest the probe may wait: the frame that probes waits with it.
inline constexpr double kMaxProbeTimeoutSeconds = 30.0;

// The settings file of a content directory, as its lines name it.
inline constexpr const char* kSettingsFile = "settings.json";

// `base` with the keys of `doc` laid over it. Throws content::ContentError,
// one line naming `shown` and the key, on anything it refuses.
Settings mergeSettings(Settings base, const nlohmann::json& doc, const std::string& shown);

// The shipped settings of `contentDir` (a missing file is broken content,
// like a missing scene), then `overrideFile` over them when it is not empty.
// Throws content::ContentError with one line; installs nothing.
Settings loadSettings(const std::filesystem::path& contentDir, const std::filesystem::path& overrideFile = {});

}  // namespace engine::services
