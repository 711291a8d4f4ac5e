#pragma once
// The game scene's content as JSON, for tests that edit a copy of it: the
// components of the level run's object (the controller and its parts) by type.
#include <string_view>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace testsupport {

template <class Json>
Json& runPart(Json& game, std::string_view type) {
    for (auto& o : game["objects"])
        if (o["name"] == "GameplayManager")
            for (auto& c : o["components"])
                if (c["type"] == type) return c;
    ADD_FAILURE() << "the game scene changed: no " << type << " on the GameplayManager object";
    return game;
}

}  // namespace testsupport
