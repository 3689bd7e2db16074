// The saved field as compact JSON text, and its checked reading back.
#pragma once
#include <string>
#include <string_view>

#include "game/persistence/field_state.hpp"

namespace Oxbrine {

// Members in declaration order; floats read back bit-equal. A non-finite float is written as null,
// which ReadFieldState refuses, so such a field is never restored.
std::string WriteFieldState(const FieldState& state);
// The same text into `out`, whose capacity is kept, so repeated saves need not allocate.
void WriteFieldState(const FieldState& state, std::string& out);
// The longest text a field of that many cubes (and its launch cube) can take: room reserved for it
// once is never outgrown by such a field.
size_t FieldStateTextRoom(size_t cubes);

// On success replaces `out` (absent members keep their defaults). On failure leaves `out` untouched
// and puts a one-line reason in `why`.
bool ReadFieldState(std::string_view text, FieldState& out, std::string& why);

// Drops what the game itself never saves: an ordinary cube whose number is not a power of two from 2
// to maxNumber, and the cubes past the first maxCubes. A launch cube with such a number (beside field
// cubes that are kept) gets 0, so a number is drawn for it. Returns one line saying what was dropped, or an
// empty text.
std::string LimitFieldState(FieldState& state, int32_t maxNumber, size_t maxCubes);

}  // namespace Oxbrine
