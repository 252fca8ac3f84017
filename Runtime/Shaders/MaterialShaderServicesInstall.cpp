// Materials reach the runtime shader through MaterialShaderServices so that the material code
// stays independent of how passes are built; this file hands them the real pass code.
#include "Runtime/GfxDevice/threaded/GfxDisplayList.h"
#include "Runtime/Shaders/GrabPasses.h"
#include "Runtime/Shaders/MaterialShaderServices.h"
#include "Runtime/Shaders/ShaderState.h"
#include "Runtime/Shaders/ShaderSubProgram.h"
#include "Runtime/Shaders/ShaderUtilities.h"

namespace
{
const ShaderPropertySheet* DefaultProperties(const Lumivex::IntShader& shader)
{
    return shader.GetDefaultProperties();
}

const int* PropsAffectingStateBlocks(const Lumivex::IntShader& shader, size_t& count)
{
    // Bound by reference, so the pointer handed out is the shader's own array and not a copy; it
    // must not be kept past a change to that array.
    const dynamic_array<int>& ids = shader.GetPropsAffectingStateBlocks();
    count = ids.size();
    return ids.data();
}

uint32_t StateBlockValuesHash(const int* ids, size_t count, const ShaderPropertySheet& local,
                              const ShaderPropertySheet& global)
{
    return Lumivex::ComputeStateBlockValuesHash(ids, count, local, global);
}

void StateBlocksForKey(Lumivex::IntShader& shader, uint32_t key, const ShaderPropertySheet& local,
                       const ShaderPropertySheet& global)
{
    shader.CreateStateBlocksForKey(key, local, global);
}

uint32_t PassValuesHash(Lumivex::Pass& pass, const ShaderKeywordSet& keywords, const ShaderPropertySheet& local,
                        const ShaderPassContext& context, Shader* shader)
{
    return pass.ComputePassValuesHash(keywords, &local, context, shader);
}

const ChannelAssigns* ApplyPass(Lumivex::Pass& pass, uint32_t stateKey, const ShaderPropertySheet& local,
                                ShaderPassContext& context, Shader* shader, int passIndex,
                                Lumivex::GrabPasses* grabPasses, MaterialSubPrograms* outSubPrograms)
{
    // The pass always gets a place to write its choice, even when the caller passes null and wants
    // none of it.
    SubPrograms chosen;
    const ChannelAssigns* channels = pass.ApplyPass(stateKey, &local, context, shader, passIndex, grabPasses, &chosen);
    if (outSubPrograms != nullptr)
        for (int stage = 0; stage < 6; ++stage)
            (*outSubPrograms)[stage] = chosen[stage];
    return channels;
}

bool HasStatePropertyMissing(const Lumivex::Pass& pass)
{
    return pass.GetState().GetStatePropertyMissing();
}

void CallDisplayList(GfxDisplayList& list, const ShaderPropertySheet& global)
{
    list.Call(global);
}

void ReleaseDisplayList(GfxDisplayList& list)
{
    list.Release();
}

const ChannelAssigns* Channels(const Lumivex::SubProgram& subProgram)
{
    // The address of a reference, so never null; a null binding on a cache hit means there was no
    // vertex sub-program or no getChannels service.
    return &subProgram.GetChannels();
}

// A render loop that prepared its grab passes hands its record; other callers grab on the spot.
void ApplyGrab(int textureName, ShaderPassContext& context, Lumivex::GrabPasses* grabPasses)
{
    // The grab-pass applier receives the texture name as a plain integer, which is wrapped again
    // here as a property name.
    Lumivex::FastPropertyName name;
    name.index = textureName;
    if (grabPasses != nullptr)
        Lumivex::GrabPasses::ApplyGrabPass(name, context, *grabPasses);
    else
        Lumivex::GrabPasses::ApplyGrabPassMainThread(name, context);
}

struct MaterialShaderServicesInstaller
{
    MaterialShaderServicesInstaller() { InstallMaterialShaderServices(); }
};
// Constructed during static initialisation. The table it fills has only null constants as initial
// values, so it is set up before any constructor runs and cannot be reset afterwards, whatever the
// order of the source files.
MaterialShaderServicesInstaller s_Installer;
} // namespace

void InstallMaterialShaderServices()
{
    // Every field of the table is assigned below. A new service must be added here as well: left
    // out it stays null, and callers that test for null, as the display list cache does, would
    // skip it without any error.
    MaterialShaderServices services;
    services.getDefaultProperties = DefaultProperties;
    services.getPropsAffectingStateBlocks = PropsAffectingStateBlocks;
    services.computeStateBlockValuesHash = StateBlockValuesHash;
    services.createStateBlocksForKey = StateBlocksForKey;
    services.computePassValuesHash = PassValuesHash;
    services.applyPass = ApplyPass;
    services.hasStatePropertyMissing = HasStatePropertyMissing;
    services.callDisplayList = CallDisplayList;
    services.releaseDisplayList = ReleaseDisplayList;
    services.getChannels = Channels;
    // Replaces the whole table, so anything installed earlier is dropped; the previous table
    // returned is ignored.
    SetMaterialShaderServices(services);
    // The grab applier is registered separately from the table, so swapping the table with
    // SetMaterialShaderServices alone leaves it in place.
    Lumivex::SetGrabPassApplier(ApplyGrab);
}
