#include "Runtime/Cameras/CubemapGPUUtility.h"

#include <algorithm>

#include "Runtime/Cameras/CameraUtil.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/ScriptMapper.h"
#include "Runtime/Shaders/ShaderPassContext.h"
#include "Runtime/Textures/RenderTexture.h"

namespace
{
// Created on first use from the hidden shader and kept for the life of the process; looked up by
// identifier, so that a material or shader destroyed by an engine clean-up is made again.
int gBlendMaterial = 0;

const int kHideAndDontSave = 61;
const float kFaceDepth = 0.99998474F;

// Per face (+X, -X, +Y, -Y, +Z, -Z) the directions of its four corners.
const float kFaceCorners[6][4][3] = {
    {{1, 1, 1}, {1, 1, -1}, {1, -1, -1}, {1, -1, 1}}, {{-1, 1, -1}, {-1, 1, 1}, {-1, -1, 1}, {-1, -1, -1}},
    {{-1, 1, -1}, {1, 1, -1}, {1, 1, 1}, {-1, 1, 1}}, {{-1, -1, 1}, {1, -1, 1}, {1, -1, -1}, {-1, -1, -1}},
    {{-1, 1, 1}, {1, 1, 1}, {1, -1, 1}, {-1, -1, 1}}, {{1, 1, -1}, {-1, 1, -1}, {-1, -1, -1}, {1, -1, -1}},
};

Material* BlendMaterial()
{
    Material* material = dynamic_pptr_cast<Material>(Object::IDToPointer(gBlendMaterial));
    if (material != nullptr && material->GetShader() != nullptr)
        return material;
    ScriptMapper* mapper = GetScriptMapperPtr();
    Shader* shader = mapper != nullptr ? mapper->FindShader("Hidden/CubeBlend") : nullptr;
    if (shader == nullptr)
        return nullptr;
    material = Material::CreateMaterial(*shader, kHideAndDontSave);
    gBlendMaterial = material != nullptr ? material->GetInstanceID() : 0;
    return material;
}

void RenderFace(GfxDevice& device, const ChannelAssigns* channels, RenderTexture* target, int mip, int face,
                float depth)
{
    // A face that cannot be made the target is not drawn into whatever target is bound.
    if (!RenderTexture::SetActive(target, mip, face, 0, 0))
        return;
    const float(*c)[3] = kFaceCorners[face];
    device.ImmediateBegin(kPrimitiveQuads, channels);
    const struct
    {
        float x, y;
        int corner;
    } vertices[4] = {{0, 0, 0}, {0, 1, 3}, {1, 1, 2}, {1, 0, 1}};
    for (const auto& v : vertices)
    {
        device.ImmediateTexCoordAll(c[v.corner][0], c[v.corner][1], c[v.corner][2]);
        device.ImmediateVertex(v.x, v.y, depth);
    }
    device.ImmediateEnd();
}
} // namespace

bool CubemapGPUBlend(Texture* a, Texture* b, float blend, RenderTexture* destination)
{
    Material* material = BlendMaterial();
    // Without graphics (batch mode) there is nothing to draw with.
    if (material == nullptr || !IsGfxDevice() || g_SharedPassContext == nullptr)
        return false;
    material->SetTexture("_TexA", a);
    material->SetTexture("_TexB", b);
    material->SetFloat(Lumivex::FastPropertyName("_value"), std::min(std::max(blend, 0.0F), 1.0F));

    GfxDevice& device = GetGfxDevice();
    DeviceMVPMatricesState saved(device);
    LoadFullScreenOrthoMatrix(-1.0F, 100.0F, device);
    device.SetInvertProjectionMatrix(destination->CalculateNeedsInvertedProjection());
    const Lumivex::FastPropertyName level("_Level");
    for (int size = destination->GetWidth(), mip = 0; size > 0; size /= 2, ++mip)
    {
        for (int face = 0; face < 6; ++face)
        {
            material->SetFloat(level, float(mip));
            const ChannelAssigns* channels = material->SetPassSlow(0, *g_SharedPassContext, 0, true);
            if (channels != nullptr)
                RenderFace(device, channels, destination, mip, face, kFaceDepth);
        }
        if (!destination->GetMipMap())
            break;
    }
    RenderTexture::SetActive(nullptr, 0, -1, 0, 0);
    return true;
}
