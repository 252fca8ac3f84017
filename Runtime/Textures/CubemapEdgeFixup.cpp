/*
 * Averages the texels that neighbouring cube faces share along their edges and at their corners,
 * then spreads each edge's change inward. FixupCubeEdges drives the work in place: the corner
 * table gathers the three texels of a corner, the edge and neighbour tables pair the two sides of
 * an edge, WalkOf turns a side into a start and two steps, and BlendInward alters the texels
 * behind it. The tables must agree with one another, because nothing checks them at run time.
 */
#include "Runtime/Textures/CubemapEdgeFixup.h"

#include <algorithm>

#include "Runtime/Core/Memory/MemoryMacros.h"

const float sgFace2DMapping[6][3][3] = {
    {{0, 0, -1}, {0, -1, 0}, {1, 0, 0}}, {{0, 0, 1}, {0, -1, 0}, {-1, 0, 0}}, {{1, 0, 0}, {0, 0, 1}, {0, 1, 0}},
    {{1, 0, 0}, {0, 0, -1}, {0, -1, 0}}, {{1, 0, 0}, {0, -1, 0}, {0, 0, 1}},  {{-1, 0, 0}, {0, -1, 0}, {0, 0, -1}},
};

// The relation is symmetric: the left edge of face 0 gives {4, 1}, and the right edge of face 4
// gives {0, 0} back.
const uint8_t sg_CubeNgh[6][4][2] = {
    {{4, 1}, {5, 0}, {2, 1}, {3, 1}}, {{5, 1}, {4, 0}, {2, 0}, {3, 0}}, {{1, 2}, {0, 2}, {5, 2}, {4, 2}},
    {{1, 3}, {0, 3}, {4, 3}, {5, 3}}, {{1, 1}, {0, 0}, {2, 3}, {3, 2}}, {{0, 1}, {1, 0}, {2, 2}, {3, 3}},
};

// Faces 0 and 1 contribute all their edges, faces 4 and 5 their top and bottom; the edges of faces
// 2 and 3 are reached as neighbours.
const uint8_t sg_CubeEdgeList[12][2] = {{0, 0}, {0, 1}, {0, 2}, {0, 3}, {1, 0}, {1, 1},
                                        {1, 2}, {1, 3}, {4, 2}, {4, 3}, {5, 2}, {5, 3}};

// A corner's number adds 4 on the +X side, 2 on +Y and 1 on +Z. Texel (0, 0) of face 0 lies
// towards N - U - V = (1, 1, 1), hence 7. Each number occurs three times, which the corner arrays
// in FixupCubeEdges rely on.
const uint8_t sg_CubeCornerList[6][4] = {{7, 6, 5, 4}, {2, 3, 0, 1}, {2, 6, 3, 7},
                                         {1, 5, 0, 4}, {3, 7, 1, 5}, {6, 2, 4, 0}};

void CImageSurface::Init(int width, int height, int channelCount)
{
    Clear();
    if (width <= 0 || height <= 0 || channelCount <= 0)
        return;
    const size_t count = size_t(width) * size_t(height) * size_t(channelCount);
    m_Pixels = static_cast<float*>(malloc_internal(count * sizeof(float), kDefaultMemoryAlignment, kMemTexture,
                                                   kAllocateOptionMayFail, __FILE__, __LINE__));
    if (m_Pixels == nullptr)
        return;
    // Ownership and size are recorded only once the memory exists, so a failed Init stays 0 x 0 as
    // Clear left it.
    m_OwnsPixels = true;
    m_Width = width;
    m_Height = height;
    m_ChannelCount = channelCount;
}

void CImageSurface::Clear()
{
    if (m_OwnsPixels && m_Pixels != nullptr)
        TAVLO_FREE(kMemTexture, m_Pixels);
    m_Pixels = nullptr;
    m_OwnsPixels = false;
    m_Width = m_Height = m_ChannelCount = 0;
}

namespace
{
struct EdgeWalk
{
    int x, y;   // the first texel
    int dx, dy; // along the edge
    int ix, iy; // into the face
};

// A reversed walk starts at the far end and steps back, with the inward step unchanged: for last =
// 7 the top edge starts at (7, 0), steps (-1, 0) and still goes inward by (0, 1).
EdgeWalk WalkOf(int edge, int last, bool reversed)
{
    EdgeWalk walk = {};
    switch (edge)
    {
    case 0:
        walk = {0, 0, 0, 1, 1, 0};
        break;
    case 1:
        walk = {last, 0, 0, 1, -1, 0};
        break;
    case 2:
        walk = {0, 0, 1, 0, 0, 1};
        break;
    default:
        walk = {0, last, 1, 0, 0, -1};
        break;
    }
    if (reversed)
    {
        walk.x += walk.dx * last;
        walk.y += walk.dy * last;
        walk.dx = -walk.dx;
        walk.dy = -walk.dy;
    }
    return walk;
}

void BlendInward(const CImageSurface& face, const EdgeWalk& walk, int k, int channel, float old, float mid, int type,
                 int t)
{
    // Starts at 1 because the edge texel already holds mid. For t = 4 the linear weights w are
    // 0.75, 0.5 and 0.25, and the Hermite weights s are 0.84375, 0.5 and 0.15625.
    for (int j = 1; j < t; ++j)
    {
        float* inner = face.GetSurfaceTexelPtr(walk.x + walk.dx * k + walk.ix * j, walk.y + walk.dy * k + walk.iy * j);
        const double w = double(t - j) / double(t);
        const double s = w * w * (3.0 - 2.0 * w);
        float& value = inner[channel];
        switch (type)
        {
        // Types 1 and 2 shift inner texels by the edge's own change, which keeps their detail: old
        // 10 and mid 8 at w = 0.75 subtract 1.5.
        case 1:
            value -= float((old - mid) * w);
            break;
        case 2:
            value -= float((old - mid) * s);
            break;
        // Types 3 and 4 draw the inner texel towards mid itself: value 4 and mid 8 at w = 0.75
        // give 7.
        case 3:
            value -= float((value - mid) * w);
            break;
        case 4:
            value -= float((value - mid) * s);
            break;
        default:
            break;
        }
    }
}
} // namespace

void FixupCubeEdges(CImageSurface* faces, int type, int fixupWidth)
{
    if (type == 0 || fixupWidth == 0 || faces == nullptr || faces[0].m_Pixels == nullptr)
        return;
    const int size = faces[0].m_Width, channels = faces[0].m_ChannelCount;
    for (int f = 1; f < 6; ++f)
        if (faces[f].m_Pixels == nullptr || faces[f].m_Width != size || faces[f].m_Height != size ||
            faces[f].m_ChannelCount != channels)
            return;
    // A lone texel touches every edge of its face, so all six are averaged. This stands before the
    // return for types 5 to 7 so that they get it too.
    if (size == 1)
    {
        for (int c = 0; c < channels; ++c)
        {
            float sum = 0;
            for (int f = 0; f < 6; ++f)
                sum += faces[f].m_Pixels[c];
            for (int f = 0; f < 6; ++f)
                faces[f].m_Pixels[c] = sum / 6.0f;
        }
        return;
    }
    if (type >= 5 && type <= 7)
        return;
    const int last = size - 1;
    float* corners[8][3] = {};
    int found[8] = {};
    const int cornerX[4] = {0, last, 0, last}, cornerY[4] = {0, 0, last, last};
    for (int f = 0; f < 6; ++f)
        for (int k = 0; k < 4; ++k)
        {
            const int corner = sg_CubeCornerList[f][k];
            corners[corner][found[corner]++] = faces[f].GetSurfaceTexelPtr(cornerX[k], cornerY[k]);
        }
    for (int corner = 0; corner < 8; ++corner)
        for (int c = 0; c < channels; ++c)
        {
            const float mean = (corners[corner][0][c] + corners[corner][1][c] + corners[corner][2][c]) * 0.33333334f;
            corners[corner][0][c] = corners[corner][1][c] = corners[corner][2][c] = mean;
        }
    // Half the face at most, so blends from opposite edges do not cross: at size 8, t = 4 reaches
    // columns 1 to 3 from the left and 4 to 6 from the right.
    const int t = std::min(fixupWidth, size / 2);
    for (const auto& edge : sg_CubeEdgeList)
    {
        const int face = edge[0], side = edge[1];
        const int otherFace = sg_CubeNgh[face][side][0], otherSide = sg_CubeNgh[face][side][1];
        const EdgeWalk walk = WalkOf(side, last, false);
        // The two faces may count along the shared edge in opposite directions. That is so when
        // the sides are equal or add up to 3, as for the top of face 0 (2) and the right of face 2
        // (1).
        const EdgeWalk otherWalk = WalkOf(otherSide, last, otherSide == side || side + otherSide == 3);
        // Both end texels are left out, as the corner pass has already averaged them across three
        // faces.
        for (int k = 1; k < last; ++k)
        {
            float* e = faces[face].GetSurfaceTexelPtr(walk.x + walk.dx * k, walk.y + walk.dy * k);
            float* o =
                faces[otherFace].GetSurfaceTexelPtr(otherWalk.x + otherWalk.dx * k, otherWalk.y + otherWalk.dy * k);
            for (int c = 0; c < channels; ++c)
            {
                // Copied before the overwrite, because types 1 and 2 need each side's value from
                // before averaging.
                const float a = e[c], b = o[c];
                const float mid = (a + b) * 0.5f;
                e[c] = o[c] = mid;
                if (t > 1)
                {
                    BlendInward(faces[face], walk, k, c, a, mid, type, t);
                    BlendInward(faces[otherFace], otherWalk, k, c, b, mid, type, t);
                }
            }
        }
    }
}
