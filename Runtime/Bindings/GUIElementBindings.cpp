// Internal calls of TavloEngine.RectOffset (a native-backed record of four edge widths), of the
// legacy GUI components TavloEngine.GUIElement, GUITexture and GUILayer, and of TavloEngine.Gizmos,
// whose drawing belongs to the editor: in the player every gizmo call is without effect and the
// state reads back as its defaults.
#include <string>

#include "Runtime/Bindings/BindingExporters.h"
#include "Runtime/Bindings/BindingThis.h"
#include "Runtime/Bindings/ManagedMatrix.h"
#include "Runtime/Cameras/Camera.h"
#include "Runtime/Core/Math/Color.h"
#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/Core/Math/Rect.h"
#include "Runtime/IMGUI/RectOffset.h"
#include "Runtime/Lighting/GUIElement.h"
#include "Runtime/Lighting/GUILayer.h"
#include "Runtime/Lighting/GUITexture.h"
#include "Runtime/Mono/InternalCallRegistration.h"
#include "Runtime/Mono/MonoStrings.h"
#include "Runtime/Mono/NativeValueWrapper.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Mono/ScriptingHandles.h"
#include "Runtime/Mono/ScriptingWrapper.h"
#include "Runtime/Textures/Texture.h"

namespace
{
// Crosses the script boundary by address, so the order and size of these four floats must match
// the managed rectangle. Reordering or adding a field would make the bindings read and write the
// wrong memory. Engine code works with Rectf, and the functions below convert field by field.
struct ScriptingRect
{
    float x, y, width, height;
};

// Has the same layout duty as ScriptingRect, here for the managed three-float vector. The hit
// tests, its only users, read just x and y.
struct ScriptingVector3
{
    float x, y, z;
};

// The shared entry for the properties, the Add and Remove calls and the border setter: it finds
// the native record behind the managed object and raises when there is none. The returned
// reference is the live record, not a copy, so a setter writing through it changes what the next
// getter reads. The dereference directly after the test relies on the raise not returning.
RectOffset& SelfOffset(MonoObject* self)
{
    RectOffset* offset = GetNativeValue<RectOffset>(self);
    if (offset == nullptr)
        Scripting::RaiseNullException("GetRef");
    return *offset;
}

// Gives the managed object its native record and so has to come before the property calls, which
// raise through SelfOffset when no record is attached. RectOffset_CUSTOM_Cleanup is its
// counterpart.
void RectOffset_CUSTOM_Init(MonoObject* self)
{
    InitNativeValue<RectOffset>(self);
}

// Cleared after freeing, so a second clean-up or a later call never reaches the freed record.
void RectOffset_CUSTOM_Cleanup(MonoObject* self)
{
    // A null self is passed over in silence here, while the property calls raise for it.
    if (self != nullptr)
        CleanupNativeValue<RectOffset>(self);
}

int RectOffset_Get_Custom_PropLeft(MonoObject* self)
{
    return SelfOffset(self).m_Left;
}

void RectOffset_Set_Custom_PropLeft(MonoObject* self, int value)
{
    // Stored as given, without a range check; negative widths are allowed and simply reverse the
    // effect of that edge in Add and Remove.
    SelfOffset(self).m_Left = value;
}

int RectOffset_Get_Custom_PropRight(MonoObject* self)
{
    return SelfOffset(self).m_Right;
}

void RectOffset_Set_Custom_PropRight(MonoObject* self, int value)
{
    SelfOffset(self).m_Right = value;
}

int RectOffset_Get_Custom_PropTop(MonoObject* self)
{
    return SelfOffset(self).m_Top;
}

void RectOffset_Set_Custom_PropTop(MonoObject* self, int value)
{
    SelfOffset(self).m_Top = value;
}

int RectOffset_Get_Custom_PropBottom(MonoObject* self)
{
    return SelfOffset(self).m_Bottom;
}

void RectOffset_Set_Custom_PropBottom(MonoObject* self, int value)
{
    SelfOffset(self).m_Bottom = value;
}

// Sums in unsigned arithmetic: a script's extreme widths wrap instead of overflowing.
int RectOffset_Get_Custom_PropHorizontal(MonoObject* self)
{
    const RectOffset& offset = SelfOffset(self);
    // With left 2147483647 and right 1 the unsigned sum is 2147483648, which comes back as
    // -2147483648. Ordinary negative widths still add up correctly: -3 and 5 become 4294967293 and
    // 5, whose sum wraps to 2.
    return int(uint32_t(offset.m_Left) + uint32_t(offset.m_Right));
}

int RectOffset_Get_Custom_PropVertical(MonoObject* self)
{
    const RectOffset& offset = SelfOffset(self);
    // Same wrapping sum as the horizontal one, over top and bottom.
    return int(uint32_t(offset.m_Top) + uint32_t(offset.m_Bottom));
}

// Grows the rectangle outwards by the four widths. With left 1, right 2, top 3 and bottom 4, the
// rectangle (10, 20, 100, 50) becomes (9, 17, 103, 57): the origin moves by left and top, while
// the size takes both edges of its axis.
void RectOffset_CUSTOM_INTERNAL_CALL_Add(MonoObject* self, const ScriptingRect* rect, ScriptingRect* result)
{
    // Each width is turned into a float before it is added, so no integer sum can overflow here;
    // widths beyond 16777216 may lose their last digits instead. The new rectangle is complete
    // before it is stored, so rect and result may point to the same place.
    const RectOffset& o = SelfOffset(self);
    *result = ScriptingRect{rect->x - float(o.m_Left), rect->y - float(o.m_Top),
                            rect->width + float(o.m_Left) + float(o.m_Right),
                            rect->height + float(o.m_Top) + float(o.m_Bottom)};
}

// The reverse of Add: with the same widths (9, 17, 103, 57) returns to (10, 20, 100, 50). The size
// is not held at zero, so a width of 5 with left 4 and right 4 ends as -3.
void RectOffset_CUSTOM_INTERNAL_CALL_Remove(MonoObject* self, const ScriptingRect* rect, ScriptingRect* result)
{
    const RectOffset& o = SelfOffset(self);
    *result = ScriptingRect{rect->x + float(o.m_Left), rect->y + float(o.m_Top),
                            rect->width - float(o.m_Left) - float(o.m_Right),
                            rect->height - float(o.m_Top) - float(o.m_Bottom)};
}

// ---- GUI elements: a null or destroyed self raises with an empty message
GUIElement& SelfElement(MonoObject* self)
{
    return ResolveEngineObjectOrRaise<GUIElement>(self);
}

GUITexture& SelfTexture(MonoObject* self)
{
    return ResolveEngineObjectOrRaise<GUITexture>(self);
}

// The camera's rectangle, or the whole window for a null or destroyed camera.
Rectf CameraOrWindowRect(MonoObject* camera)
{
    // The dynamic_cast gives null for an object that is not a Camera as well, so a wrapper of
    // another type also leads to the window's rectangle and raises no error.
    return GetCameraOrWindowRect(dynamic_cast<Camera*>(Scripting::GetCachedPtrFromScriptingWrapper(camera)));
}

bool GUIElement_CUSTOM_INTERNAL_CALL_HitTest(MonoObject* self, const ScriptingVector3* position, MonoObject* camera)
{
    // Self is resolved first, so a bad element raises before the camera is looked at. Only x and y
    // of the position take part in the test; two points that differ in z alone give the same
    // answer.
    GUIElement& element = SelfElement(self);
    return element.HitTest(Vector2f(position->x, position->y), CameraOrWindowRect(camera));
}

void GUIElement_CUSTOM_INTERNAL_CALL_GetScreenRect(MonoObject* self, MonoObject* camera, ScriptingRect* result)
{
    GUIElement& element = SelfElement(self);
    // The rectangle depends on the camera passed in, so the same element can give different
    // results for different cameras. When self is refused, result is left unwritten.
    const Rectf rect = element.GetScreenRect(CameraOrWindowRect(camera));
    *result = ScriptingRect{rect.x, rect.y, rect.width, rect.height};
}

void GUITexture_CUSTOM_INTERNAL_get_color(MonoObject* self, ColorRGBAf* color)
{
    *color = SelfTexture(self).GetColor();
}

void GUITexture_CUSTOM_INTERNAL_set_color(MonoObject* self, const ColorRGBAf* color)
{
    SelfTexture(self).SetColor(*color);
}

// Hands out the managed wrapper for the native texture the element holds, so the script works on
// that texture and not on a duplicate.
MonoObject* GUITexture_Get_Custom_PropTexture(MonoObject* self)
{
    return Scripting::ScriptingWrapperFor(SelfTexture(self).GetTexture());
}

void GUITexture_Set_Custom_PropTexture(MonoObject* self, MonoObject* texture)
{
    GUITexture& element = SelfTexture(self);
    // An object that is not a Texture leaves the dynamic_cast as null, and SetTexture then
    // receives null instead of an error being raised. Only a bad self raises, and it does so
    // before the texture argument is looked at.
    element.SetTexture(dynamic_cast<Texture*>(Scripting::GetCachedPtrFromScriptingWrapper(texture)));
}

// Copies the inset out field by field. A script that alters the rectangle it got must assign it
// back through the setter below to change the element.
void GUITexture_CUSTOM_INTERNAL_get_pixelInset(MonoObject* self, ScriptingRect* inset)
{
    const Rectf& rect = SelfTexture(self).GetPixelInset();
    *inset = ScriptingRect{rect.x, rect.y, rect.width, rect.height};
}

void GUITexture_CUSTOM_INTERNAL_set_pixelInset(MonoObject* self, const ScriptingRect* inset)
{
    // Replaces all four values together and takes them as they are, zero or negative sizes
    // included.
    SelfTexture(self).SetPixelInset(Rectf(inset->x, inset->y, inset->width, inset->height));
}

// A new offset object each time, owning its own copy of the border.
MonoObject* GUITexture_Get_Custom_PropBorder(MonoObject* self)
{
    // Resolved before anything is allocated, so a bad self raises without leaving behind a
    // half-built offset object or a stray record.
    const GUITexture& element = SelfTexture(self);
    MonoObject* offset = scripting_object_new(scripting_class_from_name(GetEngineImage(), "TavloEngine", "RectOffset"));
    // The record is made and attached by hand here in place of a call to RectOffset_CUSTOM_Init,
    // which lets it hold the border values before the object gets it.
    RectOffset* record = new RectOffset();
    record->m_Left = element.m_LeftBorder;
    record->m_Right = element.m_RightBorder;
    record->m_Top = element.m_TopBorder;
    record->m_Bottom = element.m_BottomBorder;
    // From here the managed object owns the record, and RectOffset_CUSTOM_Cleanup is what frees
    // it. Edits to the returned offset do not reach the texture until the script assigns it back
    // through the border setter.
    SetNativeValue(offset, record);
    return offset;
}

// The offset is judged before self.
void GUITexture_Set_Custom_PropBorder(MonoObject* self, MonoObject* offset)
{
    const RectOffset& border = SelfOffset(offset);
    // Both lookups precede the first write, so when either one raises, the old border is still
    // whole.
    GUITexture& element = SelfTexture(self);
    // The four numbers are copied out of the offset's record and no link to it is kept; changing
    // or freeing the offset later leaves the texture's border as it is.
    element.m_LeftBorder = border.m_Left;
    element.m_RightBorder = border.m_Right;
    element.m_TopBorder = border.m_Top;
    element.m_BottomBorder = border.m_Bottom;
}

MonoObject* GUILayer_CUSTOM_INTERNAL_CALL_HitTest(MonoObject* self, const ScriptingVector3* position)
{
    // Unlike the element's own hit test this one takes no camera: the layer answers for itself and
    // returns the wrapper of what it hit. As there, z of the position is ignored.
    GUILayer& layer = ResolveEngineObjectOrRaise<GUILayer>(self);
    return Scripting::ScriptingWrapperFor(layer.HitTest(Vector2f(position->x, position->y)));
}

// Accepts a function pointer of any signature and strips its type, so that functions of different
// shapes fit in one table. The price is that the compiler no longer compares parameters with the
// managed declaration; that match has to be kept by hand.
const void* F_(auto function)
{
    return reinterpret_cast<const void*>(function);
}

// Entry n is bound to entry n of the function table below, so a new call is inserted at the same
// position in both. The final nullptr stops the registration loop.
const char* const s_GUIElement_IcallNames[] = {"TavloEngine.RectOffset::Init",
                                               "TavloEngine.RectOffset::Cleanup",
                                               "TavloEngine.RectOffset::get_left",
                                               "TavloEngine.RectOffset::set_left",
                                               "TavloEngine.RectOffset::get_right",
                                               "TavloEngine.RectOffset::set_right",
                                               "TavloEngine.RectOffset::get_top",
                                               "TavloEngine.RectOffset::set_top",
                                               "TavloEngine.RectOffset::get_bottom",
                                               "TavloEngine.RectOffset::set_bottom",
                                               "TavloEngine.RectOffset::get_horizontal",
                                               "TavloEngine.RectOffset::get_vertical",
                                               "TavloEngine.RectOffset::INTERNAL_CALL_Add",
                                               "TavloEngine.RectOffset::INTERNAL_CALL_Remove",
                                               "TavloEngine.GUIElement::INTERNAL_CALL_HitTest",
                                               "TavloEngine.GUIElement::INTERNAL_CALL_GetScreenRect",
                                               "TavloEngine.GUITexture::INTERNAL_get_color",
                                               "TavloEngine.GUITexture::INTERNAL_set_color",
                                               "TavloEngine.GUITexture::get_texture",
                                               "TavloEngine.GUITexture::set_texture",
                                               "TavloEngine.GUITexture::INTERNAL_get_pixelInset",
                                               "TavloEngine.GUITexture::INTERNAL_set_pixelInset",
                                               "TavloEngine.GUITexture::get_border",
                                               "TavloEngine.GUITexture::set_border",
                                               "TavloEngine.GUILayer::INTERNAL_CALL_HitTest",
                                               nullptr};

const void* const s_GUIElement_IcallFuncs[] = {F_(&RectOffset_CUSTOM_Init),
                                               F_(&RectOffset_CUSTOM_Cleanup),
                                               F_(&RectOffset_Get_Custom_PropLeft),
                                               F_(&RectOffset_Set_Custom_PropLeft),
                                               F_(&RectOffset_Get_Custom_PropRight),
                                               F_(&RectOffset_Set_Custom_PropRight),
                                               F_(&RectOffset_Get_Custom_PropTop),
                                               F_(&RectOffset_Set_Custom_PropTop),
                                               F_(&RectOffset_Get_Custom_PropBottom),
                                               F_(&RectOffset_Set_Custom_PropBottom),
                                               F_(&RectOffset_Get_Custom_PropHorizontal),
                                               F_(&RectOffset_Get_Custom_PropVertical),
                                               F_(&RectOffset_CUSTOM_INTERNAL_CALL_Add),
                                               F_(&RectOffset_CUSTOM_INTERNAL_CALL_Remove),
                                               F_(&GUIElement_CUSTOM_INTERNAL_CALL_HitTest),
                                               F_(&GUIElement_CUSTOM_INTERNAL_CALL_GetScreenRect),
                                               F_(&GUITexture_CUSTOM_INTERNAL_get_color),
                                               F_(&GUITexture_CUSTOM_INTERNAL_set_color),
                                               F_(&GUITexture_Get_Custom_PropTexture),
                                               F_(&GUITexture_Set_Custom_PropTexture),
                                               F_(&GUITexture_CUSTOM_INTERNAL_get_pixelInset),
                                               F_(&GUITexture_CUSTOM_INTERNAL_set_pixelInset),
                                               F_(&GUITexture_Get_Custom_PropBorder),
                                               F_(&GUITexture_Set_Custom_PropBorder),
                                               F_(&GUILayer_CUSTOM_INTERNAL_CALL_HitTest),
                                               nullptr};
// Both tables hold plain pointers, so equal byte sizes mean equal entry counts. This catches a
// line missing from one table, but not two lines in a different order.
static_assert(sizeof(s_GUIElement_IcallNames) == sizeof(s_GUIElement_IcallFuncs), "one function per name");
// Counts the closing nullptr too: 25 calls plus 1 makes 26. Adding a call means raising this
// number along with both tables.
static_assert(sizeof(s_GUIElement_IcallNames) / sizeof(s_GUIElement_IcallNames[0]) == 26, "25 calls and the end");

// ---- gizmos: nothing is drawn in the player
void Gizmos_CUSTOM_INTERNAL_CALL_DrawLine(const void*, const void*)
{
}

// The empty functions still have to exist and be registered: a managed internal call with no
// native function behind it fails when a script reaches it, whereas this one simply returns.
void Gizmos_CUSTOM_INTERNAL_CALL_DrawWireSphere(const void*, float)
{
}

void Gizmos_CUSTOM_INTERNAL_CALL_DrawSphere(const void*, float)
{
}

void Gizmos_CUSTOM_INTERNAL_CALL_DrawWireCube(const void*, const void*)
{
}

void Gizmos_CUSTOM_INTERNAL_CALL_DrawCube(const void*, const void*)
{
}

// The mesh object is never resolved, so a null or destroyed one raises nothing here. The pointers
// are not read either.
void Gizmos_CUSTOM_INTERNAL_CALL_DrawMesh(MonoObject*, int, const void*, const void*, const void*)
{
}

void Gizmos_CUSTOM_INTERNAL_CALL_DrawWireMesh(MonoObject*, int, const void*, const void*, const void*)
{
}

// The only gizmo call that touches its input: the string is converted to a native copy, which is
// released on return.
void Gizmos_CUSTOM_INTERNAL_CALL_DrawIcon(const void*, MonoString* name, bool)
{
    // The name is read as the editor would, then dropped.
    const std::string discarded = scripting_cpp_string_for(name);
    (void)discarded;
}

// Neither of the two objects is looked up, so this call cannot raise over them.
void Gizmos_CUSTOM_INTERNAL_CALL_DrawGUITexture(const void*, MonoObject*, int, int, int, int, MonoObject*)
{
}

// Answers opaque white whatever was set before, because the setter below stores nothing: a script
// that sets red and reads the colour back gets (1, 1, 1, 1).
void Gizmos_CUSTOM_INTERNAL_get_color(ColorRGBAf* color)
{
    *color = ColorRGBAf(1.0F, 1.0F, 1.0F, 1.0F);
}

void Gizmos_CUSTOM_INTERNAL_set_color(const ColorRGBAf*)
{
}

// The output is an untyped address, so the caller must supply room for a whole managed matrix. It
// receives the identity on each call, as the matrix setter below also drops its argument.
void Gizmos_CUSTOM_INTERNAL_get_matrix(void* matrix)
{
    WriteManagedMatrix(matrix, Matrix4x4f::identity);
}

void Gizmos_CUSTOM_INTERNAL_set_matrix(const void*)
{
}

void Gizmos_CUSTOM_INTERNAL_CALL_DrawFrustum(const void*, float, float, float, float)
{
}
} // namespace

// The 14 offset calls, the 2 element calls, the 8 texture calls and the layer call, in table order.
void ExportGUIElementBindings()
{
    // Only the name table is tested for its end. The function table is read at the same index with
    // no check of its own, which holds because the asserts above force both to the same length.
    for (size_t i = 0; s_GUIElement_IcallNames[i] != nullptr; ++i)
        scripting_add_internal_call(s_GUIElement_IcallNames[i], s_GUIElement_IcallFuncs[i]);
}

// Registers the gizmo calls pair by pair, with each name beside its function, so there is no order
// to keep in step. They lie outside the two tables and the count asserted above, and so need this
// separate call before scripts use TavloEngine.Gizmos.
void ExportGizmoBindings()
{
    scripting_add_internal_call("TavloEngine.Gizmos::INTERNAL_CALL_DrawLine",
                                F_(&Gizmos_CUSTOM_INTERNAL_CALL_DrawLine));
    scripting_add_internal_call("TavloEngine.Gizmos::INTERNAL_CALL_DrawWireSphere",
                                F_(&Gizmos_CUSTOM_INTERNAL_CALL_DrawWireSphere));
    scripting_add_internal_call("TavloEngine.Gizmos::INTERNAL_CALL_DrawSphere",
                                F_(&Gizmos_CUSTOM_INTERNAL_CALL_DrawSphere));
    scripting_add_internal_call("TavloEngine.Gizmos::INTERNAL_CALL_DrawWireCube",
                                F_(&Gizmos_CUSTOM_INTERNAL_CALL_DrawWireCube));
    scripting_add_internal_call("TavloEngine.Gizmos::INTERNAL_CALL_DrawCube",
                                F_(&Gizmos_CUSTOM_INTERNAL_CALL_DrawCube));
    scripting_add_internal_call("TavloEngine.Gizmos::INTERNAL_CALL_DrawMesh",
                                F_(&Gizmos_CUSTOM_INTERNAL_CALL_DrawMesh));
    scripting_add_internal_call("TavloEngine.Gizmos::INTERNAL_CALL_DrawWireMesh",
                                F_(&Gizmos_CUSTOM_INTERNAL_CALL_DrawWireMesh));
    scripting_add_internal_call("TavloEngine.Gizmos::INTERNAL_CALL_DrawIcon",
                                F_(&Gizmos_CUSTOM_INTERNAL_CALL_DrawIcon));
    scripting_add_internal_call("TavloEngine.Gizmos::INTERNAL_CALL_DrawGUITexture",
                                F_(&Gizmos_CUSTOM_INTERNAL_CALL_DrawGUITexture));
    // The state accessors are registered like the drawing calls, getter and setter both; leaving
    // out a setter would make a script's assignment fail instead of being ignored.
    scripting_add_internal_call("TavloEngine.Gizmos::INTERNAL_get_color", F_(&Gizmos_CUSTOM_INTERNAL_get_color));
    scripting_add_internal_call("TavloEngine.Gizmos::INTERNAL_set_color", F_(&Gizmos_CUSTOM_INTERNAL_set_color));
    scripting_add_internal_call("TavloEngine.Gizmos::INTERNAL_get_matrix", F_(&Gizmos_CUSTOM_INTERNAL_get_matrix));
    scripting_add_internal_call("TavloEngine.Gizmos::INTERNAL_set_matrix", F_(&Gizmos_CUSTOM_INTERNAL_set_matrix));
    scripting_add_internal_call("TavloEngine.Gizmos::INTERNAL_CALL_DrawFrustum",
                                F_(&Gizmos_CUSTOM_INTERNAL_CALL_DrawFrustum));
}
