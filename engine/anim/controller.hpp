#pragma once
// Animation controllers and their clips, as content.
//
// THE FILES
//
// content/animators/clips/*.json hold the clips, any number per file, each
// name unique across the files:
//
//   {"clips": {
//     "walkLeft": {"length": 0.6,
//                  "joints": {"upperLegL": [[0, -28, 0, 0], [0.3, 28, 0, 0], [0.6, -28, 0, 0]], ...},
//                  "offset": [[0, 0, 0, 0], [0.15, 0, 0.025, 0], ...]}}}
//
//   "joints"  per joint of the skeleton (skeleton.hpp), keys [time, x, y, z]:
//             seconds, then the joint's rotation from its rest pose as Euler
//             degrees, read like an object's "rotation" in a scene. Times
//             rise and lie within the length. Between keys the rotation eases
//             in and out; before the first key and after the last it holds.
//   "offset"  optional keys [time, x, y, z]: the hips moved from where they
//             stand, in the figure's frame (a jump, a fall to the ground).
//   "length"  optional, seconds above 0; default the last key's time.
//
// content/animators/NAME.json is the controller NAME:
//
//   {"parameters": ["left", "right", ...],       booleans, all false at first
//    "entry": "walkLeft",                        the state it starts in
//    "states": {"walkLeft": {"clip": "walkLeft", "loop": true, "speed": 1,
//                            "rootMotion": [-0.45, 0, 0]}, ...},
//    "transitions": [{"from": "any", "to": "knocked", "all": ["dead"], "none": [], "blend": 0.1}, ...]}
//
//   "loop"        optional, default true; false holds the clip's last pose.
//   "speed"       optional playback rate above 0, default 1.
//   "rootMotion"  optional, units a second along the Animator's object's own
//                 axes while the state plays (a patrol leg walks somewhere).
//   "from"        optional, a state or "any" (the default).
//   "all"/"none"  the parameters that must all be true / all be false
//                 (either may be left out: no condition always holds).
//   "blend"       seconds over which the pose crossfades, 0 or more.
//
// Every frame the transitions are tried in the file's order and the first
// whose "from" and condition hold wins; when it leads to the state that is
// playing already, nothing changes and no later transition is tried. So the
// order is the priority: "dead" written first wins over a dance.
//
// A broken file is one line naming the file and the field, and adds nothing.
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/anim/skeleton.hpp"

namespace engine::anim {

struct Clip {
    struct Track {
        int joint = 0;
        std::vector<float> times;
        std::vector<Quat> rotations;
    };
    std::string name;
    float length = 0;
    std::vector<Track> tracks;
    std::vector<float> offsetTimes;
    std::vector<Vec3> offsets;

    // The pose at `time` seconds (within 0..length); joints without a track rest.
    void sample(float time, Pose& out) const;
    // One joint's turn, and the hips' offset, at `time`: what sample gives them.
    Quat sampleJoint(int joint, float time) const;
    Vec3 sampleHipsOffset(float time) const;
};

struct Controller {
    struct State {
        std::string name;
        std::shared_ptr<const Clip> clip;
        bool loop = true;
        float speed = 1;
        Vec3 rootMotion{0.0f};
    };
    struct Transition {
        int from = -1;  // a state index, -1 for any state
        int to = 0;
        std::vector<int> all, none;  // parameter indices
        float blend = 0;
    };
    std::string name;
    std::vector<std::string> parameters;
    std::vector<State> states;
    std::vector<Transition> transitions;
    int entry = 0;

    int stateIndex(std::string_view state) const;  // -1 when there is none
};

class ControllerLibrary {
public:
    // Replaces everything by contentDir/animators: clips, then controllers.
    // One line per broken file (empty when all is sound); a missing folder
    // loads nothing and is no error.
    std::vector<std::string> loadDirectory(const std::filesystem::path& contentDir);
    // Adds or replaces a controller or a clip (tests).
    void add(std::shared_ptr<const Controller> controller);
    void addClip(std::shared_ptr<const Clip> clip);

    std::shared_ptr<const Controller> find(std::string_view name) const;
    std::shared_ptr<const Clip> findClip(std::string_view name) const;
    std::vector<std::string> names() const;
    // A file of this name was read, sound or not (a broken one is reported
    // once, by its own line, not again by every Animator that names it).
    bool hasFile(std::string_view name) const;
    // The clip is named in a clip file that did not load.
    bool inBrokenFile(std::string_view clip) const;

private:
    std::vector<std::shared_ptr<const Controller>> controllers_;
    std::vector<std::shared_ptr<const Clip>> clips_;
    std::vector<std::string> broken_, brokenClips_;
};

// The process-wide library that Animators load their controllers from.
ControllerLibrary& controllers();

}  // namespace engine::anim
