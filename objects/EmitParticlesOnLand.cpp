/*
 * Binds the two landing settings to their field names and does nothing else.
 */
#include "objects/EmitParticlesOnLand.hpp"

void EmitParticlesOnLand::describe(engine::TypeBuilder<EmitParticlesOnLand>& t) {
    t.field("emitOnLand", &EmitParticlesOnLand::emitOnLand);
    t.field("emitOnEnemyDeath", &EmitParticlesOnLand::emitOnEnemyDeath);
}
