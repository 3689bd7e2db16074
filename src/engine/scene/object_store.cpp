#include "engine/scene/object_store.hpp"

#include <algorithm>
#include <random>

#include "engine/core/context.hpp"

namespace engine {
namespace {

constexpr uint32_t kUnlisted = UINT32_MAX;  // a component's index in a list it has left

// Children are freed last first and roots first first, so look at the ends before scanning.
void eraseOne(std::vector<GameObject*>& v, GameObject* o) {
    if (v.empty()) return;
    if (v.back() == o) {
        v.pop_back();
    } else if (v.front() == o) {
        v.erase(v.begin());
    } else if (auto it = std::find(v.begin(), v.end(), o); it != v.end()) {
        v.erase(it);
    }
}
}  // namespace

GameObject* ObjectHandle::get() const {
    if (generation == 0 || !hasContext()) return nullptr;
    return context().objects().resolve(*this);
}

Transform& Component::transform() const {
    return object_->transform();
}

ObjectHandle Component::objectHandle() const {
    return object_->handle();
}

bool Component::isActiveAndEnabled() const {
    return enabled && object_ && object_->activeInHierarchy();
}

// Each store counts generations from its own random start, so a handle kept from an ended game is
// all but certain never to resolve in a later one, with no counter shared between games.
ObjectStore::ObjectStore() : generation_(std::random_device{}()) {
    // Room for what a busy frame of play destroys (a few cubes' object trees), so that not even the
    // first such frame allocates; a scene change may grow the lists once more.
    constexpr size_t kDestroyedInAFrame = 256;
    marked_.reserve(kDestroyedInAFrame);
    freeing_.reserve(kDestroyedInAFrame);
    tops_.reserve(kDestroyedInAFrame);
}

ObjectStore::~ObjectStore() {
    destroyAll();
}

uint32_t ObjectStore::nextGeneration() {
    if (++generation_ == 0) ++generation_;
    return generation_;
}

GameObject& ObjectStore::create(std::string name, GameObject* parent) {
    uint32_t index;
    if (!freeSlots_.empty()) {
        index = freeSlots_.back();
        freeSlots_.pop_back();
    } else {
        index = uint32_t(slots_.size());
        slots_.emplace_back().generation = nextGeneration();
        // Every slot may come free at once; room for that is made while objects are made, not freed.
        freeSlots_.reserve(slots_.capacity());
    }
    Slot& s = slots_[index];
    s.object = std::make_unique<GameObject>(*this, ObjectHandle{index, s.generation}, std::move(name));
    GameObject& o = *s.object;
    ++live_;
    if (parent) {
        o.parent_ = parent;
        parent->children_.push_back(&o);
    } else {
        roots_.push_back(&o);
    }
    return o;
}

GameObject* ObjectStore::resolve(ObjectHandle h) const {
    if (h.index >= slots_.size()) return nullptr;
    const Slot& s = slots_[h.index];
    return s.generation == h.generation ? s.object.get() : nullptr;
}

void ObjectStore::destroy(GameObject& object) {
    if (object.destroying_) return;
    object.destroying_ = true;
    marked_.push_back(&object);
    for (auto* c : object.children_) destroy(*c);
}

void ObjectStore::free(GameObject& o) {
    // Children first, so a parent's destroy step still sees a consistent hierarchy above it.
    while (!o.children_.empty()) free(*o.children_.back());
    for (auto& c : o.components_)
        if (c->awoken_) c->onDestroy();
    if (onFree_) onFree_(o);
    // By index, not by search: freeing many objects must not scan every component for each.
    for (auto& c : o.components_) {
        components_[c->storeIndex_] = nullptr;
        unlist(*c);
        if (!c->awoken_) std::erase(unwoken_, c.get());
    }
    eraseOne(o.parent_ ? o.parent_->children_ : roots_, &o);
    ++hierarchyVersion_;
    Slot& s = slots_[o.handle_.index];
    s.generation = nextGeneration();
    const uint32_t index = o.handle_.index;
    s.object.reset();
    freeSlots_.push_back(index);
    --live_;
}

size_t ObjectStore::destroyMarked() {
    size_t freed = 0;
    while (!marked_.empty()) {
        // The two lists keep their room between frames: destroying must not allocate.
        freeing_.clear();
        freeing_.swap(marked_);
        // Free only the topmost marked objects; their children go with them.
        tops_.clear();
        for (auto* o : freeing_)
            if (!o->parent_ || !o->parent_->destroying_) tops_.push_back(o->handle());
        for (auto h : tops_)
            if (GameObject* o = resolve(h)) {
                const size_t before = live_;
                free(*o);
                freed += before - live_;
            }
    }
    if (freed > 0) {
        size_t kept = 0;
        for (Component* c : components_)
            if (c) {
                c->storeIndex_ = uint32_t(kept);
                components_[kept++] = c;
            }
        components_.resize(kept);
    }
    return freed;
}

void ObjectStore::destroyNonPersistent() {
    const std::vector<GameObject*> roots = roots_;
    for (auto* r : roots)
        if (!r->persistent_) destroy(*r);
}

void ObjectStore::destroyAll() {
    const std::vector<GameObject*> roots = roots_;
    for (auto* r : roots) destroy(*r);
    destroyMarked();
}

GameObject* ObjectStore::findRoot(const std::string& name) const {
    for (auto* r : roots_)
        if (r->name == name && !r->destroying_) return r;
    return nullptr;
}

void ObjectStore::beginBatch() {
    ++batch_;
}

void ObjectStore::endBatch() {
    if (--batch_ > 0) return;
    std::vector<Component*> pending;
    pending.swap(unwoken_);
    // Objects doomed while the batch was open (a failed build) never wake.
    for (auto* c : pending)
        if (!c->object_->destroying_) wake(*c);
}

void ObjectStore::registerComponent(Component& c) {
    c.storeIndex_ = uint32_t(components_.size());
    c.serial_ = ++nextSerial_;
    components_.push_back(&c);
    c.pendingIndex_ = uint32_t(pendingStart_.size());
    pendingStart_.push_back(&c);
    c.updateIndex_ = kUnlisted;
    c.updatePlace_ = StepList::Listed;
    if (!c.quiet(Component::kQuietUpdate)) {
        c.updateIndex_ = uint32_t(updaters_.listed.size());
        updaters_.listed.push_back(&c);
    }
    c.lateUpdateIndex_ = kUnlisted;
    c.lateUpdatePlace_ = StepList::Listed;
    if (!c.quiet(Component::kQuietLateUpdate)) {
        c.lateUpdateIndex_ = uint32_t(lateUpdaters_.listed.size());
        lateUpdaters_.listed.push_back(&c);
    }
    keepListRoom();
    if (batch_ > 0)
        unwoken_.push_back(&c);
    else
        wake(c);
}

// Any of the step and start lists may come to hold every registered component, and more by the holes a
// frame leaves until its pass packs them. Room for that is made as components register, which is at
// scene loads (a pool's fill makes a full field's), so that no list grows during play.
void ObjectStore::keepListRoom() {
    if (components_.capacity() <= listRoom_) return;
    listRoom_ = components_.capacity();
    const size_t room = listRoom_ + listRoom_ / 2;
    for (StepList* s : {&updaters_, &lateUpdaters_})
        for (std::vector<Component*>* v : {&s->listed, &s->idle, &s->held, &s->shown, &s->merged})
            v->reserve(room);
    pendingStart_.reserve(room);
}

void ObjectStore::wake(Component& c) {
    if (c.awoken_) return;
    c.awoken_ = true;
    c.awake();
}

void ObjectStore::startPending() {
    // Components kept only because their objects are inactive or doomed wait for a change of activity:
    // until one, or a new pending component, a pass would keep them all again.
    if (pendingIdleVersion_ == hierarchyVersion_ && pendingIdleSize_ == pendingStart_.size()) return;
    // Only the components pending now; those created by a start step start next frame.
    const size_t n = pendingStart_.size();
    size_t kept = 0;
    bool idle = true;
    for (size_t i = 0; i < n; ++i) {
        Component* c = pendingStart_[i];
        if (!c) continue;
        if (!c->isActiveAndEnabled() || c->gameObject().destroying_) {
            idle = idle && (c->gameObject().destroying_ || !c->gameObject().activeInHierarchy());
            c->pendingIndex_ = uint32_t(kept);
            pendingStart_[kept++] = c;
            continue;
        }
        idle = false;
        pendingStart_[i] = nullptr;
        c->started_ = true;
        c->start();
    }
    // Anything appended during the loop follows the kept ones.
    for (size_t i = n; i < pendingStart_.size(); ++i) {
        Component* c = pendingStart_[i];
        if (!c) continue;
        idle = false;
        c->pendingIndex_ = uint32_t(kept);
        pendingStart_[kept++] = c;
    }
    pendingStart_.resize(kept);
    pendingIdleVersion_ = idle ? hierarchyVersion_ : 0;
    pendingIdleSize_ = kept;
}

void ObjectStore::restart(GameObject& object) {
    for (auto& c : object.components_) {
        if (!c->started_) continue;
        c->started_ = false;
        c->pendingIndex_ = uint32_t(pendingStart_.size());
        pendingStart_.push_back(c.get());
    }
    for (GameObject* child : object.children_) restart(*child);
}

void ObjectStore::renew(GameObject& object) {
    renewing_.clear();
    const auto collect = [&](const auto& self, GameObject& o) -> void {
        for (auto& c : o.components_) renewing_.push_back(c.get());
        for (GameObject* child : o.children_) self(self, *child);
    };
    collect(collect, object);
    std::sort(renewing_.begin(), renewing_.end(),
              [](const Component* a, const Component* b) { return a->serial_ < b->serial_; });
    // As registerComponent places a new one: at the ends of the lists, whatever pass is under way.
    const auto relist = [](StepList& list, Component& c, uint32_t& index, uint8_t& place, uint8_t quiet) {
        if (index != kUnlisted) list.at(place)[index] = nullptr;
        index = kUnlisted;
        place = StepList::Listed;
        if (c.quiet(quiet)) return;
        index = uint32_t(list.listed.size());
        list.listed.push_back(&c);
    };
    for (Component* c : renewing_) {
        c->serial_ = ++nextSerial_;
        relist(updaters_, *c, c->updateIndex_, c->updatePlace_, Component::kQuietUpdate);
        relist(lateUpdaters_, *c, c->lateUpdateIndex_, c->lateUpdatePlace_, Component::kQuietLateUpdate);
        if (c->started_) continue;
        if (c->pendingIndex_ != kUnlisted) pendingStart_[c->pendingIndex_] = nullptr;
        c->pendingIndex_ = uint32_t(pendingStart_.size());
        pendingStart_.push_back(c);
    }
    if (!object.parent_) {
        eraseOne(roots_, &object);
        roots_.push_back(&object);
    }
}

void ObjectStore::withhold(GameObject& object) {
    for (auto& c : object.components_) unlist(*c);
    for (GameObject* child : object.children_) withhold(*child);
}

// Out of the frame's step lists and, not started yet, the start list; by index, without a search.
void ObjectStore::unlist(Component& c) {
    if (c.updateIndex_ != kUnlisted) updaters_.at(c.updatePlace_)[c.updateIndex_] = nullptr;
    c.updateIndex_ = kUnlisted;
    if (c.lateUpdateIndex_ != kUnlisted) lateUpdaters_.at(c.lateUpdatePlace_)[c.lateUpdateIndex_] = nullptr;
    c.lateUpdateIndex_ = kUnlisted;
    if (c.started_ || c.pendingIndex_ == kUnlisted) return;
    pendingStart_[c.pendingIndex_] = nullptr;
    c.pendingIndex_ = kUnlisted;
}

void ObjectStore::reissue(GameObject& object) {
    Slot& s = slots_[object.handle_.index];
    s.generation = nextGeneration();
    object.handle_.generation = s.generation;
    for (GameObject* child : object.children_) reissue(*child);
}

// Takes the idle components whose objects are active again into `shown`, in creation order.
void ObjectStore::takeShown(StepList& s, uint32_t Component::*index) {
    s.idleSeen = shownVersion_;
    s.shown.clear();
    size_t kept = 0;
    for (Component* c : s.idle) {
        if (!c) continue;
        if (c->object_->activeInHierarchy()) {
            s.shown.push_back(c);
            continue;
        }
        c->*index = uint32_t(kept);
        s.idle[kept++] = c;
    }
    s.idle.resize(kept);
    std::sort(s.shown.begin(), s.shown.end(),
              [](const Component* a, const Component* b) { return a->serial_ < b->serial_; });
}

// Merges `add` (in creation order) into listed[from, to), which is in creation order too and may hold
// holes; what follows `to` follows them. Returns where that now starts.
size_t ObjectStore::mergeListed(StepList& s, size_t from, size_t to, const std::vector<Component*>& add,
                                uint32_t Component::*index, uint8_t Component::*place) {
    std::vector<Component*>& list = s.listed;
    s.merged.clear();
    size_t i = from, k = 0;
    while (i < to || k < add.size()) {
        if (i < to && !list[i]) {
            ++i;
            continue;
        }
        if (k < add.size() && !add[k]) {
            ++k;
            continue;
        }
        if (k == add.size() || (i < to && list[i]->serial_ < add[k]->serial_))
            s.merged.push_back(list[i++]);
        else
            s.merged.push_back(add[k++]);
    }
    const size_t tail = from + s.merged.size();
    for (size_t j = to; j < list.size(); ++j) s.merged.push_back(list[j]);
    list.resize(from);
    for (Component* c : s.merged) {
        if (c) {
            c->*index = uint32_t(list.size());
            c->*place = StepList::Listed;
        }
        list.push_back(c);
    }
    return tail;
}

void ObjectStore::runListed(StepList& s, uint32_t Component::*index, uint8_t Component::*place, uint8_t quiet,
                            void (Component::*step)()) {
    std::vector<Component*>& list = s.listed;
    if (!s.idle.empty() && s.idleSeen != shownVersion_) {
        takeShown(s, index);
        if (!s.shown.empty()) mergeListed(s, 0, list.size(), s.shown, index, place);
    }
    // Only the components listed now; those added by a step are listed behind the kept ones. A component
    // that turned out quiet leaves the list; one whose object is inactive waits apart.
    size_t n = list.size();
    size_t kept = 0;
    for (size_t i = 0; i < n; ++i) {
        Component* c = list[i];
        if (!c) continue;
        const uint64_t shown = shownVersion_;
        const uint64_t serial = c->serial_;
        if (!c->quiet(quiet) && c->started_ && c->isActiveAndEnabled()) (c->*step)();
        // The step may have freed it (a scene change frees objects at once) and nulled its entry.
        c = list[i];
        if (c && c->quiet(quiet)) {
            c->*index = kUnlisted;
        } else if (c && !c->object_->destroying_ && !c->object_->activeInHierarchy()) {
            c->*index = uint32_t(s.idle.size());
            c->*place = StepList::Idle;
            s.idle.push_back(c);
        } else if (c) {
            c->*index = uint32_t(kept);
            list[kept++] = c;
        }
        if (shownVersion_ == shown || s.idle.empty()) continue;
        // The step showed objects: their components made after this one still take this step, in their
        // places; those made before wait for the next, as they would have in the list.
        takeShown(s, index);
        size_t later = 0;
        while (later < s.shown.size() && s.shown[later]->serial_ < serial) ++later;
        for (size_t k = 0; k < later; ++k) {
            s.shown[k]->*index = uint32_t(s.held.size());
            s.shown[k]->*place = StepList::Held;
            s.held.push_back(s.shown[k]);
        }
        s.shown.erase(s.shown.begin(), s.shown.begin() + long(later));
        if (!s.shown.empty()) n = mergeListed(s, i + 1, n, s.shown, index, place);
    }
    for (size_t i = n; i < list.size(); ++i) {
        Component* c = list[i];
        if (!c) continue;
        c->*index = uint32_t(kept);
        list[kept++] = c;
    }
    list.resize(kept);
    if (s.held.empty()) return;
    mergeListed(s, 0, kept, s.held, index, place);
    s.held.clear();
}

void ObjectStore::updateAll() {
    runListed(updaters_, &Component::updateIndex_, &Component::updatePlace_, Component::kQuietUpdate,
              &Component::update);
}

void ObjectStore::lateUpdateAll() {
    runListed(lateUpdaters_, &Component::lateUpdateIndex_, &Component::lateUpdatePlace_,
              Component::kQuietLateUpdate, &Component::lateUpdate);
}

void destroy(GameObject& object) {
    object.store().destroy(object);
}

}  // namespace engine
