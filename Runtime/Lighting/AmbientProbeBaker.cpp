#include "Runtime/Lighting/AmbientProbeBaker.h"

#include <cmath>
#include <cstring>

#include "Runtime/Cameras/CameraRenderState.h"
#include "Runtime/Cameras/RenderSettings.h"
#include "Runtime/Cameras/ShadowMapMatrices.h"
#include "Runtime/Cameras/Skybox.h"
#include "Runtime/Core/Math/ColorSpace.h"
#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Lighting/Light.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/ShaderPassContext.h"
#include "Runtime/Textures/Image.h"
#include "Runtime/Textures/RenderBufferManager.h"
#include "Runtime/Textures/RenderTexture.h"
#include "Runtime/Textures/TextureFormat.h"

namespace
{
int s_BakeCount = 0;
constexpr int kFaceSize = 64;
// The pass of a six-pass sky that draws each cube face.
constexpr int kSixPassFacePass[6] = {2, 3, 4, 5, 0, 1};

float DecodeSRGB(float c)
{
    if (c <= 0.04045F)
        return c / 12.92F;
    if (c < 1.0F)
        return std::pow((c + 0.055F) / 1.055F, 2.4F);
    if (c == 1.0F)
        return 1.0F;
    return std::pow(c, 2.2F);
}

void SetBuiltinVector(GfxDevice& device, const char* name, const Vector4f& value)
{
    int index = -1;
    if (IsVectorBuiltinParam(name, &index))
        device.GetBuiltinParamValues().SetVectorParam(BuiltinShaderVectorParam(index), value);
}

// Ends a frame that the bake began, on every way out.
struct BakeFrame
{
    GfxDevice& device;
    bool begun = false;
    ~BakeFrame()
    {
        if (begun)
            device.EndFrame();
    }
};
} // namespace

void CalculateAmbientFaceProcessor::operator()(const ImageReference& image, int /*face*/, const Vector3f& uAxis,
                                               const Vector3f& vAxis, const Vector3f& normal, bool decode) const
{
    const TextureFormat format = image.GetFormat();
    if ((format != kTexFormatARGBFloat && format != kTexFormatARGB32) || image.GetImageData() == nullptr)
        return;
    const int n = image.GetWidth();
    if (n < 2 || image.GetHeight() < n)
        return;
    const float first = 1.0F / float(n) - 1.0F;
    const float step = (1.0F - 1.0F / float(n)) * 2.0F / float(n - 1);
    SphericalHarmonicsL2 face;
    face.SetZero();
    float weightSum = 0.0F;
    for (int i = 0; i < n; ++i)
    {
        const float v = first + float(i) * step;
        const uint8_t* row = image.GetRowPtr(i);
        for (int j = 0; j < n; ++j)
        {
            const float u = first + float(j) * step;
            const Vector3f d = Normalize(uAxis * u + normal + vAxis * v);
            const float q = 1.0F + u * u + v * v;
            const float w = 4.0F / (q * std::sqrt(q));
            float colour[3];
            if (format == kTexFormatARGBFloat)
                std::memcpy(colour, row + size_t(j) * 16 + 4, sizeof(colour));
            else
                for (int c = 0; c < 3; ++c)
                    colour[c] = float(row[size_t(j) * 4 + 1 + size_t(c)]) * 0.003921569F;
            if (decode)
                for (float& c : colour)
                    c = DecodeSRGB(c);
            const float basis[9] = {0.28209481F,
                                    -0.48860252F * d.y,
                                    0.48860252F * d.z,
                                    -0.48860252F * d.x,
                                    1.0925485F * d.x * d.y,
                                    -1.0925485F * d.y * d.z,
                                    0.94617468F * (d.z * d.z - 0.33333334F),
                                    -1.0925485F * d.z * d.x,
                                    0.54627424F * (d.x * d.x - d.y * d.y)};
            for (int c = 0; c < 3; ++c)
            {
                float* coefficients = face.GetPtr(c);
                for (int k = 0; k < 9; ++k)
                    coefficients[k] += basis[k] * colour[c] * w;
            }
            weightSum += w;
        }
    }
    for (int c = 0; c < 3; ++c)
    {
        float* coefficients = face.GetPtr(c);
        for (int k = 0; k < 9; ++k)
            coefficients[k] *= SphericalHarmonicsL2::kNormalizationConstants[k];
    }
    m_Result.AddWeighted(face, (12.566371F / weightSum) / 6.0F);
}

namespace AmbientProbeBaker
{
bool BakeAmbientProbe(Material* skybox, SphericalHarmonicsL2& result)
{
    result.SetZero();
    if (skybox == nullptr)
        return false;
    ++s_BakeCount;
    GfxDevice* present = GetUncheckedGfxDevice();
    if (present == nullptr)
        return false;
    GfxDevice& device = *present;
    BakeFrame frame{device};
    if (!device.IsInsideFrame())
    {
        device.BeginFrame();
        frame.begun = true;
        if (!device.IsValidState())
            return false;
    }
    RenderBufferManager& buffers = GetRenderBufferManager();
    RenderTexture* target = nullptr;
    bool floats = false;
    if (GetGraphicsCaps().supportsRenderTextureFormat[kRTFormatARGBHalf])
    {
        target = buffers.GetTempBuffer(kFaceSize, kFaceSize, 1, kRTFormatARGBHalf, 0, 0, 0, 1);
        floats = target != nullptr;
    }
    if (target == nullptr)
        target = buffers.GetTempBuffer(kFaceSize, kFaceSize, 1, kRTFormatARGB32, 0, 0, 0, 1);
    if (target == nullptr)
        return false;
    Image image(kFaceSize, kFaceSize, floats ? kTexFormatARGBFloat : kTexFormatARGB32);

    ShaderPassContext& context = GetDefaultPassContext();
    CameraRenderOldState saved;
    StoreRenderState(saved, context);
    RenderTexture::SetActive(target, 0, -1, 0);
    device.SetUserBackfaceMode(true);
    Matrix4x4f projection;
    projection.SetPerspective(90.0F, 1.0F, 0.1F, 10.0F);
    device.SetProjectionMatrix(projection);

    Vector3f toLight(0.0F, 0.0F, -1.0F);
    const RenderSettings* settings = GetRenderSettingsPtr();
    if (const Light* sun = settings != nullptr ? settings->GetSun() : nullptr)
        if (const Transform* transform = sun->GetGameObject().QueryComponentTransform())
            toLight = transform->TransformDirection(Vector3f(0.0F, 0.0F, -1.0F));
    SetBuiltinVector(device, "_WorldSpaceLightPos0", Vector4f(toLight.x, toLight.y, toLight.z, 0.0F));
    SetBuiltinVector(device, "_LightColor0", Vector4f(0.0F, 0.0F, 0.0F, 0.0F));
    const bool decode = target->GetSRGBReadWrite() || GetActiveColorSpace() == kGammaColorSpace;

    const CalculateAmbientFaceProcessor project(result);
    const float clearColour[4] = {0.0F, 0.0F, 0.0F, 0.0F};
    for (int f = 0; f < 6; ++f)
    {
        const Vector3f& u = kCubemapOrthoBases[f][0];
        const Vector3f& v = kCubemapOrthoBases[f][1];
        const Vector3f& w = kCubemapOrthoBases[f][2];
        Matrix4x4f view;
        view.SetBasisTransposed(u, v, w);
        device.SetViewMatrix(view);
        device.Clear(7, clearColour, 1.0F, 0);
        if (skybox->GetPassCount() == 6)
            Skybox::RenderSingleFace(skybox, kSixPassFacePass[f]);
        else
            Skybox::RenderAllFaces(skybox);
        device.ReadbackImage(image, 0, 0, kFaceSize, kFaceSize, 0, 0);
        if (!GetGraphicsCaps().usesOpenGLTextureCoords)
            image.FlipImageY();
        project(image, f, u, v, -w, decode);
    }
    device.SetUserBackfaceMode(false);
    RestoreRenderState(saved, context);
    buffers.ReleaseTempBuffer(target);
    return true;
}

int GetBakeCount()
{
    return s_BakeCount;
}
} // namespace AmbientProbeBaker
