// Step 4 of loading (library_loader.hpp): objects built from the checked
// form, and the library itself.
#include <algorithm>

#include "engine/content/library_loader.hpp"
#include "engine/core/log.hpp"
#include "engine/core/object.hpp"
#include "engine/core/world.hpp"

namespace engine::content {

using namespace detail;

namespace {

// Builds live objects from checked specs in two phases. make() and fill() create the tree and note
// in pending_ each component that has references; link() sets those once all the objects exist,
// since a path may lead to an object made later. The specs must outlive link(), because pending_
// points into them.
class Builder {
public:
    explicit Builder(World& world) : world_(world) {}

    Object& make(const ObjectSpec& s, Object* parent) {
        Object* o = nullptr;
        // A copy starts as an instance of its template, and fill() then lays the spec's own values
        // over it. When the template is not found, the error is logged and a plain object takes
        // its place, so its children and components still get built.
        if (s.copyOf) {
            if (const Object* t = world_.findTemplate(s.templateName)) o = &world_.instantiate(*t, parent);
            else log::error("content: the template " + s.templateName + " is not installed; " + s.effectiveName() + " is left empty");
        }
        if (!o) o = &world_.createObject(s.effectiveName(), parent, parent == nullptr);
        fill(*o, s);
        return *o;
    }

    // The `given` bits mark the values the spec states. Without a bit the object's present value
    // stays, which is how a copy keeps what its template set.
    void fill(Object& o, const ObjectSpec& s) {
        if (s.given & kName) o.name = s.name;
        if (s.given & kTag) o.tag = s.tag;
        if (s.given & kPosition) o.setLocalPosition(s.position);
        if (s.given & kRotation) o.setLocalRotation(s.rotation);
        if (s.given & kScale) o.setLocalScale(s.scale);
        if (s.given & kActive) o.setActive(s.active);
        for (const ComponentSpec& c : s.components) {
            // The prototype is shared by every build from this content, so the object gets a clone
            // and the prototype stays unchanged.
            Component& live = o.addComponent(c.type->clone(*c.proto), c.type);
            if (!c.refs.empty() || !c.customs.empty()) pending_.emplace_back(&live, &c);
        }
        for (const ObjectSpec& ch : s.children) make(ch, &o);
    }

    // Sets every reference of the components made so far; `scope` are the
    // live roots that paths start at.
    void link(const std::vector<Object*>& scope) {
        for (const auto& entry : pending_) {
            Component* c = entry.first;  // a named variable: lambdas below capture it
            const ComponentSpec* spec = entry.second;
            for (const RefField& rf : spec->refs) {
                std::size_t k = 0;
                // The k-th reference in the field takes the k-th target; references beyond the
                // list are left alone. A target that resolves to null clears the handle.
                rf.field->forEachRef(*c, [&](RefBase& r) {
                    if (k < rf.targets.size()) {
                        Entity* e = resolve(rf.targets[k], scope, *c);
                        r.id = e ? e->handleId() : HandleId{};
                    }
                    ++k;
                });
            }
            // `assign` gets the field's address in the live component, not in the prototype, and
            // is called even when the target is null.
            for (const CustomLink& cl : spec->customs) cl.assign(cl.field->address(*c), resolve(cl.target, scope, *c));
        }
        // Emptied so that a second link() does not set the same references again.
        pending_.clear();
    }

private:
    // Finds the live entity for a target. None gives null silently; an object or component that
    // cannot be found is logged and gives null, so building goes on.
    Entity* resolve(const Target& t, const std::vector<Object*>& scope, const Component& from) {
        switch (t.kind) {
            case Target::Kind::None: return nullptr;
            case Target::Kind::Template: return world_.findTemplate(t.text);
            case Target::Kind::Object:
            case Target::Kind::Component: break;
        }
        // `root` is an index into `scope`, so the caller must pass the roots in the order the
        // targets were numbered. From there each step picks a child: {2, 0} takes child(2) of the
        // root, then child(0) of that.
        Object* o = t.root < scope.size() ? scope[t.root] : nullptr;
        for (std::uint32_t step : t.steps) {
            if (!o) break;
            o = o->child(step);
        }
        if (!o) {
            log::error("content: " + from.object().path() + " cannot reach " + t.text);
            return nullptr;
        }
        if (t.kind == Target::Kind::Object) return o;
        const auto& comps = o->components();
        // The recorded position is tried first and trusted only if the type fits. Otherwise the
        // first component of a fitting type is taken.
        if (t.component < comps.size() && t.type->isInstance(*comps[t.component])) return comps[t.component].get();
        for (const auto& c : comps)
            if (t.type->isInstance(*c)) return c.get();
        log::error("content: " + from.object().path() + " finds no " + t.type->name + " on " + t.text);
        return nullptr;
    }

    World& world_;
    std::vector<std::pair<Component*, const ComponentSpec*>> pending_;
};

}  // namespace

// ---------------------------------------------------------------------------
// Library.

Library::Library() = default;
Library::~Library() = default;

void Library::loadDirectory(const std::filesystem::path& dir) {
    Loader loader(dir, false);
    // data_ is assigned only after run() returns, so a throw leaves the earlier content in place.
    data_ = loader.run();
}

std::vector<std::string> Library::loadOrReport(const std::filesystem::path& dir) {
    Loader loader(dir, true);
    std::shared_ptr<Data> data;
    try {
        data = loader.run();
    } catch (const ContentError& e) {
        // An error that still escapes the collecting loader joins the list, so the caller gets
        // lines, not an exception.
        loader.errors.emplace_back(e.what());
    }
    if (loader.errors.empty()) data_ = std::move(data);
    // The list is a member of a local, which a plain return would copy.
    return std::move(loader.errors);
}

void Library::install(World& world) const {
    if (!data_) return;
    std::shared_ptr<const Data> data = data_;
    std::vector<Object*> roots;
    roots.reserve(data->templateOrder.size());
    // All roots are created before any is filled, so a template reference can find a template that
    // comes later in the order.
    for (const ObjectSpec* t : data->templateOrder) roots.push_back(&world.createTemplate(t->name));
    for (std::size_t i = 0; i < roots.size(); ++i) {
        Builder b(world);
        // A copy is taken from its template as it stands at this moment, so templateOrder must
        // list a template before those that copy it. Each one is also linked before the next is
        // filled.
        b.fill(*roots[i], *data->templateOrder[i]);
        b.link({roots[i]});
    }
    for (const FileSpec& f : data->files) {
        if (!f.isScene) continue;
        const FileSpec* file = &f;
        // `file` points into the loaded data, so the builder captures `data` along with it; the
        // pointer then stays valid when the library reloads or is destroyed. Each build uses a
        // fresh Builder.
        world.registerScene(f.sceneIndex, f.sceneName, [data, file](World& w, int) {
            Builder b(w);
            std::vector<Object*> sceneRoots;
            sceneRoots.reserve(file->roots.size());
            for (const ObjectSpec& r : file->roots) sceneRoots.push_back(&b.make(r, nullptr));
            // Linked after the last root is made, so a path in one root can reach into another.
            b.link(sceneRoots);
        });
    }
}

Expansion Library::largestExpansion() const { return data_ ? data_->largest : Expansion{}; }
Expansion Library::templatesTogether() const { return data_ ? data_->together : Expansion{}; }

bool Library::empty() const { return !data_ || data_->files.empty(); }

bool Library::hasTemplate(std::string_view name) const { return data_ && data_->templates.count(name) != 0; }

std::vector<std::string> Library::templateNames() const {
    std::vector<std::string> out;
    if (data_)
        for (const auto& [name, entry] : data_->templates) out.push_back(name);
    return out;
}

std::vector<int> Library::sceneIndices() const {
    std::vector<int> out;
    if (data_)
        for (const FileSpec& f : data_->files)
            if (f.isScene) out.push_back(f.sceneIndex);
    // Files come in name order, which need not follow the scene numbers.
    std::sort(out.begin(), out.end());
    return out;
}

std::string Library::templateFile(std::string_view name) const {
    if (!data_) return {};
    auto it = data_->templates.find(name);
    // The second half of a template's entry is the index of its file in `files`.
    return it == data_->templates.end() ? std::string() : data_->files[it->second.second].display;
}

std::string Library::sceneFile(int index) const {
    if (data_)
        for (const FileSpec& f : data_->files)
            if (f.isScene && f.sceneIndex == index) return f.display;
    return {};
}

namespace {

// The first component of `type` in the tree below `s` (copied parts too), depth first.
bool findIn(const ObjectSpec& s, const std::string& path, const TypeInfo& type, Library::SceneComponent& out) {
    // An object's own components are tried before its children, so the match nearest the root on a
    // branch wins.
    for (std::size_t i = 0; i < s.componentCount(); ++i) {
        if (type.isInstance(*s.component(i).proto)) {
            // A plain pointer to the prototype owned by the loaded data; it does not keep that
            // data alive.
            out = {s.component(i).proto.get(), path};
            return true;
        }
    }
    for (std::size_t i = 0; i < s.childCount(); ++i)
        if (findIn(s.child(i), path + "/" + s.child(i).effectiveName(), type, out)) return true;
    return false;
}

}  // namespace

// Roots are searched in file order and the first match ends the search. A root's path is its bare
// name, and each level below adds "/" and a name, as in "Canvas/PlayBtn".
Library::SceneComponent Library::findSceneComponent(int index, const TypeInfo& type) const {
    SceneComponent found;
    if (data_)
        for (const FileSpec& f : data_->files)
            if (f.isScene && f.sceneIndex == index)
                for (const ObjectSpec& r : f.roots)
                    if (findIn(r, r.effectiveName(), type, found)) return found;
    return found;
}

}  // namespace engine::content
