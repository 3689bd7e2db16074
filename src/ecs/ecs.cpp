// Worlds, their entity bookkeeping, the table of a game's worlds, and filter membership.
#include "ecs/ecs.hpp"

#include <algorithm>
#include <atomic>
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
    if (entity >= sparse_.size()) sparse_.resize(entity + 1, kAbsent);
    if (ids_.size() == ids_.capacity()) ids_.reserve(std::max<size_t>(16, 2 * ids_.size()));
}

void throwDeadEntity(const char* operation, const Entity& e) {
    throw std::logic_error(std::string("ecs: ") + operation + " on a dead entity (id " +
                           std::to_string(e.id) + ", gen " + std::to_string(e.gen) + ", world " +
                           std::to_string(e.worldId) + ")");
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
    for (uint32_t type = 0; d.components > 0 && type < pools_.size(); ++type) {
        detail::PoolBase* p = pools_[type].get();
        if (p && p->has(e.id)) {
            p->remove(e.id);
            --d.components;
            // A dead entity matches no filter.
            for (FilterBase* f : including_[type]) f->mayLeave(e.id);
            for (FilterBase* f : excluding_[type]) f->mayLeave(e.id);
        }
    }
    release(e.id);
}

void World::release(uint32_t entity) {
    EntityData& d = entities_[entity];
    d.live = false;
    d.components = 0;
    if (++d.gen == 0) d.gen = 1;
    recycled_.push_back(entity);
    --liveCount_;
}

void World::notifyAdded(uint32_t entity, uint32_t type) {
    const uint16_t gen = entities_[entity].gen;
    for (FilterBase* f : including_[type]) f->gained(entity, gen);
    const std::vector<FilterBase*>& excluding = excluding_[type];
    if (!excluding.empty()) [[unlikely]]
        for (FilterBase* f : excluding) f->mayLeave(entity);
}

void World::notifyRemoved(uint32_t entity, uint32_t type) {
    for (FilterBase* f : including_[type]) f->mayLeave(entity);
    for (FilterBase* f : excluding_[type]) f->mayJoin(entity);
}

void World::onRemoved(uint32_t entity, uint32_t type) {
    EntityData& d = entities_[entity];
    --d.components;
    notifyRemoved(entity, type);
    if (d.components == 0 && d.live) release(entity);
}

void World::addFilter(std::unique_ptr<FilterBase> f, uint32_t signature) {
    FilterBase* raw = f.get();
    if (signature >= filterBySignature_.size()) filterBySignature_.resize(signature + 1, nullptr);
    filters_.push_back(std::move(f));
    filterBySignature_[signature] = raw;
    auto interest = [&](std::vector<FilterBase*>& list, uint32_t type) {
        if (list.empty() || list.back() != raw) list.push_back(raw);
        watched_[type] = 1;
    };
    for (uint32_t t : raw->inc_) interest(including_[t], t);
    for (uint32_t t : raw->exc_) interest(excluding_[t], t);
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
    bool wholesale = excluding_[type].empty();
    for (const FilterBase* f : including_[type]) wholesale = wholesale && f->locks_ == 0;
    if (!wholesale) {
        // From the back, so that each removal moves nothing.
        while (p->size() > 0) {
            const uint32_t entity = p->ids().back();
            p->remove(entity);
            onRemoved(entity, type);
        }
        return;
    }
    for (FilterBase* f : including_[type]) f->clearMembers();
    // From the back as well, so that emptied entities are recycled in the same order.
    const std::vector<uint32_t>& ids = p->ids();
    for (size_t i = ids.size(); i-- > 0;) {
        EntityData& d = entities_[ids[i]];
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
      inc_(std::move(inc)),
      exc_(std::move(exc)),
      single_(inc_.size() == 1 && exc_.empty()),
      direct_(single_) {
    for (uint32_t t : inc_) incPools_.push_back(world_.poolAt(t));
    for (uint32_t t : exc_) excPools_.push_back(world_.poolAt(t));
}

Entity FilterBase::first() const {
    return Entity{dense_.front(), gens_.front(), world_.id()};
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
            gens_[sparse_[entity]] = world_.entities_[entity].gen;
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
    const std::vector<uint32_t>& ids = incPools_.front()->ids();
    return ids.size() == dense_.size() && std::equal(ids.begin(), ids.end(), dense_.begin());
}

void FilterBase::grow(uint32_t entity) {
    if (entity >= sparse_.size()) sparse_.resize(entity + 1, -1);
    const size_t capacity = std::max<size_t>(16, 2 * dense_.size());
    if (dense_.size() == dense_.capacity()) dense_.reserve(capacity);
    if (gens_.size() == gens_.capacity()) gens_.reserve(capacity);
}

void FilterBase::clearMembers() {
    dense_.clear();
    gens_.clear();
    direct_ = single_;
}

}  // namespace ecs
