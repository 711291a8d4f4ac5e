// Steps 2 and 3 of loading (library_loader.hpp): template copies tied to
// their templates and ordered, every reference found in its file's tree; and
// the rules that number fields declare.
#include <algorithm>
#include <map>

#include <nlohmann/json.hpp>

#include "engine/content/json_file.hpp"
#include "engine/content/library_loader.hpp"

namespace engine::content {

using namespace detail;

// Turns parsed specs into checked ones: copies are linked to template roots, templates are sorted,
// sizes are bounded and written paths become indices. Loader::run drives this in a fixed order,
// since later passes read what earlier ones stored: copyOf links feed the ordering, templateOrder
// feeds the size sums, and findPath walks copied children through copyOf. Problems are thrown as
// ContentError with the line built here. guard lets the first one end a load or, in collecting
// mode, records it, marks the file failed and lets the other files go on.
std::string Where::line(const std::string& message) const {
    std::string where;
    auto add = [&where](const std::string& part) {
        if (!where.empty()) where += ", ";
        where += part;
    };
    if (!object.empty()) add("object " + inQuotes(object));
    if (!component.empty()) add("component " + inQuotes(component));
    if (!field.empty()) add("field " + inQuotes(field));
    if (!key.empty()) add("key " + inQuotes(key));
    if (item >= 0) add("item " + std::to_string(item));
    return contentLine(*file, where, message);
}

// A number, or every number of an array (a vector's components, an array's
// items), against the rule its field declares.
void detail::checkRule(FieldRule rule, const nlohmann::json& value, const CustomContext& ctx) {
    if (rule == FieldRule::Any) return;
    auto allowed = [rule](double d) {
        switch (rule) {
            case FieldRule::Positive: return d > 0.0;
            case FieldRule::Count: return d >= 1.0 && d <= kMaxContentCount;
            default: return d >= 0.0;
        }
    };
    // Starts out true, so an empty array passes, and so does a value that is neither number nor
    // array. Items that are not numbers are skipped: in [[0, 1], 2] under Positive just the 2 is
    // tested.
    bool ok = true;
    if (value.is_number()) ok = allowed(value.get<double>());
    else if (value.is_array())
        for (const auto& e : value) ok = ok && (!e.is_number() || allowed(e.get<double>()));
    if (ok) return;
    const bool many = value.is_array();
    if (rule == FieldRule::Count)
        ctx.fail(std::string(many ? "every number must be" : "must be") + " from 1 to " + std::to_string(kMaxContentCount) +
                 ", got " + snippet(value));
    if (rule == FieldRule::Positive)
        ctx.fail(std::string(many ? "every number must be" : "must be") + " above 0, got " + snippet(value));
    ctx.fail(std::string(many ? "every number must be" : "must be") + " 0 or more, got " + snippet(value));
}

void Loader::tieCopies(FileSpec& f) {
    Where w(f.display);
    for (ObjectSpec& root : f.roots) tieCopies(root, "", w);
}

void Loader::tieCopies(ObjectSpec& s, const std::string& parentPath, Where& w) {
    const std::string path = parentPath.empty() ? s.effectiveName() : parentPath + "/" + s.effectiveName();
    if (!s.templateName.empty()) {
        auto it = data_->templates.find(s.templateName);
        if (it != data_->templates.end()) {
            // The pointer leads into the roots of the template's FileSpec, so those vectors must
            // not be resized from here on.
            s.copyOf = it->second.first;
        } else {
            s.opaque = true;  // so that paths through it raise nothing more
            // A broken template's own file has its error line already, so copies of it add none.
            // Any other unmatched name fails this file at its first such copy.
            if (!brokenTemplates_.count(s.templateName)) {
                w.object = path;
                w.fail("unknown template " + inQuotes(s.templateName));
            }
        }
    }
    for (ObjectSpec& c : s.children) tieCopies(c, path, w);
}

void Loader::orderTemplates() {
    std::vector<std::string> stack;
    for (const auto& [name, entry] : data_->templates) visitTemplate(name, stack);
}

void Loader::visitTemplate(const std::string& name, std::vector<std::string>& stack) {
    int& state = visitState_[name];
    if (state != 0) return;
    state = 1;
    stack.push_back(name);
    // The lookup cannot miss: names come from the templates map itself or from the root behind a
    // copyOf, which was taken from that map.
    const auto& entry = data_->templates.find(name)->second;
    const ObjectSpec* root = entry.first;
    FileSpec& file = data_->files[entry.second];
    // Every copy inside this template, depth first, with its path.
    std::function<void(const ObjectSpec&, const std::string&)> walk = [&](const ObjectSpec& s, const std::string& path) {
        // Just the nodes written in this template are walked. What a copied template holds inside
        // is covered by its own visit.
        if (s.copyOf) {
            const std::string& dep = s.copyOf->name;
            const int depState = visitState_[dep];
            // Meeting a template that is still on the stack closes a cycle. With A, B, C on the
            // stack and C copying B, the chain starts at B and reads "B" -> "C" -> "B".
            if (depState == 1) {
                std::string chain;
                auto from = std::find(stack.begin(), stack.end(), dep);
                for (auto it = from; it != stack.end(); ++it) chain += inQuotes(*it) + " -> ";
                chain += inQuotes(dep);
                // In collecting mode guard returns and the walk goes on, so the template still
                // ends up in the order. A second cycle found in the same file adds no line, as the
                // file has failed by then.
                guard(file, [&] {
                    Where w(file.display, path);
                    w.fail("copies of templates form a cycle: " + chain);
                });
            } else if (depState == 0) {
                visitTemplate(dep, stack);
            }
        }
        for (const ObjectSpec& c : s.children) walk(c, path + "/" + c.effectiveName());
    };
    walk(*root, root->name);
    stack.pop_back();
    visitState_[name] = 2;
    // Added after the walk, so that outside a cycle the copied templates stand before it: if A
    // copies B, the order is B, A.
    data_->templateOrder.push_back(root);
}

namespace {

// Sums that stop growing long before they could wrap.
std::uint64_t add(std::uint64_t a, std::uint64_t b) {
    constexpr std::uint64_t cap = std::uint64_t{1} << 62;
    // Both sides are cut to 2^62 before adding, so the sum is at most 2^63 and fits in 64 bits.
    return std::min(cap, std::min(a, cap) + std::min(b, cap));
}

Expansion plus(Expansion a, const Expansion& b) {
    a.objects = add(a.objects, b.objects);
    a.components = add(a.components, b.components);
    a.depth = std::max(a.depth, b.depth);
    return a;
}

void widen(Expansion& largest, const Expansion& e) {
    largest.objects = std::max(largest.objects, e.objects);
    largest.components = std::max(largest.components, e.components);
    largest.depth = std::max(largest.depth, e.depth);
}

// The first figure of `e` past its bound, said as a line's message; empty when none is.
std::string pastBound(const Expansion& e, const char* what) {
    auto said = [what](std::uint64_t bound, const char* things) {
        return std::string(what) + " makes more than " + std::to_string(bound) + " " + things +
               " once its copies of templates are made";
    };
    if (e.objects > kMaxExpansion.objects) return said(kMaxExpansion.objects, "objects");
    if (e.components > kMaxExpansion.components) return said(kMaxExpansion.components, "components");
    if (e.depth > kMaxExpansion.depth)
        return std::string(what) + " nests objects more than " + std::to_string(kMaxExpansion.depth) +
               " deep once its copies of templates are made";
    return {};
}

}  // namespace

// An object's size with its copy made: the copied template's (checked
// before, in template order) and its own components and children. A copy
// of a template not yet checked (a cycle, said already) counts as nothing.
Expansion Loader::expansionOf(const ObjectSpec& s) const {
    // Example: a template of a root and two children has 3 objects and depth 2. A node that copies
    // it and adds one child starts from those figures, then adds 1 object at depth 1 + 1, giving 4
    // objects, still 2 deep.
    Expansion e;
    if (s.copyOf) {
        if (const auto it = expanded_.find(s.copyOf); it != expanded_.end()) e = it->second;
    } else {
        // A copy node takes no 1 of its own, because the copied root is that node. A node whose
        // template could not be tied has no copyOf and counts as a plain object.
        e.objects = 1;
        e.depth = 1;
    }
    e.components = add(e.components, s.components.size());
    for (const ObjectSpec& c : s.children) {
        Expansion child = expansionOf(c);
        child.depth = add(child.depth, 1);
        e = plus(e, child);
    }
    return e;
}

namespace {

// What one template's own tree holds, not counting what its copies bring:
// its objects and components, and how often it copies each template.
struct OwnPart {
    std::uint64_t objects = 0, components = 0;
    std::map<const ObjectSpec*, std::uint64_t> copies;
};

void ownPart(const ObjectSpec& s, OwnPart& out) {
    // A copy node is charged to the copied template, whose root is the object made. Components and
    // children written on the node still belong to the template that holds it, so the recursion
    // goes on beneath it.
    if (s.copyOf) out.copies[s.copyOf] = add(out.copies[s.copyOf], 1);
    else out.objects = add(out.objects, 1);
    out.components = add(out.components, s.components.size());
    for (const ObjectSpec& c : s.children) ownPart(c, out);
}

std::uint64_t times(std::uint64_t a, std::uint64_t b) {
    constexpr std::uint64_t cap = std::uint64_t{1} << 62;
    // The product is used just when it cannot pass the cap; testing a == 0 first keeps the
    // division legal.
    return a == 0 || b <= cap / a ? std::min(cap, a * b) : cap;
}

}  // namespace

// Every template is built once when the content is installed, each with
// its copies made: so the templates together are bounded too, and the line
// names the template whose own objects or components are made the most.
void Loader::checkTemplatesTogether() {
    const auto& order = data_->templateOrder;
    std::map<const ObjectSpec*, OwnPart> own;
    for (const ObjectSpec* t : order) ownPart(*t, own[t]);
    // How often each template is made: once as itself, and for every time a
    // template that copies it is made. Those come after it in the order.
    std::map<const ObjectSpec*, std::uint64_t> made;
    // Backwards, so that a template's count is complete before it is passed on to those it copies.
    // If A copies B twice, A is made 1 time and B 1 + 2 * 1 = 3 times; with 1 own object in A and
    // 10 in B, the sum is 1 + 30 = 31.
    for (auto it = order.rbegin(); it != order.rend(); ++it) {
        const std::uint64_t n = add(made[*it], 1);
        made[*it] = n;
        for (const auto& [copied, count] : own[*it].copies) made[copied] = add(made[copied], times(count, n));
    }
    std::uint64_t objects = 0, components = 0;
    for (const ObjectSpec* t : order) {
        objects = add(objects, times(own[t].objects, made[t]));
        components = add(components, times(own[t].components, made[t]));
    }
    // Stored before the bounds are tested. largest holds template figures alone at this point, as
    // scenes are widened into it later.
    data_->together = {objects, components, data_->largest.depth};
    const bool tooManyObjects = objects > kMaxTemplatesTogether.objects;
    if (!tooManyObjects && components <= kMaxTemplatesTogether.components) return;
    auto share = [&](const ObjectSpec* t) { return times(tooManyObjects ? own[t].objects : own[t].components, made[t]); };
    // A sum past its bound cannot come from an empty order, so there is an element to point to. Of
    // equal shares the first in the order is named.
    const ObjectSpec* most = *std::max_element(order.begin(), order.end(),
                                               [&](const ObjectSpec* a, const ObjectSpec* b) { return share(a) < share(b); });
    const char* things = tooManyObjects ? " objects" : " components";
    FileSpec& file = data_->files[data_->templates.find(most->name)->second.second];
    guard(file, [&] {
        Where(file.display, most->name)
            .fail("the templates together make more than " +
                  std::to_string(tooManyObjects ? kMaxTemplatesTogether.objects : kMaxTemplatesTogether.components) + things +
                  " once their copies are made, " + std::to_string(share(most)) + " of them this template's own (it is made " +
                  std::to_string(made[most]) + " times)");
    });
}

void Loader::checkExpansion() {
    Expansion& largest = data_->largest;
    bool refused = false;
    for (const ObjectSpec* t : data_->templateOrder) {
        const Expansion e = expansionOf(*t);
        FileSpec& file = data_->files[data_->templates.find(t->name)->second.second];
        const std::string past = pastBound(e, "the template");
        if (past.empty()) {
            expanded_[t] = e;
            widen(largest, e);
            continue;
        }
        expanded_[t] = Expansion{};  // said once, here, and not again by every copy of it
        refused = true;
        guard(file, [&] { Where(file.display, t->name).fail(past); });
    }
    // The joint sum is taken just when each template fitted by itself; after a refusal the single
    // lines stand alone.
    if (!refused) checkTemplatesTogether();
    for (FileSpec& f : data_->files) {
        if (!f.isScene) continue;
        Expansion e;
        for (const ObjectSpec& r : f.roots) e = plus(e, expansionOf(r));
        const std::string past = pastBound(e, "the scene");
        if (past.empty())
            widen(largest, e);
        else
            guard(f, [&] { Where(f.display).fail(past); });
    }
}

void Loader::checkFile(FileSpec& f) {
    Where w(f.display);
    if (f.isScene) {
        std::vector<const ObjectSpec*> scope;
        for (const ObjectSpec& r : f.roots) scope.push_back(&r);
        for (const ObjectSpec& r : f.roots) checkObject(r, r.effectiveName(), scope, w);
    } else {
        // A template sees itself alone: its paths start with its root's name and cannot reach
        // another template of the same file.
        for (const ObjectSpec& r : f.roots) checkObject(r, r.name, {&r}, w);
    }
}

// Visits the components and children written on the node itself. Those a copy brings in are
// checked in their template's file, against that template's scope. The scope is passed down
// unchanged, so a path is spelled from a root, not from the object that holds it.
void Loader::checkObject(const ObjectSpec& s, const std::string& path, const std::vector<const ObjectSpec*>& scope, Where& w) {
    for (const ComponentSpec& c : s.components) {
        if (c.refs.empty() && c.customs.empty()) continue;
        w.object = path;
        w.component = c.type->name;
        for (const RefField& rf : c.refs) {
            w.field = rf.field->name;
            for (std::size_t i = 0; i < rf.targets.size(); ++i) {
                w.item = rf.isArray ? static_cast<int>(i) : -1;
                checkTarget(rf.targets[i], scope, w);
            }
            w.item = -1;
        }
        for (const CustomLink& cl : c.customs) {
            w.field = cl.field->name;
            checkTarget(cl.target, scope, w);
        }
        w.field = {};
        w.component = {};
    }
    for (const ObjectSpec& ch : s.children) checkObject(ch, path + "/" + ch.effectiveName(), scope, w);
}

// Follows a path from a scope root and writes the way into t as indices: t.root for the first
// name, one step per further name. Returns the node reached, or null when the path runs through an
// opaque copy.
const ObjectSpec* Loader::findPath(const Target& t, const std::vector<const ObjectSpec*>& scope, Where& w) {
    const std::string& text = t.text;
    auto missing = [&](const std::string& detail) { w.fail("no object at path " + inQuotes(text) + detail); };
    std::vector<std::string_view> parts;
    for (std::string_view rest = text;;) {
        const auto slash = rest.find('/');
        parts.push_back(rest.substr(0, slash));
        // An empty part is refused wherever it sits: "", "/a", "a/" and "a//b" end here.
        if (parts.back().empty()) missing(text.empty() ? "" : " (an empty name in it)");
        if (slash == std::string_view::npos) break;
        rest.remove_prefix(slash + 1);
    }
    const ObjectSpec* at = nullptr;
    std::string walked;
    t.steps.clear();
    for (std::size_t p = 0; p < parts.size(); ++p) {
        if (at && at->opaque) return nullptr;  // through a template that failed to load: nothing to check against
        const std::size_t count = at ? at->childCount() : scope.size();
        int found = -1, matches = 0;
        for (std::size_t i = 0; i < count; ++i) {
            if ((at ? at->child(i) : *scope[i]).effectiveName() == parts[p]) {
                if (found < 0) found = static_cast<int>(i);
                // Counting goes on past the first match, since a name shared by siblings becomes
                // an error as soon as a path uses it.
                ++matches;
            }
        }
        if (found < 0) missing(at ? " (" + inQuotes(walked) + " has no child " + inQuotes(parts[p]) + ")" : std::string());
        if (matches > 1)
            w.fail("the path " + inQuotes(text) + " is ambiguous: " +
                   (at ? inQuotes(walked) + " has " + std::to_string(matches) + " children named "
                       : std::to_string(matches) + " root objects are named ") +
                   inQuotes(parts[p]));
        if (at) {
            // The index counts copied children first: under a copy with 2 of them, the first child
            // of its own is step 2.
            t.steps.push_back(static_cast<std::uint32_t>(found));
            at = &at->child(found);
            walked += "/";
        } else {
            t.root = static_cast<std::uint32_t>(found);
            at = scope[found];
        }
        walked += parts[p];
    }
    return at;
}

void Loader::checkTarget(const Target& t, const std::vector<const ObjectSpec*>& scope, Where& w) {
    switch (t.kind) {
        case Target::Kind::None: return;
        case Target::Kind::Template:
            if (!data_->templates.count(t.text) && !brokenTemplates_.count(t.text))
                w.fail("unknown template " + inQuotes(t.text));
            return;
        case Target::Kind::Object:
        case Target::Kind::Component: break;
    }
    const ObjectSpec* node = findPath(t, scope, w);
    // Nothing is known of what an opaque node holds, so a missing component or handler cannot be
    // claimed.
    if (!node || node->opaque) return;
    if (t.kind == Target::Kind::Component) {
        for (std::size_t i = 0; i < node->componentCount(); ++i) {
            // The first match wins, counting a copied template's components before the node's own.
            if (t.type->isInstance(*node->component(i).proto)) {
                t.component = static_cast<std::uint32_t>(i);
                return;
            }
        }
        w.fail("the object at " + inQuotes(t.text) + " has no " + inQuotes(t.type->name) + " component");
    }
    if (t.checkHandler) {
        for (std::size_t i = 0; i < node->componentCount(); ++i) {
            // The first component that has the handler decides: a mismatch in its argument fails
            // even if a later component has a handler of the same name that would fit.
            const HandlerInfo* h = node->component(i).type->findHandler(t.handler);
            if (!h) continue;
            if (h->takes == t.arg) return;
            const std::string named = "the handler " + inQuotes(t.handler);
            if (h->takes == HandlerArg::None) w.fail(named + " takes no \"arg\"");
            if (t.arg == HandlerArg::None)
                w.fail(named + " takes " + handlerArgName(h->takes) + ": the binding needs an \"arg\"");
            w.fail(named + " takes " + handlerArgName(h->takes) + " \"arg\", not " + handlerArgName(t.arg));
        }
        if (!isKnownHandlerName(t.handler)) w.fail("unknown handler " + inQuotes(t.handler));
        w.fail("no component of the object at " + inQuotes(t.text) + " has the handler " + inQuotes(t.handler));
    }
}

std::shared_ptr<Library::Data> Loader::run() {
    // 0. What custom kinds look names up in (animation controllers).
    for (auto& line : runDirectorySteps(dir_)) {
        // Directory steps belong to no FileSpec, so guard cannot be used and both modes are
        // handled here: throw the first line, or keep them all.
        if (!collect_) throw ContentError(line);
        errors.push_back(std::move(line));
    }
    // Runs outside guard, so a missing directory throws in collecting mode too.
    listFiles();
    auto& files = data_->files;
    // 1. Parse: templates first (they are listed first), so that their names are known.
    for (std::size_t i = 0; i < files.size(); ++i) guard(files[i], [&] { readFile(i); });
    // 2. Tie copies to their templates; order the templates.
    for (FileSpec& f : files) guard(f, [&] { tieCopies(f); });
    orderTemplates();
    // Must follow orderTemplates: expansionOf finds a copied template's size just when that
    // template came earlier in the order.
    checkExpansion();
    // 3. References.
    for (FileSpec& f : files) guard(f, [&] { checkFile(f); });
    // Also returned when errors holds lines, so a collecting caller has to look at errors as well.
    return data_;
}

std::vector<std::string> validateDirectory(const std::filesystem::path& dir) {
    Library library;
    return library.loadOrReport(dir);
}

}  // namespace engine::content
