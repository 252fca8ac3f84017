#include "Runtime/Shaders/MaterialShaderServices.h"

namespace
{
MaterialShaderServices s_Services;
}

MaterialShaderServices SetMaterialShaderServices(const MaterialShaderServices& services)
{
    const MaterialShaderServices previous = s_Services;
    s_Services = services;
    return previous;
}

const MaterialShaderServices& GetMaterialShaderServices()
{
    return s_Services;
}
