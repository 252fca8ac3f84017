/*
 * Replays a recorded run of commands with shader parameter values taken at the time of the call. A
 * list copies the recorded bytes and the patches that say where values go. Call then either queues
 * the list on the client's stream followed by one block of values per patch type, which Patch
 * later reads back into the bytes, or patches the bytes in place and has the worker run them at
 * once. ProduceValue computes the values for both routes. Writer and reader must walk types and
 * patches in the same order, since the blocks carry no sizes or tags.
 */
#include "Runtime/GfxDevice/threaded/ThreadedDisplayList.h"

#include <cstring>

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Memory/MemoryMacros.h"
#include "Runtime/Core/Threads/ThreadedStreamBuffer.h"
#include "Runtime/GfxDevice/BuiltinShaderParamValues.h"
#include "Runtime/GfxDevice/GfxDeviceClient.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/threaded/GfxCommandStream.h"
#include "Runtime/GfxDevice/threaded/GfxDeviceWorker.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"

namespace
{
// The sheet section that holds each patch list's properties.
constexpr ShaderPropertySheet::PropertyType kSectionOfList[GfxPatchInfo::kTypeCount] = {
    ShaderPropertySheet::kFloat, ShaderPropertySheet::kVector, ShaderPropertySheet::kMatrix,
    ShaderPropertySheet::kTexture, ShaderPropertySheet::kBuffer};

// The range check in the constructor, WriteParameters and Patch all take a patch's size from here,
// so they agree on the layout. Types before kTexture scale with the array size, which relies on
// the order of the enum; a texture or buffer patch is one unit. A vector patch of 3 elements takes
// 3 units.
uint32_t PatchBytes(GfxPatchInfo::Type type, const GfxPatch& patch)
{
    return type < GfxPatchInfo::kTexture ? uint32_t(patch.arraySize) * GfxPatchInfo::kUnitBytes[type]
                                         : GfxPatchInfo::kUnitBytes[type];
}

// The property of a float, vector or matrix patch: by its index in the section, else by name; -1.
int FindSectionProperty(const ShaderPropertySheet& sheet, ShaderPropertySheet::PropertyType section,
                        const GfxPatch& patch)
{
    const int start = sheet.GetRunStart(section);
    const int end = sheet.GetRunStart(section + 1);
    // With a section at positions 4 to 5, reference 1 gives position 5 and reference 2 gives -1.
    // An index outside the section does not fall back to the name.
    if (patch.sheetReference >= 0)
        return start + patch.sheetReference < end ? start + patch.sheetReference : -1;
    Lumivex::FastPropertyName name;
    name.index = patch.name;
    return sheet.FindProperty(name, section);
}

// The property of a texture or buffer patch whose value lies at the offset; -1.
int FindPropertyAtOffset(const ShaderPropertySheet& sheet, ShaderPropertySheet::PropertyType section, int32_t offset)
{
    // For textures and buffers sheetReference is the offset of the value, not an index into the
    // section, so the descriptors are searched one by one.
    for (int position = sheet.GetRunStart(section); position < sheet.GetRunStart(section + 1); ++position)
        if (ShaderPropertySheet::GetOffset(sheet.GetDescriptor(position)) == uint32_t(offset))
            return position;
    return -1;
}

int ArrayLength(const ShaderPropertySheet& sheet, int position)
{
    // A descriptor holds 0 for a property that is not an array; it counts as one element.
    const int length = ShaderPropertySheet::GetArraySize(sheet.GetDescriptor(position));
    return length == 0 ? 1 : length;
}

// count units of unitBytes from the sheet's value (or the built-ins), the rest from the filler.
void FillFromSheet(uint8_t* destination, const GfxPatch& patch, ShaderPropertySheet::PropertyType section,
                   uint32_t unitBytes, const ShaderPropertySheet& sheet, const void* filler)
{
    // The copy is limited by the shorter side: a sheet array of 2 vectors in a patch of 4 copies
    // 32 bytes and takes two fillers, while a sheet array of 6 copies 4 and ignores the rest. With
    // no property found, everything is filler. The filler must hold at least unitBytes bytes.
    int copied = 0;
    const int position = FindSectionProperty(sheet, section, patch);
    if (position >= 0)
    {
        copied = ArrayLength(sheet, position) < patch.arraySize ? ArrayLength(sheet, position) : patch.arraySize;
        memcpy(destination, sheet.GetFloatValue(position), size_t(copied) * unitBytes);
    }
    for (int i = copied; i < patch.arraySize; ++i)
        memcpy(destination + size_t(i) * unitBytes, filler, unitBytes);
}

// The texture binding a patch stands for. The two recorded arguments name the texture and sampler
// units the binding goes to.
GfxTextureParam TextureValue(const GfxPatch& patch, const BuiltinShaderParamValues& builtins,
                             const ShaderPropertySheet& sheet)
{
    // Two kinds of failure differ here. A built-in index out of range, or a patch with no sheet
    // reference, returns zeros for the units as well. A reference that matches no property keeps
    // the recorded units and binds texture 0 to them.
    GfxTextureParam value;
    value.textureUnit = 0;
    value.samplerUnit = 0;
    value.textureID = 0;
    if (patch.IsBuiltin())
    {
        if (patch.BuiltinIndex() >= kShaderTexEnvCount)
            return value;
        value.textureID = uint32_t(builtins.GetTexEnvParam(patch.BuiltinIndex()).textureID);
    }
    else if (patch.sheetReference < 0)
        return value;
    else
    {
        const int position = FindPropertyAtOffset(sheet, ShaderPropertySheet::kTexture, patch.sheetReference);
        if (position >= 0)
            value.textureID = uint32_t(sheet.GetTextureProperty(position)->texEnv.m_TextureID);
    }
    value.textureUnit = patch.textureArg1;
    value.samplerUnit = patch.textureArg2;
    return value;
}

uint32_t BufferValue(const GfxPatch& patch, const ShaderPropertySheet& sheet)
{
    int position;
    // A recorded offset is decisive: if no property lies there the result is 0, without trying the
    // name.
    if (patch.sheetReference >= 0)
        position = FindPropertyAtOffset(sheet, ShaderPropertySheet::kBuffer, patch.sheetReference);
    else
    {
        Lumivex::FastPropertyName name;
        name.index = patch.name;
        position = sheet.FindProperty(name, ShaderPropertySheet::kBuffer);
    }
    return position >= 0 ? *sheet.GetBufferValue(position) : 0u;
}

// Matrix i of a matrix patch: a built-in, the sheet property's element, else identity.
Matrix4x4f MatrixAt(const GfxPatch& patch, int i, const BuiltinShaderParamValues& builtins,
                    const ShaderPropertySheet& sheet, int position)
{
    // An array of built-in matrices takes consecutive built-ins from the patch's index on;
    // elements that run past kShaderMatCount fall through to identity.
    if (patch.IsBuiltin() && patch.BuiltinIndex() + i < kShaderMatCount)
        return builtins.GetMatrixParam(BuiltinShaderMatrixParam(patch.BuiltinIndex() + i));
    // A matrix is 16 floats, so element 2 starts at float 32 of the value. Elements past the
    // sheet's array become identity, not zero.
    if (!patch.IsBuiltin() && position >= 0 && i < ArrayLength(sheet, position))
        return Matrix4x4f(sheet.GetFloatValue(position) + size_t(i) * 16);
    Matrix4x4f identity;
    identity.SetIdentity();
    return identity;
}

// One patch's values at destination. A built-in float writes its one float and leaves the rest.
void ProduceValue(GfxPatchInfo::Type type, const GfxPatch& patch, uint8_t* destination,
                  const BuiltinShaderParamValues& builtins, const ShaderPropertySheet& sheet)
{
    // Serves as filler for floats too, which use its first 4 bytes.
    static const Vector4f kZeroVector(0.0f, 0.0f, 0.0f, 0.0f);
    switch (type)
    {
    case GfxPatchInfo::kFloat:
        if (patch.IsBuiltin())
        {
            const int index = patch.BuiltinIndex();
            // A built-in float is the x component of a built-in vector, or 0 when the index is out
            // of range.
            const float x = index < kShaderVecCount ? builtins.GetVectorParam(BuiltinShaderVectorParam(index)).x : 0.0f;
            memcpy(destination, &x, sizeof(x));
        }
        else
            FillFromSheet(destination, patch, ShaderPropertySheet::kFloat, 4, sheet, &kZeroVector);
        break;
    case GfxPatchInfo::kVector:
        if (patch.IsBuiltin())
        {
            for (int i = 0; i < patch.arraySize; ++i)
            {
                // Consecutive elements read consecutive built-in vectors; those past
                // kShaderVecCount are zero.
                const int index = patch.BuiltinIndex() + i;
                const Vector4f& value =
                    index < kShaderVecCount ? builtins.GetVectorParam(BuiltinShaderVectorParam(index)) : kZeroVector;
                memcpy(destination + size_t(i) * 16, &value, 16);
            }
        }
        else
            FillFromSheet(destination, patch, ShaderPropertySheet::kVector, 16, sheet, &kZeroVector);
        break;
    case GfxPatchInfo::kMatrix:
    {
        // The block need not be aligned for the matrix type: each matrix is copied in.
        const int position = patch.IsBuiltin() ? -1 : FindSectionProperty(sheet, ShaderPropertySheet::kMatrix, patch);
        for (int i = 0; i < patch.arraySize; ++i)
        {
            const Matrix4x4f value = MatrixAt(patch, i, builtins, sheet, position);
            memcpy(destination + size_t(i) * 64, &value, 64);
        }
        break;
    }
    case GfxPatchInfo::kTexture:
    {
        const GfxTextureParam value = TextureValue(patch, builtins, sheet);
        // The whole struct is written, so the texture entry of kUnitBytes has to cover
        // sizeof(GfxTextureParam), or the write would pass the range the constructor checked.
        memcpy(destination, &value, sizeof(value));
        break;
    }
    case GfxPatchInfo::kBuffer:
    {
        const uint32_t value = BufferValue(patch, sheet);
        memcpy(destination, &value, sizeof(value));
        break;
    }
    default:
        break;
    }
}
} // namespace

// Gives the same matrices as the kMatrix case of ProduceValue, but assigns them directly, so
// destination must be aligned for Matrix4x4f and have room for arraySize of them.
void PatchMatrixProperty(const GfxPatch& patch, Matrix4x4f* destination, const BuiltinShaderParamValues& builtins,
                         const ShaderPropertySheet& properties)
{
    const int position = patch.IsBuiltin() ? -1 : FindSectionProperty(properties, ShaderPropertySheet::kMatrix, patch);
    for (int i = 0; i < patch.arraySize; ++i)
        destination[i] = MatrixAt(patch, i, builtins, properties, position);
}

// Patch lists ---------------------------------------------------------------------------------------

void GfxPatchInfo::Reset()
{
    for (int type = 0; type < kTypeCount; ++type)
    {
        patches[type].clear();
        totals[type] = 0;
    }
    // Cleared here and not in ClearState, so a lost patch stays on record until the patches
    // themselves are dropped.
    lostPatch = false;
}

// Looks at the lists alone: after a lost patch this can still return true, so lostPatch has to be
// tested separately.
bool GfxPatchInfo::IsEmpty() const
{
    for (const dynamic_array<GfxPatch>& list : patches)
        if (!list.empty())
            return false;
    return true;
}

// Recording context -----------------------------------------------------------------------------------

DisplayListContext::DisplayListContext(int mode, uint32_t size)
{
    // The context owns the stream, and the destructor deletes it under the same memory label.
    stream = TAVLO_NEW(ThreadedStreamBuffer, kMemGfxThread)();
    stream->Create(ThreadedStreamBuffer::Mode(mode), size);
}

DisplayListContext::~DisplayListContext()
{
    TAVLO_DELETE(stream, kMemGfxThread);
}

// Starts a new recording by dropping commands and patches along with the state.
void DisplayListContext::Reset()
{
    stream->ResetGrowable();
    patchInfo.Reset();
    notRecordable = false;
    ClearState();
}

// Resets the tracked state but leaves the recorded commands and their patches in place, unlike
// Reset.
void DisplayListContext::ClearState()
{
    notRecordable = false;
    shaderStateRecorded = false;
    for (bool& active : stageActive)
        active = false;
    stencilRef = 0;
}

// The list ------------------------------------------------------------------------------------------

ThreadedDisplayList::PatchableData::PatchableData(const void* bytes, size_t byteCount, const GfxPatchInfo& info)
{
    // At least 4 bytes are requested even for an empty recording, so a null result means that the
    // allocation failed.
    data = static_cast<uint8_t*>(TAVLO_MALLOC_ALIGNED(kMemGfxThread, byteCount > 0 ? byteCount : 4, 16));
    if (data == nullptr)
    {
        // Without its bytes the list replays nothing and keeps no patch; the recording is not kept.
        ErrorString("Display list bytes could not be allocated: the list replays nothing");
        patchInfo.lostPatch = true;
        // The patch lists are still empty at this point, so PatchImmediate and Patch have nothing
        // to write through the null data.
        return;
    }
    memcpy(data, bytes, byteCount);
    size = byteCount;
    for (int type = 0; type < GfxPatchInfo::kTypeCount; ++type)
    {
        // A patch that would write past the recorded bytes is dropped here, so replays can trust the rest.
        for (const GfxPatch& patch : info.patches[type])
        {
            const uint32_t bytesOfPatch = PatchBytes(GfxPatchInfo::Type(type), patch);
            // The offset is tested first because size - dataOffset would wrap around if the offset
            // were larger. With 64 bytes, a 16-byte patch at offset 60 has 4 bytes left and is
            // dropped; at offset 48 it just fits.
            if (patch.dataOffset > size || bytesOfPatch > size - patch.dataOffset)
            {
                ErrorString("Display list patch outside the recorded bytes is dropped");
                continue;
            }
            // Both ends of the stream use this filtered copy, so a dropped patch takes no room in
            // the value blocks either.
            patchInfo.AddPatch(GfxPatchInfo::Type(type), patch);
        }
    }
}

ThreadedDisplayList::PatchableData::~PatchableData()
{
    if (data != nullptr)
        TAVLO_FREE(kMemGfxThread, data);
}

// Writes one block per type that has patches, types in enum order and patches in list order. Any
// change here needs the same change in Patch.
void ThreadedDisplayList::PatchableData::WriteParameters(ThreadedStreamBuffer& stream,
                                                         const ShaderPropertySheet& properties) const
{
    const BuiltinShaderParamValues& builtins = GetGfxDevice().GetBuiltinParamValues();
    for (int type = 0; type < GfxPatchInfo::kTypeCount; ++type)
    {
        const dynamic_array<GfxPatch>& list = patchInfo.patches[type];
        if (list.empty())
            continue;
        const uint32_t blockBytes = patchInfo.GetBlockBytes(GfxPatchInfo::Type(type));
        uint8_t* block = static_cast<uint8_t*>(stream.GetWriteDataPointer(blockBytes, 4));
        if (block == nullptr)
            return;
        for (const GfxPatch& patch : list)
        {
            const uint32_t bytes = PatchBytes(GfxPatchInfo::Type(type), patch);
            // The block has a defined value everywhere, also past a built-in float's one value.
            memset(block, 0, bytes);
            ProduceValue(GfxPatchInfo::Type(type), patch, block, builtins, properties);
            block += bytes;
        }
    }
}

// Writes straight into the list's own bytes, which keep these values until the next call
// overwrites them. Nothing is cleared first, so a built-in float leaves the rest of its array as
// it was.
void ThreadedDisplayList::PatchableData::PatchImmediate(const ShaderPropertySheet& properties)
{
    const BuiltinShaderParamValues& builtins = GetGfxDevice().GetBuiltinParamValues();
    for (int type = 0; type < GfxPatchInfo::kTypeCount; ++type)
        for (const GfxPatch& patch : patchInfo.patches[type])
            ProduceValue(GfxPatchInfo::Type(type), patch, data + patch.dataOffset, builtins, properties);
}

// Counterpart of WriteParameters: it has to take exactly the blocks written there, or the commands
// that follow in the stream would be read from the wrong place.
void ThreadedDisplayList::PatchableData::Patch(ThreadedStreamBuffer& stream)
{
    for (int type = 0; type < GfxPatchInfo::kTypeCount; ++type)
    {
        const dynamic_array<GfxPatch>& list = patchInfo.patches[type];
        if (list.empty())
            continue;
        const uint32_t blockBytes = patchInfo.GetBlockBytes(GfxPatchInfo::Type(type));
        const uint8_t* block = static_cast<const uint8_t*>(stream.GetReadDataPointer(blockBytes, 4));
        if (block == nullptr)
            return;
        for (const GfxPatch& patch : list)
        {
            const uint32_t bytes = PatchBytes(GfxPatchInfo::Type(type), patch);
            // A built-in float defines its first value only; the rest stays as recorded, as in
            // PatchImmediate.
            const bool builtinFloat = type == GfxPatchInfo::kFloat && patch.IsBuiltin();
            memcpy(data + patch.dataOffset, block, builtinFloat ? 4u : bytes);
            // Advances by the full size even when 4 bytes were copied: a built-in float patch of 4
            // elements fills 16 bytes of the block, copies 4 and skips 12.
            block += bytes;
        }
    }
}

// Takes its own copy of the bytes and patches, so the context can be reset and used for another
// recording while the list lives on.
ThreadedDisplayList::ThreadedDisplayList(const void* bytes, size_t size, const DisplayListContext& context)
    : GfxDisplayList(kMemGfxThread), m_Data(bytes, size, context.patchInfo),
      m_ShaderStateRecorded(context.shaderStateRecorded), m_StencilRef(context.stencilRef)
{
    for (int stage = 0; stage < GfxDevice::kShaderTypeCount; ++stage)
        m_StageActive[stage] = context.stageActive[stage];
}

void ThreadedDisplayList::Call(const ShaderPropertySheet& properties)
{
    GfxDeviceClient* client = GfxDeviceClient::FromDevice(GetGfxDevice());
    if (client == nullptr)
    {
        ErrorString("A display list is called on a device that does not replay display lists");
        return;
    }
    // With a stream to write to, the values are captured now and applied when the worker reaches
    // the command, so later changes to the properties do not affect this call.
    if (client->IsSerializing() && client->GetCurrentStream() != nullptr)
    {
        // The reference travels with the command; the worker drops it at the list's end.
        Retain();
        GfxCommandWriter writer(*client->GetCurrentStream(), client->IsRecording());
        // The order is part of the format: the list pointer comes before the blocks because their
        // sizes are known from that list's patches alone.
        writer.Command(kGfxCmd_DisplayListCall);
        writer.Pointer(this);
        m_Data.WriteParameters(*client->GetCurrentStream(), properties);
    }
    else if (GfxDeviceWorker* worker = client->GetGfxDeviceWorker())
    {
        // Must come before CallImmediate, which runs the bytes as they stand.
        m_Data.PatchImmediate(properties);
        worker->CallImmediate(this);
    }
    // The commands inside the list do not pass through the client, so its record of active stages
    // is brought up to date here. A list that recorded no shader state must leave that record
    // alone, as its stage flags carry no information.
    if (m_ShaderStateRecorded)
        client->UpdateShadersActive(m_StageActive);
    client->SetStencilRefWhenStencilWasSkipped(m_StencilRef);
}
