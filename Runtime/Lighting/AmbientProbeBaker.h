#pragma once
// Bakes the ambient probe of a skybox material: renders the skybox and adds its spherical-
// harmonics projection to the probe. Rendering the skybox comes with the skybox; until then the
// baker adds nothing and counts its calls. Main thread.
#include "Runtime/Core/Math/SphericalHarmonics.h"

class Material;

namespace AmbientProbeBaker
{
void BakeAmbientProbe(Material* skybox, SphericalHarmonicsL2& probe);
int GetBakeCount();
} // namespace AmbientProbeBaker
