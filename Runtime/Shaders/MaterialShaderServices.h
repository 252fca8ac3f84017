#pragma once
// What materials ask of a runtime shader and its passes beyond its sub-shaders: the declared
// properties with their defaults, the property ids its render states read, the two value hashes,
// the state blocks of a key and applying one pass. The runtime shader's pass code installs them at
// start-up; until it does, a material builds no properties and applies no pass. Main thread,
// except that applyPass runs wherever passes are applied.
#include <cstddef>
#include <cstdint>

class Shader;
class ShaderKeywordSet;
class ShaderPropertySheet;
class GfxDisplayList;
struct ChannelAssigns;
struct ShaderPassContext;

namespace Lumivex
{
class IntShader;
class Pass;
class SubProgram;
class GrabPasses;
} // namespace Lumivex

// Six sub-program pointers indexed by shader stage.
using MaterialSubPrograms = const Lumivex::SubProgram* [6];

struct MaterialShaderServices
{
    // The runtime form's declared properties with their default values; null when it has none.
    const ShaderPropertySheet* (*getDefaultProperties)(const Lumivex::IntShader& shader) = nullptr;
    // Every property id some pass's render state reads; count 0 when none.
    const int* (*getPropsAffectingStateBlocks)(const Lumivex::IntShader& shader, size_t& count) = nullptr;
    uint32_t (*computeStateBlockValuesHash)(const int* ids, size_t count, const ShaderPropertySheet& local,
                                            const ShaderPropertySheet& global) = nullptr;
    void (*createStateBlocksForKey)(Lumivex::IntShader& shader, uint32_t key, const ShaderPropertySheet& local,
                                    const ShaderPropertySheet& global) = nullptr;
    uint32_t (*computePassValuesHash)(Lumivex::Pass& pass, const ShaderKeywordSet& keywords,
                                      const ShaderPropertySheet& local, const ShaderPassContext& context,
                                      Shader* shader) = nullptr;
    // Sets the pass up on the device; the vertex program's channel binding, or null.
    const ChannelAssigns* (*applyPass)(Lumivex::Pass& pass, uint32_t stateKey, const ShaderPropertySheet& local,
                                       ShaderPassContext& context, Shader* shader, int passIndex,
                                       Lumivex::GrabPasses* grabPasses, MaterialSubPrograms* outSubPrograms) = nullptr;
    // Whether the pass's render state names a property the shader does not declare, so that its
    // device states are rebuilt at every application.
    bool (*hasStatePropertyMissing)(const Lumivex::Pass& pass) = nullptr;
    // The device's recorded command lists: replay with the global values patched in, and drop one
    // reference (the last one destroys the list).
    void (*callDisplayList)(GfxDisplayList& list, const ShaderPropertySheet& global) = nullptr;
    void (*releaseDisplayList)(GfxDisplayList& list) = nullptr;
    // The channel binding of a vertex sub-program.
    const ChannelAssigns* (*getChannels)(const Lumivex::SubProgram& subProgram) = nullptr;
};

// Replaces the installed services (all of them); returns the previous ones.
MaterialShaderServices SetMaterialShaderServices(const MaterialShaderServices& services);
namespace MaterialShaderServicesDetail
{
extern MaterialShaderServices g_Services;
}
// Inline: every material property change asks it.
inline const MaterialShaderServices& GetMaterialShaderServices()
{
    return MaterialShaderServicesDetail::g_Services;
}

// The runtime shader's own services, and the grab-pass application that Pass::ApplyPass calls.
// Installed once by a static initialiser; callable again to put them back after a replacement.
// Main thread.
void InstallMaterialShaderServices();
