#pragma once
// Emission settings for a ball's bounce: which emitter and when it should
// send. The component holds them for the scene; it acts on nothing.
#include "engine/core/component.hpp"
#include "engine/core/handle.hpp"
#include "engine/core/reflect.hpp"
#include "engine/render/particles.hpp"

class EmitParticlesOnBallBounce : public engine::Component {
public:
    engine::Ref<engine::render::ParticleSystem> pSystem;
    bool emitOnCollision = true;
    bool emitOnKick = true;

    static void describe(engine::TypeBuilder<EmitParticlesOnBallBounce>& t);
};
