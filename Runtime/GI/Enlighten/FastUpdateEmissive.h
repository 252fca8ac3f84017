#pragma once
// Changes the emissive colour of one object in its GI system without rendering: the object's
// materials take the colour (made linear) in the system's dynamic material workspace, and the
// system's emissive buffer is built again from its last emission image with it. Main thread.
#include "Kits/Enlighten/GeoCore.h"
#include "Runtime/Core/Math/Color.h"

struct SystemCoreData;

// The range of the emission images' RGBM texels.
constexpr float kEmissionRange = 97.0F;

// False for null data, when the system's workspace, emission image, buffer or materials cannot be
// had, or when no material of the system belongs to the guid.
bool FastUpdateEmissive(const Geo::GeoGuid& instanceGuid, SystemCoreData* data, const ColorRGBAf& colour);
