/*
 * Turns a raycast hit into a texture coordinate. A terrain hit is answered from its world point
 * alone, a mesh hit from the face index and the barycentric coordinate. Nothing is kept between
 * calls: each mesh lookup copies the index list and a whole UV set, so its cost grows with the
 * mesh.
 */
#include "Runtime/Physics/RaycastTexcoord.h"

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Physics/MeshCollider.h"
#include "Runtime/Physics/TerrainCollider.h"

namespace
{
Vector2f MeshTexcoord(const MeshCollider& collider, const Vector2f& barycentric, int faceIndex, int channel)
{
    const Mesh* mesh = collider.GetSharedMesh();
    if (mesh == nullptr || faceIndex < 0)
        return Vector2f(0.0f, 0.0f);
    const uint32_t channels = mesh->GetAvailableChannels();
    // -1 stands for no usable set. A mesh that has only the second set gives nothing for channel
    // 0.
    int set = -1;
    if (channel == 1 && (channels & (1u << kShaderChannelTexCoord1)) != 0)
        set = 1;
    else if ((channels & (1u << kShaderChannelTexCoord0)) != 0)
        set = 0;
    if (set < 0)
        return Vector2f(0.0f, 0.0f);
    dynamic_array<uint32_t> triangles(kMemTempAlloc);
    mesh->GetTriangles(triangles);
    const size_t first = size_t(faceIndex) * 3;
    const uint32_t vertices = mesh->GetVertexCount();
    // The face index may not fit the mesh: face 4 needs indices 12 to 14, so a list of 12 is
    // refused. Each index is checked because it subscripts uvs.
    if (first + 2 >= triangles.size() || triangles[first] >= vertices || triangles[first + 1] >= vertices ||
        triangles[first + 2] >= vertices)
        return Vector2f(0.0f, 0.0f);
    dynamic_array<Vector2f> uvs(kMemTempAlloc);
    uvs.resize_uninitialized(vertices);
    mesh->ExtractUvArray(set, reinterpret_cast<float*>(uvs.data()), 2);
    const Vector2f& a = uvs[triangles[first]];
    const Vector2f& b = uvs[triangles[first + 1]];
    const Vector2f& c = uvs[triangles[first + 2]];
    // The weights add up to 1: (0.25, 0.5) leaves 0.25 for the first corner.
    const float u = barycentric.x, v = barycentric.y, w = 1.0f - u - v;
    return Vector2f(a.x * w + b.x * u + c.x * v, a.y * w + b.y * u + c.y * v);
}
} // namespace

Vector2f CalculateRaycastTexcoord(const Collider* collider, const Vector2f& barycentric, const Vector3f& point,
                                  int faceIndex, int channel)
{
    if (collider == nullptr)
        return Vector2f(0.0f, 0.0f);
    if (collider->Is<TerrainCollider>())
    {
        const auto& terrain = static_cast<const TerrainCollider&>(*collider);
        const Vector3f origin = terrain.GetGameObjectPtr() != nullptr
                                    ? terrain.GetGameObject().QueryComponentTransform()->GetPosition()
                                    : Vector3f(0.0f, 0.0f, 0.0f);
        const Vector3f& inverse = terrain.GetInverseTerrainSize();
        // Only the position is taken off, no rotation: 25 units along x at an inverse size of 0.01
        // give 0.25.
        return Vector2f((point.x - origin.x) * inverse.x, (point.z - origin.z) * inverse.z);
    }
    if (collider->Is<MeshCollider>())
        return MeshTexcoord(static_cast<const MeshCollider&>(*collider), barycentric, faceIndex, channel);
    return Vector2f(0.0f, 0.0f);
}
