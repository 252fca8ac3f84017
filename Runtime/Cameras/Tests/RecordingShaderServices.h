#pragma once
// Material services for tests that watch which passes apply: each shader's defaults are an empty
// sheet made when first asked for, every state block hashes alike, and the test supplies the pass
// applier that records what it saw.
#include <map>

#include "Runtime/Shaders/MaterialShaderServices.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"

namespace CameraTesting
{
inline std::map<const Lumivex::IntShader*, ShaderPropertySheet*> s_RecordingDefaults;

// Frees the default sheets handed out so far; call when the services are put back.
inline void ReleaseRecordingShaderDefaults()
{
    for (auto& entry : s_RecordingDefaults)
        delete entry.second;
    s_RecordingDefaults.clear();
}

inline MaterialShaderServices RecordingShaderServices(decltype(MaterialShaderServices::applyPass) applyPass)
{
    MaterialShaderServices services;
    services.getDefaultProperties = [](const Lumivex::IntShader& shader) -> const ShaderPropertySheet*
    {
        ShaderPropertySheet*& sheet = s_RecordingDefaults[&shader];
        if (sheet == nullptr)
            sheet = new ShaderPropertySheet(kMemShader);
        return sheet;
    };
    services.getPropsAffectingStateBlocks = [](const Lumivex::IntShader&, size_t& count) -> const int*
    {
        count = 0;
        return nullptr;
    };
    services.computeStateBlockValuesHash = [](const int*, size_t, const ShaderPropertySheet&,
                                              const ShaderPropertySheet&) { return uint32_t(1); };
    services.createStateBlocksForKey = [](Lumivex::IntShader&, uint32_t, const ShaderPropertySheet&,
                                          const ShaderPropertySheet&) {};
    services.computePassValuesHash = [](Lumivex::Pass&, const ShaderKeywordSet&, const ShaderPropertySheet&,
                                        const ShaderPassContext&, Shader*) { return uint32_t(3); };
    services.applyPass = applyPass;
    return services;
}
} // namespace CameraTesting
