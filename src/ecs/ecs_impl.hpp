// Template and inline parts of the entity-component-system, included at the end of ecs.hpp.
#pragma once
#include <cstddef>
#include <iterator>
#include <typeinfo>
#include <utility>

// Whether at<T> checks its precondition: in debug builds and under the address sanitizer.
#if !defined(NDEBUG) || defined(__SANITIZE_ADDRESS__)
#define OXBRINE_ECS_CHECK_AT 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define OXBRINE_ECS_CHECK_AT 1
#endif
#endif

namespace ecs {
namespace detail {

// Sparse set of entity ids; the typed pool keeps its components in the same order as ids_. Each slot
// also names the generation of the entity holding it, so that a handle is checked against the pool
// alone: a slot is held only by a live entity, since an entity loses every component before its id
// passes to the next generation.
class PoolBase {
public:
    explicit PoolBase(uint64_t bit) : bit_(bit) {}
    virtual ~PoolBase() = default;
    bool has(uint32_t entity) const { return entity < room_ && sparse_[entity].owner != kAbsent; }
    // Whether the entity of that generation has a component here.
    bool holds(uint32_t entity, uint16_t gen) const { return entity < room_ && sparse_[entity].owner == gen; }
    size_t size() const { return ids_.size(); }
    const Packed<uint32_t>& ids() const { return ids_; }
    // Counts adds and removes, so that a walk over the packed array can tell it was changed under it.
    uint32_t changes() const { return changes_; }
    // The type's bit in an entity's set of types (typeBit), kept here for adds, which hold the pool.
    uint64_t bit() const { return bit_; }
    virtual void remove(uint32_t entity) = 0;
    virtual void clear() = 0;
    // Room for entity ids below n and for n components.
    virtual void reserve(size_t n) = 0;

    struct Slot {
        uint32_t index;  // in ids_
        uint32_t owner;  // the holder's generation, kAbsent when empty
    };
    // The packed index of a held slot.
    uint32_t indexOf(uint32_t entity) const { return sparse_[entity].index; }

    // The filters that include the type, and those that exclude it: kept with the pool, which an add
    // has at hand, rather than in lists by type.
    std::vector<FilterBase*> including, excluding;
    bool watched = false;  // either list is not empty

protected:
    // Above every generation, so that no handle matches an empty slot.
    static constexpr uint32_t kAbsent = UINT32_MAX;
    // Room for entity in sparse_, and as much in ids_: it holds distinct ids below sparse_.size(), so
    // an add needs to look only at the one size. Laid out of the way of adds.
    void grow(uint32_t entity);
    std::vector<Slot> sparse_;  // by entity id
    uint32_t room_ = 0;         // sparse_.size(), one load for the checks of every lookup
    Packed<uint32_t> ids_;
    uint32_t changes_ = 0;
    const uint64_t bit_;
};

// Components in one array; tags (empty types) keep none: every entity shares one empty instance.
template <class T, bool Empty = std::is_empty_v<T>>
class Storage {
public:
    T& at(uint32_t i) { return data_[i]; }
    T* data() { return data_.data(); }
    T& emplace() { return data_.emplace_back(); }  // value-initialised: a fresh component is all zero
    void reserve(size_t n) { data_.reserve(n); }
    void moveLast(uint32_t to) { data_[to] = std::move(data_.back()); }
    void popBack() { data_.pop_back(); }
    void clear() { data_.clear(); }

private:
    std::vector<T> data_;
};

template <class T>
class Storage<T, true> {
public:
    T& at(uint32_t) { return instance_; }
    T* data() { return &instance_; }
    T& emplace() { return instance_; }
    void reserve(size_t) {}
    void moveLast(uint32_t) {}
    void popBack() {}
    void clear() {}

private:
    T instance_{};
};

template <class T>
class Pool final : public PoolBase {
    static_assert(std::is_default_constructible_v<T> && std::is_move_assignable_v<T> &&
                      std::is_move_constructible_v<T>,
                  "components are default-constructible and movable");

public:
    explicit Pool(uint64_t bit) : PoolBase(bit) {}
    T* find(uint32_t entity) { return has(entity) ? &data_.at(sparse_[entity].index) : nullptr; }
    // The component of an entity that has one.
    T& of(uint32_t entity) { return data_.at(sparse_[entity].index); }
    // The component at position i of the packed array.
    T& at(uint32_t i) { return data_.at(i); }

    // Raw views for a walk; valid until the pool is changed.
    struct Cursor {
        const PoolBase::Slot* sparse;
        T* data;
        T& of(uint32_t entity) const {
            if constexpr (std::is_empty_v<T>)
                return *data;
            else
                return data[sparse[entity].index];
        }
        T& at(size_t i) const {
            if constexpr (std::is_empty_v<T>)
                return *data;
            else
                return data[i];
        }
    };
    Cursor cursor() { return {sparse_.data(), data_.data()}; }

    T& add(uint32_t entity, uint16_t gen) {
        if (entity >= room_) [[unlikely]]
            grow(entity);
        T& c = data_.emplace();  // first: should it throw, nothing has changed
        sparse_[entity] = {static_cast<uint32_t>(ids_.size()), gen};
        ids_.append(entity);
        ++changes_;
        return c;
    }

    void remove(uint32_t entity) override {
        const uint32_t i = sparse_[entity].index;
        const uint32_t last = static_cast<uint32_t>(ids_.size() - 1);
        if (i != last) {
            data_.moveLast(i);
            ids_[i] = ids_[last];
            sparse_[ids_[i]].index = i;
        }
        data_.popBack();
        ids_.pop_back();
        sparse_[entity].owner = kAbsent;
        ++changes_;
    }

    void clear() override {
        for (uint32_t entity : ids_) sparse_[entity].owner = kAbsent;
        ids_.clear();
        data_.clear();
        ++changes_;
    }

    void reserve(size_t n) override {
        if (n > room_) grow(static_cast<uint32_t>(n - 1));
        data_.reserve(n);
    }

private:
    Storage<T> data_;
};

}  // namespace detail

inline bool World::current(uint32_t entity, uint16_t gen) const {
    return entity < entities_.size() && entities_[entity].live && entities_[entity].gen == gen;
}

inline bool World::alive(const Entity& e) const {
    return e.worldId == id_ && !destroyed_ && current(e.id, e.gen);
}

// Inline so that the handle is returned in registers: through memory it stalls store forwarding.
inline Entity World::create() {
    if (destroyed_ || recycled_.empty()) return createNew();
    const uint32_t entity = recycled_.back();
    recycled_.pop_back();
    return revive(entity);
}

inline Entity World::revive(uint32_t entity) {
    EntityData& d = entities_[entity];
    d.live = true;
    d.components = 0;
    ++liveCount_;
    return Entity{entity, d.gen, id_};
}

inline detail::PoolBase* World::poolAt(uint32_t type) const {
    return type < pools_.size() ? pools_[type].get() : nullptr;
}

inline bool FilterBase::matches(uint32_t entity) const {
    const World::EntityData& d = world_.entities_[entity];
    if (!d.live) return false;
    if (byBits_) return (d.types & sigBits_) == incBits_;
    for (const detail::PoolBase* p : incPools_)
        if (!p->has(entity)) return false;
    for (const detail::PoolBase* p : excPools_)
        if (p->has(entity)) return false;
    return true;
}

inline void FilterBase::mayJoin(uint32_t entity) {
    if (locks_ > 0)
        defer(entity);
    else if (!contains(entity) && matches(entity))
        add(entity);
}

inline void FilterBase::mayLeave(uint32_t entity) {
    if (locks_ > 0)
        defer(entity);
    else if (contains(entity))
        remove(entity);
}

inline bool FilterBase::fast(uint32_t entity) const {
    return locks_ == 0 && byBits_ && entity < room_;
}

[[gnu::always_inline]] inline bool FilterBase::joinFast(uint32_t entity, uint16_t gen, uint64_t types) {
    if (!fast(entity)) return false;
    // Unlocked, the members are exactly the matching entities, and this one lacked an included type.
    if ((types & sigBits_) == incBits_) {
        sparse_[entity] = static_cast<int32_t>(members_.size());
        members_.append({entity, gen});
    }
    return true;
}

inline void FilterBase::gained(uint32_t entity, uint16_t gen, uint64_t types) {
    if (locks_ > 0) [[unlikely]] {
        defer(entity);
        return;
    }
    // Unlocked, the members are exactly the matching entities, and this one lacked an included type.
    if (byBits_) {
        if ((types & sigBits_) != incBits_) return;
    } else {
        for (const detail::PoolBase* p : incPools_)
            if (!p->has(entity)) return;
        for (const detail::PoolBase* p : excPools_)
            if (p->has(entity)) return;
    }
    add(entity, gen);
}

[[gnu::always_inline]] inline void FilterBase::add(uint32_t entity, uint16_t gen) {
    // Growth is laid out of the way, so that a join is a handful of stores.
    if (entity >= room_) [[unlikely]]
        grow(entity);
    sparse_[entity] = static_cast<int32_t>(members_.size());
    members_.append({entity, gen});
}

inline void FilterBase::remove(uint32_t entity) {
    const int32_t i = sparse_[entity];
    const Member last = members_.back();
    members_[i] = last;
    sparse_[last.id] = i;
    members_.pop_back();
    sparse_[entity] = -1;
}

// The common case (unlocked filters over types with a bit, an id within their room, no filter that
// excludes the type) takes no call, so the loop around an add keeps its registers; the rest is done
// out of the way, for the filters the fast pass left.
inline void World::notifyAdded(const detail::PoolBase& p, uint32_t entity, uint16_t gen, uint64_t types) {
    bool rest = !p.excluding.empty();
    for (FilterBase* f : p.including) rest |= !f->joinFast(entity, gen, types);
    if (rest) [[unlikely]]
        notifyAddedSlowly(p, entity, gen, types);
}

template <class T>
[[gnu::noinline]] detail::Pool<T>& World::pool() {
    static_assert(std::is_same_v<T, std::remove_cvref_t<T>>, "components are named by their plain type");
    const uint32_t type = detail::typeIndex<T>();
    if (type >= pools_.size()) pools_.resize(type + 1);
    auto& p = pools_[type];
    if (!p) {
        p = std::make_unique<detail::Pool<T>>(detail::typeBit(type));
        if (reserved_ > 0) p->reserve(reserved_);
    }
    return static_cast<detail::Pool<T>&>(*p);
}

// The fast path is a handful of loads with no call, so that loops of systems keep what they load in
// registers; a missing component of an existing pool is added out of the way, and anything else (a
// dead handle, a missing pool, a type without an index yet) goes the slow way.
template <class T>
[[gnu::always_inline]] inline T& World::get(const Entity& e) {
    const uint32_t type = detail::kTypeSlot<T> - 1;
    if (type < pools_.size() && e.worldId == id_) [[likely]] {
        if (detail::PoolBase* p = pools_[type].get()) [[likely]] {
            if (p->holds(e.id, e.gen)) [[likely]]
                return static_cast<detail::Pool<T>*>(p)->at(p->indexOf(e.id));
            return addTo(*static_cast<detail::Pool<T>*>(p), e.id, e.gen);
        }
    }
    return add<T>(e);
}

// Takes the handle's fields by value: read through the handle, they would be read again after every
// store of an id into the pool or a filter.
template <class T>
[[gnu::always_inline]] inline T& World::addTo(detail::Pool<T>& p, uint32_t entity, uint16_t gen) {
    if (!current(entity, gen)) [[unlikely]]
        detail::throwDeadEntity("get", Entity{entity, gen, id_});
    T& c = p.add(entity, gen);
    EntityData& d = entities_[entity];
    ++d.components;
    d.types |= p.bit();
    if (p.watched) notifyAdded(p, entity, gen, d.types);
    return c;
}

template <class T>
[[gnu::noinline]] T& World::add(Entity e) {
    if (!alive(e)) detail::throwDeadEntity("get", e);
    detail::Pool<T>& p = pool<T>();
    if (T* c = p.find(e.id)) return *c;  // only when the type's slot was not set yet
    return addTo(p, e.id, e.gen);
}

// No branch and no call in release builds: in a loop over a filter the compiler can keep the pool's
// arrays in registers, as it cannot around get's out-of-line add.
template <class T>
[[gnu::always_inline]] inline T& World::at(const Entity& e) {
#ifdef OXBRINE_ECS_CHECK_AT
    if (!alive(e) || !has<T>(e)) [[unlikely]]
        detail::missingComponent(typeid(T).name(), e);
#endif
    return static_cast<detail::Pool<T>*>(pools_[detail::kTypeSlot<T> - 1].get())->of(e.id);
}

template <class T>
bool World::has(const Entity& e) const {
    const detail::PoolBase* p = poolAt(detail::typeIndex<T>());
    return p && e.worldId == id_ && p->holds(e.id, e.gen);
}

template <class T>
void World::del(const Entity& e) {
    const uint32_t type = detail::typeIndex<T>();
    detail::PoolBase* p = poolAt(type);
    if (!p || e.worldId != id_ || !p->holds(e.id, e.gen)) return;
    static_cast<detail::Pool<T>*>(p)->remove(e.id);
    onRemoved(e.id, type);
}

template <class T>
void World::removeAll() {
    removeAllOf(detail::typeIndex<T>());
}

template <class... Inc, class... Ex>
Filter<Inc...>& World::filter(Exc<Ex...>) {
    static_assert(sizeof...(Inc) > 0, "a filter includes at least one component type");
    const uint32_t signature = detail::signatureIndex<Filter<Inc...>, Exc<Ex...>>();
    if (signature < filterBySignature_.size() && filterBySignature_[signature])
        return static_cast<Filter<Inc...>&>(*filterBySignature_[signature]);
    (pool<Inc>(), ...);
    (pool<Ex>(), ...);
    auto* f = new Filter<Inc...>(*this, {detail::typeIndex<Inc>()...}, {detail::typeIndex<Ex>()...});
    addFilter(std::unique_ptr<FilterBase>(f), signature);
    return *f;
}

// Holds a lock on its filter while it exists; visits members by position.
class FilterBase::Iterator {
public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = Entity;
    using difference_type = std::ptrdiff_t;
    using pointer = void;
    using reference = Entity;

    Iterator() = default;
    Iterator(const Iterator& o) : f_(o.f_), i_(o.i_) {
        if (f_) f_->lock();
    }
    Iterator(Iterator&& o) noexcept : f_(std::exchange(o.f_, nullptr)), i_(o.i_) {}
    Iterator& operator=(Iterator o) noexcept {
        std::swap(f_, o.f_);
        std::swap(i_, o.i_);
        return *this;
    }
    ~Iterator() {
        if (f_) f_->unlock();
    }

    Entity operator*() const {
        const Member& m = f_->members_[i_];
        return Entity{m.id, m.gen, f_->worldId_};
    }
    Iterator& operator++() {
        ++i_;
        skipDead();
        return *this;
    }
    Iterator operator++(int) {
        Iterator old = *this;
        ++*this;
        return old;
    }
    bool operator==(const Iterator& o) const {
        const bool end = atEnd();
        return end == o.atEnd() && (end || (f_ == o.f_ && i_ == o.i_));
    }

private:
    friend class FilterBase;
    explicit Iterator(FilterBase* f) : f_(f) {
        f_->lock();
        skipDead();
    }
    bool atEnd() const { return !f_ || i_ >= f_->members_.size(); }
    // Only members whose entity was destroyed are skipped; without pending changes there are none.
    void skipDead() {
        if (f_->pending_.empty()) return;
        while (i_ < f_->members_.size() && !f_->visitable(i_)) ++i_;
    }

    FilterBase* f_ = nullptr;
    size_t i_ = 0;
};

inline FilterBase::Iterator FilterBase::begin() {
    return Iterator(this);
}
inline FilterBase::Iterator FilterBase::end() {
    return Iterator();
}
inline bool FilterBase::visitable(size_t i) const {
    return world_.current(members_[i].id, members_[i].gen);
}

template <class... Inc>
Filter<Inc...>::Filter(World& w, std::vector<uint32_t> inc, std::vector<uint32_t> exc)
    : FilterBase(w, std::move(inc), std::move(exc)) {
    [this]<size_t... I>(std::index_sequence<I...>) {
        pools_ = {static_cast<detail::Pool<Inc>*>(const_cast<detail::PoolBase*>(incPools_[I]))...};
    }
    (std::index_sequence_for<Inc...>{});
}

template <class... Inc>
template <class F>
void Filter<Inc...>::each(F&& fn) {
    each(fn, std::index_sequence_for<Inc...>{});
}

template <class... Inc>
template <class F, size_t... I>
void Filter<Inc...>::each(F& fn, std::index_sequence<I...>) {
    // The members of a filter of one type, unchanged since they were last lined up with its pool, are
    // the pool's entities in the pool's order: the walk may follow the packed array.
    bool inPoolOrder = direct_ && locks_ == 0;
    Lock lock(*this);
    const size_t n = members_.size();
    // Every pool's count only grows, so the sum moves whenever any of them is changed.
    auto changes = [this] { return (std::get<I>(pools_)->changes() + ... + 0u); };
    size_t i = 0;
    while (i < n) {
        if (!pending_.empty()) {
            // Members may have left or died since the walk began.
            const uint32_t entity = members_[i].id;
            if (visitable(i) && (std::get<I>(pools_)->has(entity) && ...))
                call(fn, i, std::get<I>(pools_)->of(entity)...);
            ++i;
            continue;
        }
        // Raw arrays hold until a pool is changed (it may move its storage).
        const uint32_t seen = changes();
        const std::tuple<typename detail::Pool<Inc>::Cursor...> cursors{std::get<I>(pools_)->cursor()...};
        bool ordered = false;
        if constexpr (sizeof...(Inc) == 1) ordered = inPoolOrder;
        if (ordered) {
            if constexpr (sizeof...(Inc) == 1) {
                do {
                    call(fn, i, std::get<0>(cursors).at(i));
                    ++i;
                } while (i < n && changes() == seen);
            }
        } else {
            const Member* members = members_.data();
            do {
                const uint32_t entity = members[i].id;
                call(fn, i, std::get<I>(cursors).of(entity)...);
                ++i;
            } while (i < n && changes() == seen && pending_.empty());
        }
        inPoolOrder = false;
    }
}

template <class... Inc>
template <class F, class... C>
void Filter<Inc...>::call(F& fn, size_t i, C&... c) {
    if constexpr (std::is_invocable_v<F&, Entity, C&...>)
        fn(Entity{members_[i].id, members_[i].gen, worldId_}, c...);
    else
        fn(c...);
}

}  // namespace ecs
