/*
 * Binds the three emission settings to the field names that scene data uses, and does nothing
 * else.
 */
#include "objects/EmitParticlesOnBallBounce.hpp"

void EmitParticlesOnBallBounce::describe(engine::TypeBuilder<EmitParticlesOnBallBounce>& t) {
    t.field("pSystem", &EmitParticlesOnBallBounce::pSystem);
    t.field("emitOnCollision", &EmitParticlesOnBallBounce::emitOnCollision);
    t.field("emitOnKick", &EmitParticlesOnBallBounce::emitOnKick);
}
