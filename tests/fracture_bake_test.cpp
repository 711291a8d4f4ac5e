// The breakables' pieces baked ahead of time: the shipped bake is what the
// cutter makes of the shipped content today, its sets are the very pieces a
// cut makes, a set is found only by what makes it, and a damaged file is one
// line and a game that plays on with pieces cut as before.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/validate.hpp"
#include "engine/content/library.hpp"
#include "engine/core/world.hpp"
#include "engine/physics/fracture.hpp"
#include "game/ContentChecks.hpp"
#include "progress/SkinCatalogue.hpp"
#include "state/StoredKeys.hpp"
#include "game_support.hpp"
#include "process_support.hpp"
#include "tools/fracture_bake/bake.hpp"

namespace {

namespace fs = std::filesystem;
using engine::physics::FractureJob;
using engine::physics::FractureSet;
using engine::Mat4;
using engine::Vec3;

// The bake's place relative to the content folder is the engine's own constant, which the
// damaged-bake test below uses on its copy too.
const fs::path kShippedBake = fs::path(CRUMBLO_CONTENT_DIR) / engine::physics::kFractureBakeFile;

// T must be plain data without padding, as its raw bytes are compared. The empty case is decided
// first because data() may then be null, which memcmp must not be given.
template <class T>
bool sameBytes(const std::vector<T>& a, const std::vector<T>& b) {
    return a.size() == b.size() && (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(T)) == 0);
}

// Bit for bit: the hull, and every piece's place, volume and mesh.
void expectSameSet(const FractureSet& baked, const FractureSet& cut, const std::string& what) {
    EXPECT_TRUE(sameBytes(baked.hullPlanes, cut.hullPlanes)) << what;
    // Comparing bytes is stricter than ==, which would take -0.0 for 0.0.
    EXPECT_EQ(std::memcmp(&baked.hullVolume, &cut.hullVolume, sizeof(float)), 0) << what;
    EXPECT_EQ(std::memcmp(&baked.hullCentroid, &cut.hullCentroid, sizeof(Vec3)), 0) << what;
    // The loop indexes both lists by the cut's count, so unequal counts must stop here. The ASSERT
    // leaves only this helper; the calling test goes on.
    ASSERT_EQ(baked.pieces.size(), cut.pieces.size()) << what;
    for (std::size_t i = 0; i < cut.pieces.size(); ++i) {
        const auto& b = baked.pieces[i];
        const auto& c = cut.pieces[i];
        const std::string piece = what + ", piece " + std::to_string(i);
        EXPECT_EQ(std::memcmp(&b.centroid, &c.centroid, sizeof(Vec3)), 0) << piece;
        EXPECT_EQ(std::memcmp(&b.volume, &c.volume, sizeof(float)), 0) << piece;
        EXPECT_EQ(b.mesh->name(), c.mesh->name()) << piece;
        EXPECT_TRUE(sameBytes(b.mesh->data().positions, c.mesh->data().positions)) << piece;
        EXPECT_TRUE(sameBytes(b.mesh->data().normals, c.mesh->data().normals)) << piece;
        EXPECT_TRUE(sameBytes(b.mesh->data().indices, c.mesh->data().indices)) << piece;
    }
}

// The shipped content's templates, installed, and every cut they ask for.
struct ShippedJobs {
    // Members are destroyed in reverse order, so the library outlives the world it was installed
    // in and the jobs.
    engine::content::Library library;
    engine::World world;
    std::vector<FractureJob> jobs;
    ShippedJobs() {
        // The order matters: the content is loaded, installed in the world and checked, and only
        // then are the jobs gathered from that world. ASSERT cannot be used in a constructor, so a
        // failure is recorded and the building goes on.
        EXPECT_TRUE(app::loadContent(CRUMBLO_CONTENT_DIR, library).empty());
        library.install(world);
        EXPECT_TRUE(checkGameContent(CRUMBLO_CONTENT_DIR, library, world).empty());
        jobs = tools::contentFractureJobs(world);
    }
};

// The bake's checksum, as its format gives it.
std::uint64_t checksumOf(const std::string& bytes) {
    // Eight bytes are mixed in at a time, then the rest one by one, both loops sharing i: 20 bytes
    // make two words and four single bytes.
    std::uint64_t h = 0xcbf29ce484222325ull;
    std::size_t i = 0;
    for (; i + 8 <= bytes.size(); i += 8) {
        std::uint64_t word;
        // Copied because the string's bytes need not be aligned for a 64-bit read.
        std::memcpy(&word, bytes.data() + i, sizeof word);
        h = (h ^ word) * 0x100000001b3ull;
    }
    // Without the cast a byte above 0x7f could be sign-extended and change the upper bits of the
    // hash as well.
    for (; i < bytes.size(); ++i) h = (h ^ static_cast<unsigned char>(bytes[i])) * 0x100000001b3ull;
    return h;
}

// A bake changed in its body, its checksum made to match again.
std::string resealed(std::string bytes) {
    // The last 8 bytes are the old checksum, which is not part of what is summed. The input must
    // hold at least 8 bytes, or the size would wrap round.
    bytes.resize(bytes.size() - 8);
    const std::uint64_t sum = checksumOf(bytes);
    bytes.append(reinterpret_cast<const char*>(&sum), sizeof sum);
    return bytes;
}

// Binary mode keeps newline bytes as they are, and truncation leaves no tail of a longer file
// before it. The stream closes within the statement, so the next load sees the whole file.
void writeFile(const fs::path& p, const std::string& bytes) {
    std::ofstream(p, std::ios::binary | std::ios::trunc).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

TEST(FractureBake, TheShippedBakeIsWhatTheCutterMakesOfTheShippedContent) {
    std::vector<std::string> problems;
    // The new bake is made in memory; the shipped file is only read.
    const std::string fresh = tools::bakeContentFractures(CRUMBLO_CONTENT_DIR, problems);
    // The message is built only on failure, so front() is not called on an empty list.
    ASSERT_TRUE(problems.empty()) << problems.front();
    ASSERT_FALSE(fresh.empty());
    // Compared inside EXPECT_TRUE so that a mismatch prints the advice below and not two binary
    // files.
    EXPECT_TRUE(testsupport::readAll(kShippedBake) == fresh)
        << kShippedBake.string() << " is stale: a breakable's shape, piece count or seed, or the cutter, changed "
        << "since it was baked. Bake it again with `" << tools::kRebakeCommand << "` and commit it.";
}

TEST(FractureBake, EveryShippedSetReadFromTheBakeIsThePiecesACutMakes) {
    ShippedJobs shipped;
    ASSERT_FALSE(shipped.jobs.empty());
    std::string error;
    ASSERT_GT(engine::physics::loadFractureBake(kShippedBake.string(), error), 0u) << error;
    // Emptied so that a set found below comes from the bake and not from a cut made by an earlier
    // test.
    engine::physics::clearFractureCache();
    for (const FractureJob& job : shipped.jobs) {
        const std::string what = job.mesh->name() + " in " + std::to_string(job.count) + " (seed " + std::to_string(job.seed) + ")";
        // Asked before the set is fetched: for a set missing from the bake, the comparison below
        // would only set one cut against another.
        ASSERT_TRUE(engine::physics::fractureSetKept(job.mesh, job.place, job.count, job.seed)) << what << " is not in the bake";
        const auto baked = engine::physics::fractureSet(job.mesh, job.place, job.count, job.seed);
        // This side is cut anew from the mesh data, with the same placement, count and seed.
        expectSameSet(*baked, engine::physics::makeFractureSet(job.mesh->data(), job.place, job.count, job.seed), what);
    }
    engine::physics::clearFractureCache();
}

TEST(FractureBake, ASetIsFoundOnlyByTheShapePlacementCountAndSeedThatMakeIt) {
    testsupport::TempDir dir;
    auto box = std::make_shared<engine::render::Mesh>("box", engine::render::shapes::box(Vec3(1.0f, 0.5f, 0.7f)));
    const Mat4 place = glm::translate(Mat4(1.0f), Vec3(0, 0.2f, 0));
    // The bake holds a single set, of 7 pieces with seed 3, which each case below matches or
    // misses.
    writeFile(dir.path() / "bake.bin", engine::physics::bakeFractureSets({FractureJob{box, place, 7, 3}}));
    std::string error;
    ASSERT_EQ(engine::physics::loadFractureBake((dir.path() / "bake.bin").string(), error), 1u) << error;

    engine::render::MeshData moved = box->data();
    // One coordinate moves by a ten-thousandth. The shape must match exactly, with no tolerance.
    moved.positions[0].x += 1e-4f;
    // The moved box keeps the name of the baked one, and the same box below gets another, so a
    // lookup by name would fail both cases.
    auto movedBox = std::make_shared<engine::render::Mesh>("box", moved);
    // The same bytes under another mesh object (another copy of the content) are the same shape.
    auto sameBox = std::make_shared<engine::render::Mesh>("another", box->data());
    // Each case that must not be found differs from the baked set in one thing only, so a failure
    // shows which part of the key is ignored.
    struct Case {
        const char* what;
        engine::render::MeshPtr mesh;
        Mat4 place;
        int count;
        std::uint32_t seed;
        bool found;
    } cases[] = {
        {"the baked one", box, place, 7, 3, true},
        {"its shape in another mesh", sameBox, place, 7, 3, true},
        {"another seed", box, place, 7, 4, false},
        {"another count", box, place, 8, 3, false},
        {"a corner moved", movedBox, place, 7, 3, false},
        {"placed elsewhere", box, Mat4(1.0f), 7, 3, false},
    };
    engine::physics::clearFractureCache();
    for (const Case& c : cases)
        EXPECT_EQ(engine::physics::fractureSetKept(c.mesh, c.place, c.count, c.seed), c.found) << c.what;
    // The bake and the cache outlive a test, so both are emptied for those that follow.
    engine::physics::clearFractureBake();
    engine::physics::clearFractureCache();
}

TEST(FractureBake, ADamagedBakeIsOneLineNamingItsFileAndNoSetsAtAll) {
    testsupport::TempDir dir;
    auto box = std::make_shared<engine::render::Mesh>("box", engine::render::shapes::box(Vec3(1.0f)));
    const std::string good = engine::physics::bakeFractureSets({FractureJob{box, Mat4(1.0f), 5, 2}});
    std::string flipped = good;
    // Flips one bit in the middle and leaves the checksum as it was, so the two no longer agree.
    flipped[good.size() / 2] ^= 0x40;
    std::string otherCutter = good;
    // Sealed again in its case below; otherwise the checksum would fail first and the message
    // would not speak of the cutter.
    otherCutter[8] ^= 1;  // the cutter version
    std::string hugeCount = good;
    const std::uint32_t count = 0xffffffffu;
    // Writes the largest 32-bit number over the count of sets at byte 20, far more than the file
    // could hold.
    std::memcpy(&hugeCount[20], &count, sizeof count);
    std::string trailing = good;
    // The extra bytes go in before the 8 of the checksum, so sealing again covers them as part of
    // the body.
    trailing.insert(good.size() - 8, "more");
    struct Case {
        const char* what;
        std::string bytes;
        // A piece of text the error must contain.
        const char* says;
    } cases[] = {
        {"empty", "", "damaged"},
        {"not a bake", std::string(64, 'x'), "damaged"},
        {"cut short in its middle", good.substr(0, good.size() / 2), "damaged"},
        {"its last byte gone", good.substr(0, good.size() - 1), "damaged"},
        {"a byte changed", flipped, "damaged"},
        {"more sets than it holds", resealed(hugeCount), "damaged"},
        {"bytes after its sets", resealed(trailing), "damaged"},
        {"made by another cutter", resealed(otherCutter), "another cutter"},
    };
    const fs::path file = dir.path() / "bake.bin";
    for (const Case& c : cases) {
        // A good bake is loaded first in every round, so that a count of 0 afterwards shows its
        // sets were dropped and not that there were none.
        writeFile(file, good);
        std::string error;
        ASSERT_EQ(engine::physics::loadFractureBake(file.string(), error), 1u) << error;
        writeFile(file, c.bytes);
        EXPECT_EQ(engine::physics::loadFractureBake(file.string(), error), 0u) << c.what;
        EXPECT_EQ(engine::physics::bakedFractureCount(), 0u) << c.what << ": the bake read before is not kept either";
        EXPECT_NE(error.find(file.string()), std::string::npos) << c.what << ": " << error;
        EXPECT_NE(error.find(c.says), std::string::npos) << c.what << ": " << error;
        EXPECT_EQ(error.find('\n'), std::string::npos) << c.what << ": " << error;
    }
    std::string error;
    // A missing file gives no sets and leaves the error empty, unlike the damaged files above.
    fs::remove(file);
    EXPECT_EQ(engine::physics::loadFractureBake(file.string(), error), 0u);
    EXPECT_EQ(error, "") << "no bake is no fault";
    // A folder under the bake's name is there but cannot be read as a file, so this time an error
    // naming it is due.
    fs::create_directory(file);
    EXPECT_EQ(engine::physics::loadFractureBake(file.string(), error), 0u);
    EXPECT_NE(error.find(file.string()), std::string::npos) << error;
}

TEST(FractureBake, NoChangedByteUnderAMatchingChecksumReadsOutsideTheFileOrKeepsABrokenSet) {
    // Past the checksum, the reader's own bounds are all that stands between
    // a changed count or index and memory that is not the file's.
    testsupport::TempDir dir;
    auto box = std::make_shared<engine::render::Mesh>("box", engine::render::shapes::box(Vec3(1.0f)));
    // The file is written and loaded once for each byte of its body, so the size of this bake sets
    // how long the test takes.
    const std::string good = engine::physics::bakeFractureSets({FractureJob{box, Mat4(1.0f), 3, 9}});
    const fs::path file = dir.path() / "bake.bin";
    // Stops before the 8 bytes of the checksum, which resealed replaces anyway. Adding to the
    // index instead of subtracting from the size avoids unsigned wrap-round.
    for (std::size_t at = 0; at + 8 < good.size(); ++at) {
        std::string bytes = good;
        // Inverting all eight bits changes the byte whatever its value was.
        bytes[at] = static_cast<char>(bytes[at] ^ 0xff);
        writeFile(file, resealed(bytes));
        std::string error;
        // A value the reader cannot tell from a real one (a corner moved,
        // another seed) is read as one; anything else is refused with a line.
        if (engine::physics::loadFractureBake(file.string(), error) == 0) EXPECT_NE(error, "") << "byte " << at;
        else EXPECT_EQ(engine::physics::bakedFractureCount(), 1u) << "byte " << at;
    }
    engine::physics::clearFractureBake();
    engine::physics::clearFractureCache();
}

// A level's start in the game as a player starts it, in each head shape of the shop.
class FractureBakeGameTest : public testsupport::GameTest {};

TEST_F(FractureBakeGameTest, TheFirstLevelCutsNothingInAnySkin) {
    engine::content::Library library;
    ASSERT_TRUE(app::loadContent(CRUMBLO_CONTENT_DIR, library).empty());
    engine::World world;
    library.install(world);
    ASSERT_TRUE(checkGameContent(CRUMBLO_CONTENT_DIR, library, world).empty());
    // One skin of each head shape (skin 0 has the shipped hammer's).
    std::vector<int> skins;
    std::vector<std::string> shapes;
    for (int n = 0; n < skinCatalogue().count(); ++n) {
        const auto& mesh = skinCatalogue().find(n)->head.mesh;
        // A skin without a head mesh counts as a shape of its own, under the empty name.
        const std::string shape = mesh ? mesh->name() : "";
        if (std::find(shapes.begin(), shapes.end(), shape) == shapes.end()) {
            shapes.push_back(shape);
            skins.push_back(n);
        }
    }
    // With a single shape the loop below would say nothing about the other skins.
    ASSERT_GT(skins.size(), 1u);
    for (std::size_t k = 0; k < skins.size(); ++k) {
        const int skin = skins[k];
        testsupport::TempDir data;
        const std::string owned = stored_key::isSkinsUnlocked(skin);
        // The skin is stored as both selected and unlocked, before the session exists, so the game
        // starts with it. The key is held in a named string because c_str() must stay valid during
        // the call.
        testsupport::seedStore(data.path(), {{stored_key::currentSelectedSkin, skin}, {owned.c_str(), 1}});
        app::SessionConfig config;
        config.dataDir = data.path();
        config.analytics = &analytics;
        auto game = std::make_unique<app::Session>(config);
        // Sets kept from the previous skin would hide a cut this one needs.
        engine::physics::clearFractureCache();
        // The counter is a running total, so only its change from before the start counts.
        const std::size_t cutBefore = engine::physics::fractureSetsCut();
        game->start();
        // Through the level's start and the steps that make its pieces.
        for (int i = 0; i < 120; ++i) game->step();
        EXPECT_EQ(engine::physics::fractureSetsCut(), cutBefore) << "skin " << skin << " (" << shapes[k] << ")";
        game.reset();
    }
    engine::physics::clearFractureCache();
}

TEST(FractureBake, TheGameWithADamagedBakeSaysSoOnceAndPlaysTheSameLevel) {
    testsupport::TempDir dir;
    const fs::path content = dir.path() / "content";
    fs::copy(CRUMBLO_CONTENT_DIR, content, fs::copy_options::recursive);
    const fs::path bake = content / engine::physics::kFractureBakeFile;
    const std::string bytes = testsupport::readAll(bake);
    // Keeps the first third of the bytes, so the file is there but cut short.
    writeFile(bake, bytes.substr(0, bytes.size() / 3));
    // Both runs use the same level, the same seed and a new data folder of their own, so the bake
    // is the only difference between them.
    auto play = [&](const fs::path& contentDir, const std::string& name) {
        fs::create_directories(dir.path() / name);
        return testsupport::runCrumblo({"--headless", "--autoplay", "1", "--seed", "4", "--content", contentDir.string(),
                                        "--data-dir", (dir.path() / name).string()},
                                       dir.path() / name);
    };
    const auto damaged = play(content, "damaged");
    const auto shipped = play(CRUMBLO_CONTENT_DIR, "shipped");
    ASSERT_EQ(damaged.exitCode, 0) << damaged.err;
    ASSERT_EQ(shipped.exitCode, 0) << shipped.err;
    // Equal output means that falling back to cutting does not change how the level plays.
    EXPECT_EQ(damaged.out, shipped.out) << "the pieces cut at run time are the baked ones";
    const auto lines = damaged.errLines();
    // Exactly one line may name the file: none would hide the damage, and more would repeat it.
    ASSERT_EQ(std::count_if(lines.begin(), lines.end(), [&](const std::string& l) { return l.find(bake.string()) != std::string::npos; }), 1)
        << damaged.err;
    // An intact bake must not be mentioned at all.
    EXPECT_EQ(shipped.err.find("fracture bake"), std::string::npos) << shipped.err;
}

}  // namespace
