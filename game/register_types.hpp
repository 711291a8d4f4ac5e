#pragma once

// Registers every component type of the game (and of the engine) with the
// content loader's registry. Safe to call more than once.
void registerAllTypes();
