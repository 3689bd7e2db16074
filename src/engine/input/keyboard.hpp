// The keys the game listens to, as plain data: the backend fills the record once per frame, like the
// pointer. Systems never see a key event.
#pragma once
#include <glm/glm.hpp>

namespace engine {

struct Pointer;

struct Keyboard {
    // Held now.
    bool left = false, right = false;         // arrows or A/D: turn the aim
    bool pullMore = false, pullLess = false;  // Down/S and Up/W: the pull's strength
    // Went down this frame. A consumer clears the flag it took, so a key does one thing.
    bool shoot = false;     // Space
    bool enter = false;     // Enter: presses the focused button, else shoots
    bool next = false;      // Tab
    bool previous = false;  // Shift+Tab
    bool back = false;      // Escape: backs out of a screen; unclaimed, it quits
    void beginFrame() { shoot = enter = next = previous = back = false; }
};

// The running game's keyboard record.
Keyboard& keyboard();

// Frame-loop step 2, after the UI has taken its keys: aiming keys drive the pointer as a drag would, so
// everything downstream of the pointer (aim, shot, recordings of it) sees one input path. The press
// starts at a fixed point in the field; turning swings the pulled point around it, the pull moves it
// away. `dt` is the frame's duration.
void aimWithKeys(Keyboard& keys, Pointer& pointer, glm::vec2 screen, float dt);

}  // namespace engine
