#include "engine/tween/paths.hpp"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <fstream>
#include <sstream>

#include <nlohmann/json.hpp>

namespace engine::tween {
namespace {

std::string lowercase(std::string_view s) {
    std::string out(s);
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// Reads one path file; on a problem sets `error` to the part of the line
// after the file name and returns false.
bool readPathFile(const std::filesystem::path& file, std::string& name, std::vector<Vec3>& points, std::string& error) {
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        error = "cannot be read";
        return false;
    }
    std::stringstream text;
    text << in.rdbuf();
    nlohmann::json doc;
    try {
        doc = nlohmann::json::parse(text.str());
    } catch (const nlohmann::json::parse_error& e) {
        error = std::string("malformed JSON: ") + e.what();
        return false;
    }
    if (!doc.is_object()) {
        error = "expected an object {\"name\": ..., \"points\": [...]}";
        return false;
    }
    for (const auto& [key, value] : doc.items()) {
        if (key != "name" && key != "points") {
            error = "unknown field \"" + key + "\" (a path has \"name\" and \"points\")";
            return false;
        }
    }
    const auto n = doc.find("name");
    if (n == doc.end() || !n->is_string() || n->get<std::string>().empty()) {
        error = "field \"name\": expected a non-empty string";
        return false;
    }
    const auto p = doc.find("points");
    if (p == doc.end() || !p->is_array() || p->empty()) {
        error = "field \"points\": expected an array of at least one point [x, y, z]";
        return false;
    }
    points.clear();
    points.reserve(p->size());
    for (std::size_t i = 0; i < p->size(); ++i) {
        const auto& pt = (*p)[i];
        const bool ok = pt.is_array() && pt.size() == 3 &&
                        std::all_of(pt.begin(), pt.end(), [](const nlohmann::json& v) {
                            return v.is_number() && std::isfinite(v.get<double>());
                        });
        if (!ok) {
            error = "field \"points\", point " + std::to_string(i) + ": expected an array of 3 finite numbers";
            return false;
        }
        points.emplace_back(pt[0].get<float>(), pt[1].get<float>(), pt[2].get<float>());
    }
    name = n->get<std::string>();
    return true;
}

}  // namespace

void PathStore::add(std::string name, std::vector<Vec3> points) {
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
    const std::filesystem::path dir = contentDir / "paths";
    std::error_code ec;
    if (!std::filesystem::is_directory(dir, ec)) return problems;

    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::directory_iterator(dir, ec))
        if (entry.is_regular_file() && entry.path().extension() == ".json") files.push_back(entry.path());
    std::sort(files.begin(), files.end());

    const std::filesystem::path base = contentDir.parent_path();
    std::vector<std::string> shownFileOf;  // per stored path, the file it came from
    for (const auto& file : files) {
        const std::string shown = file.lexically_relative(base).generic_string();
        std::string name, error;
        std::vector<Vec3> points;
        if (!readPathFile(file, name, points, error)) {
            problems.push_back(shown + ": " + error);
            continue;
        }
        if (const std::vector<Vec3>* existing = find(name)) {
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
    static PathStore store;
    return store;
}

}  // namespace engine::tween
