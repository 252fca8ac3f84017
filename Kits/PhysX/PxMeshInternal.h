#pragma once
// What the kit's scene and actors need of its meshes: the Bullet shape that stands for a mesh
// geometry, and a convex mesh's mass properties.
#include "Kits/PhysX/PxPhysicsAPI.h"

class btCollisionShape;

namespace physx
{
struct MeshAccess
{
    // A new Bullet shape for a mesh or height-field geometry (a scaled view of the mesh's shared
    // tree, a hull of the scaled vertices, a scaled view of the field's heights); the caller owns
    // it. Null for other geometry.
    static btCollisionShape* MakeBulletShape(const PxGeometry& geometry);
    // Volume, centre and inertia per unit mass (in the principal frame given by rotation) of a
    // convex mesh geometry; false when it has no volume.
    static bool ConvexMassProperties(const PxGeometry& geometry, float& volume, PxTransform& principalFrame,
                                     PxVec3& unitInertia);
    // The world points of a mesh geometry's triangle at a pose (the scale applied); false when the
    // index is not a triangle of the mesh.
    static bool TriangleAt(const PxGeometry& geometry, const PxTransform& pose, uint32_t triangle, PxVec3 out[3]);
    // Where the Bullet shape of a geometry stands in the shape's frame (a height field's is centred
    // on its box; the others stand on the origin).
    static PxTransform ShapeOffset(const PxGeometry& geometry);
    // The scaled vertices of a mesh geometry (a height field's box corners), for its bounds.
    static void ScaledVertices(const PxGeometry& geometry, std::vector<PxVec3>& out);
};
} // namespace physx
