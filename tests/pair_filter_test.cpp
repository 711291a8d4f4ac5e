// The pre-tests that let a pair skip its contact test must never skip a
// pair that touches: checked against Bullet's own distance between the
// shapes, over many poses of a coin and a shard (and two shards) near each
// other.
#include <gtest/gtest.h>

#include <BulletCollision/NarrowPhaseCollision/btGjkEpaPenetrationDepthSolver.h>
#include <BulletCollision/NarrowPhaseCollision/btGjkPairDetector.h>
#include <BulletCollision/NarrowPhaseCollision/btPointCollector.h>
#include <BulletCollision/NarrowPhaseCollision/btVoronoiSimplexSolver.h>

#include <memory>
#include <random>

#include "engine/physics/fracture.hpp"
#include "engine/physics/physics_internal.hpp"
#include "engine/render/mesh.hpp"

namespace {

using engine::physics::Internals;

// The distance between the two shapes with their rounding (negative: they overlap).
btScalar distanceBetween(const btCollisionObject& a, const btCollisionObject& b) {
    btVoronoiSimplexSolver simplex;
    btGjkEpaPenetrationDepthSolver epa;
    const auto* ca = static_cast<const btConvexShape*>(a.getCollisionShape());
    const auto* cb = static_cast<const btConvexShape*>(b.getCollisionShape());
    btGjkPairDetector gjk(ca, cb, &simplex, &epa);
    btGjkPairDetector::ClosestPointInput input;
    input.m_transformA = a.getWorldTransform();
    input.m_transformB = b.getWorldTransform();
    btPointCollector out;
    gjk.getClosestPoints(input, out, nullptr);
    return out.m_hasResult ? out.m_distance : btScalar(1e30);
}

btTransform randomPose(std::mt19937& rng, float reach) {
    std::uniform_real_distribution<float> at(-reach, reach), unit(-1.0f, 1.0f);
    btQuaternion q(unit(rng), unit(rng), unit(rng), unit(rng) + 1.5f);
    q.normalize();
    return btTransform(q, btVector3(at(rng), at(rng), at(rng)));
}

struct PreTestCase {
    const char* name;
    bool shardAgainstShard;  // else a coin against a shard
    int skipsOneIn;          // of the pairs apart that the boxes cannot tell, at least one in this many are skipped
};

class PlanesPreTest : public ::testing::TestWithParam<PreTestCase> {};

TEST_P(PlanesPreTest, SkipsOnlyPairsThatStandApartAndManyOfThose) {
    const engine::physics::Settings settings;
    const engine::render::MeshPtr sphere = engine::render::meshes().find("sphere");
    ASSERT_TRUE(sphere);
    // Shards of a pot, as a break makes them.
    const auto set = engine::physics::makeFractureSet(sphere->data(), glm::scale(engine::Mat4(1.0f), engine::Vec3(0.86f, 0.8f, 0.86f)), 8, 11);
    ASSERT_GE(set.pieces.size(), 2u);
    auto shardA = Internals::meshShape(*set.pieces[0].mesh, true, engine::Vec3(1.0f), settings);
    auto shardB = Internals::meshShape(*set.pieces[1].mesh, true, engine::Vec3(1.0f), settings);
    ASSERT_TRUE(engine::physics::planesOf(*shardA)) << "a convex mesh collider's hull knows its faces";
    btCylinderShape coin(btVector3(0.16f, 0.016f, 0.16f));
    coin.setMargin(0.0048f);

    btCollisionObject a, b;
    a.setCollisionShape(shardA.get());
    b.setCollisionShape(GetParam().shardAgainstShard ? static_cast<btCollisionShape*>(shardB.get()) : &coin);
    std::mt19937 rng(7);
    int boxesOverlapButApart = 0, skipped = 0;
    for (int i = 0; i < 4000; ++i) {
        a.setWorldTransform(randomPose(rng, 0.1f));
        b.setWorldTransform(randomPose(rng, 0.35f));
        const btScalar d = distanceBetween(a, b);
        const bool apart = engine::physics::planesApart(a, b);
        if (apart) {
            EXPECT_GT(d, 0.0f) << "pose " << i << ": the pre-test skips a pair " << -d << " m deep in contact";
        }
        if (!engine::physics::boxesApart(a, b) && d > gContactBreakingThreshold) {
            ++boxesOverlapButApart;
            if (apart) ++skipped;
        }
    }
    ASSERT_GT(boxesOverlapButApart, 100);
    EXPECT_GT(skipped, boxesOverlapButApart / GetParam().skipsOneIn) << "the planes spare few of the tests the boxes cannot";
}

INSTANTIATE_TEST_SUITE_P(Pairs, PlanesPreTest,
                         ::testing::Values(PreTestCase{"CoinAndShard", false, 3}, PreTestCase{"TwoShards", true, 10}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(PlanesPreTestShapes, ShapesWithoutFacesAreNeverSkipped) {
    btSphereShape ball(0.2f);
    btBoxShape box(btVector3(0.2f, 0.2f, 0.2f));
    btCollisionObject a, b;
    a.setCollisionShape(&ball);
    b.setCollisionShape(&box);
    b.setWorldTransform(btTransform(btQuaternion::getIdentity(), btVector3(3, 0, 0)));
    EXPECT_FALSE(engine::physics::planesApart(a, b)) << "only hulls with face planes take this test";
}

}  // namespace
