/*
 * Turns the JSON under the content folder's animators directory into clips and controllers, and
 * samples a clip's keys into joint rotations and a hips offset at a given time. Loading runs clips
 * first, then controllers, because a controller's states look their clips up in the library and
 * keep shared pointers to them. State and parameter names are resolved to indices while a
 * controller is read. The read functions share a FileContext whose "where" is updated before each
 * check, so an error names the right field. An error leaves the file by exception; loadDirectory
 * catches it per file, notes one line and goes on with the next.
 */
#include "engine/anim/controller.hpp"

#include <algorithm>
#include <map>

#include <nlohmann/json.hpp>

#include "engine/content/json_file.hpp"

namespace engine::anim {
namespace {

using nlohmann::json;
using content::FileContext;

// A controller whose clip is in a broken clip file: that file's own line
// says what is wrong, so the controller is left out without another.
struct FollowsFromBrokenClip {};

std::string named(std::string_view s) { return "\"" + std::string(s) + "\""; }

std::string joined(const std::vector<std::string>& names) {
    std::string out;
    for (const auto& n : names) out += (out.empty() ? "" : ", ") + n;
    return out;
}

// Fails at the first key of obj that is not listed, so a misspelt optional field is reported
// instead of quietly falling back to its default. The callers' later code relies on fail not
// returning.
void onlyKeys(const json& obj, std::initializer_list<std::string_view> keys, const FileContext& ctx, std::string_view what) {
    for (const auto& item : obj.items()) {
        if (std::find(keys.begin(), keys.end(), item.key()) != keys.end()) continue;
        std::vector<std::string> known(keys.begin(), keys.end());
        for (auto& k : known) k = named(k);
        ctx.fail("unknown field " + named(item.key()) + " (" + std::string(what) + " has " + joined(known) + ")");
    }
}

// Hands back the same reference it was given, so a caller can check and iterate in one expression;
// v has to outlive that use.
const json& object(const json& v, const FileContext& ctx) {
    if (!v.is_object()) ctx.fail("expected an object, got " + content::snippet(v));
    return v;
}

// Keys [time, x, y, z], rising in time; the time is 0 or more.
void readKeys(const json& list, FileContext& ctx, std::vector<float>& times, std::vector<Vec3>& values) {
    if (!list.is_array() || list.empty()) ctx.fail("expected an array of keys [time, x, y, z], got " + content::snippet(list));
    // The caller's place is kept because each key appends its index to it; it is put back once all
    // the keys are read.
    const std::string at = ctx.where;
    for (std::size_t i = 0; i < list.size(); ++i) {
        ctx.where = at + ", key " + std::to_string(i);
        const json& k = list[i];
        if (!k.is_array() || k.size() != 4) ctx.fail("expected [time, x, y, z], got " + content::snippet(k));
        const float t = content::readFloat(k[0], ctx);
        if (t < 0) ctx.fail("a time is 0 or more, got " + content::snippet(k[0]));
        // Equal times are refused too: sampleKeys divides by the gap between neighbouring keys,
        // which must be above 0. The check compares with what is already in times, so that vector
        // has to arrive empty.
        if (!times.empty() && t <= times.back()) ctx.fail("the times must rise, got " + content::snippet(k[0]) + " after " + std::to_string(times.back()));
        times.push_back(t);
        values.emplace_back(content::readFloat(k[1], ctx), content::readFloat(k[2], ctx), content::readFloat(k[3], ctx));
    }
    ctx.where = at;
}

// Collects the latest key time over all joint tracks and the offset keys in "last", then uses it
// as the default length and as the lower bound for a written one. Throws on the first error, so
// the half-built clip is dropped and never reaches the library.
std::shared_ptr<Clip> readClip(const std::string& name, const json& v, FileContext& ctx) {
    const std::string at = ctx.where;
    object(v, ctx);
    onlyKeys(v, {"length", "joints", "offset"}, ctx, "a clip");
    auto clip = std::make_shared<Clip>();
    clip->name = name;
    float last = 0;
    if (v.contains("joints")) {
        ctx.where = at + ", field \"joints\"";
        for (const auto& item : object(v["joints"], ctx).items()) {
            ctx.where = at + ", joint " + named(item.key());
            // The name is turned into the joint's index here, so sampling can write straight into
            // the pose's array without looking names up.
            const auto joint = jointIndex(item.key());
            if (!joint) {
                std::vector<std::string> names;
                for (int j = 0; j < kJointCount; ++j) names.emplace_back(jointName(j));
                ctx.fail("unknown joint (the joints are " + joined(names) + ")");
            }
            Clip::Track track;
            track.joint = *joint;
            std::vector<Vec3> degrees;
            readKeys(item.value(), ctx, track.times, degrees);
            // One rotation per key, in the same order, keeps track.rotations parallel to
            // track.times as sampleKeys expects.
            for (const Vec3& d : degrees) track.rotations.push_back(quatFromEulerDegrees(d));
            // back() is valid because readKeys refuses an empty list of keys.
            last = std::max(last, track.times.back());
            clip->tracks.push_back(std::move(track));
        }
    }
    if (v.contains("offset")) {
        ctx.where = at + ", field \"offset\"";
        readKeys(v["offset"], ctx, clip->offsetTimes, clip->offsets);
        last = std::max(last, clip->offsetTimes.back());
    }
    // Without a written length this stands, and it can be 0: for a clip without keys, or one whose
    // only key is at time 0. The "above 0" rule below covers a written length only.
    clip->length = last;
    if (v.contains("length")) {
        ctx.where = at + ", field \"length\"";
        clip->length = content::readFloat(v["length"], ctx);
        if (clip->length <= 0) ctx.fail("a length is above 0, got " + content::snippet(v["length"]));
        // A length equal to the last key is accepted, and a longer one holds the last key's value
        // to the end. With the last key at 0.6, a length of 0.6 or 1 passes and 0.5 fails.
        if (clip->length < last) ctx.fail("a key lies after the end, at " + std::to_string(last) + " s");
    }
    ctx.where = at;
    return clip;
}

// Gives the names as indices into c.parameters, in the order written, so the controller's
// parameters must be complete before this is called and must not be reordered afterwards.
std::vector<int> readParameterList(const json& v, const Controller& c, const FileContext& ctx) {
    if (!v.is_array()) ctx.fail("expected an array of parameter names, got " + content::snippet(v));
    std::vector<int> out;
    for (const json& n : v) {
        const std::string name = content::readString(n, ctx);
        const auto it = std::find(c.parameters.begin(), c.parameters.end(), name);
        if (it == c.parameters.end())
            ctx.fail("unknown parameter " + named(name) + " (the parameters are " + joined(c.parameters) + ")");
        out.push_back(static_cast<int>(it - c.parameters.begin()));
    }
    return out;
}

// Looks only among the states read so far, which is why readController calls it after its loop
// over "states" has finished.
int readStateName(const json& v, const Controller& c, const FileContext& ctx) {
    const std::string name = content::readString(v, ctx);
    const int s = c.stateIndex(name);
    if (s < 0) {
        std::vector<std::string> names;
        for (const auto& st : c.states) names.push_back(st.name);
        ctx.fail("unknown state " + named(name) + " (the states are " + joined(names) + ")");
    }
    return s;
}

// The order of the sections matters: transitions refer to parameters and states, and the entry
// refers to a state, so both lists are filled before anything is resolved against them. The clips
// must already be in lib.
std::shared_ptr<Controller> readController(const std::string& name, const json& doc, const ControllerLibrary& lib,
                                           FileContext& ctx) {
    object(doc, ctx);
    onlyKeys(doc, {"parameters", "entry", "states", "transitions"}, ctx, "a controller");
    auto c = std::make_shared<Controller>();
    c->name = name;

    ctx.where = "field \"parameters\"";
    if (doc.contains("parameters")) {
        const json& list = doc["parameters"];
        if (!list.is_array()) ctx.fail("expected an array of names, got " + content::snippet(list));
        for (const json& p : list) {
            std::string n = content::readString(p, ctx);
            if (n.empty()) ctx.fail("a parameter name is not empty");
            // Lookups by name stop at the first match, so a second entry of the same name could
            // never be reached by a transition.
            if (std::find(c->parameters.begin(), c->parameters.end(), n) != c->parameters.end())
                ctx.fail("the parameter " + named(n) + " is listed twice");
            c->parameters.push_back(std::move(n));
        }
    }

    ctx.where = "field \"states\"";
    if (!doc.contains("states")) ctx.fail("a controller needs its states");
    // The json type keeps object keys sorted, so state indices follow the names' alphabetical
    // order, not the file's. With "walk" written before "idle", "idle" still gets index 0; this is
    // why the entry is given by name.
    for (const auto& item : object(doc["states"], ctx).items()) {
        ctx.where = "state " + named(item.key());
        // A transition's "from" reads "any" as the wildcard, so a state of that name could not be
        // picked out there.
        if (item.key() == "any") ctx.fail("\"any\" stands for every state in a transition's \"from\"; name the state otherwise");
        const json& s = object(item.value(), ctx);
        onlyKeys(s, {"clip", "loop", "speed", "rootMotion"}, ctx, "a state");
        Controller::State st;
        st.name = item.key();
        ctx.where = "state " + named(st.name) + ", field \"clip\"";
        if (!s.contains("clip")) ctx.fail("a state needs a clip");
        const std::string clip = content::readString(s["clip"], ctx);
        st.clip = lib.findClip(clip);
        // Asked only after findClip found nothing: a name that a sound file also gives still
        // resolves, even if a broken file lists it too.
        if (!st.clip && lib.inBrokenFile(clip)) throw FollowsFromBrokenClip{};
        if (!st.clip) ctx.fail("unknown clip " + named(clip) + " (no file of animators/clips/ gives that name)");
        if (s.contains("loop")) {
            ctx.where = "state " + named(st.name) + ", field \"loop\"";
            st.loop = content::readBool(s["loop"], ctx);
        }
        if (s.contains("speed")) {
            ctx.where = "state " + named(st.name) + ", field \"speed\"";
            st.speed = content::readFloat(s["speed"], ctx);
            if (st.speed <= 0) ctx.fail("a speed is above 0, got " + content::snippet(s["speed"]));
        }
        if (s.contains("rootMotion")) {
            ctx.where = "state " + named(st.name) + ", field \"rootMotion\"";
            st.rootMotion = content::readVec3(s["rootMotion"], ctx);
        }
        c->states.push_back(std::move(st));
    }
    if (c->states.empty()) ctx.fail("a controller needs at least one state");

    ctx.where = "field \"entry\"";
    if (!doc.contains("entry")) ctx.fail("a controller needs its entry state");
    c->entry = readStateName(doc["entry"], *c, ctx);

    if (doc.contains("transitions")) {
        ctx.where = "field \"transitions\"";
        const json& list = doc["transitions"];
        if (!list.is_array()) ctx.fail("expected an array of transitions, got " + content::snippet(list));
        // Transitions are an array and are appended in the order written, which keeps the priority
        // the file gives them.
        for (std::size_t i = 0; i < list.size(); ++i) {
            const std::string at = "transition " + std::to_string(i);
            ctx.where = at;
            const json& t = object(list[i], ctx);
            onlyKeys(t, {"from", "to", "all", "none", "blend"}, ctx, "a transition");
            Controller::Transition tr;
            if (t.contains("from")) {
                ctx.where = at + ", field \"from\"";
                // Both a missing "from" and "any" leave tr.from at -1, the index for any state.
                // Other values go through readStateName, which fails on an unknown name.
                if (t["from"] != "any") tr.from = readStateName(t["from"], *c, ctx);
            }
            ctx.where = at + ", field \"to\"";
            if (!t.contains("to")) ctx.fail("a transition needs the state it goes to");
            tr.to = readStateName(t["to"], *c, ctx);
            ctx.where = at + ", field \"all\"";
            if (t.contains("all")) tr.all = readParameterList(t["all"], *c, ctx);
            ctx.where = at + ", field \"none\"";
            if (t.contains("none")) tr.none = readParameterList(t["none"], *c, ctx);
            if (t.contains("blend")) {
                ctx.where = at + ", field \"blend\"";
                tr.blend = content::readFloat(t["blend"], ctx);
                if (tr.blend < 0) ctx.fail("a blend time is 0 or more, got " + content::snippet(t["blend"]));
            }
            c->transitions.push_back(std::move(tr));
        }
    }
    return c;
}

// The folder's files; a folder that cannot be listed is one line of `problems`.
std::vector<std::filesystem::path> jsonFiles(const std::filesystem::path& contentDir, const std::string& inside,
                                             std::vector<std::string>& problems) {
    // A failed listing gives an empty list rather than ending the load, so the other folder is
    // still read.
    try {
        return content::listJsonFiles(contentDir / inside, content::shownPath(contentDir, inside));
    } catch (const content::ContentError& e) {
        problems.emplace_back(e.what());
        return {};
    }
}

// Eases in and out between keys, so poses settle instead of ticking.
float smooth(float u) { return u * u * (3.0f - 2.0f * u); }

// The key interval around `t`: index of the key before and the fraction to the next.
template <class T, class Mix>
T sampleKeys(const std::vector<float>& times, const std::vector<T>& values, float t, Mix mix) {
    // These two returns hold the end values outside the keys. They also settle a track with a
    // single key, so below there are at least two keys and t lies strictly between the first and
    // the last. The vectors must not be empty.
    if (t <= times.front()) return values.front();
    if (t >= times.back()) return values.back();
    // Finds the first key later than t, so the key before it is at or before t. With times 0, 0.3,
    // 0.6 and t = 0.36, next is 2, u is 0.06 / 0.3 = 0.2, and smooth turns that into 0.04 * 2.6 =
    // 0.104.
    const auto next = static_cast<std::size_t>(std::upper_bound(times.begin(), times.end(), t) - times.begin());
    const float u = (t - times[next - 1]) / (times[next] - times[next - 1]);
    return mix(values[next - 1], values[next], smooth(u));
}

// slerp takes the shorter way round between two keys: from 0 to 270 degrees about one axis, it
// turns 90 degrees backwards. A longer turn needs keys in between.
Quat sampleTrack(const Clip::Track& tr, float time) {
    return sampleKeys(tr.times, tr.rotations, time, [](const Quat& a, const Quat& b, float u) { return glm::slerp(a, b, u); });
}

}  // namespace

// Writes only the joints that have a track, and the hips only when there are offset keys. The rest
// of out is left as it was, so the caller must pass in a rest pose for the untouched joints to be
// at rest.
void Clip::sample(float time, Pose& out) const {
    for (const Track& tr : tracks) out.rotations[tr.joint] = sampleTrack(tr, time);
    if (!offsets.empty()) out.hipsOffset = sampleHipsOffset(time);
}

Quat Clip::sampleJoint(int joint, float time) const {
    // The last track of the joint wins, as in sample.
    for (auto tr = tracks.rbegin(); tr != tracks.rend(); ++tr)
        if (tr->joint == joint) return sampleTrack(*tr, time);
    // The identity rotation (w comes first), meaning no turn away from the rest pose.
    return Quat(1.0f, 0.0f, 0.0f, 0.0f);
}

Vec3 Clip::sampleHipsOffset(float time) const {
    if (offsets.empty()) return Vec3(0.0f);
    return sampleKeys(offsetTimes, offsets, time, [](const Vec3& a, const Vec3& b, float u) { return glm::mix(a, b, u); });
}

int Controller::stateIndex(std::string_view state) const {
    for (std::size_t i = 0; i < states.size(); ++i)
        if (states[i].name == state) return static_cast<int>(i);
    return -1;
}

// Both lists are emptied first, but they hold shared pointers: whoever still holds an old
// controller keeps it, along with the clips its states point to, until it lets go.
std::vector<std::string> ControllerLibrary::loadDirectory(const std::filesystem::path& contentDir) {
    controllers_.clear();
    clips_.clear();
    broken_.clear();
    brokenClips_.clear();
    std::vector<std::string> problems;
    std::map<std::string, std::string, std::less<>> clipFile;  // which file gave each clip
    for (const auto& file : jsonFiles(contentDir, "animators/clips", problems)) {
        const std::string shown = content::shownPath(contentDir, "animators/clips/" + file.filename().generic_string());
        try {
            const json doc = content::readJsonFile(file, shown);
            FileContext ctx(shown);
            object(doc, ctx);
            onlyKeys(doc, {"clips"}, ctx, "a clip file");
            ctx.where = "field \"clips\"";
            if (!doc.contains("clips")) ctx.fail("a clip file holds its clips in \"clips\"");
            // Clips gather here and move into the library only when the whole file has been read,
            // so a file with one bad clip adds none of its clips.
            std::vector<std::shared_ptr<const Clip>> read;
            const json& list = object(doc["clips"], ctx);
            // The names are entered before any clip is read. If reading throws, they stay behind,
            // and a controller that needs one of them is left out without a second error line.
            for (const auto& item : list.items()) brokenClips_.push_back(item.key());  // until the file has loaded
            for (const auto& item : list.items()) {
                ctx.where = "clip " + named(item.key());
                // A clash breaks the later file as a whole, while the clip from the earlier file
                // stays usable. Names within one file cannot clash here, since clipFile is filled
                // after the file is done.
                if (const auto it = clipFile.find(item.key()); it != clipFile.end())
                    ctx.fail("this name is already the name of a clip in " + it->second);
                read.push_back(readClip(item.key(), item.value(), ctx));
            }
            // Takes back exactly the names this file added, which are still the tail of the list.
            // With 3 names from earlier files and 2 clips here, the list grows to 5 and shrinks
            // back to 3.
            brokenClips_.resize(brokenClips_.size() - list.size());
            for (auto& c : read) {
                clipFile[c->name] = shown;
                clips_.push_back(std::move(c));
            }
        } catch (const content::ContentError& e) {
            problems.emplace_back(e.what());
        }
    }
    // Runs after all the clip files, so a state can use a clip from any of them, and brokenClips_
    // is final by now.
    for (const auto& file : jsonFiles(contentDir, "animators", problems)) {
        const std::string shown = content::shownPath(contentDir, "animators/" + file.filename().generic_string());
        try {
            FileContext ctx(shown);
            controllers_.push_back(readController(file.stem().string(), content::readJsonFile(file, shown), *this, ctx));
        } catch (const content::ContentError& e) {
            problems.emplace_back(e.what());
            // Both handlers record the name, so hasFile answers true for a controller that was
            // left out, whether or not it got a line of its own.
            broken_.push_back(file.stem().string());
        } catch (const FollowsFromBrokenClip&) {
            broken_.push_back(file.stem().string());
        }
    }
    return problems;
}

// The old entry of that name is removed first, so find cannot meet it. The controller must not be
// null, since the lookups read each entry's name.
void ControllerLibrary::add(std::shared_ptr<const Controller> controller) {
    std::erase_if(controllers_, [&](const auto& c) { return c->name == controller->name; });
    controllers_.push_back(std::move(controller));
}

// Controllers already read keep the clip they resolved earlier; only later findClip calls see the
// replacement.
void ControllerLibrary::addClip(std::shared_ptr<const Clip> clip) {
    std::erase_if(clips_, [&](const auto& c) { return c->name == clip->name; });
    clips_.push_back(std::move(clip));
}

// Returns shared ownership, so the result outlives a reload or a replacement in the library; null
// when no loaded controller has the name.
std::shared_ptr<const Controller> ControllerLibrary::find(std::string_view name) const {
    for (const auto& c : controllers_)
        if (c->name == name) return c;
    return nullptr;
}

std::shared_ptr<const Clip> ControllerLibrary::findClip(std::string_view name) const {
    for (const auto& c : clips_)
        if (c->name == name) return c;
    return nullptr;
}

bool ControllerLibrary::hasFile(std::string_view name) const {
    return find(name) || std::find(broken_.begin(), broken_.end(), name) != broken_.end();
}

// True does not rule out that findClip succeeds, as a sound file may give the same name.
bool ControllerLibrary::inBrokenFile(std::string_view clip) const {
    return std::find(brokenClips_.begin(), brokenClips_.end(), clip) != brokenClips_.end();
}

std::vector<std::string> ControllerLibrary::names() const {
    std::vector<std::string> out;
    for (const auto& c : controllers_) out.push_back(c->name);
    return out;
}

// Built on the first call and shared by every caller after that. It starts empty until
// loadDirectory, add or addClip fills it, and its methods take no lock.
ControllerLibrary& controllers() {
    static ControllerLibrary library;
    return library;
}

}  // namespace engine::anim
