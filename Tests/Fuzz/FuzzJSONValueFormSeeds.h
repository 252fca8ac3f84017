/*
 * Turns one filled record into JSON seed inputs, each a mode byte followed by text.
 * FilledValueForms sets the values, and WriteValueFormSeeds sends them through JSONWrite in two
 * layouts, then adds a short hand-written text. ValueForms::Transfer names the keys for both
 * directions, so the harness reads back under the names the seeds were written with. The root key
 * "forms" and the meaning of the mode byte are not shared that way: they are spelled out here and
 * in the harness, and have to be changed in both.
 */
#pragma once
// Every engine value type that has a JSON form, in one record: the JSON reader's harness reads it
// from each input under "forms", and its seeds are this record as the JSON writer writes it.
#include <algorithm>
#include <string>
#include <vector>

#include "Runtime/Core/Math/AABB.h"
#include "Runtime/Core/Math/AnimationCurve.h"
#include "Runtime/Core/Math/Color.h"
#include "Runtime/Core/Math/Gradient.h"
#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/Core/Math/Quaternion.h"
#include "Runtime/Core/Math/Rect.h"
#include "Runtime/Core/Math/Vector2.h"
#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/Core/Math/Vector4.h"
#include "Runtime/IMGUI/GUIStyle.h"
#include "Runtime/IMGUI/RectOffset.h"
#include "Runtime/Mono/Serialization/BitField.h"
#include "Runtime/Textures/Texture.h"
#include "Runtime/Web/JSONWrite.h"
#include "Tests/Fuzz/FuzzSupport.h"

namespace fuzzjsonforms
{
// A new value type needs a field here and a line in Transfer; without a value in FilledValueForms
// as well, the seeds show it only at its default.
struct ValueForms
{
    Vector2f v2;
    Vector3f v3;
    Vector4f v4;
    Quaternionf rotation;
    Rectf rect;
    Matrix4x4f matrix;
    AABB bounds;
    ColorRGBAf color;
    ColorRGBA32 color32;
    BitField mask;
    KeyframeTpl<float> key;
    AnimationCurveTpl<float> curve;
    Gradient gradient;
    RectOffset offset;
    GUIStyleState state;
    GUIStyle style;
    PPtr<Texture2D> texture;
    std::vector<Vector3f> points;
    dynamic_array<ColorRGBA32> colors;
    std::vector<GUIStyle> styles;

    static const char* GetTypeString() { return "FuzzJSONValueForms"; }
    // Instantiated for JSONWrite by the seeds and for JSONRead by the harness, so each field's
    // type must support both.
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(v2, "v2");
        transfer.Transfer(v3, "v3");
        transfer.Transfer(v4, "v4");
        transfer.Transfer(rotation, "rotation");
        transfer.Transfer(rect, "rect");
        transfer.Transfer(matrix, "matrix");
        transfer.Transfer(bounds, "bounds");
        transfer.Transfer(color, "color");
        transfer.Transfer(color32, "color32");
        transfer.Transfer(mask, "mask");
        transfer.Transfer(key, "key");
        transfer.Transfer(curve, "curve");
        transfer.Transfer(gradient, "gradient");
        transfer.Transfer(offset, "offset");
        transfer.Transfer(state, "state");
        transfer.Transfer(style, "style");
        transfer.Transfer(texture, "texture");
        transfer.Transfer(points, "points");
        transfer.Transfer(colors, "colors");
        transfer.Transfer(styles, "styles");
    }
};

// Fields not assigned here keep their defaults, as most of style does. The values are mostly
// distinct within a type, so that swapped components would show in the text.
inline ValueForms FilledValueForms()
{
    ValueForms forms;
    forms.v2 = Vector2f(1.0f, -2.0f);
    forms.v3 = Vector3f(0.5f, 1e30f, -3.0f);
    forms.v4 = Vector4f(1.0f, 2.0f, 3.0f, 4.0f);
    // A unit quaternion, since 0.7071 squared twice adds up to 1: a quarter turn about the y axis.
    forms.rotation = Quaternionf(0.0f, 0.70710677f, 0.0f, 0.70710677f);
    forms.rect = Rectf(-1.0f, 2.0f, 30.0f, 0.25f);
    // Sixteen different values from -7.5 to 7.5, none of them zero, so each element can be told
    // from its neighbours.
    for (int i = 0; i < 16; ++i)
        forms.matrix[i] = float(i) - 7.5f;
    forms.bounds = AABB(Vector3f(1.0f, 2.0f, 3.0f), Vector3f(4.0f, 5.0f, 6.0f));
    forms.color = ColorRGBAf(0.25f, 0.5f, 0.75f, 1.0f);
    forms.color32 = ColorRGBA32(1, 128, 254, 255);
    // Bit 5 together with all of the upper sixteen bits, so the value does not fit in 16 bits. The
    // hand-written text below holds 32, which is bit 5 alone.
    forms.mask.m_Bits = 0xFFFF0020u;
    forms.key = KeyframeTpl<float>(0.5f, 2.0f);
    forms.curve.m_Curve.push_back(KeyframeTpl<float>(0.0f, 0.0f));
    forms.curve.m_Curve.push_back(KeyframeTpl<float>(1.0f, 1.0f));
    forms.curve.SetRotationOrder(2);
    // The factors keep the times within 16 bits up to i = 7, where 9000 * 7 is 63000. An index of
    // 8 would give 72000 and wrap, so a larger key limit needs smaller steps.
    for (int i = 0; i < Gradient::kMaxNumKeys; ++i)
    {
        forms.gradient.m_Keys[i] = ColorRGBA32(uint8_t(30 * i), uint8_t(255 - 30 * i), 7, uint8_t(255 - i));
        forms.gradient.m_ColorTimes[i] = uint16_t(i * 9000);
        forms.gradient.m_AlphaTimes[i] = uint16_t(i * 8000);
    }
    // The two counts differ, so that a mix-up of color and alpha keys would be visible.
    forms.gradient.m_NumColorKeys = 4;
    forms.gradient.m_NumAlphaKeys = 3;
    forms.offset.m_Left = -4;
    forms.offset.m_Bottom = 9;
    // A bare identifier; no texture is made for it here. The texture field below takes a negative
    // one, so both signs occur in the text.
    forms.state.m_Background = PPtr<Texture2D>(42);
    forms.style.m_Name = "button";
    forms.style.m_Hover.m_TextColor = ColorRGBAf(1.0f, 0.0f, 0.0f, 1.0f);
    forms.style.m_ImagePosition = 3;
    forms.style.m_ContentOffset = Vector2f(2.0f, 3.0f);
    forms.style.m_StretchHeight = true;
    forms.texture = PPtr<Texture2D>(-17);
    forms.points = {Vector3f(1.0f, 1.0f, 1.0f), Vector3f(-1.0f, 0.0f, 2.0f)};
    forms.colors.push_back(ColorRGBA32(9, 8, 7, 6));
    // The first style stays at its defaults and the second gets only a name, which puts an
    // untouched and a changed element side by side in one array.
    forms.styles.resize(2);
    forms.styles[1].m_Name = "label";
    return forms;
}

// Compact (read by copy) and indented (read in place), after the harness's mode byte.
inline void WriteValueFormSeeds(const std::string& folder)
{
    // Built once and written twice, so the two seeds differ in layout and mode byte but not in
    // values.
    ValueForms forms = FilledValueForms();
    for (bool pretty : {false, true})
    {
        JSONWrite writer;
        writer.Transfer(forms, "forms");
        core::string text;
        writer.OutputToString(text, pretty);
        fuzz::Bytes seed;
        seed.push_back(pretty ? 1 : 0);
        seed.insert(seed.end(), text.data(), text.data() + text.size());
        fuzz::WriteSeed(folder, pretty ? "forms-pretty" : "forms", seed);
    }
    // A mask of the 16-layer version and a gradient short of keys, which the reader repairs.
    const std::string old = "{\"forms\":{\"mask\":{\"serializedVersion\":1,\"m_Bits\":32},"
                            "\"gradient\":{\"m_NumColorKeys\":0,\"m_NumAlphaKeys\":9}}}";
    // One byte longer than the text and filled with zeros: the copy starts at index 1, so byte 0
    // stays 0 and is the mode byte, meaning read by copy with no other option. Most keys of the
    // record are absent from this text.
    fuzz::Bytes seed(old.size() + 1, 0);
    std::copy(old.begin(), old.end(), seed.begin() + 1);
    fuzz::WriteSeed(folder, "forms-repaired", seed);
}
} // namespace fuzzjsonforms
