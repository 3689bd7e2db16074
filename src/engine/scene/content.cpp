/*
 * Turns JSON text files into live hierarchies of objects, refusing malformed content with an error
 * that names file and field. Files are parsed and depth-checked once, then kept in a cache that
 * templates and scenes read from. Building runs in two phases inside a store batch: buildObject
 * creates objects and unloaded components while listing the data each one still has to read, then
 * build lets them read it, when paths between objects can resolve. An exception in either phase
 * destroys what was made and closes the batch before it travels on. The typed getters share one
 * rule: a missing or null key yields the caller's default, and a wrong type throws.
 */
#include "engine/scene/content.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cstdint>

#include "engine/core/context.hpp"
#include "engine/platform/read_file.hpp"
#include "engine/scene/object_store.hpp"

namespace engine {

namespace {

std::string fieldName(const char* key) {
    return key;
}

// Deeper than any real content; JSON copies and comparisons recurse, so deeper files would overflow the
// stack, and a template chain this long is a loop or a mistake.
constexpr int kMaxNesting = 64;
constexpr size_t kMaxJsonDepth = 256;

// Without recursion, so a file of a million brackets is refused rather than crashing the check.
size_t jsonDepth(const Json& root) {
    // The root is level 1 and plain values count as a level too, so [[1]] measures 3.
    std::vector<std::pair<const Json*, size_t>> todo{{&root, 1}};
    size_t deepest = 0;
    while (!todo.empty()) {
        const auto [j, depth] = todo.back();
        todo.pop_back();
        deepest = std::max(deepest, depth);
        // The caller just needs to know that the limit was passed, so the walk ends at the first
        // node on level 257 instead of visiting the rest of a huge file.
        if (deepest > kMaxJsonDepth) break;
        if (j->is_structured())
            for (const Json& child : *j) todo.emplace_back(&child, depth + 1);
    }
    return deepest;
}

// Finds a key's value for the getters below. An explicit null counts as absent, so "speed": null
// leaves the default in place, and a j that is not an object has no members instead of raising a
// type error.
const Json* member(const Json& j, const char* key) {
    if (!j.is_object()) return nullptr;
    auto it = j.find(key);
    if (it == j.end() || it->is_null()) return nullptr;
    return &*it;
}

}  // namespace

// Accepts hex text or a list of three or four numbers. Hex digits are scaled to 0..1, while list
// numbers are taken as written, without scaling or clamping, so [1, 0.5, 0] is the list form of an
// orange. Alpha is 1 when left out in either form.
glm::vec4 parseColor(const Json& v, const std::string& file, const std::string& field) {
    if (v.is_string()) {
        const std::string s = v.get<std::string>();
        if ((s.size() == 7 || s.size() == 9) && s[0] == '#') {
            // Digit by digit: stoul would accept a sign, spaces, "0x" or stop early at a bad digit.
            unsigned long bits = 0;
            for (size_t i = 1; i < s.size(); ++i) {
                const char ch = s[i];
                const int digit = ch >= '0' && ch <= '9'   ? ch - '0'
                                  : ch >= 'a' && ch <= 'f' ? ch - 'a' + 10
                                  : ch >= 'A' && ch <= 'F' ? ch - 'A' + 10
                                                           : -1;
                if (digit < 0) throw ContentError(file, field, "bad colour '" + s + "'");
                bits = (bits << 4) | unsigned(digit);
            }
            // Six digits get an opaque alpha appended so that both lengths unpack alike: "#ff8000"
            // gives 0xff8000, then 0xff8000ff, which unpacks to 1, 0.502, 0, 1.
            if (s.size() == 7) bits = (bits << 8) | 0xff;
            return {float((bits >> 24) & 0xff) / 255.0f, float((bits >> 16) & 0xff) / 255.0f,
                    float((bits >> 8) & 0xff) / 255.0f, float(bits & 0xff) / 255.0f};
        }
        throw ContentError(file, field, "bad colour '" + s + "' (use #rrggbb or #rrggbbaa)");
    }
    if (v.is_array() && (v.size() == 3 || v.size() == 4)) {
        glm::vec4 c(1.0f);
        for (size_t i = 0; i < v.size(); ++i) {
            if (!v[i].is_number()) throw ContentError(file, field, "colour components must be numbers");
            c[int(i)] = v[i].get<float>();
        }
        return c;
    }
    throw ContentError(file, field, "expected a colour");
}

// Splits the path at its first slash: "Body/Arm" looks for a root named Body and asks it for Arm.
// The roots' order matters, since the first one that yields an object wins and the first also
// stands for ".". An empty path means the first root as well.
GameObject& LoadContext::object(const std::string& path, const std::string& field) const {
    if (roots_.empty()) fail(field, "no objects to resolve '" + path + "' against");
    if (path == "." || path.empty()) return *roots_.front();
    const size_t slash = path.find('/');
    const std::string head = path.substr(0, slash);
    const std::string rest = slash == std::string::npos ? "" : path.substr(slash + 1);
    for (GameObject* r : roots_) {
        GameObject* base = nullptr;
        if (r->name == head)
            base = r;
        else if (head == ".")
            base = roots_.front();
        // A root whose name matches but which lacks the rest of the path does not end the search,
        // because a later root may have the same name.
        if (!base) continue;
        GameObject* found = rest.empty() ? base : base->findChild(rest);
        if (found) return *found;
    }
    // Relative to the first root (a template's own children).
    if (GameObject* found = roots_.front()->findChild(path)) return *found;
    fail(field, "no object at path '" + path + "'");
}

// Whole numbers are accepted too, so 3 reads as 3.0.
float LoadContext::getFloat(const Json& j, const char* key, float def) const {
    const Json* v = member(j, key);
    if (!v) return def;
    if (!v->is_number()) fail(fieldName(key), "expected a number");
    return v->get<float>();
}

namespace {
// Expects an integer value. Unsigned values are compared as unsigned first, since a huge one such
// as 18446744073709551615 would turn into -1 if read as int64_t and then pass the range test.
bool fitsInt(const Json& v) {
    return v.is_number_unsigned() ? v.get<uint64_t>() <= uint64_t(INT32_MAX)
                                  : v.get<int64_t>() >= INT32_MIN && v.get<int64_t>() <= INT32_MAX;
}
}  // namespace

// A number written with a fraction, even 3.0, is refused. The range is tested before the
// conversion because get<int>() narrows without reporting an overflow.
int LoadContext::getInt(const Json& j, const char* key, int def) const {
    const Json* v = member(j, key);
    if (!v) return def;
    if (!v->is_number_integer()) fail(fieldName(key), "expected an integer");
    if (!fitsInt(*v)) fail(fieldName(key), "out of the 32-bit range");
    return v->get<int>();
}

// Strict about the type: 0 and 1 are not taken for false and true.
bool LoadContext::getBool(const Json& j, const char* key, bool def) const {
    const Json* v = member(j, key);
    if (!v) return def;
    if (!v->is_boolean()) fail(fieldName(key), "expected true or false");
    return v->get<bool>();
}

std::string LoadContext::getString(const Json& j, const char* key, const std::string& def) const {
    const Json* v = member(j, key);
    if (!v) return def;
    if (!v->is_string()) fail(fieldName(key), "expected a text");
    return v->get<std::string>();
}

// A single number fills all three components, so "scale": 2 means [2, 2, 2]; the same shorthand
// applies to any other vector field read here.
glm::vec3 LoadContext::getVec3(const Json& j, const char* key, glm::vec3 def) const {
    const Json* v = member(j, key);
    if (!v) return def;
    if (v->is_number()) return glm::vec3(v->get<float>());
    if (!v->is_array() || v->size() != 3) fail(fieldName(key), "expected [x, y, z]");
    glm::vec3 r;
    for (int i = 0; i < 3; ++i) {
        if (!(*v)[i].is_number()) fail(fieldName(key), "expected numbers");
        r[i] = (*v)[i].get<float>();
    }
    return r;
}

glm::vec4 LoadContext::getColor(const Json& j, const char* key, glm::vec4 def) const {
    const Json* v = member(j, key);
    return v ? parseColor(*v, file_, key) : def;
}

// Unlike the single-value getters, the list getters take no default: an absent key and an empty
// list both give an empty result. One bad element rejects the whole list.
std::vector<float> LoadContext::getFloats(const Json& j, const char* key) const {
    std::vector<float> out;
    const Json* v = member(j, key);
    if (!v) return out;
    if (!v->is_array()) fail(key, "expected a list of numbers");
    for (auto& e : *v) {
        if (!e.is_number()) fail(key, "expected a list of numbers");
        out.push_back(e.get<float>());
    }
    return out;
}

std::vector<int> LoadContext::getInts(const Json& j, const char* key) const {
    std::vector<int> out;
    const Json* v = member(j, key);
    if (!v) return out;
    if (!v->is_array()) fail(key, "expected a list of integers");
    for (auto& e : *v) {
        if (!e.is_number_integer()) fail(key, "expected a list of integers");
        if (!fitsInt(e)) fail(key, "out of the 32-bit range");
        out.push_back(e.get<int>());
    }
    return out;
}

std::vector<glm::vec4> LoadContext::getColors(const Json& j, const char* key) const {
    std::vector<glm::vec4> out;
    const Json* v = member(j, key);
    if (!v) return out;
    if (!v->is_array()) fail(key, "expected a list of colours");
    for (auto& e : *v) out.push_back(parseColor(e, file_, key));
    return out;
}

// The map is created on the first call, so types can be registered from static initialisers in
// other source files whatever order those run in.
std::map<std::string, ComponentTypes::Create>& ComponentTypes::table() {
    static std::map<std::string, Create> t;
    return t;
}

// Returns null for an unknown name. The pointer stays usable while more types are added, because
// map entries do not move.
const ComponentTypes::Create* ComponentTypes::find(const std::string& name) {
    auto& t = table();
    auto it = t.find(name);
    return it == t.end() ? nullptr : &it->second;
}

// The reference stays valid as other files are loaded, since map entries do not move; prefab()
// relies on this when it loads nested templates while still walking its own JSON. A file that
// fails to parse is not cached, so the next request reads it again.
const Json& Assets::json(const std::string& relative) {
    auto it = json_.find(relative);
    if (it != json_.end()) return it->second;
    return json_.emplace(relative, parseFile(root_, relative)).first->second;
}

Json Assets::parseFile(const std::string& root, const std::string& relative) {
    std::string text;
    if (!readWholeFile(root + "/" + relative, text))
        throw ContentError(relative, "(file)", "cannot be opened under " + root);
    // The arguments mean no callback, no exceptions and comments ignored: a syntax error comes
    // back as a discarded value, which becomes a ContentError below, and content files may contain
    // comments.
    Json parsed = Json::parse(text, nullptr, false, true);
    if (parsed.is_discarded()) throw ContentError(relative, "(file)", "is not valid JSON");
    if (jsonDepth(parsed) > kMaxJsonDepth)
        throw ContentError(relative, "(file)", fmt::format("nested deeper than {} levels", kMaxJsonDepth));
    return parsed;
}

void Assets::adopt(const std::string& relative, Json parsed) {
    // Replacing an existing entry would change JSON that references from json() already point to,
    // so emplace leaves it alone.
    json_.emplace(relative, std::move(parsed));
}

// Returns the cached template or loads it along with those it names. A template enters the cache
// after its nested ones have succeeded, while loading_ holds the chain in progress: if A names B
// and B names A, the chain is A, B when A is asked for again, and that request is refused.
const Prefab& Assets::prefab(const std::string& name) {
    auto it = prefabs_.find(name);
    if (it != prefabs_.end()) return *it->second;
    const std::string file = "templates/" + name + ".json";
    if (std::find(loading_.begin(), loading_.end(), name) != loading_.end())
        throw ContentError(file, "prefab", "template '" + name + "' includes itself");
    // Sixty-four templates may be in progress at once; the sixty-fifth in a chain is refused.
    if (loading_.size() >= size_t(kMaxNesting))
        throw ContentError(file, "prefab",
                           fmt::format("templates nested deeper than {} levels", kMaxNesting));
    const Json& j = json(file);
    if (!j.is_object()) throw ContentError(file, "(file)", "a template must be one object");
    // The templates this one names are loaded first, so a loop or an endless chain is refused when the
    // content is read, not when a cube is spawned in the middle of a game.
    loading_.push_back(name);
    try {
        std::vector<const Json*> todo{&j};
        while (!todo.empty()) {
            const Json* o = todo.back();
            todo.pop_back();
            if (!o->is_object()) continue;
            if (auto ref = o->find("prefab"); ref != o->end()) {
                if (!ref->is_string()) throw ContentError(file, "prefab", "expected a template name");
                // Called for its loading and checks alone; the result is fetched again when
                // objects are built.
                prefab(ref->get<std::string>());
            }
            if (auto kids = o->find("children"); kids != o->end() && kids->is_array())
                for (const Json& k : *kids) todo.push_back(&k);
        }
    } catch (...) {
        // The name must come off on failure too, or a later request for the same template would be
        // reported as including itself.
        loading_.pop_back();
        throw;
    }
    loading_.pop_back();
    return *prefabs_.emplace(name, std::make_unique<Prefab>(*this, name, j)).first->second;
}

// Searches the JSON without building anything. A nested template is searched through its own
// Prefab, which may load it and so may raise ContentError.
bool Prefab::contains(const std::string& componentType) const {
    std::vector<const Json*> todo{&data_};
    while (!todo.empty()) {
        const Json* o = todo.back();
        todo.pop_back();
        if (!o->is_object()) continue;
        if (auto ref = o->find("prefab"); ref != o->end() && ref->is_string()) {
            if (assets_->prefab(ref->get<std::string>()).contains(componentType)) return true;
            // buildObject ignores the component and child lists of an object that names a
            // template, so they are skipped here as well.
            continue;
        }
        if (auto comps = o->find("components"); comps != o->end() && comps->is_array())
            for (const Json& c : *comps)
                if (c.is_object() && c.value("type", Json()) == componentType) return true;
        if (auto kids = o->find("children"); kids != o->end() && kids->is_array())
            for (const Json& k : *kids) todo.push_back(&k);
    }
    return false;
}

namespace {

// A component with a block of fields it has yet to read. One component can have several entries,
// read in list order. The data pointer refers to JSON owned elsewhere, which must outlive the
// build, and file decides where paths in that block start.
struct Pending {
    Component* component;
    const Json* data;
    std::string file;
    std::string type;
};

// Phase one: objects and (unloaded) components, recursively; nested templates expand in place.
// Every object created goes into `made` at once, so a failure part way can take them all away again.
// `templates` is the chain of templates being expanded, outermost first.
GameObject& buildObject(Assets& assets, const Json& j, const std::string& file, GameObject* parent,
                        std::vector<Pending>& pending,
                        std::vector<std::pair<GameObject*, std::string>>& roots,
                        std::vector<GameObject*>& made, std::vector<std::string>& templates, int depth) {
    if (!j.is_object()) throw ContentError(file, "objects", "each object must be a JSON object");
    // Both a step down to a child and the expansion of a template add one to the depth.
    if (depth > kMaxNesting)
        throw ContentError(file, "children",
                           fmt::format("objects nested deeper than {} levels", kMaxNesting));
    ObjectStore& store = context().objects();
    // The reader gets no roots, since objects that a path might name may not exist yet; it serves
    // for plain fields.
    LoadContext reader(assets, file, {});
    GameObject* go;
    if (auto it = j.find("prefab"); it != j.end()) {
        if (!it->is_string()) throw ContentError(file, "prefab", "expected a template name");
        const std::string name = it->get<std::string>();
        if (std::find(templates.begin(), templates.end(), name) != templates.end())
            throw ContentError(file, "prefab", "template '" + name + "' includes itself");
        const Prefab& p = assets.prefab(name);
        // The name stays on the chain just while its template expands, so the same template may
        // appear twice side by side but not within itself.
        templates.push_back(name);
        go = &buildObject(assets, p.data(), "templates/" + p.name() + ".json", parent, pending, roots, made,
                          templates, depth + 1);
        templates.pop_back();
        // "set" overrides fields of the template root's components: {"TypeName": {...fields}}.
        if (auto sj = j.find("set"); sj != j.end()) {
            if (!sj->is_object()) throw ContentError(file, "set", "expected {\"Component\": {fields}}");
            for (auto& [type, fields] : sj->items()) {
                Component* target = nullptr;
                // The search runs to the end, so if the root has two components of this type, the
                // one added later receives the fields.
                for (auto& pe : pending)
                    if (&pe.component->gameObject() == go && pe.type == type) target = pe.component;
                if (!target)
                    throw ContentError(file, "set." + type, "the template root has no such component");
                // Queued behind the template's own data, so the component's load runs again with
                // these fields. If it reads with current values as defaults, a template's speed 2
                // and size 1 with a set of speed 5 end as 5 and 1. With nested templates the
                // outermost set is read last and wins.
                pending.push_back({target, &fields, file, type});
            }
        }
    } else {
        go = &store.create(reader.getString(j, "name", "Object"), parent);
        made.push_back(go);
        if (auto comps = j.find("components"); comps != j.end()) {
            if (!comps->is_array()) throw ContentError(file, "components", "expected a list");
            for (auto& cj : *comps) {
                if (!cj.is_object() || !cj.contains("type") || !cj["type"].is_string())
                    throw ContentError(file, "components", "each component needs a \"type\"");
                const std::string type = cj["type"].get<std::string>();
                const ComponentTypes::Create* create = ComponentTypes::find(type);
                if (!create) throw ContentError(file, "components", "unknown component type '" + type + "'");
                pending.push_back({&(*create)(*go), &cj, file, type});
            }
        }
        if (auto kids = j.find("children"); kids != j.end()) {
            if (!kids->is_array()) throw ContentError(file, "children", "expected a list");
            for (auto& kj : *kids)
                buildObject(assets, kj, file, go, pending, roots, made, templates, depth + 1);
        }
    }
    // These fields apply to template instances too, after the template has set its own, so the
    // outer description wins; passing the current value as default keeps whatever it leaves out.
    if (j.contains("name")) go->name = reader.getString(j, "name", go->name);
    go->tag = reader.getString(j, "tag", go->tag);
    go->layer = reader.getInt(j, "layer", go->layer);
    go->setActive(reader.getBool(j, "active", go->activeSelf()));
    Transform& t = go->transform();
    t.localPosition = reader.getVec3(j, "position", t.localPosition);
    // The stored rotation is a quaternion, which cannot serve as the default for Euler angles, so
    // the key's presence is tested first. An explicit null therefore sets zero angles, whereas a
    // null position keeps the current one.
    if (j.contains("rotation")) t.localRotation = quatFromEuler(reader.getVec3(j, "rotation", glm::vec3(0)));
    t.localScale = reader.getVec3(j, "scale", t.localScale);
    // Added after the recursion, so children are listed before their parents, an order build
    // depends on. A template's root is listed twice: under the template's file, then under the
    // file that named it.
    roots.emplace_back(go, file);
    return *go;
}

}  // namespace

std::vector<GameObject*> Assets::build(const std::vector<const Json*>& objects, const std::string& file,
                                       GameObject* parent) {
    // A template's own file counts as part of the chain, so it cannot include itself either.
    std::vector<std::string> templates;
    // Strips the 10 characters of "templates/" and the 5 of ".json":
    // "templates/cubes/classic.json" has 28 characters, so 13 are kept, giving "cubes/classic".
    if (file.rfind("templates/", 0) == 0 && file.size() > 15)
        templates.push_back(file.substr(10, file.size() - 15));
    ObjectStore& store = context().objects();
    // Holds back the components' awake steps until the matching endBatch, so none runs before its
    // fields are loaded. Each way out of this function has to close the batch.
    store.beginBatch();
    std::vector<Pending> pending;
    std::vector<std::pair<GameObject*, std::string>> built;
    std::vector<GameObject*> tops;
    std::vector<GameObject*> made;
    try {
        for (const Json* j : objects)
            tops.push_back(&buildObject(*this, *j, file, parent, pending, built, made, templates, 0));
        // Phase two: every object exists, so references resolve. Paths resolve from the top objects
        // of this build; inside a nested template, from that template's root as well.
        for (auto& p : pending) {
            // Finds where the component's paths start. Matching the file alone could pick another
            // instance of the same template, hence the ancestor test. Later matches overwrite
            // earlier ones, and parents are listed after children, so the outermost ancestor from
            // that file remains.
            GameObject* templateRoot = &p.component->gameObject();
            for (auto& [obj, f] : built)
                if (f == p.file) {
                    // the outermost object built from the same file that is an ancestor
                    for (GameObject* a = &p.component->gameObject(); a; a = a->parent())
                        if (a == obj) templateRoot = obj;
                }
            std::vector<GameObject*> roots = tops;
            // Put first so that "." and child paths start from the template's own root, while the
            // names of the top objects still resolve.
            roots.insert(roots.begin(), templateRoot);
            LoadContext ctx(*this, p.file, roots);
            // Components load in list order, so one may find another by path here but cannot count
            // on that other having read its fields yet.
            p.component->load(*p.data, ctx);
        }
    } catch (...) {
        // Half-built objects go too; their components never wake (see ObjectStore::endBatch).
        for (GameObject* o : made) store.destroy(*o);
        store.endBatch();
        throw;
    }
    store.endBatch();
    return tops;
}

std::vector<GameObject*> Assets::instantiateScene(const std::string& name) {
    const std::string file = "scenes/" + name + ".json";
    const Json& j = json(file);
    // The key is checked before indexing because operator[] on a const JSON object requires the
    // key to exist.
    if (!j.is_object() || !j.contains("objects") || !j["objects"].is_array())
        throw ContentError(file, "objects", "a scene needs a list \"objects\"");
    std::vector<const Json*> list;
    for (auto& o : j["objects"]) list.push_back(&o);
    return build(list, file, nullptr);
}

// One description goes in, so exactly one top object comes back and front() is valid.
GameObject& Prefab::instantiate(GameObject* parent) const {
    return *assets_->build({&data_}, "templates/" + name_ + ".json", parent).front();
}

GameObject& Prefab::instantiate(const glm::vec3& position, const glm::quat& rotation,
                                GameObject* parent) const {
    // Placed inside an outer batch, so awake steps already see the instance where it goes.
    ObjectStore& store = context().objects();
    store.beginBatch();
    GameObject* made;
    try {
        // The build inside opens and closes its own batch; the outer one is still open, so waking
        // waits until position and rotation are set.
        made = &instantiate(parent);
    } catch (...) {
        // The failed build has already destroyed its objects, which leaves just the outer batch to
        // close.
        store.endBatch();
        throw;
    }
    GameObject& go = *made;
    go.transform().setPosition(position);
    go.transform().setRotation(rotation);
    store.endBatch();
    return go;
}

}  // namespace engine
