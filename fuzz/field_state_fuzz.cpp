// Fuzzes the saved-field reader: any text either reads back or is refused, the limits then hold, and
// what was read writes and reads back to the same field.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "game/core/static_data.hpp"
#include "game/persistence/field_state_json.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    Oxbrine::FieldState state;
    std::string why;
    if (!Oxbrine::ReadFieldState(text, state, why)) {
        if (why.empty() || why.find('\n') != std::string::npos) std::abort();
        return 0;
    }
    const Oxbrine::StaticData defaults;
    Oxbrine::LimitFieldState(state, defaults.MaxNumber, size_t(defaults.MaxFieldCubes));
    if (state.Cubes.size() > size_t(defaults.MaxFieldCubes)) std::abort();
    for (const Oxbrine::CubeDesc& c : state.Cubes)
        if (c.Type != Oxbrine::CubeType::Bomb && !Oxbrine::IsCubeNumber(c.Number, defaults.MaxNumber))
            std::abort();

    Oxbrine::FieldState again;
    if (!Oxbrine::ReadFieldState(Oxbrine::WriteFieldState(state), again, why) || !(again == state))
        std::abort();
    return 0;
}
