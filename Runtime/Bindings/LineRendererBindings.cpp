// Internal calls of TavloEngine.LineRenderer and TavloEngine.TrailRenderer: the look both share
// (widths, colours, corner and cap counts, texture mode), kept in a parameter block that other
// renderers may share and that is written only after the renderer took a private copy, and each
// class's own positions or trail settings.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <deque>
#include <string>

#include "Runtime/Bindings/BindingGroupCalls.h"
#include "Runtime/Bindings/BindingThis.h"
#include "Runtime/Core/Math/AnimationCurve.h"
#include "Runtime/Core/Math/Color.h"
#include "Runtime/Core/Math/Gradient.h"
#include "Runtime/Mono/InternalCallRegistration.h"
#include "Runtime/Mono/NativeValueWrapper.h"
#include "Runtime/Mono/ScriptingBackend.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Mono/ScriptingWrapper.h"
#include "Runtime/Renderers/LineRenderer.h"
#include "Runtime/Renderers/TrailRenderer.h"

namespace
{
using WidthCurve = AnimationCurveTpl<float>;
using WidthKey = WidthCurve::Keyframe;

// The managed class may stand for another native class, so the class is tested.
template<class T>
T& Self(MonoObject* self)
{
    T* renderer = dynamic_pptr_cast<T>(Scripting::GetCachedPtrFromScriptingWrapper(self));
    if (renderer == nullptr)
        Scripting::RaiseNullExceptionObject(self);
    return *renderer;
}

uint8_t ColorChannelToByte(float c)
{
    return uint8_t(std::trunc(std::min(std::max(c, 0.0F), 1.0F) * 255.0F + 0.5F));
}

ColorRGBA32 ToColorBytes(const ColorRGBAf& color)
{
    return ColorRGBA32(ColorChannelToByte(color.r), ColorChannelToByte(color.g), ColorChannelToByte(color.b),
                       ColorChannelToByte(color.a));
}

ColorRGBAf ToColorFloats(ColorRGBA32 color)
{
    return ColorRGBAf(color.r / 255.0F, color.g / 255.0F, color.b / 255.0F, color.a / 255.0F);
}

// A zero multiplier would turn the stored key infinite or NaN; the width is stored as it is then.
float WidthKeyValue(float width, float multiplier)
{
    return multiplier != 0.0F ? width / multiplier : width;
}

// ---- shared parameters, one instance per renderer class

template<class T>
struct LineLook
{
    // An empty width curve (scripts can set one) reads as width 0.
    static float get_startWidth(MonoObject* self)
    {
        const LineParameters& parameters = Self<T>(self).GetParameters();
        if (parameters.widthCurve.GetKeyCount() == 0)
            return 0.0F;
        return parameters.widthCurve.GetKey(0).value * parameters.widthMultiplier;
    }
    // An empty width curve gains a key at time 0.
    static void set_startWidth(MonoObject* self, float width)
    {
        LineParameters& parameters = Self<T>(self).GetWritableParameters();
        const float value = WidthKeyValue(width, parameters.widthMultiplier);
        WidthCurve& curve = parameters.widthCurve;
        if (curve.GetKeyCount() == 0)
            curve.AddKey(WidthKey(0.0F, value));
        else
            curve.GetKey(0).value = value;
        curve.InvalidateCache();
    }
    static float get_endWidth(MonoObject* self)
    {
        const LineParameters& parameters = Self<T>(self).GetParameters();
        const int count = parameters.widthCurve.GetKeyCount();
        if (count == 0)
            return 0.0F;
        return parameters.widthCurve.GetKey(count - 1).value * parameters.widthMultiplier;
    }
    static void set_endWidth(MonoObject* self, float width)
    {
        LineParameters& parameters = Self<T>(self).GetWritableParameters();
        const float value = WidthKeyValue(width, parameters.widthMultiplier);
        WidthCurve& curve = parameters.widthCurve;
        if (curve.GetKeyCount() > 1)
            curve.GetKey(curve.GetKeyCount() - 1).value = value;
        else
            curve.AddKey(WidthKey(1.0F, value));
        curve.InvalidateCache();
    }
    static MonoObject* get_widthCurve(MonoObject* self)
    {
        return NewNativeValueWrapper("AnimationCurve", Self<T>(self).GetParameters().widthCurve);
    }
    static void set_widthCurve(MonoObject* self, MonoObject* curve)
    {
        const WidthCurve* source = NativeValueOf<WidthCurve>(curve);
        if (source == nullptr)
            Scripting::RaiseNullException("Setting a NULL widthCurve is not valid");
        Self<T>(self).GetWritableParameters().widthCurve = *source;
    }
    static float get_widthMultiplier(MonoObject* self) { return Self<T>(self).GetParameters().widthMultiplier; }
    static void set_widthMultiplier(MonoObject* self, float multiplier)
    {
        Self<T>(self).GetWritableParameters().widthMultiplier = multiplier;
    }
    static void INTERNAL_get_startColor(MonoObject* self, ColorRGBAf* out)
    {
        *out = ToColorFloats(Self<T>(self).GetParameters().colorGradient.m_Keys[0]);
    }
    static void INTERNAL_set_startColor(MonoObject* self, const ColorRGBAf* color)
    {
        const ColorRGBA32 bytes = ToColorBytes(*color);
        Self<T>(self).GetWritableParameters().colorGradient.m_Keys[0] = bytes;
    }
    // A stored count above the key slots reads the last slot.
    static void INTERNAL_get_endColor(MonoObject* self, ColorRGBAf* out)
    {
        const Gradient& gradient = Self<T>(self).GetParameters().colorGradient;
        const int count = std::min<int>(gradient.m_NumColorKeys, Gradient::kMaxNumKeys);
        *out = ToColorFloats(gradient.m_Keys[count > 0 ? count - 1 : 0]);
    }
    static void INTERNAL_set_endColor(MonoObject* self, const ColorRGBAf* color)
    {
        const ColorRGBA32 bytes = ToColorBytes(*color);
        Gradient& gradient = Self<T>(self).GetWritableParameters().colorGradient;
        if (gradient.m_NumColorKeys < 2)
        {
            gradient.m_NumColorKeys = 2;
            gradient.m_ColorTimes[1] = 65535;
        }
        const int count = std::min<int>(gradient.m_NumColorKeys, Gradient::kMaxNumKeys);
        gradient.m_Keys[count - 1] = bytes;
    }
    static MonoObject* get_colorGradient(MonoObject* self)
    {
        return NewNativeValueWrapper("Gradient", Self<T>(self).GetParameters().colorGradient);
    }
    static void set_colorGradient(MonoObject* self, MonoObject* gradient)
    {
        const Gradient* source = NativeValueOf<Gradient>(gradient);
        if (source == nullptr)
            Scripting::RaiseNullException("Setting a NULL colorGradient is not valid");
        Self<T>(self).GetWritableParameters().colorGradient = *source;
    }
    static int get_numCornerVertices(MonoObject* self) { return Self<T>(self).GetParameters().numCornerVertices; }
    static void set_numCornerVertices(MonoObject* self, int count)
    {
        Self<T>(self).GetWritableParameters().numCornerVertices = count;
    }
    static int get_numCapVertices(MonoObject* self) { return Self<T>(self).GetParameters().numCapVertices; }
    static void set_numCapVertices(MonoObject* self, int count)
    {
        Self<T>(self).GetWritableParameters().numCapVertices = count;
    }
    static int get_textureMode(MonoObject* self) { return Self<T>(self).GetParameters().textureMode; }
    static void set_textureMode(MonoObject* self, int mode)
    {
        Self<T>(self).GetWritableParameters().textureMode = mode;
    }
};

// ---- TrailRenderer

float TrailRenderer_get_time(MonoObject* self)
{
    return Self<TrailRenderer>(self).GetTime();
}
void TrailRenderer_set_time(MonoObject* self, float time)
{
    Self<TrailRenderer>(self).SetTime(time);
}
bool TrailRenderer_get_autodestruct(MonoObject* self)
{
    return Self<TrailRenderer>(self).GetAutodestruct();
}
void TrailRenderer_set_autodestruct(MonoObject* self, uint8_t value)
{
    Self<TrailRenderer>(self).SetAutodestruct(value != 0);
}
float TrailRenderer_get_minVertexDistance(MonoObject* self)
{
    return Self<TrailRenderer>(self).GetMinVertexDistance();
}
void TrailRenderer_set_minVertexDistance(MonoObject* self, float distance)
{
    Self<TrailRenderer>(self).SetMinVertexDistance(distance);
}
void TrailRenderer_Clear(MonoObject* self)
{
    Self<TrailRenderer>(self).Clear();
}

// ---- LineRenderer

int LineRenderer_get_numPositions(MonoObject* self)
{
    return Self<LineRenderer>(self).GetPositionsCount();
}
void LineRenderer_set_numPositions(MonoObject* self, int count)
{
    Self<LineRenderer>(self).SetPositionsCount(count);
}
void LineRenderer_INTERNAL_CALL_SetPosition(MonoObject* self, int index, const Vector3f* position)
{
    Self<LineRenderer>(self).SetPosition(index, *position);
}
void LineRenderer_INTERNAL_CALL_GetPosition(MonoObject* self, int index, Vector3f* out)
{
    *out = Self<LineRenderer>(self).GetPosition(index);
}
// The array's own length bounds every copy; the positions' count bounds it again natively.
void LineRenderer_SetPositions(MonoObject* self, MonoArray* positions)
{
    if (positions == nullptr)
        Scripting::RaiseArgumentException("positions is null");
    LineRenderer& renderer = Self<LineRenderer>(self);
    const uint32_t length = scripting_array_length_safe(positions);
    const auto* first = length != 0
                            ? static_cast<const Vector3f*>(scripting_array_element_ptr(positions, 0, sizeof(Vector3f)))
                            : nullptr;
    renderer.SetPositions(first, length);
}
int LineRenderer_GetPositions(MonoObject* self, MonoArray* positions)
{
    if (positions == nullptr)
        Scripting::RaiseArgumentException("positions is null");
    LineRenderer& renderer = Self<LineRenderer>(self);
    const uint32_t length = scripting_array_length_safe(positions);
    auto* first =
        length != 0 ? static_cast<Vector3f*>(scripting_array_element_ptr(positions, 0, sizeof(Vector3f))) : nullptr;
    return int(renderer.GetPositions(first, length));
}
bool LineRenderer_get_useWorldSpace(MonoObject* self)
{
    return Self<LineRenderer>(self).GetUseWorldSpace();
}
void LineRenderer_set_useWorldSpace(MonoObject* self, uint8_t value)
{
    Self<LineRenderer>(self).SetUseWorldSpace(value != 0);
}

template<class F>
void Add(const char* name, F* function)
{
    scripting_add_internal_call(name, reinterpret_cast<const void*>(function));
}

// The twenty calls of the shared look under one class's name.
template<class T>
void AddLineLook(const char* className)
{
    using L = LineLook<T>;
    struct Entry
    {
        const char* method;
        const void* function;
    };
    const Entry entries[] = {
        {"get_startWidth", reinterpret_cast<const void*>(&L::get_startWidth)},
        {"set_startWidth", reinterpret_cast<const void*>(&L::set_startWidth)},
        {"get_endWidth", reinterpret_cast<const void*>(&L::get_endWidth)},
        {"set_endWidth", reinterpret_cast<const void*>(&L::set_endWidth)},
        {"get_widthCurve", reinterpret_cast<const void*>(&L::get_widthCurve)},
        {"set_widthCurve", reinterpret_cast<const void*>(&L::set_widthCurve)},
        {"get_widthMultiplier", reinterpret_cast<const void*>(&L::get_widthMultiplier)},
        {"set_widthMultiplier", reinterpret_cast<const void*>(&L::set_widthMultiplier)},
        {"INTERNAL_get_startColor", reinterpret_cast<const void*>(&L::INTERNAL_get_startColor)},
        {"INTERNAL_set_startColor", reinterpret_cast<const void*>(&L::INTERNAL_set_startColor)},
        {"INTERNAL_get_endColor", reinterpret_cast<const void*>(&L::INTERNAL_get_endColor)},
        {"INTERNAL_set_endColor", reinterpret_cast<const void*>(&L::INTERNAL_set_endColor)},
        {"get_colorGradient", reinterpret_cast<const void*>(&L::get_colorGradient)},
        {"set_colorGradient", reinterpret_cast<const void*>(&L::set_colorGradient)},
        {"get_numCornerVertices", reinterpret_cast<const void*>(&L::get_numCornerVertices)},
        {"set_numCornerVertices", reinterpret_cast<const void*>(&L::set_numCornerVertices)},
        {"get_numCapVertices", reinterpret_cast<const void*>(&L::get_numCapVertices)},
        {"set_numCapVertices", reinterpret_cast<const void*>(&L::set_numCapVertices)},
        {"get_textureMode", reinterpret_cast<const void*>(&L::get_textureMode)},
        {"set_textureMode", reinterpret_cast<const void*>(&L::set_textureMode)},
    };
    // The runtime may keep the name pointers, so the joined names live as long as the program.
    static std::deque<std::string> s_Names;
    for (const Entry& entry : entries)
    {
        std::string& name = s_Names.emplace_back(className);
        name.append("::").append(entry.method);
        scripting_add_internal_call(s_Names.back().c_str(), entry.function);
    }
}
} // namespace

void RegisterLineRendererInternalCalls()
{
    AddLineLook<LineRenderer>("TavloEngine.LineRenderer");
    Add("TavloEngine.LineRenderer::get_numPositions", &LineRenderer_get_numPositions);
    Add("TavloEngine.LineRenderer::set_numPositions", &LineRenderer_set_numPositions);
    Add("TavloEngine.LineRenderer::INTERNAL_CALL_SetPosition", &LineRenderer_INTERNAL_CALL_SetPosition);
    Add("TavloEngine.LineRenderer::INTERNAL_CALL_GetPosition", &LineRenderer_INTERNAL_CALL_GetPosition);
    Add("TavloEngine.LineRenderer::SetPositions", &LineRenderer_SetPositions);
    Add("TavloEngine.LineRenderer::GetPositions", &LineRenderer_GetPositions);
    Add("TavloEngine.LineRenderer::get_useWorldSpace", &LineRenderer_get_useWorldSpace);
    Add("TavloEngine.LineRenderer::set_useWorldSpace", &LineRenderer_set_useWorldSpace);

    AddLineLook<TrailRenderer>("TavloEngine.TrailRenderer");
    Add("TavloEngine.TrailRenderer::get_time", &TrailRenderer_get_time);
    Add("TavloEngine.TrailRenderer::set_time", &TrailRenderer_set_time);
    Add("TavloEngine.TrailRenderer::get_autodestruct", &TrailRenderer_get_autodestruct);
    Add("TavloEngine.TrailRenderer::set_autodestruct", &TrailRenderer_set_autodestruct);
    Add("TavloEngine.TrailRenderer::get_minVertexDistance", &TrailRenderer_get_minVertexDistance);
    Add("TavloEngine.TrailRenderer::set_minVertexDistance", &TrailRenderer_set_minVertexDistance);
    Add("TavloEngine.TrailRenderer::Clear", &TrailRenderer_Clear);
}
