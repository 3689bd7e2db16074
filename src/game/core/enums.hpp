// The game's small enumerations and the saved description of one cube.
#pragma once
#include <cstdint>
#include <glm/glm.hpp>
#include <stdexcept>
#include <string>

namespace Oxbrine {

enum class State : int32_t { None = 0, Before = 1, Playing = 2, Lose = 3, Win = 4 };
enum class CubeType : int32_t { None = 0, Bomb = 1 };
enum class ButtonState : int32_t { None = 0, Unlocked = 1, Locked = 2 };
enum class RewardType : int32_t { None = 0, Bomb = 1, Ramp = 2 };

// Member name of a state ("Playing"); a value outside the members is an argument-out-of-range error.
const char* ToString(State state);
// Throws std::out_of_range for a value outside the members (requests never carry one).
void CheckCubeType(CubeType type, const char* who);

// A level reward: `Amount` added to the bomb or ramp stock; None adds nothing.
struct RewardInfo {
    RewardType Type = RewardType::None;
    int32_t Amount = 0;
};

struct CubeDesc {
    CubeType Type = CubeType::None;
    int32_t Number = 0;
    glm::vec3 Position{0.0f};
    glm::vec3 Rotation{0.0f};  // Euler angles, degrees
    bool operator==(const CubeDesc&) const = default;
};

}  // namespace Oxbrine
