/*
 * Brings the look of each cube marked Updated in line with its number: colour, size, trail and
 * labels. The marks come from a shared filter, and this system reads them without removing them.
 */
#include "game/ui/update_view_system.hpp"

#include <charconv>

#include "game/core/helper.hpp"
#include "game/core/runtime_data.hpp"
#include "game/core/static_data.hpp"
#include "game/cubes/cube_view.hpp"
#include "game/ui/accessibility.hpp"

namespace Oxbrine {

void UpdateViewSystem::Inject(ecs::Injector& in) {
    _world = &in.world();
    _updated = &_world->filter<Cube, Updated>();
    _staticData = in.get<StaticData>();
    _runtimeData = in.get<RuntimeData>();
}

void UpdateViewSystem::Run() {
    for (ecs::Entity e : *_updated) {
        const Cube& cube = _world->at<Cube>(e);
        CubeView* view = cube.view.get();
        // A cube whose view is missing is skipped, and the rest are still updated.
        if (!view) continue;
        const int32_t n = cube.Number;
        if (auto* r = view->Renderer.get()) r->setPropertyBlock(_runtimeData->GetPropertyBlock(n), 0);
        // Cubes without Resizable keep the scale they have.
        if (_world->has<Resizable>(e)) view->transform().localScale = _runtimeData->GetSize(n);
        view->Number = n;
        if (auto* trail = view->Trail.get()) {
            const glm::vec4 c = Helper::SetAlpha(_runtimeData->GetColor(n), _staticData->TrailAlpha);
            trail->startColor = c;
            trail->endColor = c;
        }
        // Labels take the digits without a temporary string (no allocation for short numbers).
        char digits[16];
        // The longest int32_t, -2147483648, has 11 characters, so 16 are enough and the result
        // needs no check. to_chars writes no closing zero, so the labels must copy the range up to
        // end.
        const auto end = std::to_chars(digits, digits + sizeof digits, n).ptr;
        // On the safe palette the ink follows the cube's colour, so every number stays readable.
        const glm::vec4 ink =
            _runtimeData->SafeColors ? LabelInk(_runtimeData->GetColor(n)) : glm::vec4(1.0f);
        for (auto& label : view->Label)
            if (auto* l = label.get()) {
                l->text.assign(digits, end);
                l->color = ink;
            }
    }
}

}  // namespace Oxbrine
