#pragma once
// Seeds of the particle system harness for the collision module: planes naming transforms that do
// not exist, kill speeds crossed and negative, factors past their clamps, every layer mask form,
// and world collisions with the 3D and the 2D world at each quality with cache cells of no size,
// of a NaN size and of a huge one.
#include <limits>
#include <string>

#include "Runtime/Objects/PPtr.h"
#include "Runtime/Particles/Modules/CollisionModule.h"
#include "Runtime/Particles/ParticleSystem.h"

namespace fuzz
{
// write(name) stores one seed of the system as it stands; the collision module is left
// disabled afterwards.
template<class Write>
void WriteParticleCollisionSeeds(ParticleSystem& system, Write write)
{
    CollisionModule& collision = system.GetCollisionModule();
    collision.Reset();
    collision.enabled = true;
    collision.collisionMessages = true;
    // Planes: two slots naming objects that were never made, one left empty between them.
    collision.type = kCollisionPlanes;
    collision.planes[0] = PPtr<Transform>(987654);
    collision.planes[2] = PPtr<Transform>(-3);
    collision.minKillSpeed = 5.0F;
    collision.maxKillSpeed = 2.0F;
    collision.m_Bounce.scalar = 2.5F;
    collision.m_Dampen.scalar = -1.0F;
    collision.m_EnergyLossOnCollision.scalar = 3.0F;
    write("system-collision-planes-missing-kill-crossed");
    collision.maxKillSpeed = -1.0F;
    collision.radiusScale = 0.0F;
    collision.m_Bounce.minMaxState = kMMCTwoConstants;
    collision.m_EnergyLossOnCollision.scalar = 1.0F;
    write("system-collision-planes-negative-kill-two-bounces");
    collision.Reset();
    collision.enabled = true;
    collision.collisionMessages = true;
    for (PPtr<Transform>& plane : collision.planes)
        plane = PPtr<Transform>();
    // The worlds at each quality, with masks of a sixteen-layer form and of none, and cells of
    // every troublesome size.
    collision.type = kCollisionWorld;
    const float cells[3] = {0.0F, std::numeric_limits<float>::quiet_NaN(), 1e30F};
    for (int mode = 0; mode < 2; ++mode)
        for (int quality = 0; quality < 3; ++quality)
        {
            collision.collisionMode = mode;
            collision.quality = quality;
            collision.voxelSize = cells[quality];
            collision.collidesWith.m_Bits = quality == 1 ? 0x20u : quality == 2 ? 0u : 0xFFFFFFFFu;
            collision.maxCollisionShapes = quality == 2 ? -5 : 1 << 30;
            collision.interiorCollisions = quality != 1;
            collision.collidesWithDynamic = quality != 2;
            collision.radiusScale = quality == 0 ? 1e30F : 0.5F;
            write("system-collision-world" + std::string(mode == 0 ? "3d" : "2d") + "-quality" +
                  std::to_string(quality));
        }
    collision.Reset();
    collision.enabled = false;
}
} // namespace fuzz
