/*
 * Runs a world of object trees frame by frame and swaps its numbered scenes. Scene roots, kept
 * roots and templates own their trees through unique_ptr; the live lists hold raw component
 * pointers, and the start and removal queues hold Refs that are checked before use. A change of
 * activation goes through propagateActive to goLive or goDormant, which keep the live lists in
 * step with the flags. destroy() marks and queues, and runRemovals frees near the end of the
 * frame, so step callbacks can ask for removals while a list is being walked. Trees built dormant
 * stay inactive until wake() announces them.
 */
#include "engine/core/world.hpp"

#include <algorithm>
#include <cmath>
#include <functional>

#include "engine/core/log.hpp"

namespace engine {
namespace {
World* g_world = nullptr;
// Slots of Component::listIndex_, one per live list, so a component can sit in all three lists at
// once.
constexpr int kFrameList = 0, kPhysicsList = 1, kLateList = 2;
// With the default clock a frame is capped at 1/3 s, about 16 steps of 0.02 s, so this limit is
// not reached. At time scale 4 the frame can be 1.33 s, or 66 steps, and it is.
constexpr int kMaxPhysicsStepsPerFrame = 64;

// Index in the high half, generation in the low: index 3, generation 2 gives 0x0000000300000002. A
// reused index with another generation therefore gets a different key.
std::uint64_t key(HandleId id) { return (static_cast<std::uint64_t>(id.index) << 32) | id.generation; }
}  // namespace

// Worlds nest: each remembers the one it displaced and puts it back on destruction, so they must
// be destroyed newest first.
World::World() : previous_(g_world) {
    g_world = this;
    RoutineScheduler::setCurrent(&scheduler_);
}

World::~World() {
    // Tear down as a scene unload would, so every component hears onDestroy.
    unloadScene();
    // Moved out before the callbacks, so an onDestroy that changes keptRoots_ cannot disturb this
    // loop.
    std::vector<std::unique_ptr<Object>> kept;
    kept.swap(keptRoots_);
    for (auto& r : kept) callDestroy(*r);
    kept.clear();
    scheduler_.stopAll();
    templates_.clear();
    // Same reason: a hook may call removeHooks while it is being told.
    std::vector<FrameHooks*> hooks;
    hooks.swap(hooks_);
    for (FrameHooks* h : hooks) h->onWorldDestroyed(*this);
    // Restored last, so the callbacks and hooks above still find current() as it was.
    g_world = previous_;
    RoutineScheduler::setCurrent(previous_ ? &previous_->scheduler_ : nullptr);
}

// Needs a living world; use currentOrNull() where there may be none.
World& World::current() { return *g_world; }
World* World::currentOrNull() { return g_world; }

void World::removeHooks(FrameHooks* hooks) { std::erase(hooks_, hooks); }

// ---------------------------------------------------------------------------
// The frame. Everything the engine does each frame happens here, in this order:
//   1. the clock advances (scaled frame time; game time is the time at the
//      beginning of the frame, so the first frame is at 0);
//   2. input: the frame's pointer and touch state is read (hooks);
//   3. physics steps: the fixed step, accumulated from scaled time, runs as
//      often as it fits: physics-step callbacks, then the simulation and its
//      trigger contacts (hooks);
//   4. started callbacks for components that have not had their first frame;
//   5. frame steps;
//   6. timed routines whose wait is over resume;
//   7. late frame steps;
//   8. the tweening facility advances (hooks);
//   9. render (hooks);
//  10. removals due at the end of the frame (and due delayed removals);
//  11. a scene load requested in an earlier frame replaces the scene.
// ---------------------------------------------------------------------------
void World::frame(float dt) {
    // 1.
    if (!(dt >= 0)) dt = 0;
    // The negated test above also turns NaN into 0, because NaN fails every ordered comparison.
    time_.unscaledDeltaTime = dt;
    time_.unscaledTime += dt;
    // The cap applies before the scale: a 0.5 s frame at scale 2 gives 0.333 * 2 = 0.667. The
    // unscaled fields keep the full 0.5.
    time_.deltaTime = std::min(dt, time_.maximumDeltaTime) * time_.timeScale;
    // Game time is the time at the beginning of this frame: 0 in the first one.
    time_.gameTime = nextGameTime_;
    // Takes effect next frame: three frames of 0.1 s see game times 0, 0.1 and 0.2.
    nextGameTime_ += time_.deltaTime;
    ++time_.frameCount;
    scheduler_.setClock(time_.frameCount, time_.gameTime);

    // 2.
    for (FrameHooks* h : hooks_) h->onInput(*this);

    // 3.
    physicsAccumulator_ += time_.deltaTime;
    // The loop overwrites deltaTime with the fixed step, so the frame's own value is put back
    // after each step.
    const float frameDelta = time_.deltaTime;
    // The remainder carries over: with a 0.02 step, a first 0.05 s frame runs 2 steps and leaves
    // 0.01, and the next has 0.06 and runs 3. The 1e-9 slack accepts a sum that rounding left just
    // short. A fixed step of zero or less runs no physics.
    for (int steps = 0; time_.fixedDeltaTime > 0 && physicsAccumulator_ + 1e-9 >= time_.fixedDeltaTime; ++steps) {
        if (steps == kMaxPhysicsStepsPerFrame) {
            physicsAccumulator_ = 0;  // too far behind: drop the rest rather than spiral
            break;
        }
        time_.inPhysicsStep = true;
        time_.deltaTime = time_.fixedDeltaTime;
        runList(physicsList_, kPhysicsList, [](Component* c) { c->onPhysicsStep(); });
        for (FrameHooks* h : hooks_) h->onSimulate(*this, time_.fixedDeltaTime);
        // Advanced after the step, so the callbacks of the very first step read 0.
        time_.fixedTime += time_.fixedDeltaTime;
        physicsAccumulator_ -= time_.fixedDeltaTime;
        time_.inPhysicsStep = false;
        time_.deltaTime = frameDelta;
    }

    // 4.
    runStarts();
    // 5.
    runList(frameList_, kFrameList, [](Component* c) { c->onFrame(); });
    // 6.
    scheduler_.resumeDue();
    // 7.
    runList(lateList_, kLateList, [](Component* c) { c->onLateFrame(); });
    // 8.
    for (FrameHooks* h : hooks_) h->onTween(*this, time_.deltaTime);
    // 9.
    for (FrameHooks* h : hooks_) h->onRender(*this);
    // 10.
    runRemovals();
    // 11.
    if (pendingLoad_ && time_.frameCount > pendingLoadFrame_) {
        // A request made during frame 5 fails the test above in frame 5 and is carried out at the
        // end of frame 6. It is taken out of the member first, so a request made by the new
        // scene's callbacks is kept for a later frame.
        auto load = std::move(pendingLoad_);
        pendingLoad_.reset();
        performLoad(load->sceneIndex);
        load->isDone = true;
    }
}

// ---------------------------------------------------------------------------
// Live lists: the components that get a step callback, in the order they went
// live. Removal leaves a hole that is closed up after the pass.

void World::listAdd(LiveList& list, int which, Component& c) {
    // Remembering the position lets listRemove find the entry without a search.
    c.listIndex_[which] = static_cast<std::int32_t>(list.items.size());
    list.items.push_back(&c);
}

// A negative index means the component is not in this list, so callers may try all three lists.
// Removing b from a, b, c leaves a, null, c; compaction then gives a, c with c at index 1.
void World::listRemove(LiveList& list, int which, Component& c) {
    const auto i = c.listIndex_[which];
    if (i < 0) return;
    list.items[static_cast<std::size_t>(i)] = nullptr;
    c.listIndex_[which] = -1;
    list.dirty = true;
    // Compacting during a pass would shift entries below runList's index and make it skip some.
    if (list.iterating == 0) listCompact(list, which);
}

// Safe to do in place because out never overtakes i. Order is kept, and each moved component's
// stored index is rewritten.
void World::listCompact(LiveList& list, int which) {
    std::size_t out = 0;
    for (std::size_t i = 0; i < list.items.size(); ++i) {
        Component* c = list.items[i];
        if (!c) continue;
        c->listIndex_[which] = static_cast<std::int32_t>(out);
        list.items[out++] = c;
    }
    list.items.resize(out);
    list.dirty = false;
}

template <class Fn>
void World::runList(LiveList& list, int which, Fn fn) {
    // A count rather than a flag, so that a nested pass over the same list leaves compaction to
    // the outermost one.
    ++list.iterating;
    const std::size_t n = list.items.size();  // components added during the pass wait for the next frame
    for (std::size_t i = 0; i < n; ++i) {
        // Read by index each time, since a callback may add components and make the vector
        // reallocate. The size cannot drop below n while iterating is above zero.
        Component* c = list.items[i];
        // Null is a hole. Components that have not started are passed over, so none gets a step
        // callback before onStart.
        if (c && c->started_) fn(c);
    }
    --list.iterating;
    if (list.dirty && list.iterating == 0) listCompact(list, which);
}

// ---------------------------------------------------------------------------
// Activation and the lifecycle callbacks.

void World::propagateActive(Object& root, bool parentActive) {
    // First every flag of the subtree, then the callbacks, so that a callback
    // sees the whole subtree's final activation.
    std::vector<Object*> changed;
    // Each entry pairs an object with its parent's new state, which is already settled when the
    // entry is popped.
    std::vector<std::pair<Object*, bool>> stack{{&root, parentActive}};
    while (!stack.empty()) {
        auto [o, pa] = stack.back();
        stack.pop_back();
        const bool now = pa && o->activeSelf_ && !o->dormant_ && !o->isTemplate_ && !o->destroyPending_;
        // An object whose state does not change passes nothing new to its children, so its subtree
        // is left alone.
        if (now == o->activeInHierarchy_) continue;
        o->activeInHierarchy_ = now;
        changed.push_back(o);
        // Pushed backwards so the first child is popped first: a root with children A and B, where
        // A has A1, is visited as root, A, A1, B.
        for (std::size_t i = o->children_.size(); i-- > 0;) stack.emplace_back(o->children_[i].get(), now);
    }
    for (Object* o : changed) {
        // Indexed with the size read anew, as a callback may add components. The object's flag is
        // also read anew, so a callback that switches the object off again is respected.
        for (std::size_t i = 0; i < o->components_.size(); ++i) {
            Component& c = *o->components_[i];
            if (o->activeInHierarchy_) goLive(c);
            else goDormant(c);
        }
    }
}

// May be called repeatedly. onCreate runs once, even for a disabled component, as enabled_ is
// tested only after it.
void World::goLive(Component& c) {
    if (!c.object_->activeInHierarchy_ || c.destroyPending_) return;
    if (!c.created_) {
        // Set before the callback, so re-entering goLive from onCreate does not create twice.
        c.created_ = true;
        c.onCreate();
        if (!c.object_->activeInHierarchy_) return;  // it switched itself off
    }
    // Checked after onCreate, which may have disabled the component, asked for its removal or
    // already brought it live.
    if (!c.enabled_ || c.live_ || c.destroyPending_) return;
    c.live_ = true;
    if (c.type_ && c.type_->hasFrame) listAdd(frameList_, kFrameList, c);
    if (c.type_ && c.type_->hasPhysicsStep) listAdd(physicsList_, kPhysicsList, c);
    if (c.type_ && c.type_->hasLateFrame) listAdd(lateList_, kLateList, c);
    // started_ stays set through later disabling, so onStart runs once; startPending_ prevents a
    // second queue entry.
    if (!c.started_ && !c.startPending_) {
        c.startPending_ = true;
        pendingStart_.emplace_back(&c);
    }
    // Comes last so that a component disabling itself here is already listed and can be taken out
    // properly.
    c.onEnable();
}

void World::goDormant(Component& c) {
    if (c.live_) {
        // Cleared before onDisable, so a nested call does not report the same change twice.
        c.live_ = false;
        listRemove(frameList_, kFrameList, c);
        listRemove(physicsList_, kPhysicsList, c);
        listRemove(lateList_, kLateList, c);
        c.onDisable();
    }
    // Routines stop with their host's object; a component merely disabled keeps them.
    if (!c.object_->activeInHierarchy_) c.stopAllRoutines();
}

// Expects enabled_ to hold the new value already. Enabling under an inactive object does nothing
// yet; propagateActive brings the component live later.
void World::componentEnabledChanged(Component& c) {
    if (c.enabled_) {
        goLive(c);
    } else if (c.live_) {
        c.live_ = false;
        listRemove(frameList_, kFrameList, c);
        listRemove(physicsList_, kPhysicsList, c);
        listRemove(lateList_, kLateList, c);
        c.onDisable();
    }
}

void World::runStarts() {
    if (pendingStart_.empty()) return;
    std::vector<Ref<Component>> batch;
    // Components that go live during an onStart join the emptied queue and start next frame.
    batch.swap(pendingStart_);
    for (auto& ref : batch) {
        Component* c = ref.get();
        if (!c || c->started_) continue;
        if (!c->live_) {  // switched off before its first frame: start when it comes back
            // Clearing the flag lets goLive queue the component again.
            c->startPending_ = false;
            continue;
        }
        c->startPending_ = false;
        c->started_ = true;
        c->onStart();
    }
}

// ---------------------------------------------------------------------------
// Objects, templates and removal.

std::vector<std::unique_ptr<Object>>& World::siblingsOf(Object& object) {
    // Finds the vector that owns the object. A template root belongs to templates_ instead and
    // must not be passed here.
    if (object.parent_) return object.parent_->children_;
    if (object.survivesLoads_) return keptRoots_;
    return sceneRoots_;
}

Object& World::createObject(std::string name, Object* parent, bool dormant) {
    auto up = std::unique_ptr<Object>(new Object(*this));
    Object& o = *up;
    o.name = std::move(name);
    o.parent_ = parent;
    // While a scene builder runs, new roots belong to the scene being built.
    o.sceneIndex_ = buildingScene_ >= 0 ? buildingScene_ : activeScene_;
    if (parent) {
        o.isTemplate_ = parent->isTemplate_;
        o.sceneIndex_ = parent->sceneIndex_;
        parent->children_.push_back(std::move(up));
    } else {
        // Roots made by a scene builder stay dormant until performLoad wakes them, after the whole
        // scene exists.
        o.dormant_ = dormant || buildingScene_ >= 0;
        sceneRoots_.push_back(std::move(up));
    }
    if (parent && dormant) o.dormant_ = true;
    const bool parentActive = parent ? parent->activeInHierarchy_ : true;
    o.activeInHierarchy_ = parentActive && o.activeSelf_ && !o.dormant_ && !o.isTemplate_;
    return o;
}

void World::wake(Object& root) {
    // Clears this object's flag only; a descendant created dormant needs its own wake().
    root.dormant_ = false;
    propagateActive(root, root.parent_ ? root.parent_->activeInHierarchy_ : true);
}

Object& World::createTemplate(std::string name) {
    auto up = std::unique_ptr<Object>(new Object(*this));
    Object& o = *up;
    o.name = name;
    o.isTemplate_ = true;
    // A template already stored under this name is replaced and its tree freed.
    templates_[std::move(name)] = std::move(up);
    return o;
}

Object* World::findTemplate(std::string_view name) const {
    auto it = templates_.find(name);
    return it == templates_.end() ? nullptr : it->second.get();
}

Object& World::instantiate(const Object& original, Object* parent) {
    // Copy the tree, remembering which copy stands for which original.
    std::map<std::uint64_t, Entity*> copies;
    // Kept so that references can be redirected once the whole tree is copied; a field may point
    // to an object copied later.
    std::vector<Component*> newComponents;
    std::function<std::unique_ptr<Object>(const Object&, Object*)> copyTree = [&](const Object& src, Object* dstParent) {
        auto up = std::unique_ptr<Object>(new Object(*this));
        Object& dst = *up;
        dst.name = src.name;
        dst.tag = src.tag;
        // The template, dormant and kept-through-loads flags are not carried over, so a copy of a
        // template can become active.
        dst.activeSelf_ = src.activeSelf_;
        dst.localPosition_ = src.localPosition_;
        dst.localRotation_ = src.localRotation_;
        dst.localScale_ = src.localScale_;
        dst.parent_ = dstParent;
        copies[key(src.handleId())] = &dst;
        for (const auto& c : src.components_) {
            if (!c->type_ || !c->type_->clone) {
                log::error("a component of " + src.path() + " cannot be copied and is left out of the copy");
                continue;
            }
            auto cc = c->type_->clone(*c);
            cc->object_ = &dst;
            cc->type_ = c->type_;
            copies[key(c->handleId())] = cc.get();
            newComponents.push_back(cc.get());
            dst.components_.push_back(std::move(cc));
        }
        for (const auto& ch : src.children_) dst.children_.push_back(copyTree(*ch, &dst));
        return up;
    };
    auto root = copyTree(original, parent);
    // References that pointed into the original tree now point to the copies.
    for (Component* c : newComponents) {
        for (const FieldInfo& f : c->type_->fields) {
            f.forEachRef(*c, [&](RefBase& r) {
                // A target missing from the map lies outside the copied tree, or was left out of
                // it, and the reference keeps its old target.
                auto it = copies.find(key(r.id));
                if (it != copies.end()) r.id = it->second->handleId();
            });
        }
    }
    Object& o = *root;
    // Held dormant until it is attached and has its scene index, so the callbacks run on a
    // complete tree.
    o.dormant_ = true;
    std::function<void(Object&, int)> setScene = [&](Object& x, int scene) {
        x.sceneIndex_ = scene;
        for (auto& ch : x.children_) setScene(*ch, scene);
    };
    setScene(o, parent ? parent->sceneIndex_ : (buildingScene_ >= 0 ? buildingScene_ : activeScene_));
    if (parent) parent->children_.push_back(std::move(root));
    else sceneRoots_.push_back(std::move(root));
    // A root copied during a scene build waits for performLoad. A copy with a parent is woken
    // here, but stays inactive while that parent is.
    if (buildingScene_ < 0 || parent) wake(o);
    return o;
}

Object& World::instantiate(const Object& original, const Vec3& position, const Quat& rotation, Object* parent) {
    Object& o = instantiate(original, parent);
    o.setPosition(position);
    o.setRotation(rotation);
    return o;
}

void World::destroy(Object& object, float delay) {
    if (object.isTemplate_ && !object.parent_) {
        log::error("a template cannot be removed: " + object.name);
        return;
    }
    if (delay > 0) {
        // Measured in game time, so a time scale of 0 holds it back. At game time 2 a delay of 0.5
        // is due in the first frame that begins at 2.5 or later.
        delayedDestroy_.push_back(Delayed{Ref<Object>(&object), time_.gameTime + delay});
        return;
    }
    if (object.destroyPending_) return;
    // Also guards against queueing twice. The object stays active until runRemovals, unless
    // propagateActive visits it first.
    object.destroyPending_ = true;
    pendingDestroy_.emplace_back(&object);
}

void World::destroy(Component& component) {
    if (component.destroyPending_) return;
    component.destroyPending_ = true;
    pendingComponentDestroy_.emplace_back(&component);
}

// Frees nothing; the caller does that afterwards. All components are disabled before the first
// onDestroy, so no callback meets a half-disabled subtree.
void World::callDestroy(Object& object) {
    // Disable, then onDestroy, for every component of the subtree.
    std::vector<Object*> order;
    std::vector<Object*> stack{&object};
    while (!stack.empty()) {
        Object* o = stack.back();
        stack.pop_back();
        order.push_back(o);
        for (std::size_t i = o->children_.size(); i-- > 0;) stack.push_back(o->children_[i].get());
    }
    for (Object* o : order) {
        o->activeInHierarchy_ = false;
        o->destroyPending_ = true;
        for (auto& c : o->components_) goDormant(*c);
    }
    for (Object* o : order) {
        for (std::size_t i = 0; i < o->components_.size(); ++i) {
            Component& c = *o->components_[i];
            c.stopAllRoutines();
            if (c.created_) c.onDestroy();
        }
    }
}

void World::destroyNow(Object& object) {
    callDestroy(object);
    // Looked up after the callbacks, since they may have moved the object to another parent.
    auto& siblings = siblingsOf(object);
    for (auto it = siblings.begin(); it != siblings.end(); ++it) {
        if (it->get() == &object) {
            // Ownership is taken before the erase, so the vector is in order again when the
            // subtree is freed.
            std::unique_ptr<Object> doomed = std::move(*it);
            siblings.erase(it);
            break;  // freed here, with its subtree
        }
    }
}

void World::destroyComponentNow(Component& c) {
    goDormant(c);
    // goDormant leaves routines running while the object is active, so they are stopped here.
    c.stopAllRoutines();
    if (c.created_) c.onDestroy();
    auto& list = c.object_->components_;
    for (auto it = list.begin(); it != list.end(); ++it) {
        if (it->get() == &c) {
            std::unique_ptr<Component> doomed = std::move(*it);
            list.erase(it);
            break;
        }
    }
}

void World::runRemovals() {
    if (!delayedDestroy_.empty()) {
        std::vector<Delayed> keep;
        for (auto& d : delayedDestroy_) {
            Object* o = d.object.get();
            if (!o) continue;
            // Called without a delay, destroy() adds to pendingDestroy_ and leaves the vector
            // being walked alone.
            if (d.due <= time_.gameTime + 1e-9) destroy(*o);
            else keep.push_back(d);
        }
        delayedDestroy_.swap(keep);
    }
    // onDestroy callbacks may ask for more removals; they happen now too.
    for (std::size_t i = 0; i < pendingComponentDestroy_.size() || i < pendingDestroy_.size();) {
        // Both queues are walked by index because callbacks may extend them. A Ref is empty when
        // its target already went with a parent or object.
        if (i < pendingComponentDestroy_.size()) {
            if (Component* c = pendingComponentDestroy_[i].get()) destroyComponentNow(*c);
        }
        if (i < pendingDestroy_.size()) {
            if (Object* o = pendingDestroy_[i].get()) destroyNow(*o);
        }
        ++i;
    }
    pendingComponentDestroy_.clear();
    pendingDestroy_.clear();
}

// ---------------------------------------------------------------------------
// Scenes.

void World::registerScene(int index, std::string name, SceneBuilder builder) {
    sceneBuilders_[index] = {std::move(name), std::move(builder)};
}

void World::unloadScene() {
    // Every root hears onDestroy before any is freed, so callbacks can still reach other objects
    // of the scene.
    std::vector<std::unique_ptr<Object>> roots;
    roots.swap(sceneRoots_);
    for (auto& r : roots) callDestroy(*r);
    roots.clear();
    // Removals asked for by the scene's own onDestroy callbacks are moot now.
    std::erase_if(pendingDestroy_, [](const Ref<Object>& r) { return !r; });
}

void World::performLoad(int index) {
    auto it = sceneBuilders_.find(index);
    // Checked before unloading, so an unknown index leaves the current scene in place.
    if (it == sceneBuilders_.end()) {
        log::error("there is no scene " + std::to_string(index) + " to load");
        return;
    }
    unloadScene();
    activeScene_ = index;
    buildingScene_ = index;
    it->second.second(*this, index);
    buildingScene_ = -1;
    // Waking may move roots (an object kept through loads leaves the list).
    std::vector<Ref<Object>> built;
    built.reserve(sceneRoots_.size());
    for (auto& r : sceneRoots_) built.emplace_back(r.get());
    for (auto& ref : built) {
        // Refs are needed as a callback may free a root; the dormant test skips one that was
        // already woken.
        if (Object* r = ref.get(); r && r->dormant_) wake(*r);
    }
    for (FrameHooks* h : hooks_) h->onSceneLoaded(*this, index);
}

void World::loadScene(int index) { performLoad(index); }

std::shared_ptr<SceneLoad> World::loadSceneAsync(int index) {
    auto load = std::make_shared<SceneLoad>();
    load->sceneIndex = index;
    if (!hasScene(index)) {
        log::error("there is no scene " + std::to_string(index) + " to load");
        return load;  // never done, as a load that cannot finish
    }
    // One request is held at a time: a second replaces the first, whose handle then stays not
    // done.
    pendingLoad_ = load;
    pendingLoadFrame_ = time_.frameCount;
    return load;
}

void World::keepThroughLoads(Object& object) {
    if (object.parent_) object.setParent(nullptr);
    if (object.survivesLoads_) return;
    for (auto it = sceneRoots_.begin(); it != sceneRoots_.end(); ++it) {
        if (it->get() == &object) {
            // Set together with the move, because siblingsOf picks the owning list by this flag.
            object.survivesLoads_ = true;
            keptRoots_.push_back(std::move(*it));
            sceneRoots_.erase(it);
            return;
        }
    }
}

// Returns a copy, scene roots first, so callers can loop while the lists themselves change.
std::vector<Object*> World::roots() const {
    std::vector<Object*> out;
    out.reserve(sceneRoots_.size() + keptRoots_.size());
    for (auto& r : sceneRoots_) out.push_back(r.get());
    for (auto& r : keptRoots_) out.push_back(r.get());
    return out;
}

Object* World::findObject(std::string_view path) const {
    const auto slash = path.find('/');
    const std::string_view head = path.substr(0, slash);
    for (Object* r : roots()) {
        if (r->name != head) continue;
        if (slash == std::string_view::npos) return r;
        // For "UI/Panel/Ok" the root is "UI" and the rest "Panel/Ok". Roots may share a name, so a
        // failed search goes on to the next.
        if (Object* o = r->find(path.substr(slash + 1))) return o;
    }
    return nullptr;
}

void World::forEachObject(const std::function<void(Object&)>& fn) const {
    // Parents come before their children, and inactive objects are included.
    std::function<void(Object&)> walk = [&](Object& o) {
        fn(o);
        for (std::size_t i = 0; i < o.childCount(); ++i) walk(*o.child(i));
    };
    for (Object* r : roots()) walk(*r);
}

}  // namespace engine
