// The base of every screen: Show(bool) shows or hides it (the base form only activates or deactivates
// the screen's object); Back() is Escape.
#pragma once
#include "engine/scene/component.hpp"
#include "engine/scene/game_object.hpp"

namespace Oxbrine {

class Screen : public engine::Component {
public:
    virtual void Show(bool state) { gameObject().setActive(state); }
    // Escape: a screen shown over another closes and says so; the others stay.
    virtual bool Back() { return false; }
};

}  // namespace Oxbrine
