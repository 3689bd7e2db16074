// Generates the built-in meshes once; all fit the unit box centred on the origin.
#include "engine/render/meshes.hpp"

#include <cmath>

namespace engine::render {

namespace {

constexpr float Pi = 3.14159265358979f;

void addQuad(MeshData& m, glm::vec3 a, glm::vec3 b, glm::vec3 c, glm::vec3 d) {
    const glm::vec3 n = glm::normalize(glm::cross(b - a, c - a));
    const uint32_t base = uint32_t(m.vertices.size());
    for (const glm::vec3& p : {a, b, c, d}) m.vertices.push_back({p, n});
    m.indices.insert(m.indices.end(), {base, base + 1, base + 2, base, base + 2, base + 3});
}

void addTriangle(MeshData& m, glm::vec3 a, glm::vec3 b, glm::vec3 c) {
    const glm::vec3 n = glm::normalize(glm::cross(b - a, c - a));
    const uint32_t base = uint32_t(m.vertices.size());
    for (const glm::vec3& p : {a, b, c}) m.vertices.push_back({p, n});
    m.indices.insert(m.indices.end(), {base, base + 1, base + 2});
}

// The six faces as (normal, u axis, v axis) with u x v = normal.
struct Face {
    glm::vec3 n, u, v;
};
constexpr Face Faces[6] = {
    {{1, 0, 0}, {0, 0, -1}, {0, 1, 0}}, {{-1, 0, 0}, {0, 0, 1}, {0, 1, 0}},
    {{0, 1, 0}, {1, 0, 0}, {0, 0, -1}}, {{0, -1, 0}, {1, 0, 0}, {0, 0, 1}},
    {{0, 0, 1}, {1, 0, 0}, {0, 1, 0}},  {{0, 0, -1}, {-1, 0, 0}, {0, 1, 0}},
};

MeshData cube() {
    MeshData m;
    for (const Face& f : Faces) {
        const glm::vec3 c = f.n * 0.5f, u = f.u * 0.5f, v = f.v * 0.5f;
        addQuad(m, c - u - v, c + u - v, c + u + v, c - u + v);
    }
    return m;
}

// A grid per face whose points crowd into the bevel; each point is pushed onto the rounded surface
// (the inner box grown by the radius), which makes edges and corners smooth.
MeshData roundedCube(int steps) {
    const int Steps = steps;  // segments across each half bevel (45 degrees)
    const float r = RoundedCubeRadius;
    std::vector<float> coords;
    for (int k = 0; k <= Steps; ++k)
        coords.push_back(-0.5f + r * (1.0f - std::tan(Pi / 4 * (1.0f - float(k) / float(Steps)))));
    for (int k = Steps; k >= 0; --k)
        coords.push_back(0.5f - r * (1.0f - std::tan(Pi / 4 * (1.0f - float(k) / float(Steps)))));
    const int n = int(coords.size());
    const float inner = 0.5f - r;
    MeshData m;
    for (const Face& f : Faces) {
        const uint32_t base = uint32_t(m.vertices.size());
        for (int j = 0; j < n; ++j)
            for (int i = 0; i < n; ++i) {
                const glm::vec3 p = f.n * 0.5f + f.u * coords[size_t(i)] + f.v * coords[size_t(j)];
                const glm::vec3 core = glm::clamp(p, glm::vec3(-inner), glm::vec3(inner));
                const glm::vec3 normal = glm::normalize(p - core);
                m.vertices.push_back({core + normal * r, normal});
            }
        for (int j = 0; j + 1 < n; ++j)
            for (int i = 0; i + 1 < n; ++i) {
                const uint32_t a = base + uint32_t(j * n + i), b = a + 1, c = a + uint32_t(n) + 1,
                               d = a + uint32_t(n);
                m.indices.insert(m.indices.end(), {a, b, c, a, c, d});
            }
    }
    return m;
}

MeshData sphere(int Rings, int Segments) {
    MeshData m;
    for (int y = 0; y <= Rings; ++y) {
        const float theta = Pi * float(y) / float(Rings);
        for (int x = 0; x <= Segments; ++x) {
            const float phi = 2.0f * Pi * float(x) / float(Segments);
            const glm::vec3 n(std::sin(theta) * std::cos(phi), std::cos(theta),
                              -std::sin(theta) * std::sin(phi));
            m.vertices.push_back({n * 0.5f, n});
        }
    }
    for (int y = 0; y < Rings; ++y)
        for (int x = 0; x < Segments; ++x) {
            const uint32_t a = uint32_t(y * (Segments + 1) + x), b = a + Segments + 1;
            m.indices.insert(m.indices.end(), {a, b, b + 1, a, b + 1, a + 1});
        }
    return m;
}

MeshData plane() {
    MeshData m;
    addQuad(m, {-0.5f, 0, 0.5f}, {0.5f, 0, 0.5f}, {0.5f, 0, -0.5f}, {-0.5f, 0, -0.5f});
    return m;
}

// The ramp rises from the bottom edge at -z to full height at +z.
MeshData wedge() {
    MeshData m;
    const float h = 0.5f;
    addQuad(m, {-h, -h, -h}, {h, -h, -h}, {h, -h, h}, {-h, -h, h});  // bottom
    addQuad(m, {-h, -h, h}, {h, -h, h}, {h, h, h}, {-h, h, h});      // the high end at +z
    addQuad(m, {-h, -h, -h}, {-h, h, h}, {h, h, h}, {h, -h, -h});    // slope
    addTriangle(m, {h, -h, -h}, {h, h, h}, {h, -h, h});
    addTriangle(m, {-h, -h, -h}, {-h, -h, h}, {-h, h, h});
    return m;
}

}  // namespace

MeshData buildMesh(MeshKind kind, MeshDetail detail) {
    const int d = int(detail);
    switch (kind) {
        case MeshKind::Cube:
            return cube();
        case MeshKind::RoundedCube:
            return roundedCube(d == 0 ? 1 : d == 1 ? 2 : 5);
        case MeshKind::Sphere:
            return sphere(d == 0 ? 8 : d == 1 ? 12 : 16, d == 0 ? 12 : d == 1 ? 18 : 24);
        case MeshKind::Plane:
            return plane();
        case MeshKind::Wedge:
            return wedge();
    }
    return cube();
}

}  // namespace engine::render
