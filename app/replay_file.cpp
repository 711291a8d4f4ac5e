/*
 * Turns a played run into JSON lines and back into a Replay. On the writing side, ReplayRecorder
 * gathers what happened in one frame into a single pending line and writes it when a later frame
 * reports something or the run ends. On the reading side, parseReplay takes the text line by line,
 * lets LineReader check the fields, and accepts a header, then frames with rising numbers, then an
 * end line. Both sides share the tables of event kinds and stage names, so a change there alters
 * writing and reading together. Finally, differences compares the end state of a replay with the
 * recorded one.
 */
#include "app/replay_file.hpp"

#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <sstream>
#include <variant>

#include "engine/content/json_file.hpp"
#include "engine/services/clock.hpp"

namespace app {
namespace {

using engine::input::InputEvent;
using engine::input::InputStage;
using Type = InputEvent::Type;
using nlohmann::json;
using nlohmann::ordered_json;  // lines as written keep their fields in a reading order

// What each kind of event carries besides its type.
enum class Carries { nothing, position, button, finger, notches, size, press };

// One row ties an event type to its name in the file and to the fields that go with it, so
// eventJson and readEvent agree on what a line must hold.
struct EventKind {
    Type type;
    const char* name;
    Carries carries;
};

// eventJson looks a row up by type, readEvent by name. The names are part of the file format:
// renaming one makes files already recorded unreadable. Keep the array size equal to the number of
// rows, since a spare row would have a null name, which readEvent would compare with a string.
constexpr std::array<EventKind, 14> kEventKinds{{
    {Type::pointerDown, "pointerDown", Carries::position},
    {Type::pointerUp, "pointerUp", Carries::position},
    {Type::pointerMove, "pointerMove", Carries::position},
    {Type::tap, "tap", Carries::position},
    {Type::mouseButton, "mouseButton", Carries::button},
    {Type::mouseMove, "mouseMove", Carries::position},
    {Type::touchDown, "touchDown", Carries::finger},
    {Type::touchMove, "touchMove", Carries::finger},
    {Type::touchUp, "touchUp", Carries::finger},
    {Type::releaseAll, "releaseAll", Carries::nothing},
    {Type::back, "back", Carries::nothing},
    {Type::wheel, "wheel", Carries::notches},
    {Type::screenSize, "screenSize", Carries::size},
    {Type::press, "press", Carries::press},
}};

// The file's words differ from the enum's names: beforeButtons is "early" and afterButtons is
// "late".
constexpr std::array<std::pair<InputStage, const char*>, 3> kStages{{
    {InputStage::waiting, "waiting"},
    {InputStage::beforeButtons, "early"},
    {InputStage::afterButtons, "late"},
}};

// A screen size also travels in the event's position, but under "width" and "height", so it
// doesn't count here and gets no "x" and "y".
bool hasPosition(Carries c) { return c == Carries::position || c == Carries::button || c == Carries::finger; }

const EventKind& kindOf(Type type) {
    for (const auto& k : kEventKinds)
        if (k.type == type) return k;
    // A type without a row would be written as the first one, pointerDown, so a new Type needs its
    // own row above.
    return kEventKinds.front();
}

const char* stageName(InputStage stage) {
    for (const auto& [s, name] : kStages)
        if (s == stage) return name;
    return "waiting";
}

// The mirror of readEvent: a field added here has to be read there too. The keys are dumped in the
// order they are set.
ordered_json eventJson(InputStage stage, const InputEvent& e) {
    const EventKind& kind = kindOf(e.type);
    ordered_json j = {{"at", stageName(stage)}, {"type", kind.name}};
    if (kind.carries == Carries::button) {
        j["button"] = e.button;
        j["down"] = e.down;
    }
    if (kind.carries == Carries::finger) j["finger"] = e.finger;
    if (hasPosition(kind.carries)) {
        j["x"] = e.position.x;
        j["y"] = e.position.y;
    }
    if (kind.carries == Carries::notches) j["notches"] = e.notches;
    if (kind.carries == Carries::size) {
        j["width"] = e.position.x;
        j["height"] = e.position.y;
    }
    if (kind.carries == Carries::press) {
        j["handler"] = e.handler;
        // The visit stores the argument as a JSON integer or text, whichever it holds. Without an
        // argument the key is left out, and readEvent takes a missing key to mean none.
        if (e.arg) std::visit([&](const auto& v) { j["arg"] = v; }, *e.arg);
    }
    return j;
}

// Reads one line's fields; every complaint names the file and the line.
class LineReader {
public:
    // Keeps a view of the file name and a reference to the parsed line, not copies, so both must
    // outlive the reader.
    LineReader(std::string_view file, std::size_t line, const json& value) : file_(file), line_(line), j_(value) {}

    // Never returns, so the code after a failed check can use the value without testing it again.
    [[noreturn]] void fail(const std::string& what) const {
        throw ReplayError(std::string(file_) + ": line " + std::to_string(line_) + ": " + what);
    }
    // The reference points into `in`, so it is good only as long as that object lives.
    const json& field(const json& in, const char* name, const std::string& of) const {
        const auto it = in.find(name);
        if (it == in.end()) fail(of + " has no \"" + name + "\"");
        return *it;
    }
    // The size is checked as a double before narrowing: 1e39 is a valid JSON number but beyond the
    // largest float, about 3.4e38, and is refused. The negated comparison would turn down a NaN as
    // well.
    float number(const json& in, const char* name, const std::string& of) const {
        const json& v = field(in, name, of);
        if (!v.is_number() || !(std::fabs(v.get<double>()) <= std::numeric_limits<float>::max()))
            fail(of + ": \"" + name + "\" is not a number");
        return v.get<float>();
    }
    // The JSON parser marks integers without a minus sign as unsigned, so 3 passes while -3 and
    // 3.0 are refused.
    std::uint64_t count(const json& in, const char* name, const std::string& of) const {
        const json& v = field(in, name, of);
        if (!v.is_number_unsigned()) fail(of + ": \"" + name + "\" is not a whole number of 0 or more");
        return v.get<std::uint64_t>();
    }
    std::string text(const json& in, const char* name, const std::string& of) const {
        const json& v = field(in, name, of);
        if (!v.is_string()) fail(of + ": \"" + name + "\" is not a text");
        return v.get<std::string>();
    }
    const json& j() const { return j_; }

private:
    std::string_view file_;
    std::size_t line_;
    const json& j_;
};

// `index` counts from 0 but messages count from 1: the first event of a frame is "event 1". The
// type's row decides which fields are required; fields it doesn't call for are ignored.
ReplayEvent readEvent(const LineReader& r, const json& e, std::size_t index) {
    const std::string of = "event " + std::to_string(index + 1);
    if (!e.is_object()) r.fail(of + " is not an object");
    ReplayEvent out;
    const std::string at = r.text(e, "at", of);
    bool stageKnown = false;
    for (const auto& [stage, name] : kStages)
        if (at == name) out.stage = stage, stageKnown = true;
    if (!stageKnown) r.fail(of + ": \"at\" is \"" + at + "\", not \"waiting\", \"early\" or \"late\"");
    const std::string type = r.text(e, "type", of);
    const EventKind* kind = nullptr;
    for (const auto& k : kEventKinds)
        if (type == k.name) kind = &k;
    if (!kind) r.fail(of + ": unknown type \"" + type + "\"");
    InputEvent& ev = out.event;
    ev.type = kind->type;
    if (kind->carries == Carries::button) {
        const json& down = r.field(e, "down", of);
        if (!down.is_boolean()) r.fail(of + ": \"down\" is not true or false");
        ev.down = down.get<bool>();
        // The range is checked while the number still has 64 bits. Cast first, 4294967296 would
        // turn into button 0 and pass.
        const std::uint64_t button = r.count(e, "button", of);
        if (button >= engine::input::MouseState::kButtons) r.fail(of + ": \"button\" is not 0, 1 or 2");
        ev.button = static_cast<int>(button);
    }
    if (kind->carries == Carries::finger) {
        // Unlike a mouse button, a finger's number may be negative, so this doesn't go through
        // count().
        const json& f = r.field(e, "finger", of);
        if (!f.is_number_integer()) r.fail(of + ": \"finger\" is not a whole number");
        ev.finger = f.get<long long>();
    }
    if (hasPosition(kind->carries)) ev.position = {r.number(e, "x", of), r.number(e, "y", of)};
    if (kind->carries == Carries::notches) ev.notches = r.number(e, "notches", of);
    if (kind->carries == Carries::size) ev.position = {r.number(e, "width", of), r.number(e, "height", of)};
    if (kind->carries == Carries::press) {
        ev.handler = r.text(e, "handler", of);
        if (const auto arg = e.find("arg"); arg != e.end()) {
            if (arg->is_number_integer() && arg->get<long long>() == arg->get<int>()) ev.arg = arg->get<int>();
            else if (arg->is_string()) ev.arg = arg->get<std::string>();
            else r.fail(of + ": \"arg\" is neither an integer nor a text");
        }
    }
    return out;
}

// Optional fields ("now", "settings", "content") may be missing or null and then keep Replay's
// defaults. The others must be there, "store" even when it is empty.
void readHeader(const LineReader& r, Replay& out) {
    const json& h = r.j();
    const std::string of = "the header";
    // The version is checked before the other fields, so a file from a newer format is refused for
    // its version and not for a field that changed with it.
    const std::uint64_t version = r.count(h, "version", of);
    if (version > static_cast<std::uint64_t>(kReplayVersion))
        r.fail("version " + std::to_string(version) + " is newer than this game reads (" +
               std::to_string(kReplayVersion) + ")");
    if (version < 1) r.fail("version 0 is not a replay version");
    out.mode = r.text(h, "mode", of);
    out.seed = r.count(h, "seed", of);
    out.frameTime = r.number(h, "frameTime", of);
    // Tested after narrowing to float: 1e-50 is above 0 in the file but becomes 0 here, and is
    // refused.
    if (!(out.frameTime > 0)) r.fail("the header: \"frameTime\" is not above 0");
    const json& screen = r.field(h, "screen", of);
    if (!screen.is_array() || screen.size() != 2) r.fail("the header: \"screen\" is not [width, height]");
    // The pair is wrapped in an object so that number() can check each side and name it in its
    // message.
    const json size = {{"width", screen[0]}, {"height", screen[1]}};
    out.screen = {r.number(size, "width", "the header's screen"), r.number(size, "height", "the header's screen")};
    out.graphicsVersion = r.text(h, "graphicsVersion", of);
    if (const auto now = h.find("now"); now != h.end() && !now->is_null()) {
        out.now = r.text(h, "now", of);
        // Parsed only to check the form; the Replay keeps the text itself.
        if (!engine::services::parseLocalMinute(*out.now)) r.fail("the header: \"now\" is not YYYY-MM-DDTHH:MM");
    }
    if (const auto s = h.find("settings"); s != h.end() && !s->is_null()) {
        if (!s->is_object()) r.fail("the header: \"settings\" is not an object");
        out.settings = *s;
    }
    if (const auto c = h.find("content"); c != h.end() && !c->is_null()) out.content = r.text(h, "content", of);
    const json& store = r.field(h, "store", of);
    if (!store.is_object()) r.fail("the header: \"store\" is not an object");
    for (const auto& [key, value] : store.items()) {
        if (!value.is_number_integer() || value.get<long long>() != value.get<int>())
            r.fail("the header: the stored key \"" + key + "\" is not an integer");
        out.store[key] = value.get<int>();
    }
}

// `last` is the number of the previous frame line, 0 before the first. Numbers must rise strictly
// but may skip: after frame 12, frame 40 is fine and a second 12 is refused. Session::playTape
// relies on this, since it only moves forward through the frames.
ReplayFrame readFrame(const LineReader& r, std::uint64_t last) {
    const json& f = r.j();
    ReplayFrame out;
    out.frame = r.count(f, "frame", "the frame line");
    if (out.frame == 0) r.fail("frame 0: frames count from 1");
    if (out.frame > kMaxReplayFrames) r.fail("frame " + std::to_string(out.frame) + " is past the " + std::to_string(kMaxReplayFrames) + " frames a replay may hold");
    if (out.frame <= last)
        r.fail("frame " + std::to_string(out.frame) + " comes after frame " + std::to_string(last));
    // A frame time of 0 is accepted. A "dt" that is present but null is refused, unlike the
    // header's optional fields.
    if (f.contains("dt")) {
        out.dt = r.number(f, "dt", "frame " + std::to_string(out.frame));
        if (*out.dt < 0) r.fail("frame " + std::to_string(out.frame) + ": \"dt\" is below 0");
    }
    if (const auto online = f.find("online"); online != f.end()) {
        if (!online->is_array()) r.fail("frame " + std::to_string(out.frame) + ": \"online\" is not an array");
        for (const json& answer : *online) {
            if (!answer.is_boolean()) r.fail("frame " + std::to_string(out.frame) + ": \"online\" holds more than true and false");
            out.online.push_back(answer.get<bool>());
        }
    }
    if (const auto events = f.find("events"); events != f.end()) {
        if (!events->is_array()) r.fail("frame " + std::to_string(out.frame) + ": \"events\" is not an array");
        // playTape walks a frame's events with one cursor and stops at the first one of a later
        // stage. An "early" event listed after a "late" one would be held up behind it, so the
        // order is enforced here.
        for (std::size_t i = 0; i < events->size(); ++i) {
            out.events.push_back(readEvent(r, (*events)[i], i));
            // Within a frame, the stages come in the order the frame runs them.
            if (i > 0 && out.events[i].stage < out.events[i - 1].stage)
                r.fail("event " + std::to_string(i + 1) + " is \"" + stageName(out.events[i].stage) + "\" after \"" +
                       stageName(out.events[i - 1].stage) + "\"");
        }
    }
    return out;
}

// The parsed line, or the reader's error with the line number in the file.
json parseLine(const std::string& text, std::string_view name, std::size_t line) {
    try {
        return engine::content::parseJsonText(text, std::string(name));
    } catch (const engine::content::ContentError& e) {
        std::string message = e.what();
        const std::string inLine = std::string(name) + ": line 1,";
        if (message.rfind(inLine, 0) == 0)
            message.replace(0, inLine.size(), std::string(name) + ": line " + std::to_string(line) + ",");
        throw ReplayError(message);
    }
}

}  // namespace

Replay parseReplay(std::string_view text, std::string_view name) {
    Replay out;
    bool header = false, ended = false;
    std::size_t lineNo = 0;
    std::uint64_t last = 0;
    for (std::size_t at = 0; at < text.size();) {
        // Without a further newline, find gives npos and min cuts it to the end of the text, so a
        // last line needs no newline. In "ab\ncd" the lines end at 2 and 5; `at` then becomes 6,
        // past the size of 5, and the loop stops.
        const std::size_t end = std::min(text.find('\n', at), text.size());
        ++lineNo;
        // Checked before the line is copied and parsed, so an oversized line costs neither.
        if (end - at > kMaxReplayLineBytes)
            throw ReplayError(std::string(name) + ": line " + std::to_string(lineNo) + ": longer than " +
                              std::to_string(kMaxReplayLineBytes) + " bytes, more than any line of a replay");
        std::string lineText(text.substr(at, end - at));
        at = end + 1;
        if (!lineText.empty() && lineText.back() == '\r') lineText.pop_back();
        // Blank lines are skipped after being counted, so the numbers in messages still match the
        // file.
        if (lineText.find_first_not_of(" \t") == std::string::npos) continue;
        const json j = parseLine(lineText, name, lineNo);
        const LineReader r(name, lineNo, j);
        if (!j.is_object()) r.fail("a line is not a JSON object");
        if (ended) r.fail("a line after the end line");
        const std::string kind = r.text(j, "kind", "the line");
        if (!header && kind != "header") r.fail("the first line is a " + kind + " line, not the header");
        if (kind == "header") {
            if (header) r.fail("a second header");
            readHeader(r, out);
            header = true;
        } else if (kind == "frame") {
            out.frames.push_back(readFrame(r, last));
            last = out.frames.back().frame;
        } else if (kind == "end") {
            // A whole number over the limit gets its own message here; a value of the wrong type
            // falls through to count(), which refuses it.
            const json& frames = r.field(j, "frames", "the end line");
            if (frames.is_number_unsigned() && frames.get<std::uint64_t>() > kMaxReplayFrames)
                r.fail("the end line: " + frames.dump() + " frames is more than the " + std::to_string(kMaxReplayFrames) +
                       " a replay may hold");
            out.frameCount = r.count(j, "frames", "the end line");
            // The count may be larger than the last frame line's number, because frames with
            // nothing to record have no line: 300 frames with a last line for frame 12 is valid.
            if (out.frameCount < last)
                r.fail("the end line says " + std::to_string(out.frameCount) + " frames, but frame " +
                       std::to_string(last) + " was recorded");
            if (const auto e = j.find("expect"); e != j.end() && !e->is_null()) {
                if (!e->is_object()) r.fail("the end line: \"expect\" is not an object");
                out.expect = *e;
            }
            ended = true;
        } else {
            r.fail("a line of unknown kind \"" + kind + "\"");
        }
    }
    // Any line that isn't blank either is the header or has already thrown, so this is reached
    // only for a text that is empty or blank.
    if (!header) throw ReplayError(std::string(name) + ": line 1: no header: the file is empty");
    if (!ended)
        throw ReplayError(std::string(name) + ": line " + std::to_string(lineNo) +
                          ": no end line after it (the recording was cut short)");
    return out;
}

// Reading errors are rethrown as ReplayError, so callers have one type to catch for both an
// unreadable and a damaged file.
Replay readReplay(const std::filesystem::path& file) {
    std::string text;
    try {
        text = engine::content::readContentBytes(file, file.string(), kMaxReplayFileBytes);
    } catch (const engine::content::ContentError& e) {
        throw ReplayError(e.what());
    }
    return parseReplay(text, file.string());
}

ReplayRecorder::ReplayRecorder(const std::filesystem::path& file, const ordered_json& header) : file_(file) {
    // Empties a file that already exists. Binary mode keeps each line end a single '\n' on every
    // platform.
    out_.open(file, std::ios::binary | std::ios::trunc);
    if (!out_) throw ReplayError("cannot write the replay to " + file.string());
    out_ << header.dump() << '\n';
    out_.flush();
}

void ReplayRecorder::open(std::uint64_t frame) {
    // What comes for a frame already written over goes with the open one.
    if (!line_.is_null() && line_["frame"].get<std::uint64_t>() >= frame) return;
    flush();
    line_ = {{"kind", "frame"}, {"frame", frame}};
}

void ReplayRecorder::flush() {
    if (line_.is_null()) return;
    out_ << line_.dump() << '\n';
    out_.flush();  // a run that crashes keeps every frame before the crash
    line_ = nullptr;
}

void ReplayRecorder::event(std::uint64_t frame, InputStage stage, const InputEvent& event) {
    open(frame);
    // The first use of the key creates a null, which push_back turns into an array, so a frame
    // without events has no "events" key. probeAnswer relies on the same for "online".
    line_["events"].push_back(eventJson(stage, event));
}

void ReplayRecorder::frameTime(std::uint64_t frame, float dt) {
    open(frame);
    // A second call for the same frame replaces the value, where events and answers add up.
    line_["dt"] = dt;
}

void ReplayRecorder::probeAnswer(std::uint64_t frame, bool online) {
    open(frame);
    line_["online"].push_back(online);
}

void ReplayRecorder::end(std::uint64_t frames, const json& expect) {
    // The last frame is still pending in line_ and must go out before the end line, since
    // parseReplay refuses anything after it.
    flush();
    out_ << ordered_json{{"kind", "end"}, {"frames", frames}, {"expect", expect}}.dump() << '\n';
    out_.flush();
}

// Objects are walked key by key and the path grows with dots; anything else, arrays included, is
// compared whole, so one changed element reports the full array. Expecting
// {"state":{"totalCoins":15}} and getting 12 there gives one line for state.totalCoins. Only the
// expected side's keys are visited, so a state that gained fields still matches.
std::vector<std::string> differences(const json& expected, const json& actual) {
    std::vector<std::string> out;
    // A lambda can't name itself, so it receives itself as `self` in order to recurse.
    auto walk = [&](auto& self, const json& e, const json& a, const std::string& path) -> void {
        if (e.is_object() && a.is_object()) {
            for (const auto& [key, value] : e.items()) {
                const std::string at = path.empty() ? key : path + "." + key;
                if (const auto it = a.find(key); it != a.end()) self(self, value, *it, at);
                else out.push_back(at + " is missing, the recording ended with " + value.dump());
            }
        } else if (e != a) {
            out.push_back(path + " is " + a.dump() + ", the recording ended with " + e.dump());
        }
    };
    walk(walk, expected, actual, "");
    return out;
}

}  // namespace app
