// The canvas's script calls and the rect-transform utilities. Nested canvases report their root's
// layout values and camera; the setters act where the canvas decides (Canvas.h).
#include <cmath>

#include "Runtime/Cameras/Camera.h"
#include "Runtime/Mono/InternalCallRegistration.h"
#include "Runtime/Mono/MonoStrings.h"
#include "Runtime/Objects/RectTransform.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/UI/Canvas.h"
#include "Runtime/UI/CanvasManager.h"
#include "Runtime/UI/UIBindingSupport.h"

namespace
{
using UI::Canvas;
using UI::NativeArgument;
using UI::NativeSelfOrRaise;

// Turns the managed object of a call into its native canvas. The accessors below use the reference
// at once with no test of their own, so they rely on NativeSelfOrRaise not coming back without a
// canvas.
Canvas& Self(MonoObject* self)
{
    return NativeSelfOrRaise<Canvas>(self);
}

int Canvas_get_renderMode(MonoObject* self)
{
    return Self(self).GetRenderMode();
}
// The mode crosses as a plain int and goes on unchecked; a range rule for it belongs in
// SetRenderMode, where native callers would meet it too.
void Canvas_set_renderMode(MonoObject* self, int mode)
{
    Self(self).SetRenderMode(mode);
}
// Worked out from the parent link on each call, so there is no flag to keep in step when the
// canvas is moved in the hierarchy.
bool Canvas_get_isRootCanvas(MonoObject* self)
{
    return Self(self).GetParentCanvas() == nullptr;
}
MonoObject* Canvas_get_worldCamera(MonoObject* self)
{
    return Scripting::ScriptingWrapperFor(Self(self).GetCamera());
}
void Canvas_set_worldCamera(MonoObject* self, MonoObject* camera)
{
    // Self is resolved before the argument, so a bad self raises before the camera is looked at
    // and nothing has been changed.
    Canvas& canvas = Self(self);
    const Camera* native = NativeArgument<Camera>(camera);
    // The canvas is given the camera's instance ID, not its pointer. 0 stands for no camera, which
    // is how a script clears the setting by passing null.
    canvas.SetCamera(native != nullptr ? native->GetInstanceID() : 0);
}
// The rectangle goes back through a pointer the managed side supplies, not as a return value, so
// the managed declaration must pass it by reference.
void Canvas_INTERNAL_get_pixelRect(MonoObject* self, Rectf* rect)
{
    // Read into a local before the pointer is tested: a bad self raises even when the caller gave
    // nowhere to put the result.
    const Rectf value = Self(self).GetPixelRect();
    if (rect != nullptr)
        *rect = value;
}
float Canvas_get_scaleFactor(MonoObject* self)
{
    return Self(self).GetScaleFactor();
}
void Canvas_set_scaleFactor(MonoObject* self, float value)
{
    Self(self).SetScaleFactor(value);
}
float Canvas_get_referencePixelsPerUnit(MonoObject* self)
{
    return Self(self).GetReferencePixelsPerUnit();
}
void Canvas_set_referencePixelsPerUnit(MonoObject* self, float value)
{
    Self(self).SetReferencePixelsPerUnit(value);
}
bool Canvas_get_overridePixelPerfect(MonoObject* self)
{
    return Self(self).GetOverridePixelPerfect();
}
// The managed bool arrives as one byte. Taking it as uint8_t and testing for non-zero makes 1 and
// 255 both true; a C++ bool parameter holding a byte other than 0 or 1 would be undefined. The
// other flag setters here do the same.
void Canvas_set_overridePixelPerfect(MonoObject* self, uint8_t value)
{
    Self(self).SetOverridePixelPerfect(value != 0);
}
bool Canvas_get_pixelPerfect(MonoObject* self)
{
    return Self(self).GetPixelPerfect();
}
void Canvas_set_pixelPerfect(MonoObject* self, uint8_t value)
{
    Self(self).SetPixelPerfect(value != 0);
}
float Canvas_get_planeDistance(MonoObject* self)
{
    return Self(self).GetPlaneDistance();
}
void Canvas_set_planeDistance(MonoObject* self, float value)
{
    Self(self).SetPlaneDistance(value);
}
int Canvas_get_renderOrder(MonoObject* self)
{
    // Resolved ahead of the manager lookup, so a bad self raises whether or not a manager exists.
    const Canvas& canvas = Self(self);
    const UI::CanvasManager* manager = UI::GetCanvasManager();
    // The order belongs to the manager, not to the canvas. With no manager the answer is 0, which
    // a script cannot tell from a real order of 0.
    return manager != nullptr ? manager->GetRenderOrder(&canvas) : 0;
}
bool Canvas_get_overrideSorting(MonoObject* self)
{
    return Self(self).GetOverrideSorting();
}
void Canvas_set_overrideSorting(MonoObject* self, uint8_t value)
{
    Self(self).SetOverrideSorting(value != 0);
}
int Canvas_get_sortingOrder(MonoObject* self)
{
    return Self(self).GetSortingOrder();
}
void Canvas_set_sortingOrder(MonoObject* self, int value)
{
    // Narrowed to 16 bits before the setter sees it. Orders from -32768 to 32767 pass unchanged;
    // one outside wraps, so 40000 arrives as 40000 - 65536 = -25536.
    Self(self).SetSortingOrder(int16_t(value));
}
int Canvas_get_targetDisplay(MonoObject* self)
{
    return Self(self).GetTargetDisplay();
}
void Canvas_set_targetDisplay(MonoObject* self, int value)
{
    Self(self).SetTargetDisplay(value);
}
// Whole-number view of the same value that get_normalizedSortingGridSize returns in full. The cast
// drops the fraction, so 0.75 reads as 0 and only a full 1 reads as 1.
int Canvas_get_sortingGridNormalizedSize(MonoObject* self)
{
    // Held to [0, 1] by the setter, so the truncation is defined.
    return int(Self(self).GetSortingBucketNormalizedSize());
}
// An int can ask only for the ends of the range: 0 stays 0, and 5 is held to 1 by the canvas's
// setter. Fractions need set_normalizedSortingGridSize.
void Canvas_set_sortingGridNormalizedSize(MonoObject* self, int value)
{
    Self(self).SetSortingBucketNormalizedSize(float(value));
}
float Canvas_get_normalizedSortingGridSize(MonoObject* self)
{
    return Self(self).GetSortingBucketNormalizedSize();
}
// Shares its stored value with the integer pair above, so the last write through either wins.
// After 0.5 is set here, this pair reads 0.5 and the integer getter reads 0.
void Canvas_set_normalizedSortingGridSize(MonoObject* self, float value)
{
    Self(self).SetSortingBucketNormalizedSize(value);
}
int Canvas_get_sortingLayerID(MonoObject* self)
{
    return Self(self).GetSortingLayerID();
}
void Canvas_set_sortingLayerID(MonoObject* self, int value)
{
    Self(self).SetSortingLayerID(value);
}
int Canvas_get_cachedSortingLayerValue(MonoObject* self)
{
    // The low 16 bits are read as a signed number and then widened, so a layer below zero keeps
    // its sign: 0xFFFF gives -1, not 65535.
    return int16_t(Self(self).GetCachedSortingLayerValue());
}
MonoString* Canvas_get_sortingLayerName(MonoObject* self)
{
    // The new managed string is built within this one expression, so the characters behind c_str()
    // stay valid for the call even if the getter returns its name by value.
    return MonoStringNew(Self(self).GetSortingLayerName().c_str());
}
void Canvas_set_sortingLayerName(MonoObject* self, MonoString* name)
{
    Canvas& canvas = Self(self);
    // Two string types meet here, joined by a C string. The converted temporary lives to the end
    // of the full expression, so core::string can copy from its c_str(); keeping that pointer for
    // a later statement would leave it dangling. The copy ends at the first zero character.
    canvas.SetSortingLayerName(core::string(MonoStringToCpp(name).c_str()));
}
MonoObject* Canvas_get_rootCanvas(MonoObject* self)
{
    // GetRootCanvas returns a reference, so the wrapper lookup is given a real canvas for root and
    // nested canvases alike, and no null case arises here.
    return Scripting::ScriptingWrapperFor(&Self(self).GetRootCanvas());
}
// A static call on the managed side: it takes no self, so nothing is resolved and nothing can
// raise for a missing canvas.
MonoObject* Canvas_GetDefaultCanvasMaterial()
{
    return Scripting::ScriptingWrapperFor(UI::GetDefaultUIMaterial());
}
MonoObject* Canvas_GetETC1SupportedCanvasMaterial()
{
    return Scripting::ScriptingWrapperFor(UI::GetETC1SupportedCanvasMaterial());
}

// Paired by position with s_UICanvas_IcallFuncs: entry n here is served by entry n there. Add,
// remove or move an entry in both at once, since a slip by one binds every later name to the wrong
// function and still compiles. Each string must match the managed class and method exactly, and
// the closing nullptr must stay last.
const char* const s_UICanvas_IcallNames[] = {"TavloEngine.Canvas::get_renderMode",
                                             "TavloEngine.Canvas::set_renderMode",
                                             "TavloEngine.Canvas::get_isRootCanvas",
                                             "TavloEngine.Canvas::get_worldCamera",
                                             "TavloEngine.Canvas::set_worldCamera",
                                             "TavloEngine.Canvas::INTERNAL_get_pixelRect",
                                             "TavloEngine.Canvas::get_scaleFactor",
                                             "TavloEngine.Canvas::set_scaleFactor",
                                             "TavloEngine.Canvas::get_referencePixelsPerUnit",
                                             "TavloEngine.Canvas::set_referencePixelsPerUnit",
                                             "TavloEngine.Canvas::get_overridePixelPerfect",
                                             "TavloEngine.Canvas::set_overridePixelPerfect",
                                             "TavloEngine.Canvas::get_pixelPerfect",
                                             "TavloEngine.Canvas::set_pixelPerfect",
                                             "TavloEngine.Canvas::get_planeDistance",
                                             "TavloEngine.Canvas::set_planeDistance",
                                             "TavloEngine.Canvas::get_renderOrder",
                                             "TavloEngine.Canvas::get_overrideSorting",
                                             "TavloEngine.Canvas::set_overrideSorting",
                                             "TavloEngine.Canvas::get_sortingOrder",
                                             "TavloEngine.Canvas::set_sortingOrder",
                                             "TavloEngine.Canvas::get_targetDisplay",
                                             "TavloEngine.Canvas::set_targetDisplay",
                                             "TavloEngine.Canvas::get_sortingGridNormalizedSize",
                                             "TavloEngine.Canvas::set_sortingGridNormalizedSize",
                                             "TavloEngine.Canvas::get_normalizedSortingGridSize",
                                             "TavloEngine.Canvas::set_normalizedSortingGridSize",
                                             "TavloEngine.Canvas::get_sortingLayerID",
                                             "TavloEngine.Canvas::set_sortingLayerID",
                                             "TavloEngine.Canvas::get_cachedSortingLayerValue",
                                             "TavloEngine.Canvas::get_sortingLayerName",
                                             "TavloEngine.Canvas::set_sortingLayerName",
                                             "TavloEngine.Canvas::get_rootCanvas",
                                             "TavloEngine.Canvas::GetDefaultCanvasMaterial",
                                             "TavloEngine.Canvas::GetETC1SupportedCanvasMaterial",
                                             "TavloEngine.Canvas::GetDefaultCanvasTextMaterial",
                                             nullptr};

// The casts to const void* erase the signatures, so the compiler cannot check a function against
// its managed declaration. A change to a parameter or return type has to be made on both sides
// together. The order is that of s_UICanvas_IcallNames, with the same number of entries.
const void* const s_UICanvas_IcallFuncs[] = {
    reinterpret_cast<const void*>(&Canvas_get_renderMode), reinterpret_cast<const void*>(&Canvas_set_renderMode),
    reinterpret_cast<const void*>(&Canvas_get_isRootCanvas), reinterpret_cast<const void*>(&Canvas_get_worldCamera),
    reinterpret_cast<const void*>(&Canvas_set_worldCamera),
    reinterpret_cast<const void*>(&Canvas_INTERNAL_get_pixelRect),
    reinterpret_cast<const void*>(&Canvas_get_scaleFactor), reinterpret_cast<const void*>(&Canvas_set_scaleFactor),
    reinterpret_cast<const void*>(&Canvas_get_referencePixelsPerUnit),
    reinterpret_cast<const void*>(&Canvas_set_referencePixelsPerUnit),
    reinterpret_cast<const void*>(&Canvas_get_overridePixelPerfect),
    reinterpret_cast<const void*>(&Canvas_set_overridePixelPerfect),
    reinterpret_cast<const void*>(&Canvas_get_pixelPerfect), reinterpret_cast<const void*>(&Canvas_set_pixelPerfect),
    reinterpret_cast<const void*>(&Canvas_get_planeDistance), reinterpret_cast<const void*>(&Canvas_set_planeDistance),
    reinterpret_cast<const void*>(&Canvas_get_renderOrder), reinterpret_cast<const void*>(&Canvas_get_overrideSorting),
    reinterpret_cast<const void*>(&Canvas_set_overrideSorting), reinterpret_cast<const void*>(&Canvas_get_sortingOrder),
    reinterpret_cast<const void*>(&Canvas_set_sortingOrder), reinterpret_cast<const void*>(&Canvas_get_targetDisplay),
    reinterpret_cast<const void*>(&Canvas_set_targetDisplay),
    reinterpret_cast<const void*>(&Canvas_get_sortingGridNormalizedSize),
    reinterpret_cast<const void*>(&Canvas_set_sortingGridNormalizedSize),
    reinterpret_cast<const void*>(&Canvas_get_normalizedSortingGridSize),
    reinterpret_cast<const void*>(&Canvas_set_normalizedSortingGridSize),
    reinterpret_cast<const void*>(&Canvas_get_sortingLayerID),
    reinterpret_cast<const void*>(&Canvas_set_sortingLayerID),
    reinterpret_cast<const void*>(&Canvas_get_cachedSortingLayerValue),
    reinterpret_cast<const void*>(&Canvas_get_sortingLayerName),
    reinterpret_cast<const void*>(&Canvas_set_sortingLayerName), reinterpret_cast<const void*>(&Canvas_get_rootCanvas),
    reinterpret_cast<const void*>(&Canvas_GetDefaultCanvasMaterial),
    reinterpret_cast<const void*>(&Canvas_GetETC1SupportedCanvasMaterial),
    // Text takes the same material as every other element.
    reinterpret_cast<const void*>(&Canvas_GetDefaultCanvasMaterial), nullptr};

// The vector comes by pointer because the managed side passes structs by reference. Rect and
// camera are arguments, not self, so they go through NativeArgument and reach the test as
// pointers.
bool RectTransformUtility_INTERNAL_CALL_RectangleContainsScreenPoint(MonoObject* rect, const Vector2f* point,
                                                                     MonoObject* camera)
{
    // A null point answers false, and the short circuit then leaves rect and camera unresolved.
    return point != nullptr &&
           UI::PointInRectangle(*point, NativeArgument<UI::RectTransform>(rect), NativeArgument<Camera>(camera));
}

// The element is taken as a plain Transform here, while the rectangle calls on either side need a
// RectTransform.
void RectTransformUtility_INTERNAL_CALL_PixelAdjustPoint(const Vector2f* point, MonoObject* element, MonoObject* canvas,
                                                         Vector2f* output)
{
    // With either pointer missing the output is left as the caller had it, so a caller should not
    // count on it being written. When both are there, the result is computed before it is stored,
    // so point and output may be the same vector.
    if (point == nullptr || output == nullptr)
        return;
    *output = UI::PixelAdjustPoint(*point, NativeArgument<Transform>(element), NativeArgument<Canvas>(canvas));
}

void RectTransformUtility_INTERNAL_CALL_PixelAdjustRect(MonoObject* rect, MonoObject* canvas, Rectf* output)
{
    // Without an output there is nothing to report, so the arguments are not even resolved.
    if (output != nullptr)
        *output = UI::PixelAdjustRect(NativeArgument<UI::RectTransform>(rect), NativeArgument<Canvas>(canvas));
}
} // namespace

// Makes the canvas calls known to the scripting runtime. The names go first and the functions
// second; managed code cannot reach a canvas call until this has run.
void ExportUICanvasBindings()
{
    RegisterInternalCallArrays(s_UICanvas_IcallNames, s_UICanvas_IcallFuncs);
}

// Registers the three utility calls one by one, each name beside its function, so there are no
// parallel lists to keep in step. The names still have to match the managed declarations to the
// letter.
void ExportRectTransformUtilBindings()
{
    scripting_add_internal_call(
        "TavloEngine.RectTransformUtility::INTERNAL_CALL_RectangleContainsScreenPoint",
        reinterpret_cast<const void*>(&RectTransformUtility_INTERNAL_CALL_RectangleContainsScreenPoint));
    scripting_add_internal_call("TavloEngine.RectTransformUtility::INTERNAL_CALL_PixelAdjustPoint",
                                reinterpret_cast<const void*>(&RectTransformUtility_INTERNAL_CALL_PixelAdjustPoint));
    scripting_add_internal_call("TavloEngine.RectTransformUtility::INTERNAL_CALL_PixelAdjustRect",
                                reinterpret_cast<const void*>(&RectTransformUtility_INTERNAL_CALL_PixelAdjustRect));
}
