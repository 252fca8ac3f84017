// Internal calls of TavloEngine.RectOffset (a native-backed record of four edge widths) and of
// TavloEngine.Gizmos, whose drawing belongs to the editor: in the player every gizmo call is
// without effect and the state reads back as its defaults.
#include <string>

#include "Runtime/Bindings/BindingExporters.h"
#include "Runtime/Core/Math/Color.h"
#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/Core/Math/Rect.h"
#include "Runtime/IMGUI/RectOffset.h"
#include "Runtime/Mono/InternalCallRegistration.h"
#include "Runtime/Mono/MonoStrings.h"
#include "Runtime/Mono/NativeValueWrapper.h"
#include "Runtime/Mono/ScriptingExceptions.h"

namespace
{
struct ScriptingRect
{
    float x, y, width, height;
};

RectOffset& SelfOffset(MonoObject* self)
{
    RectOffset* offset = GetNativeValue<RectOffset>(self);
    if (offset == nullptr)
        Scripting::RaiseNullException("GetRef");
    return *offset;
}

void RectOffset_CUSTOM_Init(MonoObject* self)
{
    InitNativeValue<RectOffset>(self);
}

// Cleared after freeing, so a second clean-up or a later call never reaches the freed record.
void RectOffset_CUSTOM_Cleanup(MonoObject* self)
{
    if (self != nullptr)
        CleanupNativeValue<RectOffset>(self);
}

int RectOffset_Get_Custom_PropLeft(MonoObject* self)
{
    return SelfOffset(self).m_Left;
}

void RectOffset_Set_Custom_PropLeft(MonoObject* self, int value)
{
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
    return int(uint32_t(offset.m_Left) + uint32_t(offset.m_Right));
}

int RectOffset_Get_Custom_PropVertical(MonoObject* self)
{
    const RectOffset& offset = SelfOffset(self);
    return int(uint32_t(offset.m_Top) + uint32_t(offset.m_Bottom));
}

void RectOffset_CUSTOM_INTERNAL_CALL_Add(MonoObject* self, const ScriptingRect* rect, ScriptingRect* result)
{
    const RectOffset& o = SelfOffset(self);
    *result = ScriptingRect{rect->x - float(o.m_Left), rect->y - float(o.m_Top),
                            rect->width + float(o.m_Left) + float(o.m_Right),
                            rect->height + float(o.m_Top) + float(o.m_Bottom)};
}

void RectOffset_CUSTOM_INTERNAL_CALL_Remove(MonoObject* self, const ScriptingRect* rect, ScriptingRect* result)
{
    const RectOffset& o = SelfOffset(self);
    *result = ScriptingRect{rect->x + float(o.m_Left), rect->y + float(o.m_Top),
                            rect->width - float(o.m_Left) - float(o.m_Right),
                            rect->height - float(o.m_Top) - float(o.m_Bottom)};
}

const void* F_(auto function)
{
    return reinterpret_cast<const void*>(function);
}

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
                                               nullptr};
static_assert(sizeof(s_GUIElement_IcallNames) == sizeof(s_GUIElement_IcallFuncs), "one function per name");

// ---- gizmos: nothing is drawn in the player
void Gizmos_CUSTOM_INTERNAL_CALL_DrawLine(const void*, const void*)
{
}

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

void Gizmos_CUSTOM_INTERNAL_CALL_DrawMesh(MonoObject*, int, const void*, const void*, const void*)
{
}

void Gizmos_CUSTOM_INTERNAL_CALL_DrawWireMesh(MonoObject*, int, const void*, const void*, const void*)
{
}

void Gizmos_CUSTOM_INTERNAL_CALL_DrawIcon(const void*, MonoString* name, bool)
{
    // The name is read as the editor would, then dropped.
    const std::string discarded = scripting_cpp_string_for(name);
    (void)discarded;
}

void Gizmos_CUSTOM_INTERNAL_CALL_DrawGUITexture(const void*, MonoObject*, int, int, int, int, MonoObject*)
{
}

void Gizmos_CUSTOM_INTERNAL_get_color(ColorRGBAf* color)
{
    *color = ColorRGBAf(1.0F, 1.0F, 1.0F, 1.0F);
}

void Gizmos_CUSTOM_INTERNAL_set_color(const ColorRGBAf*)
{
}

void Gizmos_CUSTOM_INTERNAL_get_matrix(Matrix4x4f* matrix)
{
    matrix->SetIdentity();
}

void Gizmos_CUSTOM_INTERNAL_set_matrix(const Matrix4x4f*)
{
}

void Gizmos_CUSTOM_INTERNAL_CALL_DrawFrustum(const void*, float, float, float, float)
{
}
} // namespace

// The table holds the offset's calls only while the GUI element components are absent; a group
// that small registers its calls one by one.
void ExportGUIElementBindings()
{
    for (size_t i = 0; s_GUIElement_IcallNames[i] != nullptr; ++i)
        scripting_add_internal_call(s_GUIElement_IcallNames[i], s_GUIElement_IcallFuncs[i]);
}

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
    scripting_add_internal_call("TavloEngine.Gizmos::INTERNAL_get_color", F_(&Gizmos_CUSTOM_INTERNAL_get_color));
    scripting_add_internal_call("TavloEngine.Gizmos::INTERNAL_set_color", F_(&Gizmos_CUSTOM_INTERNAL_set_color));
    scripting_add_internal_call("TavloEngine.Gizmos::INTERNAL_get_matrix", F_(&Gizmos_CUSTOM_INTERNAL_get_matrix));
    scripting_add_internal_call("TavloEngine.Gizmos::INTERNAL_set_matrix", F_(&Gizmos_CUSTOM_INTERNAL_set_matrix));
    scripting_add_internal_call("TavloEngine.Gizmos::INTERNAL_CALL_DrawFrustum",
                                F_(&Gizmos_CUSTOM_INTERNAL_CALL_DrawFrustum));
}
