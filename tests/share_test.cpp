// The sharing panel's buttons: the escapes of the mails and social links, the
// exact links and texts handed to the platform, the offline stop, the start
// step's platform choice, a link setting with a bad scheme, and the panel
// opened, pressed and closed in a headless run.
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "engine/content/json_file.hpp"
#include "engine/services/settings.hpp"
#include "engine/services/link_opener.hpp"
#include "engine/services/share_sheet.hpp"
#include "services/Share.hpp"
#include "tests/offers_support.hpp"
#include "ui/BackKeyHandler.hpp"
#include "engine/services/recording_link_opener.hpp"
#include "engine/services/recording_share_sheet.hpp"

namespace {

namespace svc = engine::services;
using json = nlohmann::json;

// The 25 printable marks the escape writes as %xx, with their hex.
const std::string kEscapedMarks = "!\"#$%&'+,/:;<=>?@[\\]^`{|}";

// Builds the expected text for each of the 256 byte values by an independent rule and compares it
// with Share::escape, then checks that the list of marks agrees with that same rule.
TEST(ShareEscape, EveryByteIsKeptOrWrittenAsLowerCaseHex) {
    const std::string kept = "()*-._~";
    // The counter is an int because an unsigned char would wrap from 255 to 0 and the loop would
    // never end.
    for (int b = 0; b < 256; ++b) {
        const std::string in(1, static_cast<char>(b));
        const bool alnum = (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z') || (b >= '0' && b <= '9');
        char hex[4];
        // "%%" prints one percent sign and "%02x" two lower-case digits, so byte 0x3A gives "%3a".
        // Three characters and the closing NUL fill the four-byte buffer exactly.
        std::snprintf(hex, sizeof hex, "%%%02x", b);
        std::string want = hex;
        if (b == ' ') want = "+";
        else if (alnum || kept.find(static_cast<char>(b)) != std::string::npos) want = in;
        EXPECT_EQ(Share::escape(in), want) << "byte " << b;
        // An escaped byte is three characters long, while a kept byte, or the plus sign standing
        // for a space, is one.
        const bool written = want.size() == 3;
        // The range 0x21 to 0x7E leaves out the space and the control characters. Equality checks
        // both directions: '+' becomes "%2b" and must be listed, while '~' is kept and must not
        // be.
        const bool printableMark = b >= 0x21 && b <= 0x7E && written;
        EXPECT_EQ(printableMark, kEscapedMarks.find(static_cast<char>(b)) != std::string::npos) << "byte " << b;
    }
    // The count follows from the rule: 94 printable characters without the space, less 62 letters
    // and digits, less the 7 kept marks, leaves 25.
    EXPECT_EQ(kEscapedMarks.size(), 25u);
}

TEST(ShareEscape, TextWithNulBrokenUtf8AndAstralCharactersEscapesByteForByte) {
    // Each row gives the input, the base escape and the mail escape. The first passes an explicit
    // length, because a string built from the literal alone would stop at the NUL.
    const struct {
        std::string in, base, mail;
    } cases[] = {
        {std::string("a\0b", 3), "a%00b", "a%00b"},
        {"\xff\xfe x", "%ff%fe+x", "%ff%fe%20x"},
        {"\xc3", "%c3", "%c3"},                                  // a cut-off sequence
        {"\xF0\x9F\x94\xA8 hit", "%f0%9f%94%a8+hit", "%f0%9f%94%a8%20hit"},  // the hammer emoji
        {"1+1 = 2", "1%2b1+%3d+2", "1%2b1%20%3d%202"},
        {"", "", ""},
    };
    for (const auto& c : cases) {
        // In the base form a space is '+' and a real plus is "%2b", so the two stay distinct: "1+1
        // = 2" becomes "1%2b1+%3d+2". The mail form can therefore differ in the spaces alone.
        EXPECT_EQ(Share::escape(c.in), c.base);
        EXPECT_EQ(Share::MyEscapeURL(c.in), c.mail) << "only spaces become %20; a plus sign stays %2b";
    }
}

// The real game scene with recording link opener and share sheet installed
// through the session, and a fixed probe.
class ShareTest : public testsupport::OffersTest {
protected:
    // The base fixture fills the configuration first, so the two recorders set afterwards are the
    // ones the session receives.
    void configure(app::SessionConfig& c) override {
        OffersTest::configure(c);
        c.linkOpener = &opener;
        c.shareSheet = &sheet;
    }
    // launchOn writes the static platform switches, which outlive the session. Without the reset
    // the next test in the process would start on this one's platform.
    void TearDown() override {
        OffersTest::TearDown();
        StaticChecks::resetToDefaults();
    }
    Share& share() {
        Share* s = Share::_instance();
        EXPECT_NE(s, nullptr);
        return *s;
    }
    // Launches, then runs the start step again as on `platform` ("android",
    // "ios", or "" for the editor); the launch sets the desktop's own switches.
    Share& launchOn(const std::string& platform) {
        launch();
        // At most one switch is true afterwards, and "" selects the editor. They must be set after
        // launch, which writes its own, and before onStart, which picks the links by them.
        StaticChecks::velmoAndroid = platform == "android";
        StaticChecks::velmoIOS = platform == "ios";
        StaticChecks::velmoEditor = platform.empty();
        Share& sh = share();
        sh.onStart();
        return sh;
    }
    // Counts over the whole list of played clips, so tests note the number beforehand and compare
    // the difference.
    int clicks() const {
        int n = 0;
        for (const std::string& c : sounds.clips()) n += c == "ButtonClick";
        return n;
    }

    svc::RecordingLinkOpener opener;
    svc::RecordingShareSheet sheet;
    const svc::Settings s;  // what OffersTest installs
};

// Already in escaped form, with %0a for a line feed and %3a for a colon. The model and system are
// written in, so it fits only a test that sets those same device facts.
const std::string kDeviceBlock =
    "%0a%0a%0a%0a________%0a%0aPlease%20Do%20Not%20Modify%20This%0a%0aModel%3a%20Pixel%207%0a%0aOS%3a%20Android%2014%0a%0a________";

TEST_F(ShareTest, TheTwoMailsOpenTheirExactLinksWithoutAClick) {
    Share& sh = launchOn("android");
    // These must match kDeviceBlock to the letter. The version shows up elsewhere, as "V1.0" in
    // the feedback subject.
    svc::deviceFacts().model = "Pixel 7";
    svc::deviceFacts().operatingSystem = "Android 14";
    svc::deviceFacts().applicationVersion = "1.0";
    const int before = clicks();
    sh.FeedBackFucn();
    sh.EmailShareFunc();
    session->step();  // the probe answers in the next frame
    ASSERT_EQ(opener.opened().size(), 2u);
    // The recipient comes from the settings, while the subject and body are spelled out, so a
    // change in wording or escaping shows up here.
    EXPECT_EQ(opener.opened()[0], "mailto:" + s.feedback_Email_ID +
                                      "?subject=Feedback%20%22CRUMBLO%22%20V1.0&body=Please%20Enter%20your%20message%20here" +
                                      kDeviceBlock);
    // The store link sits inside the mail's body and is escaped like the rest of it. Left raw, an
    // '&' in the link would begin a new field of the mail.
    EXPECT_EQ(opener.opened()[1], "mailto:" + s.recommendMailRecipient +
                                      "?subject=Check%20out%20game&body=A%20Lunavik%20game.%20Get%20it%20here%20%3a%20" +
                                      Share::MyEscapeURL(s.playStoreLinks) + kDeviceBlock);
    EXPECT_EQ(clicks(), before) << "the mails play no click";
}

TEST_F(ShareTest, SocialLinksUseTheBaseEscapeSoSpacesArePlusSigns) {
    Share& sh = launchOn("ios");
    sh.FaceBookShareFunc();
    // The argument must leave no trace: the text expected below is fixed and does not contain it.
    sh.TweeterShareFunc("ignored");
    session->step();
    ASSERT_EQ(opener.opened().size(), 2u);
    EXPECT_EQ(opener.opened()[0], s.facebookShareBase + "/sharer.php?u=" + Share::escape(s.appStoreLinks));
    // Spaces are '+' here, where the mails have "%20". The quotes, comma and exclamation mark come
    // out as %22, %2c and %21, as in the escape's own test.
    EXPECT_EQ(opener.opened()[1], s.twitterShareBase +
                                      "/intent/tweet?text=Check+out+%22CRUMBLO%22%2c+a+Lunavik+game%21%0a%0aGet+the+Game%3a%0a" +
                                      Share::escape(s.appStoreLinks));
}

TEST_F(ShareTest, TheStartStepPicksThePlatformsLinksAndRateOpensOnlyOnAndroid) {
    Share& android = launchOn("android");
    EXPECT_EQ(android.gameLinks(), s.playStoreLinks);
    EXPECT_EQ(android.moreGamesLinks(), s.more_Games_PlayStoreLinks);
    // Five presses are made before a single step. All five links must open in that frame and in
    // the order of the presses.
    android.RateThisGameFunc();
    android.MoreGamesFucn();
    android.WatchUsOnYoutubeBtnFucn();
    android.ConnectUsOrvexWebsiteBtnFucn();
    android.PrivacyPolicyBtnFucn();
    session->step();
    EXPECT_EQ(opener.opened(), (std::vector<std::string>{s.playStoreLinks, s.more_Games_PlayStoreLinks,
                                                         s.orvex_Youtube_Channel_Links, s.orvex_Website_Links,
                                                         s.orvex_Privacy_Policy_Links}));
    // Ends the first run before the second launch. The `android` reference belongs to that run and
    // is not used past this point.
    end();
    Share& ios = launchOn("ios");
    EXPECT_EQ(ios.gameLinks(), s.appStoreLinks);
    EXPECT_EQ(ios.moreGamesLinks(), s.more_Games_AppStoreLinks);
    // The recorder belongs to the fixture and not to the session, so links of the first run may
    // still be listed. The check below is therefore against this count and not against zero.
    const std::size_t opened = opener.opened().size();
    const int before = clicks();
    ios.RateThisGameFunc();
    session->step();
    EXPECT_EQ(opener.opened().size(), opened) << "only Android rates from here";
    // The button still answers with its click on iOS, although no link follows.
    EXPECT_EQ(clicks(), before + 1);
    EXPECT_EQ(probe.asked > 0, true);
}

TEST_F(ShareTest, TheEditorKeepsThePlaceholdersAndPicksEitherDeveloperPage) {
    launchOn("");
    // A component that has its start step in the editor, from its own values.
    Share& sh = session->world().createObject("EditorShare").addComponent<Share>();
    // The new component gets its start step in this frame; before it, no developer page has been
    // picked.
    session->step();
    EXPECT_EQ(sh.gameLinks(), "Game_Links");
    // Either page is accepted because the pick in the editor is not fixed, and the test must pass
    // whichever it is.
    EXPECT_TRUE(sh.moreGamesLinks() == s.more_Games_PlayStoreLinks || sh.moreGamesLinks() == s.more_Games_AppStoreLinks)
        << sh.moreGamesLinks();
    sh.FaceBookShareFunc();
    sh.EmailShareFunc();
    sh.RateThisGameFunc();
    session->step();
    ASSERT_EQ(opener.opened().size(), 2u) << "the rate button opens nothing in the editor";
    EXPECT_EQ(opener.opened()[0], s.facebookShareBase + "/sharer.php?u=Game_Links");
    // The placeholder passes through the escape unchanged, since letters and '_' are kept. The
    // "%0a" after it is the start of the device block, which shows that nothing was added to the
    // link.
    EXPECT_NE(opener.opened()[1].find("here%20%3a%20Game_Links%0a"), std::string::npos) << opener.opened()[1];
}

TEST_F(ShareTest, OfflineNothingOpensAndNoInternetShowsButTheShareSheetStillWorks) {
    // Set before the launch, so the whole run is offline from its first frame.
    probe.online = false;
    Share& sh = launchOn("android");
    const int before = clicks();
    sh.EmailShareFunc();
    sh.FeedBackFucn();
    session->step();
    EXPECT_EQ(clicks(), before) << "the mails play no click, even offline";
    EXPECT_EQ(popUp(), "Please Check The Internet Connection");
    sh.FaceBookShareFunc();
    sh.TweeterShareFunc("");
    sh.MoreGamesFucn();
    sh.RateThisGameFunc();
    session->step();
    EXPECT_TRUE(opener.opened().empty());
    // The four presses add two clicks together. The mails before them added none, so the count
    // taken at the top still serves.
    EXPECT_EQ(clicks(), before + 2) << "the link buttons click before they probe";
    sh.GameShare();
    ASSERT_EQ(sheet.shared().size(), 1u) << "the share sheet needs no connection";
    // The text names both stores even though the run is set to Android, because the receiver may
    // have either device. It is plain text for the share sheet, so neither it nor the links are
    // escaped.
    EXPECT_EQ(sheet.shared()[0],
              (svc::SharedText{"\"CRUMBLO\"", "Hey, check it out an Awesome game \"CRUMBLO\", Bet you'll like it, Get it "
                                              "Here.\n \nAndroid : " + s.playStoreLinks + "\n \nIOS : " + s.appStoreLinks}));
}

TEST_F(ShareTest, WithNoLevelRunTheButtonsTreatTheDeviceAsOffline) {
    Share& sh = launchOn("android");
    GameplayManager* gm = GameplayManager::_instance();
    ASSERT_NE(gm, nullptr);
    // Destroys the controller while the Share component lives on, so `sh` can still be called
    // below.
    session->world().destroy(static_cast<engine::Component&>(*gm));
    session->step();
    // The precondition of the test: with a level run still present, the presses below would be
    // answered by the probe and prove nothing.
    ASSERT_EQ(LevelRun::current(), nullptr);
    sh.FeedBackFucn();
    sh.PrivacyPolicyBtnFucn();
    EXPECT_TRUE(opener.opened().empty());
}

TEST_F(ShareTest, ThePanelOpensFromTheSettingsAndTheBackKeyClosesItFirst) {
    launchOn("android");
    // The buttons are pressed by handler name, and a press fails when no active button has that
    // binding. The order is therefore fixed: settings first, then the sharing panel, then its mail
    // button.
    ASSERT_TRUE(session->press("SettingMenuOnBtnFunc"));
    ASSERT_TRUE(session->press("ShareMenuShowBtnFunc"));
    SettingsMenu* menu = controller().settingsMenuRef.get();
    ASSERT_NE(menu, nullptr);
    EXPECT_TRUE(menu->shareOpen());
    ASSERT_TRUE(session->press("FeedBackFucn"));
    session->step();
    ASSERT_EQ(opener.opened().size(), 1u);
    // Compared only up to the "V", because this test sets no application version.
    EXPECT_EQ(opener.opened()[0].rfind("mailto:" + s.feedback_Email_ID + "?subject=Feedback%20%22CRUMBLO%22%20V", 0), 0u);
    // The current game time is already due, so the key arrives with the next frames. Three steps
    // leave room for the panel to close.
    session->backAt(session->world().time().gameTime);
    session->step(3);
    EXPECT_FALSE(menu->shareOpen()) << "the back key closes the sharing panel first";
    // One press of the back key closes one layer. If it closed both, the share button pressed next
    // would no longer be active.
    EXPECT_TRUE(menu->settingsOpen());
    ASSERT_TRUE(session->press("ShareMenuShowBtnFunc"));
    ASSERT_TRUE(session->press("ShareMenuHideBtnFunc"));
    EXPECT_FALSE(menu->shareOpen());
}

TEST(ShareSettings, ALinkSettingOutsideTheOpenersSchemesIsRefusedNamingTheKey) {
    for (const char* key : {"playStoreLinks", "orvex_Website_Links", "more_Games_AppStoreLinks"}) {
        try {
            // Merges one key into default settings without a file; the last argument is the name
            // used in messages. The call must throw, so reaching the line after it is the failure.
            svc::mergeSettings({}, json{{key, "javascript:alert(1)"}}, "settings.json");
            ADD_FAILURE() << key << " took a javascript: link";
        } catch (const engine::content::ContentError& e) {
            // The key is searched with its quotes, so a longer key that merely contains it would
            // not match.
            EXPECT_NE(std::string(e.what()).find(std::string("\"") + key + "\""), std::string::npos) << e.what();
            EXPECT_EQ(std::string(e.what()).find('\n'), std::string::npos) << "one line";
        }
    }
    // The counterpart to the refusals: the App Store's own scheme is accepted and stored
    // unchanged, so the check is not limited to web addresses.
    EXPECT_EQ(svc::mergeSettings({}, json{{"appStoreLinks", "itms-apps://x"}}, "s").appStoreLinks, "itms-apps://x");
}

// A headless run that opens both panels and presses the feedback mail: the
// dump shows the exact link when the probe answers, and nothing when it is refused.
class ShareRunTest : public testsupport::GameTest {};

TEST_F(ShareRunTest, AHeadlessRunDumpsTheFeedbackLinkOnlyWhenOnline) {
    for (const bool online : {true, false}) {
        SCOPED_TRACE(online ? "online" : "offline");
        svc::FixedWebProbe probe{online};
        // The probe lives on this iteration's stack and is registered by address, so it has to be
        // unregistered before the iteration ends.
        svc::setWebProbe(&probe);
        // The values differ from those in the mail test above, so the link must follow the device
        // facts and cannot match by a fixed text.
        svc::deviceFacts().model = "desktop";
        svc::deviceFacts().operatingSystem = "Linux";
        svc::deviceFacts().applicationVersion = "2.3";
        // Builds the session without starting it, so the presses can be queued before the first
        // frame runs.
        make();
        // The times are staggered so that each press finds its button: the settings open at 1.0 s,
        // the sharing panel at 1.3 s, the mail at 1.6 s. The run ends at 2.0 s, which leaves 0.4 s
        // for the probe's answer.
        session->pressAt("SettingMenuOnBtnFunc", 1.0);
        session->pressAt("ShareMenuShowBtnFunc", 1.3);
        session->pressAt("FeedBackFucn", 1.6);
        session->start();
        session->runUntil(2.0);
        const json dump = session->dumpState();
        // Offline, the dump must still hold the "opened" key, as an empty list and not as null, so
        // a reader can tell "nothing opened" from "not reported".
        if (online)
            EXPECT_EQ(dump["opened"], json::array({"mailto:" + svc::settings().feedback_Email_ID +
                                                   "?subject=Feedback%20%22CRUMBLO%22%20V2.3&body=Please%20Enter%20your%"
                                                   "20message%20here%0a%0a%0a%0a________%0a%0aPlease%20Do%20Not%20Modify%"
                                                   "20This%0a%0aModel%3a%20desktop%0a%0aOS%3a%20Linux%0a%0a________"}));
        else
            EXPECT_EQ(dump["opened"], json::array());
        // The session goes first, then the registration, and the probe itself last at the closing
        // brace, so a running session is never left without the probe it was given.
        session.reset();
        svc::setWebProbe(nullptr);
    }
}

}  // namespace
