#pragma once
// The seeds of the particle view calls: short programs of calls by view and name, each with its
// index, mode or integer, value selector, curve key count, object and control byte (see
// FuzzParticleScriptCalls.cpp for how they are read).
#include <cstdint>

namespace fuzz
{
// The module views whose static calls are fuzzed.
constexpr const char* kParticleViewNames[] = {
    "ParticleSystem/VelocityOverLifetimeModule",
    "ParticleSystem/LimitVelocityOverLifetimeModule",
    "ParticleSystem/InheritVelocityModule",
    "ParticleSystem/ForceOverLifetimeModule",
    "ParticleSystem/ExternalForcesModule",
    "ParticleSystem/ColorOverLifetimeModule",
    "ParticleSystem/ColorBySpeedModule",
    "ParticleSystem/SizeOverLifetimeModule",
    "ParticleSystem/SizeBySpeedModule",
    "ParticleSystem/RotationOverLifetimeModule",
    "ParticleSystem/RotationBySpeedModule",
    "ParticleSystem/NoiseModule",
    "ParticleSystem/CollisionModule",
    "ParticleSystem/TriggerModule",
    "ParticleSystem/SubEmittersModule",
    "ParticleSystem/TextureSheetAnimationModule",
    "ParticleSystem/LightsModule",
    "ParticleSystem/TrailModule",
    "ParticleSystem/MainModule",
    "ParticleSystem/EmissionModule",
    "ParticleSystem/ShapeModule",
};

// Value selectors: 0 zero, 1 one, 2 minus one, 3 2.5, 4 NaN, 5 infinity, 6 minus infinity, 7 1e30,
// 8 the smallest denormal, 9 the largest float, 10 -0.5, 11 1.9. Objects: 0 null, 1 the root
// system, 2 and 3 the two others, 4 a transform; bit 7 makes the index the second integer too.
// Control: bits 0-1 the owner (0 root, 1 and 2 the others, 3 a view a script made), bit 2 steps the
// systems, bit 3 plays them and emits first, bit 4 simulates the root ahead, bit 6 destroys the
// owner first (not the root).
struct ParticleViewStep
{
    const char* view; // after "ParticleSystem/"
    const char* call;
    int8_t index;
    int8_t mode;
    uint8_t value;
    uint8_t keys;
    uint8_t object;
    uint8_t control;
};

struct ParticleViewSeed
{
    const char* name;
    const ParticleViewStep* steps;
    int count;
};

// Planes and colliders at every index from -1 to 9, stepped between.
constexpr ParticleViewStep kIndexedSlots[] = {
    {"CollisionModule", "SetEnabled", 0, 1, 0, 0, 0, 0x0c}, {"CollisionModule", "SetPlane", -1, 0, 0, 0, 4, 0x04},
    {"CollisionModule", "SetPlane", 5, 0, 0, 0, 4, 0x04},   {"CollisionModule", "SetPlane", 9, 0, 0, 0, 4, 0x04},
    {"CollisionModule", "GetPlane", 6, 0, 0, 0, 0, 0x00},   {"CollisionModule", "GetPlane", -1, 0, 0, 0, 0, 0x03},
    {"TriggerModule", "SetEnabled", 0, 1, 0, 0, 0, 0x0c},   {"TriggerModule", "SetCollider", 9, 0, 0, 0, 4, 0x04},
    {"TriggerModule", "SetCollider", -1, 0, 0, 0, 1, 0x04}, {"TriggerModule", "GetCollider", 7, 0, 0, 0, 0, 0x00},
    {"TriggerModule", "SetCollider", 3, 0, 0, 0, 0, 0x07},  {"TriggerModule", "SetExit", 0, 2, 0, 0, 0, 0x04},
    {"TriggerModule", "SetInside", 0, 20, 0, 0, 0, 0x04},   {"TriggerModule", "SetOutside", 0, -1, 0, 0, 0, 0x04},
};

// Modes from -1 to 20 and NaN, infinite and huge values into curves of 0 to 100 keys.
constexpr ParticleViewStep kModesAndValues[] = {
    {"VelocityOverLifetimeModule", "SetEnabled", 0, 1, 0, 0, 0, 0x0c},
    {"VelocityOverLifetimeModule", "SetX", 0, -1, 4, 100, 0, 0x04},
    {"VelocityOverLifetimeModule", "SetY", 0, 20, 5, 2, 0, 0x04},
    {"VelocityOverLifetimeModule", "SetZMultiplier", 0, 0, 7, 0, 0, 0x04},
    {"LimitVelocityOverLifetimeModule", "SetEnabled", 0, 1, 0, 0, 0, 0x00},
    {"LimitVelocityOverLifetimeModule", "SetMagnitude", 0, 2, 6, 50, 0, 0x04},
    {"LimitVelocityOverLifetimeModule", "SetDampen", 0, 0, 4, 0, 0, 0x04},
    {"InheritVelocityModule", "SetMode", 0, 20, 0, 0, 0, 0x00},
    {"ForceOverLifetimeModule", "SetX", 0, 3, 9, 1, 0, 0x04},
    {"NoiseModule", "SetEnabled", 0, 1, 0, 0, 0, 0x00},
    {"NoiseModule", "SetOctaveCount", 0, -1, 0, 0, 0, 0x04},
    {"NoiseModule", "SetQuality", 0, 20, 0, 0, 0, 0x04},
    {"NoiseModule", "SetFrequency", 0, 0, 4, 0, 0, 0x04},
    {"NoiseModule", "SetStrengthX", 0, 1, 7, 100, 0, 0x04},
    {"SizeBySpeedModule", "SetEnabled", 0, 1, 0, 0, 0, 0x00},
    {"SizeBySpeedModule", "INTERNAL_CALL_SetRange", 0, 2, 4, 0, 0, 0x04},
    {"RotationBySpeedModule", "INTERNAL_CALL_SetRange", 0, 0, 9, 0, 0, 0x04},
    {"ColorBySpeedModule", "SetColor", 0, -1, 4, 3, 0, 0x04},
    {"ColorOverLifetimeModule", "SetColor", 0, 20, 5, 0, 0, 0x04},
    {"TextureSheetAnimationModule", "SetEnabled", 0, 1, 0, 0, 0, 0x00},
    {"TextureSheetAnimationModule", "SetNumTilesX", 0, 0, 0, 0, 0, 0x04},
    {"TextureSheetAnimationModule", "SetNumTilesY", 0, -1, 0, 0, 0, 0x04},
    {"TextureSheetAnimationModule", "SetCycleCount", 0, -1, 0, 0, 0, 0x04},
    {"TextureSheetAnimationModule", "SetFrameOverTime", 0, 1, 7, 100, 0, 0x04},
    {"TrailModule", "SetEnabled", 0, 1, 0, 0, 0, 0x00},
    {"TrailModule", "SetTextureMode", 0, 0, 4, 0, 0, 0x04},
    {"TrailModule", "SetMinVertexDistance", 0, 0, 8, 0, 0, 0x04},
    {"TrailModule", "SetLifetime", 0, 20, 5, 0, 0, 0x04},
    {"LightsModule", "SetMaxLights", 0, -1, 0, 0, 0, 0x04},
    {"LightsModule", "SetRatio", 0, 0, 4, 0, 0, 0x14},
};

// Sub-emitters that name each other and themselves, edited at indices outside the list, with the
// owner destroyed in between.
constexpr ParticleViewStep kSubEmitterCycles[] = {
    {"SubEmittersModule", "SetEnabled", 0, 1, 0, 0, 0, 0x00},
    {"SubEmittersModule", "SetEnabled", 0, 1, 0, 0, 0, 0x01},
    {"SubEmittersModule", "SetEnabled", 0, 1, 0, 0, 0, 0x02},
    {"SubEmittersModule", "AddSubEmitter", 2, 2, 0, 0, 2, 0x00},
    {"SubEmittersModule", "AddSubEmitter", 2, 2, 0, 0, 3, 0x01},
    {"SubEmittersModule", "AddSubEmitter", 2, 2, 0, 0, 2, 0x02},
    {"SubEmittersModule", "AddSubEmitter", 0, 0, 0, 0, 2, 0x01},
    {"MainModule", "SetPrewarm", 0, 1, 0, 0, 0, 0x0c},
    {"SubEmittersModule", "SetSubEmitterType", 5, -1, 0, 0, 0, 0x04},
    {"SubEmittersModule", "SetSubEmitterType", 0, 1, 0, 0, 0, 0x15},
    {"SubEmittersModule", "SetDeath", 3, 0, 0, 0, 1, 0x04},
    {"SubEmittersModule", "SetBirth", -1, 0, 0, 0, 3, 0x06},
    {"SubEmittersModule", "RemoveSubEmitter", -1, 0, 0, 0, 0, 0x00},
    {"SubEmittersModule", "RemoveSubEmitter", 9, 0, 0, 0, 0, 0x02},
    {"SubEmittersModule", "SetSubEmitterSystem", 1, 0, 0, 0, 3, 0x11},
    {"SubEmittersModule", "GetSubEmitterSystem", 0, 0, 0, 0, 0, 0x41},
    {"SubEmittersModule", "AddSubEmitter", 0, 2, 0, 0, 2, 0x1c},
    {"SubEmittersModule", "GetSubEmittersCount", 0, 0, 0, 0, 0, 0x1e},
    {"SubEmittersModule", "RemoveSubEmitter", 0, 0, 0, 0, 0, 0x03},
    {"SubEmittersModule", "AddSubEmitter", 0, 0, 0, 0, 0, 0x03},
};

// Bursts: arrays of every length and none, with hostile times and counts, sizes from -1 past the
// array; curves of 1,000 and 100,000 keys (key bytes 254 and 255) in every mode; gradients in the
// two-gradient mode with and without the second (odd and even key counts); the shape's box and
// mesh slots given NaN and objects of the wrong class.
constexpr ParticleViewStep kBurstsCurvesAndShapes[] = {
    {"EmissionModule", "SetEnabled", 0, 1, 0, 0, 0, 0x0c},
    {"EmissionModule", "SetBursts", -1, 0, 4, 8, 0, 0x04},
    {"EmissionModule", "SetBursts", 8, 0, 7, 4, 0, 0x04},
    {"EmissionModule", "SetBursts", 2, 0, 5, 1, 0, 0x0c},
    {"EmissionModule", "SetBursts", 0, 0, 0, 0x80, 0, 0x04},
    {"EmissionModule", "GetBursts", 0, 0, 0, 0, 0, 0x04},
    {"EmissionModule", "GetBursts", 0, 0, 0, 2, 0, 0x04},
    {"EmissionModule", "GetBursts", 0, 0, 0, 0x80, 0, 0x00},
    {"EmissionModule", "SetBursts", 5, 0, 9, 7, 0, 0x0c},
    {"EmissionModule", "GetBurstCount", 0, 0, 0, 0, 0, 0x04},
    {"EmissionModule", "SetRateOverTime", 0, 1, 7, 0xff, 0, 0x0c},
    {"EmissionModule", "SetRateOverDistance", 0, 3, 4, 0xfe, 0, 0x04},
    {"EmissionModule", "GetRateOverTime", 0, 0, 0, 0, 0, 0x04},
    {"MainModule", "SetStartLifetime", 0, 2, 5, 0xff, 0, 0x0c},
    {"MainModule", "SetStartColor", 0, 3, 4, 1, 0, 0x04},
    {"MainModule", "SetStartColor", 0, 3, 7, 2, 0, 0x04},
    {"MainModule", "SetStartColor", 0, 20, 6, 0xff, 0, 0x0c},
    {"MainModule", "GetStartColor", 0, -1, 0, 3, 0, 0x04},
    {"ShapeModule", "SetEnabled", 0, 1, 0, 0, 0, 0x00},
    {"ShapeModule", "SetShapeType", 0, 20, 0, 0, 0, 0x0c},
    {"ShapeModule", "INTERNAL_CALL_SetBox", 0, -1, 4, 0, 0, 0x0c},
    {"ShapeModule", "SetShapeType", 0, 6, 0, 0, 0, 0x04},
    {"ShapeModule", "SetMesh", 0, 0, 0, 0, 4, 0x0c},
    {"ShapeModule", "SetMeshRenderer", 0, 0, 0, 0, 1, 0x0c},
    {"ShapeModule", "SetMeshMaterialIndex", -1, 0, 0, 0, 0, 0x0c},
    {"ShapeModule", "SetArc", 0, 0, 5, 0, 0, 0x0c},
    {"ShapeModule", "INTERNAL_CALL_GetBox", 0, 0, 0, 0, 0, 0x43},
};

constexpr ParticleViewSeed kParticleViewSeeds[] = {
    {"indexed-slots", kIndexedSlots, int(sizeof(kIndexedSlots) / sizeof(kIndexedSlots[0]))},
    {"modes-and-values", kModesAndValues, int(sizeof(kModesAndValues) / sizeof(kModesAndValues[0]))},
    {"sub-emitter-cycles", kSubEmitterCycles, int(sizeof(kSubEmitterCycles) / sizeof(kSubEmitterCycles[0]))},
    {"bursts-curves-and-shapes", kBurstsCurvesAndShapes,
     int(sizeof(kBurstsCurvesAndShapes) / sizeof(kBurstsCurvesAndShapes[0]))},
};
} // namespace fuzz
