#pragma once
// A colour gradient: ordered colour keys, each at a time in 0..1. Most of the
// game reads only the keys' colours, in key order (as colour tables).
#include <vector>

#include "engine/core/types.hpp"

namespace engine {

struct GradientKey {
    Color color{1.0f};
    float time = 0.0f;
};

struct Gradient {
    std::vector<GradientKey> keys;

    std::size_t size() const { return keys.size(); }
    // The colour of key i (white when there is no such key).
    Color keyColor(std::size_t i) const { return i < keys.size() ? keys[i].color : Color(1.0f); }
    // The colour at time t, blended between the neighbouring keys.
    Color evaluate(float t) const;
};

}  // namespace engine
