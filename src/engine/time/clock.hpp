// The frame clock (game time at the start of the frame), frame duration and real-time clock.
#pragma once
#include <cstdint>

namespace engine {

struct Clock {
    double time = 0.0;        // game time in seconds at the start of this frame
    float deltaTime = 0.0f;   // duration of this frame
    double realtime = 0.0;    // seconds since the application started, wall clock
    uint64_t frameCount = 0;  // frames begun so far; the first frame is 1
};

// The current game's clock.
Clock& clock();

namespace time {
inline double now() {
    return clock().time;
}
inline float delta() {
    return clock().deltaTime;
}
inline double realtime() {
    return clock().realtime;
}
}  // namespace time

}  // namespace engine
