// The 2D solver's shape routines on points decoded from the input, as stored colliders hand them
// over: polygon validation and hulls, capsules from end caps, open and looped chains with their
// child edges, ray casts, and the manifolds and segment distances between what was built.
#include <cmath>
#include <cstring>

#include "Runtime/Physics2D/Solver/b2Collision.h"
#include "Runtime/Physics2D/Solver/b2Shape.h"
#include "Tests/Fuzz/FuzzSolverQueries.h"
#include "Tests/Fuzz/FuzzSupport.h"

namespace
{
// More than the 8 vertices a polygon may have, so validation and hull building also meet counts of
// 9 to 12.
constexpr int kMaxPoints = 12;

// Any four bytes are accepted as they are, so the value may be infinite, not a number or denormal.
// The copy through memcpy keeps the bit pattern without breaking the aliasing rules.
float ReadFloat(fuzz::Input& input)
{
    uint8_t bytes[4];
    for (uint8_t& b : bytes)
        b = input.Byte();
    float value;
    std::memcpy(&value, bytes, sizeof(value));
    return value;
}

b2Vec2 ReadPoint(fuzz::Input& input)
{
    // x is read in a statement of its own: the order in which call arguments are evaluated is
    // unspecified, and two reads in one call could swap the coordinates.
    const float x = ReadFloat(input);
    return b2Vec2(x, ReadFloat(input));
}

// Within this every product the routines form stays finite.
bool Modest(const b2Vec2& p)
{
    // Comparisons with a value that is not a number are false, so this turns those away along with
    // infinities.
    return std::fabs(p.x) < 1e4f && std::fabs(p.y) < 1e4f;
}

b2Transform At(const b2Vec2& position, float angle)
{
    b2Transform xf;
    xf.Set(position, angle);
    return xf;
}

void Check(bool condition)
{
    if (!condition)
        __builtin_trap();
}

// Only the first count points are filled in; whoever indexes points must test count first.
struct Decoded
{
    b2Vec2 points[kMaxPoints];
    int32_t count;
    float radius;
    b2Transform xf;
    b2RayCastInput ray;
};

// The order of reads is the input format, and WriteCase writes the same order: a change to one
// needs the same change in the other, or the seeds decode to other shapes.
Decoded Decode(fuzz::Input& input)
{
    Decoded d;
    // Folds the byte into 0 to 12: 200 % 13 gives 5 points.
    d.count = input.Byte() % (kMaxPoints + 1);
    for (int32_t i = 0; i < d.count; ++i)
        d.points[i] = ReadPoint(input);
    d.radius = ReadFloat(input);
    const b2Vec2 position = ReadPoint(input);
    d.xf.Set(position, ReadFloat(input));
    d.ray.p1 = ReadPoint(input);
    d.ray.p2 = ReadPoint(input);
    d.ray.maxFraction = ReadFloat(input);
    return d;
}

// Runs the queries common to the shapes on every child, then on the whole shape. The results are
// dropped: what counts is that the calls end cleanly on these numbers.
void Exercise(const b2Shape& shape, const Decoded& d)
{
    for (int32_t child = 0; child < shape.GetChildCount(); ++child)
    {
        b2AABB box;
        shape.ComputeAABB(&box, d.xf, child, true);
        b2RayCastOutput output;
        shape.RayCast(&output, d.ray, d.xf, child);
    }
    shape.TestPoint(d.xf, d.ray.p1);
    b2MassData mass;
    shape.ComputeMass(&mass, 1.0f);
}

// Writes one input in the layout Decode reads. At most kMaxPoints points fit: a count of 13 would
// be folded to 0 and the points read as the fields after them.
void WriteCase(const std::string& folder, const std::string& name, const std::vector<b2Vec2>& points, float radius)
{
    fuzz::Bytes bytes;
    bytes.push_back(uint8_t(points.size()));
    for (const b2Vec2& p : points)
    {
        fuzz::Append(bytes, p.x);
        fuzz::Append(bytes, p.y);
    }
    // After the radius come the position (0.5, 1), the angle 0.3, the ray from (-3, 0.2) to (3,
    // 0.4) and its largest fraction, 1.
    const float tail[] = {radius, 0.5f, 1.0f, 0.3f, -3.0f, 0.2f, 3.0f, 0.4f, 1.0f};
    for (const float f : tail)
        fuzz::Append(bytes, f);
    fuzz::WriteSeed(folder, name, bytes);
}

// The shapes of the 2D scene seed: the ground box, the offset circle, the horizontal capsule's
// caps, an edge path and a polygon path.
void WriteSeeds(const std::string& folder)
{
    WriteCase(folder, "ground-box", {b2Vec2(-5, -0.5f), b2Vec2(5, -0.5f), b2Vec2(5, 0.5f), b2Vec2(-5, 0.5f)}, 0.01f);
    WriteCase(folder, "circle", {b2Vec2(0, 0.5f)}, 0.5f);
    WriteCase(folder, "capsule", {b2Vec2(-0.25f, 0), b2Vec2(0.25f, 0), b2Vec2(0, 0.25f)}, 0.25f);
    WriteCase(folder, "edge-path", {b2Vec2(-3, 0), b2Vec2(-1, -0.5f), b2Vec2(1, -0.5f), b2Vec2(3, 0.5f)}, 0.01f);
    WriteCase(folder, "thick-edge-path", {b2Vec2(-2, 0), b2Vec2(0, 1), b2Vec2(2, 0)}, 0.3f);
    WriteCase(folder, "polygon-path",
              {b2Vec2(0, 0), b2Vec2(1, 0.2f), b2Vec2(1.5f, 1), b2Vec2(0.8f, 1.8f), b2Vec2(-0.2f, 1.4f)}, 0.01f);
    // Three points on one line enclose no area, so no proper hull comes of them.
    WriteCase(folder, "collinear", {b2Vec2(0, 0), b2Vec2(1, 0), b2Vec2(2, 0)}, 0.01f);
    WriteCase(folder, "capsule-coincident-caps", {b2Vec2(0.5f, 0.5f), b2Vec2(0.5f, 0.5f), b2Vec2(0, 0.3f)}, 0.3f);
    // Two pairs of points 0.001 apart: four points by count, but hardly more than two places.
    WriteCase(folder, "welded", {b2Vec2(0, 0), b2Vec2(0.001f, 0), b2Vec2(1, 1), b2Vec2(1.001f, 1)}, 0.01f);
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    fuzz::HandleSeedWriting(*argc, *argv, &WriteSeeds);
    fuzz::StartRuntime();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::Input input(data, size);
    const Decoded d = Decode(input);
    // Covers the radius and the points only; the pose and the ray's start are judged later, by
    // placed. The stricter checks on results wait for these flags, as huge or non-finite input can
    // give answers that are not numbers.
    bool modest = std::isfinite(d.radius) && std::fabs(d.radius) < 1e4f;
    for (int32_t i = 0; i < d.count; ++i)
        modest = modest && Modest(d.points[i]);

    b2CircleShape circle;
    circle.m_radius = std::fabs(d.radius);
    circle.m_p = d.count > 0 ? d.points[0] : b2Vec2(0.0f, 0.0f);
    Exercise(circle, d);

    // Polygon: what validates builds a hull of 3 to 8 vertices whose centroid is a number.
    b2PolygonShape polygon;
    const bool valid = b2PolygonShape::Validate(d.points, d.count);
    // Set runs on refused points as well, and the vertex count must hold even then; only the
    // centroid check depends on valid.
    polygon.Set(d.points, d.count);
    Check(polygon.m_count >= 3 && polygon.m_count <= b2_maxPolygonVertices);
    if (valid && modest)
        Check(polygon.m_centroid.IsValid());
    Exercise(polygon, d);

    b2CapsuleShape capsule;
    // The count is tested first, so points that Decode left unfilled are not read.
    const bool capsuleMade = d.count >= 3 && capsule.SetByEndCaps(d.radius, d.points[0], d.points[1], d.points[2]);
    if (capsuleMade)
        Exercise(capsule, d);

    // Chains, open and looped, thin and thick; every child edge and one past the end.
    b2ChainShape chain;
    // One chain object takes both forms in turn, so the loop is created over whatever the open
    // chain left. It also stays in use for the queries at the end.
    for (int form = 0; form < 2; ++form)
    {
        const bool made = form == 0 ? chain.CreateChain(d.points, d.count) : chain.CreateLoop(d.points, d.count);
        if (!made)
            continue;
        // Gives the open chain neighbours beyond its two ends, the last point before the first and
        // the first after the last.
        if (form == 0 && d.count > 3)
        {
            chain.SetPrevVertex(d.points[d.count - 1]);
            chain.SetNextVertex(d.points[0]);
        }
        for (const float radius : {b2_polygonRadius, std::fabs(d.radius)})
        {
            chain.m_radius = radius;
            Exercise(chain, d);
        }
        // Undoes the decoded radius, so the child edges and the later chain queries start from the
        // thin one.
        chain.m_radius = b2_polygonRadius;
        for (int32_t child = 0; child <= chain.GetChildCount(); ++child)
        {
            b2EdgeShape edge;
            chain.GetChildEdge(&edge, child);
            Exercise(edge, d);
            b2Manifold manifold;
            b2CollideEdgeAndCircle(&manifold, &edge, d.xf, &circle, At(b2Vec2(0.0f, 0.0f), 0.0f));
            Check(manifold.pointCount >= 0 && manifold.pointCount <= 1);
            b2TestOverlap(&edge, 0, &polygon, 0, d.xf, d.xf);
        }
    }

    b2Manifold manifold;
    b2CollidePolygonAndCircle(&manifold, &polygon, d.xf, &circle, d.xf, false);
    b2PolygonShape box;
    box.SetAsBox(1.0f, 0.5f);
    b2CollidePolygons(&manifold, &polygon, d.xf, &box, At(d.ray.p1, 0.3f));
    Check(manifold.pointCount >= 0 && manifold.pointCount <= b2_maxManifoldPoints);
    // A manifold without points has nothing to place in the world. The poses and radii must be
    // those of the pair just collided, polygon first.
    if (manifold.pointCount > 0)
    {
        b2WorldManifold world;
        world.Initialize(&manifold, d.xf, polygon.m_radius, At(d.ray.p1, 0.3f), box.m_radius);
    }

    // Two segments, points 0 to 1 and 2 to 3, need four decoded points.
    if (d.count >= 4)
    {
        b2Vec2 onA, onB;
        const float distance = b2DistanceBetweenLines(&onA, &onB, d.points[0], d.points[1], d.points[2], d.points[3]);
        if (modest)
            Check(distance >= 0.0f);
    }

    // Distance, time of impact and contact updates between what was built.
    b2EdgeShape edge;
    // This edge is used below whether or not either chain form was made.
    chain.GetChildEdge(&edge, 0);
    // The rotation is tested as well, because an angle that is infinite or not a number gives a
    // sine and cosine that are not numbers.
    const bool placed = Modest(d.xf.p) && std::isfinite(d.xf.q.s) && std::isfinite(d.xf.q.c) && Modest(d.ray.p1);

    // The capsule's manifolds with every kind, and with a capsule whose caps coincide.
    b2CapsuleShape round;
    // The first point serves as both caps. Requiring capsuleMade also guarantees the three points
    // read here.
    const bool roundMade = capsuleMade && round.SetByEndCaps(d.radius, d.points[0], d.points[0], d.points[2]);
    if (capsuleMade)
    {
        const b2Transform other = At(d.ray.p1, 0.3f);
        // The point count must be in range for any input; the normal must be finite only when
        // there is a point and the numbers are moderate.
        const auto checkCapsuleManifold = [&](const b2Manifold& m)
        {
            Check(m.pointCount >= 0 && m.pointCount <= b2_maxManifoldPoints);
            if (m.pointCount > 0 && modest && placed)
                Check(std::isfinite(m.localNormal.x) && std::isfinite(m.localNormal.y));
        };
        b2CollideCapsules(&manifold, &capsule, d.xf, &capsule, other);
        checkCapsuleManifold(manifold);
        if (roundMade)
        {
            b2CollideCapsules(&manifold, &round, d.xf, &capsule, other);
            checkCapsuleManifold(manifold);
            b2CollideCapsuleAndCircle(&manifold, &round, d.xf, &circle, other);
            checkCapsuleManifold(manifold);
        }
        b2CollideCapsuleAndCircle(&manifold, &capsule, d.xf, &circle, other);
        checkCapsuleManifold(manifold);
        b2CollidePolygonAndCapsule(&manifold, &polygon, other, &capsule, d.xf);
        checkCapsuleManifold(manifold);
        b2CollideEdgeAndCapsule(&manifold, &edge, other, &capsule, d.xf);
        checkCapsuleManifold(manifold);
    }

    // Holds pointers to the local shapes, which must outlive both calls below. At most six of the
    // seven places are filled: polygon, circle, two capsules, edge and chain.
    fuzz::SolverShape built[7];
    int builtCount = 0;
    built[builtCount++] = {&polygon, 0};
    built[builtCount++] = {&circle, 0};
    if (capsuleMade)
        built[builtCount++] = {&capsule, 0};
    if (roundMade)
        built[builtCount++] = {&round, 0};
    built[builtCount++] = {&edge, 0};
    if (chain.GetChildCount() > 0)
        built[builtCount++] = {&chain, chain.GetChildCount() - 1};
    // Runs for every input, with the flag only adding checks on the answers, whereas the world is
    // stepped for moderate shapes alone.
    fuzz::ExerciseSolverQueries(built, builtCount, d.xf, d.ray.p1, modest && placed);
    if (modest && placed)
        fuzz::StepSolverShapes(built, builtCount, d.xf);
    return 0;
}
