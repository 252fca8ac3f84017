#pragma once
// A CPU filter over float cubemaps: every destination texel is the weighted mean of the source
// texels inside a cone around its direction (weights from a filter kernel and, optionally, the
// texels' solid angles), for prefiltered reflection mip chains; and a projection onto spherical
// harmonics of bands 0 to 4 reconstructed convolved with a cosine lobe (irradiance). The rows of a
// face run as jobs. Levels are six CImageSurface records in face order. Callable from any thread,
// but a PrecomputeContext is one call's at a time.
#include <cstdint>

#include "Runtime/Textures/CubemapEdgeFixup.h"

// An integer box over the texels of one face (z unused, kept at 0).
struct CBBoxInt32
{
    int32_t m_Min[3] = {0x7FFFFFFF, 0x7FFFFFFF, 0x7FFFFFFF};
    int32_t m_Max[3] = {INT32_MIN, INT32_MIN, INT32_MIN};

    void Clear();
    bool Empty() const { return m_Max[0] < m_Min[0] || m_Max[1] < m_Min[1] || m_Max[2] < m_Min[2]; }
    void Augment(int32_t x, int32_t y, int32_t z);
    void ClampMin(int32_t x, int32_t y, int32_t z);
    void ClampMax(int32_t x, int32_t y, int32_t z);
};
void ClearFilterExtents(CBBoxInt32* boxes);

// The normaliser cube (per texel its unit direction and its solid angle) and the kernel table.
struct PrecomputeContext
{
    static constexpr int kTableLength = 4096;
    PrecomputeContext();
    ~PrecomputeContext();
    PrecomputeContext(const PrecomputeContext&) = delete;
    PrecomputeContext& operator=(const PrecomputeContext&) = delete;

    CImageSurface m_Normalizer[6];
    float* m_Table = nullptr;
    int m_TableLength = 0;
};

using CubemapProgressFunc = void (*)(void* user, float progress);
struct ProgressContext
{
    CubemapProgressFunc m_Callback = nullptr;
    void* m_User = nullptr;
    float m_Start = 0.0f;
    float m_End = 1.0f;
};

// Filter types: 1 cone, 2 cosine, 3 angular Gaussian, 4 Phong lobe, 5 cosine power by table,
// others a flat disc.
struct CubemapgenOptions
{
    int m_FilterType = 0;
    float m_FilterAngles[17] = {}; // per destination level: the cone angle in degrees (type 4: the power)
    int m_PassThrough = 0;
    int m_EdgeFixupType = 0;
    int m_EdgeFixupWidth = 0;
    int m_FirstFixupLevel = 0;
    int m_MaxFilterExtent = 0;
    float m_ExtentScale = 1.0f;
    bool m_SolidAngleWeighting = false;
    CubemapProgressFunc m_ProgressCallback = nullptr;
    void* m_ProgressUser = nullptr;
};

void TexelCoordToVect(int face, float x, float y, int size, float* direction, int fixupType);
void VectToTexelCoord(const float* direction, int size, int* face, int* x, int* y);
float* GetCubeMapTexelPtr(const float* direction, CImageSurface* faces);
float TexelCoordSolidAngle(int face, float x, float y, int size);
// Real spherical harmonics of bands 0 to 4 (Condon-Shortley sign), index l(l + 1) + m.
void EvalSHBasis(const float* direction, double* out25);
void slerp(float* out, const float* a, const float* b, float t);

void BuildAngleWeightLUT(float* table, int length, int filterType, float angleDegrees, float specularPower);
void BuildNormalizerSolidAngleCubemap(int size, CImageSurface* faces, int fixupType);
void PrecomputeFilterLookupTables(PrecomputeContext* context, unsigned filterType, int sourceSize, float filterAngle,
                                  int fixupType, float specularPower);
void DetermineFilterExtents(const float* centre, int sourceSize, int extent, CBBoxInt32* boxes);
// Writes channelCount channels of destinationTexel.
void ProcessFilterExtents(const float* centre, float cosThreshold, const CBBoxInt32* boxes,
                          const CImageSurface* normalizer, CImageSurface* source, float* destinationTexel,
                          int channelCount, int filterType, bool solidAngleWeighting, float specularPower,
                          const float* table);

void FilterCubeSurfaces(CImageSurface* source, CImageSurface* destination, float filterAngle, int filterType,
                        bool solidAngleWeighting, float specularPower, int passThrough, int fixupType, int maxExtent,
                        float extentScale, PrecomputeContext& context, ProgressContext& progress);
// destination: levelCount levels; source: levelCount - 1 levels (level 0 at least).
void FilterCubeMapMipChain(CImageSurface* source, CImageSurface* destination, int levelCount,
                           const CubemapgenOptions& options, float angleExponent);
void SHFilterCubeMap(CImageSurface* source, CImageSurface* destination, bool solidAngleWeighting, int fixupType,
                     PrecomputeContext& context);
