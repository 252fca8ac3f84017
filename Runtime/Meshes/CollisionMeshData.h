#pragma once
// The physics meshes cooked for a mesh, and their stored form: two byte arrays of cooked data that
// readers hand to the physics module and the writer always stores empty (a loaded mesh keeps no
// cooked bytes; the physics module cooks from the geometry when first asked).
#include <cstdint>

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Modules/IPhysics.h"
#include "Runtime/Core/Modules/ModuleInterfaces.h"
#include "Runtime/Persistence/Transfer/SerializeTraits.h"

class CollisionMeshData
{
public:
    // Opaque meshes of the physics kit; owned by the physics module.
    void* m_NxConvexMesh = nullptr;
    void* m_NxTriangleMesh = nullptr;
    // Positions or indices changed after a shared mesh was cooked (never cleared for this mesh).
    bool m_VertexDataChanged = false;

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer, int ownerInstanceID);

private:
    // Without a physics module the cooked bytes are dropped, not dereferenced through a null slot.
    static void* CreateFromStream(bool convex, const dynamic_array<uint8_t>& bytes, int ownerInstanceID);
};

template<class TransferFunction>
void CollisionMeshData::Transfer(TransferFunction& transfer, int ownerInstanceID)
{
    const TransferMetaFlags flags = TransferMetaFlags(kHideInEditorMetaFlag);
    dynamic_array<uint8_t> convex(kMemTempAlloc);
    dynamic_array<uint8_t> triangles(kMemTempAlloc);
    transfer.Transfer(convex, "m_BakedConvexCollisionMesh", flags);
    transfer.Transfer(triangles, "m_BakedTriangleCollisionMesh", flags);
    if (!transfer.IsReading())
        return;
    if (!convex.empty())
        if (void* mesh = CreateFromStream(true, convex, ownerInstanceID))
            m_NxConvexMesh = mesh;
    if (!triangles.empty())
        if (void* mesh = CreateFromStream(false, triangles, ownerInstanceID))
            m_NxTriangleMesh = mesh;
}
