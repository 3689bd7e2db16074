// Figures about the current run for the summary line and tools (not game state: nothing reads them
// to decide anything).
#pragma once
#include <cstdint>

namespace Oxbrine {

struct RunStats {
    int64_t Shots = 0;
    int64_t Merges = 0;
    int32_t MaxCube = 0;
    static RunStats& Get() {
        static RunStats s;
        return s;
    }
    void NoteCube(int32_t number) {
        if (number > MaxCube) MaxCube = number;
    }
};

}  // namespace Oxbrine
