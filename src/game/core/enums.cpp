/*
 * Turns states into text for messages and rejects enum values that were cast from numbers outside
 * the members.
 */
#include "game/core/enums.hpp"

#include <string>

namespace Oxbrine {

const char* ToString(State state) {
    switch (state) {
        case State::None:
            return "None";
        case State::Before:
            return "Before";
        case State::Playing:
            return "Playing";
        case State::Lose:
            return "Lose";
        case State::Win:
            return "Win";
    }
    // Reached only by a value with no case above: State(7) throws "State value 7 is not a member".
    throw std::out_of_range("State value " + std::to_string(int32_t(state)) + " is not a member");
}

void CheckCubeType(CubeType type, const char* who) {
    if (type != CubeType::None && type != CubeType::Bomb)
        throw std::out_of_range(std::string(who) + ": CubeType value " + std::to_string(int32_t(type)) +
                                " is not a member");
}

}  // namespace Oxbrine
