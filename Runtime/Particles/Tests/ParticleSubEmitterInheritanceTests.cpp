/*
 * Runs fifteen cases, three event kinds by five sets of inherit bits, each with a fresh child and
 * parent system. A parent particle is emitted and its stored position, speed, size, rotation and
 * colour are overwritten by hand, then a single 0.1 s frame makes it trigger the child. The
 * child's particles are then compared with either the parent's values or the child's own start
 * values, depending on the bits. The overwriting has to come after the emit and before the frame,
 * since the event happens inside that frame.
 */
#include <cmath>

#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Particles/Modules/SubModule.h"
#include "Runtime/Particles/Tests/ParticleSystemTestSupport.h"

namespace subemitterinheritancetests
{
// What a sub-emitter's particles take from the parent particle that set them off, for each kind
// (born beside a living particle, at its bounce, at its death) and each inherit bit alone or all:
// the parent's colour times the child's white, its size times the child's 1, its rotation added to
// the child's 0; without a bit, white, size 1 and rotation 0.
TEST_F(ParticleFixture, SubEmitterParticlesTakeTheParentsColourSizeAndRotationOnlyByTheirBits)
{
    // Each value differs from the child's own (white, 1 and 0), so an inherited value can't be
    // mistaken for one that wasn't.
    const ColorRGBA32 parentColour(200, 100, 50, 255);
    const float parentSize = 0.5F, parentRotation = 0.7F;
    const int bits[] = {0, kSubEmitterInheritColor, kSubEmitterInheritSize, kSubEmitterInheritRotation,
                        kSubEmitterInheritColor | kSubEmitterInheritSize | kSubEmitterInheritRotation};
    GetTimeManager().SetMaximumParticleDeltaTime(0.1F);
    GameObject& floor = CreateGameObject("Floor", "Transform", nullptr);
    m_GameObjects.push_back(&floor);
    for (int type : {kParticleSystemSubTypeBirth, kParticleSystemSubTypeCollision, kParticleSystemSubTypeDeath})
        for (int properties : bits)
        {
            SCOPED_TRACE(testing::Message() << "kind " << type << " bits " << properties);
            ParticleSystem& child = MakeQuietSystem("Child");
            InitialModule& childStart = child.GetInitialModule();
            childStart.startLifetime.scalar = 5.0F;
            childStart.startSpeed.scalar = 0.0F;
            childStart.startSize.scalar = 1.0F;
            childStart.startRotation.scalar = 0.0F;
            childStart.startColor.maxColor = ColorRGBA32(255, 255, 255, 255);
            childStart.gravityModifier.scalar = 0.0F;
            ParticleSystemEmissionData& childEmission = child.GetEmissionModule().data;
            // A birth child emits over time beside the living parent, about 40 * 0.1 = 4 particles
            // in the frame. The other kinds are single events, so a burst at time 0 gives them 3
            // particles at once.
            if (type == kParticleSystemSubTypeBirth)
                childEmission.rateOverTime.scalar = 40.0F;
            else
            {
                childEmission.burstCount = 1;
                childEmission.burstTime[0] = 0.0F;
                childEmission.burstMinCount[0] = childEmission.burstMaxCount[0] = 3;
            }

            ParticleSystem& parent = MakeQuietSystem("Parent");
            InitialModule& start = parent.GetInitialModule();
            start.gravityModifier.scalar = 0.0F;
            start.startSpeed.scalar = 0.0F;
            // 0.05 s is shorter than the 0.1 s frame, so the parent dies within it; with 5 s it
            // outlives the frame and can only set off the other kinds.
            start.startLifetime.scalar = type == kParticleSystemSubTypeDeath ? 0.05F : 5.0F;
            SubModule& sub = parent.GetSubModule();
            sub.enabled = true;
            sub.AddSubEmitter(&child, type, properties);
            if (type == kParticleSystemSubTypeCollision)
            {
                CollisionModule& collision = parent.GetCollisionModule();
                collision.enabled = true;
                collision.planes[0] = floor.QueryComponent<Transform>();
            }
            parent.Play();
            parent.Emit(1);
            ParticleSystemParticles& p = parent.GetParticles();
            ASSERT_EQ(1u, p.array_size());
            // Above the floor, falling onto it within the step.
            p.Float(kParticlePositionY)[0] = 0.1F;
            // For the collision, 0.1 - 5 * 0.1 = -0.4 would end below the floor at height 0, so
            // the particle must bounce. For the other kinds it stays still.
            p.Float(kParticleVelocityY)[0] = type == kParticleSystemSubTypeCollision ? -5.0F : 0.0F;
            p.Float(kParticleSizeX)[0] = parentSize;
            p.Float(kParticleRotationZ)[0] = parentRotation;
            p.Colors()[0] = parentColour;
            Frame(0.1F);

            const ParticleSystemParticles& c = child.GetParticles();
            // Without this check, a child that started nothing would pass, as the loop below would
            // have no particles to compare.
            ASSERT_GT(child.GetParticleCount(), 0u);
            const bool colour = (properties & kSubEmitterInheritColor) != 0;
            const bool size = (properties & kSubEmitterInheritSize) != 0;
            const bool rotation = (properties & kSubEmitterInheritRotation) != 0;
            for (size_t i = 0; i < child.GetParticleCount(); ++i)
            {
                SCOPED_TRACE(i);
                const ColorRGBA32 got = c.Colors()[i];
                // White times the parent's colour is the parent's colour itself, so no rounding
                // needs allowing for. Alpha is left out because it is 255 on both sides.
                const ColorRGBA32 want = colour ? parentColour : ColorRGBA32(255, 255, 255, 255);
                EXPECT_EQ(int(want.r), int(got.r));
                EXPECT_EQ(int(want.g), int(got.g));
                EXPECT_EQ(int(want.b), int(got.b));
                EXPECT_FLOAT_EQ(size ? parentSize : 1.0F, c.Float(kParticleSizeX)[i]);
                EXPECT_NEAR(rotation ? parentRotation : 0.0F, c.Float(kParticleRotationZ)[i], 1e-6F);
            }
            // Both systems are emptied so that no live particles carry over into the next case.
            parent.Stop(kStopEmittingAndClear);
            child.Stop(kStopEmittingAndClear);
        }
}
} // namespace subemitterinheritancetests
