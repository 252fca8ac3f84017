// Simplification of sprite outlines to a vertex budget: hull decimation (mode 1) and farthest-point
// refinement (every other mode).
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "Runtime/Meshes/Geometry/SpriteMeshGenerator.h"

namespace
{
typedef SpriteMeshGenerator::vertex Vertex;

float Cross(const Vector2f& a, const Vector2f& b)
{
    // Positive when b is turned from a in the direction from +x towards +y; the convexity and cost
    // signs below build on this.
    return a.x * b.y - a.y * b.x;
}

Vector2f Sub(const Vector2f& a, const Vector2f& b)
{
    return Vector2f(a.x - b.x, a.y - b.y);
}

// Doubled signed area of the triangle (a, b, d).
float Area2(const Vector2f& a, const Vector2f& b, const Vector2f& d)
{
    return Cross(Sub(b, a), Sub(d, a));
}

// Same sign and at most 10 representable floats apart (so -0 is within reach of 0).
bool WithinTenUlps(float a, float b)
{
    // Among floats of one sign, consecutive bit patterns are consecutive values, so the integer
    // difference counts the steps between them. Around 1 ten steps are about 1e-6, around 0 only
    // about 1e-44.
    int32_t ia, ib;
    std::memcpy(&ia, &a, sizeof(ia));
    std::memcpy(&ib, &b, sizeof(ib));
    // Bit patterns of opposite sign are far apart even for 0 and -0, so only plain equality can
    // match them.
    if ((ia < 0) != (ib < 0))
        return a == b;
    return std::llabs(int64_t(ia) - int64_t(ib)) <= 10;
}

float DistanceToSegment(const Vector2f& p, const Vector2f& a, const Vector2f& b)
{
    const Vector2f ab = Sub(b, a);
    const Vector2f ap = Sub(p, a);
    const float lengthSq = ab.x * ab.x + ab.y * ab.y;
    float t = lengthSq > 0 ? (ap.x * ab.x + ap.y * ab.y) / lengthSq : 0;
    t = std::clamp(t, 0.0F, 1.0F);
    const float dx = ap.x - ab.x * t;
    const float dy = ap.y - ab.y * t;
    return std::sqrt(dx * dx + dy * dy);
}

int Wrap(int i, int n)
{
    // The second modulo handles negative indices: for i = -1 and n = 5 the steps give -1, 4, 4. n
    // must not be 0.
    return ((i % n) + n) % n;
}
} // namespace

SpriteMeshGenerator::path_segment::path_segment(const std::vector<vertex>& vertices, int inFirst, int inLast)
    : first(inFirst), last(inLast), farthest(-1), span(0)
{
    max_distance(vertices);
}

void SpriteMeshGenerator::path_segment::max_distance(const std::vector<vertex>& vertices)
{
    farthest = -1;
    span = 0;
    if (first == last)
        return;
    const int n = int(vertices.size());
    const Vector2f& a = vertices[size_t(first)].position;
    const Vector2f& b = vertices[size_t(last)].position;
    // The first vertex has distance 0 and later ties win. A segment with a vertex between its ends
    // therefore does not report its own first vertex, even when all of them lie on the chord, and
    // splitting it makes progress.
    float best = -1;
    for (int i = first; i != last; i = (i + 1) % n)
    {
        const float d = DistanceToSegment(vertices[size_t(i)].position, a, b);
        if (d >= best)
        {
            best = d;
            farthest = i;
        }
        ++span;
    }
}

int SpriteMeshGenerator::path::find_max_distance(int index) const
{
    const int n = int(vertices.size());
    if (n == 0)
        return -1;
    const Vector2f& c = vertices[size_t(index)].position;
    int best = 0;
    float bestDistance = -1;
    for (int i = 0; i < n; ++i)
    {
        const Vector2f d = Sub(vertices[size_t(i)].position, c);
        const float distance = std::sqrt(d.x * d.x + d.y * d.y);
        // Ties go to the later vertex. On a square, index 0 finds the opposite corner, index 2.
        if (distance >= bestDistance)
        {
            bestDistance = distance;
            best = i;
        }
    }
    return best;
}

void SpriteMeshGenerator::path::inf(int i)
{
    const int n = int(vertices.size());
    if (n < 3)
        return;
    const Vector2f& p = vertices[size_t(Wrap(i - 1, n))].position;
    const Vector2f& c = vertices[size_t(i)].position;
    const Vector2f& nx = vertices[size_t(Wrap(i + 1, n))].position;
    // On a positive outline a negative value means c lies on the solid's side of the line from p
    // to nx, which is a notch. For (0, 0), (2, 1), (4, 0) it is -4 and convexity becomes 1; an
    // outward corner gets -1.
    const float cr = Cross(Sub(c, p), Sub(nx, p));
    // Collinear vertices are settled by the direction from p to nx, so opposite directions give
    // opposite answers.
    const bool convex = cr < 0 || (cr == 0 && (nx.y > p.y || (nx.y == p.y && nx.x < p.x)));
    vertices[size_t(i)].convexity = convex ? 1 : -1;
}

void SpriteMeshGenerator::path::cve_cost(int i)
{
    const int n = int(vertices.size());
    if (n < 3)
        return;
    const Vector2f& p = vertices[size_t(Wrap(i - 1, n))].position;
    const Vector2f& c = vertices[size_t(i)].position;
    const Vector2f& nx = vertices[size_t(Wrap(i + 1, n))].position;
    // Dropping a notch adds its triangle to the shape, and the cost is twice that area. The notch
    // (0, 0), (2, 1), (4, 0) costs 4. Its neighbours stay where they are, hence the zero offset.
    const float v = Cross(Sub(nx, p), Sub(c, p));
    vertices[size_t(i)].cost = v >= 0 ? v : -1;
    vertices[size_t(i)].offset = 0;
}

void SpriteMeshGenerator::path::cvx_cost(int i)
{
    // The cost reads two vertices on either side, which are distinct only with at least five.
    const int n = int(vertices.size());
    if (n < 5)
        return;
    vertex& self = vertices[size_t(i)];
    const vertex& vp = vertices[size_t(Wrap(i - 1, n))];
    const vertex& vn = vertices[size_t(Wrap(i + 1, n))];
    const Vector2f& P = vp.position;
    const Vector2f& C = self.position;
    const Vector2f& N = vn.position;
    const Vector2f& nP = vp.normal;
    const Vector2f& nN = vn.normal;
    auto reject = [&self]()
    {
        self.cost = -1;
        self.offset = 0;
    };

    // Parallel neighbour normals cannot meet through C, opposed ones would fold the outline.
    const float d = nP.x * nN.x + nP.y * nN.y;
    if (d < 0 || WithinTenUlps(d, 0.0F) || WithinTenUlps(d, -0.0F) || WithinTenUlps(d, 1.0F))
        return reject();

    // Move both neighbours out by t along their normals until their edge passes through C.
    const float A = Cross(nN, nP);
    const float B = Cross(Sub(nN, nP), Sub(C, P)) + Cross(nP, Sub(N, P));
    const float K = Cross(Sub(C, P), Sub(N, P));
    float t;
    if (std::fabs(A) >= 1e-5F)
    {
        // A negative discriminant means no shift brings the edge onto C. In the example D is 19.36
        // and its root 4.4.
        const float D = B * B - 4 * A * K;
        if (D < 0)
            return reject();
        const float root = std::sqrt(D);
        const float t1 = (B + root) * (0.5F / A);
        const float t2 = (B - root) * (0.5F / A);
        // Of two positive roots the smaller moves the neighbours least; otherwise the larger is
        // the only one that can point outwards. The example has -3.33 and 1.25, so t is 1.25 and
        // the new edge runs along y = -1, through C.
        if (t1 > 0 && t2 > 0)
            t = t1 < t2 ? t1 : t2;
        else
            t = t1 > t2 ? t1 : t2;
    }
    else
    {
        // Without a quadratic term the equation is B * t = K, which has no usable solution when B
        // vanishes as well.
        if (std::fabs(B) <= 1e-5F)
            return reject();
        t = K / B;
    }
    // A negative t would pull the neighbours into the shape.
    if (t < 0)
        return reject();

    const Vector2f P2(P.x + t * nP.x, P.y + t * nP.y);
    const Vector2f N2(N.x + t * nN.x, N.y + t * nN.y);
    const Vector2f& PP = vertices[size_t(Wrap(i - 2, n))].position;
    const Vector2f& NN = vertices[size_t(Wrap(i + 2, n))].position;
    // The four terms are twice the areas of the triangles gained on both sides of P and of N. In
    // the example the first and third are 2.75 each.
    self.cost = Area2(P2, C, P) + Area2(PP, P2, P) + Area2(C, N2, N) + Area2(N2, NN, N);
    self.offset = t;
}

int SpriteMeshGenerator::path::min_cost() const
{
    int best = -1;
    float bestCost = 0;
    for (size_t i = 0; i < vertices.size(); ++i)
    {
        const vertex& v = vertices[i];
        if (v.cost < 0)
            continue;
        // accumulated holds the cost of earlier removals next to this vertex, so a region that has
        // already changed is picked less readily. Equal costs go to the lowest index.
        const float c = v.cost + v.accumulated;
        if (best < 0 || c < bestCost)
        {
            best = int(i);
            bestCost = c;
        }
    }
    return best;
}

bool SpriteMeshGenerator::path::self_intersect(const Vector2f& a, const Vector2f& b) const
{
    const size_t n = vertices.size();
    const Vector2f d = Sub(b, a);
    for (size_t i = 0; i < n; ++i)
    {
        const Vector2f& e0 = vertices[i].position;
        const Vector2f& e1 = vertices[(i + 1) % n].position;
        auto same = [](const Vector2f& p, const Vector2f& q) { return p.x == q.x && p.y == q.y; };
        // Edges that share an end with the tested segment meet it there by design and must not
        // count. The comparison is exact, so it covers only ends with identical coordinates.
        if (same(e0, a) || same(e0, b) || same(e1, a) || same(e1, b))
            continue;
        const Vector2f f = Sub(e1, e0);
        const float denominator = Cross(d, f);
        // Nearly parallel edges are treated as not crossing, which also avoids dividing by almost
        // zero.
        if (std::fabs(denominator) < 1e-5F)
            continue;
        const Vector2f ae = Sub(a, e0);
        // s is the position along a to b and r the position along the edge. Both ranges include
        // their ends, so touching counts as crossing.
        const double s = double(Cross(f, ae)) / double(denominator);
        const double r = double(Cross(d, ae)) / double(denominator);
        if (s >= 0 && s <= 1 && r >= 0 && r <= 1)
            return true;
    }
    return false;
}

bool SpriteMeshGenerator::path::select()
{
    for (;;)
    {
        const int n = int(vertices.size());
        // Five is the least for which the two neighbours on each side of the candidate are
        // different vertices.
        if (n < 5)
            return false;
        const int a = min_cost();
        if (a < 0)
            return false;
        vertex& self = vertices[size_t(a)];
        vertex& P = vertices[size_t(Wrap(a - 1, n))];
        vertex& N = vertices[size_t(Wrap(a + 1, n))];
        if (self.convexity <= 0)
        {
            // offset and the neighbours' normals must still be those from which cvx_cost derived
            // the cost, so simplify_decimate refreshes dirty vertices before each call.
            const float t = self.offset;
            const Vector2f P2(P.position.x + t * P.normal.x, P.position.y + t * P.normal.y);
            const Vector2f N2(N.position.x + t * N.normal.x, N.position.y + t * N.normal.y);
            const Vector2f& PP = vertices[size_t(Wrap(a - 2, n))].position;
            const Vector2f& NN = vertices[size_t(Wrap(a + 2, n))].position;
            if (self_intersect(PP, P2) || self_intersect(P2, N2) || self_intersect(N2, NN))
            {
                // The candidate is ruled out and the search repeated with the next cheapest. The
                // mark lasts until the vertex becomes dirty and is costed again.
                self.cost = -1;
                continue;
            }
            P.position = P2;
            N.position = N2;
            // Both neighbours carry the cost on, so repeated removals in one place grow more
            // expensive.
            P.accumulated += self.cost;
            N.accumulated += self.cost;
            dirty.push_back(Wrap(a - 2, n));
            dirty.push_back(Wrap(a - 1, n));
            dirty.push_back(Wrap(a + 1, n));
            dirty.push_back(Wrap(a + 2, n));
        }
        else
        {
            if (self_intersect(P.position, N.position))
            {
                self.cost = -1;
                continue;
            }
            P.accumulated += self.cost;
            N.accumulated += self.cost;
            // Both name the former next vertex once a is gone.
            dirty.push_back(a);
            dirty.push_back(Wrap(a + 1, n));
        }
        vertices.erase(vertices.begin() + a);
        // The erase shifts later vertices down by one, and the stored indices have to follow.
        for (int& index : dirty)
        {
            if (index > a)
                --index;
        }
        return true;
    }
}

void SpriteMeshGenerator::path::simplify_decimate(int target)
{
    const int n = int(vertices.size());
    dirty.clear();
    // All vertices start dirty, because normals, convexity and costs have to be computed for the
    // first choice.
    for (int i = 0; i < n; ++i)
        dirty.push_back(i);
    for (;;)
    {
        const int count = int(vertices.size());
        // When the last vertex was removed, an index can equal the new count: with six vertices
        // and a = 5 the entries 5 and 0 both have to mean vertex 0.
        for (int& index : dirty)
            index = Wrap(index, count);
        // Normals are finished for the whole list before any cost is computed, since cvx_cost
        // reads the normals of both neighbours.
        for (int index : dirty)
        {
            dec(index);
            inf(index);
        }
        for (int index : dirty)
        {
            if (vertices[size_t(index)].convexity > 0)
                cve_cost(index);
            else
                cvx_cost(index);
        }
        // The list is emptied first because select appends the vertices its removal affects.
        dirty.clear();
        const bool removed = select();
        if (count <= target || !removed)
            break;
    }
    dirty.clear();
}

void SpriteMeshGenerator::path::simplify_refine(int target)
{
    const int n = int(vertices.size());
    std::vector<bool> kept(size_t(n), false);
    // Two vertices far apart split the loop into two open halves: u is farthest from vertex 0 and
    // w farthest from u.
    const int u = find_max_distance(0);
    const int w = find_max_distance(u);
    kept[size_t(u)] = kept[size_t(w)] = true;
    int keptCount = 2;

    // The heap is ordered by the number of vertices spanned, not by distance, so the longest
    // stretch is split first and kept vertices spread along the outline.
    auto bySpan = [](const path_segment& a, const path_segment& b) { return a.span < b.span; };
    std::vector<path_segment> heap;
    auto push = [&](const path_segment& segment)
    {
        // A segment whose ends coincide has no vertex to offer and would only fill the heap.
        if (segment.farthest == -1)
            return;
        heap.push_back(segment);
        std::push_heap(heap.begin(), heap.end(), bySpan);
    };
    push(path_segment(vertices, u, w));
    push(path_segment(vertices, w, u));
    while (!heap.empty())
    {
        std::pop_heap(heap.begin(), heap.end(), bySpan);
        const path_segment segment = heap.back();
        heap.pop_back();
        kept[size_t(segment.farthest)] = true;
        // Reaching the target stops the splitting, whatever segments are still waiting.
        if (++keptCount == target)
            break;
        push(path_segment(vertices, segment.first, segment.farthest));
        push(path_segment(vertices, segment.farthest, segment.last));
    }

    std::vector<vertex> result;
    // Copying in index order restores the outline order, which the heap does not follow.
    for (int i = 0; i < n; ++i)
    {
        if (kept[size_t(i)])
            result.push_back(vertices[size_t(i)]);
    }
    vertices.swap(result);
}

void SpriteMeshGenerator::path::simplify(float hullTolerance, int mode)
{
    // Starting again from optimized makes each call independent of earlier ones, so a different
    // tolerance can be applied without losing detail.
    vertices = optimized;
    const int n = int(vertices.size());
    if (n > 4)
    {
        // The tolerance is the share of vertices to give up: 0.25 on 20 vertices keeps 15. A
        // negative one gives up none, and values above 1 count as 1, leaving the floor of 5 or 4.
        const float f = hullTolerance >= 0 ? 1.0F - std::min(hullTolerance, 1.0F) : 1.0F;
        const int keep = int(f * float(n));
        if (mode == 1)
            simplify_decimate(std::max(5, keep));
        else
            simplify_refine(std::max(4, keep));
    }
    // Decimation moves vertices outwards, possibly past the bounds recorded for the outline. Holes
    // are not clipped.
    if (mode == 1 && sign == '+')
        clip();
}

bool SpriteMeshGenerator::path::clip_test(const Vector2f& point, int code) const
{
    switch (code)
    {
    // Codes 1 and 2 stand for the minimum and maximum x, 8 and 4 for the minimum and maximum y. A
    // point on the border counts as inside.
    case 1:
        return point.x >= bounds[0];
    case 2:
        return point.x <= bounds[2];
    case 4:
        return point.y <= bounds[3];
    case 8:
        return point.y >= bounds[1];
    default:
        return true;
    }
}

Vector2f SpriteMeshGenerator::path::clip_isec(const Vector2f& a, const Vector2f& b, int code) const
{
    // For codes 1 and 2 the ends lie on different sides of a vertical line, so their x differs and
    // the slope is finite. From (2, 1) to (6, 3) with a border at x = 4 the slope is 0.5, the
    // intercept 0 and the crossing (4, 2).
    const double m = (double(b.y) - a.y) / (double(b.x) - a.x);
    const double intercept = a.y - a.x * m;
    switch (code)
    {
    case 1:
    case 2:
    {
        const double xb = code == 1 ? bounds[0] : bounds[2];
        return Vector2f(float(xb), float(intercept + m * xb));
    }
    case 4:
    case 8:
    {
        const double yb = code == 8 ? bounds[1] : bounds[3];
        // A vertical edge meets a horizontal border at its own x, where the slope formula would
        // break down.
        if (std::isinf(m) || std::isnan(m))
            return Vector2f(a.x, float(yb));
        return Vector2f(float((yb - intercept) / m), float(yb));
    }
    default:
        return Vector2f(0, 0);
    }
}

void SpriteMeshGenerator::path::clip_edge(int code)
{
    const size_t n = vertices.size();
    std::vector<vertex> out;
    // Each step handles the edge from i - 1 to i and emits what remains up to its end. Edges
    // entirely outside emit nothing, so a polygon outside the border becomes empty. The output
    // begins with vertex 1, which shifts the start but not the cyclic order.
    for (size_t i = 1; i <= n; ++i)
    {
        const Vector2f& previous = vertices[i - 1].position;
        const Vector2f& current = vertices[i % n].position;
        const bool previousIn = clip_test(previous, code);
        const bool currentIn = clip_test(current, code);
        // Only the position is filled in; costs and other per-vertex values are not carried
        // through clipping.
        vertex v;
        if (previousIn && currentIn)
        {
            v.position = current;
            out.push_back(v);
        }
        else if (previousIn)
        {
            // Leaving: the crossing is computed from the previous vertex.
            v.position = clip_isec(previous, current, code);
            out.push_back(v);
        }
        else if (currentIn)
        {
            // The inside point is passed first here too, so an edge gives the same crossing
            // whichever way it is walked.
            v.position = clip_isec(current, previous, code);
            out.push_back(v);
            vertex c;
            c.position = current;
            out.push_back(c);
        }
    }
    vertices.swap(out);
}

void SpriteMeshGenerator::path::clip()
{
    // Each call cuts the polygon left by the one before, so after the fourth it has been cut
    // against all four borders.
    clip_edge(1);
    clip_edge(2);
    clip_edge(8);
    clip_edge(4);
}
