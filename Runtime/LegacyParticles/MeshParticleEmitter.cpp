/*
 * Starts particles on a mesh, at its vertices in turn, at random vertices or at random points of
 * its triangles. SetupParticles gathers the transforms into a Frame, checks the mesh data against
 * its buffers and picks the mode; one of three setup methods then finds a point and a normal, and
 * FinishParticle turns them into position, velocity, colour and size. The checks are made once per
 * call, and the setup methods rely on them when they index without a test. One static generator
 * serves all mesh emitters, so adding or moving a draw changes every particle after it.
 */
#include "Runtime/LegacyParticles/MeshParticleEmitter.h"

#include <cmath>
#include <cstring>

#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Objects/ClassRegistration.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectTransfer.h"
#include "Runtime/Objects/GlobalCallbacks.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Objects/ObjectSerialize.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Objects/Type.h"
#include "Runtime/Player/TimeManager.h"
#include "Runtime/Renderers/MeshFilter.h"

TAVLO_IMPLEMENT_MODULE_CLASS_WITH_HOOKS(MeshParticleEmitter, "MeshParticleEmitter", "", 87, kClassNone,
                                        &MeshParticleEmitter::InitializeClass, nullptr,
                                        &MeshParticleEmitter::CleanupClass);
TAVLO_IMPLEMENT_OBJECT_SERIALIZE(MeshParticleEmitter)

namespace
{
// Reseeded with the same 4 by the cleanup callback, so the draws after a load start from the same
// place as at first use.
Rand s_MeshEmitterRand(4);

void OnMeshFilterChangedMessage(void* receiver, int, MessageData&)
{
    static_cast<MeshParticleEmitter*>(receiver)->OnMeshFilterChanged();
}

// A float channel of three or more components whose every vertex lies inside the vertex data.
MeshParticleEmitter::Channel ReadableChannel(const VertexData& data, ShaderChannel which)
{
    MeshParticleEmitter::Channel channel;
    const ChannelInfo& info = data.GetChannel(which);
    // The test for no vertices must come before the count less one below, which would wrap around
    // at zero.
    if (!info.IsValid() || info.format != kChannelFormatFloat || info.dimension < 3 ||
        info.stream >= kMaxVertexStreams || data.GetDataPtr() == nullptr || data.GetVertexCount() == 0)
        return channel;
    const StreamInfo& stream = data.GetStream(info.stream);
    const uint64_t first = uint64_t(stream.offset) + info.offset;
    // The end of the last vertex's three floats, summed in 64 bits so that large offsets don't
    // wrap. With 3 vertices, a stride of 32 and a first byte of 12 it is 12 + 2 * 32 + 12 = 88, so
    // 88 bytes are enough although the last stride is not complete.
    const uint64_t last = first + uint64_t(data.GetVertexCount() - 1) * stream.stride + 3 * sizeof(float);
    if (last > data.GetDataSize())
        return channel;
    channel.start = data.GetDataPtr() + first;
    channel.stride = stream.stride;
    return channel;
}

// Looks at three indices in a row. Strips repeat an index to join their parts, and such triangles
// have no area.
bool Distinct(const uint16_t* c)
{
    return c[0] != c[1] && c[1] != c[2] && c[0] != c[2];
}
} // namespace

// Copied by memcpy because offset and stride need not align the floats. The index is not checked:
// it must be below the vertex count that ReadableChannel has measured.
Vector3f MeshParticleEmitter::Channel::operator[](size_t i) const
{
    float v[3];
    std::memcpy(v, start + i * stride, sizeof(v));
    return Vector3f(v[0], v[1], v[2]);
}

Rand& MeshParticleEmitter::GetMeshEmitterRand()
{
    return s_MeshEmitterRand;
}

void MeshParticleEmitter::ResetRandSeedForMeshParticleEmitter()
{
    s_MeshEmitterRand.SetSeed(4);
}

void MeshParticleEmitter::InitializeClass()
{
    GlobalCallbacks::Get().cleanupAfterLoad.Register(&MeshParticleEmitter::ResetRandSeedForMeshParticleEmitter);
    // Hosts that bring the classes up before the messages are numbered get no handler here.
    const MessageIdentifier& message = MessageIdentifier::kMeshFilterChanged;
    if (message.messageID >= 0)
        MessageHandler::Get().RegisterMessageCallback(TypeOf<MeshParticleEmitter>(), message,
                                                      &OnMeshFilterChangedMessage, message.parameterType);
}

void MeshParticleEmitter::CleanupClass()
{
    GlobalCallbacks::Get().cleanupAfterLoad.Unregister(&MeshParticleEmitter::ResetRandSeedForMeshParticleEmitter);
}

MeshParticleEmitter::MeshParticleEmitter(MemLabelIdentifier label, ObjectCreationMode mode) : Super(label, mode)
{
}

MeshParticleEmitter::~MeshParticleEmitter()
{
    ThreadedCleanup();
}

void MeshParticleEmitter::Reset()
{
    Super::Reset();
    m_InterpolateTriangles = false;
    m_Systematic = false;
    m_MinNormalVelocity = 0.0F;
    m_MaxNormalVelocity = 0.0F;
}

// Takes over the filter's mesh. Without a game object or a filter the present mesh stays, and a
// mesh with the same identifier is not assigned again.
void MeshParticleEmitter::OnMeshFilterChanged()
{
    const GameObject* go = GetGameObjectPtr();
    const MeshFilter* filter = go != nullptr ? go->QueryComponent<MeshFilter>() : nullptr;
    if (filter == nullptr)
        return;
    const PPtr<Mesh> mesh = filter->GetSharedMesh();
    if (mesh.GetInstanceID() != m_Mesh.GetInstanceID())
        m_Mesh = mesh;
}

void MeshParticleEmitter::SetupParticles(ParticleArray& particles, const Vector3f& velocityOffset,
                                         const Matrix3x3f& rotation, int firstIndex)
{
    Mesh* mesh = m_Mesh;
    Frame frame;
    const GameObject* go = GetGameObjectPtr();
    const Transform* transform = go != nullptr ? go->QueryComponentTransform() : nullptr;
    frame.scale = transform != nullptr ? transform->GetWorldScale() : Matrix3x3f::identity;
    frame.rotation = rotation;
    // The inverse transpose of rotation times scale keeps normals at right angles to a surface
    // that is scaled unevenly. With x scaled by 2 and no rotation, (1, 1, 0) becomes (0.5, 1, 0),
    // which FinishParticle then brings to unit length.
    frame.normalMatrix = rotation;
    frame.normalMatrix *= frame.scale;
    frame.normalMatrix.InvertTranspose();
    frame.velocityOffset = velocityOffset;
    const TimeManager* time = GetTimeManagerPtr();
    frame.deltaTime = time != nullptr ? time->GetDeltaTime() : 0.0f;

    // Sub-mesh 0's indices, bounded by the index buffer.
    const uint16_t* indices = nullptr;
    size_t indexCount = 0;
    Channel positions, normals;
    GfxPrimitiveType topology = kPrimitiveTriangles;
    size_t vertexCount = 0;
    if (mesh != nullptr && mesh->GetSubMeshCount() > 0)
    {
        const SubMesh& sub = mesh->GetSubMesh(0);
        indices = mesh->GetSubMeshBuffer16(0);
        const uint64_t first = sub.firstByte & ~1u;
        const uint64_t total = uint64_t(mesh->GetTotalIndexCount()) * 2;
        // Cuts the sub-mesh's count to what the buffer still holds. With 100 indices in all, 200
        // bytes, and a start at byte 180, at most 10 remain. A start at or past the end gives 0,
        // which also keeps the subtraction from wrapping.
        indexCount =
            indices != nullptr && first < total ? size_t(std::min<uint64_t>(sub.indexCount, (total - first) / 2)) : 0;
        topology = sub.topology;
        const VertexData& data = mesh->GetVertexData();
        vertexCount = data.GetVertexCount();
        positions = ReadableChannel(data, kShaderChannelVertex);
        normals = ReadableChannel(data, kShaderChannelNormal);
    }
    // No vertices at all passes here for the sake of the vertex modes, which return early on it.
    // In the triangle modes the index check below turns it down, as no index is less than 0.
    bool usable = indexCount > 0 && (positions.Has() || vertexCount == 0);
    const bool triangleMode = !m_Systematic && m_InterpolateTriangles;
    if (usable && triangleMode && (topology == kPrimitiveTriangles || topology == kPrimitiveTriangleStrip))
    {
        // A triangle needs three indices inside the vertices; a strip needs one of three distinct
        // indices, or its selection would never end.
        bool inside = indexCount >= 3;
        for (size_t i = 0; inside && i < indexCount; ++i)
            inside = indices[i] < vertexCount;
        bool whole = topology == kPrimitiveTriangles;
        for (size_t k = 2; inside && !whole && k < indexCount; ++k)
            whole = Distinct(indices + k - 2);
        usable = inside && whole;
    }
    if (!usable)
    {
        // Without a usable mesh the particles start from the emitter's own place. The channel
        // points at this local array, which has to live through the loop, and only index 0 is
        // read, so its stride plays no part.
        const float origin[3] = {0.0F, 0.0F, 0.0F};
        Channel point;
        point.start = reinterpret_cast<const uint8_t*>(origin);
        for (size_t i = size_t(firstIndex); i < particles.size(); ++i)
        {
            SetupParticle(particles[i], frame, point, Channel(), 0);
            m_PrivateInfo.aabb.Encapsulate(particles[i].position);
        }
        return;
    }

    // Both vertex modes go over the mesh's whole vertex data and not just the vertices that
    // sub-mesh 0 refers to; its indices only have to be there.
    if (m_Systematic)
    {
        if (vertexCount == 0)
            return;
        // The index lives on between calls, and the mesh may have been swapped for a smaller one
        // since. With 3 vertices and an index of 2, the next particles take vertices 2, 0, 1.
        if (size_t(m_VertexIndex) >= vertexCount || m_VertexIndex < 0)
            m_VertexIndex = 0;
        for (size_t i = size_t(firstIndex); i < particles.size(); ++i)
        {
            SetupParticle(particles[i], frame, positions, normals, size_t(m_VertexIndex));
            m_PrivateInfo.aabb.Encapsulate(particles[i].position);
            if (size_t(++m_VertexIndex) >= vertexCount)
                m_VertexIndex = 0;
        }
    }
    else if (!m_InterpolateTriangles)
    {
        if (vertexCount == 0)
            return;
        for (size_t i = size_t(firstIndex); i < particles.size(); ++i)
        {
            // Drawn before the particle's energy, whereas the triangle modes draw their triangle
            // after it.
            const uint32_t vertex = s_MeshEmitterRand.Get() % uint32_t(vertexCount);
            SetupParticle(particles[i], frame, positions, normals, vertex);
            m_PrivateInfo.aabb.Encapsulate(particles[i].position);
        }
    }
    else if (topology == kPrimitiveTriangles)
    {
        for (size_t i = size_t(firstIndex); i < particles.size(); ++i)
        {
            // Left-over indices that make no whole triangle are ignored: 8 indices give 2
            // triangles.
            SetupParticleTri(particles[i], frame, positions, normals, indices, indexCount / 3);
            m_PrivateInfo.aabb.Encapsulate(particles[i].position);
        }
    }
    else if (topology == kPrimitiveTriangleStrip)
    {
        for (size_t i = size_t(firstIndex); i < particles.size(); ++i)
        {
            SetupParticleStrip(particles[i], frame, positions, normals, indices, indexCount);
            m_PrivateInfo.aabb.Encapsulate(particles[i].position);
        }
    }
}

void MeshParticleEmitter::SetupParticle(Particle& p, const Frame& frame, const Channel& positions,
                                        const Channel& normals, size_t vertexIndex)
{
    InitParticleEnergy(s_MeshEmitterRand, p, frame.deltaTime);
    FinishParticle(p, frame, positions[vertexIndex], normals.Has() ? normals[vertexIndex] : Vector3f(0, 0, 0),
                   normals.Has());
}

namespace
{
// The point and normal blended over a triangle's corners from two draws.
void BlendCorners(Rand& rand, const MeshParticleEmitter::Channel& positions,
                  const MeshParticleEmitter::Channel& normals, const uint16_t* corners, Vector3f& q, Vector3f& n)
{
    // Folding pairs whose sum is above 1 back into the triangle keeps the points even over its
    // area and the third weight from going negative. 0.75 and 0.5 become 0.25 and 0.5, which
    // leaves 0.25 for the third corner.
    float a = LegacyRandomUnit(rand.Get());
    float b = LegacyRandomUnit(rand.Get());
    if (a + b > 1.0F)
    {
        a = 1.0F - a;
        b = 1.0F - b;
    }
    const float c = 1.0F - a - b;
    q = positions[corners[0]] * a + positions[corners[1]] * b + positions[corners[2]] * c;
    // The blended normal is usually shorter than 1; FinishParticle sets its length.
    n = normals.Has() ? normals[corners[0]] * a + normals[corners[1]] * b + normals[corners[2]] * c : Vector3f(0, 0, 0);
}
} // namespace

void MeshParticleEmitter::SetupParticleTri(Particle& p, const Frame& frame, const Channel& positions,
                                           const Channel& normals, const uint16_t* indices, size_t triangleCount)
{
    InitParticleEnergy(s_MeshEmitterRand, p, frame.deltaTime);
    // Each triangle is equally likely whatever its size, so small ones get more particles for
    // their area.
    const size_t t = triangleCount > 0 ? s_MeshEmitterRand.Get() % uint32_t(triangleCount) : 0;
    Vector3f q, n;
    BlendCorners(s_MeshEmitterRand, positions, normals, indices + 3 * t, q, n);
    FinishParticle(p, frame, q, n, normals.Has());
}

void MeshParticleEmitter::SetupParticleStrip(Particle& p, const Frame& frame, const Channel& positions,
                                             const Channel& normals, const uint16_t* indices, size_t indexCount)
{
    InitParticleEnergy(s_MeshEmitterRand, p, frame.deltaTime);
    // The caller has made sure the strip holds a triangle of three distinct indices.
    auto draw = [&] { return indexCount > 2 ? 2 + s_MeshEmitterRand.Get() % uint32_t(indexCount - 2) : size_t(2); };
    // k is the place of a triangle's last index, from 2 to indexCount - 1, so k - 2 never falls
    // before the buffer.
    size_t k = draw();
    while (!Distinct(indices + k - 2))
    {
        // After a miss a new draw is made and moved forward to the next real triangle. In the
        // strip 0, 1, 2, 2, 3, 4 the places 3 and 4 are degenerate, and a redraw of 4 moves on to
        // 5, the triangle 2, 3, 4. If the walk reaches the end on a degenerate triangle, the outer
        // loop draws again. The number of draws therefore varies from particle to particle.
        k = draw();
        while (!Distinct(indices + k - 2) && k + 1 < indexCount)
            ++k;
    }
    Vector3f q, n;
    BlendCorners(s_MeshEmitterRand, positions, normals, indices + k - 2, q, n);
    FinishParticle(p, frame, q, n, normals.Has());
}

// The common end of all modes. q and n are in the mesh's space. Its draws come in a fixed order:
// time, way along the emitter's path, speed along the normal, then the random velocity and
// rotation, and the size last.
void MeshParticleEmitter::FinishParticle(Particle& p, const Frame& frame, const Vector3f& q, const Vector3f& n,
                                         bool hasNormals)
{
    Rand& rand = s_MeshEmitterRand;
    // Scaled here and rotated below, after the emitter's movement, which is already in world
    // space, has been added.
    const Vector3f o = frame.scale.MultiplyVector3(q);
    Vector3f normal(0, 0, 0);
    if (hasNormals)
    {
        normal = frame.normalMatrix.MultiplyVector3(n);
        const float sqr = SqrMagnitude(normal);
        // Opposite corner normals can blend to zero. The particle then gets no speed along the
        // normal instead of a division by zero.
        normal = sqr > 0.0F ? normal / std::sqrt(sqr) : Vector3f(0, 0, 0);
    }
    const float t = LegacyRanged(LegacyRandomUnit(rand.Get()), 0.0F, frame.deltaTime);
    p.position = m_PrevEmitterPos + frame.velocityOffset * t;
    p.position += (m_EmitterPos - m_PrevEmitterPos) * LegacyRandomUnit(rand.Get());
    p.position += frame.rotation.MultiplyVector3(o);
    const float speed = LegacyRanged(LegacyRandomUnit(rand.Get()), m_MinNormalVelocity, m_MaxNormalVelocity);
    // Assigned before SetupRandomVelocityAndRotation, since a later assignment would wipe out what
    // that call does to the velocity.
    p.velocity = frame.velocityOffset + normal * speed;
    SetupRandomVelocityAndRotation(rand, p, frame.rotation);
    p.color = ColorRGBA32(255, 255, 255, 255);
    p.size = LegacyRanged(LegacyRandomUnit(rand.Get()), m_MinSize, m_MaxSize);
}

template<class TransferFunction>
void MeshParticleEmitter::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    // The order is part of the stored form. The two flags stand together ahead of Align, so that
    // the floats after them start aligned. The place of the systematic walk, m_VertexIndex, is not
    // written here.
    transfer.Transfer(m_InterpolateTriangles, "m_InterpolateTriangles");
    transfer.Transfer(m_Systematic, "m_Systematic");
    transfer.Align();
    transfer.Transfer(m_MinNormalVelocity, "m_MinNormalVelocity");
    transfer.Transfer(m_MaxNormalVelocity, "m_MaxNormalVelocity");
    transfer.Transfer(m_Mesh, "m_Mesh");
}

// The tests describe the stored form through it.
template void MeshParticleEmitter::Transfer<GenerateTypeTreeTransfer>(GenerateTypeTreeTransfer&);
