// Template and inline parts of the entity-component-system, included at the end of ecs.hpp.
#pragma once
#include <cstddef>
#include <iterator>
#include <utility>

namespace ecs {
namespace detail {

// Sparse set of entity ids; the typed pool keeps its components in the same order as ids_.
class PoolBase {
public:
    virtual ~PoolBase() = default;
    bool has(uint32_t entity) const { return entity < sparse_.size() && sparse_[entity] != kAbsent; }
    size_t size() const { return ids_.size(); }
    const std::vector<uint32_t>& ids() const { return ids_; }
    virtual void remove(uint32_t entity) = 0;

protected:
    static constexpr uint32_t kAbsent = UINT32_MAX;
    std::vector<uint32_t> sparse_;  // entity id -> index in ids_
    std::vector<uint32_t> ids_;
};

template <class T>
class Pool final : public PoolBase {
    static_assert(std::is_default_constructible_v<T> && std::is_move_assignable_v<T> &&
                      std::is_move_constructible_v<T>,
                  "components are default-constructible and movable");

public:
    T* find(uint32_t entity) { return has(entity) ? &data_[sparse_[entity]] : nullptr; }

    T& add(uint32_t entity) {
        if (entity >= sparse_.size()) sparse_.resize(entity + 1, kAbsent);
        ids_.push_back(entity);
        try {
            data_.emplace_back();  // value-initialised: a fresh component is all zero
        } catch (...) {
            ids_.pop_back();
            throw;
        }
        sparse_[entity] = static_cast<uint32_t>(ids_.size() - 1);
        return data_.back();
    }

    void remove(uint32_t entity) override {
        const uint32_t i = sparse_[entity];
        const uint32_t last = static_cast<uint32_t>(ids_.size() - 1);
        if (i != last) {
            data_[i] = std::move(data_[last]);
            ids_[i] = ids_[last];
            sparse_[ids_[i]] = i;
        }
        data_.pop_back();
        ids_.pop_back();
        sparse_[entity] = kAbsent;
    }

private:
    std::vector<T> data_;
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

template <class T>
detail::Pool<T>& World::pool() {
    static_assert(std::is_same_v<T, std::remove_cvref_t<T>>, "components are named by their plain type");
    const uint32_t type = detail::typeIndex<T>();
    if (type >= pools_.size()) {
        pools_.resize(type + 1);
        filtersByType_.resize(type + 1);
    }
    auto& p = pools_[type];
    if (!p) p = std::make_unique<detail::Pool<T>>();
    return static_cast<detail::Pool<T>&>(*p);
}

template <class T>
T& World::get(const Entity& e) {
    if (auto* p = static_cast<detail::Pool<T>*>(poolAt(detail::typeIndex<T>())); p && alive(e))
        if (T* c = p->find(e.id)) return *c;
    return add<T>(e);
}

template <class T>
T& World::add(const Entity& e) {
    if (!alive(e)) detail::throwDeadEntity("get", e);
    auto& p = pool<T>();
    if (T* c = p.find(e.id)) return *c;
    T& c = p.add(e.id);
    onAdded(e.id, detail::typeIndex<T>());
    return c;
}

template <class T>
bool World::has(const Entity& e) const {
    const detail::PoolBase* p = poolAt(detail::typeIndex<T>());
    return p && alive(e) && p->has(e.id);
}

template <class T>
void World::del(const Entity& e) {
    const uint32_t type = detail::typeIndex<T>();
    detail::PoolBase* p = poolAt(type);
    if (!p || !alive(e) || !p->has(e.id)) return;
    static_cast<detail::Pool<T>*>(p)->remove(e.id);
    onRemoved(e.id, type);
}

template <class T>
void World::removeAll() {
    const uint32_t type = detail::typeIndex<T>();
    auto* p = static_cast<detail::Pool<T>*>(poolAt(type));
    if (!p) return;
    // From the back, so that each removal moves nothing.
    while (p->size() > 0) {
        const uint32_t entity = p->ids().back();
        p->remove(entity);
        onRemoved(entity, type);
    }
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

    Entity operator*() const { return Entity{f_->dense_[i_], f_->gens_[i_], f_->world_.id()}; }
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
    bool atEnd() const { return !f_ || i_ >= f_->dense_.size(); }
    // Only members whose entity was destroyed are skipped; without pending changes there are none.
    void skipDead() {
        if (f_->pending_.empty()) return;
        while (i_ < f_->dense_.size() && !f_->visitable(i_)) ++i_;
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
    return world_.current(dense_[i], gens_[i]);
}

}  // namespace ecs
