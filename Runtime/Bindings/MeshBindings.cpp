// Internal calls of TavloEngine.Mesh: creation and state, one vertex channel at a time through
// managed arrays, index lists, blend-shape frames, skin and device buffers. The managed class makes
// most argument checks itself and asks for the messages below; this side checks what would let a
// script reach memory it does not own: an array's real length and element size against what is
// copied, and counts against the array they describe.
#include <cstring>
#include <string>

#include "Runtime/Bindings/BindingGroupCalls.h"
#include "Runtime/Bindings/BindingThis.h"
#include "Runtime/Bindings/TextureBindingSupport.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Strings/StringFormat.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/MeshCombiner.h"
#include "Runtime/Meshes/SharedMeshRenderingData.h"
#include "Runtime/Mono/InternalCallRegistration.h"
#include "Runtime/Mono/MonoStrings.h"
#include "Runtime/Mono/ScriptingBackend.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Mono/ScriptingList.h"
#include "Runtime/Mono/ScriptingWrapper.h"
#include "Runtime/Objects/PPtr.h"

namespace
{
// Indexed by shader channel number, so the order of the names must follow the ShaderChannel
// values. A channel added without a name here would leave a null entry, which would then be passed
// to a %s. ValidChannel has to come before any lookup.
const char* const kMeshComponentNamePluralForError[kShaderChannelCount] = {"vertices", "normals", "colors", "uv",
                                                                           "uv2",      "uv3",     "uv4",    "tangents"};

// Raises when the wrapper has no mesh behind it. Raising unwinds past destructors, so the calls
// below resolve self before they build a string, a list or a copy.
Mesh& Self(MonoObject* self)
{
    return ResolveEngineObjectOrRaise<Mesh>(self);
}

// The variant that does not raise: null for a null wrapper and for one whose cached pointer is
// null. The message calls use it because they must still print, and SelfOrRaiseNull uses it to
// raise a different exception than Self.
Mesh* MeshOrNull(MonoObject* wrapper)
{
    return wrapper != nullptr ? static_cast<Mesh*>(Scripting::GetCachedPtrFromScriptingWrapper(wrapper)) : nullptr;
}

// The bytes of one element of a managed array; 0 for null.
int ElementSizeOf(MonoArray* array)
{
    return array != nullptr
               ? scripting_array_element_size(scripting_object_get_class(reinterpret_cast<MonoObject*>(array)))
               : 0;
}

// The managed element a channel is read into: its class name and size; false for a dimension
// that names none.
bool ChannelElement(int channel, int type, int dimension, const char*& className, int& size)
{
    // For colours the dimension is ignored and the type decides: 0 is four floats, any other value
    // is four bytes. ExtractChannelInto and the colour case of the setter split on the same test,
    // and the three must agree or the size checked is not the size copied.
    if (channel == kShaderChannelColor)
    {
        className = type == 0 ? "Color" : "Color32";
        size = type == 0 ? int(sizeof(ColorRGBAf)) : int(sizeof(ColorRGBA32));
        return true;
    }
    static const char* const kVectors[] = {"Vector2", "Vector3", "Vector4"};
    // On false both outputs are left as they were, which is why callers start them at null and 0.
    if (dimension < 2 || dimension > 4)
        return false;
    // Dimension 3 picks entry 1, "Vector3", and a size of 3 * 4 = 12 bytes.
    className = kVectors[dimension - 2];
    size = dimension * int(sizeof(float));
    return true;
}

// Writes one element per vertex, tightly packed, from the start of destination. It checks nothing
// itself: the caller must have validated channel and dimension through ChannelElement and made
// sure there is room for the vertex count times that element size.
void ExtractChannelInto(const Mesh& mesh, int channel, int type, int dimension, void* destination)
{
    if (channel == kShaderChannelColor)
    {
        // Colours leave through overloads of their own because their managed form may be bytes,
        // while the path below writes floats only.
        if (type == 0)
            mesh.ExtractColorArray(static_cast<ColorRGBAf*>(destination));
        else
            mesh.ExtractColorArray(static_cast<ColorRGBA32*>(destination));
        return;
    }
    const uint32_t vertexCount = mesh.GetVertexCount();
    // Describes the managed array itself as vertex data with a single channel, so the general
    // channel copy writes straight into it without a buffer in between.
    VertexDataInfo single;
    ChannelFormatDimension format;
    format.format = kChannelFormatFloat;
    format.dimension = uint8_t(dimension);
    // The destination is laid out as floats of the dimension asked for, whatever layout the mesh
    // keeps the channel in.
    single.SetAsSingleChannel(destination, vertexCount, ShaderChannel(channel), format);
    // A mesh without the channel gives zeros, so an array the caller reuses does not keep values
    // from an earlier read. For 100 vertices of dimension 2 that clears 100 * 2 * 4 = 800 bytes;
    // the factors are widened to size_t before they are multiplied.
    if (mesh.GetVertexData().HasChannel(ShaderChannel(channel)))
        CopyVertexDataChannels(vertexCount, 1u << channel, mesh.GetVertexData(), single);
    else
        memset(destination, 0, size_t(vertexCount) * size_t(dimension) * sizeof(float));
}

// Guards the lookups in the name table and the shift that makes a channel mask, neither of which
// is defined for a number outside the range.
bool ValidChannel(int channel)
{
    return channel >= 0 && channel < kShaderChannelCount;
}

// ---- creation and state

void Mesh_Internal_Create(MonoObject* wrapper)
{
    // The new object is reset first and then tied to the wrapper, so that Self can find it from
    // there on; waking it as a script-made object comes last, when the link already exists.
    Mesh* mesh = static_cast<Mesh*>(Object::Produce(TypeOf<Mesh>(), 0, kMemBaseObject, kCreateObjectDefault));
    mesh->Reset();
    Scripting::ConnectScriptingWrapperToObject(wrapper, mesh);
    mesh->AwakeFromLoad(kAwakeFromScriptCreation);
}

void Mesh_Clear(MonoObject* self, bool keepVertexLayout)
{
    Self(self).Clear(keepVertexLayout);
}
bool Mesh_get_isReadable(MonoObject* self)
{
    return Self(self).CanAccessFromScript();
}
bool Mesh_get_canAccess(MonoObject* self)
{
    // Gives the same answer as get_isReadable: both managed names rest on one test.
    return Self(self).CanAccessFromScript();
}
int Mesh_get_vertexCount(MonoObject* self)
{
    return int(Self(self).GetVertexCount());
}
int Mesh_get_subMeshCount(MonoObject* self)
{
    return int(Self(self).GetSubMeshCount());
}
void Mesh_set_subMeshCount(MonoObject* self, int count)
{
    // Tested before the cast, which would turn -1 into 4294967295 sub-meshes. It also comes before
    // Self, so a negative count is logged even when the wrapper has no mesh.
    if (count < 0)
    {
        ErrorString("subMeshCount can't be set to negative value");
        return;
    }
    Self(self).SetSubMeshCount(uint32_t(count), true);
}
// The box is too large for a plain return value, so it goes through the pointer the managed side
// passes, which must not be null.
void Mesh_INTERNAL_get_bounds(MonoObject* self, AABB* out)
{
    *out = Self(self).GetBounds();
}
void Mesh_INTERNAL_set_bounds(MonoObject* self, const AABB* bounds)
{
    Self(self).SetBounds(*bounds);
}
void Mesh_RecalculateBounds(MonoObject* self)
{
    Mesh& mesh = Self(self);
    // Without script access the mesh keeps its old bounds and the refusal is logged against its
    // instance identifier, so the message can be traced to the object. MarkDynamic and
    // UploadMeshData apply the same test but say nothing.
    if (mesh.CanAccessFromScript())
        mesh.RecalculateBounds();
    else
        ErrorStringObject(Format("Not allowed to call RecalculateBounds() on mesh '%s'", mesh.GetName()).c_str(),
                          mesh.GetInstanceID());
}
void Mesh_RecalculateNormals(MonoObject* self)
{
    Mesh& mesh = Self(self);
    // Same gate as for the bounds: a refused call changes no normals and logs the mesh's name.
    if (mesh.CanAccessFromScript())
        mesh.RecalculateNormals();
    else
        ErrorStringObject(Format("Not allowed to call RecalculateNormals() on mesh '%s'", mesh.GetName()).c_str(),
                          mesh.GetInstanceID());
}
void Mesh_Optimize(MonoObject* self)
{
    // Changes nothing in the mesh; what remains of the call is the raise for a wrapper without
    // one.
    Self(self);
}
void Mesh_MarkDynamic(MonoObject* self)
{
    Mesh& mesh = Self(self);
    // A mesh closed to scripts is passed over in silence, with no error and no exception.
    if (mesh.CanAccessFromScript())
        mesh.MarkDynamic();
}
void Mesh_UploadMeshData(MonoObject* self, bool markNoLongerReadable)
{
    Mesh& mesh = Self(self);
    // Silent as well when access is refused, and then the markNoLongerReadable request is dropped
    // along with the upload.
    if (mesh.CanAccessFromScript())
        mesh.UploadMeshData(markNoLongerReadable);
}

// Managed CombineInstance: mesh instance identifier, sub-mesh index, transform.
struct ScriptingCombineInstance
{
    // The source mesh comes as a number and not as a reference, so CombineMeshes has to look it
    // up; 0 stands for no mesh.
    int32_t meshInstanceID;
    int32_t subMeshIndex;
    float transform[16];
};
// The records are read in place from the managed array, so the layouts must match byte for byte: 4
// + 4 + 16 * 4 = 72. A field added on one side only would shift every record after the first.
static_assert(sizeof(ScriptingCombineInstance) == 72, "the managed record's size");

void Mesh_CombineMeshes(MonoObject* self, MonoArray* combine, bool mergeSubMeshes, bool useMatrices)
{
    // Self is resolved before the list is built: raising for it must not leave the list behind.
    Mesh& mesh = Self(self);
    const uint32_t count = scripting_array_length_safe(combine);
    // An array of other records is refused in silence. The size is tested only when there are
    // elements, so an empty list still goes on and combines zero parts.
    if (count != 0 && ElementSizeOf(combine) != int(sizeof(ScriptingCombineInstance)))
        return;
    CombineInstances parts(kMemTempAlloc);
    // All parts are created up front and then filled by index, so a part's position equals that of
    // its managed record.
    parts.resize_initialized(count);
    for (uint32_t i = 0; i < count; ++i)
    {
        const ScriptingCombineInstance& element = ScriptArrayElements<ScriptingCombineInstance>(combine)[i];
        // The matrix is copied whether or not useMatrices is set; the flag is only handed on to
        // CombineMeshes.
        parts[i].transform = Matrix4x4f(element.transform);
        parts[i].subMeshIndex = element.subMeshIndex;
        // A record without a mesh keeps its place with a null pointer rather than being dropped,
        // so the parts stay in step with the array the script gave.
        parts[i].mesh = element.meshInstanceID != 0 ? static_cast<Mesh*>(PPtr<Mesh>(element.meshInstanceID)) : nullptr;
    }
    CombineMeshes(parts, mesh, mergeSubMeshes, useMatrices);
}

// ---- vertex channels

void Mesh_SetArrayForChannelImpl(MonoObject* self, int channel, int type, int dimension, MonoArray* values, int count)
{
    Mesh& mesh = Self(self);
    // Must come before anything else uses the channel, because the error message below indexes the
    // name table with it.
    if (!ValidChannel(channel))
        return;
    const char* className = nullptr;
    int elementSize = 0;
    const bool known = ChannelElement(channel, type, dimension, className, elementSize);
    // A count beyond the array, or an array of another element, would read past the managed memory.
    const uint32_t length = scripting_array_length_safe(values);
    // The count is separate from the length so that an array with spare room can be given: 8 slots
    // with a count of 5 pass and the last 3 are not read, while a count of 9 is refused. A refusal
    // leaves the channel as it was.
    if (values != nullptr && (count < 0 || uint32_t(count) > length || (known && ElementSizeOf(values) != elementSize)))
    {
        ErrorStringObject(Format("Mesh.%s: an array of %u elements cannot give %d",
                                 kMeshComponentNamePluralForError[channel], length, count)
                              .c_str(),
                          mesh.GetInstanceID());
        return;
    }
    // With a null array the count is ignored, and the setter gets a null pointer and zero
    // elements.
    const uint32_t n = values != nullptr ? uint32_t(count) : 0u;
    // No element address is taken for an empty array, since it has no element 0.
    void* first = values != nullptr && n != 0 ? scripting_array_element_ptr(values, 0, elementSize) : nullptr;
    switch (channel)
    {
    case kShaderChannelVertex:
        mesh.SetVertices(static_cast<const Vector3f*>(first), n);
        break;
    case kShaderChannelNormal:
        mesh.SetNormals(static_cast<const Vector3f*>(first), n);
        break;
    case kShaderChannelTangent:
        mesh.SetTangents(static_cast<const Vector4f*>(first), n);
        break;
    case kShaderChannelColor:
        // Must split on type exactly as ChannelElement does, or 4-byte colours would be read as
        // 16-byte ones.
        if (type != 0)
            mesh.SetColors(static_cast<const ColorRGBA32*>(first), n);
        else
            mesh.SetColors(static_cast<const ColorRGBAf*>(first), n);
        break;
    // What remains are the texture coordinates. They have no fixed vector type, so a dimension
    // outside 2 to 4 has no meaning here and is dropped without a message.
    default:
        if (!known)
            return;
        // Channels are turned into set numbers from 0: the first texture coordinate channel gives
        // 0, the next one 1. The pointer is to plain floats, so the dimension tells how many
        // belong to a vertex, and n counts vertices, not floats.
        mesh.SetUv(channel - kShaderChannelTexCoord0, static_cast<const float*>(first), dimension, n);
        break;
    }
}

// Makes an array of exactly one element per vertex and fills it through ExtractChannelInto. A bad
// channel or dimension gives null, while a mesh without vertices gives an empty array, so the two
// cases can be told apart.
MonoArray* Mesh_GetAllocArrayFromChannelImpl(MonoObject* self, int channel, int type, int dimension)
{
    Mesh& mesh = Self(self);
    const char* className = nullptr;
    int elementSize = 0;
    if (!ValidChannel(channel) || !ChannelElement(channel, type, dimension, className, elementSize))
        return nullptr;
    const uint32_t vertexCount = mesh.GetVertexCount();
    MonoArray* values = NewEngineValueArray(className, elementSize, vertexCount);
    // Skipped for an empty mesh because the new array then has no first element to point at.
    if (vertexCount != 0)
        ExtractChannelInto(mesh, channel, type, dimension, scripting_array_element_ptr(values, 0, elementSize));
    return values;
}

// Same read as the allocating call, but into an array the caller owns, so the array has to prove
// its size first. Every refusal is silent.
void Mesh_GetArrayFromChannelImpl(MonoObject* self, int channel, int type, int dimension, MonoArray* values)
{
    Mesh& mesh = Self(self);
    const char* className = nullptr;
    int elementSize = 0;
    if (!ValidChannel(channel) || !ChannelElement(channel, type, dimension, className, elementSize))
        return;
    const uint32_t vertexCount = mesh.GetVertexCount();
    // The caller's array must hold every vertex, in elements of the size asked for: a shorter or
    // narrower one is left untouched rather than written past its end.
    if (vertexCount == 0 || scripting_array_length_safe(values) < vertexCount || ElementSizeOf(values) != elementSize)
        return;
    // Writes only the first vertexCount elements: with 100 vertices and 120 slots, the last 20
    // keep what they held.
    ExtractChannelInto(mesh, channel, type, dimension, scripting_array_element_ptr(values, 0, elementSize));
}

bool Mesh_HasChannel(MonoObject* self, int channel)
{
    Mesh& mesh = Self(self);
    if (!ValidChannel(channel))
        return false;
    // A dimension of 0 marks a channel the mesh does not store. Reading such a channel still works
    // and gives zeros, so a script needs this call to tell missing data from real zeros.
    return mesh.GetVertexData().GetChannel(channel).dimension != 0;
}

void Mesh_ResizeList(MonoObject* list, int size)
{
    Scripting::SetListCount(list, size);
}

// Hands out the list's item array and drops the count that comes with it. The caller must take the
// count from the list itself, as the array alone does not tell how much of it is in use.
MonoArray* Mesh_ExtractArrayFromList(MonoObject* list)
{
    MonoArray* items = nullptr;
    int count = 0;
    Scripting::GetListItems(list, items, count);
    return items;
}

// ---- indices

MonoArray* IntArrayOf(const dynamic_array<uint32_t>& values)
{
    // An empty input gives an empty managed array, never null.
    MonoArray* array = NewIntArray(values.size());
    // The bits are copied unchanged from unsigned to signed, so an index above 2147483647 would
    // appear negative to the script.
    if (!values.empty())
        memcpy(ScriptArrayElements<int32_t>(array), values.data(), values.size() * sizeof(uint32_t));
    return array;
}

MonoArray* Mesh_GetTrianglesImpl(MonoObject* self, int subMesh)
{
    Mesh& mesh = Self(self);
    // Declared outside the block so that the temporary index list is released before the function
    // returns, while the managed array outlives it.
    MonoArray* result = nullptr;
    {
        dynamic_array<uint32_t> triangles(kMemTempAlloc);
        // -1 asks for the triangles without naming a sub-mesh. Any other negative number matches
        // neither branch and ends as an empty array.
        if (subMesh == -1)
            mesh.GetTriangles(triangles);
        else if (subMesh >= 0)
            mesh.GetTriangles(triangles, uint32_t(subMesh));
        result = IntArrayOf(triangles);
    }
    return result;
}

MonoArray* Mesh_GetIndicesImpl(MonoObject* self, int subMesh)
{
    Mesh& mesh = Self(self);
    MonoArray* result = nullptr;
    {
        dynamic_array<uint32_t> indices(kMemTempAlloc);
        // Here -1 has no special meaning, unlike in GetTrianglesImpl: every negative number gives
        // an empty array.
        if (subMesh >= 0)
            mesh.GetIndices(indices, uint32_t(subMesh));
        result = IntArrayOf(indices);
    }
    return result;
}

// Shared by the triangle and the index setter, which differ only in the topology they pass; this
// is also why the messages speak of triangles in both cases.
void SetMeshIndices(Mesh& mesh, int subMesh, int topology, MonoArray* indices, int count, bool calculateBounds)
{
    const uint32_t length = scripting_array_length_safe(indices);
    // Checked before the sub-meshes are touched, so a refused count does not cost the mesh its
    // existing split. A count below the length is fine and uses the front of the array.
    if (count < 0 || uint32_t(count) > length)
    {
        ErrorStringObject(
            Format("Failed setting triangles. An array of %u indices cannot give %d", length, count).c_str(),
            mesh.GetInstanceID());
        return;
    }
    // -1 replaces the whole index data: a mesh with 3 sub-meshes is cut down to 1, and the new
    // indices then go into sub-mesh 0.
    if (subMesh == -1)
    {
        mesh.SetSubMeshCount(1, true);
        subMesh = 0;
    }
    // -1 has become 0 above, so this catches -2 and below, which the cast to unsigned would turn
    // into huge indices.
    if (subMesh < 0)
    {
        ErrorStringObject("Failed setting triangles. Submesh index is out of bounds.", mesh.GetInstanceID());
        return;
    }
    // Managed ints are read as unsigned in place. For a count of 0 the array may be null, so its
    // elements are not addressed.
    const uint32_t* first = count != 0 ? ScriptArrayElements<uint32_t>(indices) : nullptr;
    mesh.SetIndices(first, uint32_t(count), uint32_t(subMesh), GfxPrimitiveType(topology), calculateBounds);
}

void Mesh_SetTrianglesImpl(MonoObject* self, int subMesh, MonoArray* triangles, int count, bool calculateBounds)
{
    // Self is resolved before any argument is looked at, so a dead wrapper raises even when the
    // count is wrong too.
    SetMeshIndices(Self(self), subMesh, kPrimitiveTriangles, triangles, count, calculateBounds);
}

void Mesh_SetIndicesImpl(MonoObject* self, int subMesh, int topology, MonoArray* indices, int count,
                         bool calculateBounds)
{
    SetMeshIndices(Self(self), subMesh, topology, indices, count, calculateBounds);
}

int Mesh_GetTopology(MonoObject* self, int subMesh)
{
    Mesh& mesh = Self(self);
    // The negative test has to come first, because the cast would make -1 a large number. After a
    // failure the result is 0 and the logged error is what tells it apart.
    if (subMesh < 0 || uint32_t(subMesh) >= mesh.GetSubMeshCount())
    {
        ErrorStringObject("Failed getting topology. Submesh index is out of bounds.", mesh.GetInstanceID());
        return 0;
    }
    return int(mesh.GetSubMesh(uint32_t(subMesh)).topology);
}

// ---- blend shapes

int Mesh_get_blendShapeCount(MonoObject* self)
{
    // Counts the named shapes, not their frames: one shape with three frames counts as 1.
    return int(Self(self).GetBlendShapeData().channels.size());
}

void Mesh_ClearBlendShapes(MonoObject* self)
{
    Mesh& mesh = Self(self);
    // The swap leaves the mesh with no shapes and this local with the old ones, which are freed
    // when it goes out of scope.
    BlendShapeData empty;
    mesh.SwapBlendShapeData(empty);
}

// The reference points into the mesh's own data and holds only until the blend shapes are swapped.
// The code relies on the raise not returning: execution must not reach the index below it with a
// bad value.
const BlendShapeChannel& ChannelOrRaise(const Mesh& mesh, int index)
{
    const BlendShapeData& data = mesh.GetBlendShapeData();
    if (index < 0 || size_t(index) >= data.channels.size())
        Scripting::RaiseArgumentException("Blend shape index out of range.");
    return data.channels[size_t(index)];
}

// Turns a frame number within one shape into an index into the flat arrays that hold the frames of
// all shapes. A shape that starts at 3 and has 2 frames maps frame 1 to 4; frame 2 is refused, as
// 5 would belong to the next shape.
int FrameOrRaise(const Mesh& mesh, int index, int frame)
{
    const BlendShapeChannel& channel = ChannelOrRaise(mesh, index);
    if (frame < 0 || frame >= channel.frameCount)
        Scripting::RaiseArgumentException("Blend shape frame index out of range.");
    const size_t shape = size_t(channel.frameIndex) + size_t(frame);
    // The result is used on shapes by one caller and on fullWeights by another, so it must lie
    // inside both, even if a channel record claims more frames than the arrays hold.
    if (shape >= mesh.GetBlendShapeData().shapes.size() || shape >= mesh.GetBlendShapeData().fullWeights.size())
        Scripting::RaiseArgumentException("Blend shape frame index out of range.");
    return int(shape);
}

MonoString* Mesh_GetBlendShapeName(MonoObject* self, int index)
{
    const Mesh& mesh = Self(self);
    return MonoStringNew(ChannelOrRaise(mesh, index).name.c_str());
}

int Mesh_GetBlendShapeFrameCount(MonoObject* self, int index)
{
    const Mesh& mesh = Self(self);
    return ChannelOrRaise(mesh, index).frameCount;
}

float Mesh_GetBlendShapeFrameWeight(MonoObject* self, int index, int frame)
{
    const Mesh& mesh = Self(self);
    // FrameOrRaise has already tested the index against fullWeights, so no further check is needed
    // here.
    return mesh.GetBlendShapeData().fullWeights[size_t(FrameOrRaise(mesh, index, frame))];
}

// A null array passes only when it is optional. Any other must have exactly one element per
// vertex, not just enough, and elements of 12 bytes, which is three floats; for a mesh without
// vertices the element size does not matter.
bool Vector3ArrayMatches(MonoArray* array, uint32_t vertexCount, bool required)
{
    if (array == nullptr)
        return !required && true;
    return scripting_array_length(array) == vertexCount && (vertexCount == 0 || ElementSizeOf(array) == 12);
}

// Gives null both for a missing and for an empty array, so the blend-shape functions see one form
// of "not given".
Vector3f* Vector3Elements(MonoArray* array)
{
    return array != nullptr && scripting_array_length(array) != 0 ? ScriptArrayElements<Vector3f>(array) : nullptr;
}

void Mesh_GetBlendShapeFrameVertices(MonoObject* self, int index, int frame, MonoArray* vertices, MonoArray* normals,
                                     MonoArray* tangents)
{
    const Mesh& mesh = Self(self);
    // Comes before the array checks, so a bad shape or frame index is the error reported when both
    // are wrong.
    const int shape = FrameOrRaise(mesh, index, frame);
    const uint32_t vertexCount = mesh.GetVertexCount();
    // The vertex array may be null only when the mesh has no vertices; normals and tangents may be
    // left out at any time.
    const bool verticesMatch =
        vertices != nullptr ? Vector3ArrayMatches(vertices, vertexCount, true) : vertexCount == 0;
    if (!verticesMatch || !Vector3ArrayMatches(normals, vertexCount, false) ||
        !Vector3ArrayMatches(tangents, vertexCount, false))
        Scripting::RaiseArgumentException(
            "GetBlendShapeFrameVertices() output arrays size must match mesh vertex count");
    // The arguments are still checked for an empty mesh, so wrong indices raise there too; only
    // the copying is skipped.
    if (vertexCount == 0)
        return;
    const BlendShapeData& data = mesh.GetBlendShapeData();
    // The shape record says which part of the shared vertex list belongs to this frame; the three
    // outputs are full arrays with one entry per vertex.
    GetBlendShapeVertices(Vector3Elements(vertices), Vector3Elements(normals), Vector3Elements(tangents), data.vertices,
                          data.shapes[size_t(shape)], vertexCount);
}

// The reason travels back as a value because AddBlendShapeFrame holds a copy of the shapes that a
// raise from inside it would leak.
enum AddFrameRefusal
{
    kAddFrameAccepted = 0,
    kAddFrameNameExists,
    kAddFrameWeightNotGreater,
};

// The frame goes into a copy of the shapes that replaces them only once every test passed.
AddFrameRefusal AddBlendShapeFrame(Mesh& mesh, const std::string& name, float weight, MonoArray* vertices,
                                   MonoArray* normals, MonoArray* tangents)
{
    const uint32_t vertexCount = mesh.GetVertexCount();
    // A full copy, so each early return below leaves the mesh exactly as it was; the price is that
    // adding a frame costs time and memory for all the shapes already there.
    BlendShapeData data(mesh.GetBlendShapeData());
    const size_t channelCount = data.channels.size();
    size_t channelIndex = 0;
    int frameIndex = 0;
    int firstFrame = 0;
    int frameCount = 1;
    // The first shape of a mesh uses the starting values above: channel 0, frame 0, one frame.
    if (channelCount == 0)
    {
        data.channels.resize_initialized(1);
    }
    else
    {
        // Negative when no shape has this name.
        const int found = GetChannelIndex(data, name.c_str());
        // A reference into data.channels, so its fields must be read before the list is resized
        // below, which may move the elements.
        const BlendShapeChannel& last = data.channels[channelCount - 1];
        // Only the last shape can take more frames. The frames of a shape lie side by side in the
        // flat arrays, and an earlier shape has the frames of the next one right behind it.
        if (found >= 0 && size_t(found) < channelCount - 1)
            return kAddFrameNameExists;
        // A new name starts a shape right after the last frame in use: if the last shape starts at
        // 3 and has 2 frames, the new one starts at 5 with a count of 1.
        if (found < 0)
        {
            channelIndex = channelCount;
            frameIndex = last.frameIndex + last.frameCount;
            firstFrame = frameIndex;
            data.channels.resize_initialized(channelCount + 1);
        }
        else
        {
            channelIndex = channelCount - 1;
            frameIndex = last.frameIndex + last.frameCount;
            // The frame just before the new one is the shape's last, and its weight must be
            // strictly smaller: after 50, another 50 is refused and 100 is accepted. Written as a
            // negated "less than", the test also refuses a weight that is not a number.
            if (frameIndex <= 0 || size_t(frameIndex - 1) >= data.fullWeights.size() ||
                !(data.fullWeights[size_t(frameIndex - 1)] < weight))
                return kAddFrameWeightNotGreater;
            // The shape keeps its start and grows by one: start 3 with 2 frames becomes start 3
            // with 3 frames, the new one at index 5.
            firstFrame = last.frameIndex;
            frameCount = last.frameCount + 1;
        }
    }
    // Both lists are sized to end with the new frame, so they stay equally long: frame index 5
    // gives 6 entries in each. This must come before the writes to that index.
    data.shapes.resize_initialized(size_t(frameIndex) + 1);
    data.fullWeights.resize_initialized(size_t(frameIndex) + 1);
    SetBlendShapeVertices(Vector3Elements(vertices), Vector3Elements(normals), Vector3Elements(tangents), data.vertices,
                          data.shapes[size_t(frameIndex)], vertexCount);
    data.fullWeights[size_t(frameIndex)] = weight;
    // Done for new and extended shapes alike: the record is rewritten whole with its name, start
    // and frame count.
    InitializeChannel(name.c_str(), firstFrame, frameCount, data.channels[channelIndex]);
    // The only change made to the mesh. The local copy holds the old shapes afterwards and frees
    // them on return.
    mesh.SwapBlendShapeData(data);
    return kAddFrameAccepted;
}

void Mesh_AddBlendShapeFrame(MonoObject* self, MonoString* shapeName, float weight, MonoArray* vertices,
                             MonoArray* normals, MonoArray* tangents)
{
    // Resolved before the name is converted, since a raise after that would skip the string's
    // destructor.
    Mesh& mesh = Self(self);
    const uint32_t vertexCount = mesh.GetVertexCount();
    // Same rule as for reading a frame back. It runs here and not in AddBlendShapeFrame, at a
    // point where nothing needs destroying, so it can raise directly.
    const bool verticesMatch =
        vertices != nullptr ? Vector3ArrayMatches(vertices, vertexCount, true) : vertexCount == 0;
    if (!verticesMatch || !Vector3ArrayMatches(normals, vertexCount, false) ||
        !Vector3ArrayMatches(tangents, vertexCount, false))
        Scripting::RaiseArgumentException("AddBlendShape() input arrays size must match mesh vertex count");
    // Lives outside the block so that the outcome survives the string and the copied shapes.
    AddFrameRefusal refusal = kAddFrameAccepted;
    {
        const std::string name = MonoStringToCpp(shapeName);
        refusal = AddBlendShapeFrame(mesh, name, weight, vertices, normals, tangents);
    }
    // Raised only once the name and the copy are gone: raising unwinds past their destructors.
    if (refusal == kAddFrameNameExists)
        Scripting::RaiseArgumentException("Blend shape name already exists");
    if (refusal == kAddFrameWeightNotGreater)
        Scripting::RaiseArgumentException("Blend shape frame weight must be greather than previous frame weight");
}

// Never raises for an unknown name: the negative result of the lookup goes back to the script,
// unlike the calls that take an index.
int Mesh_GetBlendShapeIndex(MonoObject* self, MonoString* shapeName)
{
    const Mesh& mesh = Self(self);
    const std::string name = MonoStringToCpp(shapeName);
    return GetChannelIndex(mesh.GetBlendShapeData(), name.c_str());
}

// ---- skin and device buffers

MonoArray* Mesh_get_boneWeights(MonoObject* self)
{
    const Mesh& mesh = Self(self);
    const dynamic_array<BoneInfluence>& skin = mesh.GetSharedMeshData().m_Skinning.m_Skin;
    // A mesh without skin gives an empty array; otherwise there is one entry per vertex, whatever
    // the length of the stored skin.
    const uint32_t count = skin.empty() ? 0u : mesh.GetVertexCount();
    MonoArray* weights = NewEngineValueArray("BoneWeight", int(sizeof(BoneInfluence)), count);
    // The shorter length wins, so neither side is overrun: with 100 vertices and 80 stored
    // influences, 80 are copied and the last 20 entries stay as the new array had them.
    const size_t copied = count < skin.size() ? count : skin.size();
    if (copied != 0)
        memcpy(ScriptArrayElements<BoneInfluence>(weights), skin.data(), copied * sizeof(BoneInfluence));
    return weights;
}

void Mesh_set_boneWeights(MonoObject* self, MonoArray* weights)
{
    Mesh& mesh = Self(self);
    const uint32_t length = scripting_array_length_safe(weights);
    // Elements of another size would be read with the wrong stride, so the call returns and the
    // skin stays as it was. A null or empty array skips the test and reaches the mesh as a null
    // pointer with length 0.
    if (length != 0 && ElementSizeOf(weights) != int(sizeof(BoneInfluence)))
        return;
    mesh.SetBoneWeights(length != 0 ? ScriptArrayElements<BoneInfluence>(weights) : nullptr, length);
}

MonoArray* Mesh_get_bindposes(MonoObject* self)
{
    const Mesh& mesh = Self(self);
    const dynamic_array<Matrix4x4f>& poses = mesh.GetSharedMeshData().m_Skinning.m_BindPose;
    MonoArray* result = NewEngineValueArray("Matrix4x4", int(sizeof(Matrix4x4f)), poses.size());
    // Copied as bytes, which puts no demand on the alignment of the managed elements; reading or
    // writing them as Matrix4x4f in place would.
    if (!poses.empty())
        memcpy(scripting_array_element_ptr(result, 0, int(sizeof(Matrix4x4f))), poses.data(),
               poses.size() * sizeof(Matrix4x4f));
    return result;
}

void Mesh_set_bindposes(MonoObject* self, MonoArray* poses)
{
    Mesh& mesh = Self(self);
    const uint32_t length = scripting_array_length_safe(poses);
    // Refused before the copy is made, because the copy takes its byte count from the native
    // matrix size.
    if (length != 0 && ElementSizeOf(poses) != int(sizeof(Matrix4x4f)))
        return;
    // The managed heap keeps matrices 8-byte aligned only: copied out before the mesh reads them.
    dynamic_array<Matrix4x4f> copy(kMemTempAlloc);
    // Left uninitialized because the copy below overwrites every matrix.
    copy.resize_uninitialized(length);
    if (length != 0)
        memcpy(static_cast<void*>(copy.data()), scripting_array_element_ptr(poses, 0, int(sizeof(Matrix4x4f))),
               length * sizeof(Matrix4x4f));
    mesh.SetBindPoses(copy.data(), length);
}

// Self for the device buffer calls: a missing mesh raises a null exception instead of whatever
// ResolveEngineObjectOrRaise raises.
Mesh& SelfOrRaiseNull(MonoObject* self)
{
    Mesh* mesh = MeshOrNull(self);
    if (mesh == nullptr)
        Scripting::RaiseNullException("(null)");
    return *mesh;
}

// Counts the streams from 0 up to the first one without a buffer. Streams 0 and 1 filled give 2;
// with 0 and 2 filled the result is 1, as the gap ends the count. Each index below the result
// therefore has a buffer.
int VertexBufferCount(const Mesh& mesh)
{
    const SharedMeshRenderingData& rendering = mesh.GetSharedMeshRenderingData();
    int count = 0;
    while (count < kMaxVertexStreams && rendering.m_VertexStreams[count].buffer != nullptr)
        ++count;
    return count;
}

int Mesh_get_vertexBufferCount(MonoObject* self)
{
    return VertexBufferCount(SelfOrRaiseNull(self));
}

void Mesh_INTERNAL_CALL_GetNativeVertexBufferPtr(MonoObject* self, int index, intptr_t* out)
{
    const Mesh& mesh = SelfOrRaiseNull(self);
    const int count = VertexBufferCount(mesh);
    // Uses the same count that the script can read, so the indices accepted are exactly 0 to count
    // - 1. A mesh without vertex buffers refuses every index.
    if (index < 0 || index >= count)
        Scripting::RaiseMonoException("Invalid buffer index - got %i, should be [0,%i)", index, count);
    // Not null, because VertexBufferCount stops before the first empty stream. The script receives
    // 0 when there is no graphics device to ask.
    GfxBuffer* buffer = mesh.GetSharedMeshRenderingData().m_VertexStreams[index].buffer;
    *out = IsGfxDevice() ? GetGfxDevice().GetNativeVertexBufferPointer(buffer) : 0;
}

// There is one index buffer per mesh, so no index is needed; as for vertex buffers, the result is
// 0 without a graphics device.
void Mesh_INTERNAL_CALL_GetNativeIndexBufferPtr(MonoObject* self, intptr_t* out)
{
    const Mesh& mesh = SelfOrRaiseNull(self);
    GfxBuffer* buffer = mesh.GetSharedMeshRenderingData().m_IndexBuffer;
    *out = IsGfxDevice() ? GetGfxDevice().GetNativeIndexBufferPointer(buffer) : 0;
}

// ---- messages the managed class asks for

// The messages never raise: a null or destroyed self gives an empty name and no context object.
int ContextOf(MonoObject* self)
{
    Mesh* mesh = MeshOrNull(self);
    return mesh != nullptr ? mesh->GetInstanceID() : 0;
}

// The name is not copied: the pointer belongs to the mesh, so it is meant for use at once, as in
// the Format calls below.
const char* NameOf(MonoObject* self)
{
    Mesh* mesh = MeshOrNull(self);
    return mesh != nullptr ? mesh->GetName() : "";
}

void Mesh_PrintErrorCantAccessMesh(MonoObject* self, int channel)
{
    // An invalid channel leaves the word empty rather than reading outside the table, so the
    // message is still printed.
    const char* component = ValidChannel(channel) ? kMeshComponentNamePluralForError[channel] : "";
    ErrorStringObject(Format("Not allowed to access %s on mesh '%s'", component, NameOf(self)).c_str(),
                      ContextOf(self));
}

void Mesh_PrintErrorCantAccessMeshForIndices(MonoObject* self)
{
    ErrorStringObject(Format("Not allowed to access triangles/indices on mesh '%s'", NameOf(self)).c_str(),
                      ContextOf(self));
}

void Mesh_PrintErrorBadSubmeshIndexTriangles(MonoObject* self)
{
    // The text is fixed and needs no name, so the mesh is told only through the context object.
    ErrorStringObject("Failed getting triangles. Submesh index is out of bounds.", ContextOf(self));
}

void Mesh_PrintErrorBadSubmeshIndexIndices(MonoObject* self)
{
    ErrorStringObject("Failed getting indices. Submesh index is out of bounds.", ContextOf(self));
}

// Paired with s_Mesh_IcallFuncs by position, and both lists end in null. An entry added, removed
// or moved here needs the same change there, or every later name is bound to the wrong function.
const char* const s_Mesh_IcallNames[] = {"TavloEngine.Mesh::Internal_Create",
                                         "TavloEngine.Mesh::Clear",
                                         "TavloEngine.Mesh::get_isReadable",
                                         "TavloEngine.Mesh::get_canAccess",
                                         "TavloEngine.Mesh::get_vertexCount",
                                         "TavloEngine.Mesh::get_subMeshCount",
                                         "TavloEngine.Mesh::set_subMeshCount",
                                         "TavloEngine.Mesh::INTERNAL_get_bounds",
                                         "TavloEngine.Mesh::INTERNAL_set_bounds",
                                         "TavloEngine.Mesh::RecalculateBounds",
                                         "TavloEngine.Mesh::RecalculateNormals",
                                         "TavloEngine.Mesh::Optimize",
                                         "TavloEngine.Mesh::MarkDynamic",
                                         "TavloEngine.Mesh::UploadMeshData",
                                         "TavloEngine.Mesh::CombineMeshes",
                                         "TavloEngine.Mesh::SetArrayForChannelImpl",
                                         "TavloEngine.Mesh::GetAllocArrayFromChannelImpl",
                                         "TavloEngine.Mesh::GetArrayFromChannelImpl",
                                         "TavloEngine.Mesh::HasChannel",
                                         "TavloEngine.Mesh::ResizeList",
                                         "TavloEngine.Mesh::ExtractArrayFromList",
                                         "TavloEngine.Mesh::GetTrianglesImpl",
                                         "TavloEngine.Mesh::GetIndicesImpl",
                                         "TavloEngine.Mesh::SetTrianglesImpl",
                                         "TavloEngine.Mesh::SetIndicesImpl",
                                         "TavloEngine.Mesh::GetTopology",
                                         "TavloEngine.Mesh::get_blendShapeCount",
                                         "TavloEngine.Mesh::ClearBlendShapes",
                                         "TavloEngine.Mesh::GetBlendShapeName",
                                         "TavloEngine.Mesh::GetBlendShapeFrameCount",
                                         "TavloEngine.Mesh::GetBlendShapeFrameWeight",
                                         "TavloEngine.Mesh::GetBlendShapeFrameVertices",
                                         "TavloEngine.Mesh::AddBlendShapeFrame",
                                         "TavloEngine.Mesh::GetBlendShapeIndex",
                                         "TavloEngine.Mesh::get_boneWeights",
                                         "TavloEngine.Mesh::set_boneWeights",
                                         "TavloEngine.Mesh::get_bindposes",
                                         "TavloEngine.Mesh::set_bindposes",
                                         "TavloEngine.Mesh::get_vertexBufferCount",
                                         "TavloEngine.Mesh::INTERNAL_CALL_GetNativeVertexBufferPtr",
                                         "TavloEngine.Mesh::INTERNAL_CALL_GetNativeIndexBufferPtr",
                                         "TavloEngine.Mesh::PrintErrorCantAccessMesh",
                                         "TavloEngine.Mesh::PrintErrorCantAccessMeshForIndices",
                                         "TavloEngine.Mesh::PrintErrorBadSubmeshIndexTriangles",
                                         "TavloEngine.Mesh::PrintErrorBadSubmeshIndexIndices",
                                         nullptr};

// The casts to a plain pointer remove the signatures, so the compiler cannot notice a wrong
// pairing or a parameter list that differs from the managed declaration.
const void* const s_Mesh_IcallFuncs[] = {reinterpret_cast<const void*>(&Mesh_Internal_Create),
                                         reinterpret_cast<const void*>(&Mesh_Clear),
                                         reinterpret_cast<const void*>(&Mesh_get_isReadable),
                                         reinterpret_cast<const void*>(&Mesh_get_canAccess),
                                         reinterpret_cast<const void*>(&Mesh_get_vertexCount),
                                         reinterpret_cast<const void*>(&Mesh_get_subMeshCount),
                                         reinterpret_cast<const void*>(&Mesh_set_subMeshCount),
                                         reinterpret_cast<const void*>(&Mesh_INTERNAL_get_bounds),
                                         reinterpret_cast<const void*>(&Mesh_INTERNAL_set_bounds),
                                         reinterpret_cast<const void*>(&Mesh_RecalculateBounds),
                                         reinterpret_cast<const void*>(&Mesh_RecalculateNormals),
                                         reinterpret_cast<const void*>(&Mesh_Optimize),
                                         reinterpret_cast<const void*>(&Mesh_MarkDynamic),
                                         reinterpret_cast<const void*>(&Mesh_UploadMeshData),
                                         reinterpret_cast<const void*>(&Mesh_CombineMeshes),
                                         reinterpret_cast<const void*>(&Mesh_SetArrayForChannelImpl),
                                         reinterpret_cast<const void*>(&Mesh_GetAllocArrayFromChannelImpl),
                                         reinterpret_cast<const void*>(&Mesh_GetArrayFromChannelImpl),
                                         reinterpret_cast<const void*>(&Mesh_HasChannel),
                                         reinterpret_cast<const void*>(&Mesh_ResizeList),
                                         reinterpret_cast<const void*>(&Mesh_ExtractArrayFromList),
                                         reinterpret_cast<const void*>(&Mesh_GetTrianglesImpl),
                                         reinterpret_cast<const void*>(&Mesh_GetIndicesImpl),
                                         reinterpret_cast<const void*>(&Mesh_SetTrianglesImpl),
                                         reinterpret_cast<const void*>(&Mesh_SetIndicesImpl),
                                         reinterpret_cast<const void*>(&Mesh_GetTopology),
                                         reinterpret_cast<const void*>(&Mesh_get_blendShapeCount),
                                         reinterpret_cast<const void*>(&Mesh_ClearBlendShapes),
                                         reinterpret_cast<const void*>(&Mesh_GetBlendShapeName),
                                         reinterpret_cast<const void*>(&Mesh_GetBlendShapeFrameCount),
                                         reinterpret_cast<const void*>(&Mesh_GetBlendShapeFrameWeight),
                                         reinterpret_cast<const void*>(&Mesh_GetBlendShapeFrameVertices),
                                         reinterpret_cast<const void*>(&Mesh_AddBlendShapeFrame),
                                         reinterpret_cast<const void*>(&Mesh_GetBlendShapeIndex),
                                         reinterpret_cast<const void*>(&Mesh_get_boneWeights),
                                         reinterpret_cast<const void*>(&Mesh_set_boneWeights),
                                         reinterpret_cast<const void*>(&Mesh_get_bindposes),
                                         reinterpret_cast<const void*>(&Mesh_set_bindposes),
                                         reinterpret_cast<const void*>(&Mesh_get_vertexBufferCount),
                                         reinterpret_cast<const void*>(&Mesh_INTERNAL_CALL_GetNativeVertexBufferPtr),
                                         reinterpret_cast<const void*>(&Mesh_INTERNAL_CALL_GetNativeIndexBufferPtr),
                                         reinterpret_cast<const void*>(&Mesh_PrintErrorCantAccessMesh),
                                         reinterpret_cast<const void*>(&Mesh_PrintErrorCantAccessMeshForIndices),
                                         reinterpret_cast<const void*>(&Mesh_PrintErrorBadSubmeshIndexTriangles),
                                         reinterpret_cast<const void*>(&Mesh_PrintErrorBadSubmeshIndexIndices),
                                         nullptr};

} // namespace

// The only function here visible to other source files; the rest is reached from managed code
// through the two tables it hands over.
void RegisterMeshInternalCalls()
{
    RegisterInternalCallArrays(s_Mesh_IcallNames, s_Mesh_IcallFuncs);
}
