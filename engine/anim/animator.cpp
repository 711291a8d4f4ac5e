#include "engine/anim/animator.hpp"

#include <algorithm>

#include "engine/core/log.hpp"

namespace engine::anim {

void Animator::describe(TypeBuilder<Animator>& t) { t.field("controller", &Animator::controller); }

void Animator::declareParameters(const std::vector<std::string>& names) {
    parameters_.clear();
    for (const std::string& n : names) parameters_.push_back({n, false});
}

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

}  // namespace engine::anim
