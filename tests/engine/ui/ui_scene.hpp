// Shared by the UI tests: a headless engine with a chosen window size and builders for UI objects.
#pragma once
#include <memory>
#include <string>

#include "engine/core/engine.hpp"
#include "engine/ui/ui.hpp"

namespace uitest {

class SizedBackend : public engine::HeadlessBackend {
public:
    explicit SizedBackend(glm::vec2 size) : size_(size) {}
    glm::vec2 screenSize() const override { return size_; }

private:
    glm::vec2 size_;
};

inline std::unique_ptr<engine::Engine> makeEngine(glm::vec2 screen = {540.0f, 960.0f}) {
    return std::make_unique<engine::Engine>(engine::EngineConfig{}, std::make_unique<SizedBackend>(screen));
}

inline engine::GameObject& canvas(int sortOrder = 0) {
    engine::GameObject& go = engine::context().objects().create("Canvas");
    go.add<engine::ui::Canvas>().sortOrder = sortOrder;
    return go;
}

// A box whose centre sits `center` reference units from its parent's top left.
inline engine::GameObject& box(engine::GameObject& parent, const std::string& name, glm::vec2 center,
                               glm::vec2 size) {
    engine::GameObject& go = engine::context().objects().create(name, &parent);
    auto& rt = go.add<engine::ui::RectTransform>();
    rt.anchorMin = rt.anchorMax = glm::vec2(0.0f);
    rt.position = center;
    rt.size = size;
    return go;
}

// The same with an Image, so it is hit-testable.
inline engine::GameObject& image(engine::GameObject& parent, const std::string& name, glm::vec2 center,
                                 glm::vec2 size) {
    engine::GameObject& go = box(parent, name, center, size);
    go.add<engine::ui::Image>();
    return go;
}

}  // namespace uitest
