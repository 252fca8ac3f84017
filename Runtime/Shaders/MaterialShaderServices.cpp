/*
 * Holds the single process-wide table of shader services and swaps it whole, handing back the one
 * it replaced.
 */
#include "Runtime/Shaders/MaterialShaderServices.h"

namespace MaterialShaderServicesDetail
{
MaterialShaderServices g_Services;
}
using MaterialShaderServicesDetail::g_Services;

MaterialShaderServices SetMaterialShaderServices(const MaterialShaderServices& services)
{
    const MaterialShaderServices previous = g_Services;
    g_Services = services;
    return previous;
}
