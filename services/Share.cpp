/*
 * Turns the panel's buttons into share texts, mail drafts and web pages handed to the device. Most
 * handlers build an address and pass it to open through whenOnline, which waits for the current
 * run's connection check; GameShare goes straight to the share sheet. The store links picked in
 * onStart feed the later handlers, so it has to run before any of them. Text placed in an address
 * goes through escape for web queries or MyEscapeURL for mail.
 */
#include "services/Share.hpp"

#include "engine/core/random.hpp"
#include "engine/core/world.hpp"
#include "engine/services/device.hpp"
#include "engine/services/link_opener.hpp"
#include "engine/services/settings.hpp"
#include "engine/services/share_sheet.hpp"
#include "state/LevelRun.hpp"
#include "state/StaticChecks.hpp"
#include "ui/SoundsAndSfxHandler.hpp"

void Share::describe(engine::TypeBuilder<Share>& t) {
    t.handler("GameShare", &Share::GameShare);
    t.handler("EmailShareFunc", &Share::EmailShareFunc);
    t.handler("FeedBackFucn", &Share::FeedBackFucn);
    t.handler("MoreGamesFucn", &Share::MoreGamesFucn);
    t.handler("WatchUsOnYoutubeBtnFucn", &Share::WatchUsOnYoutubeBtnFucn);
    t.handler("ConnectUsOrvexWebsiteBtnFucn", &Share::ConnectUsOrvexWebsiteBtnFucn);
    t.handler("PrivacyPolicyBtnFucn", &Share::PrivacyPolicyBtnFucn);
    t.handler("RateThisGameFunc", &Share::RateThisGameFunc);
    t.handler("FaceBookShareFunc", &Share::FaceBookShareFunc);
    t.handler("TweeterShareFunc", &Share::TweeterShareFunc);
    t.handler("HighScoreShare", &Share::HighScoreShare);
}

Share* Share::_instance() { return engine::cachedInstance(mainInstance); }

// In the editor branch game_Links keeps the value it already had; only more_Games_Links is drawn,
// from 0 or 1.
void Share::onStart() {
    const engine::services::Settings& s = engine::services::settings();
    if (StaticChecks::velmoAndroid) {
        game_Links = s.playStoreLinks;
        more_Games_Links = s.more_Games_PlayStoreLinks;
    } else if (StaticChecks::velmoIOS) {
        game_Links = s.appStoreLinks;
        more_Games_Links = s.more_Games_AppStoreLinks;
    } else {
        // The authoring editor: no store of its own, either developer page.
        more_Games_Links = engine::random().range(0, 2) == 1 ? s.more_Games_PlayStoreLinks : s.more_Games_AppStoreLinks;
    }
}

void Share::onDestroy() {
    // Clears the shared pointer only while it still names this panel, so one that has already
    // taken its place stays registered.
    if (mainInstance.get() == this) mainInstance = nullptr;
}

// Encodes byte by byte in form style, with a space as '+' and lowercase hex: "a b&c" becomes
// "a+b%26c". A multi-byte UTF-8 character yields one %xx group per byte.
std::string Share::escape(std::string_view text) {
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out;
    out.reserve(text.size() * 3);
    for (const char ch : text) {
        // Where char is signed, a byte above 0x7F would be negative and index outside kHex after
        // the shift.
        const auto b = static_cast<unsigned char>(ch);
        const bool plain = (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z') || (b >= '0' && b <= '9') || b == '(' ||
                           b == ')' || b == '*' || b == '-' || b == '.' || b == '_' || b == '~';
        if (b == ' ') {
            out += '+';
        } else if (plain) {
            out += ch;
        } else {
            out += '%';
            out += kHex[b >> 4];
            out += kHex[b & 0xF];
        }
    }
    return out;
}

// Mail programs may show '+' literally, so spaces must be %20 here. Replacing every '+' is sound
// because escape has already turned a real plus into %2b: "a+b c" ends as "a%2bb%20c".
std::string Share::MyEscapeURL(std::string_view url) {
    std::string out;
    for (const char ch : escape(url)) out += ch == '+' ? std::string("%20") : std::string(1, ch);
    return out;
}

// With no current run, `then` is dropped and nothing opens.
void Share::whenOnline(std::function<void()> then) {
    // Answered in a later frame: what it opens is worked out then, by this
    // panel if it is still there.
    if (LevelRun* run = LevelRun::current()) {
        // Callers capture a raw `this`, so this reference has to be tested before `then` runs; the
        // panel may be gone by the time the answer comes.
        engine::Ref<Share> self(this);
        run->HasInternetConnectionFunc([self, then = std::move(then)] {
            if (self) then();
        });
    }
}

// The click clip of the sound catalogue; the catalogue itself is the menus'.
void Share::click() { SoundsAndSfxHandler::ButtonClickSFXPlay(); }

void Share::open(const std::string& url) { engine::services::linkOpener().open(url); }

void Share::clickAndOpen(const std::string& url) {
    click();
    // The address is captured by copy, since the caller's string may have changed or ended before
    // the answer arrives.
    whenOnline([url] { open(url); });
}

// Returns raw line breaks and spaces, so callers escape it along with the rest of the body.
std::string Share::deviceBlock() {
    const engine::services::DeviceFacts& d = engine::services::deviceFacts();
    return "\n\n\n\n________\n\nPlease Do Not Modify This\n\nModel: " + d.model + "\n\nOS: " + d.operatingSystem +
           "\n\n________";
}

void Share::GameShare() {
    click();
    const engine::services::Settings& s = engine::services::settings();
    // Both store links come from the settings, not game_Links, so the text is the same on every
    // platform.
    engine::services::shareSheet().share(game_Name, "Hey, check it out an Awesome game " + game_Name +
                                                        ", Bet you'll like it, Get it Here.\n \nAndroid : " +
                                                        s.playStoreLinks + "\n \nIOS : " + s.appStoreLinks);
}

void Share::EmailShareFunc() {
    whenOnline([this] {
        const std::string subject = MyEscapeURL("Check out game");
        const std::string body = MyEscapeURL("A Lunavik game. Get it here : " + game_Links + deviceBlock());
        // Subject and body are escaped separately, so an '&' inside either cannot begin a new mail
        // field. The recipient is inserted as it stands and must already be valid in an address.
        open("mailto:" + engine::services::settings().recommendMailRecipient + "?subject=" + subject + "&body=" + body);
    });
}

void Share::FeedBackFucn() {
    whenOnline([this] {
        const std::string subject =
            MyEscapeURL("Feedback " + game_Name + " V" + engine::services::deviceFacts().applicationVersion);
        const std::string body = MyEscapeURL("Please Enter your message here" + deviceBlock());
        open("mailto:" + engine::services::settings().feedback_Email_ID + "?subject=" + subject + "&body=" + body);
    });
}

void Share::MoreGamesFucn() { clickAndOpen(more_Games_Links); }
void Share::WatchUsOnYoutubeBtnFucn() { clickAndOpen(engine::services::settings().orvex_Youtube_Channel_Links); }
void Share::ConnectUsOrvexWebsiteBtnFucn() { clickAndOpen(engine::services::settings().orvex_Website_Links); }
void Share::PrivacyPolicyBtnFucn() { clickAndOpen(engine::services::settings().orvex_Privacy_Policy_Links); }

void Share::RateThisGameFunc() {
    click();
    whenOnline([this] {
        // Only the Android store takes a rating from here.
        if (StaticChecks::velmoAndroid) open(game_Links);
    });
}

void Share::FaceBookShareFunc() {
    // Escaping makes the whole link one query value: its ":/" becomes "%3a%2f".
    whenOnline([this] { open(engine::services::settings().facebookShareBase + "/sharer.php?u=" + escape(game_Links)); });
}

void Share::TweeterShareFunc(const std::string& /*linkParameter*/) {
    whenOnline([this] {
        // The line breaks survive as %0a once the text is escaped.
        const std::string text =
            "Check out " + game_Name + ", a Lunavik game!" + "\n" + descriptionParam + "\nGet the Game:\n" + game_Links;
        open(engine::services::settings().twitterShareBase + "/intent/tweet?text=" + escape(text));
    });
}

void Share::HighScoreShare() { click(); }
