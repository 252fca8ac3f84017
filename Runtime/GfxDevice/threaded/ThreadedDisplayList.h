#pragma once
// Display lists of the threaded device: the recorded command bytes, and beside them the places in
// the bytes where a shader parameter value was written (patches). Each call takes a property sheet
// and rewrites the patched places with the values current at the call, then replays the bytes on
// the real device: on the render thread, where the call's values travel in five blocks after the
// call command (float, vector, matrix, texture, buffer), or at once on the calling thread when the
// client is not threaded.
//
// Call, WriteParameters and PatchImmediate run on the thread that drives the client; Patch and the
// replay run on the thread that reads the stream. The bytes are patched only between two replays.
#include <cstddef>
#include <cstdint>

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxPatchInfo.h"
#include "Runtime/GfxDevice/threaded/GfxDisplayList.h"

class BuiltinShaderParamValues;
class ShaderPropertySheet;
class ThreadedStreamBuffer;
class Matrix4x4f;

// The recording state of one level of the client.
class DisplayListContext
{
public:
    DisplayListContext(int mode, uint32_t size);
    ~DisplayListContext();
    DisplayListContext(const DisplayListContext&) = delete;
    DisplayListContext& operator=(const DisplayListContext&) = delete;

    void Reset();
    void ClearState();

    ThreadedStreamBuffer* stream = nullptr;
    GfxPatchInfo patchInfo;
    bool notRecordable = false;
    bool shaderStateRecorded = false;
    bool stageActive[GfxDevice::kShaderTypeCount] = {};
    int32_t stencilRef = 0;
};

class ThreadedDisplayList : public GfxDisplayList
{
public:
    struct PatchableData
    {
        PatchableData(const void* bytes, size_t size, const GfxPatchInfo& info);
        ~PatchableData();
        PatchableData(const PatchableData&) = delete;
        PatchableData& operator=(const PatchableData&) = delete;

        void WriteParameters(ThreadedStreamBuffer& stream, const ShaderPropertySheet& properties) const;
        void PatchImmediate(const ShaderPropertySheet& properties);
        void Patch(ThreadedStreamBuffer& stream);

        uint8_t* data = nullptr; // 16-byte aligned, so recorded 8-byte items stay aligned
        size_t size = 0;
        GfxPatchInfo patchInfo;
    };

    ThreadedDisplayList(const void* bytes, size_t size, const DisplayListContext& context);

    void Call(const ShaderPropertySheet& properties) override;
    // Render-thread half of a call: reads the call's values and writes them into the bytes.
    void Patch(ThreadedStreamBuffer& stream) { m_Data.Patch(stream); }

    const uint8_t* GetData() const { return m_Data.data; }
    uint32_t GetSize() const { return uint32_t(m_Data.size); }
    PatchableData& GetPatchableData() { return m_Data; }

private:
    PatchableData m_Data;
    bool m_ShaderStateRecorded;
    bool m_StageActive[GfxDevice::kShaderTypeCount];
    int32_t m_StencilRef;
};

// Fills arraySize matrices for a matrix patch: built-ins, the sheet's values, identity for the rest.
void PatchMatrixProperty(const GfxPatch& patch, Matrix4x4f* destination, const BuiltinShaderParamValues& builtins,
                         const ShaderPropertySheet& properties);
