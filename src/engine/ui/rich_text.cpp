// Splitting text with inline "<sprite=N>" / "<sprite=N tint>" tags into runs.
#include <string_view>

#include "engine/ui/ui.hpp"

namespace engine::ui {
namespace {

constexpr std::string_view kOpen = "<sprite=";
constexpr std::string_view kTint = " tint>";
constexpr size_t kMaxDigits = 9;  // keeps N within int

// Matches a tag starting at `at`; on success sets the sprite, the tint flag and one past the tag's end.
bool matchTag(std::string_view s, size_t at, int& sprite, bool& tint, size_t& end) {
    if (s.substr(at, kOpen.size()) != kOpen) return false;
    size_t i = at + kOpen.size();
    int n = 0;
    size_t digits = 0;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9' && digits < kMaxDigits) {
        n = n * 10 + (s[i] - '0');
        ++i;
        ++digits;
    }
    if (digits == 0) return false;
    if (i < s.size() && s[i] == '>') {
        tint = false;
    } else if (s.substr(i, kTint.size()) == kTint) {
        tint = true;
        i += kTint.size() - 1;
    } else {
        return false;
    }
    sprite = n;
    end = i + 1;
    return true;
}

}  // namespace

void parseRichText(const std::string& text, std::vector<TextRun>& out) {
    // Reuses the runs already in `out` (and their strings' storage), so redrawing the same text does
    // not allocate.
    size_t count = 0;
    auto next = [&]() -> TextRun& {
        if (count == out.size()) out.emplace_back();
        return out[count++];
    };
    const std::string_view s = text;
    size_t plainStart = 0;
    auto flushPlain = [&](size_t upTo) {
        if (upTo <= plainStart) return;
        TextRun& run = next();
        run.kind = TextRun::Kind::Text;
        run.text.assign(s.substr(plainStart, upTo - plainStart));
        run.sprite = 0;
        run.tint = false;
    };
    size_t i = 0;
    while (i < s.size()) {
        int sprite;
        bool tint;
        size_t end;
        if (s[i] == '<' && matchTag(s, i, sprite, tint, end)) {
            flushPlain(i);
            TextRun& run = next();
            run.kind = TextRun::Kind::Sprite;
            run.text.clear();
            run.sprite = sprite;
            run.tint = tint;
            i = plainStart = end;
        } else {
            ++i;
        }
    }
    flushPlain(s.size());
    out.resize(count);
}

}  // namespace engine::ui
