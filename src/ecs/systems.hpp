// The pipeline: systems run in the order they were added, with removal points of one-frame
// components directly behind the system they follow.
#pragma once
#include <exception>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <typeindex>
#include <unordered_map>
#include <vector>

#include "ecs/ecs.hpp"

namespace ecs {

class Injector;

class System {
public:
    virtual ~System() = default;
    // Fills the system's fields: the world, its filters, and the shared objects it holds.
    virtual void Inject(Injector&) {}
    virtual void Init() {}
    virtual void Run() {}
    // Shown in logs and in the pipeline's description.
    virtual const char* Name() const = 0;
};

// Shared objects by type, handed to each system's Inject.
class Injector {
public:
    explicit Injector(World& world) : world_(world) {}
    World& world() const { return world_; }
    template <class T>
    void provide(T* object) {
        objects_[typeid(T)] = object;
    }
    // The object provided for T; null when none was.
    template <class T>
    T* get() const {
        auto it = objects_.find(typeid(T));
        return it == objects_.end() ? nullptr : static_cast<T*>(it->second);
    }

private:
    World& world_;
    std::unordered_map<std::type_index, void*> objects_;
};

class Systems {
public:
    using ErrorHandler = std::function<void(const System&, const std::exception&)>;

    explicit Systems(World& world) : world_(world), injector_(world) {}

    template <class S, class... Args>
    S& Add(Args&&... args) {
        auto s = std::make_unique<S>(std::forward<Args>(args)...);
        S& ref = *s;
        rows_.push_back(Row{std::move(s), {}, {}});
        return ref;
    }
    // A removal point for T directly behind the system added last.
    template <class T>
    Systems& OneFrame(const char* name) {
        if (rows_.empty()) throw std::logic_error("ecs: a removal point needs a system ahead of it");
        rows_.back().removals.push_back([](World& w) { w.removeAll<T>(); });
        rows_.back().removalNames.push_back(name);
        return *this;
    }
    template <class T>
    Systems& Inject(T* object) {
        injector_.provide(object);
        return *this;
    }

    // Injects every system, then runs every Init in order.
    void Init();
    // Each Run in order, each removal point at its place. An exception ends only that system's run:
    // it is reported to the error handler (default: stderr) and the pipeline goes on.
    void Run();
    void Destroy() { rows_.clear(); }

    void SetErrorHandler(ErrorHandler h) { onError_ = std::move(h); }
    size_t Count() const { return rows_.size(); }
    const System& At(size_t i) const { return *rows_[i].system; }
    // Names of the one-frame components removed behind system i.
    const std::vector<std::string>& RemovalsAt(size_t i) const { return rows_[i].removalNames; }
    World& world() const { return world_; }

private:
    struct Row {
        std::unique_ptr<System> system;
        std::vector<void (*)(World&)> removals;
        std::vector<std::string> removalNames;
    };
    void report(const System& s, const std::exception& ex);

    World& world_;
    Injector injector_;
    std::vector<Row> rows_;
    ErrorHandler onError_;
};

}  // namespace ecs
