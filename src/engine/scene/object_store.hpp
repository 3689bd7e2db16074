// Owns every scene object. Handles resolve through it; destruction is deferred to the end of the frame.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/scene/game_object.hpp"

namespace engine {

class ObjectStore {
public:
    ObjectStore();
    ~ObjectStore();
    ObjectStore(const ObjectStore&) = delete;
    ObjectStore& operator=(const ObjectStore&) = delete;

    GameObject& create(std::string name, GameObject* parent = nullptr);
    GameObject* resolve(ObjectHandle h) const;

    // Marks the object and its descendants; they stay alive until destroyMarked() at the end of the frame.
    void destroy(GameObject& object);
    // Runs destroy steps and frees everything marked. Returns how many objects were freed.
    size_t destroyMarked();
    // Marks every root that does not survive scene loads (the first half of loading a scene).
    void destroyNonPersistent();
    void destroyAll();

    // While a batch is open, components added do not wake until the batch closes, so a template's
    // fields are all loaded before any awake step runs.
    void beginBatch();
    void endBatch();

    // Frame-loop steps, in creation order. Components added during a step wait for the next frame's start.
    void startPending();
    // The object and its descendants start again at the next start step, as if just made (objects kept
    // for reuse instead of being made anew).
    void restart(GameObject& object);
    // The object and its descendants take places behind every object made so far, as if made now: frame
    // steps and start steps reach their components in that order (objects made ahead of their use; see
    // engine/scene/made_ahead.hpp). Walks of every component (forEachComponent) still meet them where
    // they were made.
    void renew(GameObject& object);
    // The components of the object and its descendants leave the frame's step lists and the start list
    // until renew() takes them up: hidden objects made ahead would otherwise be looked at by every pass
    // that follows a change of activity anywhere, and a scene keeps hundreds.
    void withhold(GameObject& object);
    // The object and its descendants take new handles: whatever held the old ones sees them gone, as
    // if destroyed (objects kept for reuse). References among the objects themselves must be renewed.
    void reissue(GameObject& object);
    void updateAll();
    void lateUpdateAll();

    template <class F>
    void forEachComponent(F&& f) const {
        for (auto* c : components_)
            if (c) f(*c);
    }
    const std::vector<GameObject*>& roots() const { return roots_; }
    size_t objectCount() const { return live_; }
    GameObject* findRoot(const std::string& name) const;
    // Moves on whenever an object may have turned active (shown, or given another parent): what is set
    // aside while its object is hidden need be looked at again only then.
    uint64_t shownVersion() const { return shownVersion_; }

    // Called for each object just before it is freed (physics and renderers drop what they hold).
    void setDestroyListener(std::function<void(GameObject&)> fn) { onFree_ = std::move(fn); }

private:
    friend class GameObject;
    void registerComponent(Component& c);
    void keepListRoom();
    void unlist(Component& c);
    void wake(Component& c);
    void free(GameObject& o);
    // The components a frame step may call, in creation order. Those of inactive objects wait apart,
    // so that a step does not look at every kept object's components each frame; they come back when an
    // object is shown.
    struct StepList {
        enum Place : uint8_t { Listed, Idle, Held };
        std::vector<Component*> listed;
        std::vector<Component*> idle;
        std::vector<Component*> held;  // shown during a pass, made before the one that showed them
        std::vector<Component*> shown;
        std::vector<Component*> merged;
        uint64_t idleSeen = 0;
        std::vector<Component*>& at(uint8_t place) {
            return place == Idle ? idle : place == Held ? held : listed;
        }
    };
    void runListed(StepList& list, uint32_t Component::*index, uint8_t Component::*place, uint8_t quiet,
                   void (Component::*step)());
    void takeShown(StepList& list, uint32_t Component::*index);
    size_t mergeListed(StepList& list, size_t from, size_t to, const std::vector<Component*>& add,
                       uint32_t Component::*index, uint8_t Component::*place);
    uint32_t nextGeneration();

    struct Slot {
        std::unique_ptr<GameObject> object;
        uint32_t generation = 1;
    };
    std::vector<Slot> slots_;
    std::vector<uint32_t> freeSlots_;
    std::vector<GameObject*> roots_;
    std::vector<Component*> components_;  // creation order; nulled when freed, compacted later
    // Components not yet known to ignore update / late update; the frame steps walk these instead of
    // every component.
    StepList updaters_;
    StepList lateUpdaters_;
    uint64_t nextSerial_ = 0;
    std::vector<Component*> unwoken_;
    std::vector<Component*> pendingStart_;
    std::vector<GameObject*> marked_;
    std::vector<GameObject*> freeing_;  // destroyMarked's scratch
    std::vector<Component*> renewing_;  // renew's scratch
    std::vector<ObjectHandle> tops_;
    size_t live_ = 0;
    int batch_ = 0;
    std::function<void(GameObject&)> onFree_;
    uint32_t generation_;
    // Bumped whenever an object's activity or parent changes; objects cache their activity in the
    // hierarchy against it, so the per-frame and per-contact activity checks do not walk parents.
    uint64_t hierarchyVersion_ = 1;
    uint64_t shownVersion_ = 1;
    // The hierarchy version and pending count at a start pass that kept only components of inactive or
    // doomed objects (0: none such).
    uint64_t pendingIdleVersion_ = 0;
    size_t pendingIdleSize_ = 0;
    size_t listRoom_ = 0;  // what keepListRoom last made room for
};

// Shorthand for the object's store's deferred destroy.
void destroy(GameObject& object);

}  // namespace engine
