#pragma once
// How a rival or a dancer is dressed: the hats and tools it wears by level
// number, and its red body. Both kinds of character follow the same rule.
#include <vector>

#include "engine/core/handle.hpp"

namespace engine {
class Object;
}

namespace character_look {

// The zero-based place of the n-th item in a repeating cycle of r: (n - 1)
// mod r for n >= 1 and r >= 1, else 0.
int cyclePosition(int serialwiseNumOfX, int routineOfX);

// Hides every hat and tool, then from level 10 on shows the ones of the
// level's place in the cycle of hats. `toolOfCase3` is the tool a hat 2
// comes with. Missing entries are skipped with one log line.
void ShowAccessoriesFunc(const std::vector<engine::Ref<engine::Object>>& hats,
                         const std::vector<engine::Ref<engine::Object>>& tools, int level, int toolOfCase3);

// Every direct child named "ai_character_mesh" turns pure red: its Figure,
// or its mesh renderer when it has no figure. Only this character's colour
// changes, never a shared material.
void PaintBodyRedFunc(engine::Object& character);

}  // namespace character_look
