// Cuts the pieces of every breakable in the content's templates and writes
// them where the game reads them when its content loads:
//
//   crumblo_fracture_bake --content content [--out content/baked/fracture.bin]
//
// `cmake --build build --target bake_fracture` runs it on the source tree's
// content. The file is replaced whole (written beside it, then renamed), so
// a stopped bake leaves the old one.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>
#include <vector>

#include "engine/physics/fracture.hpp"
#include "tools/fracture_bake/bake.hpp"

namespace fs = std::filesystem;

int main(int argc, char** argv) {
    fs::path content, out;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if ((a == "--content" || a == "--out") && i + 1 < argc) (a == "--content" ? content : out) = argv[++i];
        else {
            std::fprintf(stderr, "usage: %s --content DIR [--out FILE]\n", argv[0]);
            return 2;
        }
    }
    if (content.empty()) {
        std::fprintf(stderr, "usage: %s --content DIR [--out FILE]\n", argv[0]);
        return 2;
    }
    if (out.empty()) out = content / engine::physics::kFractureBakeFile;
    std::vector<std::string> problems;
    const std::string bytes = tools::bakeContentFractures(content, problems);
    if (!problems.empty()) {
        for (const auto& p : problems) std::fprintf(stderr, "%s\n", p.c_str());
        std::fprintf(stderr, "fracture bake: the content does not load; %s is left as it was\n", out.c_str());
        return 1;
    }
    std::error_code ec;
    fs::create_directories(out.parent_path(), ec);
    const fs::path tmp = out.string() + ".new";
    {
        std::ofstream f(tmp, std::ios::binary | std::ios::trunc);
        f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        f.close();
        if (!f) {
            std::fprintf(stderr, "fracture bake: cannot write %s\n", tmp.c_str());
            return 1;
        }
    }
    fs::rename(tmp, out, ec);
    if (ec) {
        std::fprintf(stderr, "fracture bake: cannot replace %s: %s\n", out.c_str(), ec.message().c_str());
        return 1;
    }
    std::printf("fracture bake: %s, %zu bytes\n", out.c_str(), bytes.size());
    return 0;
}
