#pragma once
// The records in which scripts pass min/max curves and gradients to the particle modules, their
// conversion to and from the engine's values, and the registration of the module views' calls.
#include <cstdint>

#include "Runtime/Core/Math/Color.h"
#include "Runtime/Mono/MonoTypes.h"
#include "Runtime/Particles/MinMaxCurve.h"
#include "Runtime/Particles/MinMaxGradient.h"

// Managed MinMaxCurve: a mode (as MinMaxCurveState), the curves' scale, two AnimationCurve
// references and two constants.
struct MonoMinMaxCurve
{
    int32_t mode;
    float curveMultiplier;
    MonoObject* curveMin;
    MonoObject* curveMax;
    float constantMin;
    float constantMax;
};
static_assert(sizeof(MonoMinMaxCurve) == 32, "the managed MinMaxCurve is 32 bytes");

// Managed MinMaxGradient: a mode (as MinMaxGradientState), two Gradient references, two colours.
struct MonoMinMaxGradient
{
    int32_t mode;
    MonoObject* gradientMin;
    MonoObject* gradientMax;
    ColorRGBAf colorMin;
    ColorRGBAf colorMax;
};
static_assert(sizeof(MonoMinMaxGradient) == 56, "the managed MinMaxGradient is 56 bytes");

// A null curve or gradient reference stands for a flat curve of 1 or the default gradient; the
// fields the mode does not use are left as they are.
void WriteMinMaxCurve(const MonoMinMaxCurve& record, MinMaxCurve& curve);
void ReadMinMaxCurve(MonoMinMaxCurve& record, const MinMaxCurve& curve);
void WriteMinMaxGradient(const MonoMinMaxGradient& record, MinMaxGradient& gradient);
void ReadMinMaxGradient(MonoMinMaxGradient& record, const MinMaxGradient& gradient);

// A script colour as stored: each channel clamped to 0 ... 1, times 255, rounded; and back.
ColorRGBA32 PackScriptColor(const ColorRGBAf& c);
ColorRGBAf UnpackScriptColor(const ColorRGBA32& c);
// How many elements of a script's array a call takes when the script names a size: the size when
// it lies within the array, else the whole array (none for null).
int RequestedArrayCount(MonoArray* array, int size);

void ExportParticleModuleBindings();
void ExportParticleSystemRendererBindings();
