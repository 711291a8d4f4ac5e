#pragma once
// The skins of the shop, read from content/skins.json: each a look of the
// hammer, its head (shape, material, colour), its handle and the collar
// between them. The index in the file is the skin's number; skin i costs
// 10000 × i coins and skin 0 is free.
//
//   {"skins": [
//     {"name": "Classic",
//      "head":   {"mesh": "hammerHead", "material": "HammerHead", "color": "#7c6cff"},
//      "handle": {"material": "HammerHandle"},
//      "collar": {"material": "HammerGrip", "color": "#ff5f8f"}}
//   ]}
//   "mesh"      the head's shape: a mesh that the shop also draws as a sprite
//               of the same name (hammerHead, malletHead, sledgeHead,
//               doubleHead, spikedHead, gemHead)
//   "material"  a material of content/materials.json
//   "color"     optional: the part's own colour over the material's
//
// Anything else stops the game with one line naming the file, the skin and
// the field, as the validator says it:
//   content/skins.json: skin 3 "Sledge", field "head.mesh": no mesh is named "sledge"
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/types.hpp"
#include "engine/render/material.hpp"
#include "engine/render/mesh.hpp"

struct SkinPart {
    engine::render::MeshPtr mesh;  // the head's shape; null for the handle and collar (they keep theirs)
    engine::render::MaterialPtr material;
    std::optional<engine::Color> color;
    // The colour the part shows: its own, else its material's.
    engine::Color shownColor() const;
};

struct Skin {
    std::string name;
    SkinPart head, handle, collar;
};

// The automatic unlocks hand out skins 1 to 14, so the shop has at least 15.
inline constexpr int kMinSkins = 15;

class SkinCatalogue {
public:
    // Replaces the skins with those of `contentDir`/skins.json; the problem
    // lines (none when the file is sound, and then the skins are replaced).
    std::vector<std::string> load(const std::filesystem::path& contentDir);
    const std::vector<Skin>& skins() const { return skins_; }
    int count() const { return static_cast<int>(skins_.size()); }
    // Skin `number`, or nullptr when there is none.
    const Skin* find(int number) const;
    // Tests set skins directly.
    void set(std::vector<Skin> skins) { skins_ = std::move(skins); }

    // The level's hammer is on: the automatic unlock of the level runs (the
    // shop sets it, SkinsHandler::LevelStartFunc); nothing while none is set.
    void levelStarted() const {
        if (autoUnlock_) autoUnlock_();
    }
    void setAutoUnlock(std::function<void()> unlock) { autoUnlock_ = std::move(unlock); }

private:
    std::vector<Skin> skins_;
    std::function<void()> autoUnlock_;
};

// The process-wide catalogue that the shop and the hammer read.
SkinCatalogue& skinCatalogue();
