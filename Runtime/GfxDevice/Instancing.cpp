/*
 * Turns a pass's shader parameters into an instancing layout and draws instances through it in
 * bounded chunks. BuildFrom gathers the arrays declared in the instancing constant buffers, and
 * the shortest of them sets maxInstances; the other layout methods read the sorted property table
 * it leaves, so it has to run before them. RenderInstances splits a prepared sheet by that limit,
 * filling absent or short arrays through FillInstanceDefaults. PartitionInstances does the cutting
 * for mixed runs of meshes and custom properties, working on keys alone. A start-up callback keeps
 * gInstancingEnabled in step with the graphics capabilities.
 */
#include "Runtime/GfxDevice/Instancing.h"

#include <algorithm>
#include <cmath>

// Zero stays zero, which PartitionInstances and RenderInstances both take as nothing to draw. A
// length of 250 is kept, while 2000 becomes 1023.
uint32_t ClampMaxInstances(uint32_t arrayLength)
{
    return std::min<uint32_t>(arrayLength, kMaxInstancesPerChunk);
}

float QuantizeLODFade(float fade)
{
    if (fade <= 0.0F)
        return -fade;
    // Without the cap a fade of 1.0 would give step 16 and be stored as 1.0. A fade of 0.3 gives
    // floor(4.8) = 4 and is stored as 0.25; a positive fade below 0.0625 becomes 0.
    const float steps = std::min(std::floor(fade * 16.0F), 15.0F);
    return steps * 0.0625F;
}

// One pass over neighbouring pairs, closing a range where the next instance differs or the chunk
// is full. With maxInstances 4, one mesh and property layouts A A B B B B, the fill ranges (start,
// count, slot) are {0,2,0}, {2,2,2}, {4,2,0} and the draw groups {0,4,0}, {4,2,0}. A draw group
// may thus span several fill ranges, and both lists return to slot 0 where a new chunk begins.
void PartitionInstances(const InstancingPropertyKey* propertyKeys, const InstancingMeshKey* meshKeys, uint32_t count,
                        uint32_t maxInstances, dynamic_array<InstancingFillRange>& fillRanges,
                        dynamic_array<InstancingDrawGroup>& drawGroups)
{
    fillRanges.resize_uninitialized(0);
    drawGroups.resize_uninitialized(0);
    if (count == 0 || maxInstances == 0)
        return;
    uint32_t fillStart = 0;
    uint32_t fillOffset = 0;
    uint32_t drawStart = 0;
    uint32_t base = 0;
    // The first group has no predecessor, so its mesh has to be extracted.
    bool extract = true;
    InstancingPropertyKey propertyKey = propertyKeys[0];
    InstancingMeshKey meshKey = meshKeys[0];
    for (uint32_t i = 0; i + 1 < count; ++i)
    {
        const uint32_t next = i + 1;
        // Slots used so far in the chunk. Fill ranges and draw groups reset together, so this one
        // test serves both. It is taken before fillStart and fillOffset move below, because the
        // draw group block still needs the old answer.
        const bool full = (next - fillStart) + fillOffset == maxInstances;
        const bool meshChanged = !(meshKeys[next] == meshKey);
        if (full || !(propertyKeys[next] == propertyKey))
        {
            const uint32_t closed = next - fillStart;
            fillRanges.push_back({fillStart, closed, fillOffset});
            propertyKey = propertyKeys[next];
            // A property change continues in the same chunk right after the closed range; a full
            // chunk starts again at slot 0.
            fillOffset = full ? 0 : fillOffset + closed;
            fillStart = next;
        }
        if (full || meshChanged)
        {
            const uint32_t closed = next - drawStart;
            drawGroups.push_back({drawStart, closed, base, extract});
            base = full ? 0 : base + closed;
            meshKey = meshKeys[next];
            // A group closed just because the chunk was full goes on with the same mesh, so the
            // next one need not extract it again.
            extract = meshChanged;
            drawStart = next;
        }
    }
    // The loop closes a range when it sees the next instance, so the last fill range and draw
    // group are still open here. With a count of 1 the loop does not run and these are the sole
    // entries.
    fillRanges.push_back({fillStart, count - fillStart, fillOffset});
    drawGroups.push_back({drawStart, count - drawStart, base, extract});
}

// ---- per-pass instancing layout

#include <vector>

#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/Core/Math/Vector4.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Meshes/MeshVertexFormat.h"
#include "Runtime/Shaders/GpuProgramParameters.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/Shaders/ShaderSubProgram.h"
#include "Runtime/Shaders/SubPrograms.h"

// BuildFrom compares the declared array names with these to tell the built-in arrays from custom
// properties, and the sheets use them as keys, so the strings have to match the shader's
// declarations.
Lumivex::FastPropertyName kBaseInstanceIDCBName("TavloDrawCallInfo");
Lumivex::FastPropertyName kSLProptavlo_ObjectToWorldArray("tavlo_ObjectToWorldArray");
Lumivex::FastPropertyName kSLProptavlo_WorldToObjectArray("tavlo_WorldToObjectArray");
Lumivex::FastPropertyName kSLProptavlo_BaseInstanceID("tavlo_BaseInstanceID");
Lumivex::FastPropertyName kSLProptavlo_LODFadeArray("tavlo_LODFadeArray");

namespace
{

// Relies on the sheet numbering float, vector and matrix in the same order, one lower than here.
// kPlain has no counterpart and would give -1, so callers skip plain entries first.
ShaderPropertySheet::PropertyType SheetType(InstancedPropInfo::PropertyType type)
{
    return ShaderPropertySheet::PropertyType(int(type) - 1);
}

// Stable sort by name, then the later entries of a name dropped.
void SortAndUnique(dynamic_array<InstancedPropInfo::Property>& properties)
{
    std::stable_sort(properties.begin(), properties.end(),
                     [](const InstancedPropInfo::Property& a, const InstancedPropInfo::Property& b)
                     { return a.nameIndex < b.nameIndex; });
    size_t kept = 0;
    for (size_t i = 0; i < properties.size(); ++i)
        if (kept == 0 || properties[kept - 1].nameIndex != properties[i].nameIndex)
            properties[kept++] = properties[i];
    properties.resize_uninitialized(kept);
}

} // namespace

void FillInstanceDefaults(ShaderPropertySheet& sheet, int position, int sheetType, size_t first, size_t count,
                          const ShaderPropertySheet* defaults, Lumivex::FastPropertyName name)
{
    const ShaderPropertySheet::PropertyType type = ShaderPropertySheet::PropertyType(sheetType);
    // The lookup includes the type, so a default stored under the same name with another type
    // counts as absent and zero is used.
    const int found = defaults != nullptr ? defaults->FindProperty(name, type) : -1;
    if (type == ShaderPropertySheet::kFloat)
    {
        const float value = found >= 0 ? *defaults->GetFloatValue(found) : 0.0F;
        float* out = sheet.GetWritableFloatArray(position).data;
        std::fill(out + first, out + first + count, value);
    }
    else if (type == ShaderPropertySheet::kVector)
    {
        const Vector4f value = found >= 0 ? *defaults->GetVectorValue(found) : Vector4f(0, 0, 0, 0);
        Vector4f* out = sheet.GetWritableVectorArray(position).data;
        std::fill(out + first, out + first + count, value);
    }
    else
    {
        // Without a default the matrix is all zeros, not the identity.
        float value[16] = {};
        if (found >= 0)
            memcpy(value, defaults->GetMatrixValue(found).GetPtr(), sizeof(value));
        float* out = sheet.GetWritableMatrixArray(position).data;
        for (size_t i = first; i < first + count; ++i)
            memcpy(out + i * 16, value, sizeof(value));
    }
}

InstancedPropInfo::InstancedPropInfo() : properties(kMemTempAlloc)
{
}

uint32_t InstancedPropInfo::BytesPerInstance(PropertyType type)
{
    return type == kFloatArray ? 4 : type == kVectorArray ? 16 : type == kMatrixArray ? 64 : 0;
}

void InstancedPropInfo::Clear()
{
    maxInstances = 0;
    hasObjectToWorld = hasWorldToObject = hasLODFade = false;
    defaultProperties = nullptr;
    properties.resize_uninitialized(0);
    propertyCount = 0;
    bytesPerInstance = 0;
}

void InstancedPropInfo::BuildFrom(const SubPrograms& programs)
{
    const GpuProgramParameters* stages[6] = {};
    for (int i = 0; i < 6; ++i)
        stages[i] = programs[i] != nullptr ? &programs[i]->GetParams() : nullptr;
    BuildFrom(stages, 6);
}

// Works in two passes over the stages: first the instanced arrays, which alone determine the chunk
// length, propertyCount and bytesPerInstance, then the plain parameters, kept so that
// IsInstanceable can recognise a clash of names. When no instanced array is declared, the layout
// stays empty, plain names included.
void InstancedPropInfo::BuildFrom(const GpuProgramParameters* const* stages, int stageCount)
{
    Clear();
    for (int s = 0; s < stageCount; ++s)
    {
        if (stages[s] == nullptr)
            continue;
        for (const GpuProgramParameters::ConstantBuffer& buffer : stages[s]->GetConstantBuffers())
        {
            if (buffer.m_Kind != GpuProgramParameters::kCBInstancing)
                continue;
            for (const GpuProgramParameters::ValueParameter& value : buffer.m_ValueParams)
            {
                if (value.m_ArraySize <= 0)
                    continue;
                const uint32_t length = uint32_t(value.m_ArraySize);
                // Zero means no array has been seen yet, so the first length is taken as it is.
                // Arrays of 500 and 250 give 250, since a longer chunk would index past the
                // shorter one. The built-in matrix and fade arrays count as well.
                maxInstances = maxInstances == 0 ? length : std::min(maxInstances, length);
                if (value.IsMatrix())
                {
                    if (value.m_Name == kSLProptavlo_ObjectToWorldArray)
                        hasObjectToWorld = true;
                    else if (value.m_Name == kSLProptavlo_WorldToObjectArray)
                        hasWorldToObject = true;
                    else
                        properties.push_back({value.m_Name.index, kMatrixArray});
                }
                else if (value.m_Name == kSLProptavlo_LODFadeArray)
                    hasLODFade = true;
                else
                    properties.push_back({value.m_Name.index, value.m_ColCount == 1 ? kFloatArray : kVectorArray});
            }
        }
    }
    if (maxInstances == 0)
    {
        Clear();
        return;
    }
    // A sheet array holds at most 1023 elements; a longer declared array still draws in chunks of that.
    maxInstances = ClampMaxInstances(maxInstances);
    // Has to come before the totals: a property declared in two stages would otherwise be counted
    // twice.
    SortAndUnique(properties);
    propertyCount = uint32_t(properties.size());
    for (const Property& p : properties)
        bytesPerInstance += BytesPerInstance(p.type);
    // The totals include the built-in arrays but not the plain parameters added below. One float,
    // one vector and the world matrices give a propertyCount of 3 and 4 + 16 + 64 = 84 bytes per
    // instance.
    propertyCount += uint32_t(hasObjectToWorld) + uint32_t(hasWorldToObject) + uint32_t(hasLODFade);
    bytesPerInstance += 64 * uint32_t(hasObjectToWorld) + 64 * uint32_t(hasWorldToObject) + 4 * uint32_t(hasLODFade);
    for (int s = 0; s < stageCount; ++s)
    {
        if (stages[s] == nullptr)
            continue;
        for (const GpuProgramParameters::ValueParameter& value : stages[s]->GetValueParams())
            properties.push_back({value.m_Name.index, kPlain});
        for (const GpuProgramParameters::ConstantBuffer& buffer : stages[s]->GetConstantBuffers())
            if (buffer.m_Kind != GpuProgramParameters::kCBInstancing)
                for (const GpuProgramParameters::ValueParameter& value : buffer.m_ValueParams)
                    properties.push_back({value.m_Name.index, kPlain});
    }
    // The instanced entries came first, so a name that is both keeps its instanced type.
    SortAndUnique(properties);
}

// Binary search, valid because BuildFrom leaves properties sorted by nameIndex. The entry returned
// may be a plain one, so the caller has to check its type.
const InstancedPropInfo::Property* InstancedPropInfo::Find(int nameIndex) const
{
    const Property* found = std::lower_bound(properties.begin(), properties.end(), nameIndex,
                                             [](const Property& p, int name) { return p.nameIndex < name; });
    return found != properties.end() && found->nameIndex == nameIndex ? found : nullptr;
}

bool InstancedPropInfo::IsInstanceable(const ShaderPropertySheet& sheet) const
{
    // Textures form the run after the matrices, so a property count beyond that run's start means
    // the sheet holds something other than plain values.
    if (sheet.GetPropertyCount() != sheet.GetRunStart(ShaderPropertySheet::kTexture))
        return false;
    for (int i = 0; i < sheet.GetPropertyCount(); ++i)
    {
        if (ShaderPropertySheet::GetArraySize(sheet.GetDescriptor(i)) != 0)
            return false;
        const Property* found = Find(sheet.GetName(i).index);
        // The pass does not declare this name, so the value cannot affect the draw.
        if (found == nullptr)
            continue;
        // The sheet stores its properties in runs by type, so the index alone tells the kind of
        // the value.
        const uint32_t kind = i < sheet.GetRunStart(ShaderPropertySheet::kVector)   ? kFloatArray
                              : i < sheet.GetRunStart(ShaderPropertySheet::kMatrix) ? kVectorArray
                                                                                    : kMatrixArray;
        if (found->type == kPlain || found->type != kind)
            return false;
    }
    return true;
}

// The two reservations cover just the arrays added below, as BuildFrom counted the same set: 100
// instances at 84 bytes reserve 8400 bytes. The caller has to write all n elements of the arrays,
// since their contents start undefined.
ShaderPropertySheet* InstancedPropInfo::AllocateInstanceData(uint32_t n) const
{
    ShaderPropertySheet* sheet = TAVLO_NEW(ShaderPropertySheet, kMemShader)(kMemShader);
    sheet->ReservePropertyCount(propertyCount);
    sheet->ReserveValueBuffer(size_t(n) * bytesPerInstance);
    for (const Property& p : properties)
        if (p.type != kPlain)
        {
            Lumivex::FastPropertyName name;
            name.index = p.nameIndex;
            sheet->PreallocateArrayUninitialized(name, SheetType(p.type), n);
        }
    if (hasLODFade)
        sheet->PreallocateArrayUninitialized(kSLProptavlo_LODFadeArray, ShaderPropertySheet::kFloat, n);
    if (hasObjectToWorld)
        sheet->PreallocateArrayUninitialized(kSLProptavlo_ObjectToWorldArray, ShaderPropertySheet::kMatrix, n);
    if (hasWorldToObject)
        sheet->PreallocateArrayUninitialized(kSLProptavlo_WorldToObjectArray, ShaderPropertySheet::kMatrix, n);
    return sheet;
}

// The results index into properties and hold offsets into the two sheets, so they go stale when
// the layout or either sheet changes. The byte sums leave out the built-in matrices and fade, so
// together they can be less than bytesPerInstance.
void InstancedPropInfo::FindProperties(dynamic_array<PropertyData>& found, size_t& foundBytes,
                                       dynamic_array<PropertyData>& missing, size_t& missingBytes,
                                       const ShaderPropertySheet& source) const
{
    foundBytes = missingBytes = 0;
    found.resize_uninitialized(0);
    missing.resize_uninitialized(0);
    for (size_t i = 0; i < properties.size(); ++i)
    {
        const Property& p = properties[i];
        if (p.type == kPlain)
            continue;
        Lumivex::FastPropertyName name;
        name.index = p.nameIndex;
        const ShaderPropertySheet::PropertyType type = SheetType(p.type);
        const int defaultPosition = defaultProperties != nullptr ? defaultProperties->FindProperty(name, type) : -1;
        const int32_t defaultOffset =
            defaultPosition >= 0
                ? int32_t(ShaderPropertySheet::GetOffset(defaultProperties->GetDescriptor(defaultPosition)))
                : -1;
        // A value of the same name but another type is not found here, so the property goes to the
        // missing list.
        const int position = source.FindProperty(name, type);
        if (position >= 0)
        {
            const uint32_t descriptor = source.GetDescriptor(position);
            found.push_back({uint32_t(i), int32_t(ShaderPropertySheet::GetOffset(descriptor)), defaultOffset,
                             uint64_t(ShaderPropertySheet::GetArraySize(descriptor))});
            foundBytes += BytesPerInstance(p.type);
        }
        else
        {
            missing.push_back({uint32_t(i), -1, defaultOffset, 0});
            missingBytes += BytesPerInstance(p.type);
        }
    }
}

// The number of world matrices in the source decides how many instances are drawn. Properties the
// source lacks are set once from defaults; the ones it has are taken from it directly where
// possible, otherwise copied chunk by chunk. With 2500 matrices and a maxInstances of 1023 the
// draws hold 1023, 1023 and 454 instances.
void InstancedPropInfo::RenderInstances(const ShaderPropertySheet& source, const MeshBuffers& buffers,
                                        const DrawBuffersRange& range, const ChannelAssigns& channels) const
{
    if (maxInstances == 0)
        return;
    const int worldPosition = source.FindProperty(kSLProptavlo_ObjectToWorldArray, ShaderPropertySheet::kMatrix);
    const ShaderPropertySheet::ArrayView<const float> world =
        worldPosition >= 0 ? source.GetMatrixArray(worldPosition) : ShaderPropertySheet::ArrayView<const float>();
    const size_t total = size_t(std::max(world.size, 0));
    if (total == 0)
        return;
    GfxDevice& device = GetGfxDevice();
    ShaderPropertySheet base(kMemShader);
    // The arrays of a chunk start at its own first instance, so one base of zero serves all the
    // draws.
    base.SetFloat(kSLProptavlo_BaseInstanceID, 0.0F);
    device.SetShaderPropertiesCopied(base);

    struct Found
    {
        const Property* property;
        int sourcePosition; // -1: absent from the source
        size_t sourceLength;
    };
    dynamic_array<PropertyData> foundData(kMemTempAlloc), missingData(kMemTempAlloc);
    size_t foundBytes = 0, missingBytes = 0;
    FindProperties(foundData, foundBytes, missingData, missingBytes, source);
    std::vector<Found> found, missing;
    for (const PropertyData& d : foundData)
    {
        const Property& p = properties[d.mapIndex];
        Lumivex::FastPropertyName name;
        name.index = p.nameIndex;
        // PropertyData keeps a value offset, while the typed array getters used below need the
        // position in the sheet, so it is looked up again.
        found.push_back({&p, source.FindProperty(name, SheetType(p.type)), size_t(d.sourceArrayLength)});
    }
    for (const PropertyData& d : missingData)
        missing.push_back({&properties[d.mapIndex], -1, 0});
    // The first chunk is the longest, so default arrays of this length cover the later ones too
    // and need setting just once.
    const size_t chunk = std::min<size_t>(total, maxInstances);
    if (!missing.empty())
    {
        ShaderPropertySheet defaults(kMemShader);
        defaults.ReservePropertyCount(missing.size());
        for (const Found& m : missing)
        {
            Lumivex::FastPropertyName name;
            name.index = m.property->nameIndex;
            const ShaderPropertySheet::PropertyType type = SheetType(m.property->type);
            defaults.PreallocateArrayUninitialized(name, type, chunk);
            FillInstanceDefaults(defaults, defaults.FindProperty(name, type), type, 0, chunk, defaultProperties, name);
        }
        device.SetShaderPropertiesShared(defaults);
    }
    for (size_t t = 0; t < total; t += maxInstances)
    {
        const size_t m = std::min<size_t>(total - t, maxInstances);
        // The source can be used as it stands only for the first chunk, since later ones start at
        // element t, and only if none of its arrays ends before m elements.
        bool sourceWhole = t == 0;
        for (const Found& f : found)
            sourceWhole = sourceWhole && f.sourceLength >= m;
        ShaderPropertySheet sheet(kMemShader);
        bool made = false;
        if (sourceWhole)
            device.SetShaderPropertiesShared(source);
        else
        {
            made = true;
            for (const Found& f : found)
            {
                Lumivex::FastPropertyName name;
                name.index = f.property->nameIndex;
                const ShaderPropertySheet::PropertyType type = SheetType(f.property->type);
                sheet.PreallocateArrayUninitialized(name, type, m);
                const int position = sheet.FindProperty(name, type);
                // The number of this chunk's elements the source still has. For t = 1023 and m =
                // 477, a source of 1100 elements gives 1100 - 1023 = 77, and the other 400 get the
                // default. A source of 500 is raised to t first, giving 0 instead of wrapping
                // below zero.
                const size_t copied = std::min(std::max(f.sourceLength, t), t + m) - t;
                const size_t bytes = BytesPerInstance(f.property->type);
                const uint8_t* from = reinterpret_cast<const uint8_t*>(
                    type == ShaderPropertySheet::kFloat
                        ? static_cast<const void*>(source.GetFloatArray(f.sourcePosition).data)
                    : type == ShaderPropertySheet::kVector
                        ? static_cast<const void*>(source.GetVectorArray(f.sourcePosition).data)
                        : static_cast<const void*>(source.GetMatrixArray(f.sourcePosition).data));
                uint8_t* to = reinterpret_cast<uint8_t*>(
                    type == ShaderPropertySheet::kFloat ? static_cast<void*>(sheet.GetWritableFloatArray(position).data)
                    : type == ShaderPropertySheet::kVector
                        ? static_cast<void*>(sheet.GetWritableVectorArray(position).data)
                        : static_cast<void*>(sheet.GetWritableMatrixArray(position).data));
                if (copied != 0)
                    memcpy(to, from + t * bytes, copied * bytes);
                // Preallocation leaves the array uninitialised, so the tail beyond the copied
                // elements has to be written.
                FillInstanceDefaults(sheet, position, type, copied, m - copied, defaultProperties, name);
            }
            // A matrix is 16 floats or 64 bytes, so chunk t begins t * 16 floats into the source.
            if (hasObjectToWorld)
                sheet.SetArrayProperty(kSLProptavlo_ObjectToWorldArray, ShaderPropertySheet::kMatrix,
                                       world.data + t * 16, 64, m);
        }
        // The inverses are computed here from the world matrices, whichever way the chunk got its
        // other arrays. When the source is used directly, this is the one array in the sheet, and
        // it is set after the source.
        if (hasWorldToObject)
        {
            made = true;
            sheet.PreallocateArrayUninitialized(kSLProptavlo_WorldToObjectArray, ShaderPropertySheet::kMatrix, m);
            float* inverse = sheet
                                 .GetWritableMatrixArray(
                                     sheet.FindProperty(kSLProptavlo_WorldToObjectArray, ShaderPropertySheet::kMatrix))
                                 .data;
            for (size_t j = 0; j < m; ++j)
            {
                Matrix4x4f matrix(world.data + (t + j) * 16);
                Matrix4x4f inverted;
                InvertMatrix4x4_General3D(matrix.GetPtr(), inverted.GetPtr());
                memcpy(inverse + j * 16, inverted.GetPtr(), 64);
            }
        }
        if (made)
            device.SetShaderPropertiesShared(sheet);
        // A copy, so that the caller's range stays as it was and only the instance count differs
        // between chunks.
        DrawBuffersRange draw = range;
        draw.instanceCount = uint32_t(m);
        device.DrawBuffers(buffers.indexBuffer, buffers.vertexStreams, int(buffers.vertexStreamCount), &draw, 1,
                           buffers.vertexDecl, channels);
    }
}

#include <limits>

#include "Runtime/Core/Math/AABB.h"
#include "Runtime/Meshes/Geometry/AABBUtility.h"

// Transforms the local box by each matrix and grows a running minimum and maximum, then turns
// these back into centre and extent. The limits start at opposite infinities so that the first box
// replaces them.
bool CalculateInstancedMeshBounds(const AABB& localBounds, const Matrix4x4f* matrices, size_t count, AABB& bounds)
{
    if (count == 0)
        return false;
    const float inf = std::numeric_limits<float>::infinity();
    Vector3f minimum(inf, inf, inf);
    Vector3f maximum(-inf, -inf, -inf);
    for (size_t i = 0; i < count; ++i)
    {
        AABB box;
        TransformAABB(localBounds, matrices[i], box);
        for (int k = 0; k < 3; ++k)
        {
            minimum[k] = std::min(minimum[k], box.m_Center[k] - box.m_Extent[k]);
            maximum[k] = std::max(maximum[k], box.m_Center[k] + box.m_Extent[k]);
        }
    }
    // Copies covering -1 to 1 and 4 to 6 on one axis give a centre of 2.5 and an extent of 3.5.
    bounds.m_Center = (maximum + minimum) * 0.5F;
    bounds.m_Extent = (maximum - minimum) * 0.5F;
    return true;
}

// ---- the capabilities' instancing flag

#include "Runtime/Core/Startup/RegisterRuntimeInitializeAndCleanup.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Objects/GlobalCallbacks.h"

bool InstancedPropInfo::gInstancingEnabled = false;

// Copies the flag at the moment of the call, so a later change of the capabilities shows up only
// when the callback runs again.
void InstancedPropInfo::OnGraphicsCapsChanged()
{
    gInstancingEnabled = GetGraphicsCaps().hasInstancing;
}

namespace
{
// Nothing refers to this object by name; constructing it is what hands over the pair. Without it
// the callback would not be registered from here and gInstancingEnabled would keep its initial
// false.
RegisterRuntimeInitializeAndCleanup s_InstancingCapsCallback(&InstancedPropInfoStatic::RegisterCallback,
                                                             &InstancedPropInfoStatic::UnregisterCallback, 0);
} // namespace

void InstancedPropInfoStatic::RegisterCallback(void*)
{
    GlobalCallbacks::Get().graphicsCapsChanged.Register(&InstancedPropInfo::OnGraphicsCapsChanged);
}

// Has to name the same function as RegisterCallback, or the registration would outlive the
// clean-up.
void InstancedPropInfoStatic::UnregisterCallback(void*)
{
    GlobalCallbacks::Get().graphicsCapsChanged.Unregister(&InstancedPropInfo::OnGraphicsCapsChanged);
}
