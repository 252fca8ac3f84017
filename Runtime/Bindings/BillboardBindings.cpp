// Internal calls of TavloEngine.BillboardAsset and TavloEngine.BillboardRenderer: the asset's
// shared sizes, its images, vertices and indices as script arrays and lists, and the shader
// properties of one billboard for a camera.
#include <cstring>

#include "Runtime/Bindings/BindingGroupCalls.h"
#include "Runtime/Bindings/BindingThis.h"
#include "Runtime/Bindings/TextureBindingSupport.h"
#include "Runtime/Cameras/Camera.h"
#include "Runtime/Core/Math/Vector2.h"
#include "Runtime/Core/Math/Vector4.h"
#include "Runtime/Mono/CommonScriptingClasses.h"
#include "Runtime/Mono/InternalCallRegistration.h"
#include "Runtime/Mono/ScriptingBackend.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Mono/ScriptingList.h"
#include "Runtime/Mono/ScriptingManager.h"
#include "Runtime/Mono/ScriptingWrapper.h"
#include "Runtime/Renderers/BillboardAsset.h"
#include "Runtime/Renderers/BillboardBatchManager.h"
#include "Runtime/Renderers/BillboardRenderer.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"

namespace
{
template<class T>
T& Self(MonoObject* self)
{
    T* native = dynamic_pptr_cast<T>(Scripting::GetCachedPtrFromScriptingWrapper(self));
    if (native == nullptr)
        Scripting::RaiseNullExceptionObject(self);
    return *native;
}

MonoObject* WrapperOf(int instanceID)
{
    return instanceID != 0 ? Scripting::GetScriptingWrapperForInstanceID(instanceID) : nullptr;
}

MonoClass* UInt16Class()
{
    return GetScriptingManager().GetCommonClasses().uInt16;
}

void BillboardAsset_CUSTOM_Internal_Create(MonoObject* wrapper)
{
    auto* asset = static_cast<BillboardAsset*>(
        Object::Produce(TypeOf<BillboardAsset>(), 0, kMemBaseObject, kCreateObjectDefault));
    asset->Reset();
    asset->AwakeFromLoad(AwakeFromLoadMode(kAwakeFromScriptCreation));
    Scripting::ConnectScriptingWrapperToObject(wrapper, asset);
}

float BillboardAsset_CUSTOM_get_width(MonoObject* self)
{
    return Self<BillboardAsset>(self).GetWidth();
}
void BillboardAsset_CUSTOM_set_width(MonoObject* self, float value)
{
    Self<BillboardAsset>(self).SetWidth(value);
}
float BillboardAsset_CUSTOM_get_height(MonoObject* self)
{
    return Self<BillboardAsset>(self).GetHeight();
}
void BillboardAsset_CUSTOM_set_height(MonoObject* self, float value)
{
    Self<BillboardAsset>(self).SetHeight(value);
}
float BillboardAsset_CUSTOM_get_bottom(MonoObject* self)
{
    return Self<BillboardAsset>(self).GetBottom();
}
void BillboardAsset_CUSTOM_set_bottom(MonoObject* self, float value)
{
    Self<BillboardAsset>(self).SetBottom(value);
}
int BillboardAsset_CUSTOM_get_imageCount(MonoObject* self)
{
    return int(Self<BillboardAsset>(self).GetNumImages());
}
int BillboardAsset_CUSTOM_get_vertexCount(MonoObject* self)
{
    return int(Self<BillboardAsset>(self).GetNumVertices());
}
int BillboardAsset_CUSTOM_get_indexCount(MonoObject* self)
{
    return int(Self<BillboardAsset>(self).GetNumIndices());
}
MonoObject* BillboardAsset_CUSTOM_get_material(MonoObject* self)
{
    return WrapperOf(Self<BillboardAsset>(self).GetMaterial().GetInstanceID());
}
void BillboardAsset_CUSTOM_set_material(MonoObject* self, MonoObject* material)
{
    BillboardAsset& asset = Self<BillboardAsset>(self);
    const int id = Scripting::GetInstanceIDFor(material);
    if (asset.GetMaterial().GetInstanceID() != id)
        asset.SetMaterial(PPtr<Material>(id));
}

// ---- arrays and lists of the geometry

template<class Element>
MonoArray* CopyToArray(MonoClass* elementClass, const dynamic_array<Element>& source)
{
    MonoArray* array = scripting_array_new(elementClass, int(sizeof(Element)), source.size());
    if (array != nullptr && !source.empty())
        memcpy(ScriptArrayElements<Element>(array), source.data(), source.size() * sizeof(Element));
    return array;
}

template<class Element>
void CopyToList(MonoObject* list, const dynamic_array<Element>& source)
{
    const int count = int(source.size());
    MonoArray* items = Scripting::PrepareListForFill(list, int(sizeof(Element)), count);
    if (items == nullptr)
        Scripting::RaiseArgumentNullException("list");
    if (count != 0)
        memcpy(ScriptArrayElements<Element>(items), source.data(), size_t(count) * sizeof(Element));
    Scripting::FinishListFill(list, count, false);
}

MonoArray* BillboardAsset_CUSTOM_GetImageTexCoords(MonoObject* self)
{
    return CopyToArray(scripting_class_from_name(GetEngineImage(), "TavloEngine", "Vector4"),
                       Self<BillboardAsset>(self).GetData().imageTexCoords);
}
MonoArray* BillboardAsset_CUSTOM_GetVertices(MonoObject* self)
{
    return CopyToArray(scripting_class_from_name(GetEngineImage(), "TavloEngine", "Vector2"),
                       Self<BillboardAsset>(self).GetData().vertices);
}
MonoArray* BillboardAsset_CUSTOM_GetIndices(MonoObject* self)
{
    return CopyToArray(UInt16Class(), Self<BillboardAsset>(self).GetData().indices);
}
void BillboardAsset_CUSTOM_GetImageTexCoordsInternal(MonoObject* self, MonoObject* list)
{
    CopyToList(list, Self<BillboardAsset>(self).GetData().imageTexCoords);
}
void BillboardAsset_CUSTOM_GetVerticesInternal(MonoObject* self, MonoObject* list)
{
    CopyToList(list, Self<BillboardAsset>(self).GetData().vertices);
}
void BillboardAsset_CUSTOM_GetIndicesInternal(MonoObject* self, MonoObject* list)
{
    CopyToList(list, Self<BillboardAsset>(self).GetData().indices);
}

// The array's own length is the count; a null array is refused before self.
template<class Element>
const Element* ArrayElements(MonoArray* array, uint32_t& count, const char* parameter)
{
    if (array == nullptr)
        Scripting::RaiseArgumentNullException(parameter);
    count = scripting_array_length_safe(array);
    return count != 0 ? ScriptArrayElements<Element>(array) : nullptr;
}
// The list's count is held to its items array's real length.
template<class Element>
const Element* ListElements(MonoObject* list, int& count, const char* parameter)
{
    MonoArray* items = nullptr;
    count = 0;
    if (!Scripting::GetListItems(list, items, count))
        Scripting::RaiseArgumentNullException(parameter);
    return count > 0 ? ScriptArrayElements<Element>(items) : nullptr;
}

void BillboardAsset_CUSTOM_SetImageTexCoords(MonoObject* self, MonoArray* array)
{
    uint32_t count = 0;
    const Vector4f* elements = ArrayElements<Vector4f>(array, count, "imageTexCoords");
    Self<BillboardAsset>(self).SetImages(elements, count);
}
void BillboardAsset_CUSTOM_SetVertices(MonoObject* self, MonoArray* array)
{
    uint32_t count = 0;
    const Vector2f* elements = ArrayElements<Vector2f>(array, count, "vertices");
    Self<BillboardAsset>(self).SetVertices(elements, count);
}
void BillboardAsset_CUSTOM_SetIndices(MonoObject* self, MonoArray* array)
{
    uint32_t count = 0;
    const uint16_t* elements = ArrayElements<uint16_t>(array, count, "indices");
    Self<BillboardAsset>(self).SetIndices(elements, count);
}
void BillboardAsset_CUSTOM_SetImageTexCoordsInternalList(MonoObject* self, MonoObject* list)
{
    int count = 0;
    const Vector4f* elements = ListElements<Vector4f>(list, count, "imageTexCoords");
    Self<BillboardAsset>(self).SetImages(elements, size_t(count));
}
void BillboardAsset_CUSTOM_SetVerticesInternalList(MonoObject* self, MonoObject* list)
{
    int count = 0;
    const Vector2f* elements = ListElements<Vector2f>(list, count, "vertices");
    Self<BillboardAsset>(self).SetVertices(elements, size_t(count));
}
void BillboardAsset_CUSTOM_SetIndicesInternalList(MonoObject* self, MonoObject* list)
{
    int count = 0;
    const uint16_t* elements = ListElements<uint16_t>(list, count, "indices");
    Self<BillboardAsset>(self).SetIndices(elements, size_t(count));
}

// The block, then the camera, then self.
void BillboardAsset_CUSTOM_MakeMaterialProperties(MonoObject* self, MonoObject* block, MonoObject* camera)
{
    ShaderPropertySheet& sheet = ResolveNativeValueOrRaise<ShaderPropertySheet>(block);
    Camera& cameraObject = Self<Camera>(camera);
    BillboardAsset& asset = Self<BillboardAsset>(self);
    BillboardBatchManager::MakeTempProperties(sheet, cameraObject, asset.GetData());
}

MonoObject* BillboardRenderer_CUSTOM_get_billboard(MonoObject* self)
{
    return WrapperOf(Self<BillboardRenderer>(self).GetBillboard().GetInstanceID());
}
void BillboardRenderer_CUSTOM_set_billboard(MonoObject* self, MonoObject* billboard)
{
    Self<BillboardRenderer>(self).SetBillboard(PPtr<BillboardAsset>(Scripting::GetInstanceIDFor(billboard)));
}

#define F_(f) reinterpret_cast<const void*>(f)

const char* const s_Billboard_IcallNames[] = {"TavloEngine.BillboardAsset::Internal_Create",
                                              "TavloEngine.BillboardAsset::get_width",
                                              "TavloEngine.BillboardAsset::set_width",
                                              "TavloEngine.BillboardAsset::get_height",
                                              "TavloEngine.BillboardAsset::set_height",
                                              "TavloEngine.BillboardAsset::get_bottom",
                                              "TavloEngine.BillboardAsset::set_bottom",
                                              "TavloEngine.BillboardAsset::get_imageCount",
                                              "TavloEngine.BillboardAsset::get_vertexCount",
                                              "TavloEngine.BillboardAsset::get_indexCount",
                                              "TavloEngine.BillboardAsset::get_material",
                                              "TavloEngine.BillboardAsset::set_material",
                                              "TavloEngine.BillboardAsset::GetImageTexCoords",
                                              "TavloEngine.BillboardAsset::GetImageTexCoordsInternal",
                                              "TavloEngine.BillboardAsset::SetImageTexCoords",
                                              "TavloEngine.BillboardAsset::SetImageTexCoordsInternalList",
                                              "TavloEngine.BillboardAsset::GetVertices",
                                              "TavloEngine.BillboardAsset::GetVerticesInternal",
                                              "TavloEngine.BillboardAsset::SetVertices",
                                              "TavloEngine.BillboardAsset::SetVerticesInternalList",
                                              "TavloEngine.BillboardAsset::GetIndices",
                                              "TavloEngine.BillboardAsset::GetIndicesInternal",
                                              "TavloEngine.BillboardAsset::SetIndices",
                                              "TavloEngine.BillboardAsset::SetIndicesInternalList",
                                              "TavloEngine.BillboardAsset::MakeMaterialProperties",
                                              "TavloEngine.BillboardRenderer::get_billboard",
                                              "TavloEngine.BillboardRenderer::set_billboard",
                                              nullptr};

const void* const s_Billboard_IcallFuncs[] = {F_(&BillboardAsset_CUSTOM_Internal_Create),
                                              F_(&BillboardAsset_CUSTOM_get_width),
                                              F_(&BillboardAsset_CUSTOM_set_width),
                                              F_(&BillboardAsset_CUSTOM_get_height),
                                              F_(&BillboardAsset_CUSTOM_set_height),
                                              F_(&BillboardAsset_CUSTOM_get_bottom),
                                              F_(&BillboardAsset_CUSTOM_set_bottom),
                                              F_(&BillboardAsset_CUSTOM_get_imageCount),
                                              F_(&BillboardAsset_CUSTOM_get_vertexCount),
                                              F_(&BillboardAsset_CUSTOM_get_indexCount),
                                              F_(&BillboardAsset_CUSTOM_get_material),
                                              F_(&BillboardAsset_CUSTOM_set_material),
                                              F_(&BillboardAsset_CUSTOM_GetImageTexCoords),
                                              F_(&BillboardAsset_CUSTOM_GetImageTexCoordsInternal),
                                              F_(&BillboardAsset_CUSTOM_SetImageTexCoords),
                                              F_(&BillboardAsset_CUSTOM_SetImageTexCoordsInternalList),
                                              F_(&BillboardAsset_CUSTOM_GetVertices),
                                              F_(&BillboardAsset_CUSTOM_GetVerticesInternal),
                                              F_(&BillboardAsset_CUSTOM_SetVertices),
                                              F_(&BillboardAsset_CUSTOM_SetVerticesInternalList),
                                              F_(&BillboardAsset_CUSTOM_GetIndices),
                                              F_(&BillboardAsset_CUSTOM_GetIndicesInternal),
                                              F_(&BillboardAsset_CUSTOM_SetIndices),
                                              F_(&BillboardAsset_CUSTOM_SetIndicesInternalList),
                                              F_(&BillboardAsset_CUSTOM_MakeMaterialProperties),
                                              F_(&BillboardRenderer_CUSTOM_get_billboard),
                                              F_(&BillboardRenderer_CUSTOM_set_billboard),
                                              nullptr};
static_assert(sizeof(s_Billboard_IcallNames) == sizeof(s_Billboard_IcallFuncs), "one function per name");
#undef F_
} // namespace

void RegisterBillboardRendererInternalCalls()
{
    RegisterInternalCallArrays(s_Billboard_IcallNames, s_Billboard_IcallFuncs);
}
