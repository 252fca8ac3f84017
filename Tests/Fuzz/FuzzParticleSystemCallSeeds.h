#pragma once
// The seeds of the particle system's own calls (its component, renderer, collision and trigger
// events and particles): short programs of calls by class and name, read as the views' are (see
// FuzzParticleScriptCalls.cpp), with the key byte naming the length of arrays and lists.
#include <cstdint>

#include "Tests/Fuzz/FuzzParticleViewSeeds.h"

namespace fuzz
{
// The steps are the views' records: the view names the class ("Particle" for the particle
// record's) and the key count is the size byte. Lengths (the size byte's low bits): 0 none long,
// 1 one, 2 two, 3 three, 4 seven, 5 64, 6 200, 7 1000, 8 100,000; bit 7 passes null. Objects
// (modulo 7): 0 null, 1 the root system, 2 and 3 the others, 4 the wall's transform, 5 the root's
// game object, 6 the wall's; bits 4-5 pick the second and later integers (0 the mode, 1 the
// largest, 2 the smallest, 3 the object's identifier); bit 6 makes the first integer one of those
// too. Control as in the views' seeds.

// Records of NaN, infinities and huge values in and out, in arrays of every length and none.
constexpr ParticleViewStep kParticleRecords[] = {
    {"ParticleSystem", "SetParticles", -1, 0, 4, 8, 0, 0x0c},
    {"ParticleSystem", "GetParticles", 0, 0, 0, 7, 0, 0x04},
    {"ParticleSystem", "SetParticles", 5, 0, 5, 3, 0, 0x04},
    {"ParticleSystem", "SetParticles", 0, 0, 9, 6, 0x50, 0x00},
    {"ParticleSystem", "GetParticles", 0, 0, 0, 0x80, 0, 0x00},
    {"ParticleSystem", "SetParticles", 0, 0, 0, 0x80, 0, 0x01},
    {"ParticleSystem", "Internal_Emit", 3, 0, 4, 0, 0, 0x04},
    {"ParticleSystem", "Internal_Emit", 0, 0, 7, 0, 0x50, 0x04},
    {"ParticleSystem", "Internal_EmitOld", 0, 0, 6, 0, 0, 0x04},
    {"ParticleSystem", "INTERNAL_CALL_Emit", 0, 0, 0, 0, 0x50, 0x0c},
    {"ParticleSystem", "INTERNAL_CALL_Emit", -100, 0, 0, 0, 0, 0x04},
    {"Particle", "GetCurrentSize", 0, 0, 4, 0, 0, 0x00},
    {"Particle", "INTERNAL_CALL_GetCurrentSize3D", 0, 0, 5, 0, 0, 0x00},
    {"Particle", "INTERNAL_CALL_GetCurrentColor", 0, 0, 7, 0, 0, 0x03},
    {"ParticleSystem", "SetCustomParticleDataInternal", 0, 0, 4, 7, 0, 0x0c},
    {"ParticleSystem", "SetCustomParticleDataInternal", -1, 0, 0, 2, 0, 0x04},
    {"ParticleSystem", "SetCustomParticleDataInternal", 2, 0, 0, 0x80, 0, 0x04},
    {"ParticleSystem", "GetCustomParticleDataInternal", 0, 0, 0, 8, 0x50, 0x04},
    {"ParticleSystem", "GetCustomParticleDataInternal", 1, 0, 0, 0, 0, 0x04},
};

// Collision and trigger events: null, short and long lists, game objects that emit nothing,
// trigger types and offsets outside their range, a system destroyed before.
constexpr ParticleViewStep kParticleEvents[] = {
    {"ParticleSystemExtensionsImpl", "GetSafeCollisionEventSize", 0, 0, 0, 0, 0, 0x0c},
    {"ParticleSystemExtensionsImpl", "GetCollisionEvents", 0, 0, 0, 0x80, 5, 0x04},
    {"ParticleSystemExtensionsImpl", "GetCollisionEvents", 0, 0, 0, 1, 0, 0x04},
    {"ParticleSystemExtensionsImpl", "GetCollisionEvents", 0, 0, 0, 8, 6, 0x14},
    {"ParticleSystemExtensionsImpl", "GetCollisionEvents", 0, 0, 0, 2, 2, 0x04},
    {"ParticleSystemExtensionsImpl", "GetCollisionEventsDeprecated", 0, 0, 0, 1, 5, 0x04},
    {"ParticleSystemExtensionsImpl", "GetCollisionEventsDeprecated", 0, 0, 0, 0x80, 5, 0x04},
    {"ParticleSystemExtensionsImpl", "GetSafeTriggerParticlesSize", -1, 0, 0, 0, 0, 0x04},
    {"ParticleSystemExtensionsImpl", "GetSafeTriggerParticlesSize", 0, 0, 0, 0, 0x60, 0x04},
    {"ParticleSystemExtensionsImpl", "GetTriggerParticles", 4, 0, 0, 3, 0, 0x0c},
    {"ParticleSystemExtensionsImpl", "GetTriggerParticles", 0, 0, 0, 0x80, 0, 0x04},
    {"ParticleSystemExtensionsImpl", "GetTriggerParticles", 20, 0, 0, 7, 0, 0x04},
    {"ParticleSystemExtensionsImpl", "SetTriggerParticles", 0, 100, 4, 3, 0, 0x04},
    {"ParticleSystemExtensionsImpl", "SetTriggerParticles", 0, 0, 4, 3, 0x10, 0x04},
    {"ParticleSystemExtensionsImpl", "SetTriggerParticles", 1, -1, 5, 8, 0, 0x04},
    {"ParticleSystemExtensionsImpl", "SetTriggerParticles", 0, 0, 0, 0x80, 0, 0x04},
    {"ParticleSystemExtensionsImpl", "SetTriggerParticles", 0, 0, 0, 3, 0x60, 0x04},
    {"ParticleCollisionEvent", "InstanceIDToCollider", 0, 0, 0, 0, 0x74, 0x00},
    {"ParticleCollisionEvent", "InstanceIDToColliderComponent", 0, 0, 0, 0, 0x74, 0x00},
    {"ParticleCollisionEvent", "InstanceIDToColliderComponent", 0, 0, 0, 0, 0x75, 0x00},
    {"ParticleCollisionEvent", "InstanceIDToCollider", 0, 0, 0, 0, 0x50, 0x00},
    {"ParticleSystemExtensionsImpl", "GetCollisionEvents", 0, 0, 0, 3, 5, 0x42},
    {"ParticleSystemExtensionsImpl", "GetTriggerParticles", 0, 0, 0, 3, 0, 0x03},
    {"ParticleSystemExtensionsImpl", "SetTriggerParticles", 0, 2, 0, 3, 0, 0x02},
};

// The renderer: modes past their 16 bits and their enumerations, NaN sizes and pivots, mesh arrays
// of every length, vertex-stream masks of every bit, objects of the wrong class, a renderer gone.
constexpr ParticleViewStep kParticleRenderer[] = {
    {"ParticleSystemRenderer", "set_renderMode", 0, 0, 0, 0, 0x10, 0x04},
    {"ParticleSystemRenderer", "set_renderMode", 0, 0, 0, 0, 0x60, 0x04},
    {"ParticleSystemRenderer", "set_sortMode", -1, 0, 0, 0, 0, 0x04},
    {"ParticleSystemRenderer", "set_alignment", 20, 0, 0, 0, 0, 0x0c},
    {"ParticleSystemRenderer", "set_minParticleSize", 0, 0, 4, 0, 0, 0x04},
    {"ParticleSystemRenderer", "set_maxParticleSize", 0, 0, 5, 0, 0, 0x04},
    {"ParticleSystemRenderer", "set_lengthScale", 0, 0, 7, 0, 0, 0x04},
    {"ParticleSystemRenderer", "set_velocityScale", 0, 0, 6, 0, 0, 0x04},
    {"ParticleSystemRenderer", "set_normalDirection", 0, 0, 4, 0, 0, 0x04},
    {"ParticleSystemRenderer", "set_sortingFudge", 0, 0, 4, 0, 0, 0x04},
    {"ParticleSystemRenderer", "INTERNAL_set_pivot", 0, 0, 4, 0, 0, 0x04},
    {"ParticleSystemRenderer", "INTERNAL_get_pivot", 0, 0, 0, 0, 0, 0x00},
    {"ParticleSystemRenderer", "SetMeshes", -1, 0, 0, 4, 0, 0x04},
    {"ParticleSystemRenderer", "SetMeshes", 0, 0, 0, 3, 0x50, 0x04},
    {"ParticleSystemRenderer", "SetMeshes", 0, 0, 0, 0x80, 0, 0x04},
    {"ParticleSystemRenderer", "GetMeshes", 0, 0, 0, 8, 0, 0x00},
    {"ParticleSystemRenderer", "GetMeshes", 0, 0, 0, 0x80, 0, 0x00},
    {"ParticleSystemRenderer", "set_mesh", 0, 0, 0, 0, 4, 0x04},
    {"ParticleSystemRenderer", "set_mesh", 0, 0, 0, 0, 5, 0x04},
    {"ParticleSystemRenderer", "get_mesh", 0, 0, 0, 0, 0, 0x00},
    {"ParticleSystemRenderer", "set_trailMaterial", 0, 0, 0, 0, 1, 0x04},
    {"ParticleSystemRenderer", "get_trailMaterial", 0, 0, 0, 0, 0, 0x00},
    {"ParticleSystemRenderer", "Internal_SetVertexStreams", -1, 1, 0, 0, 0, 0x04},
    {"ParticleSystemRenderer", "Internal_SetVertexStreams", 0, 0, 0, 0, 0x50, 0x04},
    {"ParticleSystemRenderer", "Internal_GetEnabledVertexStreams", -1, 0, 0, 0, 0, 0x00},
    {"ParticleSystemRenderer", "Internal_GetMeshCount", 0, 0, 0, 0, 0, 0x00},
    {"ParticleSystemRenderer", "set_renderMode", 1, 0, 0, 0, 0, 0x4e},
    {"ParticleSystemRenderer", "set_renderMode", 1, 0, 0, 0, 0, 0x01},
    {"ParticleSystemRenderer", "get_alignment", 0, 0, 0, 0, 0, 0x01},
    {"ParticleSystemRenderer", "SetMeshes", 0, 0, 0, 3, 0, 0x01},
};

// The component's state: times, speeds and budgets of NaN and extremes, modes outside their
// enumerations, simulation far ahead, calls on a system destroyed before.
constexpr ParticleViewStep kParticleState[] = {
    {"ParticleSystem", "set_maxParticles", 0, 0, 0, 0, 0x50, 0x04},
    {"ParticleSystem", "set_maxParticles", 0, 0, 0, 0, 0x60, 0x0c},
    {"ParticleSystem", "set_startDelay", 0, 0, 4, 0, 0, 0x04},
    {"ParticleSystem", "set_time", 0, 0, 5, 0, 0, 0x0c},
    {"ParticleSystem", "set_time", 0, 0, 4, 0, 0, 0x04},
    {"ParticleSystem", "set_playbackSpeed", 0, 0, 6, 0, 0, 0x04},
    {"ParticleSystem", "set_startLifetime", 0, 0, 7, 0, 0, 0x0c},
    {"ParticleSystem", "set_startSize", 0, 0, 4, 0, 0, 0x0c},
    {"ParticleSystem", "set_gravityModifier", 0, 0, 9, 0, 0, 0x04},
    {"ParticleSystem", "set_simulationSpace", 20, 0, 0, 0, 0, 0x04},
    {"ParticleSystem", "set_simulationSpace", -1, 0, 0, 0, 0, 0x0c},
    {"ParticleSystem", "set_scalingMode", 7, 0, 0, 0, 0, 0x04},
    {"ParticleSystem", "set_randomSeed", 0, 0, 0, 0, 0x60, 0x04},
    {"ParticleSystem", "INTERNAL_set_startColor", 0, 0, 4, 0, 0, 0x0c},
    {"ParticleSystem", "INTERNAL_set_startRotation3D", 0, 0, 5, 0, 0, 0x04},
    {"ParticleSystem", "Internal_Simulate", 0, 1, 7, 0, 0, 0x04},
    {"ParticleSystem", "Internal_Simulate", 0, 0, 4, 0, 0, 0x04},
    {"ParticleSystem", "Internal_Simulate", 0, 1, 5, 0, 0, 0x14},
    {"ParticleSystem", "Internal_Play", 0, 0, 0, 0, 0, 0x4e},
    {"ParticleSystem", "set_startDelay", 0, 0, 4, 0, 0, 0x02},
    {"ParticleSystem", "get_particleCount", 0, 0, 0, 0, 0, 0x02},
    {"ParticleSystem", "Internal_Stop", 0, 0, 0, 0, 0, 0x02},
    {"ParticleSystem", "Internal_IsAlive", 0, 0, 0, 0, 0, 0x03},
    {"ParticleSystem", "Internal_Clear", 0, 0, 0, 0, 0, 0x0c},
};

constexpr ParticleViewSeed kParticleSystemSeeds[] = {
    {"system-records", kParticleRecords, int(sizeof(kParticleRecords) / sizeof(kParticleRecords[0]))},
    {"system-events", kParticleEvents, int(sizeof(kParticleEvents) / sizeof(kParticleEvents[0]))},
    {"system-renderer", kParticleRenderer, int(sizeof(kParticleRenderer) / sizeof(kParticleRenderer[0]))},
    {"system-state", kParticleState, int(sizeof(kParticleState) / sizeof(kParticleState[0]))},
};
} // namespace fuzz
