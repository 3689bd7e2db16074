// The trail's point history: a fixed ring of recent world positions that age out.
#include "engine/render/render.hpp"
#include "engine/scene/game_object.hpp"
#include "engine/scene/object_store.hpp"
#include "engine/time/clock.hpp"

namespace engine {

namespace {
// Closer points add nothing visible and would only shorten the ring's reach.
constexpr float MinPointDistance = 0.02f;
}  // namespace

void TrailRenderer::clear() {
    first_ = count_ = 0;
    emitted_ = false;
}

bool TrailRenderer::agedOut(double now) const {
    if (!emitted_) return false;
    if (count_ == 0) return true;
    const Point& newest = points_[size_t((first_ + count_ - 1) % MaxPoints)];
    return now - double(newest.born) > double(time);
}

void TrailRenderer::lateUpdate() {
    const double now = clock().time;
    while (count_ > 0 && now - double(points_[size_t(first_)].born) > double(time)) {
        first_ = (first_ + 1) % MaxPoints;
        --count_;
    }
    if (count_ == 0 && emitted_ && autodestruct) {
        engine::destroy(gameObject());
        return;
    }
    const glm::vec3 pos = transform().position();
    if (emitted_) {
        const glm::vec3 d = pos - lastPosition_;
        if (glm::dot(d, d) < MinPointDistance * MinPointDistance) return;
    }
    if (count_ == MaxPoints) {
        first_ = (first_ + 1) % MaxPoints;
        --count_;
    }
    points_[size_t((first_ + count_) % MaxPoints)] = {pos, float(now)};
    ++count_;
    lastMove_ = now;
    lastPosition_ = pos;
    emitted_ = true;
}

}  // namespace engine
