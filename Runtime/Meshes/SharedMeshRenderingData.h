#pragma once
// A mesh's device buffers and vertex format, counted so that render nodes keep what they draw alive
// through the frame whatever the main thread does to the mesh. The upload fills it; a mesh that was
// never uploaded holds an empty record (no format, no buffers), which drawing code skips.
#include "Runtime/Core/Utilities/ThreadSharedObject.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Meshes/VertexData.h"

class MeshVertexFormat;

class SharedMeshRenderingData : public ThreadSharedObject
{
public:
    explicit SharedMeshRenderingData(MemLabelIdentifier label) : ThreadSharedObject(label) {}
    // A record its mesh let go of while render nodes still held it deletes its buffers with the last
    // of them.
    ~SharedMeshRenderingData() override
    {
        if (m_DeleteBuffersOnLastRelease)
            Unload();
    }

    // Deletes the device buffers now.
    void Unload();
    void UnloadIndexBuffer();
    void UnloadVertexStream(int stream);
    void CreateIndexBuffer();
    // Bytes of the index buffer and the vertex buffers that exist.
    uint32_t GetRuntimeMemorySize() const;

    GfxBuffer* m_IndexBuffer = nullptr;
    // In stream order; the first with no buffer ends the list.
    VertexStreamSource m_VertexStreams[kMaxVertexStreams];
    MeshVertexFormat* m_VertexFormat = nullptr;
    bool m_DeleteBuffersOnLastRelease = false;
};
