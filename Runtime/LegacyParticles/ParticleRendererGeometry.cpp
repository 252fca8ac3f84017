// The legacy particle quads: four world-space vertices a particle, for each render mode.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "Runtime/Core/Memory/MemoryMacros.h"
#include "Runtime/LegacyParticles/ParticleRenderer.h"

namespace
{
// Sort keys up to this many particles live on the stack.
const int kStackSortKeys = 250;
// Compared with squared lengths: the squared relative speed, and the squared view-plane length of
// a forward stretch. Below it the direction is too short to normalise.
const float kStretchThreshold = 1e-5F;

enum FillState
{
    kStateBillboard,
    kStateRotatedBillboard,
    kStateForwardStretch,
    kStateStretch,
    kStateAxisBillboard,
    kStateRotatedAxisBillboard
};

FillState BaseState(int mode)
{
    // Sorted billboards have no case here and reach the default too, since their order is settled
    // before the vertices are filled. The rotated states aren't returned from here; the fill loop
    // switches to them when it meets a rotated particle.
    switch (mode)
    {
    case kStretchForward:
        return kStateForwardStretch;
    case kStretch:
        return kStateStretch;
    case kHorizontalBillboard:
    case kVerticalBillboard:
        return kStateAxisBillboard;
    default:
        // Modes without geometry of their own draw as billboards.
        return kStateBillboard;
    }
}

// The third row of a column-major matrix applied to (p, 1): the view-space depth.
float DepthOf(const Matrix4x4f& m, const Vector3f& p)
{
    const float* d = m.m_Data;
    return d[2] * p.x + d[6] * p.y + d[10] * p.z + d[14];
}

float Sign(float v)
{
    // Zero counts as positive, so a zero component pushed away from 0 by the stretch code becomes
    // 0.01 and doesn't stay 0.
    return v < 0.0F ? -1.0F : 1.0F;
}

void WriteQuad(ParticleVertex* out, const Vector3f* corners, const Vector3f& normal, ColorRGBA32 color,
               const Rectf* frame)
{
    float u0 = 0.0F, v0 = 0.0F, u1 = 1.0F, v1 = 1.0F;
    if (frame != nullptr)
    {
        u0 = frame->x;
        v0 = frame->y;
        u1 = frame->x + frame->width;
        v1 = frame->y + frame->height;
    }
    // Corners 0 and 1 take the far v edge, 2 and 3 the near one. A frame at (0.25, 0.5) sized 0.25
    // by 0.5 gives corner 0 (0.25, 1) and corner 2 (0.5, 0.5).
    const float us[4] = {u0, u1, u1, u0};
    const float vs[4] = {v1, v1, v0, v0};
    for (int k = 0; k < 4; ++k)
    {
        out[k].position = corners[k];
        out[k].normal = normal;
        out[k].color = color;
        out[k].u = us[k];
        out[k].v = vs[k];
    }
}

// The float's bits turned so that unsigned order is the floats' order (negatives reversed).
uint32_t OrderedBits(float key)
{
    uint32_t u;
    std::memcpy(&u, &key, sizeof(u));
    // Positives gain the top bit and negatives are inverted whole: -2 becomes 0x3FFFFFFF, -1
    // becomes 0x407FFFFF and 1 becomes 0xBF800000, which ascend as unsigned numbers.
    return (u & 0x80000000u) != 0 ? ~u : (u | 0x80000000u);
}

// Sorts the records ascending by key, a byte a pass between the two buffers; returns the buffer
// that holds the result. Equal keys keep their order.
const ParticleSorterPred* RadixSortByKey(ParticleSorterPred* a, ParticleSorterPred* b, int count)
{
    // One read of the keys fills all four histograms. They stay valid for the later passes because
    // a pass moves records without changing how often a byte occurs.
    uint32_t histograms[4][256] = {};
    for (int i = 0; i < count; ++i)
    {
        const uint32_t bits = OrderedBits(a[i].key);
        for (int d = 0; d < 4; ++d)
            ++histograms[d][(bits >> (8 * d)) & 0xFFu];
    }
    ParticleSorterPred* from = a;
    ParticleSorterPred* to = b;
    for (int d = 0; d < 4; ++d)
    {
        uint32_t* histogram = histograms[d];
        // A byte every key shares orders nothing.
        if (histogram[(OrderedBits(from[0].key) >> (8 * d)) & 0xFFu] == uint32_t(count))
            continue;
        // Turns counts into first output slots: counts 2, 0, 3 become 0, 2, 2. The copy loop then
        // advances a slot with each record it places, which keeps equal bytes in their order.
        uint32_t offset = 0;
        for (int v = 0; v < 256; ++v)
        {
            const uint32_t n = histogram[v];
            histogram[v] = offset;
            offset += n;
        }
        for (int i = 0; i < count; ++i)
            to[histogram[(OrderedBits(from[i].key) >> (8 * d)) & 0xFFu]++] = from[i];
        std::swap(from, to);
    }
    // After an even number of passes that weren't skipped this is a, after an odd number b, so the
    // caller has to use the returned pointer.
    return from;
}

const Rectf* FrameOf(const Particle& p, int cycles, const Rectf* frames, int frameCount)
{
    if (frames == nullptr || frameCount < 1)
        return nullptr;
    const float q = p.energy / p.startEnergy;
    // With the constant as first argument, std::min returns 1 for a NaN q, so g becomes 0. Energy
    // above the start energy also gives 0, and negative energy gives 1.
    const float g = q < 0.0F ? 1.0F : 1.0F - std::min(1.0F, q);
    // A NaN life fraction (start energy 0) falls to the first frame.
    const float f = float(cycles) * g;
    const int64_t step = std::isfinite(f) ? int64_t(f) : 0;
    // The step wraps over the frames: with cycles 8 and a quarter of the life left, g is 0.75 and
    // the step 6, which is frame 2 of 4.
    return &frames[uint32_t(step) % uint32_t(frameCount)];
}
} // namespace

void ParticleRenderer_FillVertexData(ParticleVertex* destination, const LegacyParticleRenderingData& data,
                                     const Particle* particles, const Rectf* frames)
{
    const int count = data.particleCount;
    if (count <= 0)
        return;
    Matrix4x4f m;
    if (data.useWorldSpace)
        m.SetIdentity();
    else
        m = data.localToWorld;
    const Matrix4x4f& view = data.worldToCamera;
    Matrix4x4f c;
    // c takes camera space to world space. Its axes span the billboards, and the stretch modes
    // bring their finished corners back through it.
    if (!InvertMatrix4x4_Full(view.GetPtr(), c.GetPtr()))
        c.SetIdentity();
    const Vector3f right = c.GetAxisX();
    const Vector3f up = c.GetAxisY();
    const Vector3f normal = c.GetAxisZ();
    // Takes a particle's stored position straight to view space, whichever space the emitter
    // simulates in.
    const Matrix4x4f k = view * m;
    auto limit = [&](float z) { return z * data.maxSizeDepthFactor + data.maxSizeConstant; };

    Vector3f axisA(0, 0, 0), axisB(0, 0, 0);
    if (data.renderMode == kHorizontalBillboard)
    {
        // These axes aren't normalised, so a scale in the local-to-world matrix also scales the
        // quad.
        axisA = m.GetAxisX();
        axisB = m.GetAxisZ();
    }
    else if (data.renderMode == kVerticalBillboard)
    {
        axisB = m.GetAxisY();
        const Vector3f g = m.MultiplyVector3(RotateVectorByQuat(data.cameraRotation, Vector3f(0, 0, 1)));
        // The width axis is perpendicular to both the upright axis and the camera's viewing
        // direction. When those two are nearly parallel the cross product vanishes, and the zero
        // axis flattens the quad to a line where a division would blow up.
        const Vector3f a = Cross(axisB, g);
        const float length = Magnitude(a);
        axisA = length > 1e-5F ? a / length : Vector3f(0, 0, 0);
    }

    // Sorted billboards: farthest first, by the view-space depth the size limit uses.
    Particle* sorted = nullptr;
    if (data.renderMode == kSortedBillboard && count > 1)
    {
        // 249 particles fill this array exactly; 250 take the heap branch below.
        ParticleSorterPred stackKeys[kStackSortKeys - 1];
        ParticleSorterPred* keys = stackKeys;
        // From the stack's size on, keys and their radix pass's second buffer in one block.
        if (count >= kStackSortKeys)
            keys = static_cast<ParticleSorterPred*>(
                TAVLO_MALLOC(kMemTempAlloc, 2 * sizeof(ParticleSorterPred) * size_t(count)));
        sorted = static_cast<Particle*>(TAVLO_MALLOC_ALIGNED(kMemTempAlloc, sizeof(Particle) * size_t(count), 4));
        // If either allocation fails, the particles are drawn in the order they came in.
        if (keys != nullptr && sorted != nullptr)
        {
            for (int i = 0; i < count; ++i)
                keys[i] = ParticleSorterPred{DepthOf(k, particles[i].position), i};
            const ParticleSorterPred* order = keys;
            if (keys == stackKeys)
                std::sort(keys, keys + count);
            else
                order = RadixSortByKey(keys, keys + count, count);
            for (int i = 0; i < count; ++i)
                sorted[i] = particles[order[i].index];
            // The caller's array isn't reordered; the rest of the function reads the sorted copy
            // instead.
            particles = sorted;
        }
        // Freed only after the copy loop, because order points into this block when the radix sort
        // ran.
        if (keys != stackKeys && keys != nullptr)
            TAVLO_FREE(kMemTempAlloc, keys);
    }

    FillState state = BaseState(data.renderMode);
    // The destination needs room for four vertices per particle.
    for (int i = 0; i < count; ++i, destination += 4)
    {
        const Particle& p = particles[i];
        const float s = p.size;
        if (!(p.rotation == 0.0F))
        {
            if (state == kStateBillboard)
                state = kStateRotatedBillboard;
            else if (state == kStateAxisBillboard)
                state = kStateRotatedAxisBillboard;
        }
        Vector3f corners[4];
        const Vector3f w = m.MultiplyPoint3(p.position);
        switch (state)
        {
        case kStateBillboard:
        case kStateRotatedBillboard:
        {
            // The size is capped by a limit linear in view depth, then halved: size 2 under a
            // limit of 1.5 gives h 0.75.
            const float h = std::min(limit(DepthOf(view, w)), s) * 0.5F;
            Vector3f r = right, u = up;
            if (state == kStateRotatedBillboard)
            {
                const float cs = std::cos(p.rotation), sn = std::sin(p.rotation);
                // A quarter turn sends right to -up and up to right. A rotation of 0 gives back
                // the plain axes.
                r = right * cs - up * sn;
                u = right * sn + up * cs;
            }
            corners[0] = w - r * h + u * h;
            corners[1] = w + r * h + u * h;
            corners[2] = w + r * h - u * h;
            corners[3] = w - r * h - u * h;
            break;
        }
        case kStateAxisBillboard:
        {
            const float h = std::min(limit(DepthOf(view, w) - 0.70710677F * s), s) * 0.5F;
            corners[0] = w - axisA * h + axisB * h;
            corners[1] = w + axisA * h + axisB * h;
            corners[2] = w + axisA * h - axisB * h;
            corners[3] = w - axisA * h - axisB * h;
            break;
        }
        case kStateRotatedAxisBillboard:
        {
            const float h = std::min(limit(DepthOf(view, w)), s) * 0.5F;
            const float cs = std::cos(p.rotation), sn = std::sin(p.rotation);
            const Vector3f pa = axisA * cs + axisB * sn;
            const Vector3f qa = axisB * cs - axisA * sn;
            corners[0] = w + pa * h;
            corners[1] = w + qa * h;
            corners[2] = w - pa * h;
            corners[3] = w - qa * h;
            break;
        }
        case kStateForwardStretch:
        case kStateStretch:
        {
            const Vector3f r = p.velocity - data.cameraVelocity * data.cameraVelocityScale;
            const float r2 = SqrMagnitude(r);
            // The stretch is a part proportional to speed plus a part of fixed length: at speed 4
            // with velocity scale 0.5, length scale 2 and size 1, f is 1 and d is 4 long, 2 from
            // each. Near zero speed f is 0, which avoids the division.
            const float f = r2 > kStretchThreshold ? data.velocityScale + data.lengthScale * s / std::sqrt(r2) : 0.0F;
            const Vector3f d = r * f;
            const Vector3f hv = k.MultiplyPoint3(p.position);
            Vector3f view4[4];
            if (state == kStateForwardStretch)
            {
                const Vector3f e3 = k.MultiplyPoint3(p.position + d);
                const float h = std::min(limit(e3.z), s) * 0.5F;
                float ex = e3.x - hv.x, ey = e3.y - hv.y;
                // A stretch that points almost straight along the view axis has no usable
                // direction in the view plane, so the x axis stands in for it.
                if (ex * ex + ey * ey < kStretchThreshold)
                {
                    ex = 1.0F;
                    ey = 0.0F;
                }
                const float scale = h / std::sqrt(ex * ex + ey * ey);
                // A perpendicular of length h: direction (3, 4) with h 1 gives (-0.8, 0.6). Both
                // ends are widened by the same offset, and each keeps its own depth.
                const float px = -ey * scale, py = ex * scale;
                view4[0] = Vector3f(hv.x + px, hv.y + py, hv.z);
                view4[1] = Vector3f(e3.x + px, e3.y + py, e3.z);
                view4[2] = Vector3f(e3.x - px, e3.y - py, e3.z);
                view4[3] = Vector3f(hv.x - px, hv.y - py, hv.z);
            }
            else
            {
                const Vector3f t = k.MultiplyPoint3(p.position - d);
                const float h = std::min(limit(t.z), s) * 0.5F;
                const Vector3f hc(Sign(hv.x) * std::max(std::fabs(hv.x), 0.01F),
                                  Sign(hv.y) * std::max(std::fabs(hv.y), 0.01F),
                                  Sign(hv.z) * std::max(std::fabs(hv.z), 0.01F));
                // Perpendicular to the line from the camera to the particle and to the stretch, so
                // the quad's width turns toward the camera. With no stretch the product is zero,
                // the offsets stay 0 and the corners coincide.
                const Vector3f cr = Cross(hc, hv - t);
                float ox = 0.0F, oy = 0.0F;
                if (cr.x != 0.0F || cr.y != 0.0F)
                {
                    const float scale = h / std::sqrt(cr.x * cr.x + cr.y * cr.y);
                    ox = cr.x * scale;
                    oy = cr.y * scale;
                }
                view4[0] = Vector3f(hv.x + ox, hv.y + oy, hv.z);
                view4[1] = Vector3f(t.x + ox, t.y + oy, t.z);
                view4[2] = Vector3f(t.x - ox, t.y - oy, t.z);
                view4[3] = Vector3f(hv.x - ox, hv.y - oy, hv.z);
            }
            for (int j = 0; j < 4; ++j)
                corners[j] = c.MultiplyPoint3(view4[j]);
            break;
        }
        }
        WriteQuad(destination, corners, normal, p.color, FrameOf(p, data.uvFrameCycles, frames, data.uvFrameCount));
    }
    // Released after the loop, since particles points at this copy while the quads are written.
    if (sorted != nullptr)
        TAVLO_FREE(kMemTempAlloc, sorted);
}
