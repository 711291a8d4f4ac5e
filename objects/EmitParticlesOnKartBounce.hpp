#pragma once
// A marker for a kart's bounce emitter: no settings, and it acts on nothing.
#include "engine/core/component.hpp"
#include "engine/core/reflect.hpp"

class EmitParticlesOnKartBounce : public engine::Component {
public:
    static void describe(engine::TypeBuilder<EmitParticlesOnKartBounce>&) {}
};
