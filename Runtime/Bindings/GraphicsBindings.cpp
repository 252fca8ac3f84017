// Internal calls of TavloEngine.Graphics (queued and immediate mesh draws, procedural draws,
// screen textures, command buffers, blits, copies, render and random-write targets),
// TavloEngine.RenderBufferHelper, TavloEngine.GeometryUtility and TavloEngine.StaticBatchingUtility.
// Counts, arrays and surface pointers from scripts are checked before anything reaches the device.
#include <cstring>
#include <string>

#include "Runtime/Bindings/BindingGroupCalls.h"
#include "Runtime/Bindings/BindingThis.h"
#include "Runtime/Bindings/MaterialBindings.h"
#include "Runtime/Bindings/ScriptingRenderTargets.h"
#include "Runtime/Bindings/TextureBindingSupport.h"
#include "Runtime/Cameras/Camera.h"
#include "Runtime/Cameras/CameraUtil.h"
#include "Runtime/Cameras/ImageFilters.h"
#include "Runtime/Cameras/InstancedMeshIntermediateRenderer.h"
#include "Runtime/Cameras/IntermediateRenderer.h"
#include "Runtime/Cameras/RenderManager.h"
#include "Runtime/Cameras/RenderNodeQueue.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Math/Plane.h"
#include "Runtime/GfxDevice/DrawUtil.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Lighting/ForwardLights.h"
#include "Runtime/Lighting/Light.h"
#include "Runtime/Meshes/Geometry/AABBUtility.h"
#include "Runtime/Meshes/Geometry/Intersection.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/MeshCombiner.h"
#include "Runtime/Meshes/MeshVertexFormat.h"
#include "Runtime/Mono/InternalCallRegistration.h"
#include "Runtime/Mono/MonoStrings.h"
#include "Runtime/Mono/ScriptingBackend.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Mono/ScriptingList.h"
#include "Runtime/Mono/ScriptingWrapper.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Renderers/GUITexture.h"
#include "Runtime/Renderers/MeshRenderingData.h"
#include "Runtime/Renderers/RenderingCommandBuffer.h"
#include "Runtime/Shaders/ComputeBuffer.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderPassContext.h"
#include "Runtime/Textures/RenderTexture.h"
#include "Runtime/Textures/TextureCopy.h"

namespace
{
// The same constant is reported to scripts and enforced in DrawMeshInstanced, so the advertised
// limit and the tested one cannot drift apart. The limit is inclusive: 1023 instances are
// accepted.
constexpr int kMaxDrawMeshInstanceCount = 1023;

// The cast is not checked at run time, so T must be the wrapper's native type or a base of it.
// Callers that need an object test for null themselves, and those that need a more derived type
// follow up with dynamic_pptr_cast.
template<class T>
T* NativeOf(MonoObject* wrapper)
{
    return wrapper != nullptr ? static_cast<T*>(Scripting::GetCachedPtrFromScriptingWrapper(wrapper)) : nullptr;
}

// Gives 0 for a null array, which can never equal the size of a real element. Callers compare the
// result with their native struct before reading elements through a raw pointer.
int ElementSizeOf(MonoArray* array)
{
    return array != nullptr
               ? scripting_array_element_size(scripting_object_get_class(reinterpret_cast<MonoObject*>(array)))
               : 0;
}

// The managed argument record of a queued mesh draw.
struct ScriptingDrawMeshMatrixArguments
{
    // The fields mirror the managed record byte for byte, so their order and widths can change
    // only together with the managed side.
    int32_t layer;
    int32_t subMeshIndex;
    float matrix[16];
    // Passed on as a number, unlike receiveShadows below, which is reduced to a yes or no.
    int32_t castShadows;
    int32_t receiveShadows;
    // 0 means that no probe anchor was given.
    int32_t probeAnchorInstanceID;
    uint8_t useLightProbes;
    uint8_t padding[3];
};
// The sum is 8 bytes for layer and sub-mesh, 64 for the matrix, 12 for the three integers after
// it, 1 for the probe flag and 3 of padding, 88 in all.
static_assert(sizeof(ScriptingDrawMeshMatrixArguments) == 88, "the managed record's size");

// The managed argument record of a screen-space texture draw.
struct ScriptingDrawTextureArguments
{
    // The record holds two object pointers, so its layout depends on pointer size. The explicit
    // padding fills the gap before the material pointer and rounds off the end.
    Rectf screenRect;
    MonoObject* texture;
    Rectf sourceRect;
    int32_t leftBorder, rightBorder, topBorder, bottomBorder;
    ColorRGBA32 color;
    uint8_t padding[4];
    MonoObject* material;
    int32_t pass;
    uint8_t padding2[4];
};
// With 8-byte pointers the parts are 16 + 8 + 16 + 16 + 4 + 4 + 8 + 4 + 4 = 80. A build with
// 4-byte pointers would stop here instead of reading fields at the wrong offsets.
static_assert(sizeof(ScriptingDrawTextureArguments) == 80, "the managed record's size");

// Queues a mesh by creating an intermediate renderer and then adjusting it. Nothing is drawn
// during the call itself, unlike in DrawMeshNow.
void Graphics_Internal_DrawMeshMatrix(const ScriptingDrawMeshMatrixArguments* arguments, MonoObject* properties,
                                      MonoObject* material, MonoObject* mesh, MonoObject* camera)
{
    // The renderer is given the material's instance ID rather than a pointer, with 0 standing for
    // no material.
    Material* nativeMaterial = NativeOf<Material>(material);
    const int materialID = nativeMaterial != nullptr ? nativeMaterial->GetInstanceID() : 0;
    MeshIntermediateRenderer* renderer = AddMeshIntermediateRenderer(
        Matrix4x4f(arguments->matrix), NativeOf<Mesh>(mesh), materialID, arguments->layer, arguments->castShadows,
        arguments->receiveShadows != 0, arguments->subMeshIndex, NativeOf<Camera>(camera));
    // Creation may yield no renderer, in which case there is nothing to attach properties or probe
    // settings to.
    if (renderer == nullptr)
        return;
    // A property block's values as they are now; the script may change the block afterwards.
    if (ShaderPropertySheet* block = properties != nullptr ? NativeValueOf<ShaderPropertySheet>(properties) : nullptr)
        renderer->CopyCustomPropertiesFrom(*block);
    // Probe usage and anchor are set together, and only when an anchor was named. Otherwise the
    // renderer keeps the values it was created with.
    if (arguments->probeAnchorInstanceID != 0)
    {
        renderer->SetReflectionProbeUsage(3);
        renderer->SetProbeAnchorInstanceID(arguments->probeAnchorInstanceID);
    }
    if (arguments->useLightProbes != 0)
        renderer->SetLightProbeUsage(1);
}

// A nonzero ID alone is not enough, because the shader it names may no longer exist. The ID is
// therefore also resolved to an object.
bool ScriptingPassIsCurrent()
{
    const int shader = ScriptingCurrentShader();
    return shader != 0 && static_cast<Shader*>(PPtr<Shader>(shader)) != nullptr;
}

// Draws at once with the pass the script made current. Both script-facing variants build a matrix
// and end up here. A missing pass is only logged, while a missing mesh raises a managed exception.
void DrawMeshNow(MonoObject* mesh, const Matrix4x4f& matrix, int subMeshIndex)
{
    if (!ScriptingPassIsCurrent())
    {
        ErrorString("DrawMesh requires material.SetPass before!");
        return;
    }
    // The mesh is tested before the device is touched: raising leaves this frame for good.
    Mesh* native = NativeOf<Mesh>(mesh);
    if (native == nullptr)
        Scripting::RaiseNullException("%s", "");
    // These are the vertex channels the current pass reads. They select which mesh data is
    // extracted below, and without them the geometry step is skipped.
    const ChannelAssigns* channels = ScriptingCurrentChannels();
    GfxDevice& device = GetGfxDevice();
    // The view is held by value because the device's own view matrix may be replaced just below.
    // The copy is put back at the end.
    const Matrix4x4f savedView = device.GetViewMatrix();
    if (Camera* current = GetRenderManager().GetCurrentCameraPtr())
        device.SetViewMatrix(current->GetWorldToCameraMatrix());
    // Set after the view, and for this draw only in purpose: the function does not put the
    // previous world matrix back afterwards.
    device.SetWorldMatrix(matrix);
    if (channels != nullptr)
    {
        // Init and Release bracket the use of the mesh data. Release runs whether or not the
        // extraction succeeded, so an early return between the two would skip it.
        MeshRenderingData data;
        data.Init(native, nullptr, 0, nullptr, nullptr);
        MeshBuffers buffers;
        DrawBuffersRange range;
        // Extraction fills the buffers and a single draw range for the requested sub-mesh. If it
        // reports failure those outputs are not used and no draw is issued.
        if (data.ExtractMeshBuffersAndDrawRange(channels->GetSourceMap(), subMeshIndex, buffers, range, false))
            device.DrawBuffers(buffers.indexBuffer, buffers.vertexStreams, int(buffers.vertexStreamCount), &range, 1,
                               buffers.vertexDecl, *channels);
        data.Release();
    }
    device.SetViewMatrix(savedView);
}

// Position and rotation give a matrix without scale. A script that needs scaling has to use the
// variant that takes a whole matrix.
void Graphics_INTERNAL_CALL_Internal_DrawMeshNow1(MonoObject* mesh, const Vector3f* position,
                                                  const Quaternionf* rotation, int subMeshIndex)
{
    Matrix4x4f matrix;
    matrix.SetTR(*position, *rotation);
    DrawMeshNow(mesh, matrix, subMeshIndex);
}

void Graphics_INTERNAL_CALL_Internal_DrawMeshNow2(MonoObject* mesh, const float* matrix, int subMeshIndex)
{
    DrawMeshNow(mesh, Matrix4x4f(matrix), subMeshIndex);
}

void Graphics_DrawProcedural(int topology, int vertexCount, int instanceCount)
{
    DrawUtil::DrawProcedural(GfxPrimitiveType(topology), vertexCount, instanceCount);
}

// The handle is tested as well as the object, since a ComputeBuffer can exist without a device
// buffer behind it. Either case is logged and nothing is drawn.
void Graphics_DrawProceduralIndirect(int topology, MonoObject* buffer, int argumentOffset)
{
    ComputeBuffer* native = NativeValueOf<ComputeBuffer>(buffer);
    if (native == nullptr || native->GetBufferHandle() == 0)
    {
        ErrorString("Graphics.DrawProceduralIndirect with null buffer");
        return;
    }
    DrawUtil::DrawProceduralIndirect(GfxPrimitiveType(topology), native->GetBufferHandle(), uint32_t(argumentOffset));
}

int Graphics_Internal_GetMaxDrawMeshInstanceCount()
{
    return kMaxDrawMeshInstanceCount;
}

// One instanced renderer for this frame draws every matrix given (with the block's values, when
// given) through the material's instancing variant.
void DrawMeshInstanced(MonoObject* mesh, int subMeshIndex, MonoObject* material, MonoArray* matrices, int count,
                       MonoObject* properties, int castShadows, bool receiveShadows, int layer, MonoObject* camera)
{
    // Mesh and material are tested before the count, so a missing one raises even when no
    // instances are asked for.
    Mesh* nativeMesh = NativeOf<Mesh>(mesh);
    Material* nativeMaterial = NativeOf<Material>(material);
    if (nativeMesh == nullptr || nativeMaterial == nullptr)
        Scripting::RaiseNullException("%s", "");
    // A null array has length 0 here, so it is acceptable only together with a count of 0.
    const uint32_t length = scripting_array_length_safe(matrices);
    // The negative test comes first, so the unsigned comparison never sees a wrapped value. A
    // count of 5 with 3 matrices raises, and so does 1024 with 2000. The element size matters only
    // when something will be read, so it is left out of the test for a count of 0.
    if (count < 0 || count > kMaxDrawMeshInstanceCount || uint32_t(count) > length ||
        (count != 0 && ElementSizeOf(matrices) != int(sizeof(Matrix4x4f))))
        Scripting::RaiseArgumentException(
            "Count must be in the range of 0 to %d and no more than the %u matrices given.", kMaxDrawMeshInstanceCount,
            length);
    if (count == 0)
        return;
    // The managed elements need not lie on the matrix's alignment.
    dynamic_array<Matrix4x4f> copies(kMemTempAlloc);
    // Left uninitialised because the copy below overwrites every element. The array is created
    // only after the argument checks, since raising would leave the frame without running its
    // destructor.
    copies.resize_uninitialized(size_t(count));
    memcpy(copies.data(), scripting_array_element_ptr(matrices, 0, int(sizeof(Matrix4x4f))),
           size_t(count) * sizeof(Matrix4x4f));
    // Without a property block this stays null, and the instances are drawn without per-block
    // values.
    const ShaderPropertySheet* block =
        properties != nullptr ? NativeValueOf<ShaderPropertySheet>(properties) : nullptr;
    CreateInstancedMeshIntermediateRenderer(*nativeMesh, subMeshIndex, *nativeMaterial, castShadows, receiveShadows,
                                            layer, NativeOf<Camera>(camera), copies.data(), copies.size(), block);
}

void Graphics_Internal_DrawMeshInstanced(MonoObject* mesh, int subMeshIndex, MonoObject* material, MonoArray* matrices,
                                         int count, MonoObject* properties, int castShadows, bool receiveShadows,
                                         int layer, MonoObject* camera)
{
    DrawMeshInstanced(mesh, subMeshIndex, material, matrices, count, properties, castShadows, receiveShadows, layer,
                      camera);
}

// Takes a managed list instead of an array. The list's backing array can be longer than the list,
// so the count must come from the list and not from the array's length.
void Graphics_Internal_DrawMeshInstancedList(MonoObject* mesh, int subMeshIndex, MonoObject* material,
                                             MonoObject* matrices, MonoObject* properties, int castShadows,
                                             bool receiveShadows, int layer, MonoObject* camera)
{
    MonoArray* items = nullptr;
    int count = 0;
    Scripting::GetListItems(matrices, items, count);
    DrawMeshInstanced(mesh, subMeshIndex, material, items, count, properties, castShadows, receiveShadows, layer,
                      camera);
}

// A missing texture or material is passed on as null, and no check is made at this level.
void Graphics_DrawTexture(const ScriptingDrawTextureArguments* arguments)
{
    DrawGUITexture(arguments->screenRect, NativeOf<Texture>(arguments->texture), arguments->sourceRect,
                   arguments->leftBorder, arguments->rightBorder, arguments->topBorder, arguments->bottomBorder,
                   arguments->color, NativeOf<Material>(arguments->material), arguments->pass);
}

// The buffer is resolved before the queue is created, because a raise at that point would
// otherwise skip the queue's destructor.
void Graphics_ExecuteCommandBuffer(MonoObject* buffer)
{
    RenderingCommandBuffer& commands = ResolveNativeValueOrRaise<RenderingCommandBuffer>(buffer);
    ShaderPassContext& context = GetDefaultPassContext();
    RenderNodeQueue queue(kMemTempAlloc);
    // Flattening must come first, as it prepares the queue that execution then uses with the same
    // pass context. Cleanup follows once the commands have run.
    commands.FlattenCommandBuffer(context, queue);
    commands.ExecuteCommandBuffer(context, queue);
    commands.Cleanup();
}

// Copies any texture (or, without one, the frame buffer) into a render texture or the back buffer.
void Blit(MonoObject* source, MonoObject* destination)
{
    // A destination that is null or is some other kind of texture becomes null in the cast, and so
    // selects the back buffer.
    ImageFilters::Blit(GetDefaultPassContext(), NativeOf<Texture>(source),
                       dynamic_pptr_cast<RenderTexture>(NativeOf<Texture>(destination)));
}

void Graphics_Blit(MonoObject* source, MonoObject* destination)
{
    Blit(source, destination);
}

// Unlike the plain blit, this one insists on a material and raises before any device work if there
// is none. The boolean turns into a single flag bit, and false passes no flags.
void Graphics_Internal_BlitMaterial(MonoObject* source, MonoObject* destination, MonoObject* material, int pass,
                                    bool setRenderTarget)
{
    Material* native = NativeOf<Material>(material);
    if (native == nullptr)
        Scripting::RaiseArgumentException("material is null");
    ImageFilters::Blit(GetDefaultPassContext(), NativeOf<Texture>(source),
                       dynamic_pptr_cast<RenderTexture>(NativeOf<Texture>(destination)), native, pass,
                       setRenderTarget ? unsigned(ImageFilters::kBlitSetRenderTarget) : 0u, -1);
}

// Null offsets raise, but an empty array or one with another element size does not: the blit then
// goes ahead with zero taps.
void Graphics_Internal_BlitMultiTap(MonoObject* source, MonoObject* destination, MonoObject* material,
                                    MonoArray* offsets)
{
    Material* native = NativeOf<Material>(material);
    if (native == nullptr)
        Scripting::RaiseArgumentException("material is null");
    if (offsets == nullptr)
        Scripting::RaiseArgumentException("offsets is null");
    // Taps are read only from an array of Vector2 elements, and only as many as it holds.
    const uint32_t length = scripting_array_length(offsets);
    // The length is tested before the address of element 0 is asked for, since an empty array has
    // no such element.
    const bool vectors = length != 0 && ElementSizeOf(offsets) == int(sizeof(Vector2f));
    const Vector2f* taps =
        vectors ? static_cast<const Vector2f*>(scripting_array_element_ptr(offsets, 0, int(sizeof(Vector2f))))
                : nullptr;
    // Derived from the same condition as the pointer, so a null pointer always goes with a count
    // of 0. An array of four Vector2 offsets gives a count of 4.
    const int count = vectors ? int(length) : 0;
    ImageFilters::BlitMultiTap(GetDefaultPassContext(), NativeOf<Texture>(source),
                               dynamic_pptr_cast<RenderTexture>(NativeOf<Texture>(destination)), native, count, taps,
                               count, -1);
}

// The three copy variants differ in how much they name: whole textures, one element and mip level,
// or a rectangle within one. Neither side is narrowed to a render texture, so other texture kinds
// can be passed too.
void Graphics_CopyTexture_Full(MonoObject* source, MonoObject* destination)
{
    CopyTexture(NativeOf<Texture>(source), NativeOf<Texture>(destination));
}
void Graphics_CopyTexture_Slice(MonoObject* source, int sourceElement, int sourceMip, MonoObject* destination,
                                int destinationElement, int destinationMip)
{
    CopyTexture(NativeOf<Texture>(source), sourceElement, sourceMip, NativeOf<Texture>(destination), destinationElement,
                destinationMip);
}
// One width and height serve both sides, so the copy moves a region without scaling it.
void Graphics_CopyTexture_Region(MonoObject* source, int sourceElement, int sourceMip, int sourceX, int sourceY,
                                 int width, int height, MonoObject* destination, int destinationElement,
                                 int destinationMip, int destinationX, int destinationY)
{
    CopyTexture(NativeOf<Texture>(source), sourceElement, sourceMip, sourceX, sourceY, width, height,
                NativeOf<Texture>(destination), destinationElement, destinationMip, destinationX, destinationY);
}

void Graphics_Internal_SetNullRT()
{
    RenderTexture::SetActive(nullptr, 0, -1, 0, 0);
}

// Treats the single colour buffer as an array of one, so it shares the path of the multi-target
// variants. The check has to stay ahead of the call that changes the target.
void Graphics_Internal_SetRTSimple(const ScriptingRenderBuffer* color, const ScriptingRenderBuffer* depth, int mip,
                                   int face, int depthSlice)
{
    CheckRenderBuffersFromScript(1, color, depth);
    SetRenderTargetFromScript(1, color, depth, mip, face, depthSlice);
}

// Gives null for a null array, an empty one, or one whose elements do not have the size of a
// render buffer record. The length is tested first because only a non-empty array has an element
// 0.
const ScriptingRenderBuffer* BuffersOf(MonoArray* colors)
{
    if (scripting_array_length_safe(colors) == 0 || ElementSizeOf(colors) != int(sizeof(ScriptingRenderBuffer)))
        return nullptr;
    return static_cast<const ScriptingRenderBuffer*>(
        scripting_array_element_ptr(colors, 0, int(sizeof(ScriptingRenderBuffer))));
}

// Takes its answer from BuffersOf so that pointer and count agree: either both describe the
// elements, or they are null and 0.
uint32_t BufferCountOf(MonoArray* colors)
{
    return BuffersOf(colors) != nullptr ? scripting_array_length(colors) : 0u;
}

// A null or mismatched colour array arrives as zero colour buffers rather than as an error at this
// point, leaving just the depth buffer to be checked and set.
void Graphics_Internal_SetMRTSimple(MonoArray* colors, const ScriptingRenderBuffer* depth, int mip, int face,
                                    int depthSlice)
{
    CheckRenderBuffersFromScript(BufferCountOf(colors), BuffersOf(colors), depth);
    SetRenderTargetFromScript(BufferCountOf(colors), BuffersOf(colors), depth, mip, face, depthSlice);
}

// Load and store actions are read as 32-bit integers, and only from an array whose elements have
// that size. Anything else counts as no actions given.
const int32_t* ActionsOf(MonoArray* actions)
{
    return scripting_array_length_safe(actions) != 0 && ElementSizeOf(actions) == int(sizeof(int32_t))
               ? static_cast<const int32_t*>(scripting_array_element_ptr(actions, 0, int(sizeof(int32_t))))
               : nullptr;
}

// Pairs with ActionsOf in the same way as BufferCountOf does with BuffersOf, so a null pointer
// comes with a count of 0.
uint32_t ActionCountOf(MonoArray* actions)
{
    return ActionsOf(actions) != nullptr ? scripting_array_length(actions) : 0u;
}

// The action arrays may be shorter or longer than the colour array, which is why each one travels
// with its own count. Depth has a single buffer and so takes one load and one store action
// directly.
void Graphics_Internal_SetMRTFullSetup(MonoArray* colors, const ScriptingRenderBuffer* depth, int mip, int face,
                                       int depthSlice, MonoArray* colorLoads, MonoArray* colorStores, int depthLoad,
                                       int depthStore)
{
    CheckRenderBuffersFromScript(BufferCountOf(colors), BuffersOf(colors), depth);
    SetRenderTargetFromScript(BufferCountOf(colors), BuffersOf(colors), depth, mip, face, depthSlice,
                              ActionsOf(colorLoads), ActionCountOf(colorLoads), ActionsOf(colorStores),
                              ActionCountOf(colorStores), depthLoad, depthStore);
}

void WriteActiveBuffer(ScriptingRenderBuffer* out, bool color)
{
    // Only the first target is described, for the colour and the texture alike, even when several
    // are bound.
    RenderTexture* active = RenderTexture::GetActive(0);
    // With no render texture active the ID is 0, while the surface pointer below is still filled
    // in from the device.
    out->m_RenderTextureInstanceID = active != nullptr ? active->GetInstanceID() : 0;
    GfxDevice& device = GetGfxDevice();
    out->m_BufferPtr =
        color ? device.GetActiveRenderColorSurface(0).object : device.GetActiveRenderDepthSurface().object;
}
void Graphics_GetActiveColorBuffer(ScriptingRenderBuffer* out)
{
    WriteActiveBuffer(out, true);
}
void Graphics_GetActiveDepthBuffer(ScriptingRenderBuffer* out)
{
    WriteActiveBuffer(out, false);
}

void Graphics_ClearRandomWriteTargets()
{
    GetGfxDevice().ClearRandomWriteTargets();
}

// Accepts 0 up to one less than the device's limit. With a limit of 8, index 7 passes and index 8
// raises. Where the limit is 0, every index is refused.
void CheckRandomWriteIndex(int index)
{
    if (index < 0)
        Scripting::RaiseOutOfRangeException("index must be positive");
    const int count = GetGraphicsCaps().maxRandomWriteTargets;
    if (index >= count)
        Scripting::RaiseOutOfRangeException("index (%d) must be less than the number of random write targets (%d)",
                                            index, count);
}

// A null texture is allowed and passes a default TextureID for that slot, whereas the buffer
// variant raises when it has no buffer.
void Graphics_Internal_SetRandomWriteTargetRT(int index, MonoObject* texture)
{
    CheckRandomWriteIndex(index);
    RenderTexture* native = NativeOf<RenderTexture>(texture);
    GetGfxDevice().SetRandomWriteTargetTexture(index, native != nullptr ? native->GetTextureID() : TextureID());
}

void Graphics_Internal_SetRandomWriteTargetBuffer(int index, MonoObject* buffer, bool preserveCounterValue)
{
    CheckRandomWriteIndex(index);
    // Resolved after the index check, so a bad index is reported first and the counter of the
    // buffer is left alone.
    ComputeBuffer& native = ResolveNativeValueOrRaise<ComputeBuffer>(buffer);
    // The counter is reset before the buffer is bound, unless the script asked to keep its value.
    if (!preserveCounterValue)
        native.SetCounterValue(0);
    GetGfxDevice().SetRandomWriteTargetBuffer(index, native.GetBufferHandle());
}

int Graphics_get_activeTier()
{
    return GetGraphicsCaps().activeTier;
}
void Graphics_set_activeTier(int tier)
{
    GetGfxDevice().SetActiveTier(GraphicsTier(tier));
}

// The script's lights become the vertex lights of the shared pass context, each at full strength;
// null elements are left out. Only the first eight that exist are read.
void Graphics_SetupVertexLights(MonoArray* lights)
{
    // Caps both local arrays, and the loop condition below tests the same constant before each
    // write.
    constexpr int kMaxScriptVertexLights = 8;
    ActiveLight active[kMaxScriptVertexLights];
    // These entries point into the array above, so both arrays must live until SetupVertexLights
    // has returned.
    const ActiveLight* list[kMaxScriptVertexLights];
    int count = 0;
    // A null array has length 0, so the final call is still made, with a count of 0.
    const uint32_t length = scripting_array_length_safe(lights);
    for (uint32_t i = 0; i < length && count < kMaxScriptVertexLights; ++i)
    {
        // Each element goes from managed wrapper to native object, and the cast below then
        // confirms that it really is a light.
        Object* object = static_cast<Object*>(Scripting::GetCachedPtrFromScriptingWrapper(
            Scripting::GetScriptingArrayObjectElementNoRefImpl(lights, int(i))));
        Light* light = dynamic_pptr_cast<Light>(object);
        if (light == nullptr)
            continue;
        // Entries are packed by count rather than by i. For an array of null, A, null, B, light A
        // lands in slot 0 and B in slot 1. The const_cast is there only because the field is a
        // pointer to non-const data.
        active[count].lightData = const_cast<SharedLightData*>(&light->GetLightData());
        active[count].fade = 1.0f;
        list[count] = &active[count];
        ++count;
    }
    SetupVertexLights(count, list, GetDefaultPassContext());
}

// ---- RenderBufferHelper: the buffer's surface only once it is found among its texture's.

RenderSurfaceBase& TrustedSurfaceOrRaise(const ScriptingRenderBuffer* buffer)
{
    // A null record and a surface that cannot be matched are handled alike. The returned reference
    // is the live surface itself, so what the setters below assign takes effect on it directly.
    RenderSurfaceBase* surface = buffer != nullptr ? TrustedScriptRenderSurface(*buffer) : nullptr;
    if (surface == nullptr)
        Scripting::RaiseArgumentException("RenderBuffer does not name a surface of its render texture or the screen.");
    return *surface;
}

int RenderBufferHelper_GetLoadAction(const ScriptingRenderBuffer* buffer)
{
    return TrustedSurfaceOrRaise(buffer).loadAction;
}
// The action is narrowed to the surface's 8-bit field, and the getter widens it again.
void RenderBufferHelper_SetLoadAction(const ScriptingRenderBuffer* buffer, int action)
{
    TrustedSurfaceOrRaise(buffer).loadAction = uint8_t(action);
}
int RenderBufferHelper_GetStoreAction(const ScriptingRenderBuffer* buffer)
{
    return TrustedSurfaceOrRaise(buffer).storeAction;
}
void RenderBufferHelper_SetStoreAction(const ScriptingRenderBuffer* buffer, int action)
{
    TrustedSurfaceOrRaise(buffer).storeAction = uint8_t(action);
}
void RenderBufferHelper_INTERNAL_CALL_GetNativeRenderBufferPtr(const ScriptingRenderBuffer* buffer, intptr_t* out)
{
    // Resolved before the output is touched, so the script's pointer keeps its old value if this
    // raises.
    RenderSurfaceBase& surface = TrustedSurfaceOrRaise(buffer);
    *out = GetGfxDevice().GetNativeRenderSurfacePointer(&surface);
}

// ---- GeometryUtility

const Plane* PlanesOf(MonoArray* planes)
{
    // Follows the same pattern as BuffersOf: null unless the array has at least one element and
    // the elements are the size of a Plane.
    return scripting_array_length_safe(planes) != 0 && ElementSizeOf(planes) == int(sizeof(Plane))
               ? static_cast<const Plane*>(scripting_array_element_ptr(planes, 0, int(sizeof(Plane))))
               : nullptr;
}

// Six is a minimum, so a longer array is accepted as well. The planes are written straight into
// the script's array, which is why the const is cast away and nothing is copied back.
void GeometryUtility_INTERNAL_CALL_Internal_ExtractPlanes(MonoArray* planes, const float* matrix)
{
    if (scripting_array_length_safe(planes) < 6 || PlanesOf(planes) == nullptr)
        Scripting::RaiseArgumentException("Planes array must be of length 6.");
    ExtractProjectionPlanes(Matrix4x4f(matrix), const_cast<Plane*>(PlanesOf(planes)));
}

bool GeometryUtility_INTERNAL_CALL_TestPlanesAABB(MonoArray* planes, const AABB* bounds)
{
    // A null, empty or mismatched array is passed on as no planes at all, so the answer is then
    // whatever TestPlanesAABB gives for a count of 0.
    const Plane* first = PlanesOf(planes);
    return TestPlanesAABB(first, first != nullptr ? int(scripting_array_length(planes)) : 0, *bounds);
}

void GeometryUtility_INTERNAL_CALL_CalculateBounds(MonoArray* positions, const float* matrix, AABB* out)
{
    // Null, empty and wrongly typed arrays each get their own exception, in this order. The length
    // can be read directly only after the null test, and bounds need at least one point to start
    // from.
    if (positions == nullptr)
        Scripting::RaiseArgumentNullException("positions");
    const uint32_t length = scripting_array_length(positions);
    if (length == 0)
        Scripting::RaiseArgumentException("Zero-sized array is not allowed.");
    if (ElementSizeOf(positions) != int(sizeof(Vector3f)))
        Scripting::RaiseArgumentException("positions must be an array of Vector3.");
    *out = CalculateAABBFromPositionArray(Matrix4x4f(matrix), ScriptArrayElements<Vector3f>(positions), length);
}

// ---- StaticBatchingUtility

struct ScriptingMeshInstance
{
    // Meshes are named by instance ID instead of by object reference, which keeps the record free
    // of pointers and its layout the same for any pointer size.
    int32_t meshInstanceID;
    int32_t transformInstanceID;
    // 0 means that the mesh has no additional vertex streams.
    int32_t additionalVertexStreamsMeshInstanceID;
    float transform[16];
    float lightmapScaleOffset[4];
    float realtimeLightmapScaleOffset[4];
};
// Three IDs take 12 bytes, the matrix 64 and the two scale-offset vectors 16 each: 12 + 64 + 32 =
// 108.
static_assert(sizeof(ScriptingMeshInstance) == 108, "the managed record's size");

struct ScriptingSubMeshInstance
{
    int32_t meshInstanceID;
    // Says where the source mesh's vertices lie within the combined mesh, which the index pass
    // needs because each source numbers its vertices from 0.
    int32_t vertexOffset;
    int32_t gameObjectInstanceID;
    int32_t subMeshIndex;
    float transform[16];
};
// Four integers and a matrix: 16 + 64 = 80.
static_assert(sizeof(ScriptingSubMeshInstance) == 80, "the managed record's size");

// Gives null both for the ID 0 and for an ID that no longer leads to a mesh.
Mesh* MeshNamed(int instanceID)
{
    return instanceID != 0 ? static_cast<Mesh*>(PPtr<Mesh>(instanceID)) : nullptr;
}

// Creates a new mesh, fills it with the vertices of the listed meshes and returns its wrapper. The
// indices are added by a separate call, InternalCombineIndices, which takes a combined mesh as its
// argument.
MonoObject* StaticBatchingUtility_InternalCombineVertices(MonoArray* meshes, MonoString* name)
{
    const uint32_t count = scripting_array_length_safe(meshes);
    // Checked before the mesh is produced, so a refused array leaves no half-made mesh behind. A
    // null or empty array is accepted and gives a combine of zero parts.
    if (count != 0 && ElementSizeOf(meshes) != int(sizeof(ScriptingMeshInstance)))
        Scripting::RaiseArgumentException("meshes must be an array of mesh instances.");
    Mesh* combined = static_cast<Mesh*>(Object::Produce(TypeOf<Mesh>(), 0, kMemBaseObject, kCreateObjectDefault));
    // The new object is reset to its defaults and awakened before it is handed to the combiner.
    combined->Reset();
    combined->AwakeFromLoad(kDefaultAwakeFromLoad);
    {
        // The inner scope ends the life of this text and of the temporary parts array before the
        // wrapper is requested.
        const std::string text = MonoStringToCpp(name);
        CombineInstances parts(kMemTempAlloc);
        // Initialised rather than raw, because the loop leaves the sub-mesh index and vertex
        // offset unset and those must hold their defaults.
        parts.resize_initialized(count);
        for (uint32_t i = 0; i < count; ++i)
        {
            const ScriptingMeshInstance& record = ScriptArrayElements<ScriptingMeshInstance>(meshes)[i];
            parts[i].mesh = MeshNamed(record.meshInstanceID);
            parts[i].additionalStreamsMesh = MeshNamed(record.additionalVertexStreamsMeshInstanceID);
            parts[i].transform = Matrix4x4f(record.transform);
            parts[i].lightmapScaleOffset = Vector4f(record.lightmapScaleOffset);
            parts[i].realtimeLightmapScaleOffset = Vector4f(record.realtimeLightmapScaleOffset);
        }
        CombineMeshVerticesForStaticBatching(parts, text.c_str(), *combined, true);
    }
    return Scripting::ScriptingWrapperFor(combined);
}

// Works in place on the mesh it is given. The vertices should already have been combined, because
// every part refers to them by offset.
void StaticBatchingUtility_InternalCombineIndices(MonoArray* subMeshes, MonoObject* combinedMesh)
{
    Mesh* combined = NativeOf<Mesh>(combinedMesh);
    if (combined == nullptr)
        Scripting::RaiseArgumentNullException("combinedMesh");
    // The mesh is tested first, then the array. A null array counts as empty and skips the element
    // size test.
    const uint32_t count = scripting_array_length_safe(subMeshes);
    if (count != 0 && ElementSizeOf(subMeshes) != int(sizeof(ScriptingSubMeshInstance)))
        Scripting::RaiseArgumentException("submeshes must be an array of sub-mesh instances.");
    {
        CombineInstances parts(kMemTempAlloc);
        // The parts start out initialised since this pass sets only what indices need. The
        // lightmap vectors and the additional streams keep their defaults.
        parts.resize_initialized(count);
        for (uint32_t i = 0; i < count; ++i)
        {
            const ScriptingSubMeshInstance& record = ScriptArrayElements<ScriptingSubMeshInstance>(subMeshes)[i];
            parts[i].mesh = MeshNamed(record.meshInstanceID);
            parts[i].vertexOffset = record.vertexOffset;
            parts[i].subMeshIndex = record.subMeshIndex;
            parts[i].transform = Matrix4x4f(record.transform);
        }
        CombineMeshIndicesForStaticBatching(parts, *combined, false, true);
    }
    // Done after the indices have been combined. The mesh is marked as not readable while its
    // indices are kept, and the awake call comes last so that it runs with both settings in place.
    combined->SetIsReadable(false);
    combined->SetKeepIndices(true);
    combined->AwakeFromLoad(kDefaultAwakeFromLoad);
}

// Paired by position with s_Graphics_IcallFuncs: entry i here names the function in entry i there.
// A new call must be added to both arrays at the same place, or every later name would be bound to
// the wrong function.
const char* const s_Graphics_IcallNames[] = {"TavloEngine.Graphics::Internal_DrawMeshMatrix",
                                             "TavloEngine.Graphics::INTERNAL_CALL_Internal_DrawMeshNow1",
                                             "TavloEngine.Graphics::INTERNAL_CALL_Internal_DrawMeshNow2",
                                             "TavloEngine.Graphics::DrawProcedural",
                                             "TavloEngine.Graphics::DrawProceduralIndirect",
                                             "TavloEngine.Graphics::Internal_GetMaxDrawMeshInstanceCount",
                                             "TavloEngine.Graphics::Internal_DrawMeshInstanced",
                                             "TavloEngine.Graphics::Internal_DrawMeshInstancedList",
                                             "TavloEngine.Graphics::DrawTexture",
                                             "TavloEngine.Graphics::ExecuteCommandBuffer",
                                             "TavloEngine.Graphics::Blit",
                                             "TavloEngine.Graphics::Internal_BlitMaterial",
                                             "TavloEngine.Graphics::Internal_BlitMultiTap",
                                             "TavloEngine.Graphics::CopyTexture_Full",
                                             "TavloEngine.Graphics::CopyTexture_Slice",
                                             "TavloEngine.Graphics::CopyTexture_Region",
                                             "TavloEngine.Graphics::Internal_SetNullRT",
                                             "TavloEngine.Graphics::Internal_SetRTSimple",
                                             "TavloEngine.Graphics::Internal_SetMRTSimple",
                                             "TavloEngine.Graphics::Internal_SetMRTFullSetup",
                                             "TavloEngine.Graphics::GetActiveColorBuffer",
                                             "TavloEngine.Graphics::GetActiveDepthBuffer",
                                             "TavloEngine.Graphics::ClearRandomWriteTargets",
                                             "TavloEngine.Graphics::Internal_SetRandomWriteTargetRT",
                                             "TavloEngine.Graphics::Internal_SetRandomWriteTargetBuffer",
                                             "TavloEngine.Graphics::get_activeTier",
                                             "TavloEngine.Graphics::set_activeTier",
                                             "TavloEngine.Graphics::SetupVertexLights",
                                             "TavloEngine.RenderBufferHelper::GetLoadAction",
                                             "TavloEngine.RenderBufferHelper::SetLoadAction",
                                             "TavloEngine.RenderBufferHelper::GetStoreAction",
                                             "TavloEngine.RenderBufferHelper::SetStoreAction",
                                             "TavloEngine.RenderBufferHelper::INTERNAL_CALL_GetNativeRenderBufferPtr",
                                             "TavloEngine.GeometryUtility::INTERNAL_CALL_Internal_ExtractPlanes",
                                             "TavloEngine.GeometryUtility::INTERNAL_CALL_TestPlanesAABB",
                                             "TavloEngine.GeometryUtility::INTERNAL_CALL_CalculateBounds",
                                             "TavloEngine.StaticBatchingUtility::InternalCombineVertices",
                                             "TavloEngine.StaticBatchingUtility::InternalCombineIndices",
                                             nullptr};

// The casts drop the signatures, so a mismatch with the managed declaration would compile without
// complaint. As in the name array, the closing null has to stay last.
const void* const s_Graphics_IcallFuncs[] = {
    reinterpret_cast<const void*>(&Graphics_Internal_DrawMeshMatrix),
    reinterpret_cast<const void*>(&Graphics_INTERNAL_CALL_Internal_DrawMeshNow1),
    reinterpret_cast<const void*>(&Graphics_INTERNAL_CALL_Internal_DrawMeshNow2),
    reinterpret_cast<const void*>(&Graphics_DrawProcedural),
    reinterpret_cast<const void*>(&Graphics_DrawProceduralIndirect),
    reinterpret_cast<const void*>(&Graphics_Internal_GetMaxDrawMeshInstanceCount),
    reinterpret_cast<const void*>(&Graphics_Internal_DrawMeshInstanced),
    reinterpret_cast<const void*>(&Graphics_Internal_DrawMeshInstancedList),
    reinterpret_cast<const void*>(&Graphics_DrawTexture),
    reinterpret_cast<const void*>(&Graphics_ExecuteCommandBuffer),
    reinterpret_cast<const void*>(&Graphics_Blit),
    reinterpret_cast<const void*>(&Graphics_Internal_BlitMaterial),
    reinterpret_cast<const void*>(&Graphics_Internal_BlitMultiTap),
    reinterpret_cast<const void*>(&Graphics_CopyTexture_Full),
    reinterpret_cast<const void*>(&Graphics_CopyTexture_Slice),
    reinterpret_cast<const void*>(&Graphics_CopyTexture_Region),
    reinterpret_cast<const void*>(&Graphics_Internal_SetNullRT),
    reinterpret_cast<const void*>(&Graphics_Internal_SetRTSimple),
    reinterpret_cast<const void*>(&Graphics_Internal_SetMRTSimple),
    reinterpret_cast<const void*>(&Graphics_Internal_SetMRTFullSetup),
    reinterpret_cast<const void*>(&Graphics_GetActiveColorBuffer),
    reinterpret_cast<const void*>(&Graphics_GetActiveDepthBuffer),
    reinterpret_cast<const void*>(&Graphics_ClearRandomWriteTargets),
    reinterpret_cast<const void*>(&Graphics_Internal_SetRandomWriteTargetRT),
    reinterpret_cast<const void*>(&Graphics_Internal_SetRandomWriteTargetBuffer),
    reinterpret_cast<const void*>(&Graphics_get_activeTier),
    reinterpret_cast<const void*>(&Graphics_set_activeTier),
    reinterpret_cast<const void*>(&Graphics_SetupVertexLights),
    reinterpret_cast<const void*>(&RenderBufferHelper_GetLoadAction),
    reinterpret_cast<const void*>(&RenderBufferHelper_SetLoadAction),
    reinterpret_cast<const void*>(&RenderBufferHelper_GetStoreAction),
    reinterpret_cast<const void*>(&RenderBufferHelper_SetStoreAction),
    reinterpret_cast<const void*>(&RenderBufferHelper_INTERNAL_CALL_GetNativeRenderBufferPtr),
    reinterpret_cast<const void*>(&GeometryUtility_INTERNAL_CALL_Internal_ExtractPlanes),
    reinterpret_cast<const void*>(&GeometryUtility_INTERNAL_CALL_TestPlanesAABB),
    reinterpret_cast<const void*>(&GeometryUtility_INTERNAL_CALL_CalculateBounds),
    reinterpret_cast<const void*>(&StaticBatchingUtility_InternalCombineVertices),
    reinterpret_cast<const void*>(&StaticBatchingUtility_InternalCombineIndices),
    nullptr};

} // namespace

void RegisterGraphicsInternalCalls()
{
    // No length is passed, so the terminating nulls are what mark the end of the two arrays.
    RegisterInternalCallArrays(s_Graphics_IcallNames, s_Graphics_IcallFuncs);
}
