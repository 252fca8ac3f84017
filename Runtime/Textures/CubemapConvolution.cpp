/*
 * Filters cube faces held as float surfaces, either level by level with a cone or specular kernel,
 * or by projecting the whole cube onto 25 spherical harmonics. Six consecutive surfaces in face
 * order make one level. The kernel path needs a PrecomputeContext built beforehand for the source
 * size: a weight table indexed by cosine, and a normalizer cube with a direction in xyz and a
 * solid angle in w. FilterCubeSurfaces then splits each face into row bands for the job system,
 * where each texel goes from a direction, to boxes of candidate source texels, to a weighted
 * average.
 */
#include "Runtime/Textures/CubemapConvolution.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Runtime/Core/Jobs/JobSystem.h"
#include "Runtime/Core/Memory/MemoryMacros.h"
#include "Runtime/Textures/Image.h"

namespace
{
const double kPi = 3.14159265358979323846;
const float kRadToDeg = 57.295776f;
const float kDegToRad = 0.017453292f;
// Also the length of the job array on the stack in FilterCubeSurfaces, so a face must not be split
// into more bands than this.
const int kMaxBands = 64;
const uint8_t kOppositeFace[6] = {1, 0, 3, 2, 5, 4};
// The cosine-lobe factors divided by pi, per band.
const double kSHBandFactor[5] = {1.0, 2.0 / 3.0, 0.25, 0.0, -1.0 / 24.0};

float Dot(const float* a, const float* b)
{
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

// A zero vector is left as it is instead of being divided by zero.
void Normalize(float* v)
{
    const float length = std::sqrt(Dot(v, v));
    if (length > 0)
        for (int i = 0; i < 3; ++i)
            v[i] /= length;
}

// u and v run from -1 to 1 across the face. The three mapping rows act as the u axis, the v axis
// and the face normal, so (0, 0) gives the normal itself and (1, 1) a corner of the cube, scaled
// to unit length.
void FaceDirection(int face, float u, float v, float* out)
{
    const float(*m)[3] = sgFace2DMapping[face];
    for (int i = 0; i < 3; ++i)
        out[i] = m[0][i] * u + m[1][i] * v + m[2][i];
    Normalize(out);
}

float Sign(float value)
{
    return value < 0 ? -1.0f : 1.0f;
}

// Both vectors must be unit length. Rounding can push their dot product just past 1 or -1, where
// acos would return NaN, hence the clamp.
float AngleBetween(const float* a, const float* b)
{
    return std::acos(std::max(-1.0f, std::min(1.0f, Dot(a, b))));
}

// Half the cone's full angle in degrees, at least about one source texel and at most 90.
// FilterCubeSurfaces derives its cone from the same formula; the two must stay equal, or the
// weight table would fall off at a different angle from the one where texels are cut.
float TableAngle(int sourceSize, float filterAngle)
{
    const float texelAngle = std::atan2(1.0f, float(sourceSize)) * kRadToDeg;
    return std::min(90.0f, std::max(texelAngle, filterAngle * 0.5f));
}

// What all jobs of one FilterCubeSurfaces call share. It lives on that function's stack and owns
// nothing, so it is valid only until the last fence has completed.
struct FaceJobParameters
{
    CImageSurface* source;
    CImageSurface* destination;
    int extent;
    // Cosine of the half cone angle; source texels whose cosine to the centre is lower are left
    // out.
    float cosThreshold;
    int filterType;
    bool solidAngleWeighting;
    float specularPower;
    int passThrough;
    int fixupType;
    PrecomputeContext* context;
};

// One band of rows on one face, from rowBegin up to but not including rowEnd. Bands of a face
// don't overlap, so jobs write their texels without locking.
struct CubemapConvolutionData
{
    int face;
    int rowBegin;
    int rowEnd;
    const FaceJobParameters* parameters;
};

void FilterRows(const CubemapConvolutionData& job)
{
    const FaceJobParameters& p = *job.parameters;
    CImageSurface& destination = p.destination[job.face];
    const int size = destination.m_Width;
    const int sourceSize = p.source[0].m_Width;
    // The smaller count keeps both the read from the source texel and the write to the destination
    // texel inside their channels.
    const int channels = std::min(destination.m_ChannelCount, p.source[0].m_ChannelCount);
    CBBoxInt32 boxes[6];
    float direction[3];
    for (int y = job.rowBegin; y < job.rowEnd; ++y)
        for (int x = 0; x < size; ++x)
        {
            TexelCoordToVect(job.face, float(x), float(y), size, direction, p.fixupType);
            // DetermineFilterExtents only widens the boxes it is given, so without clearing them
            // here each texel would also gather the area of the ones before it.
            ClearFilterExtents(boxes);
            DetermineFilterExtents(direction, sourceSize, p.extent, boxes);
            ProcessFilterExtents(direction, p.cosThreshold, boxes, p.context->m_Normalizer, p.source,
                                 destination.GetSurfaceTexelPtr(x, y), channels, p.filterType, p.solidAngleWeighting,
                                 p.specularPower, p.context->m_Table);
        }
}

void CubemapConvolutionJob(void* user, unsigned index)
{
    FilterRows(static_cast<const CubemapConvolutionData*>(user)[index]);
}

// All six faces must have pixels, be square and share one size and channel count, because later
// code takes these from face 0 and applies them to every face.
bool LevelIsUsable(const CImageSurface* faces)
{
    for (int f = 0; f < 6; ++f)
        if (faces[f].m_Pixels == nullptr || faces[f].m_Width != faces[0].m_Width ||
            faces[f].m_Height != faces[0].m_Width || faces[f].m_ChannelCount != faces[0].m_ChannelCount)
            return false;
    return faces[0].m_Width > 0 && faces[0].m_ChannelCount > 0;
}
} // namespace

// The inverted limits mark an empty box: the first Augment replaces both ends with its point, and
// a loop from min to max runs zero times.
void CBBoxInt32::Clear()
{
    for (int i = 0; i < 3; ++i)
    {
        m_Min[i] = 0x7FFFFFFF;
        m_Max[i] = INT32_MIN;
    }
}

void CBBoxInt32::Augment(int32_t x, int32_t y, int32_t z)
{
    const int32_t p[3] = {x, y, z};
    for (int i = 0; i < 3; ++i)
    {
        m_Min[i] = std::min(m_Min[i], p[i]);
        m_Max[i] = std::max(m_Max[i], p[i]);
    }
}

void CBBoxInt32::ClampMin(int32_t x, int32_t y, int32_t z)
{
    const int32_t p[3] = {x, y, z};
    for (int i = 0; i < 3; ++i)
        m_Min[i] = std::max(m_Min[i], p[i]);
}

void CBBoxInt32::ClampMax(int32_t x, int32_t y, int32_t z)
{
    const int32_t p[3] = {x, y, z};
    for (int i = 0; i < 3; ++i)
        m_Max[i] = std::min(m_Max[i], p[i]);
}

void ClearFilterExtents(CBBoxInt32* boxes)
{
    for (int f = 0; f < 6; ++f)
        boxes[f].Clear();
}

// If the allocation fails the length stays 0: BuildAngleWeightLUT then returns at once and
// FilterCubeSurfaces filters nothing.
PrecomputeContext::PrecomputeContext()
{
    m_Table = static_cast<float*>(TAVLO_CALLOC(kMemTexture, kTableLength, sizeof(float)));
    m_TableLength = m_Table != nullptr ? kTableLength : 0;
}

PrecomputeContext::~PrecomputeContext()
{
    if (m_Table != nullptr)
        TAVLO_FREE(kMemTexture, m_Table);
}

// Gives the direction through texel (x, y); only the first three floats of direction are written.
// fixupType selects how texel centres are moved towards the face edges: 7 stretches them evenly, 6
// warps them with a cubic, 5 bends them along a great circle, and other values keep plain centres.
// A face of size 1 always uses the plain centre, since the other forms divide by size - 1.
void TexelCoordToVect(int face, float x, float y, int size, float* direction, int fixupType)
{
    float nu, nv;
    if (fixupType == 7 && size > 1)
    {
        // The first and last texels land exactly on -1 and 1, so border texels of adjoining faces
        // get the same directions.
        nu = 2.0f * x / float(size - 1) - 1.0f;
        nv = 2.0f * y / float(size - 1) - 1.0f;
    }
    else
    {
        nu = 2.0f * (x + 0.5f) / float(size) - 1.0f;
        nv = 2.0f * (y + 0.5f) / float(size) - 1.0f;
    }
    if (fixupType == 6 && size > 1)
    {
        // The factor is chosen so that the outermost centre reaches the edge. With size 4 it is 16
        // / 27, and the last centre at 0.75 becomes 0.25 + 0.75 = 1, while centres near the middle
        // hardly move.
        const float a = float(size) * float(size) / std::pow(float(size - 1), 3.0f);
        nu = a * nu * nu * nu + nu;
        nv = a * nv * nv * nv + nv;
    }
    FaceDirection(face, nu, nv, direction);
    if (fixupType != 5 || size <= 1)
        return;
    // Bent: texels are pushed along the great circle from the face centre, more towards the corners.
    const float* normal = sgFace2DMapping[face][2];
    float toCorner[3], toLastCentre[3];
    FaceDirection(face, Sign(nu), Sign(nv), toCorner);
    // Centre of the corner texel in the same quadrant, 1 / size - 1 or 1 - 1 / size. The angle
    // from there to the true corner is the gap that the bend has to close.
    const float cu = nu < 0 ? 1.0f / float(size) - 1.0f : float(2 * size - 1) / float(size) - 1.0f;
    const float cv = nv < 0 ? 1.0f / float(size) - 1.0f : float(2 * size - 1) / float(size) - 1.0f;
    FaceDirection(face, cu, cv, toLastCentre);
    const float cornerAngle = AngleBetween(toCorner, toLastCentre);
    const float theta = AngleBetween(normal, direction);
    // The middle texel of an odd-sized face already points along the normal; going on would divide
    // by theta and by its sine, both 0.
    if (theta == 0.0f)
    {
        for (int i = 0; i < 3; ++i)
            direction[i] = normal[i];
        return;
    }
    if (double(theta) == kPi)
    {
        direction[0] = direction[1] = direction[2] = 0;
        return;
    }
    // 1 on the outermost texels and falling towards 0 at the face centre, so the bend fades out
    // inwards.
    const float s =
        std::max(std::fabs(2.0f * x / float(size - 1) - 1.0f), std::fabs(2.0f * y / float(size - 1) - 1.0f));
    // Base-2 logarithm of the size, capped at 7. It scales the bend from the whole corner gap at
    // size 2 (k = 1, factor 2 times 0.5) down to half of it at size 128 and above (k = 7, factor 1
    // times 0.5).
    const float k = std::log(float(std::min(size, 128))) / 0.6931472f;
    const float bend = s * 0.5f * cornerAngle * (2.0f - (k - 1.0f) / 6.0f);
    // t is above 1 for a positive bend, so the interpolation from the normal runs past the texel's
    // direction and pushes it outwards.
    const float t = bend / theta + 1.0f;
    const float sinTheta = std::sin(theta);
    const float a = std::sin((1.0f - t) * theta) / sinTheta, b = std::sin(t * theta) / sinTheta;
    const float d[3] = {direction[0], direction[1], direction[2]};
    for (int i = 0; i < 3; ++i)
        direction[i] = a * normal[i] + b * d[i];
}

// The component with the largest magnitude picks the face; on a tie x wins over y and y over z.
// The direction need not be unit length, since it is divided by that component, but it must not be
// zero. The results are clamped to the face.
void VectToTexelCoord(const float* direction, int size, int* face, int* x, int* y)
{
    const float ax = std::fabs(direction[0]), ay = std::fabs(direction[1]), az = std::fabs(direction[2]);
    float major;
    if (ax >= ay && ax >= az)
    {
        *face = direction[0] >= 0 ? 0 : 1;
        major = ax;
    }
    else if (ay >= az)
    {
        *face = direction[1] >= 0 ? 2 : 3;
        major = ay;
    }
    else
    {
        *face = direction[2] >= 0 ? 4 : 5;
        major = az;
    }
    const float p[3] = {direction[0] / major, direction[1] / major, direction[2] / major};
    const float half = float(size - 1) * 0.5f;
    const int last = std::max(size - 1, 0);
    *x = std::max(0, std::min(last, int(std::floor((Dot(sgFace2DMapping[*face][0], p) + 1.0f) * half))));
    *y = std::max(0, std::min(last, int(std::floor((Dot(sgFace2DMapping[*face][1], p) + 1.0f) * half))));
}

float* GetCubeMapTexelPtr(const float* direction, CImageSurface* faces)
{
    int face = 0, x = 0, y = 0;
    VectToTexelCoord(direction, faces[0].m_Width, &face, &x, &y);
    return faces[face].GetSurfaceTexelPtr(x, y);
}

// Solid angle of the texel's square as seen from the cube centre, from a closed form evaluated at
// its four corners. The face does not matter because all six are alike. With size 1 each corner
// term contributes pi / 6, giving 2 pi / 3 per face and 4 pi for the cube. No edge fixup enters
// here.
float TexelCoordSolidAngle(int, float x, float y, int size)
{
    const float s = 1.0f / float(size);
    const float u = 2.0f * (x + 0.5f) / float(size) - 1.0f, v = 2.0f * (y + 0.5f) / float(size) - 1.0f;
    const auto f = [](float a, float b) { return std::atan2(a * b, std::sqrt(a * a + b * b + 1.0f)); };
    return f(u - s, v - s) - f(u - s, v + s) - f(u + s, v - s) + f(u + s, v + s);
}

// Real spherical harmonics of bands 0 to 4 for a unit direction. Band l fills the 2l + 1 entries
// from index l * l, an order that SHFilterCubeMap relies on when it picks the factor for each
// band.
void EvalSHBasis(const float* direction, double* out)
{
    const double x = direction[0], y = direction[1], z = direction[2];
    const double x2 = x * x, y2 = y * y, z2 = z * z;
    out[0] = 1.0 / (2.0 * 1.7724538509055159);
    out[1] = -0.4886025119029199 * y;
    out[2] = 0.4886025119029199 * z;
    out[3] = -0.4886025119029199 * x;
    out[4] = 1.0925484305920792 * x * y;
    out[5] = -1.0925484305920792 * y * z;
    out[6] = 0.31539156525252005 * (3 * z2 - 1);
    out[7] = -1.0925484305920792 * x * z;
    out[8] = 0.5462742152960396 * (x2 - y2);
    out[9] = 0.5900435899266435 * (y2 * y - 3 * x2 * y);
    out[10] = 2.890611442640554 * x * y * z;
    out[11] = -0.4570457994644658 * y * (5 * z2 - 1);
    out[12] = 0.3731763325901154 * z * (5 * z2 - 3);
    out[13] = -0.4570457994644658 * x * (5 * z2 - 1);
    out[14] = 1.445305721320277 * z * (x2 - y2);
    out[15] = -0.5900435899266435 * (x2 * x - 3 * x * y2);
    out[16] = 2.5033429417967046 * x * y * (x2 - y2);
    out[17] = -1.7701307697799304 * z * (3 * x2 * y - y2 * y);
    out[18] = 0.9461746957575601 * x * y * (7 * z2 - 1);
    out[19] = -0.6690465435572892 * y * z * (7 * z2 - 3);
    out[20] = 0.10578554691520431 * (35 * z2 * z2 - 30 * z2 + 3);
    out[21] = -0.6690465435572892 * x * z * (7 * z2 - 3);
    out[22] = 0.47308734787878004 * (x2 - y2) * (7 * z2 - 1);
    out[23] = -1.7701307697799304 * z * (x2 * x - 3 * x * y2);
    out[24] = 0.6258357354491761 * (x2 * x2 - 6 * x2 * y2 + y2 * y2);
}

// Expects unit vectors. A t outside 0 to 1 carries on along the same great circle beyond a or b.
void slerp(float* out, const float* a, const float* b, float t)
{
    const float theta = std::acos(Dot(a, b));
    if (theta == 0.0f)
    {
        for (int i = 0; i < 3; ++i)
            out[i] = a[i];
        return;
    }
    if (double(theta) == kPi)
    {
        out[0] = out[1] = out[2] = 0;
        return;
    }
    const float s = std::sin(theta);
    const float wa = std::sin((1.0f - t) * theta) / s, wb = std::sin(t * theta) / s;
    for (int i = 0; i < 3; ++i)
        out[i] = wa * a[i] + wb * b[i];
}

// Entry i holds the weight for a cosine of i / (length - 1), so a lookup needs no acos. Only types
// 1, 3 and 5 are tabulated; others leave the table as it was, and ProcessFilterExtents does not
// read it for them. The angle is the half cone in degrees and must be above 0 for types 1 and 3,
// which divide by it.
void BuildAngleWeightLUT(float* table, int length, int filterType, float angleDegrees, float specularPower)
{
    if (table == nullptr || length < 2)
        return;
    const float angle = float(double(angleDegrees) * kPi / 180.0);
    for (int i = 0; i < length; ++i)
    {
        const float c = float(i) / float(length - 1);
        switch (filterType)
        {
        case 1:
            // Linear in the angle: 1 at the centre and 0 at the cone's edge. With a half angle of
            // 30 degrees, a texel 15 degrees away weighs 0.5.
            table[i] = std::max(0.0f, (angle - std::acos(c)) / angle);
            break;
        case 3:
        {
            // The cone's edge lies three sigma out, where the weight is down to exp(-4.5), about
            // 0.011.
            const float sigma = angle / 3.0f, a = std::acos(c);
            table[i] = std::exp(-(a * a) / (2.0f * sigma * sigma));
            break;
        }
        case 5:
            table[i] = std::pow(c, specularPower);
            break;
        default:
            return;
        }
    }
}

// Reinitialises the faces at the given size, so anything the caller had built in them for another
// size is lost. A face whose allocation fails is skipped, which is why users of the result check
// it before reading.
void BuildNormalizerSolidAngleCubemap(int size, CImageSurface* faces, int fixupType)
{
    for (int face = 0; face < 6; ++face)
    {
        faces[face].Init(size, size, 4);
        if (faces[face].m_Pixels == nullptr)
            continue;
        for (int y = 0; y < size; ++y)
            for (int x = 0; x < size; ++x)
            {
                float* texel = faces[face].GetSurfaceTexelPtr(x, y);
                TexelCoordToVect(face, float(x), float(y), size, texel, fixupType);
                texel[3] = TexelCoordSolidAngle(face, float(x), float(y), size);
            }
    }
}

// Prepares both halves of the context for one source level. Call it again whenever the source
// size, angle, filter type, power or fixup type changes.
void PrecomputeFilterLookupTables(PrecomputeContext* context, unsigned filterType, int sourceSize, float filterAngle,
                                  int fixupType, float specularPower)
{
    BuildAngleWeightLUT(context->m_Table, context->m_TableLength, int(filterType), TableAngle(sourceSize, filterAngle),
                        specularPower);
    BuildNormalizerSolidAngleCubemap(sourceSize, context->m_Normalizer, fixupType);
}

// Marks the source texels that could lie within the cone around centre, as one box per face. The
// square of extent texels around the centre is cut at the face border, and whatever sticks out is
// carried over to the neighbouring face. The boxes may hold too many texels; ProcessFilterExtents
// discards those by angle.
void DetermineFilterExtents(const float* centre, int sourceSize, int extent, CBBoxInt32* boxes)
{
    int face = 0, u = 0, v = 0;
    VectToTexelCoord(centre, sourceSize, &face, &u, &v);
    const int m = sourceSize - 1;
    CBBoxInt32& box = boxes[face];
    box.m_Min[0] = std::max(0, std::min(box.m_Min[0], u - extent));
    box.m_Min[1] = std::max(0, std::min(box.m_Min[1], v - extent));
    box.m_Max[0] = std::min(m, std::max(box.m_Max[0], u + extent));
    box.m_Max[1] = std::min(m, std::max(box.m_Max[1], v + extent));
    box.m_Min[2] = box.m_Max[2] = 0;
    // How far the square passes the low u, high u, low v and high v edges, in the order the
    // neighbour table uses. With size 8, u = 1 and extent 3 the first entry is 2, so the neighbour
    // there gets a strip from its shared edge to 2 texels in.
    const int overflow[4] = {extent - u, u + extent - m, extent - v, v + extent - m};
    bool opposite = false;
    for (int edge = 0; edge < 4; ++edge)
    {
        const int o = overflow[edge];
        if (o <= 0)
            continue;
        // Reaching further than a whole neighbour means the square spills onto the far side of the
        // cube.
        opposite = opposite || o > sourceSize;
        const int other = sg_CubeNgh[face][edge][0], otherEdge = sg_CubeNgh[face][edge][1];
        int spanBegin = edge < 2 ? box.m_Min[1] : box.m_Min[0];
        int spanEnd = edge < 2 ? box.m_Max[1] : box.m_Max[0];
        // For these edge pairs the two faces run along the shared edge in opposite directions, so
        // the span is mirrored: with m = 7, texels 0 to 3 become 4 to 7.
        if (otherEdge == edge || edge + otherEdge == 3)
        {
            const int begin = m - spanEnd;
            spanEnd = m - spanBegin;
            spanBegin = begin;
        }
        CBBoxInt32& target = boxes[other];
        switch (otherEdge)
        {
        case 0:
            target.Augment(0, spanBegin, 0);
            target.Augment(o, spanEnd, 0);
            break;
        case 1:
            target.Augment(m - o, spanBegin, 0);
            target.Augment(m, spanEnd, 0);
            break;
        case 2:
            target.Augment(spanBegin, 0, 0);
            target.Augment(spanEnd, o, 0);
            break;
        default:
            target.Augment(spanBegin, m - o, 0);
            target.Augment(spanEnd, m, 0);
            break;
        }
        // A strip can be deeper than the face, so it is cut back to valid texels before anything
        // indexes with it.
        target.ClampMin(0, 0, 0);
        target.ClampMax(m, m, 0);
    }
    if (opposite)
    {
        boxes[kOppositeFace[face]].Augment(0, 0, 0);
        boxes[kOppositeFace[face]].Augment(m, m, 0);
    }
}

// Averages the source texels inside the boxes and the cone, weighted by filterType, and writes up
// to four channels. The normalizer must match the source in size, as both are read at the same
// coordinates, and the table must have kTableLength entries for types 1, 3 and 5.
void ProcessFilterExtents(const float* centre, float cosThreshold, const CBBoxInt32* boxes,
                          const CImageSurface* normalizer, CImageSurface* source, float* destinationTexel,
                          int channelCount, int filterType, bool solidAngleWeighting, float specularPower,
                          const float* table)
{
    double sums[4] = {};
    double weightSum = 0;
    const int channels = std::min(channelCount, 4);
    const int last = PrecomputeContext::kTableLength - 1;
    for (int face = 0; face < 6; ++face)
    {
        const CBBoxInt32& box = boxes[face];
        if (box.Empty())
            continue;
        for (int y = box.m_Min[1]; y <= box.m_Max[1]; ++y)
            for (int x = box.m_Min[0]; x <= box.m_Max[0]; ++x)
            {
                const float* n = normalizer[face].GetSurfaceTexelPtr(x, y);
                const float c = Dot(n, centre);
                if (c < cosThreshold)
                    continue;
                float w;
                switch (filterType)
                {
                case 1:
                case 3:
                case 5:
                    // The table covers cosines from 0 to 1. Clamping the index maps slightly
                    // negative values, possible with a 90 degree half cone, and values rounded
                    // above 1 to the end entries.
                    w = table[std::max(0, std::min(last, int(c * float(last))))];
                    break;
                case 2:
                    w = c > 0 ? c : 0.0f;
                    break;
                case 4:
                    if (c <= 0)
                        continue;
                    // This type has its solid angle built in, whatever solidAngleWeighting says;
                    // the check further down keeps it from being multiplied in twice.
                    w = std::pow(c, specularPower) * n[3];
                    break;
                default:
                    w = 1.0f;
                    break;
                }
                if (solidAngleWeighting && filterType != 4)
                    w *= n[3];
                const float* texel = source[face].GetSurfaceTexelPtr(x, y);
                for (int i = 0; i < channels; ++i)
                    sums[i] += double(w) * texel[i];
                weightSum += w;
            }
    }
    if (weightSum != 0)
    {
        for (int i = 0; i < channels; ++i)
            destinationTexel[i] = float(sums[i] / weightSum);
        return;
    }
    // With no weight gathered there is nothing to divide by, so the source texel under the centre
    // direction is copied instead.
    const float* nearest = GetCubeMapTexelPtr(centre, source);
    for (int i = 0; i < channels; ++i)
        destinationTexel[i] = nearest[i];
}

// Filters one level into another and returns when all six faces are done. context must already
// hold the tables for this source size, angle and fixup type. If a surface or table is unusable
// the destination stays untouched, but progress is still reported.
void FilterCubeSurfaces(CImageSurface* source, CImageSurface* destination, float filterAngle, int filterType,
                        bool solidAngleWeighting, float specularPower, int passThrough, int fixupType, int maxExtent,
                        float extentScale, PrecomputeContext& context, ProgressContext& progress)
{
    const int sourceSize = source[0].m_Width;
    const float texelAngle = std::atan2(1.0f, float(sourceSize)) * kRadToDeg;
    const float angle = std::min(90.0f, std::max(texelAngle, filterAngle * 0.5f));
    // A scale of 0 or less (or not a number) would make the extent unbounded: the cone is then
    // limited by the face size alone.
    const double ratio = extentScale > 0 ? std::ceil(angle / (texelAngle * extentScale)) : double(sourceSize);
    // With a 128 texel source, a filter angle of 20 and a scale of 1, the half angle of 10 over a
    // texel angle of about 0.448 gives 22.3, rounded up to 23. The upper limit is applied while
    // the value is still a double, so a tiny scale cannot overflow the int.
    int extent = std::max(1, int(std::min(ratio, double(sourceSize) * 4 + 1)));
    if (maxExtent > 0 && extent > maxExtent)
        extent = maxExtent;
    const FaceJobParameters parameters = {
        source,      destination, extent,  std::cos(angle * kDegToRad), filterType, solidAngleWeighting, specularPower,
        passThrough, fixupType,   &context};
    const int size = destination[0].m_Width;
    // The normalizer is indexed with source coordinates, so one built for another size would be
    // read at the wrong texels or out of bounds.
    const bool usable = LevelIsUsable(source) && LevelIsUsable(destination) && context.m_Table != nullptr &&
                        context.m_Normalizer[0].m_Width == sourceSize;
    const int bands = std::min(size, kMaxBands);
    CubemapConvolutionData jobs[kMaxBands];
    for (int face = 0; face < 6; ++face)
    {
        if (usable && bands > 0)
        {
            const int rows = size / bands, remainder = size - rows * bands;
            int row = 0;
            for (int band = 0; band < bands; ++band)
            {
                // The first band takes the rows left over. With 100 rows and 64 bands, it gets 1 +
                // 36 = 37 and the other 63 get one each.
                const int count = rows + (band == 0 ? remainder : 0);
                jobs[band] = CubemapConvolutionData{face, row, row + count, &parameters};
                row += count;
            }
            JobFence fence;
            ScheduleJobForEachInternal(fence, CubemapConvolutionJob, jobs, bands);
            // Waiting per face lets the next face reuse the jobs array and keeps the parameters
            // alive while jobs read them. It also means the progress callback runs on the calling
            // thread, with that face finished.
            CompleteFenceInternal(fence);
        }
        if (progress.m_Callback != nullptr)
            progress.m_Callback(progress.m_User,
                                progress.m_Start + (progress.m_End - progress.m_Start) * float(face + 1) / 6.0f);
    }
}

// Level 0 of the destination is a copy of source level 0, resampled if the sizes differ; each
// later level n is filtered from source level n - 1. Both arrays hold six surfaces per level, and
// at most 17 levels are written. angleExponent must not be 0. The one context is rebuilt for each
// filtered level.
void FilterCubeMapMipChain(CImageSurface* source, CImageSurface* destination, int levelCount,
                           const CubemapgenOptions& options, float angleExponent)
{
    PrecomputeContext context;
    for (int level = 0; level < levelCount && level < 17; ++level)
    {
        ProgressContext progress;
        progress.m_Callback = options.m_ProgressCallback;
        progress.m_User = options.m_ProgressUser;
        progress.m_Start = float(level) / float(levelCount);
        progress.m_End = float(level + 1) / float(levelCount);
        float filterAngle, power;
        if (options.m_FilterType == 4)
        {
            // For this type the per-level angle option holds the specular power instead, and the
            // full 180 degrees make the cone a hemisphere.
            power = std::min(options.m_FilterAngles[level], 4096.0f);
            filterAngle = 180.0f;
        }
        else
        {
            filterAngle = options.m_FilterAngles[level];
            // Turns the cone angle into a cosine power, which type 5 uses. With an exponent of 1,
            // 90 degrees gives g = 0.5 and a power of 2 / 0.0625 - 2 = 30, while 180 degrees gives
            // 0, a flat weight.
            const float g = std::pow(filterAngle / 180.0f, 1.0f / angleExponent);
            power = 2.0f / (g * g * g * g) - 2.0f;
        }
        const int fixupType = level < options.m_FirstFixupLevel ? 0 : options.m_EdgeFixupType;
        CImageSurface* target = destination + level * 6;
        if (level == 0)
        {
            for (int face = 0; face < 6; ++face)
            {
                const CImageSurface& from = source[face];
                CImageSurface& to = target[face];
                if (from.m_ChannelCount != 4 || to.m_ChannelCount != 4 || from.m_Pixels == nullptr ||
                    to.m_Pixels == nullptr)
                    continue;
                // The row stride is four 4-byte floats per texel, which is why surfaces with
                // another channel count are skipped above.
                ImageReference view(from.m_Width, from.m_Height, from.m_Width * 16, kTexFormatARGBFloat, from.m_Pixels);
                ImageReference out(to.m_Width, to.m_Height, to.m_Width * 16, kTexFormatARGBFloat, to.m_Pixels);
                out.BlitImage(view, ImageReference::kBlitModeBilinear);
            }
            continue;
        }
        CImageSurface* from = source + (level - 1) * 6;
        const int size = from[0].m_Width;
        BuildAngleWeightLUT(context.m_Table, context.m_TableLength, options.m_FilterType, TableAngle(size, filterAngle),
                            power);
        BuildNormalizerSolidAngleCubemap(size, context.m_Normalizer, fixupType);
        FilterCubeSurfaces(from, target, filterAngle, options.m_FilterType, options.m_SolidAngleWeighting, power,
                           options.m_PassThrough, fixupType, options.m_MaxFilterExtent, options.m_ExtentScale, context,
                           progress);
        // Runs after the whole level is filtered, since matching the borders needs the finished
        // texels of neighbouring faces.
        FixupCubeEdges(target, fixupType, options.m_EdgeFixupWidth);
    }
}

// Projects the source onto 25 coefficients per channel, then evaluates them with a cosine-lobe
// factor per band, giving a very smooth, diffuse-like result. The context's normalizer is rebuilt
// twice, first at the source size and then at the destination size, so it must be prepared again
// before a FilterCubeSurfaces call that needs other contents.
void SHFilterCubeMap(CImageSurface* source, CImageSurface* destination, bool solidAngleWeighting, int fixupType,
                     PrecomputeContext& context)
{
    if (!LevelIsUsable(source) || !LevelIsUsable(destination))
        return;
    const int sourceSize = source[0].m_Width, sourceChannels = source[0].m_ChannelCount;
    BuildNormalizerSolidAngleCubemap(sourceSize, context.m_Normalizer, fixupType);
    if (!LevelIsUsable(context.m_Normalizer))
        return;
    double coefficients[25][4] = {};
    double weightSum = 0;
    double basis[25];
    for (int face = 0; face < 6; ++face)
        for (int y = 0; y < sourceSize; ++y)
            for (int x = 0; x < sourceSize; ++x)
            {
                const float* n = context.m_Normalizer[face].GetSurfaceTexelPtr(x, y);
                const float* texel = source[face].GetSurfaceTexelPtr(x, y);
                EvalSHBasis(n, basis);
                // Channels the source lacks count as black, a missing fourth one as 1.
                double colour[4] = {0, 0, 0, 1};
                for (int i = 0; i < std::min(sourceChannels, 4); ++i)
                    colour[i] = texel[i];
                const double weight = solidAngleWeighting ? double(n[3]) : 1.0;
                for (int k = 0; k < 25; ++k)
                    for (int i = 0; i < 4; ++i)
                        coefficients[k][i] += colour[i] * basis[k] * weight;
                weightSum += weight;
            }
    // Scales the weights to add up to 4 pi, the full sphere, with or without solid angles. A
    // constant source of 1 then gets a first coefficient of about 3.545, and times the basis value
    // 0.2821 this yields 1 again.
    const double scale = 12.566370614359172 / weightSum;
    for (auto& coefficient : coefficients)
        for (double& value : coefficient)
            value *= scale;
    const int size = destination[0].m_Width, channels = destination[0].m_ChannelCount;
    BuildNormalizerSolidAngleCubemap(size, context.m_Normalizer, fixupType);
    if (!LevelIsUsable(context.m_Normalizer))
        return;
    for (int face = 0; face < 6; ++face)
        for (int y = 0; y < size; ++y)
            for (int x = 0; x < size; ++x)
            {
                EvalSHBasis(context.m_Normalizer[face].GetSurfaceTexelPtr(x, y), basis);
                float result[4] = {};
                for (int k = 0; k < 25; ++k)
                {
                    const int band = k < 1 ? 0 : k < 4 ? 1 : k < 9 ? 2 : k < 16 ? 3 : 4;
                    for (int i = 0; i < 4; ++i)
                        result[i] += float(coefficients[k][i] * basis[k] * kSHBandFactor[band]);
                }
                float* out = destination[face].GetSurfaceTexelPtr(x, y);
                for (int i = 0; i < std::min(channels, 3); ++i)
                    out[i] = result[i];
                // A source without a fourth channel gets exactly 1 here, rather than the filtered
                // value with its small rounding and sampling errors.
                if (channels >= 4)
                    out[3] = sourceChannels < 4 ? 1.0f : result[3];
            }
}
