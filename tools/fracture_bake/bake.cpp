#include "tools/fracture_bake/bake.hpp"

#include "app/validate.hpp"
#include "engine/content/library.hpp"
#include "engine/core/object.hpp"
#include "engine/core/world.hpp"
#include "game/ContentChecks.hpp"
#include "progress/HammerSkin.hpp"
#include "progress/SkinCatalogue.hpp"

namespace tools {

std::vector<engine::physics::FractureJob> contentFractureJobs(engine::World& world) {
    std::vector<engine::physics::FractureJob> jobs;
    auto add = [&](const engine::Object& root) {
        for (auto& job : engine::physics::fractureJobs(root)) jobs.push_back(std::move(job));
    };
    // The templates as the game installs them: a breakable's pieces are cut
    // from its look placed as it sits in its template, whichever copy breaks.
    for (const auto& [name, root] : world.templates()) add(*root);
    // The hammer put in each skin the way the game dresses it, on the
    // template itself (this world is the bake's own).
    for (const auto& [name, root] : world.templates())
        if (auto* skin = root->getComponentInChildren<HammerSkin>(true))
            for (int number = 0; number < skinCatalogue().count(); ++number) {
                skin->WearSkinFunc(number);
                add(*root);
            }
    return jobs;
}

std::string bakeContentFractures(const std::filesystem::path& contentDir, std::vector<std::string>& problems) {
    engine::content::Library library;
    problems = app::loadContent(contentDir, library);
    if (!problems.empty()) return {};
    engine::World world;
    library.install(world);
    // The game's own checks read the shop's skins.
    problems = checkGameContent(contentDir, library, world);
    if (!problems.empty()) return {};
    return engine::physics::bakeFractureSets(contentFractureJobs(world));
}

}  // namespace tools
