#pragma once
// An animation controller on its object, driven only by named boolean
// parameters: the controller (content/animators/NAME.json, controller.hpp)
// lists the parameters, the states with their clips, an entry state and the
// transitions between states, each on a condition of parameters with a
// blend time. Game code only sets and reads parameters; which pose the
// figure shows follows from them.
//
// Content:  {"type": "Animator", "controller": "rival"}
//   "controller"  the name of a file of content/animators (without ".json");
//                 a name that no file gives is a content error at this field.
//
// The controller is loaded when the content library builds the Animator
// (every copy of a template has its parameters from the start), or at its
// creation for one made in code. Each frame, after the late frame steps, the
// animation step (anim_system.hpp) tries the transitions, advances the
// state's clip, crossfades from the pose shown when a transition fired to
// the new state's pose over the blend time, and moves the object by the
// state's root motion.
//
// Setting a parameter the controller does not declare is a mistake in the
// calling code: it logs one line (once per name and animator) and changes
// nothing, and GetBool of it reads false.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/anim/skeleton.hpp"
#include "engine/core/component.hpp"
#include "engine/core/reflect.hpp"
#include "engine/render/live_set.hpp"

namespace engine::anim {

struct Clip;
struct Controller;

// The content kind of the "controller" field: a controller's name.
inline constexpr const char* kControllerKind = "animatorController";

class Animator : public Component {
public:
    Animator() = default;
    Animator(const Animator& other);
    ~Animator() override;
    static void describe(TypeBuilder<Animator>& t);

    // The controller's name in content/animators (without ".json").
    std::string controller;
    // Seconds ahead that every looping clip plays (0: from its start), so a
    // crowd on one clip does not move as one. It changes only the pose.
    float loopPhase = 0;

    void SetBool(std::string_view name, bool value);
    bool GetBool(std::string_view name) const;
    bool HasParameter(std::string_view name) const;

    // The names of the parameters that are true, in the controller's order.
    std::vector<std::string> trueParameters() const;

    // Set through the public operations only; kept here so that a template copy keeps them.
    struct Parameter {
        std::string name;
        bool value = false;
    };
    const std::vector<Parameter>& parameters() const { return parameters_; }
    // Declares the parameters (content loading does this from the controller;
    // tests may call it directly). Every value starts false.
    void declareParameters(const std::vector<std::string>& names);

    // Takes this controller (its parameters, all false, and its entry state).
    void useController(std::shared_ptr<const Controller> c);
    const Controller* controllerData() const { return data_.get(); }

    // One animation step of dt seconds: transitions, clip time, blend, root
    // motion. The step keeps where in the clip and how far into the blend it
    // is; the pose itself is worked out only when it is asked for.
    void step(float dt);
    // The pose of the last step (the rest pose before the first).
    const Pose& pose() const;
    // One joint's turn, and the hips' offset, in that pose, without working out
    // the other joints (a hat needs the joints down to the head, no more).
    Quat jointRotation(int joint) const;
    Vec3 hipsOffset() const;
    // The state playing (empty without a controller), seconds in it, and how
    // far the crossfade into it has come (1 when none is running).
    std::string_view stateName() const;
    // For looks only: while state `state` plays it shows the clip of state
    // `lookOf` (a crowd in one state dancing different dances); parameters,
    // transitions, timing and root motion stay the state's own. False, and
    // nothing changes, when the controller lacks either state.
    bool dressState(std::string_view state, std::string_view lookOf);
    // The clip the last step showed (empty before the first).
    std::string_view shownClip() const;
    float stateTime() const { return time_; }
    float blendProgress() const;

    void onCreate() override;
    void onEnable() override;
    void onDisable() override;

    using Set = render::LiveSet<Animator, false>;
    static const Set& live();

private:
    friend Set;
    Parameter* find(std::string_view name);
    const Parameter* find(std::string_view name) const;
    void enter(int state, float blend);
    void tryTransitions();

    std::vector<Parameter> parameters_;
    std::vector<std::string> warned_;
    std::shared_ptr<const Controller> data_;
    int state_ = -1;
    float time_ = 0;
    // What the last step asked for: the clip at this time, blended from `from_` by this weight.
    struct Sampled {
        std::shared_ptr<const Clip> clip;
        float time = 0, weight = 1;
    };
    Sampled sampled_;
    mutable bool poseDue_ = false;  // pose_ is not worked out from sampled_ yet
    mutable Pose pose_;
    Pose from_;
    Vec3 fromMotion_{0.0f};
    float blendTime_ = 0, blendElapsed_ = 0;
    int dressedState_ = -1;
    std::shared_ptr<const Clip> dressedClip_;
    std::int32_t liveSlot_ = -1;
};

}  // namespace engine::anim
