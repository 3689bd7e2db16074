// Content files: JSON assets, templates (data-described hierarchies) and the component types they name.
// A malformed file raises ContentError naming the file and the field.
#pragma once
#include <functional>
#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>
#include <vector>

namespace engine {

using Json = nlohmann::json;
class GameObject;
class Component;
class Assets;

struct ContentError : std::runtime_error {
    ContentError(const std::string& file, const std::string& field, const std::string& what)
        : std::runtime_error(file + ": " + field + ": " + what) {}
};

// While a template or scene is instantiated: resolves object paths and reads typed fields.
class LoadContext {
public:
    LoadContext(Assets& assets, std::string file, std::vector<GameObject*> roots)
        : assets_(assets), file_(std::move(file)), roots_(std::move(roots)) {}

    Assets& assets() const { return assets_; }
    const std::string& file() const { return file_; }

    // "Name/Child" from the instantiated roots; "." is the first root. Throws when absent.
    GameObject& object(const std::string& path, const std::string& field) const;
    // The component T on the object at the path named by field j[key]; null when the key is absent.
    template <class T>
    T* component(const Json& j, const char* key) const;

    // Sets ref from j[key] when the key is present (templates' "set" overrides leave the rest alone).
    template <class T, class R>
    void readRef(const Json& j, const char* key, R& ref) const {
        if (j.is_object() && j.contains(key)) ref = component<T>(j, key);
    }

    float getFloat(const Json& j, const char* key, float def) const;
    int getInt(const Json& j, const char* key, int def) const;
    bool getBool(const Json& j, const char* key, bool def) const;
    std::string getString(const Json& j, const char* key, const std::string& def) const;
    glm::vec3 getVec3(const Json& j, const char* key, glm::vec3 def) const;
    glm::vec4 getColor(const Json& j, const char* key, glm::vec4 def) const;
    std::vector<float> getFloats(const Json& j, const char* key) const;
    std::vector<int> getInts(const Json& j, const char* key) const;
    std::vector<glm::vec4> getColors(const Json& j, const char* key) const;

    // Reads into a field only when the key is present; keeps the current value otherwise.
    void read(const Json& j, const char* key, float& v) const { v = getFloat(j, key, v); }
    void read(const Json& j, const char* key, int& v) const { v = getInt(j, key, v); }
    void read(const Json& j, const char* key, bool& v) const { v = getBool(j, key, v); }
    void read(const Json& j, const char* key, std::string& v) const { v = getString(j, key, v); }
    void read(const Json& j, const char* key, glm::vec3& v) const { v = getVec3(j, key, v); }
    void readColor(const Json& j, const char* key, glm::vec4& v) const { v = getColor(j, key, v); }

    [[noreturn]] void fail(const std::string& field, const std::string& what) const {
        throw ContentError(file_, field, what);
    }

private:
    Assets& assets_;
    std::string file_;
    std::vector<GameObject*> roots_;
};

glm::vec4 parseColor(const Json& v, const std::string& file, const std::string& field);

// A template: a JSON object tree; instantiate() builds the hierarchy and wakes its components.
class Prefab {
public:
    Prefab(Assets& assets, std::string name, Json data)
        : assets_(&assets), name_(std::move(name)), data_(std::move(data)) {}
    const std::string& name() const { return name_; }
    const Json& data() const { return data_; }
    // At the template's own position and rotation.
    GameObject& instantiate(GameObject* parent = nullptr) const;
    GameObject& instantiate(const glm::vec3& position, const glm::quat& rotation,
                            GameObject* parent = nullptr) const;
    // Whether the hierarchy (nested templates included) has a component of that type.
    bool contains(const std::string& componentType) const;

private:
    Assets* assets_;
    std::string name_;
    Json data_;
};

// Maps component type names in content to constructors; each component reads its own fields.
class ComponentTypes {
public:
    using Create = std::function<Component&(GameObject&)>;
    template <class T>
    static void add(const std::string& name) {
        // Generic so that the body is checked where GameObject is complete.
        table()[name] = [](auto& go) -> Component& { return go.template add<T>(); };
    }
    static const Create* find(const std::string& name);

private:
    static std::map<std::string, Create>& table();
};

class Assets {
public:
    explicit Assets(std::string root) : root_(std::move(root)) {}
    const std::string& root() const { return root_; }
    std::string path(const std::string& relative) const { return root_ + "/" + relative; }

    // Parsed JSON of a file under the root, cached.
    const Json& json(const std::string& relative);
    // The checked JSON of a file under `root`, as json() caches it; raises ContentError. It reads no
    // Assets, so files can be parsed ahead on other threads and handed over with adopt().
    static Json parseFile(const std::string& root, const std::string& relative);
    // Caches JSON parsed ahead by parseFile; a file already cached keeps what it has.
    void adopt(const std::string& relative, Json parsed);
    // "cubes/classic" is templates/cubes/classic.json. The templates it names are loaded with it; one
    // that includes itself, or a chain deeper than 64, raises ContentError.
    const Prefab& prefab(const std::string& name);
    // Builds the objects of scenes/NAME.json at the top level. Returns the roots made.
    std::vector<GameObject*> instantiateScene(const std::string& name);

    // An object made from content once and kept as long as these assets (e.g. the game's configuration).
    template <class T, class Make>
    T& cached(const std::string& key, Make make) {
        auto& slot = extras_[key];
        if (!slot) slot = std::shared_ptr<T>(make());
        return *static_cast<T*>(slot.get());
    }

    // Builds objects from a list of object descriptions; used by templates and scenes.
    std::vector<GameObject*> build(const std::vector<const Json*>& objects, const std::string& file,
                                   GameObject* parent);

private:
    std::string root_;
    std::map<std::string, Json> json_;
    std::map<std::string, std::unique_ptr<Prefab>> prefabs_;
    std::map<std::string, std::shared_ptr<void>> extras_;
    std::vector<std::string> loading_;  // templates being loaded, outermost first
};

// The running engine's assets.
Assets& assets();

}  // namespace engine

#include "engine/scene/game_object.hpp"

namespace engine {
template <class T>
T* LoadContext::component(const Json& j, const char* key) const {
    if (!j.contains(key) || j[key].is_null()) return nullptr;
    if (!j[key].is_string()) fail(key, "expected an object path");
    GameObject& go = object(j[key].get<std::string>(), key);
    T* c = go.getInChildren<T>();
    if (!c) fail(key, "object '" + j[key].get<std::string>() + "' has no such component");
    return c;
}
}  // namespace engine
