// The entity-component-system: worlds of entities with plain-data components, filters that are live
// sets, one-frame components with removal points, and the pipeline of systems.
//
// Guarantees the game relies on:
// - An entity handle is (id, 16-bit generation, owning world). It is alive while its world exists and
//   is not destroyed, the generation matches and the entity has not been destroyed. Handles find their
//   world through the world table of the game current on the thread (see WorldTable).
// - get<T>(e) is get-or-add: a missing component is added zero-initialised (value-initialised T{}).
// - at<T>(e) is the plain lookup of a component the entity has: a dead handle, a handle of another world
//   or a missing T is a broken precondition, checked (abort with a message) only in builds without
//   NDEBUG or with the address sanitizer. It is for loops over a filter that includes T, where the
//   component is there by construction, and keeps them free of any call.
// - del<T>(e) removes one component; removing the last one destroys the entity.
// - destroy(e) removes all components and recycles the id with a new generation.
// - A filter is the live set of entities having all Inc types and none of the Exc types. While a filter
//   is iterated, membership changes of that filter are held back and applied when the iteration ends:
//   entities that join during the iteration are not visited, entities that leave are still visited
//   (except those destroyed meanwhile: their handles are dead, so they are skipped).
// - get-or-add, has and del are O(1); iterating a filter touches only its members.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <tuple>
#include <type_traits>
#include <typeindex>
#include <utility>
#include <vector>

namespace ecs {

class World;

struct Entity {
    uint32_t id = 0;
    uint16_t gen = 0;      // 0 never names a live entity
    uint32_t worldId = 0;  // 0 is no world

    // The owning world while it exists and is not destroyed; null otherwise.
    World* world() const;
    bool alive() const;
    bool operator==(const Entity&) const = default;
};

// The worlds of one game by id, so that an entity handle finds its world. Each game's owner keeps one
// and answers currentWorlds() for its thread. Ids are never reused within a table and start at a
// random base, so a handle of an ended world or of another game finds nothing.
class WorldTable {
public:
    WorldTable();
    WorldTable(const WorldTable&) = delete;
    WorldTable& operator=(const WorldTable&) = delete;

    uint32_t add(World* world);
    void remove(uint32_t id);
    World* find(uint32_t id) const {
        const uint32_t slot = id - base_;
        return id != 0 && slot < worlds_.size() ? worlds_[slot] : nullptr;
    }

private:
    uint32_t base_;
    std::vector<World*> worlds_;  // by id - base_; null once the world is gone
};

// The world table of the game current on this thread, or null without one. Defined by the owner of
// games (the engine's context), not by this library.
WorldTable* currentWorlds();

template <class... T>
struct Exc {};

class FilterBase;
template <class... Inc>
class Filter;

namespace detail {
// Per-type index, assigned on first use.
uint32_t nextTypeIndex();
template <class T>
uint32_t typeIndex() {
    static const uint32_t i = nextTypeIndex();
    return i;
}
// typeIndex + 1 without the guard of a local static, for the fast paths: 0 (wrapping to an index no
// world has) until it is initialised, which only code run before main can see.
template <class T>
inline const uint32_t kTypeSlot = typeIndex<T>() + 1;
// The first 64 types get a bit in each entity's set of types, so that a filter over them tells a member
// by one word; the others are looked up in their pools.
inline constexpr uint32_t kTypeBits = 64;
inline uint64_t typeBit(uint32_t type) {
    return type < kTypeBits ? uint64_t{1} << type : 0;
}
// Per filter signature index, counted apart so that component indices stay dense.
uint32_t nextSignatureIndex();
template <class Inc, class Ex>
uint32_t signatureIndex() {
    static const uint32_t i = nextSignatureIndex();
    return i;
}
[[noreturn]] void throwDeadEntity(const char* operation, Entity e);
[[noreturn]] void missingComponent(const char* type, Entity e);

// A growable array of plain values whose append does not look for room: the owner makes room first,
// out of the way, so that an append is a store and an increment.
template <class V>
class Packed {
public:
    size_t size() const { return n_; }
    bool empty() const { return n_ == 0; }
    // Room for at least n values.
    void reserve(size_t n) {
        if (n > buf_.size()) buf_.resize(n);
    }
    void append(const V& v) { buf_[n_++] = v; }
    void pop_back() { --n_; }
    void clear() { n_ = 0; }
    V& operator[](size_t i) { return buf_[i]; }
    const V& operator[](size_t i) const { return buf_[i]; }
    V& back() { return buf_[n_ - 1]; }
    const V& back() const { return buf_[n_ - 1]; }
    const V& front() const { return buf_[0]; }
    const V* data() const { return buf_.data(); }
    const V* begin() const { return buf_.data(); }
    const V* end() const { return buf_.data() + n_; }

private:
    std::vector<V> buf_;  // all of it room; the first n_ are the values
    size_t n_ = 0;
};
class PoolBase;
template <class T>
class Pool;
}  // namespace detail

class World {
public:
    World();
    ~World();
    World(const World&) = delete;
    World& operator=(const World&) = delete;

    uint32_t id() const { return id_; }
    bool destroyed() const { return destroyed_; }
    // Destroys every entity and marks the world destroyed; handles of it are no longer alive.
    void destroy();

    // Throws std::logic_error on a destroyed world.
    Entity create();
    bool alive(const Entity& e) const;
    // No effect on a dead handle.
    void destroy(const Entity& e);

    // Throws std::logic_error for a dead handle. The reference stays valid until more T are added or
    // some T is deleted (components live in one array per type).
    template <class T>
    T& get(const Entity& e);
    // The component of a live entity of this world that has one; anything else is undefined (see the
    // notes at the top). The reference lasts as get's does.
    template <class T>
    T& at(const Entity& e);
    template <class T>
    bool has(const Entity& e) const;
    template <class T>
    void del(const Entity& e);

    // The filter over entities with all of Inc and none of Exc; made once per signature and cached.
    template <class... Inc, class... Ex>
    Filter<Inc...>& filter(Exc<Ex...> = {});

    // Deletes T from every entity that has it (a removal point of a one-frame component).
    template <class T>
    void removeAll();

    // Room for n live entities in every pool and filter, those made later too, so that play within
    // that many allocates nothing here (a scene sets it from its field's capacity at its load).
    void reserve(size_t n);

    size_t entityCount() const;
    size_t componentCount(const Entity& e) const;

    // Internal, used by pools and filters.
    void onRemoved(uint32_t entity, uint32_t type);
    // Whether entity id is live with that generation.
    bool current(uint32_t entity, uint16_t gen) const;

private:
    friend class FilterBase;
    template <class T>
    detail::Pool<T>& pool();
    // The slow parts of get: checks the handle and adds the component when missing; adds it to an
    // entity of this world that lacks it. Laid out of the way, so that the loops of systems that fetch
    // existing components stay small.
    template <class T>
    T& add(Entity e);
    template <class T>
    T& addTo(detail::Pool<T>& p, uint32_t entity, uint16_t gen);
    detail::PoolBase* poolAt(uint32_t type) const;
    void removeAllOf(uint32_t type);
    // After the entity (of generation gen, now with those types) gained p's type.
    void notifyAdded(const detail::PoolBase& p, uint32_t entity, uint16_t gen, uint64_t types);
    [[gnu::noinline]] void notifyAddedSlowly(const detail::PoolBase& p, uint32_t entity, uint16_t gen,
                                             uint64_t types);
    void notifyRemoved(uint32_t entity, uint32_t type);
    void release(uint32_t entity);
    Entity createNew();
    Entity revive(uint32_t entity);
    void addFilter(std::unique_ptr<FilterBase> f, uint32_t signature);

    struct EntityData {
        uint64_t types = 0;  // a bit per component type it has, for the types that get a bit
        uint32_t components = 0;
        uint16_t gen = 1;
        bool live = false;
    };
    WorldTable* table_;  // where this world is listed: the current game's when it was made
    uint32_t id_;
    bool destroyed_ = false;
    std::vector<EntityData> entities_;
    std::vector<uint32_t> recycled_;
    std::vector<std::unique_ptr<detail::PoolBase>> pools_;  // by type index
    std::vector<std::unique_ptr<FilterBase>> filters_;
    std::vector<FilterBase*> filterBySignature_;
    size_t liveCount_ = 0;
    size_t reserved_ = 0;
};

// A live set of entities; iterate with `for (ecs::Entity e : filter)`, or with Filter::each to get the
// components too. The iterator returned by begin() holds a lock on the filter for as long as it exists
// (also when the loop breaks), so membership changes are held back until the loop ends. Entities are
// visited by position.
class FilterBase {
public:
    virtual ~FilterBase() = default;
    size_t size() const { return members_.size(); }
    bool empty() const { return members_.empty(); }
    // The first member (undefined when empty).
    Entity first() const;

    class Iterator;
    Iterator begin();
    Iterator end();

    // Internal.
    bool matches(uint32_t entity) const;

protected:
    FilterBase(World& w, std::vector<uint32_t> inc, std::vector<uint32_t> exc);
    World& world_;
    const uint32_t worldId_;
    std::vector<uint32_t> inc_, exc_;
    struct Member {
        uint32_t id;
        uint16_t gen;  // when it was last evaluated
    };
    detail::Packed<Member> members_;
    std::vector<int32_t> sparse_;    // entity id -> index in members_, when contains() says so
    uint32_t room_ = 0;              // sparse_.size()
    std::vector<uint32_t> pending_;  // entities to re-evaluate when unlocked
    std::vector<uint8_t> queued_;    // entity id -> already in pending_
    std::vector<const detail::PoolBase*> incPools_, excPools_;
    uint64_t incBits_ = 0, excBits_ = 0;
    uint64_t sigBits_ = 0;  // incBits_ | excBits_: a member has exactly incBits_ of them
    // Every type of the signature has a bit: membership is read from the entity's set of types.
    bool byBits_;
    int locks_ = 0;
    // One included type and no excluded one: the members are exactly that type's pool.
    const bool single_;
    // single_, and the members sit in the same order as the pool's packed array, so a walk may use it.
    bool direct_;
    friend class World;

    struct Lock {
        explicit Lock(FilterBase& f) : f(f) { f.lock(); }
        ~Lock() { f.unlock(); }
        Lock(const Lock&) = delete;
        Lock& operator=(const Lock&) = delete;
        FilterBase& f;
    };

    void add(uint32_t entity) { add(entity, world_.entities_[entity].gen); }
    void add(uint32_t entity, uint16_t gen);
    void remove(uint32_t entity);
    // Room for entity in sparse_, and as much in members_ (distinct ids below sparse_.size()).
    void grow(uint32_t entity);
    void reserve(size_t n) {
        if (n > room_) grow(static_cast<uint32_t>(n - 1));
        if (n > queued_.size()) queued_.resize(n, 0);
        pending_.reserve(n);
    }
    void apply(uint32_t entity);
    void defer(uint32_t entity);
    // After a change that can only let the entity in (it gained an included type or lost an excluded
    // one), or only take it out (the reverse, or its destruction); deferred while locked.
    void mayJoin(uint32_t entity);
    void mayLeave(uint32_t entity);
    // mayJoin for a live entity (of generation gen, with those types) that has just gained an included
    // type.
    void gained(uint32_t entity, uint16_t gen, uint64_t types);
    // Whether gained may take the short way for this entity: unlocked, membership read from the bits,
    // and room for the id. joinFast is that way, and says false (doing nothing) when it does not apply.
    bool fast(uint32_t entity) const;
    bool joinFast(uint32_t entity, uint16_t gen, uint64_t types);
    // Drops every member at once (all of them lose an included type).
    void clearMembers();
    bool inPoolOrder() const;
    // A slot counts only when the member it points at is this entity, so emptying the filter leaves
    // the sparse side as it is.
    bool contains(uint32_t entity) const {
        if (entity >= room_) return false;
        const auto i = static_cast<uint32_t>(sparse_[entity]);
        return i < members_.size() && members_[i].id == entity;
    }
    // Whether the member at position i is still the entity that was there when the lock was taken.
    bool visitable(size_t i) const;
    void lock() { ++locks_; }
    void unlock() {
        if (--locks_ == 0 && !pending_.empty()) applyPending();
    }
    void applyPending();
};

template <class... Inc>
class Filter : public FilterBase {
public:
    // Calls fn(entity, components...) or fn(components...) for each member, with references to its
    // Inc components, under the same lock and rules as a loop over the filter; a member that has lost
    // one of them since the walk began is skipped, as there is nothing to hand out for it.
    template <class F>
    void each(F&& fn);

protected:
    friend class World;
    Filter(World& w, std::vector<uint32_t> inc, std::vector<uint32_t> exc);

private:
    template <class F, size_t... I>
    void each(F& fn, std::index_sequence<I...>);
    template <class F, class... C>
    void call(F& fn, size_t i, C&... c);

    std::tuple<detail::Pool<Inc>*...> pools_;
};

}  // namespace ecs

#include "ecs/ecs_impl.hpp"
