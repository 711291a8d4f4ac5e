/*
 * Runs a controller as a state machine over boolean parameters and turns the current state into a
 * pose. Callers set parameters; step() then picks a transition, advances the clock, records which
 * clip, time and blend weight to show, and moves the object by the root motion. Sampling waits
 * until a pose or a single joint is asked for. step() does nothing until a controller is in place,
 * through the copy constructor, onCreate or useController.
 */
#include "engine/anim/animator.hpp"

#include <algorithm>
#include <cmath>

#include "engine/anim/anim_system.hpp"
#include "engine/anim/controller.hpp"
#include "engine/core/log.hpp"
#include "engine/core/object.hpp"

namespace engine::anim {
namespace {
Animator::Set& liveSet() {
    static auto* set = new Animator::Set();  // never destroyed: see MeshRenderer
    return *set;
}
}  // namespace

void Animator::describe(TypeBuilder<Animator>& t) { t.customField("controller", kControllerKind, &Animator::controller); }

// State, clock and blend are carried over, so a copy of a running animator goes on from the same
// moment; warned_ is not, so it warns afresh.
Animator::Animator(const Animator& other)
    : Component(other),
      controller(other.controller),
      loopPhase(other.loopPhase),
      parameters_(other.parameters_),
      data_(other.data_),
      state_(other.state_),
      time_(other.time_),
      sampled_(other.sampled_),
      poseDue_(other.poseDue_),
      pose_(other.pose_),
      from_(other.from_),
      fromMotion_(other.fromMotion_),
      blendTime_(other.blendTime_),
      blendElapsed_(other.blendElapsed_),
      dressedState_(other.dressedState_),
      dressedClip_(other.dressedClip_) {
    // The library builds components as copies of the checked prototypes:
    // this is where a content Animator gets its controller.
    if (!data_ && !controller.empty())
        if (auto c = controllers().find(controller)) useController(std::move(c));
}

Animator::~Animator() { liveSet().remove(this); }

void Animator::declareParameters(const std::vector<std::string>& names) {
    parameters_.clear();
    for (const std::string& n : names) parameters_.push_back({n, false});
}

// state_ goes to -1 before enter() because the old index would otherwise be looked up in the new
// controller's states. All parameters return to false.
void Animator::useController(std::shared_ptr<const Controller> c) {
    data_ = std::move(c);
    dressedState_ = -1;  // its states are the old controller's
    dressedClip_.reset();
    if (!data_) return;
    controller = data_->name;
    declareParameters(data_->parameters);
    state_ = -1;
    enter(data_->entry, 0);
}

void Animator::onCreate() {
    if (data_ || controller.empty()) return;
    if (auto c = controllers().find(controller)) useController(std::move(c));
    else log::warn("animator on \"" + object().path() + "\": no controller \"" + controller + "\"");
}

void Animator::onEnable() {
    liveSet().add(this);
    AnimationSystem::ensureInstalled(object().world());
}
void Animator::onDisable() { liveSet().remove(this); }
const Animator::Set& Animator::live() { return liveSet(); }

Animator::Parameter* Animator::find(std::string_view name) {
    for (Parameter& p : parameters_)
        if (p.name == name) return &p;
    return nullptr;
}

const Animator::Parameter* Animator::find(std::string_view name) const {
    for (const Parameter& p : parameters_)
        if (p.name == name) return &p;
    return nullptr;
}

// An unknown name changes nothing and is logged once per name for this animator, so a call
// repeated each frame does not flood the log.
void Animator::SetBool(std::string_view name, bool value) {
    if (Parameter* p = find(name)) {
        p->value = value;
        return;
    }
    if (std::find(warned_.begin(), warned_.end(), name) != warned_.end()) return;
    warned_.emplace_back(name);
    log::warn("animator \"" + controller + "\": no parameter \"" + std::string(name) + "\"");
}

bool Animator::GetBool(std::string_view name) const {
    const Parameter* p = find(name);
    return p && p->value;
}

bool Animator::HasParameter(std::string_view name) const { return find(name) != nullptr; }

std::vector<std::string> Animator::trueParameters() const {
    std::vector<std::string> out;
    for (const Parameter& p : parameters_)
        if (p.value) out.push_back(p.name);
    return out;
}

const Pose& Animator::pose() const {
    // step() only marks the pose as due; the first call here samples and blends, and later calls
    // return the kept result until the next step.
    if (poseDue_) {
        Pose target;
        sampled_.clip->sample(sampled_.time, target);
        pose_ = blend(from_, target, sampled_.weight);
        poseDue_ = false;
    }
    return pose_;
}

// Joint by joint, what pose() gives (the clip is not sampled while the blend has not begun).
Quat Animator::jointRotation(int joint) const {
    if (!poseDue_) return pose_.rotations[joint];
    if (sampled_.weight <= 0.0f) return from_.rotations[joint];
    return blendRotation(from_.rotations[joint], sampled_.clip->sampleJoint(joint, sampled_.time), sampled_.weight);
}

Vec3 Animator::hipsOffset() const {
    if (!poseDue_) return pose_.hipsOffset;
    if (sampled_.weight <= 0.0f) return from_.hipsOffset;
    return blendOffset(from_.hipsOffset, sampled_.clip->sampleHipsOffset(sampled_.time), sampled_.weight);
}

std::string_view Animator::stateName() const { return data_ && state_ >= 0 ? std::string_view(data_->states[state_].name) : ""; }

std::string_view Animator::shownClip() const { return sampled_.clip ? std::string_view(sampled_.clip->name) : ""; }

// Only the clip is swapped: speed, looping, root motion and transitions remain those of the
// dressed state. If either name is unknown the earlier dressing stays.
bool Animator::dressState(std::string_view state, std::string_view lookOf) {
    if (!data_) return false;
    const int dressed = data_->stateIndex(state), look = data_->stateIndex(lookOf);
    if (dressed < 0 || look < 0) return false;
    dressedState_ = dressed;
    dressedClip_ = data_->states[static_cast<std::size_t>(look)].clip;
    return true;
}

// A blend time of 0 counts as finished at once, which also avoids dividing by zero; 0.1 s into a
// 0.25 s blend gives 0.4.
float Animator::blendProgress() const { return blendElapsed_ < blendTime_ ? blendElapsed_ / blendTime_ : 1.0f; }

void Animator::enter(int state, float blend) {
    // The crossfade starts from what is on screen now, even halfway through another one.
    from_ = pose();
    // Must be worked out before state_ and the blend clock are overwritten below, since the mix
    // reads both.
    fromMotion_ = state_ >= 0 ? glm::mix(fromMotion_, data_->states[state_].rootMotion, blendProgress()) : Vec3(0.0f);
    state_ = state;
    time_ = 0;
    blendTime_ = blend;
    blendElapsed_ = 0;
}

void Animator::tryTransitions() {
    // Parameters are declared in the controller's order, so indices match
    // unless a test declared its own list.
    if (parameters_.size() != data_->parameters.size()) return;
    // The first transition that holds wins, so their order is their priority. A negative from
    // matches any state. One that leads to the current state also ends the search, without
    // restarting the clip.
    for (const Controller::Transition& t : data_->transitions) {
        if (t.from >= 0 && t.from != state_) continue;
        const bool holds = std::all_of(t.all.begin(), t.all.end(), [&](int p) { return parameters_[p].value; }) &&
                           std::none_of(t.none.begin(), t.none.end(), [&](int p) { return parameters_[p].value; });
        if (!holds) continue;
        if (t.to != state_) enter(t.to, t.blend);
        return;
    }
}

void Animator::step(float dt) {
    if (!data_ || state_ < 0) return;
    tryTransitions();
    const Controller::State& s = data_->states[state_];
    time_ += dt * s.speed;
    const std::shared_ptr<const Clip>& shown = state_ == dressedState_ && dressedClip_ ? dressedClip_ : s.clip;
    // The length is that of the clip shown, which may be the dressed one. With time 2.5, phase 1
    // and length 3, a looping state shows 0.5; a non-looping one of length 2 holds at 2.
    const float length = shown->length;
    float t = time_;
    if (length <= 0) t = 0;
    else if (s.loop) t = std::fmod(time_ + std::max(loopPhase, 0.0f), length);
    else t = std::min(time_, length);

    // Uses plain dt, so a state's speed does not change how long its crossfade takes.
    blendElapsed_ += dt;
    const float w = blendProgress();
    sampled_ = {shown, t, w};
    poseDue_ = true;

    // Root motion is a velocity in the object's own axes: (0, 0, 1) over 0.5 s with a half turn
    // about the vertical moves it by -0.5 in z.
    const Vec3 motion = glm::mix(fromMotion_, s.rootMotion, w);
    if (motion != Vec3(0.0f) && dt > 0) {
        Object& o = object();
        o.setLocalPosition(o.localPosition() + o.localRotation() * (motion * dt));
    }
}

}  // namespace engine::anim
