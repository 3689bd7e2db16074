// The saved field as compact JSON text, and its checked reading back.
#pragma once
#include <string>
#include <string_view>

#include "game/persistence/field_state.hpp"

namespace Oxbrine {

// Members in declaration order; floats read back bit-equal. A non-finite float is written as null,
// which ReadFieldState refuses, so such a field is never restored.
std::string WriteFieldState(const FieldState& state);

// On success replaces `out` (absent members keep their defaults). On failure leaves `out` untouched
// and puts a one-line reason in `why`.
bool ReadFieldState(std::string_view text, FieldState& out, std::string& why);

}  // namespace Oxbrine
