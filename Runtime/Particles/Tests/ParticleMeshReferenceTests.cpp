// Mesh particles' vertices against a plain field-by-field writer: random stream masks, the mesh's
// own texture sets, meshes with and without each channel, particles alive and dead.
#include "Runtime/Particles/Tests/ParticleGeometryTest.h"
#include "Runtime/Particles/Tests/ParticleMeshReferenceWriter.h"

namespace particlegeometry
{
// The test fills an engine mesh and system and their plain reference counterparts from the same
// draws, culls once so that the renderer writes its vertices, then compares the written buffer
// with the reference word by word. A value given to one side and not to the other shows up as a
// mismatch, so each new field has to be set on both.
TEST_F(ParticleGeometryTest, MeshCopiesAgreeWithAPlainWriterForRandomStreamsAndMeshes)
{
    // The fixed seed gives the same draws on each run of a build, so the round named by the trace
    // can be replayed. An added or moved draw changes all the rounds after it.
    Rand random(20270103);
    const auto signedValue = [&random] { return random.GetFloat() * 2.0F - 1.0F; };
    const Vector3f positions[4] = {Vector3f(0, 0, 0), Vector3f(1, 0, 0), Vector3f(0, 1, 0), Vector3f(1, 1, 1)};
    const uint16_t triangles[6] = {0, 1, 2, 2, 1, 3};
    for (int round = 0; round < 48; ++round)
    {
        SCOPED_TRACE(round);
        // The mesh: positions, and each other channel present or not.
        const uint32_t channels = random.Get();
        ReferenceMesh reference;
        reference.positions.assign(positions, positions + 4);
        Mesh* mesh = static_cast<Mesh*>(Object::Produce(TypeOf<Mesh>(), 0, kMemBaseObject, kCreateObjectDefault));
        mesh->SetVertices(positions, 4);
        // Bits of the channel word: 1 normals, 2 tangents, 4 colours, then 8, 16, 32 and 64 for
        // texture sets 0 to 3. A channel is filled for all four vertices or for none, which is
        // what lets an empty array stand for a missing one.
        for (int k = 0; k < 4; ++k)
        {
            if (channels & 1)
                reference.normals.push_back(Vector3f(signedValue(), signedValue(), 1.0F));
            if (channels & 2)
                reference.tangents.push_back(Vector4f(signedValue(), 1.0F, signedValue(), k % 2 ? 1.0F : -1.0F));
            if (channels & 4)
                reference.colors.push_back(random.Get());
            for (int j = 0; j < 4; ++j)
                if (channels & (8u << j))
                    reference.sets[j].push_back(Vector2f(random.GetFloat(), random.GetFloat()));
        }
        // A missing channel is not set on the mesh at all, instead of being set to zeros, so the
        // engine has to supply its own default for it.
        if (!reference.normals.empty())
            mesh->SetNormals(reference.normals.data(), 4);
        if (!reference.tangents.empty())
            mesh->SetTangents(reference.tangents.data(), 4);
        if (!reference.colors.empty())
        {
            // The reference keeps a colour as four bytes in memory order. Copying them out by
            // memcpy, not by shifts, keeps r first whatever the byte order of the machine.
            ColorRGBA32 colors[4];
            for (int k = 0; k < 4; ++k)
            {
                uint8_t c[4];
                memcpy(c, &reference.colors[size_t(k)], 4);
                colors[k] = ColorRGBA32(c[0], c[1], c[2], c[3]);
            }
            mesh->SetColors(colors, 4);
        }
        for (int j = 0; j < 4; ++j)
            if (!reference.sets[j].empty())
                mesh->SetUv(j, reference.sets[j].data(), 4);
        mesh->SetSubMeshCount(1);
        mesh->SetIndices(triangles, 6, 0, kPrimitiveTriangles);

        // Three particles, the last dead; custom data in use or not.
        ParticleSystem& system = MakeSystem(3, kParticleRenderMesh, 1.0F);
        ParticleSystemParticles& particles = system.GetParticles();
        // These two bits lie above the highest texture set bit, 8 << 3 = 0x40, so custom data
        // varies independently of the mesh's channels.
        const bool custom[2] = {(channels & 0x80) != 0, (channels & 0x100) != 0};
        ReferenceParticle expected[3];
        ParticleCustomData customData[2][3];
        // The short circuit leaves a set that is not in use without a call, and the reference then
        // expects four zeros wherever the stream mask names that set.
        for (int d = 0; d < 2; ++d)
            ASSERT_TRUE(!custom[d] || particles.EnsureCustomData(d, 0));
        for (size_t i = 0; i < 3; ++i)
        {
            ReferenceParticle& r = expected[i];
            // The compiler may evaluate the arguments' draws in any order. The comparison doesn't
            // depend on it, because the engine's arrays are filled from r below and not from draws
            // of their own.
            r.position = Vector3f(signedValue() * 4.0F, signedValue() * 4.0F, random.GetFloat());
            r.velocity = Vector3f(signedValue(), signedValue(), signedValue());
            r.animatedVelocity = Vector3f(signedValue(), signedValue(), signedValue());
            r.rotation = signedValue() * 3.0F;
            r.size = 0.25F + random.GetFloat() * 2.0F;
            // The third particle sits at 100 percent, which the reference treats as dead and gives
            // zero size. The other two are scaled to 99, which keeps them on the living side of
            // that limit.
            r.agePercent = i == 2 ? 100.0F : random.GetFloat() * 99.0F;
            r.inverseLifetime = 0.1F + random.GetFloat();
            const uint32_t rgba = random.Get();
            memcpy(r.color, &rgba, 4);
            // The seed is taken from the system instead of being drawn: the random value stream is
            // computed from it, so both sides must use the same one.
            r.seed = particles.Seeds()[i];
            particles.Float(kParticlePositionX)[i] = r.position.x;
            particles.Float(kParticlePositionY)[i] = r.position.y;
            particles.Float(kParticlePositionZ)[i] = r.position.z;
            particles.Float(kParticleVelocityX)[i] = r.velocity.x;
            particles.Float(kParticleVelocityY)[i] = r.velocity.y;
            particles.Float(kParticleVelocityZ)[i] = r.velocity.z;
            particles.Float(kParticleModuleVelocityX)[i] = r.animatedVelocity.x;
            particles.Float(kParticleModuleVelocityY)[i] = r.animatedVelocity.y;
            particles.Float(kParticleModuleVelocityZ)[i] = r.animatedVelocity.z;
            particles.Float(kParticleRotationZ)[i] = r.rotation;
            particles.Float(kParticleSizeX)[i] = r.size;
            particles.Float(kParticleAgePercent)[i] = r.agePercent;
            particles.Float(kParticleInvStartLifetime)[i] = r.inverseLifetime;
            particles.Colors()[i] = ColorRGBA32(r.color[0], r.color[1], r.color[2], r.color[3]);
            for (int d = 0; d < 2; ++d)
                if (custom[d])
                {
                    r.custom[d] = true;
                    // The chained assignment stores one draw in both places. Calling signedValue()
                    // for each side would give two different numbers.
                    for (int v = 0; v < 4; ++v)
                        customData[d][i].values[v] = r.customValues[d][v] = signedValue() * 10.0F;
                }
        }
        for (int d = 0; d < 2; ++d)
            if (custom[d])
                particles.WriteCustomData(customData[d], d, 3);

        ParticleSystemRenderer& renderer = Renderer(system);
        renderer.SetMesh(0, PPtr<Mesh>(mesh));
        renderer.UpdateCachedMesh();
        ParticleSystemRendererData& data = renderer.GetDataForWrite();
        // Rounds 0, 3, 6 and so on use the mesh's own texture sets, the others the custom streams.
        // With the pivot switching on odd rounds, six consecutive rounds cover all four pairings
        // of the two settings.
        data.useCustomVertexStreams = (round % 3) != 0;
        // Position is forced into the mask because the reference writer puts it out whatever its
        // flags say.
        data.vertexStreamMask = int((random.Get() & kParticleStreamAll) | kParticleStreamPosition);
        data.pivot = round % 2 ? Vector3f(0.3F, -0.2F, 0.1F) : Vector3f(0, 0, 0);
        Cull({&renderer});
        const ParticleSystemFrameGeometry& geometry = renderer.GetFrameGeometry();
        ASSERT_TRUE(geometry.built);
        // The layout is read back after the cull instead of being taken from the requested mask:
        // activeStreamMask and uvSetCount are what the renderer settled on, and the reference must
        // list the same fields.
        const ParticleSystemRendererData& applied = renderer.GetData();
        std::vector<ReferenceWord> words;
        // The dead particle is included. It still takes up four vertices in the buffer, collapsed
        // to a point.
        for (const ReferenceParticle& r : expected)
            ReferenceMeshVertices(reference, r, applied.activeStreamMask | kParticleStreamPosition,
                                  !applied.useCustomVertexStreams, int(applied.uvSetCount), data.pivot, words);
        // Three particles of four vertices make 12. For a stride of 48 bytes the reference must
        // hold 144 words, or 576 bytes. A field too many or too few stops the test here, before
        // the word by word comparison loses its alignment.
        ASSERT_EQ(words.size() * 4, 12u * geometry.vertexStride);
        const LineTestVBO::StoredChunk* chunk = ChunkOf(system);
        ASSERT_NE(nullptr, chunk);
        // The chunk may hold more than this geometry, so only a lower bound is checked. It has to
        // hold before the raw reads below.
        ASSERT_GE(chunk->vertices.size(), geometry.vertexByteOffset + words.size() * 4);
        const uint8_t* written = chunk->vertices.data() + geometry.vertexByteOffset;
        for (size_t w = 0; w < words.size(); ++w)
        {
            // Colour bytes must match exactly and are compared as an integer. Read as a float they
            // could form a NaN, which equals nothing.
            if (words[w].isColor)
            {
                uint32_t bytes;
                memcpy(&bytes, written + 4 * w, 4);
                EXPECT_EQ(words[w].bytes, bytes) << "word " << w;
                continue;
            }
            float value;
            memcpy(&value, written + 4 * w, 4);
            EXPECT_NEAR(words[w].value, value, 1e-4F) << "word " << w << " of a vertex of " << geometry.vertexStride
                                                      << " bytes, streams 0x" << std::hex << applied.activeStreamMask;
        }
        // The system goes before the mesh, since its renderer still refers to that mesh.
        DestroySystem(system);
        DestroySingleObject(mesh);
    }
}
} // namespace particlegeometry
