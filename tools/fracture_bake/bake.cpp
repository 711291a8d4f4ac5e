#include "tools/fracture_bake/bake.hpp"

#include "app/validate.hpp"
#include "engine/content/library.hpp"
#include "engine/core/object.hpp"
#include "engine/core/world.hpp"
#include "engine/physics/fracture.hpp"

namespace tools {

std::string bakeContentFractures(const std::filesystem::path& contentDir, std::vector<std::string>& problems) {
    engine::content::Library library;
    problems = app::loadContent(contentDir, library);
    if (!problems.empty()) return {};
    // The templates as the game installs them: a breakable's pieces are cut
    // from its look placed as it sits in its template, whichever copy breaks.
    engine::World world;
    library.install(world);
    std::vector<engine::physics::FractureJob> jobs;
    for (const auto& [name, root] : world.templates())
        for (auto& job : engine::physics::fractureJobs(*root)) jobs.push_back(std::move(job));
    return engine::physics::bakeFractureSets(jobs);
}

}  // namespace tools
