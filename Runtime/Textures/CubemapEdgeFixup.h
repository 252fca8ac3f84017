#pragma once
// Cube-face geometry shared by the edge fixup and the cubemap filter, and the edge fixup itself:
// the six faces of one mip level are made to agree along their shared edges and corners, the
// change blended a few texels into each face. Faces are float surfaces, row 0 at the top, in
// CubemapFace order (+X, -X, +Y, -Y, +Z, -Z). Any thread; one level is one thread's at a time.
#include <cstddef>
#include <cstdint>

// One face of float pixels, m_ChannelCount floats a texel, texel (x, y) at float index
// (x + y * m_Width) * m_ChannelCount. Init allocates (owned); a caller may also point m_Pixels at
// its own buffer, which Clear then leaves alone.
class CImageSurface
{
public:
    CImageSurface() = default;
    ~CImageSurface() { Clear(); }
    CImageSurface(const CImageSurface&) = delete;
    CImageSurface& operator=(const CImageSurface&) = delete;

    // Contents undefined; a surface of 0 x 0 when the memory cannot be had.
    void Init(int width, int height, int channelCount);
    void Clear();
    float* GetSurfaceTexelPtr(int x, int y) const
    {
        return m_Pixels + (size_t(x) + size_t(y) * size_t(m_Width)) * size_t(m_ChannelCount);
    }

    int m_Width = 0;
    int m_Height = 0;
    int m_ChannelCount = 0;
    float* m_Pixels = nullptr;
    bool m_OwnsPixels = false;
};

// Per face: the directions of increasing x (U), of increasing y (V), and the normal (N).
extern const float sgFace2DMapping[6][3][3];
// Per face and edge (0 left, 1 right, 2 top, 3 bottom): the neighbouring face and its shared edge.
extern const uint8_t sg_CubeNgh[6][4][2];
// The twelve cube edges, each named once as (face, edge).
extern const uint8_t sg_CubeEdgeList[12][2];
// Per face: the cube corner at texels (0, 0), (last, 0), (0, last), (last, last).
extern const uint8_t sg_CubeCornerList[6][4];

// In place on the six faces of one level. Types: 0 none; 1 pull linear; 2 pull Hermite; 3 average
// linear; 4 average Hermite; 5 to 7 only a 1 x 1 level is averaged (they act through the filter's
// texel directions); others average corners and edges only.
void FixupCubeEdges(CImageSurface* faces, int type, int fixupWidth);
