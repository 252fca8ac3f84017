/*
 * Lets animation curves read and write particle system settings by the hash of a property path.
 * Each binding class lists its module's paths as rows and turns a row number back into a live
 * field, read and written as a float. ParticleSystemPropertyBinding gathers the rows into one
 * table sorted by hash, looks up a curve's hash there and passes the row number to the binding
 * object that listed it. The row number is the only link between a path and its field, so the
 * order of a path list and the index tests beside it must change together. Setters call SyncJobs
 * before they store, and some also set settingsDirty. One shared instance is created and
 * registered by the initialize call and deleted by the cleanup call.
 */
#include "Runtime/Particles/ParticleSystemAnimationBinding.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <type_traits>

#include "Runtime/Core/Hashing/CRC32.h"
#include "Runtime/Core/Memory/MemoryMacros.h"
#include "Runtime/Core/Modules/ModuleInterfaces.h"
#include "Runtime/Particles/ParticleSystem.h"

namespace
{
// The first two values are the keys the binding is registered under. The last two are value types:
// they are stored per row and handed back by BindValue, where -1 means no such property.
enum : int32_t
{
    kParticleSystemClassID = 198,
    kParticleSystemBindType = 27,
    kFloatType = 100002,
    kBoolType = 100001
};

// The single shared instance. It is null until initialization succeeds and again after cleanup,
// and Initialize also uses it to tell that the work is already done.
ParticleSystemPropertyBinding* gBinding = nullptr;

// Truncated toward zero into the int range (a NaN reads as 0).
int TruncatedInt(float value)
{
    // NaN is the only value that differs from itself. It has to be caught here because clamp would
    // pass it through, and converting NaN to int is undefined.
    if (!(value == value))
        return 0;
    // Double holds both int limits exactly, while a float would round INT32_MAX up to 2147483648
    // and let an out-of-range value reach the cast.
    const double t = std::trunc(double(value));
    // Clamping saturates instead of wrapping: 3e9 gives 2147483647, and -2.9, already truncated,
    // gives -2.
    return int(std::clamp(t, double(INT32_MIN), double(INT32_MAX)));
}

// Truncated toward zero, its low 8 bits (300.7 stores 44).
uint8_t TruncatedByte(float value)
{
    const double t = std::trunc(double(value));
    // Written as a negated less-than so that NaN, for which the comparison is false, also returns
    // 0 along with the infinities. The limit lies just under 2^63, about 9.22e18, so the int64
    // cast that follows cannot overflow.
    if (!(std::fabs(t) < 9.0e18))
        return 0;
    // Going through unsigned 64 bits makes negative input wrap in a defined way: -1 becomes all
    // ones and stores 255, and 256 stores 0. Nothing saturates here, unlike TruncatedInt.
    return uint8_t(uint64_t(int64_t(t)) & 0xFFu);
}

// Emission rows: 0 and 1 are the two rate multipliers, 2-5 the minimum burst counts, 6-9 the
// maximum counts, 10-13 the burst times and 14 the number of bursts.
class EmissionModulePropertyBindings final : public IParticleModulePropertyBindings
{
public:
    void AddProperties(ParticlePropertyTable& table) const override
    {
        // The position in this list is the index that GetFloatValue and SetFloatValue receive.
        // Inserting a path in the middle shifts the later rows, so the ranges in both methods have
        // to move with it.
        static const char* const kPaths[15] = {
            "EmissionModule.rateOverTime.scalar", "EmissionModule.rateOverDistance.scalar",
            "EmissionModule.cnt0",                "EmissionModule.cnt1",
            "EmissionModule.cnt2",                "EmissionModule.cnt3",
            "EmissionModule.cntmax0",             "EmissionModule.cntmax1",
            "EmissionModule.cntmax2",             "EmissionModule.cntmax3",
            "EmissionModule.time0",               "EmissionModule.time1",
            "EmissionModule.time2",               "EmissionModule.time3",
            "EmissionModule.m_BurstCount"};
        int32_t types[15];
        std::fill(types, types + 15, int32_t(kFloatType));
        // The types array may live on the stack because AddRows copies each entry into its row.
        AddRows(table, kPaths, 15, types);
    }
    float GetFloatValue(const ParticleSystem& system, int index) const override
    {
        // The cast only reaches an accessor that needs a non-const system. The data is bound as
        // const, so this read changes nothing.
        const ParticleSystemEmissionData& data = const_cast<ParticleSystem&>(system).GetEmissionModule().data;
        if (index == 0)
            return data.rateOverTime.scalar;
        if (index == 1)
            return data.rateOverDistance.scalar;
        // Subtracting the first row of the block gives the burst number: row 4 reads
        // burstMinCount[2], and row 8 in the next block reads burstMaxCount[2]. Counts above
        // 16777216 can lose their low digits as floats.
        if (index >= 2 && index < 6)
            return float(data.burstMinCount[index - 2]);
        if (index >= 6 && index < 10)
            return float(data.burstMaxCount[index - 6]);
        if (index >= 10 && index < 14)
            return data.burstTime[index - 10];
        if (index == 14)
            return float(data.burstCount);
        return 0.0F;
    }
    // Counts are truncated toward zero, so 3.9 stores 3, while rates and times are stored
    // unchanged. The burst count is also limited, because it says how many entries of the fixed
    // burst arrays are in use: 9 becomes the maximum and -1 becomes 0.
    void SetFloatValue(ParticleSystem& system, int index, float value) const override
    {
        // Checking the index first keeps an unknown row from costing a sync or marking the
        // settings changed. It also lets the chain below test only upper bounds and end in a plain
        // else for row 14.
        if (index < 0 || index > 14)
            return;
        ParticleSystem::SyncJobs(true);
        // A changed setting may no longer have a closed form.
        system.GetStateForWrite().settingsDirty = true;
        ParticleSystemEmissionData& data = system.GetEmissionModule().data;
        if (index == 0)
            data.rateOverTime.scalar = value;
        else if (index == 1)
            data.rateOverDistance.scalar = value;
        else if (index < 6)
            data.burstMinCount[index - 2] = TruncatedInt(value);
        else if (index < 10)
            data.burstMaxCount[index - 6] = TruncatedInt(value);
        else if (index < 14)
            data.burstTime[index - 10] = value;
        else
            // Only four bursts exist: the count keeps to them, as the script setter does.
            data.burstCount = std::clamp(TruncatedInt(value), 0, int(kMaxNumBursts));
    }
};

// Rows 0-2 live in the system's read-only state rather than in the module, which is why their
// paths carry no module prefix. Rows 3-10 and 20 are curve multipliers, 11-18 the start colour
// bytes and 19 the rotation direction amount.
class InitialModulePropertyBindings final : public IParticleModulePropertyBindings
{
public:
    void AddProperties(ParticlePropertyTable& table) const override
    {
        static const char* const kPaths[21] = {"looping",
                                               "simulationSpeed",
                                               "startDelay",
                                               "InitialModule.startLifetime.scalar",
                                               "InitialModule.startSpeed.scalar",
                                               "InitialModule.startSize.scalar",
                                               "InitialModule.startSizeY.scalar",
                                               "InitialModule.startSizeZ.scalar",
                                               "InitialModule.startRotationX.scalar",
                                               "InitialModule.startRotationY.scalar",
                                               "InitialModule.startRotation.scalar",
                                               "InitialModule.startColor.minColor.r",
                                               "InitialModule.startColor.minColor.g",
                                               "InitialModule.startColor.minColor.b",
                                               "InitialModule.startColor.minColor.a",
                                               "InitialModule.startColor.maxColor.r",
                                               "InitialModule.startColor.maxColor.g",
                                               "InitialModule.startColor.maxColor.b",
                                               "InitialModule.startColor.maxColor.a",
                                               "InitialModule.randomizeRotationDirection",
                                               "InitialModule.gravityModifier.scalar"};
        int32_t types[21];
        std::fill(types, types + 21, int32_t(kFloatType));
        // Only looping is bound as a bool. Row 19 stays a float because its field holds a number,
        // not a switch.
        types[0] = kBoolType;
        AddRows(table, kPaths, 21, types);
    }
    // Maps a row to its curve, or returns null when the row is not a curve, so callers can try it
    // and move on to the next kind. Row 10 gives curves[7], startRotation, which comes after the X
    // and Y rotations.
    static MinMaxCurve* Curve(InitialModule& m, int index)
    {
        MinMaxCurve* curves[8] = {&m.startLifetime, &m.startSpeed,     &m.startSize,      &m.startSizeY,
                                  &m.startSizeZ,    &m.startRotationX, &m.startRotationY, &m.startRotation};
        if (index >= 3 && index <= 10)
            return curves[index - 3];
        // Gravity is the last row, away from the other curves, so it needs its own test.
        return index == 20 ? &m.gravityModifier : nullptr;
    }
    // Maps rows 11-14 to the minimum colour and 15-18 to the maximum colour, and returns null for
    // other rows.
    static uint8_t* Channel(InitialModule& m, int index)
    {
        if (index < 11 || index > 18)
            return nullptr;
        ColorRGBA32& color = index < 15 ? m.startColor.minColor : m.startColor.maxColor;
        uint8_t* channels[4] = {&color.r, &color.g, &color.b, &color.a};
        // Both colours share one formula because the second block starts exactly four rows after
        // the first. Row 17 gives (17 - 11) % 4 = 2, the blue byte of the maximum colour.
        return channels[(index - 11) % 4];
    }
    float GetFloatValue(const ParticleSystem& constSystem, int index) const override
    {
        ParticleSystem& system = const_cast<ParticleSystem&>(constSystem);
        const ParticleSystemReadOnlyState& ro = system.GetReadOnlyState();
        InitialModule& m = system.GetInitialModule();
        if (index == 0)
            return ro.looping ? 1.0F : 0.0F;
        if (index == 1)
            return ro.simulationSpeed;
        if (index == 2)
            return ro.startDelay.scalar;
        // Curve and Channel accept separate sets of rows, so the order of these two attempts does
        // not affect the result.
        if (const MinMaxCurve* curve = Curve(m, index))
            return curve->scalar;
        // Colour bytes are animated on the 0-255 scale and not normalized: a stored 128 reads as
        // 128.0.
        if (const uint8_t* channel = Channel(m, index))
            return float(*channel);
        if (index == 19)
            return m.randomizeRotationDirection;
        return 0.0F;
    }
    void SetFloatValue(ParticleSystem& system, int index, float value) const override
    {
        if (index < 0 || index > 20)
            return;
        ParticleSystem::SyncJobs(true);
        // A changed setting may no longer have a closed form.
        system.GetStateForWrite().settingsDirty = true;
        // The first three rows need the writable form of the read-only state, which the getter
        // does not ask for.
        ParticleSystemReadOnlyState& ro = system.GetReadOnlyStateForWrite();
        InitialModule& m = system.GetInitialModule();
        // Any value other than zero switches looping on, so 0.3 in the middle of an interpolated
        // curve counts as on. NaN does too, since it compares unequal to zero, while -0.0 is off.
        if (index == 0)
            ro.looping = value != 0.0F;
        else if (index == 1)
            ro.simulationSpeed = value;
        else if (index == 2)
            ro.startDelay.scalar = value;
        else if (MinMaxCurve* curve = Curve(m, index))
            curve->scalar = value;
        else if (uint8_t* channel = Channel(m, index))
            *channel = TruncatedByte(value);
        else if (index == 19)
            m.randomizeRotationDirection = value;
    }
};

// A single row, the mesh material index. It is an int that travels as a float.
class ShapeModulePropertyBindings final : public IParticleModulePropertyBindings
{
public:
    void AddProperties(ParticlePropertyTable& table) const override
    {
        static const char* const kPaths[1] = {"ShapeModule.m_MeshMaterialIndex"};
        const int32_t types[1] = {kFloatType};
        AddRows(table, kPaths, 1, types);
    }
    float GetFloatValue(const ParticleSystem& system, int index) const override
    {
        // An index other than 0 reads as 0, the same value as a real material index of 0, so the
        // result alone does not tell the two apart.
        return index == 0 ? float(const_cast<ParticleSystem&>(system).GetShapeModule().meshMaterialIndex) : 0.0F;
    }
    void SetFloatValue(ParticleSystem& system, int index, float value) const override
    {
        if (index != 0)
            return;
        ParticleSystem::SyncJobs(true);
        // A changed setting may no longer have a closed form.
        system.GetStateForWrite().settingsDirty = true;
        // An interpolated value changes the material only when it reaches the next whole number:
        // 1.99 still selects 1. Negative results are stored as they are, with no check against the
        // number of materials.
        system.GetShapeModule().meshMaterialIndex = TruncatedInt(value);
    }
};

// Eight rows for the bytes of the gradient's two colours: 0-3 are the minimum colour and 4-7 the
// maximum, each in r, g, b, a order.
class ColorModulePropertyBindings final : public IParticleModulePropertyBindings
{
public:
    void AddProperties(ParticlePropertyTable& table) const override
    {
        static const char* const kPaths[8] = {
            "ColorModule.gradient.minColor.r", "ColorModule.gradient.minColor.g", "ColorModule.gradient.minColor.b",
            "ColorModule.gradient.minColor.a", "ColorModule.gradient.maxColor.r", "ColorModule.gradient.maxColor.g",
            "ColorModule.gradient.maxColor.b", "ColorModule.gradient.maxColor.a"};
        int32_t types[8];
        std::fill(types, types + 8, int32_t(kFloatType));
        AddRows(table, kPaths, 8, types);
    }
    // Finds the byte behind a row for both reading and writing, and returns null outside 0-7 so
    // that callers need no range check of their own.
    static uint8_t* Channel(ParticleSystem& system, int index)
    {
        if (index < 0 || index > 7)
            return nullptr;
        MinMaxGradient& g = system.GetColorModule().gradient;
        ColorRGBA32& color = index < 4 ? g.minColor : g.maxColor;
        // Relies on the colour's index operator using the same r, g, b, a order as the paths. Row
        // 6 picks the maximum colour and 6 % 4 = 2, its blue byte.
        return &color[index % 4];
    }
    float GetFloatValue(const ParticleSystem& system, int index) const override
    {
        const uint8_t* channel = Channel(const_cast<ParticleSystem&>(system), index);
        return channel != nullptr ? float(*channel) : 0.0F;
    }
    void SetFloatValue(ParticleSystem& system, int index, float value) const override
    {
        uint8_t* channel = Channel(system, index);
        // The null result doubles as the index check, so an unknown row leaves before the sync and
        // the dirty flag.
        if (channel == nullptr)
            return;
        ParticleSystem::SyncJobs(true);
        system.GetStateForWrite().settingsDirty = true;
        *channel = TruncatedByte(value);
    }
};

// Three curve multipliers. The first row is the module's main curve, and the y and z curves follow
// it.
class SizeModulePropertyBindings final : public IParticleModulePropertyBindings
{
public:
    void AddProperties(ParticlePropertyTable& table) const override
    {
        static const char* const kPaths[3] = {"SizeModule.curve.scalar", "SizeModule.y.scalar", "SizeModule.z.scalar"};
        const int32_t types[3] = {kFloatType, kFloatType, kFloatType};
        AddRows(table, kPaths, 3, types);
    }
    static MinMaxCurve* Curve(ParticleSystem& system, int index)
    {
        SizeModule& m = system.GetSizeModule();
        MinMaxCurve* curves[3] = {&m.curve, &m.y, &m.z};
        // The index is tested before the array is read, so negative or too large rows give null
        // instead of reading past the three entries.
        return index >= 0 && index < 3 ? curves[index] : nullptr;
    }
    float GetFloatValue(const ParticleSystem& system, int index) const override
    {
        const MinMaxCurve* curve = Curve(const_cast<ParticleSystem&>(system), index);
        return curve != nullptr ? curve->scalar : 0.0F;
    }
    void SetFloatValue(ParticleSystem& system, int index, float value) const override
    {
        MinMaxCurve* curve = Curve(system, index);
        if (curve == nullptr)
            return;
        ParticleSystem::SyncJobs(true);
        system.GetStateForWrite().settingsDirty = true;
        // Only the curve's multiplier is animated; this path leaves its keys and its mode alone.
        curve->scalar = value;
    }
};

// Mixes curve multipliers, plain floats and two switches. Rows 5 and 6 are the switches, and both
// methods handle them before asking Value for a float.
class CollisionModulePropertyBindings final : public IParticleModulePropertyBindings
{
public:
    void AddProperties(ParticlePropertyTable& table) const override
    {
        static const char* const kPaths[8] = {"CollisionModule.m_Dampen.scalar",
                                              "CollisionModule.m_Bounce.scalar",
                                              "CollisionModule.m_EnergyLossOnCollision.scalar",
                                              "CollisionModule.minKillSpeed",
                                              "CollisionModule.maxKillSpeed",
                                              "CollisionModule.collidesWithDynamic",
                                              "CollisionModule.interiorCollisions",
                                              "CollisionModule.radiusScale"};
        // The dynamic-collider switch is bound as a float, the interior one as a bool.
        const int32_t types[8] = {kFloatType, kFloatType, kFloatType, kFloatType,
                                  kFloatType, kFloatType, kBoolType,  kFloatType};
        AddRows(table, kPaths, 8, types);
    }
    // Returns the float behind a row. The entries for rows 5 and 6 are null because those fields
    // are bools and cannot be written through a float pointer.
    static float* Value(CollisionModule& m, int index)
    {
        float* values[8] = {&m.m_Dampen.scalar, &m.m_Bounce.scalar, &m.m_EnergyLossOnCollision.scalar,
                            &m.minKillSpeed,    &m.maxKillSpeed,    nullptr,
                            nullptr,            &m.radiusScale};
        return index >= 0 && index < 8 ? values[index] : nullptr;
    }
    float GetFloatValue(const ParticleSystem& system, int index) const override
    {
        const CollisionModule& m = system.GetCollisionModule();
        if (index == 5)
            return m.collidesWithDynamic ? 1.0F : 0.0F;
        if (index == 6)
            return m.interiorCollisions ? 1.0F : 0.0F;
        // The cast lets one helper serve reading and writing. The result is held as a pointer to
        // const, so the getter cannot store through it.
        const float* value = Value(const_cast<CollisionModule&>(m), index);
        return value != nullptr ? *value : 0.0F;
    }
    // Written as given: this path applies none of the stored form's clamps.
    void SetFloatValue(ParticleSystem& system, int index, float value) const override
    {
        // This check is what makes the dereference of Value in the last branch valid: after it,
        // and after rows 5 and 6 are taken out, only 0-4 and 7 remain, and none of those entries
        // is null.
        if (index < 0 || index > 7)
            return;
        ParticleSystem::SyncJobs(true);
        CollisionModule& m = system.GetCollisionModule();
        if (index == 5)
            m.collidesWithDynamic = value != 0.0F;
        else if (index == 6)
            m.interiorCollisions = value != 0.0F;
        else
            *Value(m, index) = value;
    }
};

// One row, the multiplier of the module's curve. Other indexes read as 0 and are ignored on
// writing.
class InheritVelocityModulePropertyBindings final : public IParticleModulePropertyBindings
{
public:
    void AddProperties(ParticlePropertyTable& table) const override
    {
        static const char* const kPaths[1] = {"InheritVelocityModule.m_Curve.scalar"};
        const int32_t types[1] = {kFloatType};
        AddRows(table, kPaths, 1, types);
    }
    float GetFloatValue(const ParticleSystem& system, int index) const override
    {
        return index == 0 ? system.GetInheritVelocityModule().m_Curve.scalar : 0.0F;
    }
    // Written as given: this path applies none of the stored form's clamps.
    void SetFloatValue(ParticleSystem& system, int index, float value) const override
    {
        if (index != 0)
            return;
        ParticleSystem::SyncJobs(true);
        system.GetInheritVelocityModule().m_Curve.scalar = value;
    }
};

// Ten float rows and one switch, damping, at row 4. Reading and writing share the private Value
// helper and treat row 4 separately.
class NoiseModulePropertyBindings final : public IParticleModulePropertyBindings
{
public:
    void AddProperties(ParticlePropertyTable& table) const override
    {
        static const char* const kPaths[11] = {"NoiseModule.strength.scalar",  "NoiseModule.strengthY.scalar",
                                               "NoiseModule.strengthZ.scalar", "NoiseModule.frequency",
                                               "NoiseModule.damping",          "NoiseModule.octaveMultiplier",
                                               "NoiseModule.octaveScale",      "NoiseModule.scrollSpeed.scalar",
                                               "NoiseModule.remap.scalar",     "NoiseModule.remapY.scalar",
                                               "NoiseModule.remapZ.scalar"};
        int32_t types[11];
        std::fill(types, types + 11, int32_t(kFloatType));
        // Must name the same row that the getter and setter single out as the damping flag.
        types[4] = kBoolType;
        AddRows(table, kPaths, 11, types);
    }
    float GetFloatValue(const ParticleSystem& system, int index) const override
    {
        const NoiseModule& m = system.GetNoiseModule();
        if (index == 4)
            return m.damping ? 1.0F : 0.0F;
        // The module is const here, so Value returns a pointer to const float. In the setter the
        // same template gives a writable pointer, and no const_cast is needed.
        const float* value = Value(m, index);
        return value != nullptr ? *value : 0.0F;
    }
    // Written as given: the stored form's limits apply at the next load.
    void SetFloatValue(ParticleSystem& system, int index, float value) const override
    {
        // Limits the index to 0-10, so once row 4 is handled Value cannot return null and may be
        // dereferenced directly.
        if (index < 0 || index > 10)
            return;
        ParticleSystem::SyncJobs(true);
        NoiseModule& m = system.GetNoiseModule();
        if (index == 4)
            m.damping = value != 0.0F;
        else
            *Value(m, index) = value;
    }

private:
    // The float behind a row (not the damping flag), const as the module is.
    template<class Module>
    static auto Value(Module& m, int index) -> decltype(&m.frequency)
    {
        // Case 4 is left out on purpose of type: damping is a bool, so it falls to the default and
        // returns null with the unknown rows.
        switch (index)
        {
        case 0:
            return &m.strength.scalar;
        case 1:
            return &m.strengthY.scalar;
        case 2:
            return &m.strengthZ.scalar;
        case 3:
            return &m.frequency;
        case 5:
            return &m.octaveMultiplier;
        case 6:
            return &m.octaveScale;
        case 7:
            return &m.scrollSpeed.scalar;
        case 8:
            return &m.remap.scalar;
        case 9:
            return &m.remapY.scalar;
        case 10:
            return &m.remapZ.scalar;
        default:
            return nullptr;
        }
    }
};

// One plain float, stored with no limit applied on this path.
class ExternalForcesModulePropertyBindings final : public IParticleModulePropertyBindings
{
public:
    void AddProperties(ParticlePropertyTable& table) const override
    {
        static const char* const kPaths[1] = {"ExternalForcesModule.multiplier"};
        const int32_t types[1] = {kFloatType};
        AddRows(table, kPaths, 1, types);
    }
    float GetFloatValue(const ParticleSystem& system, int index) const override
    {
        return index == 0 ? system.GetExternalForcesModule().multiplier : 0.0F;
    }
    void SetFloatValue(ParticleSystem& system, int index, float value) const override
    {
        if (index != 0)
            return;
        ParticleSystem::SyncJobs(true);
        system.GetExternalForcesModule().multiplier = value;
    }
};

// Rows 0, 5 and 6 are numbers and rows 1-4 are switches. The fields behind rows 2-4 have shorter
// names than their paths: useParticleColor is color, sizeAffectsRange is range and
// alphaAffectsIntensity is intensity.
class LightsModulePropertyBindings final : public IParticleModulePropertyBindings
{
public:
    void AddProperties(ParticlePropertyTable& table) const override
    {
        static const char* const kPaths[7] = {"LightsModule.ratio",
                                              "LightsModule.randomDistribution",
                                              "LightsModule.useParticleColor",
                                              "LightsModule.sizeAffectsRange",
                                              "LightsModule.alphaAffectsIntensity",
                                              "LightsModule.rangeCurve.scalar",
                                              "LightsModule.intensityCurve.scalar"};
        const int32_t types[7] = {kFloatType, kBoolType, kBoolType, kBoolType, kBoolType, kFloatType, kFloatType};
        AddRows(table, kPaths, 7, types);
    }
    float GetFloatValue(const ParticleSystem& system, int index) const override
    {
        const LightsModule& m = system.GetLightsModule();
        // The bool range and intensity are different fields from the curves rangeCurve and
        // intensityCurve, so rows 3 and 4 must not be confused with rows 5 and 6.
        switch (index)
        {
        case 0:
            return m.ratio;
        case 1:
            return m.randomDistribution ? 1.0F : 0.0F;
        case 2:
            return m.color ? 1.0F : 0.0F;
        case 3:
            return m.range ? 1.0F : 0.0F;
        case 4:
            return m.intensity ? 1.0F : 0.0F;
        case 5:
            return m.rangeCurve.scalar;
        case 6:
            return m.intensityCurve.scalar;
        default:
            return 0.0F;
        }
    }
    // Written as given: the load's limits apply at the next load.
    void SetFloatValue(ParticleSystem& system, int index, float value) const override
    {
        if (index < 0 || index > 6)
            return;
        ParticleSystem::SyncJobs(true);
        LightsModule& m = system.GetLightsModule();
        // Listed in row order starting at row 1, hence the index - 1 below: row 3 gives flags[2],
        // the range switch.
        bool* flags[4] = {&m.randomDistribution, &m.color, &m.range, &m.intensity};
        if (index == 0)
            m.ratio = value;
        else if (index <= 4)
            *flags[index - 1] = value != 0.0F;
        else
            (index == 5 ? m.rangeCurve : m.intensityCurve).scalar = value;
    }
};

// The rows fall into three kinds, each with its own helper: Scalar takes 0-2 and 15, Flag takes
// 3-6, and Channel takes 7-14 and 16-23. Together they cover the 24 rows with no overlap, so each
// row is answered by exactly one helper.
class TrailModulePropertyBindings final : public IParticleModulePropertyBindings
{
public:
    void AddProperties(ParticlePropertyTable& table) const override
    {
        static const char* const kPaths[24] = {"TrailModule.ratio",
                                               "TrailModule.lifetime.scalar",
                                               "TrailModule.minVertexDistance",
                                               "TrailModule.dieWithParticles",
                                               "TrailModule.sizeAffectsWidth",
                                               "TrailModule.sizeAffectsLifetime",
                                               "TrailModule.inheritParticleColor",
                                               "TrailModule.colorOverLifetime.minColor.r",
                                               "TrailModule.colorOverLifetime.minColor.g",
                                               "TrailModule.colorOverLifetime.minColor.b",
                                               "TrailModule.colorOverLifetime.minColor.a",
                                               "TrailModule.colorOverLifetime.maxColor.r",
                                               "TrailModule.colorOverLifetime.maxColor.g",
                                               "TrailModule.colorOverLifetime.maxColor.b",
                                               "TrailModule.colorOverLifetime.maxColor.a",
                                               "TrailModule.widthOverTrail.scalar",
                                               "TrailModule.colorOverTrail.minColor.r",
                                               "TrailModule.colorOverTrail.minColor.g",
                                               "TrailModule.colorOverTrail.minColor.b",
                                               "TrailModule.colorOverTrail.minColor.a",
                                               "TrailModule.colorOverTrail.maxColor.r",
                                               "TrailModule.colorOverTrail.maxColor.g",
                                               "TrailModule.colorOverTrail.maxColor.b",
                                               "TrailModule.colorOverTrail.maxColor.a"};
        int32_t types[24];
        std::fill(types, types + 24, int32_t(kFloatType));
        // The end of the filled range is exclusive, so this marks rows 3 to 6, the same rows that
        // Flag accepts.
        std::fill(types + 3, types + 7, int32_t(kBoolType));
        AddRows(table, kPaths, 24, types);
    }
    // Row 15, the width multiplier, sits between the two colour blocks, so it is picked out here
    // and skipped by Channel.
    static float* Scalar(TrailModule& m, int index)
    {
        switch (index)
        {
        case 0:
            return &m.ratio;
        case 1:
            return &m.lifetime.scalar;
        case 2:
            return &m.minVertexDistance;
        case 15:
            return &m.widthOverTrail.scalar;
        default:
            return nullptr;
        }
    }
    static bool* Flag(TrailModule& m, int index)
    {
        bool* flags[4] = {&m.dieWithParticles, &m.sizeAffectsWidth, &m.sizeAffectsLifetime, &m.inheritParticleColor};
        // The index is checked before flags is read. Row 5 gives flags[2], sizeAffectsLifetime.
        return index >= 3 && index < 7 ? flags[index - 3] : nullptr;
    }
    static uint8_t* Channel(TrailModule& m, int index)
    {
        // The first colour pair starts at row 7: row 12 is past 10, so it picks the maximum
        // colour, and (12 - 7) % 4 = 1 gives its green byte.
        if (index >= 7 && index < 15)
            return &(index < 11 ? m.colorOverLifetime.minColor : m.colorOverLifetime.maxColor)[(index - 7) % 4];
        // The same arithmetic with the base moved to 16, because row 15 lies between the pairs:
        // row 23 gives (23 - 16) % 4 = 3, the alpha byte of the maximum colour.
        if (index >= 16 && index < 24)
            return &(index < 20 ? m.colorOverTrail.minColor : m.colorOverTrail.maxColor)[(index - 16) % 4];
        return nullptr;
    }
    float GetFloatValue(const ParticleSystem& system, int index) const override
    {
        TrailModule& m = const_cast<ParticleSystem&>(system).GetTrailModule();
        // The helpers return null for rows that are not theirs, so the first non-null pointer
        // decides how the value is converted.
        if (const float* value = Scalar(m, index))
            return *value;
        if (const bool* flag = Flag(m, index))
            return *flag ? 1.0F : 0.0F;
        if (const uint8_t* channel = Channel(m, index))
            return float(*channel);
        return 0.0F;
    }
    // Written as given: this path applies none of the stored form's clamps.
    void SetFloatValue(ParticleSystem& system, int index, float value) const override
    {
        if (index < 0 || index > 23)
            return;
        ParticleSystem::SyncJobs(true);
        TrailModule& m = system.GetTrailModule();
        // Tries the helpers in the same order as the getter. Numbers are stored as given, switches
        // by comparing with zero and colour bytes through the wrapping truncation.
        if (float* scalar = Scalar(m, index))
            *scalar = value;
        else if (bool* flag = Flag(m, index))
            *flag = value != 0.0F;
        else if (uint8_t* channel = Channel(m, index))
            *channel = TruncatedByte(value);
    }
};

// The rotation modules' curve multipliers, and the speed range of rotation by speed.
template<class Module>
class RotationPropertyBindings final : public IParticleModulePropertyBindings
{
public:
    using Getter = Module& (ParticleSystem::*)();
    // Keeps the path pointer without copying the strings, so the array must outlive the object.
    // The count must not exceed 5, the size of the local arrays in AddProperties and Value.
    RotationPropertyBindings(const char* const* paths, int count, Getter getter)
        : m_Paths(paths), m_Count(count), m_Getter(getter)
    {
    }
    void AddProperties(ParticlePropertyTable& table) const override
    {
        // Sized for the larger user. With three rotation rows the last two entries are filled but
        // never read, since AddRows stops at m_Count.
        int32_t types[5];
        std::fill(types, types + 5, int32_t(kFloatType));
        AddRows(table, m_Paths, m_Count, types);
    }
    float* Value(ParticleSystem& system, int index) const
    {
        // Besides rejecting unknown rows, this keeps the plain rotation module, with its count of
        // 3, away from the two null entries.
        if (index < 0 || index >= m_Count)
            return nullptr;
        Module& m = (system.*m_Getter)();
        // The main curve comes third, after x and y, to match the order of both path lists.
        float* values[5] = {&m.x.scalar, &m.y.scalar, &m.curve.scalar, nullptr, nullptr};
        // Decided at compile time, so a Module without a range member still compiles: for other
        // types this block is discarded rather than skipped at run time.
        if constexpr (std::is_same_v<Module, RotationBySpeedModule>)
        {
            values[3] = &m.range.x;
            values[4] = &m.range.y;
        }
        return values[index];
    }
    float GetFloatValue(const ParticleSystem& system, int index) const override
    {
        // The stored getter is a pointer to a non-const member function, so even a read needs the
        // cast.
        const float* value = Value(const_cast<ParticleSystem&>(system), index);
        return value != nullptr ? *value : 0.0F;
    }
    // Written as given: the range is checked again only when the module is next loaded.
    void SetFloatValue(ParticleSystem& system, int index, float value) const override
    {
        float* target = Value(system, index);
        if (target == nullptr)
            return;
        ParticleSystem::SyncJobs(true);
        *target = value;
    }

private:
    const char* const* m_Paths;
    int m_Count;
    Getter m_Getter;
};

const char* const kRotationPaths[3] = {"RotationModule.x.scalar", "RotationModule.y.scalar",
                                       "RotationModule.curve.scalar"};
// The first three rows follow the order of kRotationPaths, which lets both modules share the front
// of the values array. The two range ends follow as rows 3 and 4.
const char* const kRotationBySpeedPaths[5] = {"RotationBySpeedModule.x.scalar", "RotationBySpeedModule.y.scalar",
                                              "RotationBySpeedModule.curve.scalar", "RotationBySpeedModule.range.x",
                                              "RotationBySpeedModule.range.y"};

// One float row, the radius scale, with unknown indexes reading as 0.
class TriggerModulePropertyBindings final : public IParticleModulePropertyBindings
{
public:
    void AddProperties(ParticlePropertyTable& table) const override
    {
        static const char* const kPaths[1] = {"TriggerModule.radiusScale"};
        const int32_t types[1] = {kFloatType};
        AddRows(table, kPaths, 1, types);
    }
    float GetFloatValue(const ParticleSystem& system, int index) const override
    {
        return index == 0 ? system.GetTriggerModule().radiusScale : 0.0F;
    }
    // Written as given: the load's lower limit does not apply here.
    void SetFloatValue(ParticleSystem& system, int index, float value) const override
    {
        if (index != 0)
            return;
        ParticleSystem::SyncJobs(true);
        system.GetTriggerModule().radiusScale = value;
    }
};

// One animatable value of a module: a curve's multiplier, a float, an on-off switch or a colour byte.
struct PropertySlot
{
    // At most one of the four pointers is set, and which one it is tells the binding how to
    // convert the value. All four null means there is no such row.
    MinMaxCurve* curve = nullptr;
    float* value = nullptr;
    bool* flag = nullptr;
    uint8_t* channel = nullptr;
};

// The properties of a module listed as rows: a path, the animated type and where the value lives.
template<class Module>
class TableBindings final : public IParticleModulePropertyBindings
{
public:
    using Getter = Module& (ParticleSystem::*)();
    using Slots = PropertySlot (*)(Module&, int index);
    // Stores the pointers only, so the path and type arrays must live as long as the object and
    // hold at least count entries. The static arrays here may be longer than count, as kAllFloats
    // is for its shorter users.
    TableBindings(const char* const* paths, const int32_t* types, int count, Getter getter, Slots slots)
        : m_Paths(paths), m_Types(types), m_Count(count), m_Getter(getter), m_Slots(slots)
    {
    }
    void AddProperties(ParticlePropertyTable& table) const override { AddRows(table, m_Paths, m_Count, m_Types); }
    // Does the range check for all slot functions, which index their arrays without testing again.
    // A call to m_Slots that went round this method could read past the end of them.
    PropertySlot Slot(ParticleSystem& system, int index) const
    {
        if (index < 0 || index >= m_Count)
            return PropertySlot();
        return m_Slots((system.*m_Getter)(), index);
    }
    float GetFloatValue(const ParticleSystem& system, int index) const override
    {
        const PropertySlot slot = Slot(const_cast<ParticleSystem&>(system), index);
        // Tests the four pointers in turn and falls back to 0 when none is set, which is also what
        // an out-of-range index gives.
        if (slot.curve != nullptr)
            return slot.curve->scalar;
        if (slot.value != nullptr)
            return *slot.value;
        if (slot.flag != nullptr)
            return *slot.flag ? 1.0F : 0.0F;
        return slot.channel != nullptr ? float(*slot.channel) : 0.0F;
    }
    // Written as given: the load's limits apply only when the module is next loaded.
    void SetFloatValue(ParticleSystem& system, int index, float value) const override
    {
        const PropertySlot slot = Slot(system, index);
        // An empty slot means the index was out of range, so nothing is synced or marked as
        // changed. Past this point exactly one pointer is set, which lets the final else use
        // channel without a test.
        if (slot.curve == nullptr && slot.value == nullptr && slot.flag == nullptr && slot.channel == nullptr)
            return;
        ParticleSystem::SyncJobs(true);
        system.GetStateForWrite().settingsDirty = true;
        if (slot.curve != nullptr)
        {
            slot.curve->scalar = value;
            // Has to follow the store, so that the curve's optimized form is built with the new
            // multiplier rather than the previous one.
            slot.curve->RebuildOptimizedCurves();
        }
        else if (slot.value != nullptr)
            *slot.value = value;
        else if (slot.flag != nullptr)
            *slot.flag = value != 0.0F;
        else
            *slot.channel = TruncatedByte(value);
    }

private:
    const char* const* m_Paths;
    const int32_t* m_Types;
    int m_Count;
    Getter m_Getter;
    Slots m_Slots;
};

PropertySlot CurveSlot(MinMaxCurve& curve)
{
    PropertySlot slot;
    slot.curve = &curve;
    return slot;
}
PropertySlot ValueSlot(float& value)
{
    PropertySlot slot;
    slot.value = &value;
    return slot;
}
// Index 0-3 the min colour's r, g, b, a; 4-7 the max colour's.
PropertySlot ChannelSlot(MinMaxGradient& gradient, int index)
{
    PropertySlot slot;
    // For index 6 this chooses the maximum colour and 6 % 4 = 2, its blue byte. The index must
    // already be in 0-7.
    slot.channel = &(index < 4 ? gradient.minColor : gradient.maxColor)[index % 4];
    return slot;
}

// Shared by the tables whose rows are all floats. Ten entries match the longest of them, the
// colour by speed list, so a longer table would need more entries here.
const int32_t kAllFloats[10] = {kFloatType, kFloatType, kFloatType, kFloatType, kFloatType,
                                kFloatType, kFloatType, kFloatType, kFloatType, kFloatType};

const char* const kClampVelocityPaths[5] = {"ClampVelocityModule.x.scalar", "ClampVelocityModule.y.scalar",
                                            "ClampVelocityModule.z.scalar", "ClampVelocityModule.magnitude",
                                            "ClampVelocityModule.dampen"};
PropertySlot ClampVelocitySlot(ClampVelocityModule& m, int index)
{
    MinMaxCurve* curves[4] = {&m.x, &m.y, &m.z, &m.magnitude};
    // Only the chosen side of the conditional is evaluated, so curves is not read for row 4, the
    // plain dampen float. Magnitude is a curve even though its path does not end in scalar.
    return index < 4 ? CurveSlot(*curves[index]) : ValueSlot(m.dampen);
}

const char* const kColorBySpeedPaths[10] = {"ColorBySpeedModule.gradient.minColor.r",
                                            "ColorBySpeedModule.gradient.minColor.g",
                                            "ColorBySpeedModule.gradient.minColor.b",
                                            "ColorBySpeedModule.gradient.minColor.a",
                                            "ColorBySpeedModule.gradient.maxColor.r",
                                            "ColorBySpeedModule.gradient.maxColor.g",
                                            "ColorBySpeedModule.gradient.maxColor.b",
                                            "ColorBySpeedModule.gradient.maxColor.a",
                                            "ColorBySpeedModule.range.x",
                                            "ColorBySpeedModule.range.y"};
PropertySlot ColorBySpeedSlot(ColorBySpeedModule& m, int index)
{
    // Rows 0-7 are the gradient's colour bytes, and the two rows left are the ends of the speed
    // range.
    if (index < 8)
        return ChannelSlot(m.gradient, index);
    return ValueSlot(index == 8 ? m.range.x : m.range.y);
}

const char* const kForcePaths[4] = {"ForceModule.x.scalar", "ForceModule.y.scalar", "ForceModule.z.scalar",
                                    "ForceModule.randomizePerFrame"};
// This module needs its own type list because its last row is a switch, not a float.
const int32_t kForceTypes[4] = {kFloatType, kFloatType, kFloatType, kBoolType};
PropertySlot ForceSlot(ForceModule& m, int index)
{
    MinMaxCurve* curves[3] = {&m.x, &m.y, &m.z};
    // Rows 0-2 are curves. The last row falls through to a slot built by hand, the only flag slot
    // among these tables.
    if (index < 3)
        return CurveSlot(*curves[index]);
    PropertySlot slot;
    slot.flag = &m.randomizePerFrame;
    return slot;
}

const char* const kSizeBySpeedPaths[5] = {"SizeBySpeedModule.curve.scalar", "SizeBySpeedModule.y.scalar",
                                          "SizeBySpeedModule.z.scalar", "SizeBySpeedModule.range.x",
                                          "SizeBySpeedModule.range.y"};
PropertySlot SizeBySpeedSlot(SizeBySpeedModule& m, int index)
{
    MinMaxCurve* curves[3] = {&m.curve, &m.y, &m.z};
    if (index < 3)
        return CurveSlot(*curves[index]);
    // Row 3 is the lower field of the range pair and row 4 the other. They are plain floats, so
    // writing them rebuilds no curve.
    return ValueSlot(index == 3 ? m.range.x : m.range.y);
}

const char* const kUVPaths[2] = {"UVModule.frameOverTime.scalar", "UVModule.startFrame.scalar"};
PropertySlot UVSlot(UVModule& m, int index)
{
    return CurveSlot(index == 0 ? m.frameOverTime : m.startFrame);
}

const char* const kVelocityPaths[3] = {"VelocityModule.x.scalar", "VelocityModule.y.scalar", "VelocityModule.z.scalar"};
PropertySlot VelocitySlot(VelocityModule& m, int index)
{
    MinMaxCurve* curves[3] = {&m.x, &m.y, &m.z};
    // Needs no check of its own, since Slot lets only 0-2 through for this table.
    return CurveSlot(*curves[index]);
}

// The table rows store the address of these binding objects, so they are kept as statics for the
// life of the program. Each count must equal the length of its path list.
const TableBindings<ClampVelocityModule> kClampVelocityBindings(kClampVelocityPaths, kAllFloats, 5,
                                                                &ParticleSystem::GetClampVelocityModule,
                                                                ClampVelocitySlot);
const TableBindings<ColorBySpeedModule> kColorBySpeedBindings(kColorBySpeedPaths, kAllFloats, 10,
                                                              &ParticleSystem::GetColorBySpeedModule, ColorBySpeedSlot);
const TableBindings<ForceModule> kForceBindings(kForcePaths, kForceTypes, 4, &ParticleSystem::GetForceModule,
                                                ForceSlot);
const TableBindings<SizeBySpeedModule> kSizeBySpeedBindings(kSizeBySpeedPaths, kAllFloats, 5,
                                                            &ParticleSystem::GetSizeBySpeedModule, SizeBySpeedSlot);
const TableBindings<UVModule> kUVBindings(kUVPaths, kAllFloats, 2, &ParticleSystem::GetUVModule, UVSlot);
const TableBindings<VelocityModule> kVelocityBindings(kVelocityPaths, kAllFloats, 3, &ParticleSystem::GetVelocityModule,
                                                      VelocitySlot);

const EmissionModulePropertyBindings kEmissionBindings;
const CollisionModulePropertyBindings kCollisionBindings;
const ColorModulePropertyBindings kColorBindings;
const SizeModulePropertyBindings kSizeBindings;
const InitialModulePropertyBindings kInitialBindings;
const ShapeModulePropertyBindings kShapeBindings;
const InheritVelocityModulePropertyBindings kInheritVelocityBindings;
const TrailModulePropertyBindings kTrailBindings;
const NoiseModulePropertyBindings kNoiseBindings;
const ExternalForcesModulePropertyBindings kExternalForcesBindings;
const LightsModulePropertyBindings kLightsBindings;
const TriggerModulePropertyBindings kTriggerBindings;
const RotationPropertyBindings<RotationModule> kRotationBindings(kRotationPaths, 3, &ParticleSystem::GetRotationModule);
const RotationPropertyBindings<RotationBySpeedModule>
    kRotationBySpeedBindings(kRotationBySpeedPaths, 5, &ParticleSystem::GetRotationBySpeedModule);

// Gives null when the object is not a particle system. Both value methods treat that as nothing to
// animate.
ParticleSystem* AsParticleSystem(Object* target)
{
    return dynamic_pptr_cast<ParticleSystem>(target);
}
} // namespace

// Adds one row per path, keyed by the hash of the path and carrying this object, the value type
// and the position in the list. The position comes back later as the index of GetFloatValue and
// SetFloatValue. The path text is not kept, only its hash.
void IParticleModulePropertyBindings::AddRows(ParticlePropertyTable& table, const char* const* paths, int count,
                                              const int32_t* classIDs) const
{
    // The hash is stored as a signed int, so hashes with the top bit set become negative and sort
    // first: 0x80000000 is -2147483648 and comes before 1. Find must convert its key the same way.
    for (int i = 0; i < count; ++i)
        table.push_back({int32_t(CRC32(paths[i], strlen(paths[i]))), ParticleModuleProperty{this, classIDs[i], i}});
}

ParticleSystemPropertyBinding::ParticleSystemPropertyBinding() : m_Table(kMemParticles)
{
    // Module order; the modules not built yet list nothing.
    kClampVelocityBindings.AddProperties(m_Table);
    kColorBySpeedBindings.AddProperties(m_Table);
    kForceBindings.AddProperties(m_Table);
    kSizeBySpeedBindings.AddProperties(m_Table);
    kUVBindings.AddProperties(m_Table);
    kVelocityBindings.AddProperties(m_Table);
    kEmissionBindings.AddProperties(m_Table);
    kInitialBindings.AddProperties(m_Table);
    kShapeBindings.AddProperties(m_Table);
    kSizeBindings.AddProperties(m_Table);
    kColorBindings.AddProperties(m_Table);
    kInheritVelocityBindings.AddProperties(m_Table);
    kRotationBySpeedBindings.AddProperties(m_Table);
    kRotationBindings.AddProperties(m_Table);
    kCollisionBindings.AddProperties(m_Table);
    kTrailBindings.AddProperties(m_Table);
    kTriggerBindings.AddProperties(m_Table);
    kNoiseBindings.AddProperties(m_Table);
    kExternalForcesBindings.AddProperties(m_Table);
    kLightsBindings.AddProperties(m_Table);
    // Sorting once at the end is enough for Find's binary search, and it makes the order of the
    // calls above irrelevant to lookups. Rows added after this point would break the search unless
    // the table is sorted again.
    std::sort(m_Table.begin(), m_Table.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
}

// Binary search by hash: the 138 rows take at most 8 comparisons before the final equality test.
// The result points into m_Table, so it stays valid only while the table is unchanged, and it is
// null for an unknown hash.
const ParticleModuleProperty* ParticleSystemPropertyBinding::Find(uint32_t attribute) const
{
    // Uses the same signed conversion as AddRows. Comparing as unsigned would disagree with the
    // sort order for hashes of 0x80000000 and above.
    const int32_t key = int32_t(attribute);
    auto it = std::lower_bound(m_Table.begin(), m_Table.end(), key,
                               [](const auto& entry, int32_t k) { return entry.first < k; });
    // lower_bound stops at the first row not below the key, which may be a different hash or the
    // end, so both have to be ruled out.
    return it != m_Table.end() && it->first == key ? &it->second : nullptr;
}

float ParticleSystemPropertyBinding::GetFloatValue(const BoundCurve& curve) const
{
    // Despite its name, customValueIndex holds the path hash that BindValue stored, not a row
    // number, so each read searches the table again.
    const ParticleModuleProperty* property = Find(curve.customValueIndex);
    ParticleSystem* system = AsParticleSystem(curve.targetObject);
    // An unknown property and a target of another type both read as 0 instead of failing.
    return property != nullptr && system != nullptr ? property->bindings->GetFloatValue(*system, property->propertyIndex)
                                                     : 0.0F;
}

void ParticleSystemPropertyBinding::SetFloatValue(const BoundCurve& curve, float value) const
{
    const ParticleModuleProperty* property = Find(curve.customValueIndex);
    ParticleSystem* system = AsParticleSystem(curve.targetObject);
    // Under the same conditions in which GetFloatValue returns 0, the write is dropped without
    // notice.
    if (property != nullptr && system != nullptr)
        property->bindings->SetFloatValue(*system, property->propertyIndex, value);
}

// Hashes the path and reports whether the table knows it. The hash is written to out even when the
// result is false, the other fields are left as they were, and the bool argument is ignored.
bool ParticleSystemPropertyBinding::GenerateBinding(const std::string& attribute, bool, GenericBinding& out) const
{
    // Must hash the same bytes as AddRows, which leaves out the terminating zero: "looping" is
    // hashed as 7 bytes in both places.
    out.attribute = CRC32(attribute.data(), attribute.size());
    return GetClassIDForAttribute(out.attribute) != -1;
}

// Prepares a curve for the value methods and returns the type of the value, or -1 when it cannot
// be bound. The target object is not set here, though GetFloatValue and SetFloatValue read it from
// the curve.
int ParticleSystemPropertyBinding::BindValue(Object&, const GenericBinding& binding, BoundCurve& out) const
{
    // Curves that animate object references are refused, since the rows here hold only numbers and
    // switches.
    if (binding.isPPtrCurve != 0)
        return -1;
    // Stored before the lookup, so an unknown attribute still leaves its hash in out. The return
    // value, not this field, tells whether binding worked.
    out.customValueIndex = binding.attribute;
    return GetClassIDForAttribute(binding.attribute);
}

int32_t ParticleSystemPropertyBinding::GetClassIDForAttribute(uint32_t attribute) const
{
    const ParticleModuleProperty* property = Find(attribute);
    // Both real types are positive, so -1 cannot be mistaken for one of them.
    return property != nullptr ? property->classID : -1;
}

void ParticleSystemPropertyBinding::InitializeParticleSystemAnimationBindingInterface()
{
    IAnimation* animation = GetIAnimation();
    // Without an animation interface nothing is created, and a later call can try again. A second
    // call after success does nothing, so there is no duplicate instance or registration.
    if (animation == nullptr || gBinding != nullptr)
        return;
    gBinding = TAVLO_NEW(ParticleSystemPropertyBinding, kMemParticles)();
    // Registration passes the bare pointer, while gBinding remains the handle through which
    // Cleanup deletes the instance.
    animation->RegisterIAnimationBinding(kParticleSystemClassID, kParticleSystemBindType, gBinding);
}

void ParticleSystemPropertyBinding::CleanupParticleSystemAnimationBindingInterface()
{
    // Deleted with the same memory label it was allocated with. When initialization never ran or
    // did nothing, there is nothing to free.
    if (gBinding != nullptr)
        TAVLO_DELETE(gBinding, kMemParticles);
    // Clearing the pointer makes a repeated cleanup harmless and lets a later initialize create a
    // new instance.
    gBinding = nullptr;
}

// Callers borrow the instance and must allow for null, which they get before initialization, after
// cleanup or when there was no animation interface. A pointer kept across cleanup no longer refers
// to a live object.
ParticleSystemPropertyBinding* GetParticleSystemPropertyBinding()
{
    return gBinding;
}
