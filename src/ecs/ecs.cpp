// Worlds, their entity bookkeeping, the table of a game's worlds, and filter membership.
#include "ecs/ecs.hpp"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <stdexcept>
#include <string>

namespace ecs {

namespace detail {

uint32_t nextTypeIndex() {
    static std::atomic<uint32_t> next{0};
    return next.fetch_add(1, std::memory_order_relaxed);
}

uint32_t nextSignatureIndex() {
    static std::atomic<uint32_t> next{0};
    return next.fetch_add(1, std::memory_order_relaxed);
}

void PoolBase::grow(uint32_t entity) {
    const size_t room = std::max<size_t>({16, entity + size_t{1}, 2 * sparse_.size()});
    sparse_.resize(room, Slot{0, kAbsent});
    room_ = static_cast<uint32_t>(room);
    ids_.reserve(room);
}

void throwDeadEntity(const char* operation, Entity e) {
    throw std::logic_error(std::string("ecs: ") + operation + " on a dead entity (id " +
                           std::to_string(e.id) + ", gen " + std::to_string(e.gen) + ", world " +
                           std::to_string(e.worldId) + ")");
}

void missingComponent(const char* type, Entity e) {
    std::fprintf(stderr, "ecs: at<%s> on an entity without it or a dead one (id %u, gen %u, world %u)\n",
                 type, e.id, unsigned(e.gen), e.worldId);
    std::abort();
}

}  // namespace detail

WorldTable::WorldTable() : base_(std::random_device{}() | 1u) {}

uint32_t WorldTable::add(World* world) {
    worlds_.push_back(world);
    uint32_t id = base_ + uint32_t(worlds_.size() - 1);
    if (id == 0) {  // 0 names no world: skip it
        worlds_.back() = nullptr;
        worlds_.push_back(world);
        id = base_ + uint32_t(worlds_.size() - 1);
    }
    return id;
}

void WorldTable::remove(uint32_t id) {
    const uint32_t slot = id - base_;
    if (slot < worlds_.size()) worlds_[slot] = nullptr;
}

World* Entity::world() const {
    const WorldTable* table = currentWorlds();
    return table ? table->find(worldId) : nullptr;
}

bool Entity::alive() const {
    const World* w = world();
    return w && w->alive(*this);
}

// A world made outside any game gets no id: its handles never resolve, but the world itself works.
World::World() : table_(currentWorlds()), id_(table_ ? table_->add(this) : 0) {}

World::~World() {
    destroy();
}

void World::destroy() {
    if (destroyed_) return;
    for (uint32_t type = 0; type < pools_.size(); ++type) {
        detail::PoolBase* p = pools_[type].get();
        if (!p) continue;
        while (p->size() > 0) {
            const uint32_t entity = p->ids().back();
            p->remove(entity);
            onRemoved(entity, type);
        }
    }
    // Entities that never got a component.
    for (uint32_t entity = 0; entity < entities_.size(); ++entity)
        if (entities_[entity].live) release(entity);
    destroyed_ = true;
    if (table_) table_->remove(id_);
}

Entity World::createNew() {
    if (destroyed_) throw std::logic_error("ecs: create on a destroyed world");
    const uint32_t entity = static_cast<uint32_t>(entities_.size());
    entities_.emplace_back();
    return revive(entity);
}

void World::destroy(const Entity& e) {
    if (!alive(e)) return;
    EntityData& d = entities_[e.id];
    // Not live from here on, so that no filter takes it in while its components go one by one.
    d.live = false;
    auto take = [&](uint32_t type) {
        pools_[type]->remove(e.id);
        --d.components;
        // A dead entity matches no filter.
        for (FilterBase* f : pools_[type]->including) f->mayLeave(e.id);
        for (FilterBase* f : pools_[type]->excluding) f->mayLeave(e.id);
    };
    // By type order: the types with a bit straight from the entity's set, the others by their pools.
    for (uint64_t bits = d.types; bits != 0; bits &= bits - 1) take(uint32_t(std::countr_zero(bits)));
    for (uint32_t type = detail::kTypeBits; d.components > 0 && type < pools_.size(); ++type) {
        const detail::PoolBase* p = pools_[type].get();
        if (p && p->has(e.id)) take(type);
    }
    release(e.id);
}

void World::release(uint32_t entity) {
    EntityData& d = entities_[entity];
    d.live = false;
    d.components = 0;
    d.types = 0;
    if (++d.gen == 0) d.gen = 1;
    recycled_.push_back(entity);
    --liveCount_;
}

void World::notifyAddedSlowly(const detail::PoolBase& p, uint32_t entity, uint16_t gen, uint64_t types) {
    for (FilterBase* f : p.including)
        if (!f->fast(entity)) f->gained(entity, gen, types);
    for (FilterBase* f : p.excluding) f->mayLeave(entity);
}

void World::notifyRemoved(uint32_t entity, uint32_t type) {
    const detail::PoolBase& p = *pools_[type];
    for (FilterBase* f : p.including) f->mayLeave(entity);
    for (FilterBase* f : p.excluding) f->mayJoin(entity);
}

void World::onRemoved(uint32_t entity, uint32_t type) {
    EntityData& d = entities_[entity];
    --d.components;
    d.types &= ~detail::typeBit(type);
    notifyRemoved(entity, type);
    if (d.components == 0 && d.live) release(entity);
}

void World::reserve(size_t n) {
    if (n <= reserved_) return;
    reserved_ = n;
    entities_.reserve(n);
    recycled_.reserve(n);
    for (auto& p : pools_)
        if (p) p->reserve(n);
    for (auto& f : filters_) f->reserve(n);
}

void World::addFilter(std::unique_ptr<FilterBase> f, uint32_t signature) {
    FilterBase* raw = f.get();
    if (reserved_ > 0) raw->reserve(reserved_);
    if (signature >= filterBySignature_.size()) filterBySignature_.resize(signature + 1, nullptr);
    filters_.push_back(std::move(f));
    filterBySignature_[signature] = raw;
    auto interest = [&](detail::PoolBase& p, std::vector<FilterBase*>& list) {
        if (list.empty() || list.back() != raw) list.push_back(raw);
        p.watched = true;
    };
    for (uint32_t t : raw->inc_) interest(*pools_[t], pools_[t]->including);
    for (uint32_t t : raw->exc_) interest(*pools_[t], pools_[t]->excluding);
    // Fill from the smallest included pool: every member is in it.
    const detail::PoolBase* smallest = raw->incPools_.front();
    for (const detail::PoolBase* p : raw->incPools_)
        if (p->size() < smallest->size()) smallest = p;
    for (uint32_t entity : smallest->ids())
        if (raw->matches(entity)) raw->add(entity);
}

void World::removeAllOf(uint32_t type) {
    detail::PoolBase* p = poolAt(type);
    if (!p || p->size() == 0) return;
    // When every filter that cares includes the type and none is being walked, each simply empties.
    bool wholesale = p->excluding.empty();
    for (const FilterBase* f : p->including) wholesale = wholesale && f->locks_ == 0;
    if (!wholesale) {
        // From the back, so that each removal moves nothing.
        while (p->size() > 0) {
            const uint32_t entity = p->ids().back();
            p->remove(entity);
            onRemoved(entity, type);
        }
        return;
    }
    for (FilterBase* f : p->including) f->clearMembers();
    // From the back as well, so that emptied entities are recycled in the same order.
    const detail::Packed<uint32_t>& ids = p->ids();
    const uint64_t keep = ~detail::typeBit(type);
    for (size_t i = ids.size(); i-- > 0;) {
        EntityData& d = entities_[ids[i]];
        d.types &= keep;
        if (--d.components == 0 && d.live) release(ids[i]);
    }
    p->clear();
}

size_t World::entityCount() const {
    return liveCount_;
}

size_t World::componentCount(const Entity& e) const {
    return alive(e) ? entities_[e.id].components : 0;
}

FilterBase::FilterBase(World& w, std::vector<uint32_t> inc, std::vector<uint32_t> exc)
    : world_(w),
      worldId_(w.id()),
      inc_(std::move(inc)),
      exc_(std::move(exc)),
      byBits_(std::all_of(inc_.begin(), inc_.end(), [](uint32_t t) { return t < detail::kTypeBits; }) &&
              std::all_of(exc_.begin(), exc_.end(), [](uint32_t t) { return t < detail::kTypeBits; })),
      single_(inc_.size() == 1 && exc_.empty()),
      direct_(single_) {
    for (uint32_t t : inc_) {
        incPools_.push_back(world_.poolAt(t));
        incBits_ |= detail::typeBit(t);
    }
    for (uint32_t t : exc_) {
        excPools_.push_back(world_.poolAt(t));
        excBits_ |= detail::typeBit(t);
    }
    sigBits_ = incBits_ | excBits_;
    // A type both included and excluded: no entity matches, which the one-mask test would not see.
    if ((incBits_ & excBits_) != 0) byBits_ = false;
}

Entity FilterBase::first() const {
    return Entity{members_.front().id, members_.front().gen, worldId_};
}

void FilterBase::defer(uint32_t entity) {
    if (entity >= queued_.size()) queued_.resize(entity + 1, 0);
    if (!queued_[entity]) {
        queued_[entity] = 1;
        pending_.push_back(entity);
    }
}

void FilterBase::apply(uint32_t entity) {
    const bool member = contains(entity);
    if (matches(entity)) {
        // A recycled id keeps its place, under the new generation.
        if (member)
            members_[sparse_[entity]].gen = world_.entities_[entity].gen;
        else
            add(entity);
    } else if (member) {
        remove(entity);
    }
}

void FilterBase::applyPending() {
    // Applying only edits this filter's arrays, so pending_ does not grow meanwhile.
    for (uint32_t entity : pending_) {
        queued_[entity] = 0;
        apply(entity);
    }
    pending_.clear();
    // Changes applied late may have put the members in another order than the pool's.
    direct_ = single_ && inPoolOrder();
}

bool FilterBase::inPoolOrder() const {
    const detail::Packed<uint32_t>& ids = incPools_.front()->ids();
    return ids.size() == members_.size() &&
           std::equal(ids.begin(), ids.end(), members_.begin(),
                      [](uint32_t id, const Member& m) { return id == m.id; });
}

void FilterBase::grow(uint32_t entity) {
    const size_t room = std::max<size_t>({16, entity + size_t{1}, 2 * sparse_.size()});
    sparse_.resize(room, -1);
    room_ = static_cast<uint32_t>(room);
    members_.reserve(room);
}

void FilterBase::clearMembers() {
    members_.clear();
    direct_ = single_;
}

}  // namespace ecs
