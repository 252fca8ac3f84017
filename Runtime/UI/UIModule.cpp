// The UI module's registration. Its three classes (CanvasRenderer, Canvas, CanvasGroup) register
// themselves with the class queue; the canvas class brings the canvas manager up. Here are the
// internal calls scripts give elements their look with.
#include <cmath>

#include "Runtime/Core/Modules/ModuleRegistration.h"
#include "Runtime/Cameras/Camera.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Objects/RectTransform.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Mono/InternalCallRegistration.h"
#include "Runtime/Mono/ScriptingBackend.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Mono/ScriptingWrapper.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Textures/Texture.h"
#include "Runtime/UI/Canvas.h"
#include "Runtime/UI/CanvasRenderer.h"

namespace
{
template<class T>
T& ResolveEngineObjectOrRaise(MonoObject* self)
{
    Object* native = Scripting::GetCachedPtrFromScriptingWrapper(self);
    if (native == nullptr)
        Scripting::RaiseNullExceptionObject(self);
    return *static_cast<T*>(native);
}

// An argument of the wrong engine class counts as null.
template<class T>
T* ObjectArgument(MonoObject* object)
{
    return object != nullptr ? dynamic_pptr_cast<T>(Scripting::GetCachedPtrFromScriptingWrapper(object)) : nullptr;
}

void CanvasRenderer_SetMesh(MonoObject* self, MonoObject* mesh)
{
    ResolveEngineObjectOrRaise<UI::CanvasRenderer>(self).SetMesh(ObjectArgument<Mesh>(mesh));
}

void CanvasRenderer_SetMaterial(MonoObject* self, MonoObject* material, int index)
{
    ResolveEngineObjectOrRaise<UI::CanvasRenderer>(self).SetMaterial(ObjectArgument<Material>(material), index);
}

MonoObject* CanvasRenderer_GetMaterial(MonoObject* self, int index)
{
    return Scripting::ScriptingWrapperFor(ResolveEngineObjectOrRaise<UI::CanvasRenderer>(self).GetMaterial(index));
}

int CanvasRenderer_get_materialCount(MonoObject* self)
{
    return ResolveEngineObjectOrRaise<UI::CanvasRenderer>(self).GetMaterialCount();
}

void CanvasRenderer_set_materialCount(MonoObject* self, int count)
{
    ResolveEngineObjectOrRaise<UI::CanvasRenderer>(self).SetMaterialCount(count);
}

void CanvasRenderer_SetTexture(MonoObject* self, MonoObject* texture)
{
    ResolveEngineObjectOrRaise<UI::CanvasRenderer>(self).SetTexture(ObjectArgument<Texture>(texture));
}

void CanvasRenderer_INTERNAL_CALL_SetColor(MonoObject* self, const ColorRGBAf* color)
{
    UI::CanvasRenderer& renderer = ResolveEngineObjectOrRaise<UI::CanvasRenderer>(self);
    // A NaN channel would reach the byte conversion: it is taken as 0.
    ColorRGBAf c = color != nullptr ? *color : ColorRGBAf(1.0F, 1.0F, 1.0F, 1.0F);
    for (float* channel : {&c.r, &c.g, &c.b, &c.a})
        if (std::isnan(*channel))
            *channel = 0.0F;
    renderer.SetColor(c);
}

void CanvasRenderer_INTERNAL_CALL_GetColor(MonoObject* self, ColorRGBAf* color)
{
    const UI::CanvasRenderer& renderer = ResolveEngineObjectOrRaise<UI::CanvasRenderer>(self);
    if (color != nullptr)
        *color = renderer.GetColor();
}

void CanvasRenderer_Clear(MonoObject* self)
{
    ResolveEngineObjectOrRaise<UI::CanvasRenderer>(self).Clear();
}

bool RectTransformUtility_INTERNAL_CALL_RectangleContainsScreenPoint(MonoObject* rect, const Vector2f* point,
                                                                     MonoObject* camera)
{
    return point != nullptr && UI::PointInRectangle(*point, ObjectArgument<UI::RectTransform>(rect),
                                                    ObjectArgument<Camera>(camera));
}

MonoObject* Canvas_GetDefaultCanvasMaterial()
{
    return Scripting::ScriptingWrapperFor(UI::GetDefaultUIMaterial());
}

void RectTransformUtility_INTERNAL_CALL_PixelAdjustPoint(const Vector2f* point, MonoObject* element,
                                                         MonoObject* canvas, Vector2f* output)
{
    if (point == nullptr || output == nullptr)
        return;
    *output = UI::PixelAdjustPoint(*point, ObjectArgument<Transform>(element), ObjectArgument<UI::Canvas>(canvas));
}

void RectTransformUtility_INTERNAL_CALL_PixelAdjustRect(MonoObject* rect, MonoObject* canvas, Rectf* output)
{
    if (output != nullptr)
        *output = UI::PixelAdjustRect(ObjectArgument<UI::RectTransform>(rect), ObjectArgument<UI::Canvas>(canvas));
}
} // namespace

void RegisterModuleICalls_UI()
{
    scripting_add_internal_call("TavloEngine.CanvasRenderer::SetMesh", reinterpret_cast<const void*>(&CanvasRenderer_SetMesh));
    scripting_add_internal_call("TavloEngine.CanvasRenderer::SetMaterial",
                                reinterpret_cast<const void*>(&CanvasRenderer_SetMaterial));
    scripting_add_internal_call("TavloEngine.CanvasRenderer::GetMaterial",
                                reinterpret_cast<const void*>(&CanvasRenderer_GetMaterial));
    scripting_add_internal_call("TavloEngine.CanvasRenderer::get_materialCount",
                                reinterpret_cast<const void*>(&CanvasRenderer_get_materialCount));
    scripting_add_internal_call("TavloEngine.CanvasRenderer::set_materialCount",
                                reinterpret_cast<const void*>(&CanvasRenderer_set_materialCount));
    scripting_add_internal_call("TavloEngine.CanvasRenderer::SetTexture",
                                reinterpret_cast<const void*>(&CanvasRenderer_SetTexture));
    scripting_add_internal_call("TavloEngine.CanvasRenderer::INTERNAL_CALL_SetColor",
                                reinterpret_cast<const void*>(&CanvasRenderer_INTERNAL_CALL_SetColor));
    scripting_add_internal_call("TavloEngine.CanvasRenderer::INTERNAL_CALL_GetColor",
                                reinterpret_cast<const void*>(&CanvasRenderer_INTERNAL_CALL_GetColor));
    scripting_add_internal_call("TavloEngine.CanvasRenderer::Clear", reinterpret_cast<const void*>(&CanvasRenderer_Clear));
    scripting_add_internal_call("TavloEngine.RectTransformUtility::INTERNAL_CALL_RectangleContainsScreenPoint",
                                reinterpret_cast<const void*>(&RectTransformUtility_INTERNAL_CALL_RectangleContainsScreenPoint));
    scripting_add_internal_call("TavloEngine.Canvas::GetDefaultCanvasMaterial",
                                reinterpret_cast<const void*>(&Canvas_GetDefaultCanvasMaterial));
    // Text takes the same material as every other element.
    scripting_add_internal_call("TavloEngine.Canvas::GetDefaultCanvasTextMaterial",
                                reinterpret_cast<const void*>(&Canvas_GetDefaultCanvasMaterial));
    scripting_add_internal_call("TavloEngine.RectTransformUtility::INTERNAL_CALL_PixelAdjustPoint",
                                reinterpret_cast<const void*>(&RectTransformUtility_INTERNAL_CALL_PixelAdjustPoint));
    scripting_add_internal_call("TavloEngine.RectTransformUtility::INTERNAL_CALL_PixelAdjustRect",
                                reinterpret_cast<const void*>(&RectTransformUtility_INTERNAL_CALL_PixelAdjustRect));
}

void InitializeModule_UI()
{
}

void CleanupModule_UI()
{
}

void RegisterModule_UI()
{
    RegisterModuleEntryPoints(&RegisterModuleICalls_UI, &InitializeModule_UI, &CleanupModule_UI);
}
