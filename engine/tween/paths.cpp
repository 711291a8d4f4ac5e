/*
 * Turns JSON files into named lists of points and answers lookups by name in any case.
 * loadDirectory() drives the loading: it lists the files, has readPathFile() check each one, and
 * passes what is sound to add(). A failure travels as a ContentError and ends up as one line in
 * the returned list, so one bad file does not stop the rest. Lookups go through find(), which
 * compares against the lowercase name stored beside each path.
 */
#include "engine/tween/paths.hpp"

#include <algorithm>
#include <cctype>

#include <nlohmann/json.hpp>

#include "engine/content/json_file.hpp"

namespace engine::tween {
namespace {

std::string lowercase(std::string_view s) {
    std::string out(s);
    // The cast to unsigned char matters: std::tolower is undefined for negative values other than
    // EOF. Folding goes byte by byte, so the length never changes, which the size check in find()
    // relies on.
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// Reads one path file into `name` and `points`; a problem is a ContentError
// naming the file and the field.
void readPathFile(const std::filesystem::path& file, const std::string& shown, std::string& name, std::vector<Vec3>& points) {
    // `ctx.where` is set ahead of each group of checks so that a failure names the right field.
    const nlohmann::json doc = content::readJsonFile(file, shown);
    content::FileContext ctx(shown);
    if (!doc.is_object()) ctx.fail("expected an object {\"name\": ..., \"points\": [...]}, got " + content::snippet(doc));
    for (const auto& item : doc.items())
        if (item.key() != "name" && item.key() != "points")
            ctx.fail("unknown field \"" + item.key() + "\" (a path has \"name\" and \"points\")");
    ctx.where = "field \"name\"";
    // This has to come before the read below: operator[] on a const json object is undefined for a
    // missing key.
    if (!doc.contains("name")) ctx.fail("a path needs a name");
    name = content::readString(doc["name"], ctx);
    if (name.empty()) ctx.fail("expected a non-empty string");
    ctx.where = "field \"points\"";
    if (!doc.contains("points")) ctx.fail("a path needs its points");
    const nlohmann::json& list = doc["points"];
    if (!list.is_array()) ctx.fail("expected an array of points [x, y, z], got " + content::snippet(list));
    points.clear();
    points.reserve(list.size());
    for (std::size_t i = 0; i < list.size(); ++i) {
        ctx.where = "field \"points\", point " + std::to_string(i);
        // Finite, and within what a float holds: the bound that positions and scales have in scenes.
        points.push_back(content::readVec3(list[i], ctx));
    }
    // A chase needs somewhere to go: one point is a place, not a path.
    ctx.where = "field \"points\"";
    if (points.size() < 2) ctx.fail("a path has at least two points, got " + std::to_string(points.size()));
}

}  // namespace

void PathStore::add(std::string name, std::vector<Vec3> points) {
    // Folded before `name` is moved from below. A replaced path keeps its place in the order.
    std::string f = lowercase(name);
    for (Path& p : paths_) {
        if (p.folded == f) {
            p.name = std::move(name);
            p.points = std::move(points);
            return;
        }
    }
    paths_.push_back(Path{std::move(name), std::move(f), std::move(points)});
}

const std::vector<Vec3>* PathStore::find(std::string_view name) const {
    for (const Path& p : paths_) {
        // Equal lengths keep the indexing below in bounds; "CirclePath" and "circlepath" both have
        // 10 bytes.
        if (p.folded.size() != name.size()) continue;
        bool same = true;
        for (std::size_t i = 0; i < name.size() && same; ++i)
            same = p.folded[i] == static_cast<char>(std::tolower(static_cast<unsigned char>(name[i])));
        if (same) return &p.points;
    }
    return nullptr;
}

std::optional<std::vector<Vec3>> PathStore::points(std::string_view name) const {
    if (const std::vector<Vec3>* p = find(name)) return *p;
    return std::nullopt;
}

std::vector<std::string> PathStore::names() const {
    std::vector<std::string> out;
    out.reserve(paths_.size());
    for (const Path& p : paths_) out.push_back(p.name);
    return out;
}

std::vector<std::string> PathStore::loadDirectory(const std::filesystem::path& contentDir) {
    paths_.clear();
    std::vector<std::string> problems;
    std::vector<std::filesystem::path> files;
    try {
        files = content::listJsonFiles(contentDir / "paths", content::shownPath(contentDir, "paths"));
    } catch (const content::ContentError& e) {
        problems.emplace_back(e.what());
    }

    // Stays index for index with `paths_`, which starts empty here and grows only by the add()
    // below. If the second of three files is broken, entry 1 belongs to the third.
    std::vector<std::string> shownFileOf;  // per stored path, the file it came from
    for (const auto& file : files) {
        const std::string shown = content::shownPath(contentDir, "paths/" + file.filename().generic_string());
        std::string name;
        std::vector<Vec3> points;
        try {
            readPathFile(file, shown, name, points);
        } catch (const content::ContentError& e) {
            problems.emplace_back(e.what());
            continue;
        }
        // The first file with a name wins; without this check add() would replace its points.
        if (const std::vector<Vec3>* existing = find(name)) {
            // find() returns the address of a stored path's own `points`, so comparing addresses
            // recovers its index.
            const auto at = static_cast<std::size_t>(
                std::find_if(paths_.begin(), paths_.end(), [&](const Path& p) { return &p.points == existing; }) -
                paths_.begin());
            problems.push_back(shown + ": field \"name\": \"" + name + "\" is already the name of the path in " +
                               shownFileOf[at] + " (names are compared without regard to case)");
            continue;
        }
        add(std::move(name), std::move(points));
        shownFileOf.push_back(shown);
    }
    return problems;
}

PathStore& paths() {
    // Built on the first call, so it is ready even for code that runs during static
    // initialisation.
    static PathStore store;
    return store;
}

}  // namespace engine::tween
