#pragma once
// Emission settings for a landing: whether it sends on landing and on an
// enemy's death. The component holds them for the scene; it acts on nothing.
#include "engine/core/component.hpp"
#include "engine/core/reflect.hpp"

class EmitParticlesOnLand : public engine::Component {
public:
    bool emitOnLand = true;
    bool emitOnEnemyDeath = true;

    static void describe(engine::TypeBuilder<EmitParticlesOnLand>& t);
};
