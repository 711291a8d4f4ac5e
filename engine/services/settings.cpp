/*
 * Builds the game's settings from JSON files and holds the set in use. One table ties each key to
 * a member of Settings and to the check its value must pass. loadSettings starts from the
 * defaults, merges the content folder's file and then the optional override, so the later file
 * wins key by key and an absent key keeps what it had. Loading changes nothing shared: the result
 * takes effect once it is given to setSettings. The code after each ctx.fail relies on that call
 * not returning.
 */
#include "engine/services/settings.hpp"

#include <cmath>
#include <string_view>
#include <variant>

#include <nlohmann/json.hpp>

#include "engine/content/custom_kind.hpp"
#include "engine/content/json_file.hpp"
#include "engine/services/link_opener.hpp"

namespace engine::services {
namespace {

using json = nlohmann::json;

// Built on first use, so it is ready even for a caller that runs during static initialisation.
Settings& current() {
    static Settings s;
    return s;
}

// What a number may be: the probe waits a little but not for ever, a share
// is a share, and no time runs backwards.
enum class Range { seconds, probeTimeout, share };

// Holds a pointer to member, which names a field without naming an object; read() applies it to
// the Settings being filled.
struct NumberField {
    double Settings::*member;
    Range range;
};
// What a text must be: anything, a web address (http:// or https://, the only
// schemes the probe speaks, and a link the opener accepts), a link the
// opener accepts, or a mail address to put after "mailto:". The links are
// checked here, where they come from, by the same check the openers make.
enum class Text { any, webAddress, link, mailAddress };
struct TextField {
    std::string Settings::*member;
    Text kind;
};
// A whole number of at least 1 (a count of tries).
using CountField = int Settings::*;
using Member = std::variant<bool Settings::*, TextField, NumberField, CountField>;

// The alternative held in `member` decides which JSON type the key accepts, so a new setting of an
// existing type needs only a table row.
struct Key {
    const char* name;
    Member member;
};

// Every key of the file, written once.
const Key kKeys[] = {
    {"probeUrl", TextField{&Settings::probeUrl, Text::webAddress}},
    {"probeTimeoutSeconds", NumberField{&Settings::probeTimeoutSeconds, Range::probeTimeout}},
    {"rewardedAdUnit", TextField{&Settings::rewardedAdUnit, Text::any}},
    {"rewardedTestAdUnit", TextField{&Settings::rewardedTestAdUnit, Text::any}},
    {"isTestingAds", &Settings::isTestingAds},
    {"testingKPINoAds", &Settings::testingKPINoAds},
    {"videoSeconds", NumberField{&Settings::videoSeconds, Range::seconds}},
    {"closeButtonAfterSeconds", NumberField{&Settings::closeButtonAfterSeconds, Range::seconds}},
    {"loadSeconds", NumberField{&Settings::loadSeconds, Range::seconds}},
    {"fillRate", NumberField{&Settings::fillRate, Range::share}},
    {"isTestingReminder", &Settings::isTestingReminder},
    {"playStoreLinks", TextField{&Settings::playStoreLinks, Text::link}},
    {"appStoreLinks", TextField{&Settings::appStoreLinks, Text::link}},
    {"more_Games_PlayStoreLinks", TextField{&Settings::more_Games_PlayStoreLinks, Text::link}},
    {"more_Games_AppStoreLinks", TextField{&Settings::more_Games_AppStoreLinks, Text::link}},
    {"orvex_Youtube_Channel_Links", TextField{&Settings::orvex_Youtube_Channel_Links, Text::link}},
    {"orvex_Website_Links", TextField{&Settings::orvex_Website_Links, Text::link}},
    {"orvex_Privacy_Policy_Links", TextField{&Settings::orvex_Privacy_Policy_Links, Text::link}},
    {"feedback_Email_ID", TextField{&Settings::feedback_Email_ID, Text::mailAddress}},
    {"recommendMailRecipient", TextField{&Settings::recommendMailRecipient, Text::mailAddress}},
    {"facebookShareBase", TextField{&Settings::facebookShareBase, Text::webAddress}},
    {"twitterShareBase", TextField{&Settings::twitterShareBase, Text::webAddress}},
    {"humanReactionSeconds", NumberField{&Settings::humanReactionSeconds, Range::seconds}},
    {"humanReactionSpreadSeconds", NumberField{&Settings::humanReactionSpreadSeconds, Range::seconds}},
    {"humanTimingErrorSeconds", NumberField{&Settings::humanTimingErrorSeconds, Range::seconds}},
    {"humanEarlyTapChance", NumberField{&Settings::humanEarlyTapChance, Range::share}},
    {"humanTriesPerLevel", CountField{&Settings::humanTriesPerLevel}},
};

std::string keyList() {
    std::string list;
    for (const Key& k : kKeys) list += (list.empty() ? "" : ", ") + std::string(k.name);
    return list;
}

bool startsWith(std::string_view s, std::string_view prefix) { return s.substr(0, prefix.size()) == prefix; }

// Stores one value in its member. The type and range checks come before the assignment, so a
// refused value never reaches `s`.
void read(Settings& s, const Member& member, const json& v, const content::FileContext& ctx) {
    const std::string got = ", got " + content::snippet(v);
    if (const auto* flag = std::get_if<bool Settings::*>(&member)) {
        if (!v.is_boolean()) ctx.fail("expected true or false" + got);
        s.**flag = v.get<bool>();
    } else if (const auto* text = std::get_if<TextField>(&member)) {
        if (!v.is_string()) ctx.fail("expected a text" + got);
        const std::string value = v.get<std::string>();
        // This holds for every kind of text: a file cannot blank a setting, only leave its key out
        // and keep the earlier value.
        if (value.empty()) ctx.fail("expected a text that is not empty");
        // isAllowedLink alone would let mailto: and market: through, so the prefix is tested as
        // well.
        if (text->kind == Text::webAddress &&
            !((startsWith(value, "http://") || startsWith(value, "https://")) && isAllowedLink(value)))
            ctx.fail("expected an http:// or https:// address with a host, without control characters, of at most " +
                     std::to_string(kMaxLinkBytes) + " bytes" + got);
        if (text->kind == Text::link && !isAllowedLink(value))
            ctx.fail("expected a link of http, https, mailto, market or itms-apps (a web link with a host), without "
                     "control characters, of at most " +
                     std::to_string(kMaxLinkBytes) + " bytes" + got);
        if (text->kind == Text::mailAddress && !isMailAddress(value))
            ctx.fail("expected a mail address name@domain, without spaces, control characters or \"?\", \"&\", \"#\"" + got);
        s.*(text->member) = value;
    } else if (const auto* count = std::get_if<CountField>(&member)) {
        // The type test comes first because get would throw on a text. 3.0 counts as a fraction
        // and is refused; 18446744073709551615 converts to -1 and fails the lower bound. The upper
        // bound keeps the cast to int exact.
        if (!v.is_number_integer() || v.get<long long>() < 1 || v.get<long long>() > 1000000)
            ctx.fail("expected a whole number from 1 to 1000000" + got);
        s.**count = static_cast<int>(v.get<long long>());
    } else {
        // The only alternative left, so std::get cannot throw here.
        const NumberField& number = std::get<NumberField>(member);
        if (!v.is_number()) ctx.fail("expected a number" + got);
        const double value = v.get<double>();
        switch (number.range) {
            case Range::seconds:
                // Written as a negated comparison so that NaN, which compares false with
                // everything, is refused too; the two cases below do the same.
                if (!(value >= 0)) ctx.fail("expected a number of seconds of 0 or more" + got);
                break;
            case Range::probeTimeout:
                // The message spells out its limit, so a change to kMaxProbeTimeoutSeconds has to
                // be carried into the text.
                if (!(value > 0 && value <= kMaxProbeTimeoutSeconds))
                    ctx.fail("expected a number of seconds above 0 and at most 30" + got);
                break;
            case Range::share:
                if (!(value >= 0 && value <= 1)) ctx.fail("expected a number in 0..1" + got);
                break;
        }
        s.*(number.member) = value;
    }
}

Settings mergeFile(Settings base, const std::filesystem::path& file, const std::string& shown) {
    return mergeSettings(std::move(base), content::readJsonFile(file, shown), shown);
}

}  // namespace

// The reference stays valid across setSettings, which assigns into the same object; a holder sees
// the new values.
const Settings& settings() { return current(); }
void setSettings(const Settings& s) { current() = s; }

// Works on its own copy of `base`, so a failure halfway leaves a caller that passed a copy with
// its settings unchanged.
Settings mergeSettings(Settings base, const json& doc, const std::string& shown) {
    content::FileContext ctx(shown);
    if (!doc.is_object()) ctx.fail("settings are one object {\"key\": value, ...}, got " + content::snippet(doc));
    for (auto it = doc.begin(); it != doc.end(); ++it) {
        // Set before any check of this key, so that a failure message can say where it arose. The
        // object is walked in sorted key order, so with two bad keys the alphabetically first is
        // reported.
        ctx.where = "key \"" + it.key() + "\"";
        const Key* key = nullptr;
        for (const Key& k : kKeys)
            if (it.key() == k.name) key = &k;
        // An unknown key is an error rather than skipped, so a misspelt setting cannot pass
        // unnoticed.
        if (!key) ctx.fail("unknown key (the settings are " + keyList() + ")");
        read(base, key->member, *it, ctx);
    }
    return base;
}

Settings loadSettings(const std::filesystem::path& contentDir, const std::filesystem::path& overrideFile) {
    Settings s = mergeFile(Settings{}, contentDir / kSettingsFile, content::shownPath(contentDir, kSettingsFile));
    // An empty path means no override; any other path is read and checked just as the content
    // folder's file is.
    if (!overrideFile.empty()) s = mergeFile(std::move(s), overrideFile, overrideFile.generic_string());
    return s;
}

}  // namespace engine::services
