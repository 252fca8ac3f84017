/*
 * Turns the particles of many systems into quad, mesh-copy and trail-strip vertices for one
 * camera, written by geometry jobs into dynamic vertex chunks. ScheduleJobs fills one
 * self-contained record a system, works out the byte offset of each in the chunk, hands the block
 * to the device and then stores the chunk handle in each renderer's frame geometry. RenderJob and
 * TrailRenderJob later read only their own record, sort if asked, and write the vertices. A record
 * retains the particle storage and owns its index lists and size-module copies; the job gives
 * these back, and the block's release callback does so for records whose job did not run. Quad
 * systems are laid out first, then the shared quad index list, then mesh systems, and the offsets
 * depend on that order.
 */
#include "Runtime/Particles/ParticleSystemGeometryJob.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>

#include "Runtime/Cameras/Camera.h"
#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Memory/MemoryMacros.h"
#include "Runtime/Core/Utilities/QSort.h"
#include "Runtime/GfxDevice/GeometryJobs.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Meshes/DynamicVBO.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Particles/ParticleQuadWriter.h"
#include "Runtime/Particles/ParticleSystem.h"
#include "Runtime/Particles/ParticleSystemParticles.h"
#include "Runtime/Particles/ParticleSystemRandom.h"

namespace
{
const float kHalfPi = 1.57079633F;

// Compares bits rather than values: a matrix holding a NaN still matches itself, while 0.0 and
// -0.0 differ, which costs no more than a rebuild of the geometry.
bool SameWords(const void* a, const void* b, size_t bytes)
{
    return memcmp(a, b, bytes) == 0;
}

// Gives the zero vector for input of length 1e-12 or less, and for a NaN length, since the
// comparison is false then; callers need no check before normalising a degenerate edge or axis.
Vector3f SafeNormalize(const Vector3f& v)
{
    const float length = Magnitude(v);
    return length > 1e-12F ? v / length : Vector3f(0, 0, 0);
}

// Copies bytes through memcpy because out moves on by packed stream sizes and need not be aligned
// for T.
template<class T>
void Put(uint8_t*& out, const T& value)
{
    memcpy(out, &value, sizeof(T));
    out += sizeof(T);
}

// Writes the components one at a time, so a vector takes three floats whatever the size or padding
// of Vector3f.
void PutVector(uint8_t*& out, const Vector3f& v)
{
    Put(out, v.x);
    Put(out, v.y);
    Put(out, v.z);
}

} // namespace

// Writes the four corners of one quad and leaves out just behind them. The order of the tests is
// the order of the streams within a vertex, so it has to agree with the layout and stride the
// renderer derives from the same mask; moving one block shifts every stream after it.
void WriteParticleQuadVertices(uint8_t*& out, uint32_t mask, const ParticleQuadVertexInput& in)
{
    // The edge from corner 0 to corner 1 gives one direction for the whole quad; if both corners
    // coincide the tangent is zero.
    const Vector3f tangent = SafeNormalize(in.corner[1] - in.corner[0]);
    for (int k = 0; k < 4; ++k)
    {
        PutVector(out, in.corner[k]);
        if (mask & kParticleStreamNormal)
            PutVector(out, in.normal[k]);
        if (mask & kParticleStreamColor)
            Put(out, in.color);
        if (mask & kParticleStreamTexCoord0)
            Put(out, in.texCoords->uv[k]);
        if (mask & kParticleStreamTexCoord1AndBlend)
            Put(out, in.texCoords->uv2[k]);
        // The corner number fills the fourth float after the centre, so a shader can tell the
        // corners 0 to 3 apart although the centre is the same for all of them.
        if (mask & kParticleStreamCenterAndVertexIndex)
        {
            PutVector(out, in.centre);
            Put(out, float(k));
        }
        if (mask & kParticleStreamSize)
            PutVector(out, Vector3f(2.0F * in.halfWidth, 2.0F * in.halfHeight, 0.0F));
        if (mask & kParticleStreamRotation)
            PutVector(out, in.rotation);
        if (mask & kParticleStreamVelocity)
            PutVector(out, in.velocity);
        // Age is kept in percent but streamed as a fraction: 25 becomes 0.25.
        if (mask & kParticleStreamAgeAndInverseLifetime)
        {
            Put(out, in.agePercent * 0.01F);
            Put(out, in.invLifetime);
        }
        // Stands in for a custom data stream the system does not have; the four floats must still
        // be written or the following streams would move.
        const float zero4[4] = {0, 0, 0, 0};
        if (mask & kParticleStreamCustomData1)
            Put(out, in.customData[0] != nullptr ? *reinterpret_cast<const float(*)[4]>(in.customData[0]) : zero4);
        if (mask & kParticleStreamCustomData2)
            Put(out, in.customData[1] != nullptr ? *reinterpret_cast<const float(*)[4]>(in.customData[1]) : zero4);
        if (mask & kParticleStreamRandomValues)
        {
            // A script's records may carry any age: one that is not a finite number of range
            // offsets the stream by nothing rather than reaching the conversion.
            const float scaled = in.agePercent * 100000.0F;
            // An age of 0.5 percent gives an offset of 50000. The bound of 9.0e18 lies below 2^63,
            // about 9.22e18, so the cast to int64_t is defined; the narrowing to 32 bits then
            // wraps, which is fine for a random key, negative ages included.
            const uint32_t aged =
                std::isfinite(scaled) && std::fabs(scaled) < 9.0e18F ? uint32_t(int64_t(scaled)) : 0u;
            // The first three values depend on the seed alone and stay constant for the particle's
            // life. The fourth changes with age, and equals the first when the offset is 0.
            const float random[4] = {
                ParticleRandomValue(in.seed, 1068538453u), ParticleRandomValue(in.seed, 1068538454u),
                ParticleRandomValue(in.seed, 1068538455u), ParticleRandomValue(in.seed, 1068538453u + aged)};
            Put(out, random);
        }
        if (mask & kParticleStreamTangent)
        {
            PutVector(out, tangent);
            Put(out, -1.0F);
        }
    }
}

// Computes what is constant for one system and one camera, so that the job needs neither the
// camera nor the renderer. It does not set the particles, modules, sheet, emitter rotation or
// fixedRotation; ScheduleJobs adds those afterwards.
void PrepareParticleTempData(ParticleSystemTempData& record, const Camera* camera, const Matrix4x4f& view,
                             const Matrix4x4f& localToWorld, const Vector3f& emitterScale,
                             const ParticleSystemRendererData& data)
{
    record.viewMatrix = view;
    // A view matrix without an inverse falls back to identity, which keeps the axes and the camera
    // position derived from it below finite.
    if (!InvertMatrix4x4_General3D(view.GetPtr(), record.invViewMatrix.GetPtr()))
        record.invViewMatrix.SetIdentity();
    record.localToWorld = localToWorld;
    record.emitterScale = emitterScale;
    record.rendererData = data;
    record.rendererData.renderMode = ClampedRenderMode(data.renderMode);
    // The third row of the model-view matrix is enough to get a particle's view depth from its
    // simulation-space position: one dot product plus the fourth element, with no full transform.
    const Matrix4x4f modelView = view * localToWorld;
    for (int c = 0; c < 4; ++c)
        record.viewDepthRow[c] = modelView.Get(2, c);
    record.cameraVelocity = camera != nullptr ? view.MultiplyVector3(camera->GetVelocity()) : Vector3f(0, 0, 0);
    const float lengthAtFar = camera != nullptr ? camera->CalculateFarPlaneWorldSpaceLength() : 0.0F;
    // A zero far distance or an infinite length would otherwise put an infinity or a NaN into the
    // limits, and from there into the size of every particle.
    auto finiteOr = [](float v, float fallback) { return std::isfinite(v) ? v : fallback; };
    // Each pair holds the low limit, then the high one. The perspective pair is a factor on view
    // depth, the orthographic pair a constant size. In each of the three cases below at least one
    // pair stays zero, so factor times depth plus constant is right for all of them.
    record.perspectiveSizeLimit[0] = record.perspectiveSizeLimit[1] = 0.0F;
    record.orthographicSizeLimit[0] = record.orthographicSizeLimit[1] = 0.0F;
    if (camera != nullptr && camera->GetOrthographic())
    {
        // An orthographic view is equally large at every depth, so the fraction of the view length
        // is already the final size.
        record.orthographicSizeLimit[0] = finiteOr(data.minParticleSize * lengthAtFar, 0.0F);
        record.orthographicSizeLimit[1] = finiteOr(data.maxParticleSize * lengthAtFar, -1.0F);
    }
    else if (camera != nullptr)
    {
        // View depth is negative ahead of the camera, hence the minus sign. With a minimum of
        // 0.01, a length of 1000 at the far plane and a far distance of 500, the factor is -0.02;
        // at depth -10 that gives a smallest size of 0.2.
        const float far = camera->GetFar();
        record.perspectiveSizeLimit[0] = finiteOr(data.minParticleSize * -lengthAtFar / far, 0.0F);
        record.perspectiveSizeLimit[1] = finiteOr(data.maxParticleSize * -lengthAtFar / far, -1.0F);
    }
    else
    {
        // Without a camera nothing limits the size.
        record.orthographicSizeLimit[1] = std::numeric_limits<float>::max();
    }
    // Horizontal quads lie in the world's x-z plane; vertical ones stand upright facing the camera.
    const Vector3f worldA =
        data.renderMode == kParticleRenderVerticalBillboard
            ? SafeNormalize(Vector3f(record.invViewMatrix.Get(0, 0), 0.0F, record.invViewMatrix.Get(2, 0)))
            : Vector3f(1, 0, 0);
    const Vector3f worldB = data.renderMode == kParticleRenderVerticalBillboard ? Vector3f(0, 1, 0) : Vector3f(0, 0, 1);
    // These axes go to view space, whereas normalBase below stays in world space.
    record.axisA = view.MultiplyVector3(worldA);
    record.axisB = view.MultiplyVector3(worldB);
    // normalDirection blends between two kinds of normal. At 0 the angle is 0, so the bend has
    // full weight and the base is zero; at 1 the angle is a quarter turn, the bend is about 0 and
    // the base is the whole facing direction. Billboards use 1/sqrt(2), the factor that brings a
    // (1, 1) diagonal to unit length.
    const float angle = data.normalDirection * kHalfPi;
    record.normalBend = (data.renderMode == kParticleRenderBillboard ? 0.70710678F : 1.0F) * std::cos(angle);
    // For horizontal quads the cross product of (0, 0, 1) and (1, 0, 0) is (0, 1, 0), so they face
    // straight up whatever the camera does.
    const Vector3f facing =
        data.renderMode == kParticleRenderHorizontalBillboard || data.renderMode == kParticleRenderVerticalBillboard
            ? SafeNormalize(Cross(worldB, worldA))
            : SafeNormalize(record.invViewMatrix.GetAxisZ());
    record.normalBase = facing * std::sin(angle);
}

// Puts the key with the larger bit pattern first. For keys of one sign this means larger magnitude
// first: of depths -10 (0xC1200000) and -2 (0xC0000000) the farther, -10, is drawn first.
// Comparing integers also keeps the order consistent if a key is a NaN, which a float comparison
// would not. Keys of mixed sign would put the negative ones first.
bool ParticleSortData::CompareValue(const ParticleSortData& a, const ParticleSortData& b)
{
    return std::bit_cast<uint32_t>(b.key) < std::bit_cast<uint32_t>(a.key);
}

// Writes one index and key for each particle, in storage order; the sort follows separately. The
// keys are chosen for the descending bit order of CompareValue. A mode other than 1, 2 or 3 leaves
// out untouched, so callers filter the mode first.
void GenerateSortIndices(ParticleSortData* out, const Vector3f& normal, float offset,
                         const ParticleSystemParticles& particles, size_t count, uint16_t mode)
{
    if (mode == 1)
    {
        const float* px = particles.Float(kParticlePositionX);
        const float* py = particles.Float(kParticlePositionY);
        const float* pz = particles.Float(kParticlePositionZ);
        // At most -2^-23: every key negative, those at or behind the camera last (a NaN too).
        const float kNearest = -1.1920929e-7F;
        for (size_t i = 0; i < count; ++i)
            out[i] = {uint32_t(i),
                      std::fmin(normal.x * px[i] + normal.y * py[i] + normal.z * pz[i] + offset, kNearest)};
        return;
    }
    if (mode != 2 && mode != 3)
        return;
    // With ages 20 and 90 percent, mode 2 gives keys 80 and 10, so the youngest comes first; mode
    // 3 uses the age itself and the oldest comes first. The clamp at 0 keeps the keys of mode 2
    // from turning negative when an age exceeds 100, which would move those particles to the
    // front.
    const float* ages = particles.Float(kParticleAgePercent);
    for (size_t i = 0; i < count; ++i)
        out[i] = {uint32_t(i), mode == 2 ? std::max(0.0F, 100.0F - ages[i]) : ages[i]};
}

// Fills out with the draw order and returns its padded length, or 0 when the particles are to be
// drawn in storage order. out needs room for count rounded up to a multiple of four, not just for
// count.
size_t SortParticles(const Matrix4x4f& localToCamera, const ParticleSystemParticles& particles, size_t count,
                     uint16_t mode, ParticleSortData* out)
{
    // The empty case has to leave here: the sort takes a pointer to the last element, and the
    // padding copies it.
    if (!ParticleSortModeSorts(mode) || count == 0)
        return 0;
    // The plane through the camera across its view axis, in simulation space.
    Vector3f n(localToCamera.Get(2, 0), localToCamera.Get(2, 1), localToCamera.Get(2, 2));
    // Dividing by the length turns the keys into true distances in simulation space and does not
    // change their order. A degenerate matrix gives a zero normal, and all particles then get the
    // same key.
    const float length = Magnitude(n);
    n = length > 0.0F ? n / length : Vector3f(0, 0, 0);
    // Only distance sorting needs the plane's offset, so the age modes skip the matrix inversion.
    float w = 0.0F;
    if (mode == 1)
    {
        Matrix4x4f cameraToLocal;
        if (!InvertMatrix4x4_General3D(localToCamera.GetPtr(), cameraToLocal.GetPtr()))
            cameraToLocal.SetIdentity();
        // Moves the plane through the camera position: a particle exactly at the camera gets n.p +
        // w = 0.
        w = -Dot(n, cameraToLocal.GetPosition());
    }
    GenerateSortIndices(out, n, w, particles, count, mode);
    // Through a lambda, so that the comparison is inlined into the sort.
    qsort_internal::_QSort(out, out + count - 1, std::ptrdiff_t(count),
                           [](const ParticleSortData& a, const ParticleSortData& b)
                           { return ParticleSortData::CompareValue(a, b); });
    // Repeats the last entry so that a reader taking four at a time finds valid indices: for 5
    // particles the length is 8, and entries 5, 6 and 7 are copies of entry 4.
    const size_t padded = RoundUpMultiple4(count);
    for (size_t i = count; i < padded; ++i)
        out[i] = out[count - 1];
    return padded;
}

// Regroups a record into the per-system constants of the quad writer. It reads only the record, so
// it can run inside a job; the record must be complete by then, emitterRotation included, as
// alignment 2 takes its axes from it.
void PrepareParticleQuadSystem(const ParticleSystemTempData& record, ParticleQuadSystem& out)
{
    const ParticleSystemRendererData& data = record.rendererData;
    out.mode = ClampedRenderMode(data.renderMode);
    out.localToWorld = record.localToWorld;
    out.viewMatrix = record.viewMatrix;
    out.invViewMatrix = record.invViewMatrix;
    out.modelView = record.viewMatrix * record.localToWorld;
    // The scaled camera rotation: view-space offsets to world-space ones. Billboards take the axes
    // of their alignment instead: the world's (1), the emitter's (2), each quad's own facing frame
    // (3); any other value is the camera's.
    Matrix4x4f& m = out.scaledCameraRotation;
    // Other render modes ignore the alignment setting and act as value 0, so out.facing can be
    // true only for plain billboards.
    const int alignment = out.mode == kParticleRenderBillboard ? data.renderAlignment : 0;
    m = alignment == 1 ? Matrix4x4f::identity : alignment == 2 ? record.emitterRotation : record.invViewMatrix;
    // Offsets from a particle's centre are directions, so translation and the bottom row are
    // cleared; otherwise the camera's position would be added to every corner.
    m.SetPosition(Vector3f(0, 0, 0));
    for (int c = 0; c < 3; ++c)
        m.Get(3, c) = 0.0F;
    out.facing = alignment == 3;
    out.cameraPosition = record.invViewMatrix.GetPosition();
    out.cameraUp = record.invViewMatrix.GetAxisY();
    const Vector3f rowScale(record.emitterScale.x, record.emitterScale.z, record.emitterScale.y);
    for (int c = 0; c < 3; ++c)
    {
        m.Get(0, c) *= rowScale.x;
        m.Get(1, c) *= rowScale.y;
        m.Get(2, c) *= rowScale.z;
    }
    out.cameraVelocityTerm = record.cameraVelocity * (data.cameraVelocityScale * record.emitterScale.x);
    out.axisA = record.axisA;
    out.axisB = record.axisB;
    out.normalBase = record.normalBase;
    out.normalBend = record.normalBend;
    out.pivot = data.pivot;
    for (int c = 0; c < 4; ++c)
        out.viewDepthRow[c] = record.viewDepthRow[c];
    // Element 0 is the factor on view depth and element 1 the constant, the same for the low and
    // the high limit.
    out.lowLimit[0] = record.perspectiveSizeLimit[0];
    out.lowLimit[1] = record.orthographicSizeLimit[0];
    out.highLimit[0] = record.perspectiveSizeLimit[1];
    out.highLimit[1] = record.orthographicSizeLimit[1];
    out.lengthFactor = data.lengthScale * record.emitterScale.x;
    out.speedFactor = data.velocityScale * record.emitterScale.x;
}

// Tells whether the settings alone allow a common rotation: no module may turn particles during
// their life, and the start rotation must be a constant. The X and Y curves count only with 3D
// rotation. A true result is just a candidate; ParticleQuadsShareRotation still compares the
// stored angles.
bool ParticleRotationIsFixed(ParticleSystem& system)
{
    if (system.GetRotationModule().enabled || system.GetRotationBySpeedModule().enabled)
        return false;
    const InitialModule& initial = system.GetInitialModule();
    if (!initial.enabled)
        return true;
    const bool constant = initial.startRotation.minMaxState == kMMCScalar;
    return constant && (!initial.rotation3D || (initial.startRotationX.minMaxState == kMMCScalar &&
                                                initial.startRotationY.minMaxState == kMMCScalar));
}

// Decides whether one rotation can serve every quad of the system. The cheap flag is tested first,
// and the angles are scanned only when it holds. A single particle passes without a comparison;
// with two or more, a NaN angle gives false, because it differs even from itself.
bool ParticleQuadsShareRotation(const ParticleSystemTempData& record, const ParticleSystemParticles& particles,
                                size_t count)
{
    // The facing alignment (3) turns each quad to its own direction.
    if (!record.fixedRotation || count == 0 || record.rendererData.renderAlignment == 3)
        return false;
    const bool threeAxes = particles.Uses3DRotation();
    for (ParticleStreamIndex stream : {kParticleRotationZ, kParticleRotationX, kParticleRotationY})
    {
        // Without 3D rotation only the Z stream is read, which is why Z stands first in the list.
        if (stream != kParticleRotationZ && !threeAxes)
            break;
        const float* angles = particles.Float(stream);
        for (size_t i = 1; i < count; ++i)
            if (angles[i] != angles[0])
                return false;
    }
    return true;
}

// Completes the record's flags inside the job, since comparing all angles costs time in proportion
// to the particle count. RenderJob calls it before any drawing, so the writers get the finished
// flags.
void PrepareParticleFlagsThreaded(ParticleSystemTempData& record, const ParticleSystemParticles& particles,
                                  size_t count)
{
    // Clears seven bits from the channel shift upwards before they are set again, so an old value
    // cannot mix with the new one; bits outside that range are kept. The channel mask goes into
    // the lowest four.
    uint32_t flags = record.flags & ~(0x7Fu << kParticleFlagChannelShift);
    const uint32_t channels = record.sheet.channelMask & 0xFu;
    flags |= channels << kParticleFlagChannelShift;
    // Without an active channel the sheet and flip settings have nothing to act on, so their flags
    // stay clear.
    if (channels != 0)
    {
        if (record.sheet.sheet)
            flags |= kParticleFlagSheetFrames;
        if (record.sheet.flip)
            flags |= kParticleFlagFlip;
    }
    if (ParticleQuadsShareRotation(record, particles, count))
        flags |= kParticleFlagSharedRotation;
    record.flags = flags;
}

// The threshold applies to the squared length, so a pivot shorter than about 0.0032 counts as
// none. Systems with 3D size take the pivot path even with a zero pivot.
bool ParticleQuadsUsePivot(const ParticleSystemTempData& record, const ParticleSystemParticles& particles)
{
    return SqrMagnitude(record.rendererData.pivot) > 1e-5F || particles.Uses3DSize();
}

// Writes all quads of one system to out, which must hold the vertex count ScheduleJobs reserved
// for the record. Mesh systems have a writer of their own and are turned away here.
void DrawParticlesWithPivot(uint8_t* out, const ParticleSystemTempData& record,
                            const ParticleSystemParticles& particles)
{
    const ParticleSystemRendererData& data = record.rendererData;
    const uint16_t mode = ClampedRenderMode(data.renderMode);
    // The record's count was taken on scheduling; the smaller of the two keeps reads inside the
    // storage as it is now.
    const size_t count = std::min<size_t>(record.particleCount, particles.array_size());
    if (mode == kParticleRenderMesh || mode == kParticleRenderNone || count == 0)
        return;
    // Sorted systems are visited in their draw order; the storage stays as it is.
    dynamic_array<ParticleSortData> order(kMemTempJobAlloc);
    // If the order array cannot be allocated, the particles are drawn unsorted rather than not at
    // all.
    const bool sorted =
        ParticleSortModeSorts(data.sortMode) && order.resize_uninitialized(RoundUpMultiple4(count)) &&
        SortParticles(record.viewMatrix * record.localToWorld, particles, count, data.sortMode, order.data()) != 0;
    const ParticleSortData* drawOrder = sorted ? order.data() : nullptr;
    if (ParticleQuadsUsePivot(record, particles))
        WriteParticleQuads<true, ParticleFloat4>(out, record, particles, count, drawOrder);
    else
        WriteParticleQuads<false, ParticleFloat4>(out, record, particles, count, drawOrder);
}

// ---- scheduling

namespace ParticleSystemGeometryJob
{
namespace
{
// The mesh records a job holds: the shared data and the index copy.
void ReleaseMeshes(ParticleSystemTempData& record)
{
    // Each slot is reset once released, so a second call does nothing. The code relies on this: a
    // finished job and later ReleaseMemJob both call it for the same record, as do AcquireMeshes
    // and its caller on failure.
    for (ParticleMeshData& mesh : record.meshes)
    {
        if (mesh.shared != nullptr)
            mesh.shared->Release();
        if (mesh.indices != nullptr)
            TAVLO_FREE(kMemTempJobAlloc, mesh.indices);
        mesh = ParticleMeshData();
    }
}

// The usable leading meshes of the renderer with their triangle indices; false when one cannot be
// had (nothing is kept then).
bool AcquireMeshes(const ParticleSystemRenderer& renderer, ParticleSystemTempData& record, uint32_t* vertexCounts,
                   uint32_t* indexCounts, int& meshCount)
{
    meshCount = 0;
    for (int slot = 0; slot < 4; ++slot)
    {
        Mesh* mesh = renderer.GetCachedMesh(slot);
        // The first missing or empty mesh ends the search: with slots 0 and 2 filled and slot 1
        // empty, only slot 0 is used.
        if (mesh == nullptr || mesh->GetVertexCount() == 0)
            break;
        dynamic_array<uint32_t> list(kMemTempAlloc);
        const dynamic_array<uint16_t>& strip = renderer.GetCachedMeshTriangles(slot);
        // The renderer's cached triangles take precedence; the mesh's own indices are fetched only
        // when that cache is empty.
        if (!strip.empty())
        {
            if (!list.resize_uninitialized(strip.size()))
                return false;
            std::copy(strip.begin(), strip.end(), list.begin());
        }
        else
            mesh->GetIndices(list, 0);
        ParticleMeshData& out = record.meshes[slot];
        // The extra element keeps the request above zero bytes for an empty list, so a null result
        // always means failure.
        out.indices = static_cast<uint16_t*>(TAVLO_MALLOC(kMemTempJobAlloc, sizeof(uint16_t) * (list.size() + 1)));
        if (out.indices == nullptr)
        {
            ReleaseMeshes(record);
            return false;
        }
        out.indexCount = uint32_t(list.size());
        for (size_t k = 0; k < list.size(); ++k)
            out.indices[k] = uint16_t(list[k]);
        // The record holds this reference until ReleaseMeshes, so the job can read the vertices
        // without touching the Mesh object.
        out.shared = mesh->AcquireSharedMeshData();
        out.vertexCount = mesh->GetVertexCount();
        vertexCounts[slot] = out.vertexCount;
        indexCounts[slot] = out.indexCount;
        ++meshCount;
    }
    return true;
}

// Header of one allocation that also holds the outputs and then the records. It stands at the
// start, so freeing the block frees all three.
struct QuadBlock : DynamicVBOGeometryJobData
{
    // The number of records ReleaseMemJob walks. It is set just before scheduling, when all
    // records are filled.
    uint32_t jobCount = 0;
};

// The trail jobs of one camera: one strip set a system, in one triangle-strip chunk of 24-byte
// vertices. The block is made with the first system that has trail vertices.
struct TrailBlock : DynamicVBOGeometryJobData
{
    // Grows with each added system, so that a set dropped before scheduling can release exactly
    // the records made so far.
    uint32_t jobCount = 0;
};

// Where the records start: behind the header and the outputs, rounded up to 16 bytes. A sum of 100
// becomes 112, one of 112 stays.
size_t TrailRecordsOffset(uint64_t count)
{
    return (sizeof(TrailBlock) + sizeof(DynamicVBOGeometryJobOutput) * count + 15) & ~size_t(15);
}

// Collects the trail jobs and owns their block until Schedule hands it to the device. Call Add for
// each system, then Schedule once; the destructor releases what was never scheduled.
class TrailSet
{
public:
    TrailSet(uint64_t capacity, const Matrix4x4f& view) : m_Capacity(capacity), m_View(view), m_Geometry(kMemTempAlloc)
    {
        if (!InvertMatrix4x4_General3D(view.GetPtr(), m_InverseView.GetPtr()))
            m_InverseView.SetIdentity();
    }
    ~TrailSet()
    {
        // Not scheduled: the records still hold their storage.
        if (m_Block != nullptr)
            ReleaseTrailMemJob(m_Block);
    }
    // A copy would release the same block a second time.
    TrailSet(const TrailSet&) = delete;
    TrailSet& operator=(const TrailSet&) = delete;

    // Adds the strips of the system's trails (vertices of them); false when they cannot be had.
    bool Add(ParticleSystem& system, ParticleSystemFrameGeometry& geometry, uint64_t vertices, bool meshMode)
    {
        // The tests run from cheap to costly, and the geometry is appended last. A refused system
        // therefore leaves no entry behind, and no record has been touched yet.
        if (vertices == 0 || m_VertexBytes + vertices * sizeof(LineVertex) > DynamicVBO::kMaxChunkBytes || !Begin() ||
            !m_Geometry.push_back(&geometry))
            return false;
        auto* records = static_cast<ParticleTrailJobData*>(m_Block->userData);
        ParticleTrailJobData& record = records[m_Block->jobCount];
        new (&record) ParticleTrailJobData();
        PrepareParticleTrailJobData(record, system, m_View, m_InverseView, meshMode);
        // The job may outlive the system: it draws with size modules of its own.
        record.modules.CopySizeModules(system);
        record.particles = &system.GetParticles();
        // Matched by the Release in TrailRenderJob, or in ReleaseTrailMemJob if the job never ran.
        record.particles->Retain();
        DynamicVBOGeometryJobOutput& output = m_Block->outputs[m_Block->jobCount];
        output.vertexCount = uint32_t(vertices);
        output.vertexStride = sizeof(LineVertex);
        geometry.trailVertexCount = uint32_t(vertices);
        geometry.trailVertexByteOffset = uint32_t(m_VertexBytes);
        // Systems lie back to back: after 1000 vertices of 24 bytes the next one starts at byte
        // 24000.
        m_VertexBytes += vertices * sizeof(LineVertex);
        // Raised only when the record is complete, as the release function trusts every record
        // below this count.
        ++m_Block->jobCount;
        return true;
    }

    // Returns whether jobs were scheduled.
    bool Schedule(GfxDevice& device)
    {
        if (m_Block == nullptr)
            return false;
        TrailBlock* block = m_Block;
        // Ownership passes on here; with the pointer left set, the destructor would free the block
        // again.
        m_Block = nullptr;
        // Possible when the block was made but the first geometry could not be appended.
        if (block->jobCount == 0)
        {
            ReleaseTrailMemJob(block);
            return false;
        }
        block->fence = device.GetGeometryJobFenceIDs().CreateID();
        // Copied out first: the release callback frees the block, so it must not be read after the
        // scheduling call.
        const UniqueSmallID fence = block->fence;
        DynamicVBOChunkHandle chunk;
        device.ScheduleDynamicVBOGeometryJobsInternal(&TrailRenderJob, &ReleaseTrailMemJob, block, block->jobCount,
                                                      kPrimitiveTriangleStrip, &chunk);
        // All systems share one chunk; the byte offset stored by Add tells their strips apart.
        for (ParticleSystemFrameGeometry* geometry : m_Geometry)
            geometry->trailChunk = chunk;
        device.PutGeometryJobFence(fence);
        return true;
    }

private:
    // Makes the block on first use, so a camera without trails allocates nothing. Afterwards it
    // only reports whether a record is free. On failure m_Block stays null and the next Add tries
    // again.
    bool Begin()
    {
        if (m_Block != nullptr)
            return m_Block->jobCount < m_Capacity;
        const size_t bytes = TrailRecordsOffset(m_Capacity) + sizeof(ParticleTrailJobData) * m_Capacity;
        void* memory = TAVLO_MALLOC(kMemTempJobAlloc, bytes);
        if (memory == nullptr || !m_Geometry.reserve(size_t(m_Capacity)))
        {
            if (memory != nullptr)
                TAVLO_FREE(kMemTempJobAlloc, memory);
            return false;
        }
        // Clears the outputs as well, so fields Add does not set, such as the index count, are
        // zero.
        memset(memory, 0, bytes);
        m_Block = new (memory) TrailBlock();
        m_Block->outputs =
            reinterpret_cast<DynamicVBOGeometryJobOutput*>(static_cast<uint8_t*>(memory) + sizeof(TrailBlock));
        m_Block->userData = static_cast<uint8_t*>(memory) + TrailRecordsOffset(m_Capacity);
        return true;
    }

    uint64_t m_Capacity;
    Matrix4x4f m_View;
    Matrix4x4f m_InverseView;
    TrailBlock* m_Block = nullptr;
    uint64_t m_VertexBytes = 0;
    dynamic_array<ParticleSystemFrameGeometry*> m_Geometry;
};

// The same layout as for trails, with the quad header: the records begin at the next multiple of
// 16.
size_t RecordsOffset(uint64_t count)
{
    return (sizeof(QuadBlock) + sizeof(DynamicVBOGeometryJobOutput) * count + 15) & ~size_t(15);
}
} // namespace

// Builds the geometry of the given renderers for one camera. A first pass records the quad systems
// and trails and sets the mesh systems aside; then come the shared index list and the mesh
// systems. A system that does not fit or cannot get memory is left out with built false, and the
// others go on.
void ScheduleJobs(BaseRenderer** renderers, uint64_t count, const Camera* camera, const Matrix4x4f& view)
{
    if (count == 0)
        return;
    GfxDevice& device = GetGfxDevice();
    DynamicVBO& vbo = device.GetDynamicVBO();
    // One entry more than there are renderers, for the shared index list.
    const uint64_t entries = count + 1;
    const size_t bytes = RecordsOffset(entries) + sizeof(ParticleSystemTempData) * entries;
    void* memory = TAVLO_MALLOC(kMemTempJobAlloc, bytes);
    if (memory == nullptr)
        return;
    memset(memory, 0, bytes);
    QuadBlock* block = new (memory) QuadBlock();
    block->outputs = reinterpret_cast<DynamicVBOGeometryJobOutput*>(static_cast<uint8_t*>(memory) + sizeof(QuadBlock));
    auto* records = reinterpret_cast<ParticleSystemTempData*>(static_cast<uint8_t*>(memory) + RecordsOffset(entries));
    block->userData = records;
    block->fence = device.GetGeometryJobFenceIDs().CreateID();
    const Matrix4x4f worldToClip = camera != nullptr ? camera->GetWorldToClipMatrix() : Matrix4x4f::identity;
    const uint32_t cullingMask = camera != nullptr ? camera->GetCullingMask() : 0xFFFFFFFFu;
    // One entry a job: the renderers and the shared index list.
    ParticleSystemFrameGeometry* built[4097];
    dynamic_array<ParticleSystemFrameGeometry*> builtHeap(kMemTempAlloc);
    ParticleSystemFrameGeometry** handles = built;
    // Up to 4096 renderers fit the array on the stack; beyond that the list comes from the heap.
    if (count + 1 > 4097)
    {
        if (!builtHeap.resize_uninitialized(size_t(count) + 1))
        {
            TAVLO_FREE(kMemTempJobAlloc, memory);
            return;
        }
        handles = builtHeap.data();
    }
    uint32_t jobs = 0;
    uint64_t byteOffset = 0;
    size_t largest = 0;
    TrailSet trails(count, view);
    dynamic_array<ParticleSystemRenderer*> meshRenderers(kMemTempAlloc);
    for (uint64_t r = 0; r < count; ++r)
    {
        auto* renderer = static_cast<ParticleSystemRenderer*>(renderers[r]);
        if (renderer == nullptr)
            continue;
        ParticleSystemFrameGeometry& geometry = renderer->GetFrameGeometryForWrite();
        // Geometry already made for the same view, projection and culling mask is kept while its
        // chunk is valid, so a repeated request in the same state costs no job.
        if (vbo.IsHandleValid(geometry.chunk) && geometry.cameraFlags == cullingMask &&
            SameWords(&geometry.viewMatrix, &view, sizeof(Matrix4x4f)) &&
            SameWords(&geometry.worldToClip, &worldToClip, sizeof(Matrix4x4f)))
            continue;
        GameObject* go = renderer->GetGameObjectPtr();
        ParticleSystem* system = go != nullptr ? go->QueryComponent<ParticleSystem>() : nullptr;
        const size_t particleCount = system != nullptr ? system->GetParticleCount() : 0;
        geometry.particleCount = uint32_t(particleCount);
        geometry.viewMatrix = view;
        geometry.worldToClip = worldToClip;
        geometry.cameraFlags = cullingMask;
        // Stays false on every path that skips the system; only the loop after scheduling sets it.
        geometry.built = false;
        // Has to run before the stride is read, because all sizes and offsets below are computed
        // from it.
        renderer->UpdateVertexInputLayout();
        const ParticleSystemRendererData& data = renderer->GetData();
        geometry.vertexStride = data.vertexStride;
        const uint16_t mode = ClampedRenderMode(data.renderMode);
        geometry.meshBatches = ParticleSystemTempMeshData();
        // Cleared first, so that a system whose trails are refused does not keep the count of an
        // earlier build.
        geometry.trailVertexCount = 0;
        if (particleCount != 0 && system->GetTrailModule().enabled && system->GetParticles().UsesTrails())
            trails.Add(*system, geometry, system->GetTrailModule().GetStripVertexCount(), mode == kParticleRenderMesh);
        if (particleCount != 0 && mode == kParticleRenderMesh)
        {
            // Mesh systems follow the quads and their shared index list in the chunk.
            meshRenderers.push_back(renderer);
            continue;
        }
        if (particleCount == 0 || mode == kParticleRenderNone)
            continue;
        // The quad count is rounded up to four: 5 particles reserve 8 quads, or 32 vertices.
        const uint64_t quads = RoundUpMultiple4(particleCount);
        const uint64_t vertexBytes = quads * 4 * data.vertexStride;
        // Rounds up to a whole number of vertices of this stride, so the offset can also be
        // expressed as a base vertex: byte 100 with stride 24 becomes 120, vertex 5. The stride
        // must not be zero.
        const uint64_t offset = (byteOffset + data.vertexStride - 1) / data.vertexStride * data.vertexStride;
        if (offset + vertexBytes > DynamicVBO::kMaxChunkBytes)
            continue;
        ParticleSystemTempData& record = records[jobs];
        new (&record) ParticleSystemTempData();
        const ParticleSystemState& state = system->GetState();
        // World-space particles are already stored in world coordinates, so applying the emitter's
        // matrix would move them twice.
        const bool world = system->GetReadOnlyState().moveWithTransform == kSimWorld;
        PrepareParticleTempData(record, camera, view, world ? Matrix4x4f::identity : state.localToWorld,
                                state.emitterScale, data);
        record.particles = &system->GetParticles();
        record.particleCount = uint32_t(particleCount);
        // Keeps the storage alive until the job, or ReleaseMemJob in its place, releases it.
        record.particles->Retain();
        record.modules.From(*system);
        record.modules.CopySizeModules(*system);
        record.sheet.From(system->GetUVModule());
        record.flags = ParticleTileFlags(record.flags, record.sheet);
        record.fixedRotation = ParticleRotationIsFixed(*system);
        record.emitterRotation = Matrix4x4f(state.emitterRotationScale);
        DynamicVBOGeometryJobOutput& output = block->outputs[jobs];
        output.vertexCount = uint32_t(quads * 4);
        output.vertexStride = data.vertexStride;
        geometry.vertexByteOffset = uint32_t(offset);
        byteOffset = offset + vertexBytes;
        // The index list is shared, so it has to cover the system with the most quads.
        largest = std::max<size_t>(largest, quads);
        handles[jobs] = &geometry;
        ++jobs;
    }
    const uint32_t quadJobs = jobs;
    const bool nativeQuads = GetGraphicsCaps().hasNativeQuads;
    if (quadJobs != 0 && !nativeQuads)
    {
        // The shared index list of the largest system, for every system of the chunk.
        new (&records[jobs]) ParticleSystemTempData();
        DynamicVBOGeometryJobOutput& output = block->outputs[jobs];
        // Six indices for the two triangles of a quad: 8 quads need 48. The entry has no vertices,
        // and that is how RenderJob recognises it.
        output.indexCount = uint32_t(6 * std::min<size_t>(largest, DynamicVBO::kMaxEmulatedQuads));
        output.vertexStride = 1;
        ++jobs;
    }
    // Counted in indices, not bytes. Mesh indices start behind the shared list, whose length is
    // known only now; this is why mesh systems wait for the second loop.
    uint64_t indexOffset = jobs > quadJobs ? block->outputs[quadJobs].indexCount : 0;
    for (ParticleSystemRenderer* renderer : meshRenderers)
    {
        ParticleSystemFrameGeometry& geometry = renderer->GetFrameGeometryForWrite();
        GameObject* go = renderer->GetGameObjectPtr();
        ParticleSystem* system = go != nullptr ? go->QueryComponent<ParticleSystem>() : nullptr;
        if (system == nullptr)
            continue;
        const ParticleSystemRendererData& data = renderer->GetData();
        ParticleSystemTempData& record = records[jobs];
        new (&record) ParticleSystemTempData();
        uint32_t vertexCounts[4] = {}, indexCounts[4] = {};
        int meshCount = 0;
        // The layout is checked first, so no mesh is acquired for a layout that cannot be written.
        // On failure jobs is not raised, and the next system reuses the record.
        if (!CheckParticleMeshLayout(data) || !AcquireMeshes(*renderer, record, vertexCounts, indexCounts, meshCount) ||
            meshCount == 0)
        {
            ReleaseMeshes(record);
            continue;
        }
        const size_t particleCount = geometry.particleCount;
        PlanParticleMeshBatches(system->GetParticles(), particleCount, vertexCounts, indexCounts, meshCount,
                                record.meshBatches);
        const ParticleSystemTempMeshData& plan = record.meshBatches;
        // The batch ends are running totals, so those of the last batch are the totals of the
        // system. This relies on the plan having at least one batch.
        const uint64_t vertexCount = uint64_t(plan.batchEndVertex[plan.batchCount - 1]);
        const uint64_t indexCount = uint64_t(plan.batchEndIndex[plan.batchCount - 1]);
        const uint64_t offset = (byteOffset + data.vertexStride - 1) / data.vertexStride * data.vertexStride;
        // Indices are two bytes each, so half the byte limit is the limit in indices.
        if (vertexCount == 0 || offset + vertexCount * data.vertexStride > DynamicVBO::kMaxChunkBytes ||
            indexOffset + indexCount > DynamicVBO::kMaxChunkBytes / 2)
        {
            ReleaseMeshes(record);
            continue;
        }
        const ParticleSystemState& state = system->GetState();
        record.rendererData = data;
        record.rendererData.renderMode = kParticleRenderMesh;
        record.viewMatrix = view;
        record.worldSpace = system->GetReadOnlyState().moveWithTransform == kSimWorld;
        record.systemScale = state.emitterScale;
        record.localToWorld = record.worldSpace ? Matrix4x4f::identity : state.localToWorld;
        record.particles = &system->GetParticles();
        record.particleCount = uint32_t(particleCount);
        record.particles->Retain();
        record.modules.From(*system);
        record.modules.CopySizeModules(*system);
        DynamicVBOGeometryJobOutput& output = block->outputs[jobs];
        output.vertexCount = uint32_t(vertexCount);
        output.indexCount = uint32_t(indexCount);
        output.vertexStride = data.vertexStride;
        geometry.vertexByteOffset = uint32_t(offset);
        // From indices to bytes: a start at index 48 is byte 96.
        geometry.indexByteOffset = uint32_t(indexOffset * 2);
        geometry.meshBatches = plan;
        record.sheet.From(system->GetUVModule());
        record.flags = ParticleTileFlags(record.flags, record.sheet);
        geometry.meshWorldMatrix = record.localToWorld;
        // A world-space system's copies carry its scale; a mirror flips their winding.
        const Vector3f& scale = record.systemScale;
        // True for an odd number of negative components: (-1, 1, 1) and (-1, -1, -1) mirror, (-1,
        // -1, 1) does not.
        const bool mirroredCopies = record.worldSpace && ((scale.x < 0.0F) != (scale.y < 0.0F)) != (scale.z < 0.0F);
        // Only one of the two terms can be true: in world space the matrix is the identity with a
        // positive determinant, and otherwise mirroredCopies is false.
        geometry.oddNegativeScale = (record.localToWorld.GetDeterminant() < 0.0F) != mirroredCopies;
        byteOffset = offset + vertexCount * data.vertexStride;
        indexOffset += indexCount;
        handles[jobs] = &geometry;
        ++jobs;
    }
    // Comes before the early return, so trails are still scheduled when no quad or mesh job was
    // made.
    const bool trailJobs = trails.Schedule(device);
    if (jobs == 0)
    {
        // Without jobs no record holds a reference, so freeing the memory is enough.
        TAVLO_FREE(kMemTempJobAlloc, memory);
        if (trailJobs)
            ParticleSystem::OnGeometryJobsScheduled(device.InsertCPUFence());
        return;
    }
    block->jobCount = jobs;
    DynamicVBOChunkHandle chunk;
    // Read before scheduling, because ReleaseMemJob frees the block that holds it.
    const UniqueSmallID fence = block->fence;
    device.ScheduleDynamicVBOGeometryJobsInternal(&RenderJob, &ReleaseMemJob, block, jobs,
                                                  nativeQuads ? kPrimitiveQuads : kPrimitiveTriangles, &chunk);
    // Handles are indexed like the jobs. All get the same chunk and find their part through the
    // offsets stored earlier.
    for (uint32_t i = 0; i < jobs; ++i)
    {
        // The shared index list's entry has no renderer.
        if (i == quadJobs && quadJobs != 0 && !nativeQuads)
            continue;
        handles[i]->chunk = chunk;
        handles[i]->built = true;
    }
    device.PutGeometryJobFence(fence);
    ParticleSystem::OnGeometryJobsScheduled(device.InsertCPUFence());
}

// Writes the output of one entry, which is the shared index list, a mesh system or a quad system,
// then gives back what the record holds. It changes only its own record and output, so entries can
// run side by side.
void RenderJob(DynamicVBOGeometryJobData* data, uint32_t index)
{
    const DynamicVBOGeometryJobOutput& output = data->outputs[index];
    ParticleSystemTempData& record = static_cast<ParticleSystemTempData*>(data->userData)[index];
    if (output.indexData != nullptr && output.vertexData == nullptr)
    {
        // Splits each quad into triangles 0-1-2 and 0-2-3; quad 1 gives 4, 5, 6, 4, 6, 7.
        for (uint32_t q = 0; q < output.indexCount / 6; ++q)
        {
            uint16_t* out = output.indexData + 6 * q;
            const uint16_t base = uint16_t(4 * q);
            out[0] = base;
            out[1] = uint16_t(base + 1);
            out[2] = uint16_t(base + 2);
            out[3] = base;
            out[4] = uint16_t(base + 2);
            out[5] = uint16_t(base + 3);
        }
        return;
    }
    if (record.particles == nullptr)
        return;
    PrepareParticleFlagsThreaded(record, *record.particles,
                                 std::min<size_t>(record.particleCount, record.particles->array_size()));
    // Only mesh systems have planned batches; quad records leave the count at zero.
    if (record.meshBatches.batchCount != 0)
    {
        // Sorted copies are written in their draw order, batch by batch as planned.
        dynamic_array<ParticleSortData> order(kMemTempJobAlloc);
        const size_t count = std::min<size_t>(record.particleCount, record.particles->array_size());
        const ParticleSortData* drawOrder =
            ParticleSortModeSorts(record.rendererData.sortMode) && order.resize_uninitialized(RoundUpMultiple4(count))
                ? SortParticleMeshes(record, *record.particles, order.data())
                : nullptr;
        DrawParticleMeshes(static_cast<uint8_t*>(output.vertexData), output.indexData, record, *record.particles,
                           drawOrder);
    }
    else if (output.vertexData != nullptr)
        DrawParticlesWithPivot(static_cast<uint8_t*>(output.vertexData), record, *record.particles);
    // Reached even when the device supplied no vertex memory, so that nothing the record holds is
    // lost.
    ReleaseMeshes(record);
    record.modules.ReleaseSizeCopies();
    // The system may have gone while the job ran; the last holder frees the storage.
    record.particles->Release();
    // Tells ReleaseMemJob that this reference is gone; otherwise it would release the storage
    // twice.
    record.particles = nullptr;
}

// Release callback of the quad block. For finished records the particles are null and the mesh
// slots empty, so little remains but to free the memory. ReleaseSizeCopies is called again for
// them and has to stand a second call.
void ReleaseMemJob(DynamicVBOGeometryJobData* data)
{
    // Jobs the device never ran still hold their storage.
    QuadBlock* block = static_cast<QuadBlock*>(data);
    auto* records = static_cast<ParticleSystemTempData*>(data->userData);
    for (uint32_t i = 0; i < block->jobCount; ++i)
    {
        if (records[i].particles != nullptr)
            records[i].particles->Release();
        ReleaseMeshes(records[i]);
        records[i].modules.ReleaseSizeCopies();
    }
    TAVLO_FREE(kMemTempJobAlloc, data);
}

// The trail counterpart of RenderJob: without vertex memory it draws nothing but still releases,
// and it clears particles so that ReleaseTrailMemJob does not release them again.
void TrailRenderJob(DynamicVBOGeometryJobData* data, uint32_t index)
{
    const DynamicVBOGeometryJobOutput& output = data->outputs[index];
    ParticleTrailJobData& record = static_cast<ParticleTrailJobData*>(data->userData)[index];
    if (record.particles == nullptr)
        return;
    if (output.vertexData != nullptr)
        DrawParticleTrails(static_cast<LineVertex*>(output.vertexData), output.vertexCount, record, *record.particles);
    record.modules.ReleaseSizeCopies();
    record.particles->Release();
    record.particles = nullptr;
}

// Used as the device's callback and also directly by TrailSet, for a set that was never scheduled
// or has no jobs; it therefore depends only on jobCount and on the records below it.
void ReleaseTrailMemJob(DynamicVBOGeometryJobData* data)
{
    TrailBlock* block = static_cast<TrailBlock*>(data);
    auto* records = static_cast<ParticleTrailJobData*>(data->userData);
    for (uint32_t i = 0; i < block->jobCount; ++i)
    {
        if (records[i].particles != nullptr)
            records[i].particles->Release();
        records[i].modules.ReleaseSizeCopies();
    }
    TAVLO_FREE(kMemTempJobAlloc, data);
}
} // namespace ParticleSystemGeometryJob
