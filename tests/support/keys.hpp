// Scripted keys for scenario tests: held keys stay until released; a press lasts one frame. The
// scripted pointer is switched off, so the keys alone drive the pointer, as on a keyboard.
#pragma once
#include "engine/input/keyboard.hpp"
#include "support/harness.hpp"

namespace oxtest {

struct ScriptedKeys {
    engine::Keyboard held;     // left, right, pullMore, pullLess
    engine::Keyboard pressed;  // shoot, enter, next, previous, back: cleared after one frame

    explicit ScriptedKeys(Game& g) {
        g.session->engine().setPointerSource(nullptr);
        g.session->engine().setKeySource([this](engine::Keyboard& k) {
            k.left = held.left;
            k.right = held.right;
            k.pullMore = held.pullMore;
            k.pullLess = held.pullLess;
            k.shoot = pressed.shoot;
            k.enter = pressed.enter;
            k.next = pressed.next;
            k.previous = pressed.previous;
            k.back = pressed.back;
            pressed = engine::Keyboard{};
        });
    }
};

}  // namespace oxtest
