// The ECS tests run without a game: each test thread gets a world table of its own here, where the
// game's context would answer.
#include "ecs/ecs.hpp"

ecs::WorldTable* ecs::currentWorlds() {
    thread_local WorldTable table;
    return &table;
}
