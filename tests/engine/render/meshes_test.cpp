// The built-in meshes: closed, outward-facing, inside the unit box, with the ramp's slope where expected.
#include "engine/render/meshes.hpp"

#include <gtest/gtest.h>

namespace {

using engine::MeshKind;
using engine::render::buildMesh;

using engine::render::MeshDetail;

// Builds the built-in meshes on the CPU and checks their vertices and triangles as plain data. The
// first test holds for the five listed shapes at three levels of detail: positions stay within
// half a unit of the origin, normals have unit length and the winding agrees with them. The others
// look at what sets a shape apart: triangle counts of curved meshes, the rounded cube's flats and
// edges, and the wedge's slope.
TEST(Meshes, FitTheUnitBoxAndFaceOutwardsAtEveryDetail) {
    const MeshKind kinds[] = {MeshKind::Cube, MeshKind::RoundedCube, MeshKind::Sphere, MeshKind::Plane,
                              MeshKind::Wedge};
    for (MeshDetail d : {MeshDetail::Coarse, MeshDetail::Medium, MeshDetail::Full})
        for (MeshKind k : kinds) {
            const auto m = buildMesh(k, d);
            // Without this an empty mesh would pass, as the loops below would have nothing to
            // check.
            ASSERT_FALSE(m.indices.empty());
            // The triangle loop reads three indices at a time and relies on this.
            ASSERT_EQ(m.indices.size() % 3, 0u);
            for (const auto& v : m.vertices) {
                EXPECT_LE(glm::abs(v.position).x, 0.5f + 1e-5f);
                EXPECT_LE(glm::abs(v.position).y, 0.5f + 1e-5f);
                EXPECT_LE(glm::abs(v.position).z, 0.5f + 1e-5f);
                EXPECT_NEAR(glm::length(v.normal), 1.0f, 1e-4f);
            }
            for (size_t i = 0; i < m.indices.size(); i += 3) {
                const auto& a = m.vertices[m.indices[i]];
                const auto& b = m.vertices[m.indices[i + 1]];
                const auto& c = m.vertices[m.indices[i + 2]];
                // Left unnormalised: its length is twice the triangle's area, which is what the
                // next line tests.
                const glm::vec3 n = glm::cross(b.position - a.position, c.position - a.position);
                if (glm::length(n) < 1e-6f) continue;  // degenerate slivers at the sphere's poles
                // Counter-clockwise seen from outside: the winding agrees with the vertex normals.
                EXPECT_GT(glm::dot(n, a.normal + b.normal + c.normal), 0.0f)
                    << int(k) << " triangle " << i / 3;
            }
        }
}

TEST(Meshes, CoarserDetailsCutCurvedMeshesIntoFewerTriangles) {
    for (MeshKind k : {MeshKind::RoundedCube, MeshKind::Sphere}) {
        // Index counts stand in for triangle counts, at three indices per triangle.
        const size_t coarse = buildMesh(k, MeshDetail::Coarse).indices.size();
        const size_t medium = buildMesh(k, MeshDetail::Medium).indices.size();
        const size_t full = buildMesh(k, MeshDetail::Full).indices.size();
        EXPECT_LT(coarse, medium) << int(k);
        EXPECT_LT(medium, full) << int(k);
    }
}

TEST(Meshes, RoundedCubeHasFlatFaceCentresAndRoundEdgesAtEveryDetail) {
    for (MeshDetail d : {MeshDetail::Coarse, MeshDetail::Medium, MeshDetail::Full}) {
        const auto m = buildMesh(MeshKind::RoundedCube, d);
        bool centre = false, edge = false;
        for (const auto& v : m.vertices) {
            // One vertex on the +z face, away from its rim and with a normal straight along +z, is
            // enough to show a flat centre.
            if (std::abs(v.position.z - 0.5f) < 1e-5f && std::abs(v.position.x) < 0.45f &&
                std::abs(v.position.y) < 0.45f)
                centre = centre || glm::length(v.normal - glm::vec3(0, 0, 1)) < 1e-5f;
            // Halfway round the +x/+z edge the normal points between the two faces.
            if (glm::length(v.normal - glm::normalize(glm::vec3(1, 0, 1))) < 1e-3f) edge = true;
        }
        EXPECT_TRUE(centre) << int(d);
        EXPECT_TRUE(edge) << int(d);
    }
}

TEST(Meshes, WedgeRisesFromTheMinusZEdgeToFullHeightAtPlusZ) {
    const auto m = buildMesh(MeshKind::Wedge);
    // Starts below the box's floor of -0.5, so an end without vertices fails the checks below.
    float highestAtFront = -1.0f, highestAtBack = -1.0f;
    for (const auto& v : m.vertices) {
        if (v.position.z < -0.49f) highestAtFront = std::max(highestAtFront, v.position.y);
        if (v.position.z > 0.49f) highestAtBack = std::max(highestAtBack, v.position.y);
    }
    // At the low end nothing rises above the floor, so the wedge has no front wall there.
    EXPECT_FLOAT_EQ(highestAtFront, -0.5f);
    EXPECT_FLOAT_EQ(highestAtBack, 0.5f);
    // Rising one unit over a depth of one tilts the normal halfway between up and -z, about (0,
    // 0.707, -0.707).
    bool slope = false;
    for (const auto& v : m.vertices)
        slope = slope || glm::length(v.normal - glm::normalize(glm::vec3(0, 1, -1))) < 1e-5f;
    EXPECT_TRUE(slope);
}

}  // namespace
