// The engine core: the frame order, the component lifecycle, removal,
// template copies, the one-instance lookup and handles, scenes, timed
// routines, the fixed physics step and the random generator.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/core/log.hpp"
#include "engine/core/random.hpp"
#include "engine/core/world.hpp"

namespace {

using engine::Component;
using engine::Object;
using engine::Quat;
using engine::Ref;
using engine::Routine;
using engine::RoutineHandle;
using engine::Vec3;
using engine::World;

// Default length of a test frame. Expected frame counts below rest on it: half a second of
// unscaled time is 30 of these.
constexpr float kFrame = 1.0f / 60.0f;

// What happened, in order, as "label.callback".
std::vector<std::string> g_events;
// One global list takes the events of components, hooks and routines alike, so a single comparison
// shows how they interleave, which a list for each component could not.
void note(const std::string& what) { g_events.push_back(what); }

// Records every callback under its label (physics steps only when asked,
// since they depend on how the frame times add up); runs `onFrameDo` in its
// frame step.
struct Recorder : Component {
    std::string label;
    bool notePhysics = false;
    // Runs after the frame event is noted, so whatever it causes appears in the list behind this
    // component's own ".frame". The same holds for onStartDo and ".start".
    std::function<void(Recorder&)> onFrameDo;
    std::function<void(Recorder&)> onStartDo;
    explicit Recorder(std::string l = "?") : label(std::move(l)) {}

    void onCreate() override { note(label + ".create"); }
    void onEnable() override { note(label + ".enable"); }
    void onDisable() override { note(label + ".disable"); }
    void onStart() override {
        note(label + ".start");
        if (onStartDo) onStartDo(*this);
    }
    void onFrame() override {
        note(label + ".frame");
        if (onFrameDo) onFrameDo(*this);
    }
    void onPhysicsStep() override {
        if (notePhysics) note(label + ".physics");
    }
    void onLateFrame() override { note(label + ".late"); }
    void onDestroy() override { note(label + ".destroy"); }
};

// The engine modules' hooks, recorded.
struct RecordingHooks : engine::FrameHooks {
    void onInput(World&) override { note("input"); }
    void onSimulate(World&, float) override { note("simulate"); }
    void onTween(World&, float) override { note("tween"); }
    void onRender(World&) override { note("render"); }
};

// A host for routines with no callbacks of its own.
struct Host : Component {};

// Sets a flag when the routine's frame is destroyed (it ended or was stopped).
struct Guard {
    // Not owned. The flag has to outlive the routine's frame, because the destructor writes
    // through this pointer whenever the routine ends, which may be as late as the end of the
    // world.
    bool* gone;
    explicit Guard(bool* g) : gone(g) {}
    // A copy would set the flag when it died, while the routine was still alive, so copying is
    // ruled out.
    Guard(const Guard&) = delete;
    ~Guard() { *gone = true; }
};

// Gives each test its own world, an empty event list and a log capture. Tests act on the world,
// run whole frames and compare the events gathered in between.
class CoreTest : public ::testing::Test {
protected:
    // The list is global and outlives the fixture. TearDown runs before the world member is
    // destroyed, so clearing here also drops whatever was noted after the previous test's
    // TearDown.
    void SetUp() override { g_events.clear(); }
    void TearDown() override { g_events.clear(); }

    void frames(int n, float dt = kFrame) {
        for (int i = 0; i < n; ++i) world.frame(dt);
    }
    // Hands over the events and leaves the list empty, so each comparison covers only what
    // happened since the last call. A call whose result is ignored serves to discard events a test
    // does not care about.
    std::vector<std::string> take() {
        std::vector<std::string> e;
        e.swap(g_events);
        return e;
    }

    // Members are destroyed in reverse order. Being declared first, the capture is in place before
    // the world is made and still there while the world is torn down.
    engine::log::Capture logged;
    bool routineGone = false;  // outlives the world, for routines it ends
    // Has to stay behind routineGone: it is then destroyed first, and a Guard released along with
    // it still writes to a living flag.
    World world;
};

using Events = std::vector<std::string>;

// ---------------------------------------------------------------------------
// The frame order and the lifecycle

Routine noteAcrossAFrame(std::string label) {
    // The label is a by-value parameter because it is used again after the wait. The coroutine
    // keeps its own copy, while a reference to the caller's temporary would dangle by the time the
    // routine resumes.
    note(label + ".routine-begin");
    co_await engine::nextFrame();
    note(label + ".routine");
}

// Three frames pin the order. In the first the components start, in the second a physics step and
// the resumed routine join in and B is removed, and the third shows the frame without B.
TEST_F(CoreTest, FrameRunsEveryPhaseInItsOrder) {
    RecordingHooks hooks;
    world.addHooks(&hooks);
    auto& a = world.createObject("A").addComponent<Recorder>("A");
    auto& b = world.createObject("B").addComponent<Recorder>("B");
    a.notePhysics = b.notePhysics = true;
    // Started from onStart, the routine runs to its first wait inside the start phase, hence
    // "A.routine-begin" between "A.start" and "B.start". Its second half comes one frame later,
    // after the frame callbacks and before the late ones.
    a.onStartDo = [](Recorder& self) { self.startRoutine(noteAcrossAFrame("A")); };
    EXPECT_EQ(take(), (Events{"A.create", "A.enable", "B.create", "B.enable"})) << "at once, on an active object";

    // 0.02 s: one physics step per frame. New components have no physics step
    // before they have started.
    world.frame(0.02f);
    // Both starts come before either frame callback, so a component's onFrame can count on the
    // onStart of others that were added before the frame.
    EXPECT_EQ(take(), (Events{"input", "simulate", "A.start", "A.routine-begin", "B.start", "A.frame", "B.frame",
                              "A.late", "B.late", "tween", "render"}));

    Object& bObject = b.object();
    // A runs before B and asks for B's removal first, yet B still gets its frame and late
    // callbacks in this frame. Its disable and destroy follow only after the render hook.
    a.onFrameDo = [&](Recorder& self) {
        self.world().destroy(bObject);
        self.onFrameDo = nullptr;
    };
    world.frame(0.02f);
    EXPECT_EQ(take(), (Events{"input", "A.physics", "B.physics", "simulate", "A.frame", "B.frame", "A.routine",
                              "A.late", "B.late", "tween", "render", "B.disable", "B.destroy"}))
        << "a removal asked for in the frame step happens after render";

    world.frame(0.02f);
    EXPECT_EQ(take(), (Events{"input", "A.physics", "simulate", "A.frame", "A.late", "tween", "render"}));
    // The hooks are a local of the test and die before the fixture's world does, so the world must
    // let go of the pointer here.
    world.removeHooks(&hooks);
}

TEST_F(CoreTest, LifecycleFollowsActivationAndEnabling) {
    Object& parent = world.createObject("P");
    // The parent is switched off before the child gets its component. On an active object create
    // and enable would run at once inside addComponent, and there would be nothing to hold back.
    parent.setActive(false);
    Object& child = world.createObject("C", &parent);
    auto& r = child.addComponent<Recorder>("C");
    EXPECT_FALSE(child.activeInHierarchy());
    EXPECT_TRUE(child.activeSelf());
    EXPECT_TRUE(take().empty()) << "nothing runs under an inactive parent";

    parent.setActive(true);
    EXPECT_TRUE(child.activeInHierarchy());
    EXPECT_EQ(take(), (Events{"C.create", "C.enable"}));
    frames(1);
    EXPECT_EQ(take(), (Events{"C.start", "C.frame", "C.late"}));

    // Activation changes are heard at once, without a frame in between. The child's own flag is
    // untouched; it goes quiet because an ancestor is off.
    parent.setActive(false);
    EXPECT_EQ(take(), (Events{"C.disable"}));
    frames(1);
    EXPECT_TRUE(take().empty());
    parent.setActive(true);
    frames(1);
    EXPECT_EQ(take(), (Events{"C.enable", "C.frame", "C.late"})) << "created and started once only";

    // Disabling a component silences its callbacks while its object stays active. The only event
    // is the disable itself, and the frame run afterwards adds none.
    r.setEnabled(false);
    EXPECT_FALSE(r.isActiveAndEnabled());
    frames(1);
    EXPECT_EQ(take(), (Events{"C.disable"}));
    r.setEnabled(true);
    EXPECT_EQ(take(), (Events{"C.enable"}));

    // A component that starts disabled is created but not started until enabled.
    auto& d = world.createObject("D").addComponent<Recorder>("D");
    take();
    // E joins the object that already holds D, and D is disabled before its first frame. D has
    // therefore had create and enable but no start, while E beside it starts as usual.
    d.object().addComponent<Recorder>("E");
    d.setEnabled(false);
    frames(1);
    EXPECT_EQ(take(), (Events{"E.create", "E.enable", "D.disable", "E.start", "C.frame", "E.frame", "C.late", "E.late"}));
    d.setEnabled(true);
    frames(1);
    // D was added before E but now runs after it: the order within a phase is not simply the order
    // in which components were added. C, started earlier, still comes first.
    EXPECT_EQ(take(), (Events{"D.enable", "D.start", "C.frame", "E.frame", "D.frame", "C.late", "E.late", "D.late"}));
}

// Create and enable run inside addComponent, in the middle of A's frame step, but N gets neither a
// frame nor a late callback in that frame. Its start opens the next one, so no callback of the
// frame loop reaches a component before onStart.
TEST_F(CoreTest, ComponentAddedInAFrameStepStartsInTheNextFrame) {
    auto& a = world.createObject("A").addComponent<Recorder>("A");
    frames(1);
    take();
    a.onFrameDo = [](Recorder& self) {
        self.object().addComponent<Recorder>("N");
        self.onFrameDo = nullptr;
    };
    frames(1);
    EXPECT_EQ(take(), (Events{"A.frame", "N.create", "N.enable", "A.late"}));
    frames(1);
    EXPECT_EQ(take(), (Events{"N.start", "A.frame", "N.frame", "A.late", "N.late"}));
}

// ---------------------------------------------------------------------------
// Removal

TEST_F(CoreTest, RemovalWaitsForTheEndOfTheFrameAndChildrenKeepTheirIndices) {
    Object& p = world.createObject("P");
    Object& c0 = world.createObject("c0", &p);
    Object& c1 = world.createObject("c1", &p);
    Object& c2 = world.createObject("c2", &p);
    Object& grandchild = world.createObject("g", &c1);
    auto& rec = grandchild.addComponent<Recorder>("g");
    // Three kinds of handle into one subtree: to the object that is removed, to an object below
    // it, and to a component on that lower object. Each has to read empty once the subtree is
    // gone, though only the top was named in the removal.
    Ref<Object> r1(&c1), rg(&grandchild);
    Ref<Recorder> rr(&rec);
    frames(1);
    take();

    world.destroy(c1);
    world.destroy(c1);  // asking twice is harmless
    // Until the frame ends the tree looks as if nothing had been asked for. Code that walks
    // children by index in the same frame neither skips one nor meets a gap: c1 is still at 1 and
    // c2 at 2.
    EXPECT_EQ(p.childCount(), 3u);
    EXPECT_EQ(p.child(1), &c1);
    EXPECT_EQ(c2.siblingIndex(), 2u);
    EXPECT_EQ(world.findObject("P/c1/g"), &grandchild);
    EXPECT_TRUE(r1 && rg && rr);

    frames(1);
    EXPECT_EQ(take(), (Events{"g.frame", "g.late", "g.disable", "g.destroy"}));
    // Only now do the indices close up: c2 moves from 2 to 1. An index kept from before a frame's
    // end may name another child afterwards.
    EXPECT_EQ(p.childCount(), 2u);
    EXPECT_EQ(p.child(0), &c0);
    EXPECT_EQ(p.child(1), &c2);
    EXPECT_EQ(c2.siblingIndex(), 1u);
    EXPECT_EQ(world.findObject("P/c1"), nullptr);
    EXPECT_FALSE(r1) << "handles to the removed subtree read empty";
    EXPECT_FALSE(rg);
    EXPECT_FALSE(rr);
    EXPECT_EQ(r1.get(), nullptr);
}

// Counts frames until a delayed removal takes effect and compares them with the game time that has
// passed at the beginning of each frame.
TEST_F(CoreTest, DelayedRemovalCountsScaledGameTime) {
    struct Case {
        float delay, timeScale;
        int framesToGo;  // the frame at whose end the object is gone
    };
    // The first frame begins at game time 0, so frame k begins at (k - 1) / 60 times the scale.
    // For 0.5 s at scale 1, k - 1 must be 30, which gives frame 31. At scale 0.5 it is 61 and at
    // scale 2 it is 16. No delay means the end of the very next frame.
    const Case cases[] = {{0.0f, 1.0f, 1}, {0.5f, 1.0f, 31}, {0.5f, 0.5f, 61}, {0.5f, 2.0f, 16}, {0.2f, 1.0f, 13}};
    for (const Case& c : cases) {
        SCOPED_TRACE("delay " + std::to_string(c.delay) + " at time scale " + std::to_string(c.timeScale));
        // A world of its own for each case, so that game time begins at 0 again and the frame
        // counts do not depend on the cases before.
        World w;
        w.time().timeScale = c.timeScale;
        Object& o = w.createObject("Doomed");
        Ref<Object> ref(&o);
        w.destroy(o, c.delay);
        int frame = 0;
        // The bound turns a removal that never comes into a failed comparison instead of an
        // endless loop. The reference o is used only while the handle still reads as filled.
        while (ref && frame < 200) {
            EXPECT_EQ(w.findObject("Doomed"), &o);
            w.frame(kFrame);
            ++frame;
        }
        EXPECT_EQ(frame, c.framesToGo);
    }
}

TEST_F(CoreTest, RemovingComponentsAndRemovalsFromOnDestroy) {
    Object& o = world.createObject("O");
    auto& keep = o.addComponent<Recorder>("keep");
    auto& drop = o.addComponent<Recorder>("drop");
    Object& other = world.createObject("Other");
    other.addComponent<Recorder>("other");
    Ref<Object> otherRef(&other);
    // Removing "drop" removes Other too, from its onDestroy: in the same pass.
    struct Chain : Component {
        // A handle and not a pointer: the target may have been removed earlier, and get() then
        // gives null and nothing is asked for.
        Ref<Object> next;
        void onDestroy() override {
            if (Object* n = next.get()) world().destroy(*n);
        }
    };
    // The link sits on O itself. Removing the component "drop" leaves Other alone, as the next
    // frame's "other.frame" shows; Other goes only when O is removed and this component hears its
    // destroy.
    o.addComponent<Chain>().next = otherRef;
    frames(1);
    take();

    // Removes one component and leaves its object in place. The count of 3 is keep, drop and the
    // link; after the frame keep and the link remain, in their old order.
    world.destroy(drop);
    EXPECT_EQ(o.components().size(), 3u) << "still there until the end of the frame";
    frames(1);
    EXPECT_EQ(take(), (Events{"keep.frame", "drop.frame", "other.frame", "keep.late", "drop.late", "other.late",
                              "drop.disable", "drop.destroy"}));
    ASSERT_EQ(o.components().size(), 2u);
    EXPECT_EQ(o.components()[0].get(), &keep);

    world.destroy(o);
    frames(1);
    // O is asked for and Other is not, yet Other's disable and destroy end the same frame's list:
    // a removal asked for from onDestroy does not wait for another frame.
    EXPECT_EQ(take(), (Events{"keep.frame", "other.frame", "keep.late", "other.late", "keep.disable", "keep.destroy",
                              "other.disable", "other.destroy"}));
    EXPECT_FALSE(otherRef);
    EXPECT_TRUE(world.roots().empty());
}

// Destroy pairs with create. A component added under an inactive object has had no onCreate, so
// onDestroy is not called either; code in onDestroy may rely on what onCreate set up.
TEST_F(CoreTest, ComponentsNeverCreatedHearNoDestroy) {
    Object& o = world.createObject("O");
    o.setActive(false);
    o.addComponent<Recorder>("never");
    world.destroy(o);
    frames(1);
    EXPECT_TRUE(take().empty());
}

// ---------------------------------------------------------------------------
// Templates

struct Mark : Component {
    int id = 0;
    static void describe(engine::TypeBuilder<Mark>& t) { t.field("id", &Mark::id); }
};

// Holds one of each kind of reference a copy has to deal with: an object inside the template, one
// outside it, a component inside, a list mixing both sorts, and a handler call with a target.
struct Linker : Component {
    int value = 0;
    Ref<Object> inner, outer;
    Ref<Mark> innerMark;
    std::vector<Ref<Object>> list;
    engine::HandlerBinding call;
    int pokes = 0;
    void Poke() { ++pokes; }
    static void describe(engine::TypeBuilder<Linker>& t) {
        t.field("value", &Linker::value);
        t.field("inner", &Linker::inner);
        t.field("outer", &Linker::outer);
        t.field("innerMark", &Linker::innerMark);
        t.field("list", &Linker::list);
        t.field("call", &Linker::call);
        // The handler is registered under a name that differs from the method's. A HandlerBinding
        // finds Poke by this string, so the one given in SetUp must match it exactly.
        t.handler("CoreTestPoke", &Linker::Poke);
    }
};

// Builds the template shared by the tests below: Thing with a child Inner, which has an inactive
// child Hidden. Linker and Recorder sit on the root and Mark on Inner, so references cross levels
// of the tree.
class TemplateTest : public CoreTest {
protected:
    void SetUp() override {
        CoreTest::SetUp();
        // SetUp runs for each test in the same process, so these names are registered repeatedly,
        // with the same type each time.
        engine::registerType<Mark>("CoreTestMark");
        engine::registerType<Linker>("CoreTestLinker");
        outside = &world.createObject("Outside");
        tmpl = &world.createTemplate("Thing");
        tmpl->tag = "Loot";
        Object& innerObj = world.createObject("Inner", tmpl);
        innerObj.setLocalPosition({0, 1, 0});
        Object& hidden = world.createObject("Hidden", &innerObj);
        hidden.setActive(false);
        mark = &innerObj.addComponent<Mark>();
        mark->id = 5;
        linker = &tmpl->addComponent<Linker>();
        linker->value = 42;
        linker->inner = &innerObj;
        linker->outer = outside;
        linker->innerMark = mark;
        // The order matters to the checks on the copies: the root, the object outside, and an
        // object two levels down. Entries 0 and 2 must be redirected into the copy and entry 1
        // must not.
        linker->list = {Ref<Object>(tmpl), Ref<Object>(outside), Ref<Object>(&hidden)};
        linker->call = engine::HandlerBinding{Ref<Object>(tmpl), "CoreTestPoke"};
        // Shows by its events whether something is live. Building the template must note nothing,
        // while each copy must note one create and one enable. The copies keep the label "tmpl",
        // so their events read alike.
        tmpl->addComponent<Recorder>("tmpl");
    }
    Object* outside = nullptr;
    Object* tmpl = nullptr;
    Mark* mark = nullptr;
    Linker* linker = nullptr;
};

TEST_F(TemplateTest, CopiesAreDeepAndTheirReferencesPointIntoThemselves) {
    EXPECT_TRUE(take().empty()) << "a template is never live";
    Object& a = world.instantiate(*tmpl);
    // This form also gives a position, a rotation and a parent. Both forms are put through the
    // same checks, since redirecting the references must not depend on where the copy is placed.
    Object& b = world.instantiate(*tmpl, Vec3(5, 0, 0), Quat(1, 0, 0, 0), outside);
    EXPECT_EQ(take(), (Events{"tmpl.create", "tmpl.enable", "tmpl.create", "tmpl.enable"}));

    for (Object* copy : {&a, &b}) {
        SCOPED_TRACE(copy == &a ? "root copy" : "copy under Outside");
        EXPECT_NE(copy, tmpl);
        EXPECT_FALSE(copy->isTemplate());
        EXPECT_TRUE(copy->activeInHierarchy());
        EXPECT_EQ(copy->name, "Thing");
        EXPECT_EQ(copy->tag, "Loot");
        // Asserted rather than expected, because the next step takes child 0 and would go out of
        // range on a copy without children.
        ASSERT_EQ(copy->childCount(), 1u);
        Object* inner = copy->child(0);
        EXPECT_NE(inner, &mark->object());
        EXPECT_EQ(inner->localPosition(), Vec3(0, 1, 0));
        ASSERT_EQ(inner->childCount(), 1u);
        EXPECT_FALSE(inner->child(0)->activeSelf()) << "an inactive child stays inactive";

        auto* l = copy->getComponent<Linker>();
        ASSERT_NE(l, nullptr);
        EXPECT_NE(l, linker);
        EXPECT_EQ(l->value, 42);
        EXPECT_EQ(l->inner.get(), inner);
        EXPECT_EQ(l->outer.get(), outside) << "a reference out of the template is kept";
        ASSERT_TRUE(l->innerMark);
        EXPECT_EQ(l->innerMark.get(), inner->getComponent<Mark>());
        EXPECT_EQ(l->innerMark->id, 5);
        ASSERT_EQ(l->list.size(), 3u);
        EXPECT_EQ(l->list[0].get(), copy);
        EXPECT_EQ(l->list[1].get(), outside);
        EXPECT_EQ(l->list[2].get(), inner->child(0));
        EXPECT_EQ(l->call.target.get(), copy);
        // The call goes through the copied binding, so it must reach the copy's own Linker: pokes
        // becomes 1 there and stays 0 on the template, which is checked after the loop.
        EXPECT_TRUE(l->call.invoke());
        EXPECT_EQ(l->pokes, 1);
    }
    EXPECT_EQ(b.parent(), outside);
    EXPECT_EQ(b.position(), Vec3(5, 0, 0));
    EXPECT_EQ(linker->pokes, 0);

    // Copies are independent of the template and of each other.
    a.getComponent<Linker>()->value = 7;
    a.child(0)->name = "Renamed";
    EXPECT_EQ(linker->value, 42);
    EXPECT_EQ(tmpl->child(0)->name, "Inner");
    EXPECT_EQ(b.getComponent<Linker>()->value, 42);
    EXPECT_EQ(linker->inner.get(), &mark->object()) << "the template's own references are untouched";
}

// The source has already started and its value was changed to 9. The copy takes over the 9 and not
// the template's 42, but not the started state: the next frame has one start and two frame
// callbacks.
TEST_F(TemplateTest, CopyingALiveObjectGivesAFreshOne) {
    Object& live = world.instantiate(*tmpl);
    frames(1);
    take();
    live.getComponent<Linker>()->value = 9;
    Object& copy = world.instantiate(live);
    EXPECT_EQ(take(), (Events{"tmpl.create", "tmpl.enable"})) << "the copy is created and not yet started";
    frames(1);
    EXPECT_EQ(take(), (Events{"tmpl.start", "tmpl.frame", "tmpl.frame", "tmpl.late", "tmpl.late"}));
    EXPECT_EQ(copy.getComponent<Linker>()->value, 9);
    EXPECT_EQ(copy.getComponent<Linker>()->inner.get(), copy.child(0));
}

TEST_F(TemplateTest, TemplatesAndTheirCopiesAreRemovedApart) {
    // A capture of this test's own, beside the fixture's. Removing a template is refused with a
    // log line and has no other effect, as the copy made from it right afterwards shows.
    engine::log::Capture log;
    world.destroy(*tmpl);
    EXPECT_TRUE(log.contains("a template cannot be removed"));
    Object& copy = world.instantiate(*tmpl);
    Ref<Object> copyRef(&copy), innerRef(copy.child(0));
    world.destroy(copy);
    frames(1);
    EXPECT_FALSE(copyRef);
    EXPECT_FALSE(innerRef);
    EXPECT_EQ(world.findTemplate("Thing"), tmpl);
    EXPECT_EQ(tmpl->childCount(), 1u);
}

// ---------------------------------------------------------------------------
// The one instance of a type, and handles

struct Single : Component {};
struct DerivedSingle : Single {};

// Follows one lookup through no instance, an inactive one only, and an active one of a derived
// type, then back to the inactive one once the active one is removed.
TEST_F(CoreTest, OneInstanceLookupPrefersActiveAndCachesThroughAHandle) {
    EXPECT_EQ(world.findInstance<Single>(), nullptr);

    Object& off = world.createObject("Off");
    off.setActive(false);
    auto& inactive = off.addComponent<Single>();
    EXPECT_EQ(world.findInstance<Single>(), &inactive) << "an inactive one when there is no other";

    // Two levels down on purpose: the search has to go below the root objects.
    Object& deep = world.createObject("Deep", &world.createObject("Holder"));
    auto& derived = deep.addComponent<DerivedSingle>();
    EXPECT_EQ(world.findInstance<Single>(), &derived) << "an active one first; a derived type counts";

    Ref<Single> cache;
    // The handle keeps the result between calls, and no world is passed in. Once the handle reads
    // empty the lookup runs anew, which is how the last check arrives at the inactive instance.
    EXPECT_EQ(engine::cachedInstance(cache), &derived);
    world.destroy(deep);
    EXPECT_EQ(engine::cachedInstance(cache), &derived) << "until the end of the frame";
    frames(1);
    EXPECT_FALSE(cache) << "the cached handle reads empty after the removal";
    EXPECT_EQ(engine::cachedInstance(cache), &inactive);
}

TEST_F(CoreTest, HandlesToARemovedObjectStayEmptyWhenItsSlotIsReused) {
    Object& first = world.createObject("First");
    Ref<Object> old(&first);
    // The raw id is kept beside the handle so that it can be compared with the id of the next
    // object. Even if Second takes over the place of First, its id must differ, or the old handle
    // would come alive and point to a stranger.
    const engine::HandleId oldId = old.id;
    world.destroy(first);
    frames(1);
    Object& second = world.createObject("Second");
    EXPECT_FALSE(old);
    EXPECT_EQ(old.get(), nullptr);
    EXPECT_NE(second.handleId(), oldId);
    EXPECT_EQ(Ref<Object>(&second).get(), &second);
    EXPECT_FALSE(Ref<Object>());
    EXPECT_FALSE(Ref<Object>(nullptr));
}

// ---------------------------------------------------------------------------
// Scenes

class SceneTest : public CoreTest {
protected:
    void SetUp() override {
        CoreTest::SetUp();
        // A scene is a function that fills the world. It runs when the scene is loaded and not
        // when it is registered, so each load builds new objects.
        world.registerScene(0, "Zero", [](World& w, int index) {
            EXPECT_EQ(index, 0);
            Object& z = w.createObject("Z");
            z.addComponent<Recorder>("Z");
            w.createObject("ZChild", &z);
        });
        world.registerScene(1, "One", [this](World& w, int) {
            // While the scene is built nothing is live: a reference to a later
            // object is found from onCreate.
            struct Finder : Component {
                bool* sawLater;
                explicit Finder(bool* s) : sawLater(s) {}
                void onCreate() override { *sawLater = world().findObject("Later") != nullptr; }
            };
            // First has to be made before Later. If onCreate ran as soon as the component was
            // added, Later would not exist yet and sawLater would stay false.
            w.createObject("First").addComponent<Finder>(&sawLater);
            w.createObject("Later").addComponent<Recorder>("Later");
        });
    }
    bool sawLater = false;
};

TEST_F(SceneTest, AsyncLoadReplacesTheSceneOnALaterFrameAndKeepsSurvivors) {
    // The direct load takes effect inside the call: the index has changed and the components are
    // created and enabled before any frame runs.
    world.loadScene(0);
    EXPECT_EQ(world.activeSceneIndex(), 0);
    EXPECT_EQ(take(), (Events{"Z.create", "Z.enable"}));

    Object& kept = world.createObject("Kept");
    Object& keptChild = world.createObject("KeptChild", &kept);
    keptChild.addComponent<Recorder>("K");
    // The mark is set on the root object and covers what is below it: the checks that follow are
    // on the child, its Recorder and its routine.
    world.keepThroughLoads(kept);
    auto counting = [](bool* gone) -> Routine {
        Guard g(gone);
        for (;;) co_await engine::nextFrame();
    };
    RoutineHandle keptRoutine = keptChild.getComponent<Recorder>()->startRoutine(counting(&routineGone));
    Ref<Object> z(world.findObject("Z"));
    ASSERT_TRUE(z);

    // Asked for in a frame step, as the game does.
    std::shared_ptr<engine::SceneLoad> load;
    // The request comes from a component of the very scene that is to be replaced. That scene must
    // therefore last at least until this frame is over, which the checks after the frame confirm.
    z->getComponent<Recorder>()->onFrameDo = [&](Recorder& self) {
        load = self.world().loadSceneAsync(1);
        self.onFrameDo = nullptr;
    };
    frames(1);
    ASSERT_TRUE(load);
    EXPECT_FALSE(load->isDone);
    EXPECT_EQ(world.activeSceneIndex(), 0);
    EXPECT_TRUE(z);
    take();

    frames(1);
    EXPECT_TRUE(load->isDone);
    EXPECT_EQ(world.activeSceneIndex(), 1);
    EXPECT_FALSE(z) << "the old scene is gone";
    EXPECT_EQ(world.findObject("Z/ZChild"), nullptr);
    EXPECT_TRUE(sawLater);
    // Counts of single events instead of the whole list: what matters is that the old scene is
    // destroyed once, the new one created once and the survivor neither, not how these fall among
    // the frame's other events.
    const Events e = take();
    EXPECT_EQ(std::count(e.begin(), e.end(), "Z.destroy"), 1);
    EXPECT_EQ(std::count(e.begin(), e.end(), "Later.create"), 1);
    EXPECT_EQ(std::count(e.begin(), e.end(), "K.create"), 0) << "a survivor is not made again";
    EXPECT_EQ(std::count(e.begin(), e.end(), "K.destroy"), 0);

    EXPECT_EQ(world.findObject("Kept/KeptChild"), &keptChild);
    EXPECT_TRUE(keptChild.activeInHierarchy());
    EXPECT_TRUE(keptRoutine.running()) << "its routines go on";
    EXPECT_FALSE(routineGone);
    EXPECT_NE(world.findObject("Later"), nullptr);

    // The survivor lasts through further loads; the new scene does not.
    Ref<Object> later(world.findObject("Later"));
    // The direct load removes the old scene's objects at once: the handle to Later is empty
    // without a frame in between, unlike after destroy().
    world.loadScene(0);
    EXPECT_FALSE(later);
    EXPECT_EQ(world.findObject("Kept/KeptChild"), &keptChild);
    EXPECT_TRUE(keptRoutine.running());
    // A survivor goes only when it is removed explicitly. The Guard in its routine then shows that
    // the suspended coroutine was released too.
    world.destroy(kept);
    frames(1);
    EXPECT_TRUE(routineGone);
}

// An unknown index still gives back a load object, so the caller may read isDone, but it stays
// false and the current scene stays in place. Code that waits for isDone would wait for good.
TEST_F(SceneTest, LoadingASceneThatDoesNotExistNeverCompletes) {
    world.loadScene(0);
    auto load = world.loadSceneAsync(7);
    EXPECT_TRUE(logged.contains("there is no scene 7"));
    frames(3);
    EXPECT_FALSE(load->isDone);
    EXPECT_EQ(world.activeSceneIndex(), 0);
    EXPECT_NE(world.findObject("Z"), nullptr);
}

// ---------------------------------------------------------------------------
// Timed routines

Routine steps(std::vector<std::string>* log, int frames) {
    // Logs its progress with a wait before each "frame" line. With frames = 2 the log is begin,
    // frame 1, frame 2, end, where "end" falls in the same resume as the last frame line. With 0
    // it never waits and finishes inside startRoutine.
    log->push_back("begin");
    for (int i = 0; i < frames; ++i) {
        co_await engine::nextFrame();
        log->push_back("frame " + std::to_string(i + 1));
    }
    log->push_back("end");
}

Routine waitSeconds(double s, bool* resumed) {
    co_await engine::seconds(s);
    *resumed = true;
}

Routine forever(bool* gone) {
    // Made when the body begins to run, so the flag tells two things apart: a routine that ran and
    // was released sets it, one that was never begun does not.
    Guard g(gone);
    for (;;) co_await engine::seconds(0.1);
}

class RoutineTest : public CoreTest {
protected:
    void SetUp() override {
        CoreTest::SetUp();
        hostObject = &world.createObject("Host");
        host = &hostObject->addComponent<Host>();
        // One frame lets the host start and puts game time on its way, so the waits below are
        // counted from inside a running world and not from before its first frame.
        frames(1);
    }
    Object* hostObject = nullptr;
    Host* host = nullptr;
};

TEST_F(RoutineTest, RunsAtOnceToItsFirstWaitThenOncePerFrame) {
    std::vector<std::string> log;
    RoutineHandle h = host->startRoutine(steps(&log, 2));
    EXPECT_EQ(log, (std::vector<std::string>{"begin"}));
    EXPECT_TRUE(h.running());
    frames(1);
    EXPECT_EQ(log.back(), "frame 1");
    frames(1);
    EXPECT_EQ(log, (std::vector<std::string>{"begin", "frame 1", "frame 2", "end"}));
    EXPECT_FALSE(h.running());

    log.clear();
    RoutineHandle quick = host->startRoutine(steps(&log, 0));
    EXPECT_EQ(log, (std::vector<std::string>{"begin", "end"}));
    EXPECT_FALSE(quick.running()) << "a routine without a wait is over when start returns";
}

TEST_F(RoutineTest, SecondsWaitCountsScaledGameTime) {
    struct Case {
        double seconds;
        float timeScale;
        int frames;  // frames of 1/60 s until it resumes
    };
    // A wait begun after a frame counts from that frame's time, so 0.5 s takes 30 frames at scale
    // 1, 60 at 0.5 and 15 at 2. Waits of 0 and 0.001 s still take one frame: a timed wait does not
    // continue on the spot.
    const Case cases[] = {{0.5, 1.0f, 30}, {0.5, 0.5f, 60}, {0.5, 2.0f, 15}, {0.2, 1.0f, 12}, {0.0, 1.0f, 1}, {0.001, 1.0f, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.seconds) + " s at time scale " + std::to_string(c.timeScale));
        world.time().timeScale = c.timeScale;
        // Game time moves on by the previous frame's delta, so the first frame after a change of
        // scale still advances at the old one. Running it before the wait begins keeps it out of
        // the count.
        frames(1);
        bool resumed = false;
        host->startRoutine(waitSeconds(c.seconds, &resumed));
        int n = 0;
        while (!resumed && n < 500) {
            frames(1);
            ++n;
        }
        EXPECT_EQ(n, c.frames);
    }

    // With time stopped a wait does not end; it does once time goes on.
    world.time().timeScale = 0.0f;
    bool resumed = false;
    host->startRoutine(waitSeconds(0.1, &resumed));
    frames(120);
    EXPECT_FALSE(resumed);
    // Traced in sixtieths: the first stopped frame still added 1 and the other 119 added 0. Of the
    // next five frames the first adds 0 and four add 1 each, making 5, short of the 6 that 0.1 s
    // needs. The sixth frame gets there.
    world.time().timeScale = 1.0f;
    frames(5);  // the frame after the start was 1/60 s on already
    EXPECT_FALSE(resumed);
    frames(1);
    EXPECT_TRUE(resumed);
}

TEST_F(RoutineTest, WaitingOnAnotherRoutine) {
    std::vector<std::string> log;
    RoutineHandle inner = host->startRoutine(steps(&log, 3));
    // What the coroutine needs is passed as parameters, which are copied into its frame. Captures
    // would stay in the lambda object and be reached through it, so they would be valid only as
    // long as that object lives.
    auto outer = [](RoutineHandle other, std::vector<std::string>* l) -> Routine {
        l->push_back("outer waits");
        co_await other;
        l->push_back("outer goes on");
        co_await other;  // over already: no wait
        l->push_back("outer again");
    };
    RoutineHandle h = host->startRoutine(outer(inner, &log));
    frames(2);
    EXPECT_EQ(log, (std::vector<std::string>{"begin", "outer waits", "frame 1", "frame 2"}));
    frames(1);
    EXPECT_EQ(log, (std::vector<std::string>{"begin", "outer waits", "frame 1", "frame 2", "frame 3", "end",
                                             "outer goes on", "outer again"}))
        << "in the same frame as the routine it waited on ends";
    EXPECT_FALSE(h.running());

    // A stopped routine counts as ended for those that wait on it.
    bool innerGone = false;
    RoutineHandle endless = host->startRoutine(forever(&innerGone));
    log.clear();
    h = host->startRoutine(outer(endless, &log));
    frames(3);
    EXPECT_EQ(log, (std::vector<std::string>{"outer waits"}));
    // Stopping releases the coroutine at once, as innerGone shows without a frame. The routine
    // waiting on it goes on in the next frame, and since a stopped routine counts as over, its
    // second wait does not hold it either.
    host->stopRoutine(endless);
    EXPECT_TRUE(innerGone);
    frames(1);
    EXPECT_EQ(log.back(), "outer again");
}

// Runs a routine under each way of losing its host or being stopped. Disabling the component is
// the exception: the routine goes on, although the component's own callbacks cease.
TEST_F(RoutineTest, RoutinesStopWithTheirHost) {
    struct Case {
        const char* name;
        std::function<void(World&, Object& host, Object& parent, Host& c, RoutineHandle h)> act;
        bool stops;
    };
    const Case cases[] = {
        {"host object removed", [](World& w, Object& o, Object&, Host&, RoutineHandle) { w.destroy(o); }, true},
        {"host object deactivated", [](World&, Object& o, Object&, Host&, RoutineHandle) { o.setActive(false); }, true},
        {"an ancestor deactivated", [](World&, Object&, Object& p, Host&, RoutineHandle) { p.setActive(false); }, true},
        {"ancestor removed", [](World& w, Object&, Object& p, Host&, RoutineHandle) { w.destroy(p); }, true},
        {"stopAllRoutines", [](World&, Object&, Object&, Host& c, RoutineHandle) { c.stopAllRoutines(); }, true},
        {"stopRoutine", [](World&, Object&, Object&, Host& c, RoutineHandle h) { c.stopRoutine(h); }, true},
        {"host component disabled", [](World&, Object&, Object&, Host& c, RoutineHandle) { c.setEnabled(false); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Object& parent = world.createObject("Parent");
        Ref<Object> parentRef(&parent);
        Object& o = world.createObject("RoutineHost", &parent);
        Host& hc = o.addComponent<Host>();
        bool gone = false, otherGone = false;
        RoutineHandle h = hc.startRoutine(forever(&gone));
        // The control: a routine on a host outside the subtree, which must live through each of
        // the actions.
        RoutineHandle other = host->startRoutine(forever(&otherGone));
        frames(1);
        c.act(world, o, parent, hc, h);
        // A removal takes effect at the end of a frame, so a frame has to pass before the outcomes
        // can be compared in the same way for each case.
        frames(1);
        EXPECT_EQ(!h.running(), c.stops);
        EXPECT_EQ(gone, c.stops) << "the routine's frame and its locals are released";
        EXPECT_TRUE(other.running()) << "another host's routine goes on";
        EXPECT_FALSE(otherGone);
        host->stopRoutine(other);
        // In two cases the parent is already gone, or is the thing that was removed, so it is
        // reached through the handle and not the reference. Removing it ends a routine that
        // outlived the action, before the flag it points to goes out of scope.
        if (Object* p = parentRef.get()) world.destroy(*p);
        frames(1);
        EXPECT_TRUE(gone);
    }
}

TEST_F(RoutineTest, AStoppedRoutinesPlaceIsTakenOverCleanly) {
    // A routine stopped while it waits for the next frame, and a new one that
    // takes its place: the new one resumes once per frame.
    std::vector<std::string> log;
    // Stopped straight after its first part ran, while its wait for the next frame was already
    // entered. If that entry still counted for a routine in the same place, the new one would be
    // resumed twice in a frame and resumes would read 2.
    host->stopRoutine(host->startRoutine(steps(&log, 100)));
    int resumes = 0;
    auto counter = [](int* n) -> Routine {
        for (;;) {
            co_await engine::nextFrame();
            ++*n;
        }
    };
    host->startRoutine(counter(&resumes));
    frames(1);
    EXPECT_EQ(resumes, 1);
    frames(1);
    EXPECT_EQ(resumes, 2);
    host->stopAllRoutines();

    // A routine stopped while it waits on another, and a new one that waits on
    // a third: the end of the second does not wake the new one.
    log.clear();
    bool thirdGone = false;
    RoutineHandle second = host->startRoutine(steps(&log, 1));
    RoutineHandle third = host->startRoutine(forever(&thirdGone));
    auto waitOn = [](RoutineHandle other, std::vector<std::string>* l, const char* name) -> Routine {
        co_await other;
        l->push_back(name);
    };
    // This waiter is stopped while it waits on second, and the next one waits on third. When
    // second ends in the following frame, a leftover wake-up could reach the newcomer; the log
    // must hold nothing but second's own lines.
    host->stopRoutine(host->startRoutine(waitOn(second, &log, "stopped one woke")));
    host->startRoutine(waitOn(third, &log, "new one woke"));
    frames(2);
    EXPECT_FALSE(second.running());
    EXPECT_EQ(log, (std::vector<std::string>{"begin", "frame 1", "end"}));
    host->stopRoutine(third);
    frames(1);
    EXPECT_EQ(log.back(), "new one woke");
}

TEST_F(RoutineTest, StopAllFromInsideARoutineEndsItAtItsNextWait) {
    bool gone = false, siblingGone = false, after = false;
    auto selfStopping = [](Host* h, bool* g, bool* afterStop) -> Routine {
        Guard guard(g);
        co_await engine::nextFrame();
        // The caller is itself one of the routines being stopped. Its frame cannot be released
        // while its code is running, so it is ended at the next wait instead, while the sibling
        // can go right away.
        h->stopAllRoutines();
        *afterStop = true;  // it runs on to its next wait
        co_await engine::nextFrame();
        ADD_FAILURE() << "resumed after being stopped";
    };
    host->startRoutine(forever(&siblingGone));
    RoutineHandle h = host->startRoutine(selfStopping(host, &gone, &after));
    frames(1);
    EXPECT_TRUE(after);
    EXPECT_TRUE(gone);
    EXPECT_TRUE(siblingGone);
    EXPECT_FALSE(h.running());
    // More frames, so that a routine wrongly left in the waiting list would get its chance to
    // resume and reach the ADD_FAILURE.
    frames(2);
}

TEST_F(RoutineTest, AFailingRoutineStopsWithOneLogLineAndAnInactiveHostStartsNone) {
    auto failing = []() -> Routine {
        // The wait comes first so that the exception is thrown inside a frame and not inside
        // startRoutine. The frame must return normally, leaving one log line and an ended routine.
        co_await engine::nextFrame();
        throw std::runtime_error("boom");
    };
    RoutineHandle h = host->startRoutine(failing());
    frames(1);
    EXPECT_FALSE(h.running());
    EXPECT_EQ(logged.count("a timed routine stopped on an error: boom"), 1u);
    frames(1);

    hostObject->setActive(false);
    bool gone = false;
    RoutineHandle refused = host->startRoutine(forever(&gone));
    // A refused start gives back a null handle. That differs from a routine that is already over,
    // whose handle also reports that it is not running.
    EXPECT_TRUE(refused.isNull());
    // The Guard is made by the routine's first statement, so an unset flag means that the body was
    // never entered.
    EXPECT_FALSE(gone) << "not even run to its first wait";
    EXPECT_TRUE(logged.contains("a timed routine cannot start on an inactive object: Host"));
}

// ---------------------------------------------------------------------------
// Time and the fixed physics step

struct Stepper : Component {
    int steps = 0;
    bool sawFixedDelta = true;
    void onPhysicsStep() override {
        ++steps;
        const auto& t = world().time();
        if (!t.inPhysicsStep || t.deltaTime != t.fixedDeltaTime) sawFixedDelta = false;
    }
};

TEST_F(CoreTest, FixedStepsAccumulateFromScaledTime) {
    struct Case {
        float dt, fixedStep, timeScale;
        int frames, steps;
    };
    // Expected steps are scaled time over step length, rounded down: 60 frames of 1/60 s over 0.02
    // s give 50, and 3 frames of 0.005 s give 0.015 s, short of one step. Several cases land right
    // on a step boundary, where rounding must not lose the last step. The long frame gives 0.333 /
    // 0.02 = 16.67, so 16.
    const Case cases[] = {
        {kFrame, 0.02f, 1.0f, 60, 50},  {kFrame, 0.02f, 0.5f, 60, 25}, {kFrame, 0.04f, 1.0f, 60, 25},
        {0.1f, 0.02f, 1.0f, 10, 50},    {kFrame, 0.02f, 0.0f, 60, 0},  {0.005f, 0.02f, 1.0f, 3, 0},
        {0.005f, 0.02f, 1.0f, 4, 1},    {1.0f, 0.02f, 1.0f, 1, 16},  // a long frame counts as 1/3 s
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("dt " + std::to_string(c.dt) + ", step " + std::to_string(c.fixedStep) + ", scale " +
                     std::to_string(c.timeScale) + ", " + std::to_string(c.frames) + " frames");
        World w;
        auto& s = w.createObject("S").addComponent<Stepper>();
        // A frame of no length starts the component without adding time. Without it the first
        // counted frame could lose steps, since physics steps reach only components that have
        // started.
        w.frame(0.0f);  // it starts
        w.time().fixedDeltaTime = c.fixedStep;
        w.time().timeScale = c.timeScale;
        for (int i = 0; i < c.frames; ++i) w.frame(c.dt);
        EXPECT_EQ(s.steps, c.steps);
        EXPECT_TRUE(s.sawFixedDelta);
        EXPECT_NEAR(w.time().fixedTime, c.steps * static_cast<double>(c.fixedStep), 1e-6);
        EXPECT_FALSE(w.time().inPhysicsStep);
    }
}

// The scale changes after the first frame, and gameTime shows it one frame later than deltaTime:
// it reads 0, then 1/60, then 1.5/60. unscaledTime counts the current frame as well and stands at
// 3/60 after the third.
TEST_F(CoreTest, GameTimeIsTheScaledTimeAtTheFrameBeginning) {
    world.frame(kFrame);
    EXPECT_EQ(world.time().gameTime, 0.0) << "the first frame is at 0";
    EXPECT_FLOAT_EQ(world.time().deltaTime, kFrame);
    world.time().timeScale = 0.5f;
    world.frame(kFrame);
    EXPECT_NEAR(world.time().gameTime, kFrame, 1e-7);
    EXPECT_FLOAT_EQ(world.time().deltaTime, kFrame * 0.5f);
    EXPECT_FLOAT_EQ(world.time().unscaledDeltaTime, kFrame);
    world.frame(kFrame);
    EXPECT_NEAR(world.time().gameTime, kFrame * 1.5, 1e-7);
    EXPECT_NEAR(world.time().unscaledTime, kFrame * 3.0, 1e-6);
    EXPECT_EQ(world.time().frameCount, 3u);
}

// ---------------------------------------------------------------------------
// Transforms

TEST_F(CoreTest, WorldTransformsThroughAParent) {
    Object& parent = world.createObject("Parent");
    parent.setLocalPosition({10, 0, 0});
    parent.setLocalEulerAngles({0, 90, 0});
    parent.setLocalScale(Vec3(2.0f));
    Object& child = world.createObject("Child", &parent);
    // In world space: (0, 0, 1) scaled by 2 is (0, 0, 2), turned 90 degrees about y is (2, 0, 0),
    // and moved by the parent's place is (12, 0, 0). Another order of these steps would give
    // another point.
    child.setLocalPosition({0, 0, 1});

    auto near = [](Vec3 a, Vec3 b) { return glm::length(a - b) < 1e-4f; };
    EXPECT_TRUE(near(child.position(), {12, 0, 0})) << "scaled, turned, moved";
    EXPECT_TRUE(near(child.forward(), {1, 0, 0}));
    EXPECT_TRUE(near(child.lossyScale(), Vec3(2.0f)));

    // The way back: less the parent's place this is (0, 4, 0), which the turn about y leaves
    // alone, and divided by the scale of 2 it is (0, 2, 0).
    child.setPosition({10, 4, 0});
    EXPECT_TRUE(near(child.position(), {10, 4, 0}));
    EXPECT_TRUE(near(child.localPosition(), {0, 2, 0}));

    // Moving a parent moves what is under it; re-parenting keeps the world pose.
    parent.setLocalPosition({0, 0, 0});
    EXPECT_TRUE(near(child.position(), {0, 4, 0}));
    // To keep its pose without the parent, the child has to take the parent's share into its own
    // values: its local scale becomes 2.
    child.setParent(nullptr);
    EXPECT_TRUE(near(child.position(), {0, 4, 0}));
    EXPECT_TRUE(near(child.forward(), {1, 0, 0}));
    EXPECT_TRUE(near(child.localScale(), Vec3(2.0f)));
    EXPECT_EQ(parent.childCount(), 0u);
    EXPECT_EQ(child.path(), "Child");

    child.setParent(&parent, false);
    EXPECT_EQ(child.path(), "Parent/Child");
    EXPECT_EQ(world.findObject("Parent/Child"), &child);
    // The child is below the parent at this point, so the call would close a loop in which walking
    // up never ends. It changes nothing, and the parent stays a root.
    parent.setParent(&child);
    EXPECT_EQ(parent.parent(), nullptr) << "no object becomes a child of its own descendant";
}

TEST_F(CoreTest, APoseStampMovesWithEveryChangeThatCanMoveAWorldPose) {
    Object& top = world.createObject("Top");
    Object& mid = world.createObject("Mid", &top);
    Object& leaf = world.createObject("Leaf", &mid);
    Object& elsewhere = world.createObject("Elsewhere");
    // A reader looks at the leaf's pose and keeps the stamp it saw.
    std::uint64_t seen = 0;
    // The pose is read before the stamp. Reading it is part of the situation under test: a reader
    // has worked with the pose, and the stamp kept is the one that belongs to it.
    auto look = [&] {
        (void)leaf.position();
        seen = leaf.poseStamp();
    };
    // The entries build on each other and must run in this order: the leaf hangs under Mid for the
    // first four, moves to Elsewhere in the fifth, and returns to Mid in the last.
    const std::vector<std::pair<const char*, std::function<void()>>> changes = {
        {"its own place", [&] { leaf.setLocalPosition({1, 0, 0}); }},
        {"its own turn", [&] { leaf.setRotation(glm::angleAxis(0.5f, Vec3(0, 1, 0))); }},
        {"a parent's place", [&] { mid.setLocalPosition({0, 2, 0}); }},
        {"a grandparent's scale", [&] { top.setLocalScale(Vec3(3.0f)); }},
        {"another parent", [&] { leaf.setParent(&elsewhere, false); }},
        // The parent is worked out by someone else before it moves again:
        // the leaf, still not looked at, must not look unchanged.
        {"a parent moved twice, seen in between by another reader", [&] {
             leaf.setParent(&mid, false);
             // A new look after the return to Mid. Otherwise the change of parent alone would make
             // the stamp differ, and the two moves of the parent would not be tested.
             look();
             mid.setLocalPosition({0, 3, 0});
             (void)mid.position();
             mid.setLocalPosition({0, 4, 0});
         }},
    };
    for (const auto& [what, change] : changes) {
        look();
        EXPECT_EQ(leaf.poseStamp(), seen) << "nothing changed yet before: " << what;
        change();
        EXPECT_NE(leaf.poseStamp(), seen) << what;
    }
    // The leaf is back under Mid by now, so Elsewhere is no ancestor of it. The stamp must follow
    // the leaf's own chain of parents and not just any movement in the world.
    look();
    (void)elsewhere.position();
    elsewhere.setLocalPosition({5, 0, 0});
    EXPECT_EQ(leaf.poseStamp(), seen) << "an object elsewhere moved";
}

// ---------------------------------------------------------------------------
// Random

TEST(RandomTest, TheSameSeedRepeatsTheSameSequence) {
    // Each round draws one value of each kind, in a fixed order, so the sequences agree only if
    // every kind uses up the generator's state in the same way. The whole numbers become floats
    // without loss, as they are small.
    auto draw = [](engine::Random& r) {
        std::vector<float> v;
        for (int i = 0; i < 50; ++i) {
            v.push_back(r.value());
            v.push_back(static_cast<float>(r.range(-3, 4)));
            v.push_back(r.range(2.0f, 5.0f));
        }
        return v;
    };
    // A reference to the generator shared by the engine, so seeding it here seeds it for other
    // users too. The separate generator below has its own state and must still give the same
    // sequence from the same seed.
    engine::Random& game = engine::random();
    game.seed(42);
    const auto first = draw(game);
    game.seed(42);
    EXPECT_EQ(draw(game), first);
    engine::Random own(42);
    EXPECT_EQ(draw(own), first) << "a generator seeded alike draws alike";
    game.seed(43);
    EXPECT_NE(draw(game), first);

    // Steps by three to match the rounds of draw: i is the plain value, i + 1 the whole number
    // from -3 to 3, and i + 2 the float between 2 and 5.
    for (std::size_t i = 0; i < first.size(); i += 3) {
        EXPECT_GE(first[i], 0.0f);
        EXPECT_LE(first[i], 1.0f);
        EXPECT_GE(first[i + 1], -3.0f);
        EXPECT_LT(first[i + 1], 4.0f) << "the integer range leaves out its end";
        EXPECT_GE(first[i + 2], 2.0f);
        EXPECT_LE(first[i + 2], 5.0f);
    }
    // Equal bounds give back that bound. For whole numbers, whose upper end is left out, such a
    // range is empty, and the lower bound is still the answer.
    EXPECT_EQ(own.range(5, 5), 5);
    EXPECT_EQ(own.range(3.0f, 3.0f), 3.0f);
}

}  // namespace
