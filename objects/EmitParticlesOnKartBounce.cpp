// The marker has no behaviour; its file keeps the one-class-one-pair layout.
#include "objects/EmitParticlesOnKartBounce.hpp"
