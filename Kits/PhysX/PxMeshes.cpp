// Triangle and convex meshes and height fields of the physics kit: the meshes' cooked form, the
// cooking that makes it, the SDK's readers of it and the Bullet shapes that stand for them all in a
// scene.
//
// Cooked form (little-endian words): a magic word, a version, the target platform code, then a
// triangle mesh's vertex count, triangle count, vertices (three floats), triangles (three indices)
// and remap entries; or a convex mesh's vertex count, inflation distance and hull vertices. The
// readers trust no count: they read in bounded chunks and stop at the end of the stream.
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>

#include <BulletCollision/CollisionDispatch/btCollisionObjectWrapper.h>
#include <BulletCollision/CollisionDispatch/btManifoldResult.h>
#include <BulletCollision/CollisionShapes/btBvhTriangleMeshShape.h>
#include <BulletCollision/CollisionShapes/btConvexHullShape.h>
#include <BulletCollision/CollisionShapes/btConvexShape.h>
#include <BulletCollision/CollisionShapes/btHeightfieldTerrainShape.h>
#include <BulletCollision/CollisionShapes/btScaledBvhTriangleMeshShape.h>
#include <BulletCollision/CollisionShapes/btTriangleIndexVertexArray.h>
#include <LinearMath/btConvexHullComputer.h>
#include <LinearMath/btMatrix3x3.h>

#include "Kits/PhysX/PxMeshInternal.h"

namespace physx
{
namespace
{
constexpr uint32_t kTriangleMagic = 0x48534D54; // "TMSH"
constexpr uint32_t kConvexMagic = 0x4D585643;   // "CVXM"
// ReadHeader accepts this version alone, so a change to the layout the cookers write needs a new
// number here, and data cooked before it is then refused.
constexpr uint32_t kCookedVersion = 1;
// Counted in elements, not bytes: a chunk of PxVec3 is 4096 * 12 = 49152 bytes, so the byte size
// in ReadArray fits 32 bits.
constexpr uint32_t kChunk = 4096; // elements read at a time

// Counts living triangle meshes, convex meshes and height fields together, across all SDK objects
// of the process. Each create function adds one straight after new, and the object's end takes it
// off.
std::atomic<int32_t> s_LiveMeshes{0};

// Ties a mesh's Bullet tree to the description it reads. The tree points to arrays, and arrays
// points into the mesh's own vectors. The destructor body deletes the tree while arrays still
// stands, and the mesh must not resize its vectors while this lives.
struct TriangleTree
{
    btTriangleIndexVertexArray arrays;
    btBvhTriangleMeshShape* tree = nullptr;
    ~TriangleTree() { delete tree; }
};

// A height field is a surface with its solid below: a contact on one of its triangles pushes along
// the triangle's face normal, never along an edge's (a body landing near an inner edge would be
// thrown sideways off it).
const btCollisionObjectWrapper* FieldOf(const btCollisionObjectWrapper* w)
{
    // When Bullet collides a concave shape, it gives each triangle a wrapper whose parent is the
    // shape's wrapper, so the field is either the wrapper itself or one level up.
    if (w->getCollisionShape()->getShapeType() == TERRAIN_SHAPE_PROXYTYPE)
        return w;
    if (w->m_parent != nullptr && w->m_parent->getCollisionShape()->getShapeType() == TERRAIN_SHAPE_PROXYTYPE)
        return w->m_parent;
    return nullptr;
}

// The face normal (world, upwards) and a corner of triangle (part, index) of a field as Bullet
// splits its cells.
bool FieldFace(const btCollisionObjectWrapper& field, int part, int index, btVector3& normal, btVector3& corner)
{
    const auto& shape = *static_cast<const btHeightfieldTerrainShape*>(field.getCollisionShape());
    // Bullet numbers the two halves of cell (x, j) as parts 2x and 2x + 1 with index j. Part 7,
    // index 2 is the odd half of cell (3, 2), with corners (4, 2), (3, 3) and (4, 3). The split
    // must match the unflipped diagonal MakeBulletShape asks for, or the normal would belong to
    // another triangle.
    const int x = part >> 1, j = index;
    btVector3 v[3];
    if ((part & 1) == 0)
    {
        shape.getVertex(x, j, v[0]);
        shape.getVertex(x, j + 1, v[1]);
        shape.getVertex(x + 1, j, v[2]);
    }
    else
    {
        shape.getVertex(x + 1, j, v[0]);
        shape.getVertex(x, j + 1, v[1]);
        shape.getVertex(x + 1, j + 1, v[2]);
    }
    btVector3 n = (v[1] - v[0]).cross(v[2] - v[0]);
    // A triangle of almost no area has no usable normal; false makes the caller keep Bullet's
    // contact.
    if (n.length2() < btScalar(1e-20))
        return false;
    // Turned to positive y in the field's own frame, so neither corner order nor a mirrored scale
    // decides the side.
    if (n.y() < 0)
        n = -n;
    normal = field.getWorldTransform().getBasis() * n.normalized();
    corner = field.getWorldTransform() * v[0];
    return true;
}

// A contact met on an edge of a field's triangle (its normal off the face's) is taken again on the
// face: from the other body's deepest point below the face's plane, along the face's normal. A face
// contact stays as Bullet found it.
bool AdjustFieldContact(btManifoldPoint& point, const btCollisionObjectWrapper* a, int partA, int indexA,
                        const btCollisionObjectWrapper* b, int partB, int indexB)
{
    // The field may be either body. B is tried first; if both were fields, A would not be convex
    // and the point would stay as it is.
    const btCollisionObjectWrapper* field = FieldOf(b);
    const bool fieldIsB = field != nullptr;
    if (!fieldIsB)
        field = FieldOf(a);
    const btCollisionObjectWrapper* other = fieldIsB ? a : b;
    const int part = fieldIsB ? partB : partA, index = fieldIsB ? indexB : indexA;
    // The point is left alone when no field takes part, when it carries no triangle number (part
    // below zero), when the other shape is not convex and so has no support point, or when the
    // triangle has no area. The null test must come before FieldFace, which dereferences field.
    btVector3 up, corner;
    if (field == nullptr || part < 0 || !other->getCollisionShape()->isConvex() ||
        !FieldFace(*field, part, index, up, corner))
        return true;
    // The normal is B's, out of B towards A.
    const btVector3 normal = fieldIsB ? up : -up;
    // A cosine of 0.999 is about 2.6 degrees; within that the normal counts as the face's.
    if (point.m_normalWorldOnB.dot(normal) > btScalar(0.999))
        return true;
    const auto& convex = *static_cast<const btConvexShape*>(other->getCollisionShape());
    const btTransform& pose = other->getWorldTransform();
    // The support point is sought in the convex shape's own frame, hence the transposed rotation
    // of -up, and then carried back to the world. It includes the collision margin, so depth is
    // measured from the grown surface that Bullet collides.
    const btVector3 deepest = pose * convex.localGetSupportingVertex(pose.getBasis().transpose() * -up);
    // Signed height over the face's plane, negative when sunk in, as Bullet expects of
    // m_distance1. With the plane at y = 0 and the deepest point at y = -0.02, depth is -0.02 and
    // onField comes back up to y = 0.
    const btScalar depth = (deepest - corner).dot(up);
    const btVector3 onField = deepest - up * depth;
    point.m_normalWorldOnB = normal;
    point.m_distance1 = depth;
    point.m_positionWorldOnA = fieldIsB ? deepest : onField;
    point.m_positionWorldOnB = fieldIsB ? onField : deepest;
    // Bullet refreshes a kept contact from its local points, so these must change along with the
    // world ones. They are local to the whole collision object, not to a child shape.
    point.m_localPointA = a->getCollisionObject()->getWorldTransform().invXform(point.m_positionWorldOnA);
    point.m_localPointB = b->getCollisionObject()->getWorldTransform().invXform(point.m_positionWorldOnB);
    return true;
}

void WriteWord(PxOutputStream& stream, uint32_t value)
{
    stream.write(&value, 4);
}

// A short read gives false, so a chain of reads joined by && stops at the first missing word.
bool ReadWord(PxInputStream& stream, uint32_t& value)
{
    return stream.read(&value, 4) == 4;
}

// count elements of T, chunk by chunk, so that a lying count costs no more than the stream holds.
template<class T>
bool ReadArray(PxInputStream& stream, uint32_t count, std::vector<T>& out)
{
    out.clear();
    while (out.size() < count)
    {
        // A count of 10000 is read as 4096, 4096 and 1808 elements. The array grows for a chunk
        // only after the one before it arrived in full.
        const size_t take = std::min<size_t>(kChunk, count - out.size());
        const size_t start = out.size();
        out.resize(start + take);
        const uint32_t bytes = uint32_t(take * sizeof(T));
        // On failure out keeps the resized, partly filled tail, so the caller must drop it.
        if (stream.read(out.data() + start, bytes) != bytes)
            return false;
    }
    return true;
}

// Gathers points laid out at any stride of at least 12 bytes into a packed array. One NaN or
// infinite coordinate refuses the whole set, and out may then be partly filled.
bool ReadPoints(const PxBoundedData& points, std::vector<PxVec3>& out)
{
    if (points.data == nullptr || points.count == 0 || points.stride < sizeof(PxVec3))
        return false;
    out.resize(points.count);
    const uint8_t* at = static_cast<const uint8_t*>(points.data);
    for (uint32_t i = 0; i < points.count; ++i, at += points.stride)
    {
        // Copied as bytes, since the caller's stride need not keep the floats aligned.
        std::memcpy(&out[i], at, sizeof(PxVec3));
        if (!out[i].isFinite())
            return false;
    }
    return true;
}

// An empty list passes, so callers check the count themselves.
bool AllFinite(const std::vector<PxVec3>& points)
{
    return std::all_of(points.begin(), points.end(), [](const PxVec3& p) { return p.isFinite(); });
}

// The hull of points; false when it encloses no volume.
bool ComputeHull(const std::vector<PxVec3>& points, btConvexHullComputer& hull)
{
    // The smallest solid is a tetrahedron with four corners and four faces. Fewer of either means
    // points that coincide or lie on a line or in a plane.
    if (points.size() < 4)
        return false;
    // Reads the vector as packed floats, which relies on PxVec3 holding three floats and nothing
    // more. The two zeros ask for no shrinking, so the hull reaches the outermost points.
    hull.compute(&points[0].x, sizeof(PxVec3), int(points.size()), 0.0f, 0.0f);
    return hull.vertices.size() >= 4 && hull.faces.size() >= 4;
}

// The hull of at most limit of its vertices: those extreme along the axes first, then along
// directions spread evenly over the sphere, until limit are kept or the directions run out. The
// reduced hull lies inside the full one and touches it at every kept vertex.
bool ReduceHull(const btConvexHullComputer& hull, int limit, btConvexHullComputer& reduced)
{
    const int count = hull.vertices.size();
    std::vector<bool> kept(size_t(count), false);
    std::vector<PxVec3> chosen;
    chosen.reserve(size_t(limit));
    const auto keepExtreme = [&](const btVector3& direction)
    {
        // The strict comparison lets the first of equally distant vertices win, and kept stops a
        // vertex found by several directions from being chosen twice.
        int best = 0;
        btScalar bestDot = hull.vertices[0].dot(direction);
        for (int i = 1; i < count; ++i)
        {
            const btScalar dot = hull.vertices[i].dot(direction);
            if (dot > bestDot)
                best = i, bestDot = dot;
        }
        if (!kept[size_t(best)])
        {
            kept[size_t(best)] = true;
            const btVector3& v = hull.vertices[best];
            chosen.push_back(PxVec3(float(v.x()), float(v.y()), float(v.z())));
        }
    };
    for (int axis = 0; axis < 6; ++axis)
    {
        btVector3 direction(0, 0, 0);
        // axis / 2 picks x, y or z, and an even axis the positive side: 0 is +x, 1 is -x and 5 is
        // -z.
        direction[axis / 2] = axis % 2 == 0 ? 1 : -1;
        keepExtreme(direction);
    }
    // A spiral of directions (the golden angle apart in longitude, even steps in height), taken in
    // bit-reversed order so that those tried before the limit is reached cover the whole sphere.
    int bits = 0;
    // Finds the first power of two with at least 16 directions for each wanted vertex: a limit of
    // 64 gives 1024 directions and 10 bits. With a power of two the bit reversal below is a
    // permutation, so no direction is tried twice.
    while ((1 << bits) < 16 * limit)
        ++bits;
    const int directions = 1 << bits;
    const float goldenAngle = 2.3999632f;
    for (int i = 0; i < directions && int(chosen.size()) < limit; ++i)
    {
        // With 10 bits, i = 0, 1, 2 give k = 0, 512, 256: next to the +y pole, at the equator,
        // then halfway between them in height.
        int k = 0;
        for (int bit = 0; bit < bits; ++bit)
            k |= ((i >> bit) & 1) << (bits - 1 - bit);
        // The half step keeps the heights centred in their bands, strictly between -1 and 1. The
        // ring below is the sphere's radius at that height, which makes each direction unit
        // length.
        const float y = 1.0f - 2.0f * (float(k) + 0.5f) / float(directions);
        const float ring = std::sqrt(std::max(0.0f, 1.0f - y * y));
        const float longitude = goldenAngle * float(k);
        keepExtreme(btVector3(ring * std::cos(longitude), y, ring * std::sin(longitude)));
    }
    // The chosen vertices are hulled again to get edges and faces. This fails when they span no
    // volume or when more than limit remain.
    return ComputeHull(chosen, reduced) && reduced.vertices.size() <= limit;
}

// Volume, centre and covariance of the solid a hull bounds (fan triangles of each face against a
// point inside it).
bool HullIntegrals(const btConvexHullComputer& hull, float& volume, btVector3& centre, btMatrix3x3& covariance)
{
    // The mean of the vertices lies inside the hull, so the tetrahedra from it to the faces share
    // one sign and do not cancel. It also keeps coordinates small for a hull far from the origin.
    // The division needs a vertex, which a hull passed by ComputeHull has.
    btVector3 reference(0, 0, 0);
    for (int i = 0; i < hull.vertices.size(); ++i)
        reference += hull.vertices[i];
    reference /= btScalar(hull.vertices.size());
    double v = 0.0;
    btVector3 weighted(0, 0, 0);
    double c[3][3] = {};
    for (int f = 0; f < hull.faces.size(); ++f)
    {
        const btConvexHullComputer::Edge* first = &hull.edges[hull.faces[f]];
        const btVector3 a = hull.vertices[first->getSourceVertex()] - reference;
        const btConvexHullComputer::Edge* edge = first->getNextEdgeOfFace();
        // Fans the face from its first vertex until an edge leads back to it. A face 0, 1, 2, 3
        // gives (0, 1, 2) and (0, 2, 3): n - 2 triangles for n corners.
        while (edge->getTargetVertex() != first->getSourceVertex())
        {
            const btVector3 b = hull.vertices[edge->getSourceVertex()] - reference;
            const btVector3 d = hull.vertices[edge->getTargetVertex()] - reference;
            // Six times the signed volume of the tetrahedron from the reference to a, b and d. Its
            // centroid is (a + b + d) / 4, which times det / 6 gives the det / 24 below. With the
            // unit axes as corners, det is 1 and the volume 1/6.
            const double det = double(a.dot(b.cross(d)));
            v += det / 6.0;
            weighted += (a + b + d) * btScalar(det / 24.0);
            const btVector3 p[3] = {a, b, d};
            for (int i = 0; i < 3; ++i)
                for (int j = 0; j < 3; ++j)
                {
                    // Second moment of a tetrahedron with one corner at the origin: a corner
                    // paired with itself counts twice, two different corners once, all over 120.
                    // With the unit axes as corners the x, x entry is 2 / 120 = 1/60.
                    double sum = 0.0;
                    for (int k = 0; k < 3; ++k)
                        for (int l = 0; l < 3; ++l)
                            sum += double(p[k][i]) * double(p[l][j]) * (k == l ? 2.0 : 1.0);
                    c[i][j] += det / 120.0 * sum;
                }
            edge = edge->getNextEdgeOfFace();
        }
    }
    v = std::fabs(v);
    // The negated comparison refuses a NaN volume along with one too small to divide by.
    if (!(v > 1e-12))
        return false;
    const btVector3 local = weighted / btScalar(v);
    volume = float(v);
    centre = reference + local;
    // The covariance about the centre.
    covariance =
        btMatrix3x3(btScalar(c[0][0]), btScalar(c[0][1]), btScalar(c[0][2]), btScalar(c[1][0]), btScalar(c[1][1]),
                    btScalar(c[1][2]), btScalar(c[2][0]), btScalar(c[2][1]), btScalar(c[2][2]));
    // Parallel-axis step: the sums were taken about reference, so the volume times the products of
    // the centroid's offset comes off.
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            covariance[i][j] -= btScalar(v) * local[i] * local[j];
    // An infinite volume passes the lower test above, and a large double can overflow in the cast
    // to float; both are refused here.
    return std::isfinite(volume);
}

// Works along the mesh's own axes, so it must come before any pose; a negative factor mirrors.
PxVec3 Scaled(const PxVec3& p, const PxMeshScale& s)
{
    return PxVec3(p.x * s.scale.x, p.y * s.scale.y, p.z * s.scale.z);
}
} // namespace

// m_Bullet is untyped, so the cast is what makes the TriangleTree destructor run. This body runs
// before the members are destroyed, so the tree goes while the vectors it reads still exist.
PxTriangleMesh::~PxTriangleMesh()
{
    delete static_cast<TriangleTree*>(m_Bullet);
    s_LiveMeshes.fetch_sub(1);
}

// Drops one hold and deletes the mesh on the last, so a caller without another hold must not touch
// it afterwards.
void PxTriangleMesh::releaseReference()
{
    if (--m_References == 0)
        delete this;
}

void PxConvexMesh::releaseReference()
{
    if (--m_References == 0)
    {
        // The live count falls here for convex meshes; the other two kinds lower it in their
        // destructors.
        s_LiveMeshes.fetch_sub(1);
        delete this;
    }
}

// Runs also for a field whose samples could not be allocated, so createHeightField must have
// counted it by then.
PxHeightField::~PxHeightField()
{
    s_LiveMeshes.fetch_sub(1);
}

void PxHeightField::releaseReference()
{
    if (--m_References == 0)
        delete this;
}

// Two rows and two columns are the least that make a cell. The product is taken in 64 bits: 65536
// by 65536 would wrap to zero in 32 bits and pass.
bool PxHeightFieldDesc::isValid() const
{
    // At most 2^28 samples: a description never asks for more than an index can reach.
    return nbRows >= 2 && nbColumns >= 2 && uint64_t(nbRows) * nbColumns <= (uint64_t(1) << 28) &&
           format == PxHeightFieldFormat::eS16_TM && samples.data != nullptr &&
           samples.stride >= sizeof(PxHeightFieldSample) && std::isfinite(thickness);
}

// Bullet reads its contact hook on every step's threads: it is set once, before any height field
// exists (an SDK is registered before its first scene steps), and never written again.
void PxRegisterHeightFields(PxPhysics& physics)
{
    // The flag belongs to one SDK object and is what createHeightField checks. The hook is one
    // global for the process, so a second SDK finds it already set.
    physics.m_HeightFieldsRegistered = true;
    // Bullet calls the hook only where one of the two objects carries its custom material callback
    // flag.
    if (gContactAddedCallback != &AdjustFieldContact)
        gContactAddedCallback = &AdjustFieldContact;
}

PxHeightField* PxPhysics::createHeightField(const PxHeightFieldDesc& desc)
{
    if (!m_HeightFieldsRegistered)
    {
        m_Foundation.error(PxErrorCode::eINVALID_OPERATION, __FILE__, __LINE__,
                           "PxPhysics::createHeightField: height fields are not registered");
        return nullptr;
    }
    if (!desc.isValid())
    {
        m_Foundation.error(PxErrorCode::eINVALID_PARAMETER, __FILE__, __LINE__,
                           "PxPhysics::createHeightField: the description is not valid");
        return nullptr;
    }
    PxHeightField* field = new PxHeightField();
    // Comes before the allocations, so that the destructor's decrement balances when one of them
    // fails and the field is released.
    s_LiveMeshes.fetch_add(1);
    field->m_Rows = desc.nbRows;
    field->m_Columns = desc.nbColumns;
    const size_t count = size_t(desc.nbRows) * desc.nbColumns;
    if (!field->m_Samples.allocate(count) || !field->m_Heights.allocate(count))
    {
        field->releaseReference();
        m_Foundation.error(PxErrorCode::eOUT_OF_MEMORY, __FILE__, __LINE__,
                           "PxPhysics::createHeightField: the samples cannot be allocated");
        return nullptr;
    }
    const uint8_t* at = static_cast<const uint8_t*>(desc.samples.data);
    // Starting inverted lets the first sample set both bounds; a valid description has at least
    // four samples.
    int16_t low = INT16_MAX, high = INT16_MIN;
    for (size_t i = 0; i < count; ++i, at += desc.samples.stride)
    {
        PxHeightFieldSample& sample = field->m_Samples[i];
        std::memcpy(&sample, at, sizeof(sample));
        // Samples come row by row, while Bullet's field wants its width, here the rows, to vary
        // fastest, so m_Heights is the transpose of m_Samples. With 3 rows and 4 columns, sample 6
        // is row 1, column 2 and goes to height 2 * 3 + 1 = 7.
        const size_t row = i / desc.nbColumns, column = i % desc.nbColumns;
        field->m_Heights[column * desc.nbRows + row] = sample.height;
        low = std::min(low, sample.height);
        high = std::max(high, sample.height);
    }
    field->m_Low = low;
    field->m_High = high;
    field->m_Thickness = desc.thickness;
    field->m_ConvexEdgeThreshold = desc.convexEdgeThreshold;
    return field;
}

// Overwrites a rectangle in both m_Samples and its transpose m_Heights, which must stay in step.
// Cells outside the field are skipped; a rectangle wholly outside writes no sample and still
// returns true. Heights change in place, so Bullet shapes already built on them read the new
// values.
bool PxHeightField::modifySamples(int32_t startColumn, int32_t startRow, const PxHeightFieldDesc& subfield,
                                  bool shrinkBounds)
{
    if (subfield.format != PxHeightFieldFormat::eS16_TM || subfield.samples.data == nullptr ||
        subfield.samples.stride < sizeof(PxHeightFieldSample) ||
        uint64_t(subfield.nbRows) * subfield.nbColumns > (uint64_t(1) << 28))
        return false;
    const uint8_t* base = static_cast<const uint8_t*>(subfield.samples.data);
    for (uint32_t r = 0; r < subfield.nbRows; ++r)
    {
        // Widened to 64 bits so that a negative start compares correctly. With startRow = -1, r =
        // 0 falls outside and r = 1 writes row 0.
        const int64_t row = int64_t(startRow) + r;
        if (row < 0 || row >= int64_t(m_Rows))
            continue;
        for (uint32_t c = 0; c < subfield.nbColumns; ++c)
        {
            const int64_t column = int64_t(startColumn) + c;
            if (column < 0 || column >= int64_t(m_Columns))
                continue;
            PxHeightFieldSample sample;
            // The source offset uses the subfield's own r and c, so skipped cells do not shift the
            // ones after them.
            std::memcpy(&sample, base + (size_t(r) * subfield.nbColumns + c) * subfield.samples.stride, sizeof(sample));
            m_Samples[size_t(row) * m_Columns + size_t(column)] = sample;
            m_Heights[size_t(column) * m_Rows + size_t(row)] = sample.height;
        }
    }
    // Shrinking scans the whole field, since an old extreme may have been overwritten. If the
    // bounds are -5 to 20 and the only 20 becomes 3, the scan finds the new top, while the other
    // branch keeps 20.
    int16_t low = INT16_MAX, high = INT16_MIN;
    if (shrinkBounds)
        for (int16_t h : m_Heights)
        {
            low = std::min(low, h);
            high = std::max(high, h);
        }
    else
    {
        // From the old bounds this branch can only widen, so they may be looser than the samples
        // but still enclose them.
        low = m_Low;
        high = m_High;
        for (uint32_t r = 0; r < subfield.nbRows; ++r)
            for (uint32_t c = 0; c < subfield.nbColumns; ++c)
            {
                const int64_t row = int64_t(startRow) + r, column = int64_t(startColumn) + c;
                if (row < 0 || row >= int64_t(m_Rows) || column < 0 || column >= int64_t(m_Columns))
                    continue;
                const int16_t h = m_Heights[size_t(column) * m_Rows + size_t(row)];
                low = std::min(low, h);
                high = std::max(high, h);
            }
    }
    m_Low = low;
    m_High = high;
    return true;
}

uint32_t PxPhysics::getLiveMeshCount()
{
    return uint32_t(s_LiveMeshes.load());
}

// Takes one reference on the geometry's mesh; other types hold nothing. The pointer must be set,
// as it is not checked here. Each hold needs one DropMeshes on the same mesh, or it leaks or dies
// early.
void PxShape::HoldMeshes(const PxGeometry& geometry)
{
    if (geometry.type == PxGeometryType::eTRIANGLEMESH)
        geometry.triangleMesh->acquireReference();
    else if (geometry.type == PxGeometryType::eCONVEXMESH)
        geometry.convexMesh->acquireReference();
    else if (geometry.type == PxGeometryType::eHEIGHTFIELD)
        geometry.heightField->acquireReference();
}

// Gives back what HoldMeshes took and passes over a null mesh. The last drop deletes the mesh.
void PxShape::DropMeshes(const PxGeometry& geometry)
{
    if (geometry.type == PxGeometryType::eTRIANGLEMESH && geometry.triangleMesh != nullptr)
        geometry.triangleMesh->releaseReference();
    else if (geometry.type == PxGeometryType::eCONVEXMESH && geometry.convexMesh != nullptr)
        geometry.convexMesh->releaseReference();
    else if (geometry.type == PxGeometryType::eHEIGHTFIELD && geometry.heightField != nullptr)
        geometry.heightField->releaseReference();
}

// ---- cooking

PxCooking* PxCreateCooking(uint32_t version, PxFoundation& foundation, const PxCookingParams& params)
{
    // Only an exact match is accepted; on success the caller owns the result and ends it with
    // release.
    if (version != PX_PHYSICS_VERSION)
    {
        foundation.error(PxErrorCode::eINVALID_PARAMETER, __FILE__, __LINE__,
                         "Wrong version: cooking version is 0x%08x, tried to create 0x%08x", PX_PHYSICS_VERSION,
                         version);
        return nullptr;
    }
    return new PxCooking(foundation, params);
}

void PxCooking::release()
{
    delete this;
}

// Checks the whole description before the first write, so a refused mesh leaves the stream
// untouched.
bool PxCooking::cookTriangleMesh(const PxTriangleMeshDesc& desc, PxOutputStream& stream) const
{
    std::vector<PxVec3> points;
    const bool sixteen = (desc.flags & PxMeshFlag::e16_BIT_INDICES) != 0;
    // Sets the smallest stride allowed below: 6 bytes for three 16-bit indices, 12 for three
    // 32-bit ones.
    const uint32_t indexSize = sixteen ? 2 : 4;
    if (!ReadPoints(desc.points, points) || desc.triangles.data == nullptr || desc.triangles.count == 0 ||
        desc.triangles.stride < 3 * indexSize)
    {
        m_Foundation.error(PxErrorCode::eINVALID_PARAMETER, __FILE__, __LINE__,
                           "PxCooking::cookTriangleMesh: user-provided triangle mesh descriptor is invalid!");
        return false;
    }
    const bool flip = (desc.flags & PxMeshFlag::eFLIPNORMALS) != 0;
    std::vector<uint32_t> triangles, remap;
    const uint8_t* at = static_cast<const uint8_t*>(desc.triangles.data);
    for (uint32_t t = 0; t < desc.triangles.count; ++t, at += desc.triangles.stride)
    {
        uint32_t index[3];
        for (int k = 0; k < 3; ++k)
        {
            if (sixteen)
            {
                uint16_t value;
                std::memcpy(&value, at + k * 2, 2);
                index[k] = value;
            }
            else
                std::memcpy(&index[k], at + k * 4, 4);
            // Must come before the point lookups below, which use the index unchecked.
            if (index[k] >= points.size())
            {
                m_Foundation.error(PxErrorCode::eINVALID_PARAMETER, __FILE__, __LINE__,
                                   "PxCooking::cookTriangleMesh: triangle %u names vertex %u of %u", t, index[k],
                                   uint32_t(points.size()));
                return false;
            }
        }
        // Repeated indices are dropped here; the area test below catches distinct vertices that
        // coincide or lie on one line. If triangle 1 of 0, 1, 2 is dropped, remap holds 0, 2.
        if (index[0] == index[1] || index[1] == index[2] || index[0] == index[2])
            continue;
        const PxVec3 e1 = points[index[1]] - points[index[0]], e2 = points[index[2]] - points[index[0]];
        if (!(e1.cross(e2).magnitudeSquared() > 0.0f))
            continue;
        // Swapping two corners reverses the winding and with it the face normal.
        if (flip)
            std::swap(index[1], index[2]);
        triangles.insert(triangles.end(), index, index + 3);
        remap.push_back(t);
    }
    if (remap.empty())
    {
        m_Foundation.error(PxErrorCode::eINVALID_PARAMETER, __FILE__, __LINE__,
                           "PxCooking::cookTriangleMesh: every triangle is degenerate");
        return false;
    }
    // createTriangleMesh reads in this same order, so the two must change together. Vertices no
    // kept triangle uses are written too, so the indices stay valid without renumbering.
    WriteWord(stream, kTriangleMagic);
    WriteWord(stream, kCookedVersion);
    WriteWord(stream, m_Params.targetPlatform);
    WriteWord(stream, uint32_t(points.size()));
    WriteWord(stream, uint32_t(remap.size()));
    stream.write(points.data(), uint32_t(points.size() * sizeof(PxVec3)));
    stream.write(triangles.data(), uint32_t(triangles.size() * 4));
    stream.write(remap.data(), uint32_t(remap.size() * 4));
    return true;
}

// Accepts only descriptions that ask for a computed hull. Just the hull's corners are written; the
// functions that need faces compute the hull again from them.
bool PxCooking::cookConvexMesh(const PxConvexMeshDesc& desc, PxOutputStream& stream) const
{
    std::vector<PxVec3> points;
    if (!ReadPoints(desc.points, points) || (desc.flags & PxConvexFlag::eCOMPUTE_CONVEX) == 0)
    {
        m_Foundation.error(PxErrorCode::eINVALID_PARAMETER, __FILE__, __LINE__,
                           "PxCooking::cookConvexMesh: user-provided convex mesh descriptor is invalid!");
        return false;
    }
    btConvexHullComputer full, reduced;
    float volume;
    btVector3 centre;
    btMatrix3x3 covariance;
    // A hull of more vertices than the limit is reduced to its most extreme ones, not refused.
    const int limit = std::max<int>(desc.vertexLimit, 4);
    if (!ComputeHull(points, full) || (full.vertices.size() > limit && !ReduceHull(full, limit, reduced)))
        return false;
    // The same test as above, so reduced is picked just when it was filled.
    const btConvexHullComputer& hull = full.vertices.size() > limit ? reduced : full;
    // Called for its verdict: a hull too thin to have a volume is refused, and the computed values
    // are not stored.
    if (!HullIntegrals(hull, volume, centre, covariance))
        return false;
    // Without the flag zero is written, for which MakeBulletShape uses its small fixed margin.
    const float inflation = (desc.flags & PxConvexFlag::eINFLATE_CONVEX) != 0 ? m_Params.skinWidth : 0.0f;
    WriteWord(stream, kConvexMagic);
    WriteWord(stream, kCookedVersion);
    WriteWord(stream, m_Params.targetPlatform);
    WriteWord(stream, uint32_t(hull.vertices.size()));
    stream.write(&inflation, 4);
    for (int i = 0; i < hull.vertices.size(); ++i)
    {
        const float p[3] = {float(hull.vertices[i].x()), float(hull.vertices[i].y()), float(hull.vertices[i].z())};
        stream.write(p, sizeof(p));
    }
    return true;
}

// ---- reading cooked meshes

namespace
{
// Leaves the stream at the first word after the header. The platform word is read to step past it
// and accepted whatever its value.
bool ReadHeader(PxInputStream& stream, uint32_t magic)
{
    uint32_t word = 0, version = 0, platform = 0;
    return ReadWord(stream, word) && word == magic && ReadWord(stream, version) && version == kCookedVersion &&
           ReadWord(stream, platform);
}
} // namespace

PxTriangleMesh* PxPhysics::createTriangleMesh(PxInputStream& stream)
{
    uint32_t vertexCount = 0, triangleCount = 0;
    std::vector<PxVec3> vertices;
    std::vector<uint32_t> triangles, remap;
    // The counts are tested before anything is read by them. The cap on triangleCount keeps its
    // product with 3 within 32 bits: 0x55555556 triangles would wrap to 2 indices.
    bool sound = ReadHeader(stream, kTriangleMagic) && ReadWord(stream, vertexCount) &&
                 ReadWord(stream, triangleCount) && vertexCount > 0 && triangleCount > 0 &&
                 triangleCount <= 0xFFFFFFFFu / 3 && ReadArray(stream, vertexCount, vertices) && AllFinite(vertices) &&
                 ReadArray(stream, triangleCount * 3, triangles) && ReadArray(stream, triangleCount, remap);
    // Bullet follows the indices without checking them, so one past the vertices would read
    // outside the array.
    sound = sound && std::all_of(triangles.begin(), triangles.end(), [&](uint32_t i) { return i < vertexCount; });
    if (!sound)
    {
        m_Foundation.error(PxErrorCode::eINVALID_PARAMETER, __FILE__, __LINE__,
                           "PxPhysics::createTriangleMesh: the cooked data is not a triangle mesh");
        return nullptr;
    }
    PxTriangleMesh* mesh = new PxTriangleMesh();
    s_LiveMeshes.fetch_add(1);
    // The vectors must be in the mesh before their addresses are taken below, as Bullet reads them
    // in place while the tree lives.
    mesh->m_Vertices.swap(vertices);
    mesh->m_Triangles.swap(triangles);
    mesh->m_Remap.swap(remap);
    TriangleTree* tree = new TriangleTree();
    btIndexedMesh part;
    part.m_numTriangles = int(mesh->getNbTriangles());
    part.m_triangleIndexBase = reinterpret_cast<const unsigned char*>(mesh->m_Triangles.data());
    part.m_triangleIndexStride = 12;
    part.m_numVertices = int(mesh->getNbVertices());
    part.m_vertexBase = reinterpret_cast<const unsigned char*>(mesh->m_Vertices.data());
    part.m_vertexStride = sizeof(PxVec3);
    part.m_indexType = PHY_INTEGER;
    part.m_vertexType = PHY_FLOAT;
    tree->arrays.addIndexedMesh(part, PHY_INTEGER);
    // The flags ask for quantized boxes and for the tree to be built now, so shapes made later
    // share it.
    tree->tree = new btBvhTriangleMeshShape(&tree->arrays, true, true);
    mesh->m_Bullet = tree;
    return mesh;
}

// Keeps the vertices as the stream gives them; the hull computed here only shows that they enclose
// a volume and is then dropped.
PxConvexMesh* PxPhysics::createConvexMesh(PxInputStream& stream)
{
    uint32_t vertexCount = 0;
    float inflation = 0.0f;
    std::vector<PxVec3> vertices;
    const bool sound = ReadHeader(stream, kConvexMagic) && ReadWord(stream, vertexCount) && vertexCount >= 4 &&
                       vertexCount <= 256 && stream.read(&inflation, 4) == 4 && std::isfinite(inflation) &&
                       inflation >= 0.0f && ReadArray(stream, vertexCount, vertices) && AllFinite(vertices);
    btConvexHullComputer hull;
    if (!sound || !ComputeHull(vertices, hull))
    {
        m_Foundation.error(PxErrorCode::eINVALID_PARAMETER, __FILE__, __LINE__,
                           "PxPhysics::createConvexMesh: the cooked data is not a convex mesh");
        return nullptr;
    }
    PxConvexMesh* mesh = new PxConvexMesh();
    s_LiveMeshes.fetch_add(1);
    mesh->m_Vertices.swap(vertices);
    mesh->m_Inflation = inflation;
    return mesh;
}

// ---- what scenes and actors need

void MeshAccess::ScaledVertices(const PxGeometry& g, std::vector<PxVec3>& out)
{
    // Emptied first, so a null mesh or another geometry type leaves no points.
    out.clear();
    if (g.type == PxGeometryType::eTRIANGLEMESH && g.triangleMesh != nullptr)
        for (uint32_t i = 0; i < g.triangleMesh->getNbVertices(); ++i)
            out.push_back(Scaled(g.triangleMesh->getVertices()[i], g.scale));
    else if (g.type == PxGeometryType::eCONVEXMESH && g.convexMesh != nullptr)
        for (uint32_t i = 0; i < g.convexMesh->getNbVertices(); ++i)
            out.push_back(Scaled(g.convexMesh->getVertices()[i], g.scale));
    else if (g.type == PxGeometryType::eHEIGHTFIELD && g.heightField != nullptr)
    {
        // The corners of the field's box are enough for its bounds.
        const PxHeightField& f = *g.heightField;
        // n samples span n - 1 cells: 5 rows at rowScale 2 reach x = 8. Sample (0, 0) lies at x =
        // z = 0, so these corners are in the shape's frame and need no ShapeOffset.
        const float x = float(f.getNbRows() - 1) * g.rowScale, z = float(f.getNbColumns() - 1) * g.columnScale;
        for (float y : {float(f.getMinHeight()) * g.heightScale, float(f.getMaxHeight()) * g.heightScale})
            for (const PxVec3& p : {PxVec3(0, y, 0), PxVec3(x, y, 0), PxVec3(0, y, z), PxVec3(x, y, z)})
                out.push_back(p);
    }
}

// The mesh pointer must be set for the three mesh types. Shapes of triangle meshes and fields
// point into the mesh's data, so the mesh must outlive them; a hull has its own copy of the
// points.
btCollisionShape* MeshAccess::MakeBulletShape(const PxGeometry& g)
{
    if (g.type == PxGeometryType::eTRIANGLEMESH)
    {
        auto* tree = static_cast<TriangleTree*>(g.triangleMesh->m_Bullet);
        return new btScaledBvhTriangleMeshShape(tree->tree,
                                                btVector3(g.scale.scale.x, g.scale.scale.y, g.scale.scale.z));
    }
    if (g.type == PxGeometryType::eHEIGHTFIELD)
    {
        const PxHeightField& f = *g.heightField;
        // Rows are the width along x, columns the length along z, and the 1 before false makes y
        // the up axis. Heights and bounds go in as raw sample units; setLocalScaling applies
        // heightScale, so giving it here too would apply it twice.
        auto* field = new btHeightfieldTerrainShape(int(f.m_Rows), int(f.m_Columns), f.m_Heights.data(), 1.0f,
                                                    float(f.m_Low), float(f.m_High), 1, false);
        field->setLocalScaling(btVector3(g.rowScale, g.heightScale, g.columnScale));
        return field;
    }
    if (g.type == PxGeometryType::eCONVEXMESH)
    {
        std::vector<PxVec3> points;
        ScaledVertices(g, points);
        auto* hull = new btConvexHullShape();
        // The false puts off the bounds update for each point, so recalcLocalAabb must follow once
        // all are in.
        for (const PxVec3& p : points)
            hull->addPoint(btVector3(p.x, p.y, p.z), false);
        hull->recalcLocalAabb();
        // Bullet's hull collides grown by its margin: the inflation distance, or a hair without one.
        const float inflation = g.convexMesh->getInflation();
        hull->setMargin(inflation > 0.0f ? inflation : 0.001f);
        return hull;
    }
    return nullptr;
}

PxTransform MeshAccess::ShapeOffset(const PxGeometry& g)
{
    if (g.type != PxGeometryType::eHEIGHTFIELD || g.heightField == nullptr)
        return PxTransform();
    // Bullet centres a height field on its box; the kit's has sample (0, 0) at height 0 on its origin.
    const PxHeightField& f = *g.heightField;
    // With 5 rows at rowScale 2, x is 0.5 * 4 * 2 = 4; with heights -10 to 30 at heightScale 0.1,
    // y is 0.5 * 20 * 0.1 = 1. The offset fits a Bullet shape only if both were made from the same
    // m_Low and m_High.
    return PxTransform(PxVec3(0.5f * float(f.m_Rows - 1) * g.rowScale,
                              0.5f * (float(f.m_Low) + float(f.m_High)) * g.heightScale,
                              0.5f * float(f.m_Columns - 1) * g.columnScale));
}

bool MeshAccess::ConvexMassProperties(const PxGeometry& g, float& volume, PxTransform& principalFrame,
                                      PxVec3& unitInertia)
{
    if (g.type != PxGeometryType::eCONVEXMESH || g.convexMesh == nullptr)
        return false;
    std::vector<PxVec3> points;
    // Scaling comes before the hull, so volume, centre and inertia are already those of the scaled
    // solid.
    ScaledVertices(g, points);
    btConvexHullComputer hull;
    btVector3 centre;
    btMatrix3x3 covariance;
    if (!ComputeHull(points, hull) || !HullIntegrals(hull, volume, centre, covariance))
        return false;
    // Inertia per unit mass from the covariance: trace(C) I - C, over the volume.
    const btScalar trace = covariance[0][0] + covariance[1][1] + covariance[2][2];
    btMatrix3x3 inertia;
    // A unit cube has 1/12 on the covariance diagonal and a trace of 1/4, which gives 1/6 about
    // each axis.
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            inertia[i][j] = ((i == j ? trace : 0) - covariance[i][j]) / btScalar(volume);
    btMatrix3x3 axes;
    axes.setIdentity();
    // Makes inertia diagonal in place and gathers the rotation in axes, so the diagonal holds the
    // principal moments only after this call. It takes at most 32 steps.
    inertia.diagonalize(axes, btScalar(1e-9), 32);
    btQuaternion q;
    axes.getRotation(q);
    principalFrame = PxTransform(PxVec3(float(centre.x()), float(centre.y()), float(centre.z())),
                                 PxQuat(float(q.x()), float(q.y()), float(q.z()), float(q.w())));
    unitInertia = PxVec3(float(inertia[0][0]), float(inertia[1][1]), float(inertia[2][2]));
    return true;
}

bool MeshAccess::TriangleAt(const PxGeometry& g, const PxTransform& pose, uint32_t triangle, PxVec3 out[3])
{
    if (g.type != PxGeometryType::eTRIANGLEMESH || g.triangleMesh == nullptr ||
        triangle >= g.triangleMesh->getNbTriangles())
        return false;
    // The index counts the triangles kept by cooking, not those of the source mesh; m_Remap links
    // the two.
    const uint32_t* index = g.triangleMesh->getTriangles() + 3 * triangle;
    // Scale first, then pose; the other way round would stretch the mesh along the world's axes.
    for (int k = 0; k < 3; ++k)
        out[k] = pose.transform(Scaled(g.triangleMesh->getVertices()[index[k]], g.scale));
    return true;
}
} // namespace physx
