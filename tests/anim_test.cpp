// Animation: a controller's entry state, transitions by priority, the
// crossfade, root motion; broken animator files refused at their field; the
// shipped rival and dancer controllers; figures that recolour alone, batch
// together and carry their hats.
#include <cmath>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/session.hpp"
#include "engine/anim/anim.hpp"
#include "engine/anim/controller.hpp"
#include "engine/content/library.hpp"
#include "engine/core/object.hpp"
#include "engine/core/world.hpp"
#include "engine/render/render.hpp"
#include "game/register_types.hpp"
#include "game_support.hpp"

namespace {

namespace fs = std::filesystem;
using namespace engine;
using namespace engine::anim;

// Takes animation from JSON text to drawn instances. Most tests write clip and controller files to
// a temporary folder, load them into a library and hand the controller to an Animator; others load
// the shipped content or build figures directly. Setting a parameter only records a wish: the
// state, pose and position follow when the world runs a frame, so tests set parameters, step, then
// read. Time advances by this fixed step and not by a clock, which makes frame counts and
// tolerances predictable.
constexpr float kFrame = 1.0f / 60.0f;

// Creates the missing parent folders first, since opening a stream does not, and replaces the text
// of a file already there.
void writeFile(const fs::path& p, const std::string& text) {
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary | std::ios::trunc) << text;
}

// "still" rests; "up" holds the right arm straight out sideways (90 degrees).
const char* kClips = R"({"clips": {
  "still": {"length": 1, "joints": {"upperArmR": [[0, 0, 0, 0]]}},
  "up": {"length": 1, "joints": {"upperArmR": [[0, 0, 0, 90]]}}}})";

// "b" raises the arm and wins over "a", which walks along the object's own x.
const char* kController = R"({"parameters": ["a", "b"], "entry": "rest",
  "states": {"rest": {"clip": "still"}, "raised": {"clip": "up", "loop": false},
             "walk": {"clip": "still", "rootMotion": [1, 0, 0]}},
  "transitions": [{"to": "raised", "all": ["b"], "blend": 0.5},
                  {"to": "walk", "all": ["a"], "none": ["b"]},
                  {"to": "rest", "none": ["a", "b"], "blend": 0.2}]})";

// Returns the loader's error lines, so an empty list means success. The controller is found as
// "test", after its file name. Callers pass a root folder called "content" where they check
// messages, because the expected paths begin with that name.
std::vector<std::string> loadInto(ControllerLibrary& lib, const fs::path& root, const std::string& controller,
                                  const std::string& clips = kClips) {
    writeFile(root / "animators" / "clips" / "test.json", clips);
    writeFile(root / "animators" / "test.json", controller);
    return lib.loadDirectory(root);
}

// The angle of the whole rotation whatever its axis, so it tells how far the arm has turned but
// not to which side.
float armAngle(const Animator& a) { return glm::degrees(glm::angle(a.pose().rotations[kUpperArmR])); }

class AnimatorTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Fatal if the test data itself does not load, so no test runs on an animator without its
        // controller.
        ASSERT_EQ(loadInto(lib, dir.path() / "content", kController), std::vector<std::string>{});
        object = &world.createObject("Walker");
        animator = &object->addComponent<Animator>();
        animator->useController(lib.find("test"));
    }
    // Rounds to whole frames, as 0.25 s divided by the step may come out just below 15 and a plain
    // cast would then lose a frame.
    void run(float seconds) {
        for (int i = 0; i < static_cast<int>(std::lround(seconds / kFrame)); ++i) world.frame(kFrame);
    }
    testsupport::TempDir dir;
    // Declared before the world so that it is destroyed after it: the animators go before the
    // controllers they were given.
    ControllerLibrary lib;
    World world;
    Object* object = nullptr;
    Animator* animator = nullptr;
};

TEST_F(AnimatorTest, StartsInTheEntryStateWithEveryParameterFalse) {
    EXPECT_EQ(animator->stateName(), "rest");
    EXPECT_TRUE(animator->trueParameters().empty());
    run(0.5f);
    EXPECT_EQ(animator->stateName(), "rest");
    EXPECT_NEAR(armAngle(*animator), 0.0f, 0.01f);
}

TEST_F(AnimatorTest, ABlendPassesBetweenThePosesAndEndsOnTheTarget) {
    animator->SetBool("b", true);
    // 15 of the 30 frames of the 0.5 s blend, so progress is about 0.5. The tolerance of 0.04
    // allows for one frame more or less, which is 0.033.
    run(0.25f);
    EXPECT_EQ(animator->stateName(), "raised");
    EXPECT_NEAR(animator->blendProgress(), 0.5f, 0.04f);
    EXPECT_GT(armAngle(*animator), 30.0f);
    EXPECT_LT(armAngle(*animator), 60.0f) << "halfway through the blend lies between rest and raised";
    // 18 more frames make 33, past the 30 of the blend, so nothing of the rest pose may remain.
    run(0.3f);
    EXPECT_NEAR(armAngle(*animator), 90.0f, 0.01f) << "after the blend time the pose is the target's";
    // Back to rest, crossfading from what is shown.
    animator->SetBool("b", false);
    // Halfway through the 0.2 s blend to rest. The state name is already the target's while the
    // arm is still well up, so the name tells where the animator is heading and not what is fully
    // shown.
    run(0.1f);
    EXPECT_EQ(animator->stateName(), "rest");
    EXPECT_GT(armAngle(*animator), 20.0f);
    run(0.2f);
    EXPECT_NEAR(armAngle(*animator), 0.0f, 0.01f);
}

TEST_F(AnimatorTest, TheFirstTransitionThatHoldsWins) {
    animator->SetBool("a", true);
    animator->SetBool("b", true);
    run(0.1f);
    EXPECT_EQ(animator->stateName(), "raised") << "b is written first";
    // The transitions in this controller name no "from" state, so they apply from whichever state
    // is current. One frame is enough to leave "raised" for "walk", and one more to go back.
    animator->SetBool("b", false);
    run(kFrame);
    EXPECT_EQ(animator->stateName(), "walk");
    animator->SetBool("b", true);
    run(kFrame);
    EXPECT_EQ(animator->stateName(), "raised");
}

TEST_F(AnimatorTest, RootMotionMovesTheObjectAlongItsOwnAxes) {
    object->setLocalEulerAngles(Vec3(0, 90, 0));  // its own +x is the world's -z
    animator->SetBool("a", true);
    // The transition to "walk" has no blend, so 60 frames at 1 unit per second cover about 1 unit.
    // The 0.03 tolerance is a little under two frames of travel.
    run(1.0f);
    EXPECT_NEAR(object->position().x, 0.0f, 1e-3f);
    EXPECT_NEAR(object->position().z, -1.0f, 0.03f);
    animator->SetBool("a", false);
    // Speed falling evenly from 1 to 0 over 0.2 s adds about 0.1, taking z to about -1.1. A walk
    // cut off at once would stay near -1 and fail the -1.05 limit. At 0.25 s the blend is over, so
    // the position must then hold still.
    run(0.25f);  // the walk's speed fades out with the blend to rest
    const Vec3 stopped = object->position();
    EXPECT_LT(stopped.z, -1.05f);
    run(0.5f);
    EXPECT_NEAR(glm::distance(object->position(), stopped), 0.0f, 1e-5f) << "rest has no root motion";
}

// Broken files: one line naming the file and the field.
struct BrokenCase {
    const char* name;
    std::string controller;
    std::string clips;
    // Pieces that must all occur in the first error line; the rest of its wording is left free.
    std::vector<std::string> fragments;
};

// Changes the first match only. A pattern that is not found fails the test, because the text would
// otherwise stay valid and the case would no longer test what its name says.
std::string replaced(std::string text, const std::string& from, const std::string& to) {
    const auto at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    return at == std::string::npos ? text : text.replace(at, from.size(), to);
}

TEST(AnimatorContent, EachBrokenFileIsOneLineNamingItsField) {
    const std::string c = kController, k = kClips;
    const std::string ctrl = "content/animators/test.json", clip = "content/animators/clips/test.json";
    // Each case breaks one spot in otherwise valid files, so the first error must come from that
    // spot. Transitions and keys count from 0: "transition 1" is the one to "walk". In the last
    // case the clip is 1 s long and its second key is at 2 s.
    const std::vector<BrokenCase> cases = {
        {"unknown parameter", replaced(c, R"("none": ["b"])", R"("none": ["c"])"), k,
         {ctrl, "transition 1, field \"none\"", "unknown parameter \"c\""}},
        {"unknown state", replaced(c, R"("to": "walk")", R"("to": "run")"), k,
         {ctrl, "transition 1, field \"to\"", "unknown state \"run\""}},
        {"unknown from state", replaced(c, R"({"to": "walk")", R"({"from": "jog", "to": "walk")"), k,
         {ctrl, "transition 1, field \"from\"", "unknown state \"jog\""}},
        {"unknown clip", replaced(c, R"("clip": "up")", R"("clip": "upp")"), k,
         {ctrl, "state \"raised\", field \"clip\"", "unknown clip \"upp\""}},
        {"missing entry", replaced(c, R"("entry": "rest",)", ""), k, {ctrl, "field \"entry\"", "entry state"}},
        {"entry names no state", replaced(c, R"("entry": "rest")", R"("entry": "resting")"), k,
         {ctrl, "field \"entry\"", "unknown state \"resting\""}},
        {"negative blend", replaced(c, R"("blend": 0.5)", R"("blend": -1)"), k,
         {ctrl, "transition 0, field \"blend\"", "0 or more"}},
        {"root motion not a vector", replaced(c, R"("rootMotion": [1, 0, 0])", R"("rootMotion": [1, 0])"), k,
         {ctrl, "state \"walk\", field \"rootMotion\"", "3 numbers"}},
        {"unknown joint", c, replaced(k, R"({"upperArmR": [[0, 0, 0, 90]]})", R"({"upperArmX": [[0, 0, 0, 90]]})"),
         {clip, "clip \"up\", joint \"upperArmX\"", "unknown joint"}},
        {"key not a number", c, replaced(k, "[[0, 0, 0, 90]]", R"([[0, 0, "a", 90]])"),
         {clip, "clip \"up\", joint \"upperArmR\", key 0", "expected a number"}},
        {"times falling", c, replaced(k, "[[0, 0, 0, 90]]", "[[0.5, 0, 0, 90], [0.2, 0, 0, 0]]"),
         {clip, "key 1", "the times must rise"}},
        {"key after the end", c, replaced(k, "[[0, 0, 0, 90]]", "[[0, 0, 0, 90], [2, 0, 0, 0]]"),
         {clip, "clip \"up\", field \"length\"", "after the end"}},
    };
    for (const BrokenCase& bc : cases) {
        SCOPED_TRACE(bc.name);
        testsupport::TempDir dir;
        // A fresh library and folder for each case, so nothing loaded by an earlier case can
        // satisfy or upset a later one.
        ControllerLibrary lib;
        const auto lines = loadInto(lib, dir.path() / "content", bc.controller, bc.clips);
        // Fatal, since front() on an empty list is undefined.
        ASSERT_FALSE(lines.empty()) << "loaded";
        const std::string& line = lines.front();
        EXPECT_EQ(line.find('\n'), std::string::npos) << line;
        for (const auto& f : bc.fragments) EXPECT_NE(line.find(f), std::string::npos) << "no " << f << " in: " << line;
    }
}

TEST(AnimatorContent, AnAnimatorNamingNoControllerFileIsRefusedAtItsField) {
    // The template names its component by a type string, so the types are registered before the
    // content is checked.
    registerAllTypes();
    testsupport::TempDir dir;
    const fs::path root = dir.path() / "content";
    writeFile(root / "templates" / "t.json",
              R"({"templates": [{"name": "Walker", "children": [{"name": "Body", "components": [{"type": "Animator", "controller": "nobody"}]}]}]})");
    const auto lines = content::validateDirectory(root);
    // Exactly one line, which must lead from the file through the object path and the component
    // down to the field.
    ASSERT_EQ(lines.size(), 1u);
    for (const char* f : {"content/templates/t.json", "object \"Walker/Body\"", "component \"Animator\"", "field \"controller\"",
                          "unknown controller \"nobody\""})
        EXPECT_NE(lines[0].find(f), std::string::npos) << "no " << f << " in: " << lines[0];
}

TEST(AnimatorContent, ABrokenControllerIsOneLineNotOneMorePerAnimator) {
    registerAllTypes();
    testsupport::TempDir dir;
    const fs::path root = dir.path() / "content";
    // Loads the faulty file into the shared library that controllers() returns; its error lines
    // are not needed here, as validation below reports the fault again.
    loadInto(controllers(), root, replaced(kController, R"("to": "walk")", R"("to": "run")"));
    writeFile(root / "templates" / "t.json",
              R"({"templates": [{"name": "Walker", "components": [{"type": "Animator", "controller": "test"}]}]})");
    const auto lines = content::validateDirectory(root);
    // The template refers to this controller by a name that did not load. Reporting that too would
    // give a second line for the same mistake, like the "unknown controller" of the test above.
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("content/animators/test.json: transition 1, field \"to\""), std::string::npos) << lines[0];
}

TEST(AnimatorContent, TwoClipsOfOneNameAreRefusedNamingTheFirstFile) {
    testsupport::TempDir dir;
    const fs::path root = dir.path() / "content";
    // This file is written before loadInto adds test.json, and its name also sorts first. It
    // leaves out "length", which is allowed.
    writeFile(root / "animators" / "clips" / "more.json", R"({"clips": {"up": {"joints": {"head": [[0, 10, 0, 0]]}}}})");
    ControllerLibrary lib;
    const auto lines = loadInto(lib, root, kController);
    // One line also shows that the controller still finds a clip called "up": refusing the second
    // does not take away the first.
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("content/animators/clips/test.json: clip \"up\": this name is already the name of a clip in "
                            "content/animators/clips/more.json"),
              std::string::npos)
        << lines[0];
}

// The shipped controllers: the parameters the characters set and who wins.
class AnimShippedControllers : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(lib.loadDirectory(app::defaultContentDir()), std::vector<std::string>{}); }
    // Uses a new object for each call, so no state carries over from an earlier case. The
    // parameters are set together before the first frame, so the outcome rests on the controller's
    // priorities and not on the order of the calls.
    std::string stateAfter(const char* controller, std::initializer_list<const char*> on) {
        Animator& a = world.createObject("C").addComponent<Animator>();
        a.useController(lib.find(controller));
        for (const char* p : on) a.SetBool(p, true);
        // A few frames are enough, because the state name changes when a transition starts and not
        // when its blend ends.
        for (int i = 0; i < 3; ++i) world.frame(kFrame);
        return std::string(a.stateName());
    }
    ControllerLibrary lib;
    World world;
};

TEST_F(AnimShippedControllers, AKnockedRivalStaysDownUntilItDances) {
    Animator& a = world.createObject("Rival").addComponent<Animator>();
    a.useController(lib.find("rival"));
    // Walks first, so the knock is entered from a walking state and there is a pose to fall back
    // to once "dead" is cleared.
    a.SetBool("left", true);
    world.frame(kFrame);
    a.SetBool("left", false);
    a.SetBool("dead", true);
    for (int i = 0; i < 30; ++i) world.frame(kFrame);
    a.SetBool("dead", false);  // half a second later the knock is over
    // All parameters are false during this half second. The rival must stay down, so the end of
    // the knock alone may not trigger a transition back to walking.
    for (int i = 0; i < 30; ++i) world.frame(kFrame);
    EXPECT_EQ(a.stateName(), "knocked");
    a.SetBool("talk", true);
    a.SetBool("dance4", true);
    world.frame(kFrame);
    EXPECT_EQ(a.stateName(), "dance4");
}

TEST_F(AnimShippedControllers, RivalAndDancerDeclareTheirParameters) {
    // Fatal if either is missing, because the lines below dereference both.
    ASSERT_TRUE(lib.find("rival") && lib.find("dancer"));
    // Compared as vectors, so the order of declaration must match as well as the names.
    EXPECT_EQ(lib.find("rival")->parameters, (std::vector<std::string>{"left", "right", "dead", "diveright", "diveleft", "talk",
                                                                        "dance1", "dance2", "dance3", "dance4", "fail1", "fail2"}));
    EXPECT_EQ(lib.find("dancer")->parameters, (std::vector<std::string>{"idledance1", "idledance2", "idledance3", "idledance4",
                                                                         "idledance5", "idledance6", "idledance7", "fallback1",
                                                                         "fallback2"}));
}

TEST_F(AnimShippedControllers, WhichStateWinsWhenSeveralParametersAreTrue) {
    struct Case {
        const char* controller;
        std::initializer_list<const char*> on;
        const char* state;
    };
    // The lists with several names show who wins: a knock beats a dance, a dive beats a walk,
    // "talk" gives way to the dance or fail named with it, and a dancer's fall-back beats its idle
    // dance. Between the two fall-backs the first wins.
    const Case cases[] = {
        {"rival", {"left"}, "walkLeft"},
        {"rival", {"right"}, "walkRight"},
        {"rival", {"talk", "dance3"}, "dance3"},
        {"rival", {"talk", "fail2"}, "fail2"},
        {"rival", {"talk", "dance1", "dead"}, "knocked"},
        {"rival", {"left", "diveleft"}, "diveLeft"},
        {"rival", {}, "walkLeft"},  // the entry; with nothing set a rival keeps its last pose
        {"dancer", {}, "idle"},
        {"dancer", {"idledance2"}, "idledance2"},
        {"dancer", {"idledance2", "fallback2"}, "fallback2"},
        {"dancer", {"fallback1", "fallback2"}, "fallback1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.controller) + " " + std::to_string(c.on.size()));
        EXPECT_EQ(stateAfter(c.controller, c.on), c.state);
    }
}

TEST_F(AnimShippedControllers, ADressedStateShowsAnotherDanceAndKeepsItsOwnStateAndParameters) {
    // Makes dancers that differ only in loopPhase. Returning a reference matters: the test goes on
    // to dress and step the same animators.
    auto dancer = [&](float phase) -> Animator& {
        Animator& a = world.createObject("D").addComponent<Animator>();
        a.useController(lib.find("dancer"));
        a.loopPhase = phase;
        a.SetBool("idledance2", true);
        return a;
    };
    Animator& plain = dancer(0);
    Animator& dressed = dancer(0);
    EXPECT_TRUE(dressed.dressState("idledance2", "idledance5"));
    Animator& ahead = dancer(0.3f);
    // Both names must be known, the state being dressed and the one whose clip it borrows. A
    // refused call returns false and leaves the earlier dressing in place.
    EXPECT_FALSE(dressed.dressState("idledance2", "moonwalk")) << "no such state";
    EXPECT_FALSE(dressed.dressState("tango", "idledance5"));
    for (int i = 0; i < 40; ++i) world.frame(kFrame);  // past the blend into the dance
    for (Animator* a : {&plain, &dressed, &ahead}) {
        EXPECT_EQ(a->stateName(), "idledance2");
        EXPECT_EQ(a->trueParameters(), std::vector<std::string>{"idledance2"});
        // Compared exactly, as all three run the same frames from the start. The phase therefore
        // shifts the point shown in the clip without touching the state's time.
        EXPECT_EQ(a->stateTime(), plain.stateTime()) << "the state's own clock";
    }
    EXPECT_EQ(plain.shownClip(), "idledance2");
    EXPECT_EQ(dressed.shownClip(), "idledance5") << "a refused dressing keeps the last";
    EXPECT_EQ(ahead.shownClip(), "idledance2");
    // Two unit quaternions for the same rotation have a dot product of 1 or -1, hence the absolute
    // value. The limit of 0.9999 means a turn of about 1.6 degrees, so rounding noise does not
    // count as a difference.
    auto differ = [](const Animator& x, const Animator& y) {
        for (int j = 0; j < 15; ++j)
            if (std::abs(glm::dot(x.jointRotation(j), y.jointRotation(j))) < 0.9999f) return true;
        return false;
    };
    EXPECT_TRUE(differ(plain, dressed)) << "another dance";
    EXPECT_TRUE(differ(plain, ahead)) << "the same dance at another point";

    // A fall-back is another state: it shows its own clip.
    dressed.SetBool("fallback1", true);
    for (int i = 0; i < 3; ++i) world.frame(kFrame);
    EXPECT_EQ(dressed.shownClip(), "fallback1");
    // A new controller forgets the dressing.
    dressed.useController(lib.find("dancer"));
    // "fallback1" was still true before the controller was set again and would win over this
    // dance. Seeing the dance's own clip shows that the parameters were cleared along with the
    // dressing.
    dressed.SetBool("idledance2", true);
    for (int i = 0; i < 3; ++i) world.frame(kFrame);
    EXPECT_EQ(dressed.shownClip(), "idledance2");
}

// Figures on the game's camera.
class AnimFigure : public ::testing::Test {
protected:
    // From 11.5 up and 12.5 back, a downward pitch of 41 degrees meets the ground near z = 0.7, so
    // figures placed around the origin are in view.
    void SetUp() override {
        Object& cam = world.createObject("MainCamera");
        cam.tag = "MainCamera";
        cam.setPosition(Vec3(0, 11.5f, -12.5f));
        cam.setEulerAngles(Vec3(41, 0, 0));
        cam.addComponent<render::Camera>();
    }
    Figure& figure(float x) {
        Object& o = world.createObject("Figure");
        o.setPosition(Vec3(x, 0, 0));
        return o.addComponent<Figure>();
    }
    // Builds the frame as it would be drawn and adds one for each opaque instance of exactly this
    // colour. Colours are compared without a tolerance, so pass the very value given to the
    // figure.
    int instancesOf(const Color& c) {
        const render::FrameView& v = frames.build(world, IVec2(540, 960));
        int n = 0;
        for (const render::Batch* b : v.opaque)
            for (const render::Instance& in : b->instances) n += in.color == c;
        return n;
    }
    World world;
    render::FrameBuilder frames;
};

TEST_F(AnimFigure, RecolouringOneFigureLeavesTheOthers) {
    Figure& a = figure(-1);
    // Copied before the recolouring, so both start with the same colour and any sharing between
    // original and copy would show up in the second figure.
    Object& copy = world.instantiate(a.object());
    Figure& b = *copy.getComponent<Figure>();
    const Color before = b.color();
    const Color red(1, 0, 0, 1);
    a.setColor(red);
    world.frame(kFrame);
    EXPECT_EQ(b.color(), before);
    EXPECT_EQ(instancesOf(red), 3) << "one body and two sleeves";
}

TEST_F(AnimFigure, TenFiguresDrawInNoMoreBatchesThanOne) {
    render::NullRenderer renderer;
    figure(0);
    world.frame(kFrame);
    renderer.render(world, IVec2(540, 960), nullptr);
    // Stored as a number now, because the second render below replaces the statistics.
    const int one = renderer.stats().batches;
    EXPECT_GT(renderer.stats().parts, 0);
    // Gives each added figure its own red value and a place from x = -1.5 to 2.5. An unchanged
    // batch count then shows that neither colour nor position splits a batch.
    for (int i = 1; i < 10; ++i) figure(static_cast<float>(i) * 0.5f - 2.0f).setColor(Color(0.1f * i, 0.5f, 0.2f, 1));
    world.frame(kFrame);
    renderer.render(world, IVec2(540, 960), nullptr);
    EXPECT_EQ(renderer.stats().batches, one);
    EXPECT_EQ(renderer.stats().parts, 10 * (renderer.stats().parts / 10));
    EXPECT_LE(one, 3) << "spheres and capsules";
}

TEST_F(AnimFigure, AnAttachmentRidesOnItsJointAsThePoseMoves) {
    testsupport::TempDir dir;
    ControllerLibrary lib;
    ASSERT_EQ(loadInto(lib, dir.path() / "content", kController), std::vector<std::string>{});
    Object& root = world.createObject("Rival");
    Animator& animator = root.addComponent<Animator>();
    animator.useController(lib.find("test"));
    Object& body = world.createObject("ai_character_mesh", &root);
    Figure& f = body.addComponent<Figure>();
    // The tool hangs from the root beside the body and not under the figure, so the attachment has
    // to find the figure's joint from another branch of the tree.
    Object& tools = world.createObject("Tools", &root);
    Object& tool = world.createObject("Tool0", &tools);
    auto& attach = tool.addComponent<JointAttachment>();
    attach.joint = kHandR;
    animator.SetBool("b", true);
    // 40 frames are about 0.67 s, past the 0.5 s blend, so the arm is fully raised.
    for (int i = 0; i < 40; ++i) world.frame(kFrame);
    // The fourth column of a transform matrix holds its translation, here the world position of
    // the joint.
    const Vec3 hand = Vec3(f.jointWorldMatrix(kHandR)[3]);
    EXPECT_NEAR(glm::distance(tool.position(), hand), 0.0f, 1e-4f);
    EXPECT_GT(hand.x, 0.3f) << "the raised arm reaches out to the figure's right";
}

}  // namespace

namespace {

// Joints are posed when asked for and parts when drawn; a reader must never
// see the pose of an earlier frame, whichever joints it asked for before.
TEST_F(AnimFigure, JointsAndDrawnPartsFollowThePoseOfThisFrame) {
    testsupport::TempDir dir;
    ControllerLibrary lib;
    ASSERT_EQ(loadInto(lib, dir.path() / "content", kController), std::vector<std::string>{});
    Object& root = world.createObject("Rival");
    // Away from the origin, so a joint matrix left in the figure's own space would not pass for a
    // world position.
    root.setPosition(Vec3(1, 0, 2));
    Animator& animator = root.addComponent<Animator>();
    animator.useController(lib.find("test"));
    Figure& f = world.createObject("ai_character_mesh", &root).addComponent<Figure>();
    animator.SetBool("b", true);  // the arm rises over the 0.5 s blend: every frame a new pose
    // Works out the hand afresh from the animator's current pose, without asking the figure for
    // its joints, so a stale joint kept by the figure cannot agree with it.
    auto expectedHand = [&] {
        JointMatrices m;
        forwardKinematics(animator.pose(), m);
        return Vec3(f.object().worldMatrix() * m[kHandR][3]);
    };
    Vec3 earlier(0.0f);
    // 20 frames are 0.33 s, inside the 0.5 s blend. Running beyond its end would leave the arm
    // still and break the check that it moves on every frame.
    for (int frame = 0; frame < 20; ++frame) {
        world.frame(kFrame);
        SCOPED_TRACE(frame);
        // On even frames the head is asked for first, so the hand is read from a partly posed
        // figure; on odd frames the hand is the first joint read.
        if (frame % 2 == 0) f.jointMatrix(kHead);  // some joints posed, the arm's not yet
        const Vec3 hand = Vec3(f.jointWorldMatrix(kHandR)[3]);
        EXPECT_NEAR(glm::distance(hand, expectedHand()), 0.0f, 1e-5f);
        // The first frame has no earlier position to compare with.
        if (frame > 0) {
            EXPECT_GT(glm::distance(hand, earlier), 1e-4f) << "the arm moves every frame of the blend";
        }
        earlier = hand;
    }
    // The drawn hand (a sphere 0.02 below the joint) stands where the joint is now.
    const Vec3 drawnHand = Vec3(f.jointWorldMatrix(kHandR) * Vec4(0, -0.02f, 0, 1));
    const render::FrameView& v = frames.build(world, IVec2(540, 960));
    // Counts drawn instances centred at that point. Exactly one rules out a hand left in an old
    // pose, which gives zero, and a hand drawn twice.
    int found = 0;
    for (const render::Batch* b : v.opaque)
        for (const render::Instance& in : b->instances) found += glm::distance(Vec3(in.model[3]), drawnHand) < 1e-4f;
    EXPECT_EQ(found, 1) << "the right hand's sphere, drawn in this frame's pose";
}

}  // namespace
