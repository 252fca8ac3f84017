#pragma once
// How a run of instanced draws is cut up: instances go into chunks of at most maxInstances slots
// (one instance-data sheet each); fill ranges are the stretches of a chunk whose instances share
// one custom-property layout (their values are copied at one offset), draw groups the stretches
// that share one mesh and sub-mesh (one draw each, its first slot passed to the shader as the base
// instance). Also the per-instance level-of-detail fade as the shader reads it. Pure functions.
#include <cstddef>
#include <cstdint>

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Shaders/FastPropertyName.h"

enum : uint32_t
{
    // A sheet array holds at most this many elements, so no chunk may be longer.
    kMaxInstancesPerChunk = 1023
};

// The chunk length of a layout whose smallest instancing array has arrayLength elements.
uint32_t ClampMaxInstances(uint32_t arrayLength);

// The fade as stored for the shader: a negative or zero fade as its magnitude, else in sixteen
// steps (1.0 gives 0.9375).
float QuantizeLODFade(float fade);

struct InstancingPropertyKey
{
    uint32_t layoutHash = 0;
    size_t valueBytes = 0;
    bool operator==(const InstancingPropertyKey& o) const
    {
        return layoutHash == o.layoutHash && valueBytes == o.valueBytes;
    }
};

struct InstancingMeshKey
{
    uint32_t meshID = 0;
    int subMesh = 0;
    bool operator==(const InstancingMeshKey& o) const { return meshID == o.meshID && subMesh == o.subMesh; }
};

struct InstancingFillRange
{
    uint32_t start;
    uint32_t count;
    uint32_t slotOffset;
};

struct InstancingDrawGroup
{
    uint32_t start;
    uint32_t count;
    uint32_t baseSlot;
    bool extractMesh; // the mesh differs from the previous group's
};

// Cuts count instances (count at least 1, maxInstances at least 1) into fill ranges and draw groups.
void PartitionInstances(const InstancingPropertyKey* propertyKeys, const InstancingMeshKey* meshKeys, uint32_t count,
                        uint32_t maxInstances, dynamic_array<InstancingFillRange>& fillRanges,
                        dynamic_array<InstancingDrawGroup>& drawGroups);

// ---- per-pass instancing layout

// The shader-facing names: the draw-call-info buffer that carries the base slot, the per-instance
// world and inverse world matrices, the base slot itself (plus 0.5) and the per-instance fade.
extern Lumivex::FastPropertyName kBaseInstanceIDCBName;
extern Lumivex::FastPropertyName kSLProptavlo_ObjectToWorldArray;
extern Lumivex::FastPropertyName kSLProptavlo_WorldToObjectArray;
extern Lumivex::FastPropertyName kSLProptavlo_BaseInstanceID;
extern Lumivex::FastPropertyName kSLProptavlo_LODFadeArray;

struct GpuProgramParameters;
struct SubPrograms;
struct MeshBuffers;
struct DrawBuffersRange;
struct ChannelAssigns;
class ShaderPropertySheet;

// The instancing layout of a pass: the per-instance arrays its shaders declare in their instancing
// constant buffers, and the chunk length they allow. Draws a prepared sheet of world matrices in
// chunks (the matrices as "tavlo_ObjectToWorldArray"); runs of render nodes are drawn through it by
// Runtime/Cameras/InstancedRenderNodes.h.
class InstancedPropInfo
{
public:
    enum PropertyType : uint32_t
    {
        kPlain = 0, // an ordinary parameter of the same name
        kFloatArray = 1,
        kVectorArray = 2,
        kMatrixArray = 3
    };
    struct Property
    {
        int nameIndex;
        PropertyType type;
    };

    // Path B bookkeeping: one per instanced property, where the source sheet and the defaults hold it.
    struct PropertyData
    {
        uint32_t mapIndex;          // index into properties
        int32_t sourceOffset;       // value offset in the source sheet, -1 when it lacks the property
        int32_t defaultOffset;      // value offset in defaultProperties, -1 when they lack it
        uint64_t sourceArrayLength; // 0 for a single value or when absent
    };

    InstancedPropInfo();

    // From the stages' parameters (null entries skipped).
    void BuildFrom(const GpuProgramParameters* const* stages, int stageCount);
    void BuildFrom(const SubPrograms& programs);
    void Clear();

    // Whether nodes with this custom sheet may draw instanced: only single float, vector and matrix
    // values, none named as a plain parameter or as an array of another kind.
    bool IsInstanceable(const ShaderPropertySheet& sheet) const;
    // A new sheet (owned by the caller) with one uninitialised array of n elements per instanced
    // property, then the fade, world and inverse world arrays the shader declares.
    ShaderPropertySheet* AllocateInstanceData(uint32_t n) const;
    // Splits the instanced properties by whether the source sheet holds them (in the run of their
    // type), adding up the bytes one instance takes of each list.
    void FindProperties(dynamic_array<PropertyData>& found, size_t& foundBytes, dynamic_array<PropertyData>& missing,
                        size_t& missingBytes, const ShaderPropertySheet& source) const;
    // Draws the sheet's world matrices in chunks of maxInstances; nothing without them.
    void RenderInstances(const ShaderPropertySheet& source, const MeshBuffers& buffers, const DrawBuffersRange& range,
                         const ChannelAssigns& channels) const;

    // Follows the capabilities' instancing flag; false until they are first complete.
    static bool gInstancingEnabled;
    static void OnGraphicsCapsChanged();

    static uint32_t BytesPerInstance(PropertyType type);

    uint32_t maxInstances = 0;
    bool hasObjectToWorld = false;
    bool hasWorldToObject = false;
    bool hasLODFade = false;
    const ShaderPropertySheet* defaultProperties = nullptr; // not owned
    dynamic_array<Property> properties;                     // sorted by name, unique
    uint32_t propertyCount = 0;
    uint32_t bytesPerInstance = 0;

private:
    const Property* Find(int nameIndex) const;
};

// Fills count elements from first of the array at position with the default of the name (from the
// defaults sheet, else zero); type is the sheet's property type of the array (float, vector, matrix).
void FillInstanceDefaults(ShaderPropertySheet& sheet, int position, int type, size_t first, size_t count,
                          const ShaderPropertySheet* defaults, Lumivex::FastPropertyName name);

// The module's runtime initialise and clean-up pair: the capability callback in and out.
namespace InstancedPropInfoStatic
{
void RegisterCallback(void*);
void UnregisterCallback(void*);
} // namespace InstancedPropInfoStatic

class AABB;
class Matrix4x4f;
// The box around count copies of a mesh's local bounds, one per world matrix (its centre where the
// copies' box centres, its extents half its size). False, with bounds unchanged, for no matrices:
// there is nothing to enclose, and an empty box would carry infinities into culling.
bool CalculateInstancedMeshBounds(const AABB& localBounds, const Matrix4x4f* matrices, size_t count, AABB& bounds);
