// Internal calls of TavloEngine.Renderer, MeshRenderer, MeshFilter, SkinnedMeshRenderer and
// CombineInstance: a renderer's materials (shared and its own instances), bounds, property blocks,
// shadows, lightmaps, probes and sorting as scripts read and change them. The calls that need the
// reflection probes' closest-probe search or skinning state this player does not keep raise the
// engine exception.
#include <cstring>
#include <string>

#include "Runtime/Bindings/BindingGroupCalls.h"
#include "Runtime/Bindings/BindingThis.h"
#include "Runtime/Bindings/ManagedMatrix.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Strings/StringFormat.h"
#include "Runtime/Lighting/ReflectionProbe.h"
#include "Runtime/Lighting/ReflectionProbes.h"
#include "Runtime/Meshes/Geometry/AABBUtility.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Mono/InternalCallRegistration.h"
#include "Runtime/Mono/MonoStrings.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Mono/ScriptingList.h"
#include "Runtime/Mono/ScriptingWrapper.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Renderers/MeshFilter.h"
#include "Runtime/Renderers/MeshRenderer.h"
#include "Runtime/Renderers/Renderer.h"
#include "Runtime/Renderers/SkinnedMeshRenderer.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/Shaders/SharedShaderPropertySheet.h"

namespace
{
// Managed classes derived from Renderer may stand for components that are not renderers here, so
// the native object's class is tested.
Renderer& Self(MonoObject* self)
{
    // The cast gives null both when there is no native object and when the object is of another
    // class, so one test covers the two cases.
    Renderer* renderer = dynamic_pptr_cast<Renderer>(Scripting::GetCachedPtrFromScriptingWrapper(self));
    if (renderer == nullptr)
        Scripting::RaiseNullExceptionObject(self);
    // Reached only with a valid renderer: the raise above leaves this function and does not come
    // back.
    return *renderer;
}

// The packed two-bit settings keep only the bits they have.
int TwoBits(int value)
{
    // Values outside 0 to 3 wrap and are not refused: 4 becomes 0, 5 becomes 1, and -1 becomes 3.
    // It serves the shadow casting, light probe and reflection probe settings.
    return value & 3;
}

// The reference crosses as an instance ID in both directions. The getter makes a wrapper for the
// stored ID, and the setter stores the ID of the given transform without following it.
MonoObject* Renderer_get_staticBatchRootTransform(MonoObject* self)
{
    return Scripting::GetScriptingWrapperForInstanceID(Self(self).GetStaticBatchRoot().GetInstanceID());
}
void Renderer_set_staticBatchRootTransform(MonoObject* self, MonoObject* transform)
{
    Self(self).SetStaticBatchRoot(PPtr<Transform>(Scripting::GetInstanceIDFor(transform)));
}
int Renderer_get_staticBatchIndex(MonoObject* self)
{
    return Self(self).GetStaticBatchIndex();
}
void Renderer_SetStaticBatchInfo(MonoObject* self, int firstSubMesh, int subMeshCount)
{
    Self(self).SetStaticBatchInfo(firstSubMesh, subMeshCount);
}
// There is no separate flag: a renderer belongs to a static batch exactly when its batch info
// covers at least one submesh. The static lightmap scale setter uses the same test.
bool Renderer_get_isPartOfStaticBatch(MonoObject* self)
{
    return Self(self).GetStaticBatchInfo().subMeshCount != 0;
}
void Renderer_INTERNAL_get_worldToLocalMatrix(MonoObject* self, void* out)
{
    WriteManagedMatrix(out, Self(self).GetWorldToLocalMatrix());
}
void Renderer_INTERNAL_get_localToWorldMatrix(MonoObject* self, void* out)
{
    WriteManagedMatrix(out, Self(self).GetLocalToWorldMatrix());
}
bool Renderer_get_enabled(MonoObject* self)
{
    return Self(self).GetEnabled();
}
// Managed booleans arrive as a byte, and a nonzero byte counts as true. The other boolean setters
// for renderers below read theirs the same way.
void Renderer_set_enabled(MonoObject* self, uint8_t value)
{
    Self(self).SetEnabled(value != 0);
}
int Renderer_get_shadowCastingMode(MonoObject* self)
{
    return Self(self).GetCastShadows();
}
void Renderer_set_shadowCastingMode(MonoObject* self, int mode)
{
    Self(self).SetCastShadows(TwoBits(mode));
}
// A yes-or-no view of the shadow casting mode: modes 1, 2 and 3 all read as true.
bool Renderer_get_castShadows(MonoObject* self)
{
    return Self(self).GetCastShadows() != 0;
}
// Writes the same setting as shadowCastingMode, so true always stores mode 1. A renderer in mode 2
// that is set to true ends in mode 1; the finer choice is lost.
void Renderer_set_castShadows(MonoObject* self, uint8_t value)
{
    Self(self).SetCastShadows(value != 0 ? 1 : 0);
}
bool Renderer_get_receiveShadows(MonoObject* self)
{
    return Self(self).GetReceiveShadows();
}
void Renderer_set_receiveShadows(MonoObject* self, uint8_t value)
{
    Self(self).SetReceiveShadows(value != 0);
}

// Gives the material in the first slot as it is and makes no copy, unlike get_material. The slot
// holds an instance ID, from which the wrapper is made.
MonoObject* Renderer_get_sharedMaterial(MonoObject* self)
{
    const Renderer& renderer = Self(self);
    // A renderer without slots gives null. The test must come first, because slot 0 may be read
    // only when it exists.
    if (renderer.GetMaterialCount() == 0)
        return nullptr;
    return Scripting::GetScriptingWrapperForInstanceID(renderer.GetMaterial(0));
}
void Renderer_set_sharedMaterial(MonoObject* self, MonoObject* material)
{
    Renderer& renderer = Self(self);
    // Slots are only added, never taken away: an empty renderer gets one, and a renderer with
    // several keeps the others unchanged while the first is replaced.
    if (renderer.GetMaterialCount() < 1)
        renderer.SetMaterialCount(1);
    renderer.SetMaterial(PPtr<Material>(Scripting::GetInstanceIDFor(material)), 0);
}

// The element class for the managed material arrays, looked up by name at each call.
MonoClass* MaterialClass()
{
    return scripting_class_from_name(GetEngineImage(), "TavloEngine", "Material");
}

// The renderer's own copies: made (and stored in the slots) on first use. A renderer without slots
// gets one for its copy.
MonoObject* Renderer_get_material(MonoObject* self)
{
    Renderer& renderer = Self(self);
    if (renderer.GetMaterialCount() < 1)
        renderer.SetMaterialCount(1);
    // The wrapper belongs to the renderer's own copy, so a script that changes it does not change
    // the material shared with other renderers.
    return Scripting::ScriptingWrapperFor(renderer.GetAndAssignInstantiatedMaterial(0, false));
}

// Every slot is turned into the renderer's own copy, so merely reading this property can create as
// many materials as there are slots. get_sharedMaterials reads the same slots without making
// copies.
MonoArray* Renderer_get_materials(MonoObject* self)
{
    Renderer& renderer = Self(self);
    const int count = renderer.GetMaterialCount();
    // The array has one entry per slot, in slot order. A renderer without slots gives an empty
    // array, not null, and unlike get_material this call adds no slot.
    MonoArray* array = scripting_array_new(MaterialClass(), sizeof(void*), uint64_t(count));
    for (int i = 0; i < count; ++i)
        *Scripting::GetScriptingArrayObjectElementImpl(array, i) =
            Scripting::ScriptingWrapperFor(renderer.GetAndAssignInstantiatedMaterial(i, false));
    return array;
}

// The box is computed from the game object at each call. A renderer that is not attached to one
// reports the zero box.
void Renderer_INTERNAL_get_bounds(MonoObject* self, AABB* out)
{
    Renderer& renderer = Self(self);
    GameObject* go = renderer.GetGameObjectPtr();
    *out = go != nullptr ? CalculateWorldAABB(*go) : AABB::zero;
}

// No block (or one without its sheet) takes the renderer's properties away.
void Renderer_SetPropertyBlock(MonoObject* self, MonoObject* properties)
{
    Renderer& renderer = Self(self);
    // The managed block is only a holder; the sheet is the native value behind it. A null sheet is
    // the signal to clear.
    ShaderPropertySheet* sheet = NativeValueOf<ShaderPropertySheet>(properties);
    if (sheet == nullptr)
        renderer.ClearCustomProperties();
    else
    {
        // The block may have changed since its hash was last taken: the copy is skipped on equal hashes.
        sheet->ComputeHash();
        // Relies on the hash taken just above. With an old hash, an edited block could look equal
        // to the copy the renderer already has, and the edit would not arrive.
        renderer.CopyCustomPropertiesFrom(*sheet);
    }
}

// The destination is judged before the renderer.
void Renderer_GetPropertyBlock(MonoObject* self, MonoObject* destination)
{
    ShaderPropertySheet* sheet = NativeValueOf<ShaderPropertySheet>(destination);
    // The destination has to exist already, since this call fills it and does not create one.
    if (sheet == nullptr)
        Scripting::RaiseNullException("dest property block is null");
    const Renderer& renderer = Self(self);
    // Whatever the destination held is replaced. When the renderer has no properties of its own
    // the block is cleared, so a script that reuses one block for several renderers does not see
    // values left from the one before.
    if (const ShaderPropertySheet* custom = renderer.GetCustomProperties())
        sheet->CopyFrom(*custom);
    else
        sheet->Clear(true);
}

// The slots' materials in order, with no copies made. Changing the returned array has no effect on
// the renderer; it has to be assigned back.
MonoArray* Renderer_get_sharedMaterials(MonoObject* self)
{
    const Renderer& renderer = Self(self);
    MonoArray* array = scripting_array_new(MaterialClass(), sizeof(void*), uint64_t(renderer.GetMaterialCount()));
    for (int i = 0; i < renderer.GetMaterialCount(); ++i)
        *Scripting::GetScriptingArrayObjectElementImpl(array, i) =
            Scripting::GetScriptingWrapperForInstanceID(renderer.GetMaterial(i));
    return array;
}
void Renderer_set_sharedMaterials(MonoObject* self, MonoArray* materials)
{
    // A null array raises and leaves the renderer as it was. An empty array is accepted and sets
    // the slot count to zero.
    if (materials == nullptr)
        Scripting::RaiseNullException("material array is null");
    const uint32_t count = scripting_array_length(materials);
    // The slot count is made equal to the array length before the elements are stored, so each
    // index below has a slot. A shorter array drops the slots beyond its end.
    Self(self).SetMaterialCount(int(count));
    // The renderer is looked up for every element: a script's finalizer may not, but the check is cheap.
    for (uint32_t i = 0; i < count; ++i)
    {
        MonoObject* element = *Scripting::GetScriptingArrayObjectElementImpl(materials, int(i));
        Self(self).SetMaterial(PPtr<Material>(Scripting::GetInstanceIDFor(element)), int(i));
    }
}

// Translates the stored 16-bit index for scripts. 0xFFFF stands for no lightmap and is shown as
// -1; every other value passes unchanged, so 0 is 0 and 65534 is 65534.
int LightmapIndexInt(const Renderer& renderer, LightmapType type)
{
    const uint16_t index = renderer.GetLightmapIndex(type);
    return index == 0xFFFF ? -1 : int(index);
}
int Renderer_get_lightmapIndex(MonoObject* self)
{
    return LightmapIndexInt(Self(self), kStaticLightmap);
}
// The setter takes the script's signed integer as it is; turning it into the stored 16-bit form is
// left to SetLightmapIndexInt.
void Renderer_set_lightmapIndex(MonoObject* self, int index)
{
    Self(self).SetLightmapIndexInt(index, kStaticLightmap);
}
// The realtime calls follow the same path as the static ones and differ only in the lightmap type,
// so the two indices are kept apart.
int Renderer_get_realtimeLightmapIndex(MonoObject* self)
{
    return LightmapIndexInt(Self(self), kDynamicLightmap);
}
void Renderer_set_realtimeLightmapIndex(MonoObject* self, int index)
{
    Self(self).SetLightmapIndexInt(index, kDynamicLightmap);
}
void Renderer_INTERNAL_get_lightmapScaleOffset(MonoObject* self, Vector4f* out)
{
    *out = Self(self).GetLightmapST(kStaticLightmap);
}
void Renderer_INTERNAL_set_lightmapScaleOffset(MonoObject* self, const Vector4f* value)
{
    Renderer& renderer = Self(self);
    // Only a warning: the value is stored below all the same, and a script reads back what it set.
    // The warning carries the renderer's instance ID, which ties the message to the object.
    if (renderer.GetStaticBatchInfo().subMeshCount != 0)
        WarningStringObject(Format("The renderer %s is a part of a static batch. Setting the lightmap scale and offset "
                                   "will not affect the rendering. The scale and offset is already burnt into the "
                                   "lightmapping UVs in the static batch.",
                                   renderer.GetName())
                                .c_str(),
                            renderer.GetInstanceID());
    renderer.SetLightmapST(*value, kStaticLightmap);
}
void Renderer_INTERNAL_get_realtimeLightmapScaleOffset(MonoObject* self, Vector4f* out)
{
    *out = Self(self).GetLightmapST(kDynamicLightmap);
}
// Unlike the static setter, this one gives no warning for renderers in a static batch.
void Renderer_INTERNAL_set_realtimeLightmapScaleOffset(MonoObject* self, const Vector4f* value)
{
    Self(self).SetLightmapST(*value, kDynamicLightmap);
}
int Renderer_get_motionVectorGenerationMode(MonoObject* self)
{
    return Self(self).GetMotionVectorGenerationMode();
}
void Renderer_set_motionVectorGenerationMode(MonoObject* self, int mode)
{
    Self(self).SetMotionVectorGenerationMode(mode);
}
bool Renderer_get_isVisible(MonoObject* self)
{
    return Self(self).IsVisibleInScene();
}
// A yes-or-no view of lightProbeUsage: every usage other than 0 reads as true.
bool Renderer_get_useLightProbes(MonoObject* self)
{
    return Self(self).GetLightProbeUsage() != 0;
}
// Shares its storage with lightProbeUsage. True always stores usage 1, so it replaces a usage of 2
// or 3.
void Renderer_set_useLightProbes(MonoObject* self, uint8_t value)
{
    Self(self).SetLightProbeUsage(value != 0 ? 1 : 0);
}
int Renderer_get_lightProbeUsage(MonoObject* self)
{
    return Self(self).GetLightProbeUsage();
}
// Only the two low bits are kept, so a usage of 4 is stored as 0, which useLightProbes then reads
// as false.
void Renderer_set_lightProbeUsage(MonoObject* self, int usage)
{
    Self(self).SetLightProbeUsage(TwoBits(usage));
}
MonoObject* Renderer_get_lightProbeProxyVolumeOverride(MonoObject* self)
{
    return Scripting::GetScriptingWrapperForInstanceID(Self(self).GetLightProbeVolumeOverride().GetInstanceID());
}
// The override is held as a reference to a game object, not to a component on it, and like the
// probe anchor it is stored by instance ID.
void Renderer_set_lightProbeProxyVolumeOverride(MonoObject* self, MonoObject* volume)
{
    Self(self).SetLightProbeVolumeOverride(PPtr<GameObject>(Scripting::GetInstanceIDFor(volume)));
}
MonoObject* Renderer_get_probeAnchor(MonoObject* self)
{
    return Scripting::GetScriptingWrapperForInstanceID(Self(self).GetProbeAnchor().GetInstanceID());
}
void Renderer_set_probeAnchor(MonoObject* self, MonoObject* anchor)
{
    Self(self).SetProbeAnchor(PPtr<Transform>(Scripting::GetInstanceIDFor(anchor)));
}
int Renderer_get_reflectionProbeUsage(MonoObject* self)
{
    return Self(self).GetReflectionProbeUsage();
}
// Masked like the light probe usage. The stored value is later handed to the closest-probe search
// at the end of the renderer calls.
void Renderer_set_reflectionProbeUsage(MonoObject* self, int usage)
{
    Self(self).SetReflectionProbeUsage(TwoBits(usage));
}
MonoString* Renderer_get_sortingLayerName(MonoObject* self)
{
    return MonoStringNew(Self(self).GetSortingLayerName());
}
void Renderer_set_sortingLayerName(MonoObject* self, MonoString* name)
{
    Renderer& renderer = Self(self);
    renderer.SetSortingLayerName(MonoStringToCpp(name));
}
int Renderer_get_sortingLayerID(MonoObject* self)
{
    return Self(self).GetSortingLayerID();
}
void Renderer_set_sortingLayerID(MonoObject* self, int id)
{
    Self(self).SetSortingLayerID(id);
}
// The order is a signed 16-bit number. The cast restores the sign, so a stored 0xFFFF reads as -1.
int Renderer_get_sortingOrder(MonoObject* self)
{
    return int(int16_t(Self(self).GetSortingOrder()));
}
void Renderer_set_sortingOrder(MonoObject* self, int order)
{
    // The order is cut to its low 16 bits and read as signed, not clamped: 32767 stays, 32768
    // becomes -32768, and 70000 becomes 4464.
    Self(self).SetSortingOrder(int(int16_t(order)));
}

// ---- mesh filter and combine instance

MonoObject* MeshFilter_get_sharedMesh(MonoObject* self)
{
    const MeshFilter& filter = ResolveEngineObjectOrRaise<MeshFilter>(self);
    return Scripting::GetScriptingWrapperForInstanceID(filter.GetSharedMesh().GetInstanceID());
}
void MeshFilter_set_sharedMesh(MonoObject* self, MonoObject* mesh)
{
    ResolveEngineObjectOrRaise<MeshFilter>(self).SetSharedMesh(PPtr<Mesh>(Scripting::GetInstanceIDFor(mesh)));
}
// The filter's own copy of its mesh, made on first use.
MonoObject* MeshFilter_get_mesh(MonoObject* self)
{
    return Scripting::ScriptingWrapperFor(ResolveEngineObjectOrRaise<MeshFilter>(self).GetInstantiatedMesh());
}
// Goes through SetInstantiatedMesh and not SetSharedMesh, so the filter can treat the mesh as its
// own instance.
void MeshFilter_set_mesh(MonoObject* self, MonoObject* mesh)
{
    MeshFilter& filter = ResolveEngineObjectOrRaise<MeshFilter>(self);
    filter.SetInstantiatedMesh(PPtr<Mesh>(Scripting::GetInstanceIDFor(mesh)));
}
MonoObject* MeshRenderer_get_additionalVertexStreams(MonoObject* self)
{
    return Scripting::ScriptingWrapperFor(ResolveEngineObjectOrRaise<MeshRenderer>(self).GetAdditionalVertexStreams());
}
void MeshRenderer_set_additionalVertexStreams(MonoObject* self, MonoObject* mesh)
{
    ResolveEngineObjectOrRaise<MeshRenderer>(self).SetAdditionalVertexStreams(
        PPtr<Mesh>(Scripting::GetInstanceIDFor(mesh)));
}
// A static call: the managed structure holds only the mesh's instance ID, and this turns the ID
// back into an object for scripts.
MonoObject* CombineInstance_InternalGetMesh(int instanceID)
{
    return Scripting::GetScriptingWrapperForInstanceID(instanceID);
}

// ---- skinned mesh renderer

SkinnedMeshRenderer& Skinned(MonoObject* self)
{
    return ResolveEngineObjectOrRaise<SkinnedMeshRenderer>(self);
}
int SkinnedMeshRenderer_get_quality(MonoObject* self)
{
    return Skinned(self).GetQuality();
}
void SkinnedMeshRenderer_set_quality(MonoObject* self, int quality)
{
    Skinned(self).SetQuality(quality);
}
MonoObject* SkinnedMeshRenderer_get_sharedMesh(MonoObject* self)
{
    return Scripting::ScriptingWrapperFor(Skinned(self).GetMesh());
}
// The mesh is resolved to a native pointer here, while the mesh filter setters pass an instance
// ID. The cast tests the class, so an object that is not a mesh arrives as null.
void SkinnedMeshRenderer_set_sharedMesh(MonoObject* self, MonoObject* mesh)
{
    SkinnedMeshRenderer& renderer = Skinned(self);
    renderer.SetMesh(dynamic_pptr_cast<Mesh>(Scripting::GetCachedPtrFromScriptingWrapper(mesh)));
}
float SkinnedMeshRenderer_GetBlendShapeWeight(MonoObject* self, int index)
{
    // The renderer is resolved before the index is judged, so a missing renderer raises even when
    // the index is negative.
    const SkinnedMeshRenderer& renderer = Skinned(self);
    // A negative index is as far out of range as one past the end.
    if (index < 0)
        return 0.0f;
    // The conversion to unsigned is sound only after the test above; -1 would otherwise become
    // 4294967295.
    return renderer.GetBlendShapeWeight(uint32_t(index));
}
// A negative index is logged as an error with the current number of weights, and nothing is
// changed. It does not raise, so the script carries on. Indices of zero and above go to the
// renderer, whose method judges the upper end.
void SkinnedMeshRenderer_SetBlendShapeWeight(MonoObject* self, int index, float weight)
{
    SkinnedMeshRenderer& renderer = Skinned(self);
    if (index < 0)
    {
        ErrorStringObject(
            Format("Array index (%d) is out of bounds (size=%d)", index, int(renderer.GetBlendShapeWeightCount()))
                .c_str(),
            renderer.GetInstanceID());
        return;
    }
    renderer.SetBlendShapeWeight(uint32_t(index), weight);
}

// Builds a new managed array at each call, one entry per bone and in the renderer's own order.
// Changing an entry does not move a bone; the array has to be assigned back through set_bones.
MonoArray* SkinnedMeshRenderer_get_bones(MonoObject* self)
{
    const dynamic_array<PPtr<Transform>>& bones = Skinned(self).GetBones();
    MonoClass* transformClass = scripting_class_from_name(GetEngineImage(), "TavloEngine", "Transform");
    MonoArray* array = scripting_array_new(transformClass, sizeof(void*), uint64_t(bones.size()));
    for (size_t i = 0; i < bones.size(); ++i)
        *Scripting::GetScriptingArrayObjectElementImpl(array, int(i)) =
            Scripting::GetScriptingWrapperForInstanceID(bones[i].GetInstanceID());
    return array;
}
void SkinnedMeshRenderer_set_bones(MonoObject* self, MonoArray* bones)
{
    SkinnedMeshRenderer& renderer = Skinned(self);
    // Null is refused, while an empty array is allowed and gives the renderer an empty bone list.
    if (bones == nullptr)
        Scripting::RaiseNullException("bones array is null");
    const uint32_t count = scripting_array_length(bones);
    dynamic_array<PPtr<Transform>> transforms(kMemTempAlloc);
    // If the temporary list cannot be allocated, the call ends without an exception and the
    // renderer keeps its old bones.
    if (!transforms.resize_initialized(count, PPtr<Transform>()))
        return;
    // The whole list is gathered first and handed over in one call, so the renderer never holds a
    // half-replaced set. The order must be kept, since a skinned mesh refers to its bones by
    // index.
    for (uint32_t i = 0; i < count; ++i)
        transforms[i] =
            PPtr<Transform>(Scripting::GetInstanceIDFor(*Scripting::GetScriptingArrayObjectElementImpl(bones, int(i))));
    renderer.SetBones(transforms);
}
MonoObject* SkinnedMeshRenderer_get_rootBone(MonoObject* self)
{
    return Scripting::ScriptingWrapperFor(Skinned(self).GetRootBone());
}
void SkinnedMeshRenderer_set_rootBone(MonoObject* self, MonoObject* bone)
{
    SkinnedMeshRenderer& renderer = Skinned(self);
    // The class is tested as for the mesh: an object that is not a transform reaches SetRootBone
    // as null.
    renderer.SetRootBone(dynamic_pptr_cast<Transform>(Scripting::GetCachedPtrFromScriptingWrapper(bone)));
}
bool SkinnedMeshRenderer_get_updateWhenOffscreen(MonoObject* self)
{
    return Skinned(self).GetUpdateWhenOffscreen();
}
void SkinnedMeshRenderer_set_updateWhenOffscreen(MonoObject* self, uint8_t value)
{
    Skinned(self).SetUpdateWhenOffscreen(value != 0);
}
bool SkinnedMeshRenderer_get_skinnedMotionVectors(MonoObject* self)
{
    return Skinned(self).GetSkinnedMeshMotionVectors();
}
void SkinnedMeshRenderer_set_skinnedMotionVectors(MonoObject* self, uint8_t value)
{
    Skinned(self).SetSkinnedMeshMotionVectors(value != 0);
}
// Managed bounds are the centre and the extents, as the engine's box.
void SkinnedMeshRenderer_INTERNAL_get_localBounds(MonoObject* self, void* out)
{
    AABB box;
    Skinned(self).GetSkinnedMeshLocalAABB(box);
    // Copied byte for byte, so the managed bounds must have the same size and field order as AABB.
    // A change to either layout breaks this call and the setter below.
    memcpy(out, &box, sizeof(box));
}
void SkinnedMeshRenderer_INTERNAL_set_localBounds(MonoObject* self, const void* value)
{
    SkinnedMeshRenderer& renderer = Skinned(self);
    AABB box;
    // The bytes are copied into a local box first, so the renderer is given a real AABB and not a
    // pointer into the script's memory.
    memcpy(&box, value, sizeof(box));
    renderer.SetLocalAABB(box);
}
// Writes the renderer's mesh in its current pose into a mesh the script supplies; no mesh is
// created here.
void SkinnedMeshRenderer_BakeMesh(MonoObject* self, MonoObject* mesh)
{
    SkinnedMeshRenderer& renderer = Skinned(self);
    Mesh* target = dynamic_pptr_cast<Mesh>(Scripting::GetCachedPtrFromScriptingWrapper(mesh));
    // The target must be a live mesh. Null after the cast covers both a missing native object and
    // one of another class, and the exception names the object that was passed.
    if (target == nullptr)
        Scripting::RaiseNullExceptionObject(mesh);
    renderer.BakeMesh(*target);
}

// The managed reflection-probe blend record: the probe's wrapper and its weight.
struct ScriptingReflectionProbeBlendInfo
{
    MonoObject* probe;
    float weight;
};
// On a 64-bit platform the pointer takes 8 bytes and the float 4, and 4 bytes of padding bring the
// record to 16. Another size would put every element after the first at the wrong offset.
static_assert(sizeof(ScriptingReflectionProbeBlendInfo) == 16, "the managed record's size");

// Fills a list owned by the script with the probes nearest to the renderer and their weights. The
// search runs into a native array first, because the number of results must be known before the
// managed list is made large enough.
void Renderer_GetClosestReflectionProbesInternal(MonoObject* self, MonoObject* result)
{
    Renderer& renderer = Self(self);
    GameObject* go = renderer.GetGameObjectPtr();
    // The same box that the bounds property reports: it is taken from the game object, or is the
    // zero box without one.
    const AABB bounds = go != nullptr ? CalculateWorldAABB(*go) : AABB::zero;
    Transform* anchor = renderer.GetProbeAnchor();
    dynamic_array<ReflectionProbeBlendInfo> probes(kMemTempAlloc);
    // Without a probe manager the native array stays empty, and the script's list is finished with
    // a count of zero.
    if (const ReflectionProbes* manager = GetReflectionProbesPtr())
        manager->GetClosestProbes(bounds, anchor, renderer.GetReflectionProbeUsage(), probes);
    const int count = int(probes.size());
    // Makes room for count records and returns the list's backing array, which is filled directly
    // below. Null is taken to mean that no list was passed.
    MonoArray* items = Scripting::PrepareListForFill(result, int(sizeof(ScriptingReflectionProbeBlendInfo)), count);
    if (items == nullptr)
        Scripting::RaiseArgumentNullException("result");
    for (int i = 0; i < count; ++i)
    {
        auto* element = static_cast<ScriptingReflectionProbeBlendInfo*>(
            scripting_array_element_ptr(items, i, int(sizeof(ScriptingReflectionProbeBlendInfo))));
        // The reference goes through the collector's write barrier because it is stored from
        // native code into a managed array. The weight holds no reference, so a plain store is
        // enough.
        scripting_gc_wbarrier_generic_store(&element->probe, Scripting::ScriptingWrapperFor(probes[i].probe));
        element->weight = probes[i].weight;
    }
    // Must come after the records are written: it completes the fill with the final count.
    Scripting::FinishListFill(result, count, false);
}

// Shortens the table below. The parameter is a pointer to F, so the signature is deduced from each
// function and then erased to the plain pointer type that the table holds.
template<class F>
const void* F_(F* function)
{
    return reinterpret_cast<const void*>(function);
}

// Each name is served by the function at the same index in s_Renderer_IcallFuncs, and a null
// pointer ends both lists. One pair of arrays covers all five managed classes, so the class is
// part of every name.
const char* const s_Renderer_IcallNames[] = {"TavloEngine.Renderer::get_staticBatchRootTransform",
                                             "TavloEngine.Renderer::set_staticBatchRootTransform",
                                             "TavloEngine.Renderer::get_staticBatchIndex",
                                             "TavloEngine.Renderer::SetStaticBatchInfo",
                                             "TavloEngine.Renderer::get_isPartOfStaticBatch",
                                             "TavloEngine.Renderer::INTERNAL_get_worldToLocalMatrix",
                                             "TavloEngine.Renderer::INTERNAL_get_localToWorldMatrix",
                                             "TavloEngine.Renderer::get_enabled",
                                             "TavloEngine.Renderer::set_enabled",
                                             "TavloEngine.Renderer::get_shadowCastingMode",
                                             "TavloEngine.Renderer::set_shadowCastingMode",
                                             "TavloEngine.Renderer::get_castShadows",
                                             "TavloEngine.Renderer::set_castShadows",
                                             "TavloEngine.Renderer::get_receiveShadows",
                                             "TavloEngine.Renderer::set_receiveShadows",
                                             "TavloEngine.Renderer::get_material",
                                             "TavloEngine.Renderer::set_material",
                                             "TavloEngine.Renderer::get_sharedMaterial",
                                             "TavloEngine.Renderer::set_sharedMaterial",
                                             "TavloEngine.Renderer::get_materials",
                                             "TavloEngine.Renderer::set_materials",
                                             "TavloEngine.Renderer::get_sharedMaterials",
                                             "TavloEngine.Renderer::set_sharedMaterials",
                                             "TavloEngine.Renderer::INTERNAL_get_bounds",
                                             "TavloEngine.Renderer::get_lightmapIndex",
                                             "TavloEngine.Renderer::set_lightmapIndex",
                                             "TavloEngine.Renderer::get_realtimeLightmapIndex",
                                             "TavloEngine.Renderer::set_realtimeLightmapIndex",
                                             "TavloEngine.Renderer::INTERNAL_get_lightmapScaleOffset",
                                             "TavloEngine.Renderer::INTERNAL_set_lightmapScaleOffset",
                                             "TavloEngine.Renderer::INTERNAL_get_realtimeLightmapScaleOffset",
                                             "TavloEngine.Renderer::INTERNAL_set_realtimeLightmapScaleOffset",
                                             "TavloEngine.Renderer::get_motionVectorGenerationMode",
                                             "TavloEngine.Renderer::set_motionVectorGenerationMode",
                                             "TavloEngine.Renderer::get_isVisible",
                                             "TavloEngine.Renderer::get_useLightProbes",
                                             "TavloEngine.Renderer::set_useLightProbes",
                                             "TavloEngine.Renderer::get_lightProbeUsage",
                                             "TavloEngine.Renderer::set_lightProbeUsage",
                                             "TavloEngine.Renderer::get_lightProbeProxyVolumeOverride",
                                             "TavloEngine.Renderer::set_lightProbeProxyVolumeOverride",
                                             "TavloEngine.Renderer::get_probeAnchor",
                                             "TavloEngine.Renderer::set_probeAnchor",
                                             "TavloEngine.Renderer::get_reflectionProbeUsage",
                                             "TavloEngine.Renderer::set_reflectionProbeUsage",
                                             "TavloEngine.Renderer::SetPropertyBlock",
                                             "TavloEngine.Renderer::GetPropertyBlock",
                                             "TavloEngine.Renderer::get_sortingLayerName",
                                             "TavloEngine.Renderer::set_sortingLayerName",
                                             "TavloEngine.Renderer::get_sortingLayerID",
                                             "TavloEngine.Renderer::set_sortingLayerID",
                                             "TavloEngine.Renderer::get_sortingOrder",
                                             "TavloEngine.Renderer::set_sortingOrder",
                                             "TavloEngine.Renderer::GetClosestReflectionProbesInternal",
                                             "TavloEngine.MeshRenderer::get_additionalVertexStreams",
                                             "TavloEngine.MeshRenderer::set_additionalVertexStreams",
                                             "TavloEngine.MeshFilter::get_mesh",
                                             "TavloEngine.MeshFilter::set_mesh",
                                             "TavloEngine.MeshFilter::get_sharedMesh",
                                             "TavloEngine.MeshFilter::set_sharedMesh",
                                             "TavloEngine.CombineInstance::InternalGetMesh",
                                             "TavloEngine.SkinnedMeshRenderer::get_bones",
                                             "TavloEngine.SkinnedMeshRenderer::set_bones",
                                             "TavloEngine.SkinnedMeshRenderer::get_rootBone",
                                             "TavloEngine.SkinnedMeshRenderer::set_rootBone",
                                             "TavloEngine.SkinnedMeshRenderer::get_quality",
                                             "TavloEngine.SkinnedMeshRenderer::set_quality",
                                             "TavloEngine.SkinnedMeshRenderer::get_sharedMesh",
                                             "TavloEngine.SkinnedMeshRenderer::set_sharedMesh",
                                             "TavloEngine.SkinnedMeshRenderer::get_updateWhenOffscreen",
                                             "TavloEngine.SkinnedMeshRenderer::set_updateWhenOffscreen",
                                             "TavloEngine.SkinnedMeshRenderer::get_skinnedMotionVectors",
                                             "TavloEngine.SkinnedMeshRenderer::set_skinnedMotionVectors",
                                             "TavloEngine.SkinnedMeshRenderer::INTERNAL_get_localBounds",
                                             "TavloEngine.SkinnedMeshRenderer::INTERNAL_set_localBounds",
                                             "TavloEngine.SkinnedMeshRenderer::BakeMesh",
                                             "TavloEngine.SkinnedMeshRenderer::GetBlendShapeWeight",
                                             "TavloEngine.SkinnedMeshRenderer::SetBlendShapeWeight",
                                             nullptr};

// Some functions stand here twice: set_material shares its function with set_sharedMaterial, and
// set_materials with set_sharedMaterials. Shared and own materials differ only when read; an
// assignment stores the given material in the slot either way.
const void* const s_Renderer_IcallFuncs[] = {F_(&Renderer_get_staticBatchRootTransform),
                                             F_(&Renderer_set_staticBatchRootTransform),
                                             F_(&Renderer_get_staticBatchIndex),
                                             F_(&Renderer_SetStaticBatchInfo),
                                             F_(&Renderer_get_isPartOfStaticBatch),
                                             F_(&Renderer_INTERNAL_get_worldToLocalMatrix),
                                             F_(&Renderer_INTERNAL_get_localToWorldMatrix),
                                             F_(&Renderer_get_enabled),
                                             F_(&Renderer_set_enabled),
                                             F_(&Renderer_get_shadowCastingMode),
                                             F_(&Renderer_set_shadowCastingMode),
                                             F_(&Renderer_get_castShadows),
                                             F_(&Renderer_set_castShadows),
                                             F_(&Renderer_get_receiveShadows),
                                             F_(&Renderer_set_receiveShadows),
                                             F_(&Renderer_get_material),
                                             F_(&Renderer_set_sharedMaterial),
                                             F_(&Renderer_get_sharedMaterial),
                                             F_(&Renderer_set_sharedMaterial),
                                             F_(&Renderer_get_materials),
                                             F_(&Renderer_set_sharedMaterials),
                                             F_(&Renderer_get_sharedMaterials),
                                             F_(&Renderer_set_sharedMaterials),
                                             F_(&Renderer_INTERNAL_get_bounds),
                                             F_(&Renderer_get_lightmapIndex),
                                             F_(&Renderer_set_lightmapIndex),
                                             F_(&Renderer_get_realtimeLightmapIndex),
                                             F_(&Renderer_set_realtimeLightmapIndex),
                                             F_(&Renderer_INTERNAL_get_lightmapScaleOffset),
                                             F_(&Renderer_INTERNAL_set_lightmapScaleOffset),
                                             F_(&Renderer_INTERNAL_get_realtimeLightmapScaleOffset),
                                             F_(&Renderer_INTERNAL_set_realtimeLightmapScaleOffset),
                                             F_(&Renderer_get_motionVectorGenerationMode),
                                             F_(&Renderer_set_motionVectorGenerationMode),
                                             F_(&Renderer_get_isVisible),
                                             F_(&Renderer_get_useLightProbes),
                                             F_(&Renderer_set_useLightProbes),
                                             F_(&Renderer_get_lightProbeUsage),
                                             F_(&Renderer_set_lightProbeUsage),
                                             F_(&Renderer_get_lightProbeProxyVolumeOverride),
                                             F_(&Renderer_set_lightProbeProxyVolumeOverride),
                                             F_(&Renderer_get_probeAnchor),
                                             F_(&Renderer_set_probeAnchor),
                                             F_(&Renderer_get_reflectionProbeUsage),
                                             F_(&Renderer_set_reflectionProbeUsage),
                                             F_(&Renderer_SetPropertyBlock),
                                             F_(&Renderer_GetPropertyBlock),
                                             F_(&Renderer_get_sortingLayerName),
                                             F_(&Renderer_set_sortingLayerName),
                                             F_(&Renderer_get_sortingLayerID),
                                             F_(&Renderer_set_sortingLayerID),
                                             F_(&Renderer_get_sortingOrder),
                                             F_(&Renderer_set_sortingOrder),
                                             F_(&Renderer_GetClosestReflectionProbesInternal),
                                             F_(&MeshRenderer_get_additionalVertexStreams),
                                             F_(&MeshRenderer_set_additionalVertexStreams),
                                             F_(&MeshFilter_get_mesh),
                                             F_(&MeshFilter_set_mesh),
                                             F_(&MeshFilter_get_sharedMesh),
                                             F_(&MeshFilter_set_sharedMesh),
                                             F_(&CombineInstance_InternalGetMesh),
                                             F_(&SkinnedMeshRenderer_get_bones),
                                             F_(&SkinnedMeshRenderer_set_bones),
                                             F_(&SkinnedMeshRenderer_get_rootBone),
                                             F_(&SkinnedMeshRenderer_set_rootBone),
                                             F_(&SkinnedMeshRenderer_get_quality),
                                             F_(&SkinnedMeshRenderer_set_quality),
                                             F_(&SkinnedMeshRenderer_get_sharedMesh),
                                             F_(&SkinnedMeshRenderer_set_sharedMesh),
                                             F_(&SkinnedMeshRenderer_get_updateWhenOffscreen),
                                             F_(&SkinnedMeshRenderer_set_updateWhenOffscreen),
                                             F_(&SkinnedMeshRenderer_get_skinnedMotionVectors),
                                             F_(&SkinnedMeshRenderer_set_skinnedMotionVectors),
                                             F_(&SkinnedMeshRenderer_INTERNAL_get_localBounds),
                                             F_(&SkinnedMeshRenderer_INTERNAL_set_localBounds),
                                             F_(&SkinnedMeshRenderer_BakeMesh),
                                             F_(&SkinnedMeshRenderer_GetBlendShapeWeight),
                                             F_(&SkinnedMeshRenderer_SetBlendShapeWeight),
                                             nullptr};
// Both arrays hold pointers of one size, so equal sizes mean equal counts. An entry missing from
// one side stops the build; two entries in the wrong order do not, so the order still needs care.
static_assert(sizeof(s_Renderer_IcallNames) == sizeof(s_Renderer_IcallFuncs), "one function per name");

} // namespace

// The single way in from outside: it hands both arrays to the registration, which has to happen
// before scripts use any of these classes.
void RegisterRendererInternalCalls()
{
    RegisterInternalCallArrays(s_Renderer_IcallNames, s_Renderer_IcallFuncs);
}
