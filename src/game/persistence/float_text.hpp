// The shortest text that reads back as the same float, as std::to_chars(float) writes it, but faster.
#pragma once

namespace Oxbrine {

// Longest text WriteShortestFloat writes ("-1.17549435e-38").
constexpr int kMaxShortestFloatChars = 15;

// What WriteShortestFloat may overwrite from `out` on: it copies whole words, also past the text's end.
constexpr int kShortestFloatRoom = 24;

// Finite v only. Same characters as std::to_chars(first, last, v): the shortest digits that round-trip,
// fixed or scientific whichever is shorter (fixed on a tie). Returns the end of the text; `out` needs
// kShortestFloatRoom characters.
char* WriteShortestFloat(char* out, float v);

}  // namespace Oxbrine
