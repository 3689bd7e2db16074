// The lose line: a trigger across the field. A field cube that touches it more than 2 s after coming
// into play ends the run.
#pragma once
#include "engine/physics/physics.hpp"
#include "engine/scene/component.hpp"

namespace Oxbrine {

class LoseCollider : public engine::Component {
public:
    static constexpr float GracePeriod = 2.0f;
    void onTriggerBegin(engine::Collider& other) override { Check(other); }
    void onTriggerPersist(engine::Collider& other) override { Check(other); }

private:
    void Check(engine::Collider& other);
};

}  // namespace Oxbrine
