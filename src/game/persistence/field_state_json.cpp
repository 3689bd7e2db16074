/*
 * Turns a field into compact JSON through raw character pointers, and reads such text back through
 * a parsed JSON tree. Writing builds each cube in a stack buffer sized for the worst case, so the
 * small writers check no bounds and just hand the advanced pointer on. Reading goes from field to
 * cube to vector or integer; the first failure puts its reason, with the path of the bad value, in
 * one shared string and ends the read. Limiting is a separate pass over a field already in memory,
 * because reading checks types and ranges but not the game's rules for numbers and counts.
 */
#include "game/persistence/field_state_json.hpp"

#include <fmt/format.h>

#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <nlohmann/json.hpp>

#include "game/persistence/float_text.hpp"

namespace Oxbrine {
namespace {

using nlohmann::json;

// Inclusive bound on the magnitude of a coordinate that is read; it also keeps the narrowing to
// float from overflowing.
constexpr double kMaxCoordinate = 1e6;
// Room for one float's text: the shortest writer's room, or a double's text and ".0".
constexpr int kMaxFloatChars = 32;
static_assert(kMaxFloatChars >= kShortestFloatRoom);

// N counts the literal's terminating zero, so N - 1 characters are copied. The caller must have
// room for them.
template <size_t N>
char* put(char* p, const char (&text)[N]) {
    std::memcpy(p, text, N - 1);
    return p + N - 1;
}

// The longest value, -2147483648, takes exactly 11 characters, so the conversion cannot run out of
// room.
char* putInt(char* p, int32_t v) {
    return std::to_chars(p, p + 11, v).ptr;
}

char* putFloat(char* p, float v) {
    if (!std::isfinite(v)) return put(p, "null");
    // Readers parse numbers as doubles and then narrow them. Checking every float shows that only
    // ±7.038531e-26 (bits 0x15ae43fd) has a shortest text that rounds twice onto a neighbour; it is
    // written with double precision instead.
    constexpr uint32_t kDoubleRoundingMagnitude = 0x15ae43fd;
    char* const start = p;
    // The mask clears the sign bit, so 0x95ae43fd takes the same branch as 0x15ae43fd.
    p = (std::bit_cast<uint32_t>(v) & 0x7fffffffu) == kDoubleRoundingMagnitude
            ? std::to_chars(p, p + kMaxFloatChars, double(v)).ptr
            : WriteShortestFloat(p, v);
    // Only a whole number can be written without a point or an exponent.
    if (v != std::trunc(v)) return p;
    for (const char* c = start; c != p; ++c)
        if (*c == '.' || *c == 'e') return p;
    // Whole numbers become 3.0 rather than 3. This matters for negative zero: "-0" would be parsed
    // as the integer 0 and lose its sign, while "-0.0" keeps it.
    return put(p, ".0");
}

char* putVec(char* p, const glm::vec3& v) {
    // Each axis's opening, five characters long.
    constexpr const char* kOpenings[] = {"{\"x\":", ",\"y\":", ",\"z\":"};
    for (int i = 0; i < 3; ++i) {
        std::memcpy(p, kOpenings[i], 5);
        p = putFloat(p + 5, v[i]);
    }
    return put(p, "}");
}

// Room for the longest cube: 75 characters of literals, two 11-character integers and six floats, each
// with the room its writer needs.
constexpr size_t kMaxCubeChars = 75 + 2 * 11 + 6 * kMaxFloatChars;

// The float writer may scribble past its text. The next literal overwrites that, and the append
// stops at p, so none of it reaches the output.
void appendCube(std::string& out, const CubeDesc& c) {
    char buf[kMaxCubeChars];
    char* p = put(buf, "{\"Type\":");
    p = putInt(p, int32_t(c.Type));
    p = put(p, ",\"Number\":");
    p = putInt(p, c.Number);
    p = put(p, ",\"Position\":");
    p = putVec(p, c.Position);
    p = put(p, ",\"Rotation\":");
    p = putVec(p, c.Rotation);
    p = put(p, "}");
    out.append(buf, p);
}

bool fail(std::string& why, std::string reason) {
    why = std::move(reason);
    return false;
}

bool readInt(const json& v, std::string_view where, int32_t& out, std::string& why) {
    if (!v.is_number_integer()) return fail(why, fmt::format("{} is not an integer", where));
    // Unsigned values are compared as unsigned first: 18446744073709551615 would turn into -1 as
    // an int64_t and pass the signed test.
    const bool fits = v.is_number_unsigned() ? v.get<uint64_t>() <= uint64_t(INT32_MAX)
                                             : v.get<int64_t>() >= INT32_MIN && v.get<int64_t>() <= INT32_MAX;
    if (!fits) return fail(why, fmt::format("{} is out of the 32-bit range", where));
    out = int32_t(v.get<int64_t>());
    return true;
}

bool readVec(const json& v, std::string_view where, glm::vec3& out, std::string& why) {
    if (!v.is_object()) return fail(why, fmt::format("{} is not an object", where));
    // Works on a copy, so a bad z does not leave a new x and y behind; an absent axis keeps the
    // value it had.
    glm::vec3 read = out;
    const char* axes[] = {"x", "y", "z"};
    for (int i = 0; i < 3; ++i) {
        const auto it = v.find(axes[i]);
        if (it == v.end()) continue;
        if (!it->is_number()) return fail(why, fmt::format("{}.{} is not a number", where, axes[i]));
        const double d = it->get<double>();
        // Written as a negated comparison so that a NaN, which fails every comparison, is refused
        // as well.
        if (!(std::fabs(d) <= kMaxCoordinate)) {
            return fail(why, fmt::format("{}.{} is out of range ({})", where, axes[i], d));
        }
        read[i] = float(d);
    }
    out = read;
    return true;
}

// Members are stored as they are read, so after a failure the cube may be half filled. The caller
// must discard it then.
bool readCube(const json& v, const std::string& where, CubeDesc& out, std::string& why) {
    if (!v.is_object()) return fail(why, fmt::format("{} is not an object", where));
    if (const auto it = v.find("Type"); it != v.end()) {
        int32_t type = 0;
        if (!readInt(*it, where + ".Type", type, why)) return false;
        // Checked while still an integer, so no other value is cast to the enum.
        if (type != int32_t(CubeType::None) && type != int32_t(CubeType::Bomb)) {
            return fail(why, fmt::format("{}.Type {} is not a cube type", where, type));
        }
        out.Type = CubeType(type);
    }
    if (const auto it = v.find("Number"); it != v.end()) {
        if (!readInt(*it, where + ".Number", out.Number, why)) return false;
    }
    if (const auto it = v.find("Position"); it != v.end()) {
        if (!readVec(*it, where + ".Position", out.Position, why)) return false;
    }
    if (const auto it = v.find("Rotation"); it != v.end()) {
        if (!readVec(*it, where + ".Rotation", out.Rotation, why)) return false;
    }
    return true;
}

}  // namespace

size_t FieldStateTextRoom(size_t cubes) {
    // 27 characters open and close the text; each field cube but the last is followed by a comma.
    return 32 + (kMaxCubeChars + 1) * (cubes + 1);
}

void WriteFieldState(const FieldState& state, std::string& out) {
    out.clear();
    // The worst case, not a typical cube (about 150 characters): the text never grows while written.
    out.reserve(FieldStateTextRoom(state.Cubes.size()));
    out += "{\"Cubes\":[";
    for (size_t i = 0; i < state.Cubes.size(); ++i) {
        if (i > 0) out += ',';
        appendCube(out, state.Cubes[i]);
    }
    out += "],\"CurrentCube\":";
    appendCube(out, state.CurrentCube);
    out += '}';
}

std::string WriteFieldState(const FieldState& state) {
    std::string out;
    WriteFieldState(state, out);
    return out;
}

bool ReadFieldState(std::string_view text, FieldState& out, std::string& why) {
    json root;
    try {
        root = json::parse(text);
    } catch (const json::exception& e) {
        // The library's message starts with a bracketed exception name and id, which is cut off.
        // It can also quote the offending text, hence the length cap.
        std::string_view detail = e.what();
        if (const size_t end = detail.find("] "); end != std::string_view::npos)
            detail.remove_prefix(end + 2);
        if (detail.size() > 160) detail = detail.substr(0, 160);
        return fail(why, fmt::format("not valid JSON: {}", detail));
    }
    if (!root.is_object()) return fail(why, "the top level is not an object");

    // Everything is read into this local field and moved out after the last check. Unknown members
    // are ignored, so "{}" succeeds and gives a default field.
    FieldState read;
    if (const auto it = root.find("Cubes"); it != root.end()) {
        if (!it->is_array()) return fail(why, "Cubes is not an array");
        read.Cubes.resize(it->size());
        for (size_t i = 0; i < it->size(); ++i) {
            if (!readCube((*it)[i], fmt::format("Cubes[{}]", i), read.Cubes[i], why)) return false;
        }
    }
    if (const auto it = root.find("CurrentCube"); it != root.end()) {
        if (!readCube(*it, "CurrentCube", read.CurrentCube, why)) return false;
    }
    out = std::move(read);
    return true;
}

std::string LimitFieldState(FieldState& state, int32_t maxNumber, size_t maxCubes) {
    auto valid = [&](const CubeDesc& c) {
        // A bomb passes whatever its number. The lower bound is tested before the cast, so a
        // negative number never reaches the bit test; 48 fails it, having two bits set.
        return c.Type == CubeType::Bomb ||
               (c.Number >= 2 && c.Number <= maxNumber && std::has_single_bit(uint32_t(c.Number)));
    };
    std::string first;
    size_t bad = 0;
    std::vector<CubeDesc> kept;
    kept.reserve(std::min(state.Cubes.size(), maxCubes));
    for (size_t i = 0; i < state.Cubes.size(); ++i) {
        if (valid(state.Cubes[i])) {
            // The loop goes on once the field is full, so later bad cubes are still counted as bad
            // and not as overflow. With maxNumber 64, maxCubes 1 and numbers 2, 3, 128, 4, it
            // keeps 2, counts two bad (first: Cubes[1].Number 3) and one overflow.
            if (kept.size() < maxCubes) kept.push_back(state.Cubes[i]);
            continue;
        }
        if (bad++ == 0) first = fmt::format("Cubes[{}].Number {}", i, state.Cubes[i].Number);
    }
    // Must be computed before the kept cubes replace the list, whose old size it needs.
    const size_t valids = state.Cubes.size() - bad;
    const size_t overflow = valids - kept.size();
    state.Cubes = std::move(kept);
    std::string launch;
    // Without field cubes the saved launch cube is not used; 0 already means a drawn number.
    if (!state.Cubes.empty() && state.CurrentCube.Number != 0 && !valid(state.CurrentCube)) {
        launch = fmt::format("CurrentCube.Number {}", state.CurrentCube.Number);
        state.CurrentCube.Number = 0;
    }

    std::string line;
    auto add = [&](const std::string& part) { line += (line.empty() ? "" : "; ") + part; };
    if (bad > 0)
        add(fmt::format("dropped {} cube{} whose number is not a power of two from 2 to {} (first: {})", bad,
                        bad == 1 ? "" : "s", maxNumber, first));
    if (overflow > 0)
        add(fmt::format("dropped {} cube{} past the {} the field holds", overflow, overflow == 1 ? "" : "s",
                        maxCubes));
    if (!launch.empty())
        add(fmt::format("the launch cube's number is drawn afresh ({} is not a power of two from 2 to {})",
                        launch, maxNumber));
    return line;
}

}  // namespace Oxbrine
