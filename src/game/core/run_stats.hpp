// Figures about the current run for the summary line and tools (not game state: nothing reads them
// to decide anything).
#pragma once
#include <cstdint>

#include "engine/core/context.hpp"

namespace Oxbrine {

struct RunStats {
    int64_t Shots = 0;
    int64_t Merges = 0;
    int32_t MaxCube = 0;
    // The current game's figures.
    static RunStats& Get() { return engine::context().state<RunStats>(); }
    void NoteCube(int32_t number) {
        if (number > MaxCube) MaxCube = number;
    }
};

}  // namespace Oxbrine
