// The small "Paused" overlay while the game is in the background; entering the pause saves the field.
#pragma once
#include "game/ui/screens.hpp"

namespace Oxbrine {

class PauseScreen : public Screen {
public:
    // Called every frame with the engine's pause state; acts on changes only.
    void Follow(bool paused);

private:
    bool _paused = false;
};

}  // namespace Oxbrine
