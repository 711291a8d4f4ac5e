#pragma once
// The menu's sharing and link buttons: the game through the share sheet, a
// recommendation mail and a feedback mail with the device's details, the
// store page to rate, the developer's other games, the studio's channel,
// website and privacy policy, and share pages on Facebook and Twitter. Each
// is a button handler; the game's code calls none of them.
//
// The buttons that open something first ask the level run's connectivity
// probe; offline it shows "noInternet" and nothing opens.
//
// Content: {"type": "Share"} on a root object of the game scene.
#include <functional>
#include <string>
#include <string_view>

#include "engine/core/component.hpp"
#include "engine/core/reflect.hpp"

class Share : public engine::Component {
public:
    static Share* _instance();
    static inline engine::Ref<Share> mainInstance;
    // Put into the Twitter text between the title line and the link.
    static inline std::string descriptionParam;

    void onStart() override;
    void onDestroy() override;

    void GameShare();
    void EmailShareFunc();
    void FeedBackFucn();
    void MoreGamesFucn();
    void WatchUsOnYoutubeBtnFucn();
    void ConnectUsOrvexWebsiteBtnFucn();
    void PrivacyPolicyBtnFucn();
    void RateThisGameFunc();
    void FaceBookShareFunc();
    void TweeterShareFunc(const std::string& linkParameter);
    void HighScoreShare();

    // The text as UTF-8 bytes: a space as "+", letters, digits and ( ) * - . _ ~
    // as they are, every other byte as "%" and two lower-case hex digits.
    static std::string escape(std::string_view text);
    // The same with every "+" (only spaces by then) as "%20".
    static std::string MyEscapeURL(std::string_view url);

    const std::string& gameLinks() const { return game_Links; }
    const std::string& moreGamesLinks() const { return more_Games_Links; }

    static void describe(engine::TypeBuilder<Share>& t);

private:
    // The level run's probe; with no run there is nobody to ask: offline.
    // Probes the connection; `then` runs when it answers online and this
    // component still lives (offline, the run shows "noInternet").
    void whenOnline(std::function<void()> then);
    static void click();
    static void open(const std::string& url);
    // Click, probe, open: the plain link buttons.
    void clickAndOpen(const std::string& url);
    // The mails' closing block with the device's model and system.
    static std::string deviceBlock();

    std::string game_Name = "\"CRUMBLO\"";
    std::string game_Links = "Game_Links";
    std::string more_Games_Links = "more_Games_Links";
};
