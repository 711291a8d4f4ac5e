#pragma once
// The store of named paths: each path is an ordered list of world points
// that level objects chase point by point. Names are looked up without
// regard to case ("CirclePath" finds "circlePath").
//
// THE FILES
//
// Paths are content: one file per path in the content directory's paths/
// folder (files are read in name order; files that do not end in .json are
// ignored):
//
//   content/paths/circlePath.json
//   {"name": "circlePath",
//    "points": [[0, 0.8, 0], [1.4, 0.8, 0.6], ...]}
//
// "name" is a non-empty string, unique across the files without regard to
// case; "points" holds at least two points, each an array of three numbers
// (x, y, z in world units, within a float's range like every position in
// content). Other keys are errors.
//
// A broken file is reported with one line that names the file and the field
// ("content/paths/zigzag.json: field \"points\", point 3: expected an array of
// 3 numbers, got [1,2]") and adds nothing from it; every other file still
// loads. Files are read by the content reader (engine/content/json_file.hpp).
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/types.hpp"

namespace engine::tween {

class PathStore {
public:
    // Adds a path, or replaces the one with the same name (any case).
    void add(std::string name, std::vector<Vec3> points);
    void clear() { paths_.clear(); }

    bool hasPath(std::string_view name) const { return find(name) != nullptr; }
    // A copy of the points of the path with this name, or nothing when no
    // path has it.
    std::optional<std::vector<Vec3>> points(std::string_view name) const;
    // The stored path itself, or nullptr; valid until the store changes.
    const std::vector<Vec3>* find(std::string_view name) const;
    // Every name as its file wrote it, in the order the paths were added.
    std::vector<std::string> names() const;
    std::size_t size() const { return paths_.size(); }

    // Replaces the store's paths by those of contentDir/paths/*.json. Returns
    // one line per broken file (empty when all is sound); a missing folder
    // loads no paths and is no error. File names in the lines are relative to
    // the content directory's parent ("content/paths/x.json").
    std::vector<std::string> loadDirectory(const std::filesystem::path& contentDir);

private:
    struct Path {
        std::string name;
        std::string folded;  // lowercase, for the lookup
        std::vector<Vec3> points;
    };
    std::vector<Path> paths_;  // a handful: a linear lookup is the fastest
};

// The process-wide store the game reads.
PathStore& paths();

}  // namespace engine::tween
