/*
 * Projects the texels of cube faces onto second-order spherical harmonics, one set of nine
 * coefficients per colour channel. BakeAmbientProbe clears the result and hands the face renderer
 * a processor that holds a reference to it. Each accepted face is summed and normalized in a local
 * probe and then added to that shared result, so the faces can come in any order.
 */
#include "Runtime/Lighting/AmbientProbeBaker.h"

#include <cmath>
#include <cstring>

#include "Runtime/Lighting/SkyboxCubeFaces.h"
#include "Runtime/Textures/Image.h"
#include "Runtime/Textures/TextureFormat.h"

namespace
{
int s_BakeCount = 0;
constexpr int kFaceSize = 64;

// Values above 1 are kept rather than clamped and follow a plain 2.2 power, so 2.0 becomes about
// 4.59; 0.5 takes the sRGB curve to about 0.214.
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
} // namespace

void CalculateAmbientFaceProcessor::operator()(const ImageReference& image, int /*face*/, const Vector3f& uAxis,
                                               const Vector3f& vAxis, const Vector3f& normal, bool decode) const
{
    const TextureFormat format = image.GetFormat();
    if ((format != kTexFormatARGBFloat && format != kTexFormatARGB32) || image.GetImageData() == nullptr)
        return;
    // A width of 1 would divide by zero in the step below. A taller image is accepted, but only
    // its first n rows are read.
    const int n = image.GetWidth();
    if (n < 2 || image.GetHeight() < n)
        return;
    // Samples sit at texel centres: for n = 4 they are -0.75, -0.25, 0.25 and 0.75.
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
            // The weight follows the solid angle of a texel, which shrinks away from the face's
            // centre: 4 at the centre, about 0.77 towards a corner where u and v are both 1.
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
    // Dividing by the summed weights gives the face exactly a sixth of the sphere's 4 pi at any
    // resolution. An all-white face adds 0.282 * 2.094, about 0.59, to the first coefficient
    // before its normalization constant.
    m_Result.AddWeighted(face, (12.566371F / weightSum) / 6.0F);
}

namespace AmbientProbeBaker
{
bool BakeAmbientProbe(Material* skybox, SphericalHarmonicsL2& result)
{
    result.SetZero();
    if (skybox == nullptr)
        return false;
    // Counted before drawing, so a bake that fails later is included, but a null material is not.
    ++s_BakeCount;
    const CalculateAmbientFaceProcessor project(result);
    return RenderSkyboxCubeFaces(skybox, kFaceSize, project);
}

int GetBakeCount()
{
    return s_BakeCount;
}
} // namespace AmbientProbeBaker
