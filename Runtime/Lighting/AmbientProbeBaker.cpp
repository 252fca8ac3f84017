#include "Runtime/Lighting/AmbientProbeBaker.h"

namespace
{
int s_BakeCount = 0;
}

namespace AmbientProbeBaker
{
void BakeAmbientProbe(Material* skybox, SphericalHarmonicsL2&)
{
    if (skybox != nullptr)
        ++s_BakeCount;
}

int GetBakeCount()
{
    return s_BakeCount;
}
} // namespace AmbientProbeBaker
