// Stand-in of the analytics service object: made once per run, survives scene loads.
#pragma once
#include "engine/scene/component.hpp"

namespace services {

class GameAnalytics : public engine::Component {
public:
    void awake() override;
    static void Initialize();
    static bool initialized();
};

}  // namespace services
