// The update's small shared operations: removing a particle with its death emissions, the counts
// and inherited values those emissions record, and the matrices and range mapping modules use.
#include <gtest/gtest.h>

#include <vector>

#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/Particles/ParticleSystemParticles.h"
#include "Runtime/Particles/ParticleSystemState.h"
#include "Runtime/Particles/ParticleSystemUtils.h"

namespace
{
// A state with one sub-emitter of a kind and room for a few commands, which it does not own.
struct RecordingState
{
    // One of the three counts becomes 1 and the other two 0, so the single entry in subEmitters
    // belongs to the requested kind.
    explicit RecordingState(ParticleSystemSubType type)
    {
        state.subEmitters.resize_initialized(1);
        state.birthSubEmitterCount = type == kParticleSystemSubTypeBirth ? 1 : 0;
        state.collisionSubEmitterCount = type == kParticleSystemSubTypeCollision ? 1 : 0;
        state.deathSubEmitterCount = type == kParticleSystemSubTypeDeath ? 1 : 0;
        // The state keeps a raw pointer into the vector, so commands must not be resized while the
        // state is in use; growth could move the buffer.
        state.subEmitterCommands = commands.data();
        state.subEmitterCommandCapacity = int(commands.size());
        // A fixed seed makes the draws repeat from run to run; the burst test seeds again for each
        // round.
        state.emissionState.Clear(321u);
        state.localToWorld.SetIdentity();
        state.worldToLocal.SetIdentity();
    }
    ~RecordingState()
    {
        // Members are destroyed in reverse order, state before commands, so the borrowed buffer is
        // detached here before the state's own destructor runs.
        state.subEmitterCommands = nullptr;
        state.subEmitterCommandCapacity = state.subEmitterCommandCount = 0;
    }
    ParticleSystemSubEmitterData& data() { return state.subEmitters[0]; }

    std::vector<SubEmitterEmitCommand> commands = std::vector<SubEmitterEmitCommand>(64);
    ParticleSystemState state;
    ParticleSystemReadOnlyState ro;
};

// Makes two particles: index 0 as given and index 1 shifted by one on each axis, so a slot that
// was overwritten can be told apart. For position (4, 0, 0) the second stands at (5, 1, 1). Size
// and rotation are set for index 0 alone.
void OneParticle(ParticleSystemParticles& p, const Vector3f& position, const Vector3f& velocity)
{
    ASSERT_TRUE(p.array_reserve(4) && p.array_resize(2));
    for (size_t i = 0; i < 2; ++i)
        for (int c = 0; c < 3; ++c)
        {
            p.Float(kParticlePositionX + c)[i] = position[c] + float(i);
            p.Float(kParticleVelocityX + c)[i] = velocity[c];
            p.Float(kParticleModuleVelocityX + c)[i] = 0.0F;
        }
    p.Colors()[0] = p.Colors()[1] = ColorRGBA32(10, 20, 30, 40);
    p.Float(kParticleSizeX)[0] = 2.0F;
    p.Float(kParticleRotationZ)[0] = 0.5F;
}
} // namespace

TEST(ParticleDeathEmission, BurstBoundsGiveTheRecordedCount)
{
    // The expected ranges fit low + int(r * (high - low + 1)) with r in [0, 1). Reversed bounds 5
    // and 1 give a factor of -3, truncated to 0, -1 or -2, hence 5, 4 or 3; bounds 5 and 4 give a
    // factor of 0, hence exactly 5.
    const struct
    {
        int burstCount, low, high;
        int least, most; // 0, 0: nothing recorded
    } cases[] = {
        {1, 3, 3, 3, 3}, {1, 5, 4, 5, 5}, {1, 5, 1, 3, 5}, {1, 2, 6, 2, 6}, {0, 3, 3, 0, 0},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.burstCount << " bursts of " << c.low << " to " << c.high);
        // The count is random, so several seeds are tried and each result is held to the range
        // rather than to one value.
        for (int round = 0; round < 20; ++round)
        {
            RecordingState r(kParticleSystemSubTypeDeath);
            r.state.emissionState.Clear(1000u + uint32_t(round));
            r.data().emission.burstCount = c.burstCount;
            r.data().emission.burstMinCount[0] = c.low;
            r.data().emission.burstMaxCount[0] = c.high;
            ParticleSystemParticles p;
            OneParticle(p, Vector3f(0, 0, 0), Vector3f(0, 1, 0));
            size_t count = 2;
            KillParticle(r.ro, r.state, p, 0, count);
            EXPECT_EQ(1u, count);
            if (c.most == 0)
            {
                // Without a burst no command is recorded at all, not one that emits zero.
                EXPECT_EQ(0, r.state.subEmitterCommandCount);
                continue;
            }
            ASSERT_EQ(1, r.state.subEmitterCommandCount);
            const SubEmitterEmitCommand& command = r.commands[0];
            EXPECT_GE(command.numToEmit, c.least);
            EXPECT_LE(command.numToEmit, c.most);
            EXPECT_EQ(0, command.numContinuous);
            EXPECT_EQ(0, command.subEmitterIndex);
            // The killed particle's slot now holds the last one.
            EXPECT_EQ(1.0F, p.Float(kParticlePositionX)[0]);
        }
    }
}

// The boundary case of removal: the killed index is already count - 1, so no other particle may be
// disturbed.
TEST(ParticleDeathEmission, KillingTheLastParticleLowersTheCount)
{
    RecordingState r(kParticleSystemSubTypeDeath);
    ParticleSystemParticles p;
    OneParticle(p, Vector3f(4, 0, 0), Vector3f(0, 1, 0));
    size_t count = 2;
    KillParticle(r.ro, r.state, p, 1, count);
    EXPECT_EQ(1u, count);
    EXPECT_EQ(4.0F, p.Float(kParticlePositionX)[0]);
    // Slot 1 is now past the live count but still within the array, so it can be read: 4 + 1 = 5.
    EXPECT_EQ(5.0F, p.Float(kParticlePositionX)[1]) << "copied onto itself";
}

TEST(ParticleCollisionEmission, CommandsAreInWorldSpaceAndInheritOnlyWhatIsAsked)
{
    for (int flags : {0, kSubEmitterInheritColor | kSubEmitterInheritSize | kSubEmitterInheritRotation})
    {
        SCOPED_TRACE(flags);
        RecordingState r(kParticleSystemSubTypeCollision);
        r.data().inheritFlags = flags;
        r.data().emission.burstCount = 1;
        // Equal bounds leave the burst no spread, so the count can be checked exactly.
        r.data().emission.burstMinCount[0] = r.data().emission.burstMaxCount[0] = 2;
        // Local simulation: the position is moved and turned, the velocity only turned and scaled.
        r.ro.moveWithTransform = kSimLocal;
        Matrix4x4f scaled;
        scaled.SetScale(Vector3f(3, 3, 3));
        r.state.localToWorld.SetTranslate(Vector3f(0, 2, 0));
        // The scale applies first and the translation after it: (1, 0, 0) becomes (3, 0, 0), then
        // (3, 2, 0). The velocity (0, 1, 0) becomes (0, 3, 0), without the 2.
        r.state.localToWorld = r.state.localToWorld * scaled;
        ParticleSystemParticles p;
        OneParticle(p, Vector3f(1, 0, 0), Vector3f(0, 1, 0));
        RecordSubEmitterEvent(r.ro, r.state, p, kParticleSystemSubTypeCollision, 0);
        ASSERT_EQ(1, r.state.subEmitterCommandCount);
        const SubEmitterEmitCommand& command = r.commands[0];
        EXPECT_EQ(Vector3f(3, 2, 0), command.position);
        EXPECT_EQ(Vector3f(0, 3, 0), command.velocity);
        EXPECT_EQ(2, command.numToEmit);
        EXPECT_EQ(0, command.numContinuous);
        // Without the flags the command carries white, size 1 and no rotation. With them, the
        // particle's x size and z rotation are repeated on all three axes.
        const bool inherit = flags != 0;
        EXPECT_EQ(inherit ? 10 : 255, command.color.r);
        EXPECT_EQ(inherit ? Vector3f(2, 2, 2) : Vector3f(1, 1, 1), command.size);
        EXPECT_EQ(inherit ? Vector3f(0.5F, 0.5F, 0.5F) : Vector3f(0, 0, 0), command.rotation);
        EXPECT_EQ(0.0F, command.age);
    }
}

TEST(ParticleSpaces, TheTransformationMatrixAndTheInverseLerp)
{
    Matrix4x4f localToWorld, worldToLocal;
    localToWorld.SetScale(Vector3f(2, 3, 4));
    // The inverse of the scale above; 2 against 0.5 in the first element shows which of the two
    // matrices was taken.
    worldToLocal.SetScale(Vector3f(0.5F, 1.0F / 3.0F, 0.25F));
    const struct
    {
        bool systemWorld, valuesWorld, transforms;
        float xx;
    } cases[] = {
        {true, false, true, 2.0F}, {false, true, true, 0.5F}, {true, true, false, 1.0F}, {false, false, false, 1.0F}};
    for (const auto& c : cases)
    {
        Matrix3x3f m;
        // Stale values are planted so that the cases returning false also prove that an identity
        // was written.
        m.Get(0, 0) = 9.0F;
        m.Get(1, 2) = 9.0F;
        EXPECT_EQ(c.transforms, GetTransformationMatrix(m, c.systemWorld, c.valuesWorld, localToWorld, worldToLocal));
        EXPECT_EQ(c.xx, m.Get(0, 0)) << c.systemWorld << c.valuesWorld;
        EXPECT_EQ(0.0F, m.Get(1, 2)) << "the rest of the matrix is written too";
    }
    // The scale is 1 / (6 - 2) = 0.25 and the offset -2 * 0.25 = -0.5, so 2 maps to 0 and 6 to 1.
    // These values are exact in binary, which allows exact comparison.
    const Vector2f mapping = CalculateInverseLerpOffsetScale(Vector2f(2, 6));
    EXPECT_EQ(0.25F, mapping.x);
    EXPECT_EQ(-0.5F, mapping.y);
    EXPECT_EQ(0.0F, 2.0F * mapping.x + mapping.y);
    EXPECT_EQ(1.0F, 6.0F * mapping.x + mapping.y);
}
