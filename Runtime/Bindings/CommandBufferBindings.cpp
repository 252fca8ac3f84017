// Internal calls of TavloEngine.Rendering.CommandBuffer and TavloEngine.Rendering.GraphicsSettings.
// A managed command buffer holds its native buffer in its first field and one reference on it. What
// a script passes is judged before anything is recorded: counts against the arrays they describe,
// arguments buffers, lists and arrays that must hold something.
#include <array>
#include <cstring>
#include <string>

#include "Runtime/Bindings/BindingGroupCalls.h"
#include "Runtime/Bindings/BindingThis.h"
#include "Runtime/Cameras/GraphicsSettings.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Mono/InternalCallRegistration.h"
#include "Runtime/Mono/MonoStrings.h"
#include "Runtime/Mono/ScriptingWrapper.h"
#include "Runtime/Renderers/Renderer.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Mono/ScriptingList.h"
#include "Runtime/Renderers/RenderingCommandBuffer.h"
#include "Runtime/Shaders/ComputeBuffer.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/Textures/Texture.h"

namespace
{
// Calls that record or read go through here, so they hold a reference and need no null test of
// their own; where this call stands in a function decides which error a script sees first when
// both the buffer and another argument are bad.
RenderingCommandBuffer& Self(MonoObject* self)
{
    return ResolveNativeValueOrRaise<RenderingCommandBuffer>(self);
}

// Copies the pointer's bytes into the slot just after the managed object header, so the managed
// class must keep its native pointer as the first field. Whatever pointer was there is overwritten
// without being released, and self must not be null.
void StoreNative(MonoObject* self, RenderingCommandBuffer* buffer)
{
    memcpy(reinterpret_cast<char*>(self) + kScriptingObjectHeaderSize, &buffer, sizeof(buffer));
}

// Reads the pointer without Self, so a second call finds null and does nothing instead of raising.
// InitBuffer relies on this when it runs on an object that has no buffer yet.
void CommandBuffer_ReleaseBuffer(MonoObject* self)
{
    // Cleared before the release, so nothing can reach a buffer that is being freed.
    RenderingCommandBuffer* buffer = NativeValueOf<RenderingCommandBuffer>(self);
    // StoreNative writes at an offset from self with no test of its own, so a null self has to be
    // kept away from it.
    if (self != nullptr)
        StoreNative(self, nullptr);
    // Gives up the script's one reference; the local copy of the pointer is needed because the
    // field has already been cleared.
    if (buffer != nullptr)
        buffer->Release();
}

void CommandBuffer_InitBuffer(MonoObject* self)
{
    // Must come first: the release below accepts a null self, but StoreNative would then write
    // just past address zero.
    Scripting::RaiseIfNull(self);
    // A constructor run again on a live buffer (by reflection) replaces it: the script's reference
    // to the old one is released.
    CommandBuffer_ReleaseBuffer(self);
    // The object takes over the reference the new buffer starts with, which ReleaseBuffer later
    // gives back. Storing it last means the field holds null, not the old pointer, while the new
    // buffer is being made.
    StoreNative(self, TAVLO_NEW(RenderingCommandBuffer, kMemRenderer)(kMemRenderer));
}

MonoString* CommandBuffer_get_name(MonoObject* self)
{
    return MonoStringNew(Self(self).GetName());
}
void CommandBuffer_set_name(MonoObject* self, MonoString* name)
{
    // Resolved before the name is converted, so a call on a released buffer raises without
    // building a string first.
    RenderingCommandBuffer& buffer = Self(self);
    // A null name is stored as an empty string.
    buffer.SetName(name != nullptr ? MonoStringToCpp(name) : std::string());
}
int CommandBuffer_get_sizeInBytes(MonoObject* self)
{
    // The managed property is an int, so the native size is converted to one here.
    return int(Self(self).GetBufferSize());
}
void CommandBuffer_Clear(MonoObject* self)
{
    // The native buffer stays attached to the script's object, which can go on recording into it
    // without another InitBuffer.
    Self(self).ClearCommands();
}

// Sizes both local arrays in SetRenderTarget_Multiple and bounds its count, so the limit and the
// storage change together.
constexpr uint32_t kMaxCommandColorTargets = 8;
// Three ints make an identifier of 12 bytes. The loop in SetRenderTarget_Multiple and ParamOf
// index its parts with literal numbers, so a change of layout has to reach them as well.
constexpr int kIdentifierInts = 3;

// Turns a script's array of identifiers into native parameters in two steps: the raw ints are
// copied out of the managed array in one block, then split into type, name and instance identifier
// for each target.
void CommandBuffer_SetRenderTarget_Multiple(MonoObject* self, MonoArray* colors, const int32_t* depth)
{
    // Judged before the buffer: a bad array on a released buffer logs, not raises.
    const uint32_t count = scripting_array_length_safe(colors);
    // The lower bound refuses an empty array, which has no element 0 to point at; the upper bound
    // keeps the copy below inside its 24 ints.
    if (count < 1 || count > kMaxCommandColorTargets)
    {
        // Logs and returns without recording, so the commands already in the buffer stay as they
        // were. The global array setters raise an exception instead.
        ErrorString("Invalid color buffer count for SetRenderTarget");
        return;
    }
    // Each identifier is three 32-bit values: type, name, instance identifier.
    int32_t identifiers[kMaxCommandColorTargets * kIdentifierInts] = {};
    // The element size handed over is a whole identifier, not one int. With three targets, 3 * 3 *
    // 4 = 36 bytes are copied and the other ints stay zero.
    memcpy(identifiers, scripting_array_element_ptr(colors, 0, kIdentifierInts * sizeof(int32_t)),
           count * kIdentifierInts * sizeof(int32_t));
    // Just the first count entries are filled, which is why count travels with the array when the
    // command is recorded.
    RenderTextureParam params[kMaxCommandColorTargets];
    // Target i starts at int i * 3, so target 2 is read from ints 6, 7 and 8.
    for (uint32_t i = 0; i < count; ++i)
        params[i] = {identifiers[i * 3], identifiers[i * 3 + 1], identifiers[i * 3 + 2]};
    // Depth is a single identifier laid out like the colour ones, and it has to point at three
    // ints.
    const RenderTextureParam depthParam = {depth[0], depth[1], depth[2]};
    // The last three values are mip level 0, face -1 and depth slice 0, in the order
    // SetRenderTarget_ColDepth passes its own; this form gives a script no way to choose them.
    Self(self).AddSetRenderTarget(int(count), params, depthParam, 0, -1, 0);
}

// The texture is recorded under nameID, the same key ReleaseTemporaryRT takes.
void CommandBuffer_GetTemporaryRT(MonoObject* self, int nameID, int width, int height, int depthBits, int filter,
                                  int format, int readWrite, int antiAliasing)
{
    // Folds a bit count into three steps: 0 or less gives 0, 1 to 16 gives 1, and anything above
    // gives 2. So 16 becomes 1, while 24 and 32 both become 2.
    const int depthFormat = depthBits <= 0 ? 0 : (depthBits <= 16 ? 1 : 2);
    // The order differs from the managed call: format and the depth step go before filter. All of
    // these are plain ints, so the compiler would not notice a swap.
    Self(self).AddGetTempRT(nameID, width, height, format, depthFormat, filter, readWrite, antiAliasing);
}
void CommandBuffer_ReleaseTemporaryRT(MonoObject* self, int nameID)
{
    Self(self).AddReleaseTempRT(nameID);
}
void CommandBuffer_INTERNAL_CALL_ClearRenderTarget(MonoObject* self, uint8_t clearDepth, uint8_t clearColor,
                                                   const float* color, float depth)
{
    // Colour is bit 0 and depth is bits 1 and 2 together, so colour alone gives 1, depth alone 6
    // and both 7. The sum works as a bitwise or because the two parts share no bit. With neither
    // set the command is still recorded, with flags 0.
    const int flags = (clearColor != 0 ? 1 : 0) + (clearDepth != 0 ? 6 : 0);
    // All four colour components are read even when colour is not to be cleared, so the pointer
    // has to be valid in that case too.
    Self(self).AddClearRenderTarget(uint32_t(flags), ColorRGBAf(color[0], color[1], color[2], color[3]), depth, 0);
}
void CommandBuffer_SetGlobalFloat(MonoObject* self, int nameID, float value)
{
    Self(self).AddSetGlobalFloat(nameID, value);
}
void CommandBuffer_SetGlobalFloatArray(MonoObject* self, int nameID, MonoArray* values)
{
    // Null is judged before the length is read, and gets a different exception from an empty
    // array.
    if (values == nullptr)
        Scripting::RaiseArgumentNullException("values");
    const uint32_t count = scripting_array_length(values);
    // Past this test element 0 exists, so taking its address below is valid.
    if (count == 0)
        Scripting::RaiseArgumentException("Zero-sized array is not allowed.");
    // The pointer leads straight into the managed array; no copy is made at this level.
    Self(self).AddSetGlobalFloatArray(
        nameID, static_cast<const float*>(scripting_array_element_ptr(values, 0, sizeof(float))), int(count));
}

void CommandBuffer_INTERNAL_CALL_SetGlobalVector(MonoObject* self, int nameID, const Vector4f* value)
{
    Self(self).AddSetGlobalVector(nameID, *value);
}
// Colours travel as vectors.
void CommandBuffer_INTERNAL_CALL_SetGlobalColor(MonoObject* self, int nameID, const ColorRGBAf* value)
{
    // The components keep their order, red first, and no colour space conversion is done here.
    Self(self).AddSetGlobalVector(nameID, Vector4f(value->r, value->g, value->b, value->a));
}
void CommandBuffer_INTERNAL_CALL_SetGlobalMatrix(MonoObject* self, int nameID, const float* value)
{
    // Reads 16 consecutive floats from the script's matrix.
    Self(self).AddSetGlobalMatrix(nameID, Matrix4x4f(value));
}

// Arrays are judged before the buffer, as the float arrays are.
template<class T>
const T* ElementsOf(MonoArray* values, uint32_t& count)
{
    // Both raises leave the function, so a caller that gets a pointer back also has a count of at
    // least 1.
    if (values == nullptr)
        Scripting::RaiseArgumentNullException("values");
    count = scripting_array_length(values);
    if (count == 0)
        Scripting::RaiseArgumentException("Zero-sized array is not allowed.");
    // sizeof(T) is the distance between elements, so T must be exactly as large as the managed
    // element type.
    return static_cast<const T*>(scripting_array_element_ptr(values, 0, sizeof(T)));
}
void CommandBuffer_SetGlobalVectorArray(MonoObject* self, int nameID, MonoArray* values)
{
    uint32_t count = 0;
    // Fills count as well as the pointer. It is a statement of its own, ahead of Self, so a null
    // array on a released buffer is reported as a bad argument.
    const Vector4f* elements = ElementsOf<Vector4f>(values, count);
    Self(self).AddSetGlobalVectorArray(nameID, elements, int(count));
}
void CommandBuffer_SetGlobalMatrixArray(MonoObject* self, int nameID, MonoArray* values)
{
    uint32_t count = 0;
    // The 16-float array type supplies the element size of 64 bytes; the result is then treated as
    // one flat run of floats.
    const float* elements =
        static_cast<const float*>(static_cast<const void*>(ElementsOf<std::array<float, 16>>(values, count)));
    std::vector<Matrix4x4f> matrices;
    matrices.reserve(count);
    // Matrix i begins at float i * 16, so matrix 2 begins at float 32. The index is widened before
    // it is multiplied.
    for (uint32_t i = 0; i < count; ++i)
        matrices.emplace_back(elements + size_t(i) * 16);
    // The vector is destroyed when this function returns, so the recorded command must not keep
    // this pointer.
    Self(self).AddSetGlobalMatrixArray(nameID, matrices.data(), int(count));
}

// A script's identifier is three 32-bit values: type, name, instance identifier.
RenderTextureParam ParamOf(const int32_t* identifier)
{
    // The order has to match the managed struct field for field, since all three are plain ints
    // and a mix-up would still compile. The pointer must lead to 12 readable bytes.
    return RenderTextureParam{identifier[0], identifier[1], identifier[2]};
}
void CommandBuffer_SetGlobalTexture_Impl(MonoObject* self, int nameID, const int32_t* identifier)
{
    Self(self).AddSetGlobalTexture(nameID, ParamOf(identifier));
}
void CommandBuffer_SetShadowSamplingMode_Impl(MonoObject* self, const int32_t* identifier, int mode)
{
    Self(self).AddSetShadowSamplingMode(ParamOf(identifier), mode);
}
void CommandBuffer_IssuePluginEventInternal(MonoObject* self, void* callback, int eventID)
{
    // The script hands over a bare address. The cast fixes the signature to one int argument and
    // no result, which the plugin's function must have.
    Self(self).AddIssuePluginEvent(reinterpret_cast<void (*)(int)>(callback), eventID);
}
void CommandBuffer_SetRenderTarget_Single(MonoObject* self, const int32_t* identifier, int mipLevel, int face,
                                          int depthSlice)
{
    // Takes one identifier and no separate depth one; a script that wants its own depth target
    // goes through SetRenderTarget_ColDepth or SetRenderTarget_Multiple.
    Self(self).AddSetRenderTarget(ParamOf(identifier), mipLevel, face, depthSlice);
}
void CommandBuffer_Blit_Identifier(MonoObject* self, const int32_t* source, const int32_t* destination,
                                   MonoObject* material, int pass)
{
    RenderingCommandBuffer& buffer = Self(self);
    // The material goes in by instance identifier, without being resolved to an object here,
    // whereas Blit_Texture resolves it while recording.
    buffer.AddBlitRenderTarget(ParamOf(source), ParamOf(destination),
                               PPtr<Material>(Scripting::GetInstanceIDFor(material)), pass);
}
void CommandBuffer_Internal_DrawRenderer(MonoObject* self, MonoObject* renderer, MonoObject* material, int subMesh,
                                         int pass)
{
    RenderingCommandBuffer& buffer = Self(self);
    // Recorded by identifier: a missing object is recorded as none.
    buffer.AddDrawRenderer(PPtr<Renderer>(Scripting::GetInstanceIDFor(renderer)),
                           PPtr<Material>(Scripting::GetInstanceIDFor(material)), subMesh, pass);
}

// The engine object behind a wrapper when it is a T; null for null, destroyed or another class.
template<class T>
T* EngineObjectOf(MonoObject* wrapper)
{
    // The null test comes first because the cached pointer is read out of the wrapper. What a null
    // result means is left to the caller: DrawMesh refuses a missing mesh, but a missing material
    // is passed on as null.
    return wrapper != nullptr ? dynamic_pptr_cast<T>(Scripting::GetCachedPtrFromScriptingWrapper(wrapper)) : nullptr;
}

// The native sheet of a property block; null for none.
const ShaderPropertySheet* SheetOf(MonoObject* properties)
{
    // A property block is read the way a command buffer is, through its native pointer, and not
    // looked up as an engine object.
    return NativeValueOf<ShaderPropertySheet>(properties);
}

// Script matrices lie only 8-byte aligned: read byte by byte.
Matrix4x4f MatrixOf(const void* value)
{
    // The local copy is properly aligned for floats, so the matrix can be built from it whatever
    // the alignment of the source. Its size of 64 bytes is also the step between matrices in the
    // array and list forms below.
    float elements[16];
    memcpy(elements, value, sizeof(elements));
    return Matrix4x4f(elements);
}

void CommandBuffer_INTERNAL_CALL_Internal_DrawMesh(MonoObject* self, MonoObject* mesh, const void* matrix,
                                                   MonoObject* material, int subMeshIndex, int shaderPass,
                                                   MonoObject* properties)
{
    // Null, destroyed and wrong-class meshes all end up as null here and raise the same exception,
    // before the command buffer is resolved.
    const Mesh* nativeMesh = EngineObjectOf<Mesh>(mesh);
    if (nativeMesh == nullptr)
        Scripting::RaiseNullException("mesh is null");
    // Unlike DrawRenderer, this hands over the mesh and material as pointers resolved now, not as
    // identifiers. Submesh and pass go through as given.
    Self(self).AddDrawMesh(MatrixOf(matrix), nativeMesh, EngineObjectOf<Material>(material), subMeshIndex, shaderPass,
                           SheetOf(properties));
}

void CommandBuffer_INTERNAL_CALL_Internal_DrawProcedural(MonoObject* self, const void* matrix, MonoObject* material,
                                                         int shaderPass, int topology, int vertexCount,
                                                         int instanceCount, MonoObject* properties)
{
    // There is no mesh to insist on, so nothing is refused here but a bad command buffer; a
    // missing material or property block goes on as null.
    Self(self).AddDrawProcedural(MatrixOf(matrix), EngineObjectOf<Material>(material), shaderPass, topology,
                                 vertexCount, instanceCount, SheetOf(properties));
}

// An indirect draw reads its arguments from the buffer when it executes: without one there is
// nothing to read, so it is refused before the command buffer is looked at.
void CommandBuffer_INTERNAL_CALL_Internal_DrawProceduralIndirect(MonoObject* self, const void* matrix,
                                                                 MonoObject* material, int shaderPass, int topology,
                                                                 MonoObject* bufferWithArgs, int argsOffset,
                                                                 MonoObject* properties)
{
    // A wrapper whose native pointer is null is refused just like a null argument.
    const ComputeBuffer* arguments = NativeValueOf<ComputeBuffer>(bufferWithArgs);
    if (arguments == nullptr)
        Scripting::RaiseArgumentNullException("bufferWithArgs");
    // Tested while the offset is still signed: it is recorded as unsigned, where -4 would turn
    // into 4294967292.
    if (argsOffset < 0)
        Scripting::RaiseArgumentException("The arguments offset %d is negative.", argsOffset);
    // What is recorded for the arguments is the buffer's handle, not a pointer to the native
    // object.
    Self(self).AddDrawProceduralIndirect(MatrixOf(matrix), EngineObjectOf<Material>(material), shaderPass, topology,
                                         arguments->GetBufferHandle(), uint32_t(argsOffset), SheetOf(properties));
}

// Used both in the test and in its message, so the two agree. At 64 bytes a matrix, the copies for
// one draw take at most 65,472 bytes.
constexpr int kMaxCommandInstanceCount = 1023;

// The count is judged against the matrices given before the buffer is looked at: a count beyond
// them would have the sheet copy from past the array.
void CommandBuffer_Internal_DrawMeshInstanced(MonoObject* self, MonoObject* mesh, int subMeshIndex,
                                              MonoObject* material, int shaderPass, MonoArray* matrices, int count,
                                              MonoObject* properties)
{
    const uint32_t length = scripting_array_length_safe(matrices);
    // The negative test has to come before the cast, which would turn -1 into 4294967295. A count
    // of 10 with 8 matrices raises, while a count of 8 with 10 matrices draws with the first 8.
    if (count < 0 || count > kMaxCommandInstanceCount || uint32_t(count) > length)
        Scripting::RaiseArgumentException(
            "Count must be in the range of 0 to %d and no more than the %u matrices given.", kMaxCommandInstanceCount,
            length);
    // Resolved before the vector exists, so nothing has been allocated yet if this raises.
    RenderingCommandBuffer& buffer = Self(self);
    std::vector<Matrix4x4f> copies;
    copies.reserve(size_t(count));
    // With a count of 0 the array may be empty, so its first element is not asked for; the null
    // pointer is then never used, as the loop does not run.
    const char* first = count != 0 ? static_cast<const char*>(scripting_array_element_ptr(matrices, 0, 64)) : nullptr;
    // Offsets are in bytes: matrix 3 is read from byte 192.
    for (int i = 0; i < count; ++i)
        copies.push_back(MatrixOf(first + size_t(i) * 64));
    // A missing mesh is passed on as null here, where DrawMesh raises. A count of 0 is handed over
    // too, with no matrices. The copies are destroyed on return, so the pointer is good for the
    // length of this call.
    buffer.AddDrawMeshInstanced(EngineObjectOf<Mesh>(mesh), subMeshIndex, EngineObjectOf<Material>(material),
                                shaderPass, copies.data(), count, SheetOf(properties));
}

void CommandBuffer_SetRenderTarget_ColDepth(MonoObject* self, const int32_t* color, const int32_t* depth, int mipLevel,
                                            int face, int depthSlice)
{
    // Held in a local because the call wants an array of colour targets: its address and a count
    // of 1 make an array of one. It has to be used up before this function returns.
    const RenderTextureParam colorParam = ParamOf(color);
    Self(self).AddSetRenderTarget(1, &colorParam, ParamOf(depth), mipLevel, face, depthSlice);
}

void CommandBuffer_Blit_Texture(MonoObject* self, MonoObject* source, const int32_t* destination,
                                MonoObject* material, int pass)
{
    const Texture* texture = EngineObjectOf<Texture>(source);
    // Wraps the texture in the same three-part identifier scripts send: a fixed type, -1 in place
    // of a name, and the texture's instance identifier. A missing texture gives identifier 0 and
    // the blit is still recorded.
    const RenderTextureParam sourceParam{kBuiltinRTBindableTexture, -1,
                                         texture != nullptr ? texture->GetInstanceID() : 0};
    // The material is resolved now, so one that is destroyed or of another class is already null
    // when recorded.
    Self(self).AddBlitRenderTarget(sourceParam, ParamOf(destination), EngineObjectOf<Material>(material), pass);
}

void CommandBuffer_SetGlobalBuffer(MonoObject* self, int nameID, MonoObject* buffer)
{
    // A missing buffer is allowed here and recorded as handle 0, whereas the indirect draw refuses
    // one.
    const ComputeBuffer* native = NativeValueOf<ComputeBuffer>(buffer);
    Self(self).AddSetGlobalBuffer(nameID, native != nullptr ? native->GetBufferHandle() : ComputeBufferID(0));
}

// The list forms are judged as the array forms are: a null list and an empty one are refused
// before the buffer is looked at.
MonoArray* ItemsOf(MonoObject* list, int& count)
{
    // Serves the three list setters as ElementsOf serves the array ones, but gives back the list's
    // inner array and leaves finding the first element to the caller.
    MonoArray* items = nullptr;
    count = 0;
    // A list whose items cannot be fetched raises the same exception as a null list.
    if (list == nullptr || !Scripting::GetListItems(list, items, count))
        Scripting::RaiseArgumentNullException("values");
    if (count == 0)
        Scripting::RaiseArgumentException("Zero-sized array is not allowed.");
    // Callers must go by count and not by the array's length, since a managed list may keep spare
    // room: three items can sit in an array of four.
    return items;
}
void CommandBuffer_SetGlobalFloatArrayListImpl(MonoObject* self, int nameID, MonoObject* values)
{
    int count = 0;
    MonoArray* items = ItemsOf(values, count);
    // As in the array form, the floats are passed straight from managed memory.
    Self(self).AddSetGlobalFloatArray(
        nameID, static_cast<const float*>(scripting_array_element_ptr(items, 0, sizeof(float))), count);
}
void CommandBuffer_SetGlobalVectorArrayListImpl(MonoObject* self, int nameID, MonoObject* values)
{
    int count = 0;
    MonoArray* items = ItemsOf(values, count);
    // Sized up front so that the block copy below has real elements to write into; count is at
    // least 1 here.
    std::vector<Vector4f> vectors(static_cast<size_t>(count));
    memcpy(vectors.data(), scripting_array_element_ptr(items, 0, sizeof(Vector4f)), size_t(count) * sizeof(Vector4f));
    // Points into the local copy, which is destroyed on return.
    Self(self).AddSetGlobalVectorArray(nameID, vectors.data(), count);
}
void CommandBuffer_SetGlobalMatrixArrayListImpl(MonoObject* self, int nameID, MonoObject* values)
{
    int count = 0;
    MonoArray* items = ItemsOf(values, count);
    // Kept as a byte pointer so that the loop can step 64 bytes at a time and leave the reading to
    // MatrixOf, which accepts any alignment.
    const char* first = static_cast<const char*>(scripting_array_element_ptr(items, 0, 64));
    std::vector<Matrix4x4f> matrices;
    matrices.reserve(size_t(count));
    // Stops at the list's count, so spare slots in the inner array are not read. Matrix 2 comes
    // from byte 128.
    for (int i = 0; i < count; ++i)
        matrices.push_back(MatrixOf(first + size_t(i) * 64));
    Self(self).AddSetGlobalMatrixArray(nameID, matrices.data(), count);
}

// ---- graphics settings

int GraphicsSettings_GetShaderMode(int type)
{
    return GetGraphicsSettings().GetBuiltinShaderSettings(type).m_Mode;
}
void GraphicsSettings_SetShaderMode(int type, int mode)
{
    // The settings come back by reference, so this assignment changes the shared settings object
    // itself. The mode is stored as given.
    GetGraphicsSettings().GetBuiltinShaderSettings(type).m_Mode = mode;
}
MonoObject* GraphicsSettings_GetCustomShader(int type)
{
    // The setting refers to its shader by instance identifier, so the wrapper is found from that
    // number and not from a pointer.
    return Scripting::GetScriptingWrapperForInstanceID(
        GetGraphicsSettings().GetBuiltinShaderSettings(type).m_Shader.GetInstanceID());
}
void GraphicsSettings_SetCustomShader(int type, MonoObject* shader)
{
    // Stores an identifier and leaves the mode alone; a script that wants both changed has to call
    // SetShaderMode too.
    GetGraphicsSettings().GetBuiltinShaderSettings(type).m_Shader = PPtr<Shader>(Scripting::GetInstanceIDFor(shader));
}
MonoObject* GraphicsSettings_GetGraphicsSettings()
{
    // Wraps the address of the one shared settings object, the same one the calls above read and
    // change.
    return Scripting::ScriptingWrapperFor(&GetGraphicsSettings());
}

// Erases a function's type so that functions with different signatures fit in one table. After
// this the compiler can no longer compare a function with its managed declaration, so parameter
// types and order have to be kept in step by hand.
template<class F>
const void* F_(F* function)
{
    return reinterpret_cast<const void*>(function);
}

// Paired by position with the function table below: a new call needs its name here and its
// function at the same index there. The closing nullptr must stay last in both.
const char* const s_RenderingCommandBuffer_IcallNames[] = {
    "TavloEngine.Rendering.CommandBuffer::InitBuffer",
    "TavloEngine.Rendering.CommandBuffer::ReleaseBuffer",
    "TavloEngine.Rendering.CommandBuffer::get_name",
    "TavloEngine.Rendering.CommandBuffer::set_name",
    "TavloEngine.Rendering.CommandBuffer::get_sizeInBytes",
    "TavloEngine.Rendering.CommandBuffer::Clear",
    "TavloEngine.Rendering.CommandBuffer::INTERNAL_CALL_Internal_DrawMesh",
    "TavloEngine.Rendering.CommandBuffer::Internal_DrawRenderer",
    "TavloEngine.Rendering.CommandBuffer::INTERNAL_CALL_Internal_DrawProcedural",
    "TavloEngine.Rendering.CommandBuffer::INTERNAL_CALL_Internal_DrawProceduralIndirect",
    "TavloEngine.Rendering.CommandBuffer::Internal_DrawMeshInstanced",
    "TavloEngine.Rendering.CommandBuffer::SetRenderTarget_Single",
    "TavloEngine.Rendering.CommandBuffer::SetRenderTarget_ColDepth",
    "TavloEngine.Rendering.CommandBuffer::SetRenderTarget_Multiple",
    "TavloEngine.Rendering.CommandBuffer::Blit_Texture",
    "TavloEngine.Rendering.CommandBuffer::Blit_Identifier",
    "TavloEngine.Rendering.CommandBuffer::GetTemporaryRT",
    "TavloEngine.Rendering.CommandBuffer::ReleaseTemporaryRT",
    "TavloEngine.Rendering.CommandBuffer::INTERNAL_CALL_ClearRenderTarget",
    "TavloEngine.Rendering.CommandBuffer::SetGlobalFloat",
    "TavloEngine.Rendering.CommandBuffer::INTERNAL_CALL_SetGlobalVector",
    "TavloEngine.Rendering.CommandBuffer::INTERNAL_CALL_SetGlobalColor",
    "TavloEngine.Rendering.CommandBuffer::INTERNAL_CALL_SetGlobalMatrix",
    "TavloEngine.Rendering.CommandBuffer::SetGlobalFloatArray",
    "TavloEngine.Rendering.CommandBuffer::SetGlobalFloatArrayListImpl",
    "TavloEngine.Rendering.CommandBuffer::SetGlobalVectorArray",
    "TavloEngine.Rendering.CommandBuffer::SetGlobalVectorArrayListImpl",
    "TavloEngine.Rendering.CommandBuffer::SetGlobalMatrixArray",
    "TavloEngine.Rendering.CommandBuffer::SetGlobalMatrixArrayListImpl",
    "TavloEngine.Rendering.CommandBuffer::SetGlobalTexture_Impl",
    "TavloEngine.Rendering.CommandBuffer::SetGlobalBuffer",
    "TavloEngine.Rendering.CommandBuffer::SetShadowSamplingMode_Impl",
    "TavloEngine.Rendering.CommandBuffer::IssuePluginEventInternal",
    nullptr};

// Must follow the order of the names exactly. Every entry has the same type, so a function in the
// wrong place still compiles.
const void* const s_RenderingCommandBuffer_IcallFuncs[] = {F_(&CommandBuffer_InitBuffer),
                                                           F_(&CommandBuffer_ReleaseBuffer),
                                                           F_(&CommandBuffer_get_name),
                                                           F_(&CommandBuffer_set_name),
                                                           F_(&CommandBuffer_get_sizeInBytes),
                                                           F_(&CommandBuffer_Clear),
                                                           F_(&CommandBuffer_INTERNAL_CALL_Internal_DrawMesh),
                                                           F_(&CommandBuffer_Internal_DrawRenderer),
                                                           F_(&CommandBuffer_INTERNAL_CALL_Internal_DrawProcedural),
                                                           F_(&CommandBuffer_INTERNAL_CALL_Internal_DrawProceduralIndirect),
                                                           F_(&CommandBuffer_Internal_DrawMeshInstanced),
                                                           F_(&CommandBuffer_SetRenderTarget_Single),
                                                           F_(&CommandBuffer_SetRenderTarget_ColDepth),
                                                           F_(&CommandBuffer_SetRenderTarget_Multiple),
                                                           F_(&CommandBuffer_Blit_Texture),
                                                           F_(&CommandBuffer_Blit_Identifier),
                                                           F_(&CommandBuffer_GetTemporaryRT),
                                                           F_(&CommandBuffer_ReleaseTemporaryRT),
                                                           F_(&CommandBuffer_INTERNAL_CALL_ClearRenderTarget),
                                                           F_(&CommandBuffer_SetGlobalFloat),
                                                           F_(&CommandBuffer_INTERNAL_CALL_SetGlobalVector),
                                                           F_(&CommandBuffer_INTERNAL_CALL_SetGlobalColor),
                                                           F_(&CommandBuffer_INTERNAL_CALL_SetGlobalMatrix),
                                                           F_(&CommandBuffer_SetGlobalFloatArray),
                                                           F_(&CommandBuffer_SetGlobalFloatArrayListImpl),
                                                           F_(&CommandBuffer_SetGlobalVectorArray),
                                                           F_(&CommandBuffer_SetGlobalVectorArrayListImpl),
                                                           F_(&CommandBuffer_SetGlobalMatrixArray),
                                                           F_(&CommandBuffer_SetGlobalMatrixArrayListImpl),
                                                           F_(&CommandBuffer_SetGlobalTexture_Impl),
                                                           F_(&CommandBuffer_SetGlobalBuffer),
                                                           F_(&CommandBuffer_SetShadowSamplingMode_Impl),
                                                           F_(&CommandBuffer_IssuePluginEventInternal),
                                                           nullptr};
// Catches an entry added to one table and forgotten in the other. It compares sizes alone, so two
// swapped entries pass and would bind names to the wrong functions.
static_assert(sizeof(s_RenderingCommandBuffer_IcallNames) == sizeof(s_RenderingCommandBuffer_IcallFuncs),
              "one function per name");
} // namespace

void RegisterRenderingCommandBufferInternalCalls()
{
    // No length is passed along with the tables; each ends in nullptr.
    RegisterInternalCallArrays(s_RenderingCommandBuffer_IcallNames, s_RenderingCommandBuffer_IcallFuncs);
}

// Five calls: registered one by one.
void RegisterGraphicsSettingsInternalCalls()
{
    // Name and function stand side by side in these calls, so there is no order to keep between
    // them. Each string has to match the managed class and method name exactly.
    scripting_add_internal_call("TavloEngine.Rendering.GraphicsSettings::SetShaderMode",
                                F_(&GraphicsSettings_SetShaderMode));
    scripting_add_internal_call("TavloEngine.Rendering.GraphicsSettings::GetShaderMode",
                                F_(&GraphicsSettings_GetShaderMode));
    scripting_add_internal_call("TavloEngine.Rendering.GraphicsSettings::SetCustomShader",
                                F_(&GraphicsSettings_SetCustomShader));
    scripting_add_internal_call("TavloEngine.Rendering.GraphicsSettings::GetCustomShader",
                                F_(&GraphicsSettings_GetCustomShader));
    scripting_add_internal_call("TavloEngine.Rendering.GraphicsSettings::GetGraphicsSettings",
                                F_(&GraphicsSettings_GetGraphicsSettings));
}
