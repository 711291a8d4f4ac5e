#pragma once
// An animation controller on its object, driven only by named boolean
// parameters: the controller (content/animators/NAME.json) lists the
// parameters, the states with their clips, an entry state and the
// transitions between states, each on a condition of parameters with a
// blend time. Game code only sets and reads parameters; which pose the
// figure shows follows from them.
//
// Content:  {"type": "Animator", "controller": "rival"}
//
// Setting a parameter the controller does not declare is a mistake in the
// calling code: it logs one line (once per name and animator) and changes
// nothing, and GetBool of it reads false.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/component.hpp"
#include "engine/core/reflect.hpp"

namespace engine::anim {

class Animator : public Component {
public:
    Animator() = default;
    static void describe(TypeBuilder<Animator>& t);

    // The controller's name in content/animators (without ".json").
    std::string controller;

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

private:
    Parameter* find(std::string_view name);
    const Parameter* find(std::string_view name) const;
    std::vector<Parameter> parameters_;
    std::vector<std::string> warned_;
};

}  // namespace engine::anim
