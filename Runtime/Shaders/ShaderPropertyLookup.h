#pragma once
// The one lookup rule by which a GPU program parameter or render-state value finds its value: a
// built-in name reads the device's built-in values, any other name the local sheet first, then the
// global sheet, else the type's default. The location says where the value came from, so that a
// recorded value can be refreshed later (only a local value is fixed). Reads only; safe while
// nobody writes the sheets or the device's built-in values.
#include <cstdint>

#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"

namespace Lumivex
{
namespace shaderprops
{
struct PropertyLocation
{
    enum Kind : int32_t
    {
        kLocal = 0,
        kGlobal = 1,
        kBuiltin = 2,
        kNoName = 3,
        kDefault = 4
    };
    int32_t index = -1; // position in the type's run, value offset, or built-in number
    int32_t kind = kDefault;
};

// The first value and the element count (0 for a plain sheet value).
template<class T>
struct Found
{
    const T* value;
    int count;
};

Found<float> GetFloat(const ShaderPropertySheet& local, const ShaderPropertySheet& global, FastPropertyName name,
                      PropertyLocation& location);
Found<Vector4f> GetVector(const ShaderPropertySheet& local, const ShaderPropertySheet& global, FastPropertyName name,
                          PropertyLocation& location);
// Matrices as 16 floats each: sheet values lie 4-byte aligned.
Found<float> GetMatrix(const ShaderPropertySheet& local, const ShaderPropertySheet& global, FastPropertyName name,
                       PropertyLocation& location);
// A binding is usable when it has a texture of the requested dimension (1: any).
const TexEnv* GetTexEnv(const ShaderPropertySheet& local, const ShaderPropertySheet& global, FastPropertyName name,
                        int dimension, PropertyLocation& location);
// A sheet's buffer 0 counts as absent.
const ComputeBufferID* GetComputeBuffer(const ShaderPropertySheet& local, const ShaderPropertySheet& global,
                                        FastPropertyName name, PropertyLocation& location);
// The binding used when nothing holds a texture: no texture, the requested dimension.
const TexEnv* GetDefaultTexEnv(int dimension);
// The textures layer installs its generated defaults here; a provider answering null leaves the
// empty binding of the dimension.
using DefaultTexEnvProvider = const TexEnv* (*)(int dimension);
void SetDefaultTexEnvProvider(DefaultTexEnvProvider provider);
} // namespace shaderprops
} // namespace Lumivex
