#pragma once
// Materials: a shader with property values. Only what the player lifecycle needs exists yet: the
// shader, texture properties by name, and setting a pass up for drawing (which answers the
// channel binding the device draws with). Main thread.
#include <utility>
#include <vector>

#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Objects/NamedObject.h"
#include "Runtime/Shaders/ShaderPassContext.h"

class Shader;
class Texture;

class Material : public NamedObject
{
    TAVLO_DECLARE_OBJECT(Material, NamedObject)
public:
    Material(MemLabelIdentifier label, ObjectCreationMode mode) : NamedObject(label, mode) {}

    // A new material of the shader, with an instance identifier and the given hide flags.
    static Material* CreateMaterial(Shader& shader, int hideFlags);

    Shader* GetShader() const;
    // Null leaves the material without a shader.
    void SetShader(Shader* shader);
    void SetTexture(const char* property, Texture* texture);
    // Null when the property was never set.
    Texture* GetTexture(const char* property) const;
    // Sets pass `pass` up for drawing; the binding it answers stays valid until the next call.
    const ChannelAssigns* SetPassSlow(int pass, ShaderPassContext& context);
    int GetSetPassCount() const { return m_SetPassCount; }
    // The pass SetPassSlow last set up; -1 before the first.
    int GetLastSetPass() const { return m_LastSetPass; }

    // Drops every material's recorded passes, so that none outlives the runtime shader it came
    // from. Materials record no passes yet: the call is only counted. Main thread.
    static void ResetAllMaterialsCachedPasses();
    static int GetResetAllMaterialsCachedPassesCount();

private:
    int m_Shader = 0;
    std::vector<std::pair<const char*, int>> m_Textures;
    ChannelAssigns m_Channels;
    int m_LastSetPass = -1;
    int m_SetPassCount = 0;
};
