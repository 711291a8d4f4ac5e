#pragma once
// What the content must hold for the game to play, beyond what the loader
// checks (types, fields, references): every block set has its target, and
// so on. Run by `crumblo --validate-content` over a world holding the
// content's templates and its game scene, loaded but not started.
#include <string>
#include <vector>

namespace engine {
class World;
}

// Every problem found, one line each, naming the template or object and the field.
std::vector<std::string> checkGameContent(engine::World& world);
