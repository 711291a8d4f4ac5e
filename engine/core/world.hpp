#pragma once
// The world: every loaded scene, the object templates, the clock, the timed
// routines, and the frame that drives them all (World::frame).
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/component.hpp"
#include "engine/core/object.hpp"
#include "engine/core/reflect.hpp"
#include "engine/core/routine.hpp"
#include "engine/core/time.hpp"

namespace engine {

// Engine modules outside the core (input, physics, tweening, rendering) plug
// into the frame through these hooks; World::frame calls them in its order.
class FrameHooks {
public:
    virtual ~FrameHooks() = default;
    virtual void onInput(World&) {}
    virtual void onSimulate(World&, float /*fixedStep*/) {}
    virtual void onTween(World&, float /*deltaTime*/) {}
    virtual void onRender(World&) {}
    virtual void onSceneLoaded(World&, int /*sceneIndex*/) {}
    // The world is going: every object is gone already. Hooks that outlive
    // it must not touch it again.
    virtual void onWorldDestroyed(World&) {}
};

// The state of an asynchronous scene load.
struct SceneLoad {
    int sceneIndex = -1;
    bool isDone = false;
};

class World {
public:
    World();
    ~World();
    World(const World&) = delete;
    World& operator=(const World&) = delete;

    // The world that handles and routines refer to (the most recently made one).
    static World& current();
    static World* currentOrNull();

    Time& time() { return time_; }
    const Time& time() const { return time_; }
    RoutineScheduler& routines() { return scheduler_; }

    void addHooks(FrameHooks* hooks) { hooks_.push_back(hooks); }
    void removeHooks(FrameHooks* hooks);

    // One frame of dt seconds of real time. See world.cpp for the order.
    void frame(float dt);

    // Scenes are numbered. A builder creates a scene's objects (dormant) when
    // it loads; the world then wakes them.
    using SceneBuilder = std::function<void(World&, int sceneIndex)>;
    void registerScene(int index, std::string name, SceneBuilder builder);
    bool hasScene(int index) const { return sceneBuilders_.count(index) != 0; }
    // Replaces the loaded scene now (start-up and tests).
    void loadScene(int index);
    // Begins loading; the new scene replaces the current one at the end of the
    // next frame, and the returned handle reads done from then on.
    std::shared_ptr<SceneLoad> loadSceneAsync(int index);
    int activeSceneIndex() const { return activeScene_; }
    // Keeps a root object (and its subtree) through scene loads.
    void keepThroughLoads(Object& object);

    // Objects. A new object is a root of the active scene unless given a parent.
    // A dormant object is not active in the hierarchy until wake() is called on
    // it, so that a whole tree can be filled in before any callback runs.
    Object& createObject(std::string name, Object* parent = nullptr, bool dormant = false);
    void wake(Object& root);
    // Deep copy of a template (or any object): objects, components, field
    // values; references inside the copied tree point to the copies.
    Object& instantiate(const Object& original, Object* parent = nullptr);
    Object& instantiate(const Object& original, const Vec3& position, const Quat& rotation, Object* parent = nullptr);
    // Removal at the end of this frame, or after a delay of game time.
    void destroy(Object& object, float delay = 0);
    void destroy(Component& component);

    // Templates: object trees kept outside every scene, never active.
    Object& createTemplate(std::string name);
    Object* findTemplate(std::string_view name) const;
    const std::map<std::string, std::unique_ptr<Object>, std::less<>>& templates() const { return templates_; }

    // Lookups over the loaded scenes (the active scene and the objects kept
    // through loads).
    std::vector<Object*> roots() const;
    Object* findObject(std::string_view path) const;  // "Root/Child/..."
    template <class T>
    T* findInstance() const;
    void forEachObject(const std::function<void(Object&)>& fn) const;

    std::size_t liveFrameComponents() const { return frameList_.size(); }

private:
    friend class Object;
    friend class Component;

    struct LiveList {
        std::vector<Component*> items;
        bool dirty = false;
        int iterating = 0;
        std::size_t size() const { return items.size(); }
    };
    void listAdd(LiveList& list, int which, Component& c);
    void listRemove(LiveList& list, int which, Component& c);
    void listCompact(LiveList& list, int which);
    template <class Fn>
    void runList(LiveList& list, int which, Fn fn);

    void propagateActive(Object& object, bool parentActive);
    void goLive(Component& c);
    void goDormant(Component& c);
    void componentEnabledChanged(Component& c);
    void runStarts();
    void runRemovals();
    void destroyNow(Object& object);
    void destroyComponentNow(Component& c);
    void callDestroy(Object& object);
    void unloadScene();
    void performLoad(int index);
    std::vector<std::unique_ptr<Object>>& siblingsOf(Object& object);

    Time time_;
    RoutineScheduler scheduler_;
    std::vector<FrameHooks*> hooks_;
    double physicsAccumulator_ = 0;
    double nextGameTime_ = 0;

    LiveList frameList_, physicsList_, lateList_;
    std::vector<Ref<Component>> pendingStart_;
    std::vector<Ref<Object>> pendingDestroy_;
    std::vector<Ref<Component>> pendingComponentDestroy_;
    struct Delayed {
        Ref<Object> object;
        double due;
    };
    std::vector<Delayed> delayedDestroy_;

    std::map<int, std::pair<std::string, SceneBuilder>> sceneBuilders_;
    int activeScene_ = -1;
    std::vector<std::unique_ptr<Object>> sceneRoots_;
    std::vector<std::unique_ptr<Object>> keptRoots_;
    std::shared_ptr<SceneLoad> pendingLoad_;
    std::uint64_t pendingLoadFrame_ = 0;
    int buildingScene_ = -1;

    std::map<std::string, std::unique_ptr<Object>, std::less<>> templates_;
    World* previous_ = nullptr;
};

// The world of the current run.
inline World& world() { return World::current(); }
inline const Time& time() { return World::current().time(); }

template <class T>
T* World::findInstance() const {
    T* inactive = nullptr;
    for (Object* root : roots()) {
        if (T* t = root->getComponentInChildren<T>(false)) return t;
        if (!inactive) inactive = root->getComponentInChildren<T>(true);
    }
    return inactive;
}

// The `_instance` accessors: the cached instance while it lives, else the one
// instance in the loaded scenes, cached again.
template <class T>
T* cachedInstance(Ref<T>& cache) {
    if (T* t = cache.get()) return t;
    World* w = World::currentOrNull();
    if (!w) return nullptr;
    cache = Ref<T>(w->findInstance<T>());
    return cache.get();
}

}  // namespace engine
