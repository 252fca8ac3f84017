/*
 * Builds frustum corners, clips convex polygons against planes, and derives hulls, bounding
 * spheres and projected areas from the results. GetFrustumPoints sets a corner order that the
 * frustum splitting, light hull and sphere functions index directly. ClipPolysByPlane does the
 * cutting for CalcHullBounds and CalculateFocusedLightHull, while ClipPolygonAgainstPlane is a
 * separate clipper with a tolerance band. The radial area functions project corners by their
 * distance from the origin and then share the flat area helpers. Results go to the caller's
 * storage, and nothing is remembered between calls.
 */
#include "Runtime/Meshes/Geometry/FrustumGeometry.h"

#include <algorithm>
#include <cmath>

#include "Runtime/Meshes/Geometry/Intersection.h"

namespace
{
// Corners 0 to 3 go round the clip z = -1 face and 4 to 7 round the z = +1 face in the same order,
// so corner i + 4 is the partner of corner i along one edge: 2 is (1, 1, -1) and 6 is (1, 1, 1).
// GetFrustumPortion and the quads of CalculateFocusedLightHull depend on this.
const float kCornerSigns[8][3] = {{-1, -1, -1}, {1, -1, -1}, {1, 1, -1}, {-1, 1, -1},
                                  {-1, -1, 1},  {1, -1, 1},  {1, 1, 1},  {-1, 1, 1}};

Vector3f ProjectPoint(const Matrix4x4f& m, const Vector3f& p)
{
    const float w = m.Get(3, 0) * p.x + m.Get(3, 1) * p.y + m.Get(3, 2) * p.z + m.Get(3, 3);
    // A w within 1e-7 of zero, or NaN, gives the origin instead of a division that blows up. A
    // negative w passes and is divided through like any other.
    if (!(std::fabs(w) > 1e-7F))
        return Vector3f(0.0F, 0.0F, 0.0F);
    Vector3f out;
    for (int r = 0; r < 3; ++r)
        out[r] = (m.Get(r, 0) * p.x + m.Get(r, 1) * p.y + m.Get(r, 2) * p.z + m.Get(r, 3)) / w;
    return out;
}

Vector3f AffinePoint(const Matrix4x4f& m, const Vector3f& v)
{
    Vector3f out;
    for (int i = 0; i < 3; ++i)
        out[i] = m.Get(i, 0) * v.x + m.Get(i, 1) * v.y + m.Get(i, 2) * v.z + m.Get(i, 3);
    return out;
}

// 4x4 determinant of rows (a_i, b_i, c_i, d_i).
float Det4(const float rows[4][4])
{
    Matrix4x4f m;
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            m.Get(r, c) = rows[r][c];
    return m.GetDeterminant();
}

// Scales x and y by c / (r * a + b), where r is the distance from the origin and not the depth z,
// so points on a sphere around the origin share one scale. With a = 1, b = 0, c = 2, the point (3,
// 0, 4) has r = 5 and scale 0.4, giving (1.2, 0).
Vector2f RadialProject(const Vector3f& p, double a, double b, double c)
{
    const double r = std::sqrt(double(p.x) * p.x + double(p.y) * p.y + double(p.z) * p.z);
    const double s = c / (r * a + b);
    return Vector2f(float(p.x * s), float(p.y * s));
}

// The same projection in single precision, for the functions whose caller passes the three factors
// in.
Vector2f RadialProjectFloat(const Vector3f& p, float a, float b, float c)
{
    const float s = c / (Magnitude(p) * a + b);
    return Vector2f(p.x * s, p.y * s);
}

// Turns the view settings into the factors of RadialProject. Near 1 and far 3 give a = 4 / 2 = 2
// and b = 6 / 2 = 3; a 90 degree fov and size 100 give c = 50. The planes must differ and fov must
// not be 0, since both end up in a divisor.
void RadialFactors(float fov, float nearPlane, float farPlane, float size, double& a, double& b, double& c)
{
    a = (nearPlane + farPlane) / (farPlane - nearPlane);
    b = 2.0F * nearPlane * farPlane / (farPlane - nearPlane);
    // Half the angle, from degrees to radians: 90 gives 45 degrees, about 0.785.
    const float half = fov * 0.5F / 360.0F * 2.0F * 3.14159265F;
    c = std::cos(double(half)) / std::sin(double(half)) * size * 0.5;
}

float ProjectedArea(const Vector2f* c)
{
    // These faces expect corners numbered by bits, each bit choosing the side on one axis (0, 1,
    // 3, 2 is one face). That is a different order from kCornerSigns, so the output of
    // GetFrustumPoints does not fit here directly.
    static const int kFaces[6][4] = {{0, 4, 6, 2}, {1, 5, 7, 3}, {0, 1, 5, 4},
                                     {4, 5, 7, 6}, {2, 3, 7, 6}, {0, 1, 3, 2}};
    float total = 0.0F;
    for (const auto& face : kFaces)
    {
        float sum = 0.0F;
        for (int k = 0; k < 4; ++k)
        {
            const Vector2f& p = c[face[k]];
            const Vector2f& q = c[face[(k + 1) & 3]];
            // Adds twice the signed trapezoid between the edge and the x axis, so the closed loop
            // sums to twice the face's area. Its sign depends on the winding, which the absolute
            // value below removes.
            sum += (q.x - p.x) * (p.y + q.y);
        }
        total += std::fabs(sum);
    }
    // The halving undoes the doubled trapezoids, leaving the sum of the six face areas. Front and
    // back faces both count: a unit cube seen straight on gives 2, not 1.
    return 0.5F * total;
}
} // namespace

void GetFrustumPoints(const Matrix4x4f& clipToWorld, Vector3f outPoints[8])
{
    for (int i = 0; i < 8; ++i)
        outPoints[i] = ProjectPoint(clipToWorld, Vector3f(kCornerSigns[i][0], kCornerSigns[i][1], kCornerSigns[i][2]));
}

void GetFrustumPortion(const Vector3f points[8], float nearSplit, float farSplit, Vector3f outPoints[8])
{
    for (int i = 0; i < 4; ++i)
    {
        // The splits are fractions of the way from corner i to corner i + 4: on an edge running
        // from z = 0 to z = 100, a split of 0.25 lands at 25. outPoints must not be points,
        // because the next statement still reads points[i] after this one has written.
        outPoints[i] = points[i] * (1.0F - nearSplit) + points[i + 4] * nearSplit;
        outPoints[i + 4] = points[i] * (1.0F - farSplit) + points[i + 4] * farSplit;
    }
}

// Walks the edges and emits each edge's end point when it is inside, plus the crossing where the
// edge changes side. Cutting the rectangle (0,0), (2,0), (2,1), (0,1) to x >= 1 emits (1,0),
// (2,0), (2,1), (1,1) and records (1,0) and (1,1) as plane points. planeCount is added to and
// never reset here, so the caller zeroes it and can collect crossings over several polygons. For a
// convex polygon, out needs room for size + 1 points.
bool ClipPolysByPlane(uint8_t size, const Vector3f* in, const Plane& plane, uint8_t* outSize, Vector3f* out,
                      uint8_t* planeCount, Vector3f* planePoints)
{
    if (size <= 2)
    {
        *outSize = 0;
        return false;
    }
    int emitted = 0;
    for (int i = 0; i < size; ++i)
    {
        const int j = i + 1 < size ? i + 1 : 0;
        // A point exactly on the plane counts as inside, and so does one with a NaN distance.
        const bool insideI = !(plane.GetDistanceToPoint(in[i]) < 0.0F);
        const bool insideJ = !(plane.GetDistanceToPoint(in[j]) < 0.0F);
        if (insideI && insideJ)
            out[emitted++] = in[j];
        else if (insideI != insideJ)
        {
            Vector3f hit;
            if (IntersectSegmentPlane(in[i], in[j], plane, &hit))
            {
                out[emitted++] = hit;
                planePoints[(*planeCount)++] = hit;
            }
            if (insideJ)
                out[emitted++] = in[j];
        }
    }
    *outSize = uint8_t(emitted);
    return emitted != 0;
}

// Sorts the points into front, back and on-plane, then keeps front and on-plane points and adds a
// crossing where an edge runs from strictly front to strictly back. sides needs size entries and
// is filled on every path. out needs room for size + 1 points of a convex polygon and must be
// separate from in, which is still read while out is written.
int ClipPolygonAgainstPlane(int size, const Vector3f* in, const Plane& plane, int8_t* sides, Vector3f* out)
{
    int negatives = 0, positives = 0;
    for (int i = 0; i < size; ++i)
    {
        const float d = plane.GetDistanceToPoint(in[i]);
        // Distances within 0.001 of the plane count as on it, so a point that barely touches does
        // not produce a sliver.
        sides[i] = d > 0.001F ? 1 : (d < -0.001F ? -1 : 0);
        negatives += sides[i] < 0;
        positives += sides[i] > 0;
    }
    // Nothing is behind the plane, so the polygon is passed on unchanged; one lying in the plane
    // also ends here, before the test below could drop it.
    if (negatives == 0)
    {
        std::copy(in, in + size, out);
        return size;
    }
    if (positives == 0)
        return 0;
    auto crossing = [&](const Vector3f& p, const Vector3f& q)
    {
        const float dp = plane.GetDistanceToPoint(p), dq = plane.GetDistanceToPoint(q);
        // Both callers pass the back point as p and the front point as q, so an edge shared by two
        // polygons gives the same crossing whichever way each walks it. Distances -1 and 3 give -1
        // / -4 = 0.25 of the way. The divisor cannot be zero, as the two distances lie on opposite
        // sides of the band.
        return p + (q - p) * (dp / (dp - dq));
    };
    int emitted = 0;
    for (int i = 0, prev = size - 1; i < size; prev = i++)
    {
        if (sides[i] >= 0)
        {
            if (sides[i] > 0 && sides[prev] < 0)
                out[emitted++] = crossing(in[prev], in[i]);
            out[emitted++] = in[i];
        }
        else if (sides[prev] > 0)
            out[emitted++] = crossing(in[i], in[prev]);
    }
    return emitted;
}

// Clips each polygon, projects the surviving points through m and grows box around them. box is
// not emptied here, so the caller must start it off; what it already holds is kept and clamped
// too. points holds the polygons back to back, with their lengths in sizes, and polygons beyond
// the first 64 are ignored.
void CalcHullBounds(const Vector3f* points, const uint8_t* sizes, uint8_t polyCount, const Plane& plane,
                    const Matrix4x4f& m, MinMaxAABB& box)
{
    const int kMaxPolys = 64, kMaxPoints = 128;
    uint8_t clippedSizes[kMaxPolys];
    Vector3f clipped[kMaxPoints];
    Vector3f unusedPlanePoints[kMaxPoints];
    const int polys = std::min<int>(polyCount, kMaxPolys);
    int used = 0;
    // The offset advances in the loop header, so a polygon skipped by continue is still stepped
    // over.
    for (int p = 0, offset = 0; p < polys; offset += sizes[p], ++p)
    {
        clippedSizes[p] = 0;
        // A clip adds at most one point to a convex polygon; one that would not fit is left out.
        if (used + sizes[p] + 1 > kMaxPoints)
            continue;
        uint8_t planeCount = 0;
        ClipPolysByPlane(sizes[p], points + offset, plane, &clippedSizes[p], clipped + used, &planeCount,
                         unusedPlanePoints);
        used += clippedSizes[p];
    }
    for (int i = 0; i < used; ++i)
        box.Encapsulate(ProjectPoint(m, clipped[i]));
    // Limits x and y to the clip square and leaves z as it is: an x range of -3 to 0.4 becomes -1
    // to 0.4.
    box.m_Min.x = std::max(box.m_Min.x, -1.0F);
    box.m_Min.y = std::max(box.m_Min.y, -1.0F);
    box.m_Max.x = std::min(box.m_Max.x, 1.0F);
    box.m_Max.y = std::min(box.m_Max.y, 1.0F);
}

// Cuts the frustum with the six sides of box, then appends each remaining point and, where a line
// from it against lightDir meets the box, the point where that line leaves the box. Results are
// added to outPoints, which is not cleared. Points repeat, since faces sharing a corner each carry
// their own copy.
void CalculateFocusedLightHull(const Vector3f points[8], const Vector3f& lightDir, const MinMaxAABB& box,
                               dynamic_array<Vector3f>& outPoints)
{
    const int kMaxPolys = 128, kMaxPoints = 256;
    // The normals point into the box, so a distance of zero or more means inside: with a minimum y
    // of 2, a point at y = 5 is at distance 3 from the first plane.
    const Plane planes[6] = {Plane(0, 1, 0, -box.m_Min.y), Plane(0, -1, 0, box.m_Max.y), Plane(1, 0, 0, -box.m_Min.x),
                             Plane(-1, 0, 0, box.m_Max.x), Plane(0, 0, 1, -box.m_Min.z), Plane(0, 0, -1, box.m_Max.z)};
    static const int kQuads[6][4] = {{0, 1, 2, 3}, {7, 6, 5, 4}, {0, 3, 7, 4},
                                     {1, 5, 6, 2}, {4, 5, 1, 0}, {6, 7, 3, 2}};

    uint8_t sizes[2][kMaxPolys];
    Vector3f pts[2][kMaxPoints];
    Vector3f planePoints[kMaxPoints];
    int polyCount = 6, pointCount = 24, cur = 0;
    for (int q = 0; q < 6; ++q)
    {
        sizes[0][q] = 4;
        for (int k = 0; k < 4; ++k)
            pts[0][q * 4 + k] = points[kQuads[q][k]];
    }
    size_t producedTotal = 0;
    for (int k = 0; k < 6; ++k)
    {
        // The two buffers swap roles on each plane: polygons are read from cur and the clipped
        // ones written to next.
        const int next = cur ^ 1;
        uint8_t planeCount = 0;
        int outPolys = 0, outPoints2 = 0;
        for (int p = 0, offset = 0; p < polyCount; offset += sizes[cur][p], ++p)
        {
            // Room for the clipped polygon (one point more at most) and its two plane points.
            if (outPolys + 2 > kMaxPolys || outPoints2 + sizes[cur][p] + 1 > kMaxPoints ||
                planeCount + 2 > kMaxPoints - 1)
                break;
            uint8_t outSize = 0;
            if (ClipPolysByPlane(sizes[cur][p], pts[cur] + offset, planes[k], &outSize, pts[next] + outPoints2,
                                 &planeCount, planePoints))
            {
                sizes[next][outPolys++] = outSize;
                outPoints2 += outSize;
            }
        }
        // Nothing of the frustum lies in the box, and outPoints is left as it came.
        if (outPolys == 0)
            return;
        // The cut leaves a hole in the hull, so the crossings are added as a polygon of their own
        // for the next planes to clip. After the last plane only the points matter, and its
        // crossings are already in the clipped polygons.
        if (k < 5 && planeCount > 0 && outPoints2 + planeCount <= kMaxPoints)
        {
            std::copy(planePoints, planePoints + planeCount, pts[next] + outPoints2);
            sizes[next][outPolys++] = planeCount;
            outPoints2 += planeCount;
        }
        producedTotal += size_t(outPoints2);
        polyCount = outPolys;
        pointCount = outPoints2;
        cur = next;
    }

    // Twice the count, because each point can bring one extruded partner.
    if (outPoints.capacity() < producedTotal * 2)
        outPoints.reserve(producedTotal * 2);
    for (int i = 0; i < pointCount; ++i)
    {
        const Vector3f& p = pts[cur][i];
        outPoints.push_back(p);
        // Keeps the range of t for which p - lightDir * t is inside the box, narrowed axis by
        // axis. With z = 3, box z from 0 to 10 and a light z of -1, t1 = -3 and t2 = 7, so the
        // range is 0 to 7 and the line leaves at z = 10.
        float tmin = 0.0F, tmax = 1e30F;
        bool hit = true;
        for (int axis = 2; axis >= 0 && hit; --axis)
        {
            const float d = lightDir[axis];
            // The line runs along this slab and never crosses its sides, so p must already lie
            // between them; dividing by d would give no usable t.
            if (std::fabs(d) <= 1e-10F)
            {
                hit = p[axis] >= box.m_Min[axis] && p[axis] <= box.m_Max[axis];
                continue;
            }
            const float t1 = (p[axis] - box.m_Min[axis]) / d;
            const float t2 = (box.m_Max[axis] - p[axis]) / -d;
            tmin = std::max(tmin, std::min(t1, t2));
            tmax = std::min(tmax, std::max(t1, t2));
            hit = !(tmin > tmax);
        }
        if (!hit)
            continue;
        if (tmax >= 0.0F)
            outPoints.push_back(p - lightDir * tmax);
        else if (tmin >= 0.0F)
            outPoints.push_back(p - lightDir * tmin);
    }
}

// Tries the sphere on the diameter from corner 5 to 7, then the one from 0 to 3, and otherwise
// takes the sphere through all four. With a symmetric frustum of near half size 1 and far half
// size 3, the first has squared radius 18: planes 3 apart put the near corners at 11, so it is
// accepted, while planes 10 apart put them at 102 and lead to the four-point sphere.
void CalculateBoundingSphereFromFrustumPoints(const Vector3f points[8], Vector3f& outCenter, float& outRadius)
{
    const Vector3f q[4] = {points[0], points[3], points[5], points[7]};
    Vector3f c = (q[2] + q[3]) * 0.5F;
    float r2 = SqrMagnitude(q[2] - c);
    if (!(SqrMagnitude(q[0] - c) > r2) && !(SqrMagnitude(q[1] - c) > r2))
    {
        outCenter = c;
        outRadius = std::sqrt(r2);
        return;
    }
    c = (q[0] + q[1]) * 0.5F;
    r2 = SqrMagnitude(q[0] - c);
    if (!(SqrMagnitude(q[2] - c) > r2) && !(SqrMagnitude(q[3] - c) > r2))
    {
        outCenter = c;
        outRadius = std::sqrt(r2);
        return;
    }
    CalculateSphereFrom4Points(q, outCenter, outRadius);
}

// Solves |p - c|^2 = R^2 for the four points by Cramer's rule. Expanded, it is linear in 2c and
// R^2 - |c|^2, so each centre coordinate is half the ratio of two determinants, the upper one
// having that coordinate's column replaced by the squared lengths.
void CalculateSphereFrom4Points(const Vector3f points[4], Vector3f& outCenter, float& outRadius)
{
    float rows[4][4];
    float r2[4];
    for (int i = 0; i < 4; ++i)
        r2[i] = SqrMagnitude(points[i]);
    auto fill = [&](int layout)
    {
        for (int i = 0; i < 4; ++i)
        {
            const Vector3f& p = points[i];
            switch (layout)
            {
            case 0:
                rows[i][0] = p.x, rows[i][1] = p.y, rows[i][2] = p.z, rows[i][3] = 1.0F;
                break;
            case 1:
                rows[i][0] = r2[i], rows[i][1] = p.y, rows[i][2] = p.z, rows[i][3] = 1.0F;
                break;
            case 2:
                rows[i][0] = p.x, rows[i][1] = r2[i], rows[i][2] = p.z, rows[i][3] = 1.0F;
                break;
            case 3:
                rows[i][0] = p.x, rows[i][1] = p.y, rows[i][2] = r2[i], rows[i][3] = 1.0F;
                break;
            default:
                rows[i][0] = r2[i], rows[i][1] = p.x, rows[i][2] = p.y, rows[i][3] = p.z;
                break;
            }
        }
        return Det4(rows);
    };
    const float d0 = fill(0);
    if (d0 == 0.0F || !std::isfinite(d0))
    {
        // Coplanar points: no sphere passes through all four.
        const Vector3f centroid = (points[0] + points[1] + points[2] + points[3]) * 0.25F;
        float far2 = 0.0F;
        for (int i = 0; i < 4; ++i)
            far2 = std::max(far2, SqrMagnitude(points[i] - centroid));
        // This sphere still encloses the four points, reaching from their centroid to the furthest
        // one.
        outCenter = centroid;
        outRadius = std::sqrt(far2);
        return;
    }
    const float dx = fill(1), dy = fill(2), dz = fill(3), dc = fill(4);
    outCenter = Vector3f(float(0.5 * double(dx) / double(d0)), float(0.5 * double(dy) / double(d0)),
                         float(0.5 * double(dz) / double(d0)));
    // The last determinant has the squared lengths moved to the front, which flips its sign; hence
    // the subtraction.
    outRadius = std::sqrt(SqrMagnitude(outCenter) - dc / d0);
}

void CalculateSpotLightBounds(float range, float cotanHalfSpotAngle, const Matrix4x4f& lightMatrix,
                              SpotLightBounds& outBounds)
{
    // Range times the tangent of the half angle, the cone's radius at full range: range 10 and
    // cotangent 2 give 5. The four base corners thus form a square around the cone's circle, with
    // the light looking along its local +z. The cotangent must not be 0.
    const float s = range / cotanHalfSpotAngle;
    outBounds.points[0] = lightMatrix.GetPosition();
    outBounds.points[1] = AffinePoint(lightMatrix, Vector3f(-s, -s, range));
    outBounds.points[2] = AffinePoint(lightMatrix, Vector3f(s, -s, range));
    outBounds.points[3] = AffinePoint(lightMatrix, Vector3f(s, s, range));
    outBounds.points[4] = AffinePoint(lightMatrix, Vector3f(-s, s, range));
}

// Sums the trapezoids under the three edges. Clockwise triangles come out positive with y up:
// (0,0), (1,0), (0,1) runs counterclockwise and gives -0.5.
float SignedTriangleArea2D(const Vector2f& a, const Vector2f& b, const Vector2f& c)
{
    return 0.5F * ((b.y + c.y) * (c.x - b.x) + (a.y + b.y) * (b.x - a.x) + (a.y + c.y) * (a.x - c.x));
}

float SignedTriangleArea2D(const Vector3f* c)
{
    return SignedTriangleArea2D(Vector2f(c[0].x, c[0].y), Vector2f(c[1].x, c[1].y), Vector2f(c[2].x, c[2].y));
}

float TriangleArea3D(const Vector3f& a, const Vector3f& b, const Vector3f& c)
{
    return 0.5F * Magnitude(Cross(b - a, c - a));
}

// Drops z and sums the face areas, so the corners must already be projected and use the bit
// numbering of ProjectedArea.
float CalculateProjectedBoxArea2D(const Vector3f corners[8])
{
    Vector2f c[8];
    for (int i = 0; i < 8; ++i)
        c[i] = Vector2f(corners[i].x, corners[i].y);
    return ProjectedArea(c);
}

float CalculateBoxAreaRadialFrustum(const Vector3f corners[8], float fovDegrees, float nearPlane, float farPlane,
                                    float screenSize)
{
    double a, b, c;
    RadialFactors(fovDegrees, nearPlane, farPlane, screenSize, a, b, c);
    Vector2f projected[8];
    for (int i = 0; i < 8; ++i)
        projected[i] = RadialProject(corners[i], a, b, c);
    return ProjectedArea(projected);
}

// Takes the factors directly instead of deriving them from view settings, and works in single
// precision, so its result can differ slightly from the version above.
float CalculateBoxAreaRadialFrustum2(const Vector3f corners[8], float a, float b, float c)
{
    Vector2f projected[8];
    for (int i = 0; i < 8; ++i)
        projected[i] = RadialProjectFloat(corners[i], a, b, c);
    return ProjectedArea(projected);
}

float CalculateTriangleAreaRadialFrustum(const Vector3f corners[3], float fovDegrees, float nearPlane, float farPlane,
                                         float screenSize)
{
    double a, b, c;
    RadialFactors(fovDegrees, nearPlane, farPlane, screenSize, a, b, c);
    // The absolute value makes the area independent of the triangle's winding.
    return std::fabs(SignedTriangleArea2D(RadialProject(corners[0], a, b, c), RadialProject(corners[1], a, b, c),
                                          RadialProject(corners[2], a, b, c)));
}

float CalculateTriangleAreaRadialFrustum2(const Vector3f corners[3], float a, float b, float c)
{
    return std::fabs(SignedTriangleArea2D(RadialProjectFloat(corners[0], a, b, c),
                                          RadialProjectFloat(corners[1], a, b, c),
                                          RadialProjectFloat(corners[2], a, b, c)));
}

// Estimates the size on screen from the viewer's position alone, whichever way the viewer faces.
// The area is scaled by the squared sine of half the fov, by a and b, and by how squarely the
// triangle faces the viewer, then divided by the distance. Area 2, fov 60, a = b = 1 and a viewer
// 4 straight above the centroid give 0.5 * (2 * 0.5) * 1 / 4 = 0.125.
float CalculateTriangleAreaRotationless(const Vector3f t[3], float fovDegrees, float a, float b, const Vector3f& viewer)
{
    const float s = std::sin(fovDegrees * 0.5F / 360.0F * 2.0F * 3.14159265F);
    const float area = 0.5F * Magnitude(Cross(t[1] - t[0], t[2] - t[0]));
    const Vector3f normal = Cross(t[0] - t[1], t[1] - t[2]);
    const float normalLength = Magnitude(normal);
    const Vector3f v = viewer - (t[0] + t[1] + t[2]) / 3.0F;
    const float d = Magnitude(v);
    // A degenerate triangle has no normal and a viewer at the centroid no direction: no area.
    if (!(normalLength > 0.0F) || !(d > 0.0F))
        return 0.0F;
    const Vector3f n = normal / normalLength;
    // The absolute dot product treats both sides of the triangle alike and reaches 0 when it is
    // seen edge on.
    return s * (area * s * a * b) * std::fabs(Dot(v / d, n)) / d;
}
