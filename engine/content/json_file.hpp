#pragma once
// The one reader of content files: scenes, templates, materials and paths
// all go through it, so every broken file reads the same way:
//
//   content/scenes/game.json: line 12, column 5: malformed JSON: <parser message>
//   content/materials.json: line 3, column 21: the number 1e999 is too large
//   content/paths/zigzag.json: line 1, column 129: nested more than 128 levels deep
//   content/scenes/game.json: object "Canvas/PlayBtn", component "Button", field "onClick": unknown handler "PlayBtnFunx"
//
// It lives here, beside the scene loader, because engine/content includes
// nothing but engine/core: the material reader (engine/render) and the path
// reader (engine/tween) use it without an include cycle between modules.
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>
#include <cstdint>

#include <nlohmann/json_fwd.hpp>

#include "engine/content/custom_kind.hpp"

namespace engine::content {

class ContentError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Nesting deeper than this is refused before the parser runs. Shipped
// content nests about a dozen levels; a value ten times deeper is a broken
// file, and nothing that reads or prints one has to walk a tower of brackets.
inline constexpr int kMaxJsonDepth = 128;

// The largest content file read. The shipped files are below 100 kB; a file
// a hundred times the largest is a broken one, refused before it is read.
inline constexpr std::uintmax_t kMaxContentFileBytes = 8u << 20;

// How lines name a file of a content directory: the directory's own name,
// then the path inside it ("content/paths/zigzag.json").
std::string shownPath(const std::filesystem::path& contentDir, std::string_view inside);

// One error line, "<file>: <where>: <message>" ("<file>: <message>" when
// `where` is empty), with line breaks flattened.
std::string contentLine(std::string_view file, std::string_view where, std::string_view message);

// The parsed text of a content file, or a ContentError naming `shown` (with
// line and column where the text is at fault): unreadable, malformed,
// nested too deep, or a number out of a double's range.
nlohmann::json readJsonFile(const std::filesystem::path& file, const std::string& shown);
nlohmann::json parseJsonText(const std::string& text, const std::string& shown);

// The bytes of a content file, or a ContentError naming `shown`: missing,
// a loop of symbolic links, not a plain file (a FIFO, a device, a folder:
// refused without waiting on it), larger than `maxBytes`, unreadable.
std::string readContentBytes(const std::filesystem::path& file, const std::string& shown,
                             std::uintmax_t maxBytes = kMaxContentFileBytes);

// Every entry of `dir` whose name ends in ".json", sorted, whatever it is:
// the reader above refuses what is not a plain file, naming it, rather than
// the listing skipping it unsaid. Hidden names (".#game.json", an editor's
// lock, a link to nothing) are not content. No folder: nothing. A folder
// that cannot be listed is a ContentError naming `shownDir`.
std::vector<std::filesystem::path> listJsonFiles(const std::filesystem::path& dir, const std::string& shownDir);

// The context of a value in a file that holds no references (materials,
// paths), for the value readers of custom_kind.hpp. Its lines read
// "<file>: <where>: <message>"; the reader keeps `where` up to date.
class FileContext final : public CustomContext {
public:
    explicit FileContext(std::string file) : file_(std::move(file)) {}
    std::string where;

    std::string locate(const std::string& message) const override;
    void objectRef(const nlohmann::json&, std::function<void(void*, Object*)>) override;
    void componentRef(const nlohmann::json&, const TypeInfo&, std::function<void(void*, Component*)>) override;
    void templateRef(const nlohmann::json&, std::function<void(void*, Object*)>) override;

private:
    std::string file_;
};

}  // namespace engine::content
