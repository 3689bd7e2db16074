// Fuzzes the content loader: a set of content files laid over the real assets, then the game started
// headless for a few frames (configuration, skins, levels, scenes and template instantiation). Bad
// content may be refused with an error; it must never crash, overflow or hang.
//
// Input: sections "@@ <path under assets>\n<file text>", e.g. "@@ skins/classic.json\n{...}".
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "app/session.hpp"
#include "engine/log/log.hpp"
#include "engine/platform/backend.hpp"

namespace fs = std::filesystem;

namespace {

struct Workspace {
    fs::path root;
    fs::path assets, original, data;
};

const Workspace& workspace() {
    static const Workspace w = [] {
        Workspace w;
        char tmpl[] = "/tmp/oxbrine-fuzz-content-XXXXXX";
        w.root = ::mkdtemp(tmpl);
        w.assets = w.root / "assets";
        w.original = OXBRINE_ASSETS_DIR;
        w.data = w.root / "data";
        fs::copy(w.original, w.assets, fs::copy_options::recursive);
        fs::create_directories(w.data);
        return w;
    }();
    return w;
}

// Only plain relative paths into the content folders.
bool acceptable(std::string_view path) {
    static const char* folders[] = {"config/", "skins/", "scenes/", "templates/"};
    bool inFolder = false;
    for (const char* f : folders) inFolder = inFolder || path.rfind(f, 0) == 0;
    if (!inFolder || path.size() > 80 || path.find("..") != std::string_view::npos ||
        path.find("//") != std::string_view::npos || !path.ends_with(".json"))
        return false;
    for (const char c : path)
        if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '/' || c == '.'))
            return false;
    return true;
}

struct Section {
    std::string path;
    std::string_view text;
};

std::vector<Section> sections(std::string_view in) {
    std::vector<Section> out;
    size_t at = in.find("@@ ");
    while (at != std::string_view::npos && out.size() < 8) {
        const size_t eol = in.find('\n', at);
        if (eol == std::string_view::npos) break;
        const std::string path(in.substr(at + 3, eol - at - 3));
        const size_t next = in.find("\n@@ ", eol);
        const std::string_view text =
            in.substr(eol + 1, next == std::string_view::npos ? std::string_view::npos : next - eol - 1);
        if (acceptable(path)) out.push_back({path, text});
        at = next == std::string_view::npos ? next : next + 1;
    }
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    engine::log::setQuiet(true);
    const Workspace& w = workspace();
    const std::vector<Section> files = sections(std::string_view(reinterpret_cast<const char*>(data), size));
    for (const Section& s : files) {
        const fs::path target = w.assets / s.path;
        std::error_code ec;
        fs::create_directories(target.parent_path(), ec);
        std::ofstream(target, std::ios::binary | std::ios::trunc)
            .write(s.text.data(), std::streamsize(s.text.size()));
    }
    try {
        oxbrine::app::Session session({w.assets.string(), w.data.string(), 1, false, ""},
                                      std::make_unique<engine::HeadlessBackend>());
        for (int i = 0; i < 6; ++i) session.runFrame();
    } catch (const std::exception&) {
        // Refused content: the game reports it and exits.
    }
    // Back to the real content and a fresh store for the next input.
    for (const Section& s : files) {
        const fs::path target = w.assets / s.path;
        std::error_code ec;
        if (fs::exists(w.original / s.path))
            fs::copy_file(w.original / s.path, target, fs::copy_options::overwrite_existing, ec);
        else
            fs::remove(target, ec);
    }
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(w.data, ec)) fs::remove_all(entry.path(), ec);
    return 0;
}
