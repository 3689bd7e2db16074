// The built-in meshes as vertex and index lists (no GL): cube, rounded cube, sphere, plane and ramp.
#pragma once
#include <cstdint>
#include <glm/glm.hpp>
#include <vector>

#include "engine/render/render.hpp"

namespace engine::render {

struct MeshVertex {
    glm::vec3 position;
    glm::vec3 normal;
};

struct MeshData {
    std::vector<MeshVertex> vertices;
    std::vector<uint32_t> indices;  // triangles, counter-clockwise seen from outside
};

// Radius of the rounded cube's bevel, as a fraction of its unit edge.
constexpr float RoundedCubeRadius = 0.09f;

// How finely curved meshes are cut: shadows need only the outline, a far or small cube little more.
// Flat meshes are the same at every detail.
enum class MeshDetail { Coarse, Medium, Full };

MeshData buildMesh(MeshKind kind, MeshDetail detail = MeshDetail::Full);

}  // namespace engine::render
