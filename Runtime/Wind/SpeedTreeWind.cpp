/*
 * Simulates the wind on trees and writes it into shader property sheets. The player loop's
 * callback runs Update, which steers the winds requested since the previous step toward the zones'
 * sum, eases them and rebuilds their tables of 60 floats. Between steps, TickWind picks a
 * renderer's wind through GetWind, either the asset's shared one or a private copy near spherical
 * zones, and adds the wind's increments to that renderer's clocks. FillWindProperties then merges
 * table and clocks into the sheet. The manager's current time keys the cached zone readings and
 * the clocks, so Update changes it last. A wind that went unrequested only has its own clock
 * moved.
 */
#include "Runtime/Wind/SpeedTreeWind.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "Runtime/Core/Memory/MemoryMacros.h"
#include "Runtime/Core/Startup/RuntimeStatic.h"
#include "Runtime/Objects/ClassRegistration.h"
#include "Runtime/Objects/ObjectSerialize.h"
#include "Runtime/Objects/Type.h"
#include "Runtime/Player/PlayerLoopCallbacks.h"
#include "Runtime/Player/TimeManager.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/Wind/WindZone.h"

TAVLO_IMPLEMENT_CLASS_WITH_HOOKS(SpeedTreeWindAsset, "SpeedTreeWindAsset", "", 228, kClassNone,
                                 &SpeedTreeWindAsset::InitializeClass, nullptr, &SpeedTreeWindAsset::CleanupClass);
TAVLO_IMPLEMENT_OBJECT_SERIALIZE(SpeedTreeWindAsset)

namespace
{
using Lumivex::FastPropertyName;

// The names are statics: each name registry the engine starts names them again, and a fill then
// costs no lookup of sixteen texts per tree.
const FastPropertyName s_WindEnabledName("_WindEnabled");
FastPropertyName WindEnabledName()
{
    return s_WindEnabledName;
}

// The full set after "_WindEnabled", by table vector.
const FastPropertyName s_FullSetNames[15] = {
    FastPropertyName("_ST_WindVector"),           FastPropertyName("_ST_WindGlobal"),
    FastPropertyName("_ST_WindBranch"),           FastPropertyName("_ST_WindBranchTwitch"),
    FastPropertyName("_ST_WindBranchWhip"),       FastPropertyName("_ST_WindBranchAnchor"),
    FastPropertyName("_ST_WindBranchAdherences"), FastPropertyName("_ST_WindTurbulences"),
    FastPropertyName("_ST_WindLeaf1Ripple"),      FastPropertyName("_ST_WindLeaf1Tumble"),
    FastPropertyName("_ST_WindLeaf1Twitch"),      FastPropertyName("_ST_WindLeaf2Ripple"),
    FastPropertyName("_ST_WindLeaf2Tumble"),      FastPropertyName("_ST_WindLeaf2Twitch"),
    FastPropertyName("_ST_WindFrondRipple")};
// The table vectors of the global-only set after "_WindEnabled".
const int kGlobalOnlyVectors[3] = {0, 1, 6};

// Takes an index into the table (0 to 14), not a position within the set being written: the third
// vector of the global-only set is asked for as 6, not as 2.
FastPropertyName VectorName(int tableVector)
{
    return s_FullSetNames[tableVector];
}

// Which clock replaces which component of a table vector in the full set: {vector, component, clock}.
const int kClockSlots[10][3] = {{1, 0, 0},  {2, 0, 1},  {2, 2, 2},  {8, 0, 3},  {9, 0, 4},
                                {10, 2, 5}, {11, 0, 6}, {12, 0, 7}, {13, 2, 8}, {14, 0, 9}};

// Share of the remaining distance to cover in this step. A response of 2 with dt 0.25 covers half
// of it; the cap at 1 lands exactly on the target where a long step would otherwise overshoot.
float ApproachFactor(float response, float dt)
{
    return std::min(std::max(response * dt, 0.0F), 1.0F);
}

// The values of a sheet that holds exactly the full or the global-only set as PrepareWindProperties
// leaves it ("_WindEnabled" then the vectors, in a row, none gamma-marked), or null.
float* WindSetValues(ShaderPropertySheet& sheet, bool globalOnly)
{
    // The buffer is one float plus four floats for each vector: 4 + 16 * 15 = 244 bytes (61
    // floats) for the full set, 4 + 16 * 3 = 52 bytes (13 floats) for the global-only one.
    const int vectors = globalOnly ? 3 : 15;
    // The run starts prove that there is one float, then the vectors, and nothing between them and
    // the matrices. Together with the count and the buffer size this rules out extra properties
    // before the names are compared.
    if (sheet.GetPropertyCount() != 1 + vectors || sheet.GetRunStart(ShaderPropertySheet::kVector) != 1 ||
        sheet.GetRunStart(ShaderPropertySheet::kMatrix) != 1 + vectors ||
        sheet.GetValueBufferSize() != size_t(4 + 16 * vectors) || sheet.GetName(0) != WindEnabledName() ||
        sheet.GetDescriptor(0) != 0)
        return nullptr;
    // Name and byte offset must both match, since the caller copies the table as one block. Vector
    // 2, for example, has to start at byte 4 + 32 = 36.
    for (int i = 0; i < vectors; ++i)
        if (sheet.GetName(1 + i) != VectorName(globalOnly ? kGlobalOnlyVectors[i] : i) ||
            sheet.GetDescriptor(1 + i) != uint32_t(4 + 16 * i))
            return nullptr;
    // The sheet is the caller's to write; its values are read through the const view.
    return const_cast<float*>(sheet.GetFloatValue(0));
}

// The content hashes of the full and the global-only property sets with every value 0, made when
// the first manager is.
uint32_t s_EmptyWindPropertyHash[2] = {0, 0};
// The layout hashes of the two sets, made with them: a filled sheet holding one of these needs only
// its values hashed.
uint32_t s_WindPropertyLayoutHash[2] = {0, 0};
// False until a first manager has been constructed. The fill functions are static and can run
// before that, so they check this flag before comparing with the stored hashes.
bool s_EmptyWindPropertyHashReady = false;

// Installed in the player-loop slot by the manager's constructor. Without a time manager the step
// is skipped and the winds keep their state.
void UpdateTreeWind()
{
    const TimeManager* time = GetTimeManagerPtr();
    if (time != nullptr)
        SpeedTreeWindManager::GetInstance().Update(float(time->GetCurTime()));
}
} // namespace

SpeedTreeWind::SpeedTreeWind() = default;

// Copies the stored settings alone; direction, strength, gust and clock stay as they were.
// Assigning the whole object, as GetWind does from a shared wind, carries the running state along
// too.
void SpeedTreeWind::CopySettingsFrom(const SpeedTreeWind* other)
{
    if (other != nullptr)
        m_Settings = other->m_Settings;
}

// Moves only the targets. The eased values and the table stay unchanged until the next Advance, so
// a target set after it shows one step later.
void SpeedTreeWind::SetDirectionAndStrength(const Vector4f& target)
{
    m_TargetDirection = Vector3f(target.x, target.y, target.z);
    m_TargetStrength = target.w;
}

namespace
{
// A curve of ten samples over strengths 0 to 1, read linearly between them (held past the ends).
float SampleAtStrength(const float (&curve)[10], float strength)
{
    // Strength 0.5 gives x = 4.5, so the result lies halfway between samples 4 and 5.
    const float x = std::min(std::max(strength, 0.0F), 1.0F) * 9.0F;
    // Full strength gives x = 9. Capping the index at 8 makes t = 1, which yields curve[9] while
    // curve[i + 1] stays inside the array.
    const int i = std::min(int(x), 8);
    const float t = x - float(i);
    return curve[i] + (curve[i + 1] - curve[i]) * t;
}

// A repeatable number in [0, 1) for the n-th gust and one of its draws.
float GustDraw(uint32_t n, uint32_t draw)
{
    // Mixes the gust number and the draw number into well-spread bits with wrapping unsigned
    // arithmetic. There is no shared random state, so gust n has the same strength and length for
    // the same settings.
    uint32_t h = n * 0x9E3779B1u + draw * 0x85EBCA77u + 0x165667B1u;
    h ^= h >> 15;
    h *= 0x2C1B3C6Du;
    h ^= h >> 12;
    h *= 0x297A2D39u;
    h ^= h >> 15;
    // The top 24 bits fit a float exactly, so the largest result is 16777215 / 16777216 and
    // rounding cannot push it up to 1.
    return float(h >> 8) / 16777216.0F;
}

// Turns NaN and infinities into 0, so one bad stored parameter cannot spread into the table, the
// increments or the gust.
float Finite(float value)
{
    return std::isfinite(value) ? value : 0.0F;
}
} // namespace

void SpeedTreeWind::Advance(bool update, double time)
{
    // Without an update only the clock follows, so the next real step measures from here and does
    // not make up for the time in between.
    if (!update)
    {
        m_LastTime = time;
        return;
    }
    const SpeedTreeWindParams& params = m_Settings.m_sParams;
    // The first advance only starts the clock; a step backwards or a long stall moves nothing.
    const float dt = m_LastTime < 0.0 ? 0.0F : float(std::min(std::max(time - m_LastTime, 0.0), 1.0));
    // Stored after dt is taken and before any easing. A jump of 5 seconds counts as a step of 1
    // second, and the rest is dropped, not carried over.
    m_LastTime = time;
    m_Strength += (m_TargetStrength - m_Strength) * ApproachFactor(params.m_fStrengthResponse, dt);
    Vector3f direction =
        m_Direction + (m_TargetDirection - m_Direction) * ApproachFactor(params.m_fDirectionResponse, dt);
    // Blending two unit vectors shortens the result, hence the renormalising. Opposite directions
    // blended by half cancel to zero length, and a NaN length fails the comparison as well; both
    // cases snap to the target direction.
    const float length = Magnitude(direction);
    m_Direction = length > 1e-6F ? direction / length : m_TargetDirection;
    // The strength feeds its own next value, so a NaN left here would persist through all later
    // steps; resetting it lets the wind recover.
    if (!std::isfinite(m_Strength))
        m_Strength = 0.0F;
    // Has to run before the table is built, because the strength sampled below includes the gust.
    // It works from the absolute time, not from the capped dt.
    AdvanceGust(time);

    // The gust adds its share on top of the eased strength.
    const float s = Finite(m_Strength * (1.0F + m_Gust));
    // The two branch levels and the two leaf groups fill matching places of the table. The order
    // of the values is a contract with s_FullSetNames and kClockSlots: four floats to a vector,
    // and a 0 wherever a clock is written later.
    const SpeedTreeBranchWindLevel& b1 = params.m_sBranch[0];
    const SpeedTreeBranchWindLevel& b2 = params.m_sBranch[1];
    const SpeedTreeWindGroup& l1 = params.m_sLeaf[0];
    const SpeedTreeWindGroup& l2 = params.m_sLeaf[1];
    const float* anchor = m_Settings.m_afBranchWindAnchor;
    // Fifteen vectors in the property order; the clocks take their slots when the sheet is filled.
    const float table[kShaderTableFloats] = {m_Direction.x,
                                             m_Direction.y,
                                             m_Direction.z,
                                             s,
                                             0.0F,
                                             SampleAtStrength(params.m_afGlobalDistance, s),
                                             params.m_fGlobalHeight,
                                             params.m_fGlobalHeightExponent,
                                             0.0F,
                                             SampleAtStrength(b1.m_afDistance, s),
                                             0.0F,
                                             SampleAtStrength(b2.m_afDistance, s),
                                             b1.m_fTwitch,
                                             b1.m_fTwitchFreqScale,
                                             b2.m_fTwitch,
                                             b2.m_fTwitchFreqScale,
                                             SampleAtStrength(b1.m_afWhip, s),
                                             SampleAtStrength(b2.m_afWhip, s),
                                             params.m_fAnchorOffset,
                                             params.m_fAnchorDistanceScale,
                                             anchor[0],
                                             anchor[1],
                                             anchor[2],
                                             m_Settings.m_fMaxBranchLevel1Length,
                                             SampleAtStrength(params.m_afGlobalDirectionAdherence, s),
                                             SampleAtStrength(b1.m_afDirectionAdherence, s),
                                             SampleAtStrength(b2.m_afDirectionAdherence, s),
                                             0.0F,
                                             b1.m_fTurbulence * s,
                                             b2.m_fTurbulence * s,
                                             params.m_fRollingNoiseTurbulence,
                                             params.m_fRollingNoiseSize,
                                             0.0F,
                                             SampleAtStrength(l1.m_afRippleDistance, s),
                                             l1.m_fLeewardScalar,
                                             0.0F,
                                             0.0F,
                                             SampleAtStrength(l1.m_afTumbleFlip, s),
                                             SampleAtStrength(l1.m_afTumbleTwist, s),
                                             SampleAtStrength(l1.m_afTumbleDirectionAdherence, s),
                                             SampleAtStrength(l1.m_afTwitchThrow, s),
                                             l1.m_fTwitchSharpness,
                                             0.0F,
                                             l1.m_fRollSpeed,
                                             0.0F,
                                             SampleAtStrength(l2.m_afRippleDistance, s),
                                             l2.m_fLeewardScalar,
                                             0.0F,
                                             0.0F,
                                             SampleAtStrength(l2.m_afTumbleFlip, s),
                                             SampleAtStrength(l2.m_afTumbleTwist, s),
                                             SampleAtStrength(l2.m_afTumbleDirectionAdherence, s),
                                             SampleAtStrength(l2.m_afTwitchThrow, s),
                                             l2.m_fTwitchSharpness,
                                             0.0F,
                                             l2.m_fRollSpeed,
                                             0.0F,
                                             SampleAtStrength(params.m_afFrondRippleDistance, s),
                                             params.m_fFrondRippleTile,
                                             params.m_fFrondRippleLightingScalar};
    for (int i = 0; i < kShaderTableFloats; ++i)
        m_Table[i] = Finite(table[i]);
    // Each oscillator runs at its stored frequency for the strength.
    for (int i = 0; i < kOscillationCount; ++i)
        m_Increments[i] = Finite(dt * SampleAtStrength(params.m_afFrequencies[i], s));
}

// Sets m_Gust to the extra share of strength at this time. A gust of strength 0.4 at half its
// envelope gives 0.2, which Advance turns into 1.2 times the eased strength.
void SpeedTreeWind::AdvanceGust(double time)
{
    const SpeedTreeWindParams& params = m_Settings.m_sParams;
    // The negated comparison also catches NaN. This check keeps the division by the frequency
    // further down from seeing zero, a negative number or infinity.
    if (!(params.m_fGustFrequency > 0.0F) || !std::isfinite(params.m_fGustFrequency))
    {
        m_Gust = 0.0F;
        return;
    }
    // A gust every 1 / frequency seconds on average, its strength and length drawn from the stored
    // ranges; it rises over the share of its length the rise scalar asks for, then falls. A clock
    // that went back starts the next gust at once.
    if (time >= m_NextGust || time < m_GustStart)
    {
        // The count seeds the draws, so it must advance before they are made: draw 0 is the
        // strength, 1 the duration and 2 the wait.
        ++m_GustCount;
        m_GustStart = time;
        m_GustStrength = params.m_fGustStrengthMin +
                         (params.m_fGustStrengthMax - params.m_fGustStrengthMin) * GustDraw(m_GustCount, 0);
        m_GustDuration = params.m_fGustDurationMin +
                         (params.m_fGustDurationMax - params.m_fGustDurationMin) * GustDraw(m_GustCount, 1);
        // The next one comes once this one is over.
        const float wait = (0.5F + GustDraw(m_GustCount, 2)) / params.m_fGustFrequency;
        // With a frequency of 0.1 the wait lies between 5 and 15 seconds. Taking the longer of
        // wait and duration keeps a long gust from being cut off by its successor.
        m_NextGust = time + double(std::max(wait, m_GustDuration));
    }
    // The two scalars count only as a ratio. Negative ones are treated as 0, and if both are 0 the
    // envelope stays 0 and the gust has no effect.
    const float rise = std::max(params.m_fGustRiseScalar, 0.0F), fall = std::max(params.m_fGustFallScalar, 0.0F);
    const float t = float(time - m_GustStart);
    float envelope = 0.0F;
    if (m_GustDuration > 0.0F && rise + fall > 0.0F && t >= 0.0F && t < m_GustDuration)
    {
        // A duration of 6 with rise 1 and fall 2 peaks at 2 seconds; the envelope is 0.5 at 1
        // second and 0.5 again at 4. With no rise the peak is 0, so the falling branch is taken
        // and nothing divides by zero.
        const float peak = m_GustDuration * rise / (rise + fall);
        envelope = t < peak ? t / peak : (m_GustDuration - t) / (m_GustDuration - peak);
    }
    // The clamp applies to the envelope alone; the drawn strength may exceed 1.
    m_Gust = Finite(std::min(std::max(envelope, 0.0F), 1.0F) * m_GustStrength);
}

// Easing comes ever closer to the target without having to hit it exactly, so small tolerances
// decide when a wind counts as settled. The direction test compares squares: 1e-8 stands for a
// distance of 1e-4. GetWind relies on this to know when a private copy may go.
bool SpeedTreeWind::InTransition() const
{
    const Vector3f d = m_Direction - m_TargetDirection;
    return std::fabs(m_Strength - m_TargetStrength) > 1e-4F || SqrMagnitude(d) > 1e-8F;
}

// Adds to the caller's clocks; it does not overwrite them. The increments already include the
// step's dt, so a second call in one frame would run the clocks at double speed, which TickWind
// prevents.
void SpeedTreeWind::ComputeOscillationTimes(float* times) const
{
    for (int i = 0; i < kOscillationCount; ++i)
        times[i] += m_Increments[i];
}

SpeedTreeWindAsset::SpeedTreeWindAsset(MemLabelIdentifier label, ObjectCreationMode mode) : NamedObject(label, mode)
{
}

SpeedTreeWindAsset::~SpeedTreeWindAsset()
{
}

// The manager's constructor fills the player-loop slot.
void SpeedTreeWindAsset::InitializeClass()
{
}

void SpeedTreeWindAsset::CleanupClass()
{
    // Clears the slot only while it still holds this callback, so one installed by other code is
    // left alone.
    if (gPlayerLoopCallbacks.PreUpdateWindUpdate == &UpdateTreeWind)
        gPlayerLoopCallbacks.PreUpdateWindUpdate = nullptr;
}

void SpeedTreeWindAsset::AwakeFromLoad(AwakeFromLoadMode mode)
{
    // The base class wakes first. Waking again is fine, because the manager ignores a wind that it
    // already holds.
    NamedObject::AwakeFromLoad(mode);
    SpeedTreeWindManager::GetInstance().RegisterGlobalWind(&m_Wind);
}

void SpeedTreeWindAsset::MainThreadCleanup()
{
    // The manager keeps a bare pointer into this object, so it has to be withdrawn before the
    // object goes away.
    SpeedTreeWindManager::GetInstance().UnregisterGlobalWind(&m_Wind);
    NamedObject::MainThreadCleanup();
}

namespace
{
RuntimeStatic<SpeedTreeWindManager> s_SpeedTreeWindManager(kMemTerrain, 16, nullptr, nullptr,
                                                           kRuntimeStaticCreateAtInitialization, 1);
} // namespace

SpeedTreeWindManager::SpeedTreeWindManager()
    : m_LocalWindPool(false, "SpeedTreeLocalWind", int(sizeof(SpeedTreeLocalWind)),
                      int(sizeof(SpeedTreeLocalWind)) * kLocalWindPoolSize, kMemTerrain)
{
    gPlayerLoopCallbacks.PreUpdateWindUpdate = &UpdateTreeWind;
    // The hashes depend only on the names and on zero values, so a later manager reuses them. One
    // sheet serves both sets, since PrepareWindProperties clears it before filling.
    if (!s_EmptyWindPropertyHashReady)
    {
        ShaderPropertySheet sheet;
        PrepareWindProperties(sheet, false);
        s_EmptyWindPropertyHash[0] = sheet.ComputeHash();
        s_WindPropertyLayoutHash[0] = sheet.GetLayoutHash();
        PrepareWindProperties(sheet, true);
        s_EmptyWindPropertyHash[1] = sheet.ComputeHash();
        s_WindPropertyLayoutHash[1] = sheet.GetLayoutHash();
        s_EmptyWindPropertyHashReady = true;
    }
}

SpeedTreeWindManager::~SpeedTreeWindManager()
{
    // The pool's bubbles go with it; the records' winds hold nothing else.
    for (SpeedTreeLocalWind* local : m_LocalWinds)
        local->~SpeedTreeLocalWind();
    m_LocalWinds.clear();
}

SpeedTreeWindManager& SpeedTreeWindManager::GetInstance()
{
    // Made on first use as well, for assets that wake before the ordered start-up.
    return *s_SpeedTreeWindManager;
}

// Adds up the directional zones as direction times strength: (1, 0, 0) at 2 and (0, 0, 1) at 3
// give (2, 0, 3). The sum is kept for the current manager time, so many trees share one walk over
// the zones.
void SpeedTreeWindManager::RefreshGlobalWindVector()
{
    // NaN times compare unequal, so they recompute.
    if (m_CachedGlobalWindTime == m_CurrentTime)
        return;
    Vector3f sum(0.0F, 0.0F, 0.0F);
    // The zone list is a ring closed by its head node, which holds no zone to count; the walk ends
    // on returning to the head, or at a null link.
    const WindZoneNode& head = WindManager::GetInstance().GetList();
    // Directional zones are asked with a zero box at the origin, as the one cached answer has to
    // serve all trees, wherever they stand.
    const AABB none(Vector3f::zero, Vector3f::zero);
    for (const WindZoneNode* node = head.m_Next; node != nullptr && node != &head; node = node->m_Next)
        if (node->m_Zone != nullptr && node->m_Zone->GetMode() == kWindZoneDirectional)
        {
            Vector4f v;
            if (node->m_Zone->ComputeWindVector(none, v))
                sum += Vector3f(v.x * v.w, v.y * v.w, v.z * v.w);
        }
    m_CachedGlobalWindVector = sum;
    m_CachedGlobalWindTime = m_CurrentTime;
}

Vector3f SpeedTreeWindManager::GetCachedGlobalWindVector()
{
    RefreshGlobalWindVector();
    return m_CachedGlobalWindVector;
}

// Fills the grid that LocalWindVector sums from, so it must precede that call. Update sets the
// stored time to NaN, which forces a new reading at the next request even if the manager's time
// did not change.
void SpeedTreeWindManager::RefreshSphericalZones()
{
    if (m_SphericalZonesTime == m_CurrentTime)
        return;
    m_SphericalZones.Read(WindManager::GetInstance());
    m_SphericalZonesTime = m_CurrentTime;
}

// Splits a wind vector into the unit direction and strength a wind expects: (3, 0, 4) becomes
// (0.6, 0, 0.8) at strength 5.
static void Steer(SpeedTreeWind& wind, const Vector3f& toward)
{
    const float h = Magnitude(toward);
    // A vanishing or NaN vector has no usable direction. The old target direction is kept and only
    // the strength goes to 0, so the wind dies down without swinging round.
    if (!(std::fabs(h) > 1e-6F))
    {
        const Vector3f& d = wind.GetTargetDirection();
        wind.SetDirectionAndStrength(Vector4f(d.x, d.y, d.z, 0.0F));
        return;
    }
    wind.SetDirectionAndStrength(Vector4f(toward.x / h, toward.y / h, toward.z / h, h));
}

// Returns the private wind while there is a reason for one, otherwise the asset's shared wind, or
// null when the air is calm. Asking has side effects: it marks the chosen wind for the next Update
// and may create or free the private one behind the caller's pointer.
SpeedTreeWind* SpeedTreeWindManager::GetWind(const AABB& bounds, SpeedTreeLocalWind*& localWind,
                                             SpeedTreeWindAsset& asset)
{
    RefreshGlobalWindVector();
    const Vector3f g = m_CachedGlobalWindVector;
    SpeedTreeWind* global = nullptr;
    for (GlobalWindEntry& entry : m_GlobalWinds)
        if (entry.wind == &asset.GetWind())
        {
            // A shared wind counts as calm once its target strength is 0, its easing is over and
            // no directional zone blows. Null is then returned, and the renderer's properties can
            // stay all zero.
            if (entry.wind->GetTargetStrength() != 0.0F || entry.wind->InTransition() || !(g == Vector3f::zero))
            {
                // Without this mark Update would move only the wind's clock, and the tree would be
                // drawn from a frozen table. It is set even if a private wind ends up being
                // returned.
                entry.usedThisFrame = true;
                global = entry.wind;
            }
            break;
        }
    RefreshSphericalZones();
    // Zero means that no spherical zone affects these bounds. That alone never frees an existing
    // private wind; it first has to ease back to the global one.
    const Vector3f l = LocalWindVector(bounds);
    // A pool that cannot grow leaves the renderer on the global wind (the pool says why).
    void* block = localWind == nullptr && !(l == Vector3f::zero) ? m_LocalWindPool.Allocate() : nullptr;
    if (block != nullptr)
    {
        memset(block, 0, sizeof(SpeedTreeLocalWind));
        localWind = new (block) SpeedTreeLocalWind();
        // Starting from the shared wind's running state avoids a visible jump when the tree
        // switches over. Without one, the settings are copied and a first Advance at the current
        // time starts the clock and builds a table for strength 0.
        if (global != nullptr)
            localWind->m_WindState = *global;
        else
        {
            localWind->m_WindState.CopySettingsFrom(&asset.GetWind());
            localWind->m_WindState.Advance(true, m_CurrentTime);
        }
        Steer(localWind->m_WindState, g + l);
        // Inserts at the sorted position, because RemoveLocalWind finds the record by binary
        // search over the addresses.
        auto at = std::lower_bound(m_LocalWinds.begin(), m_LocalWinds.end(), localWind);
        if (at == m_LocalWinds.end() || *at != localWind)
            m_LocalWinds.insert(at, localWind);
    }
    if (localWind != nullptr)
    {
        // Refreshed on each request, since Update sums the spherical zones at these bounds and the
        // tree may have moved.
        localWind->m_Bounds = bounds;
        SpeedTreeWind& state = localWind->m_WindState;
        if (state.InTransition())
        {
            localWind->m_UsedThisFrame = true;
            return &state;
        }
        // Rebuilds the vector this wind was last steered toward. Once the spherical part is gone,
        // Update steers it toward g alone, so after easing out c matches g within 1e-5 and the
        // private wind can be dropped. While a zone still pushes, c differs from g and the wind
        // stays.
        const Vector3f c = state.GetTargetDirection() * state.GetTargetStrength();
        if (SqrMagnitude(g - c) > 1e-5F * 1e-5F)
        {
            localWind->m_UsedThisFrame = true;
            return &state;
        }
        // Settled back to the global wind: the private copy goes.
        RemoveLocalWind(localWind);
        // The parameter is a reference to the caller's pointer, so clearing it keeps the renderer
        // from using the freed record and lets a later zone create a new one.
        localWind = nullptr;
    }
    return global;
}

SpeedTreeWind* SpeedTreeWindManager::TickWind(SpeedTreeWindTimes& times, SpeedTreeLocalWind*& localWind,
                                              const AABB& bounds, SpeedTreeWindAsset& asset)
{
    SpeedTreeWind* wind = GetWind(bounds, localWind, asset);
    if (wind == nullptr)
    {
        // Calm resets the clocks together with their last update time, so a tree that catches wind
        // again starts its oscillations from zero.
        times = SpeedTreeWindTimes();
        return nullptr;
    }
    // Several cameras in one frame advance the clocks once.
    if (times.m_LastUpdateTime != m_CurrentTime)
    {
        // The manager's time stays constant between two Updates, which makes it a marker for the
        // frame: a second camera finds it equal and leaves the clocks alone.
        times.m_LastUpdateTime = m_CurrentTime;
        wind->ComputeOscillationTimes(times.m_OscillationTimes);
    }
    return wind;
}

// The record leaves the list before it is destroyed, so Update cannot reach a dead wind. The block
// goes back to the pool whether or not the list held it, so the pointer must be a live record of
// this manager.
void SpeedTreeWindManager::RemoveLocalWind(SpeedTreeLocalWind* localWind)
{
    auto at = std::lower_bound(m_LocalWinds.begin(), m_LocalWinds.end(), localWind);
    if (at != m_LocalWinds.end() && *at == localWind)
        m_LocalWinds.erase(at);
    // The record was built with placement new in pool memory, so its destructor has to be called
    // by hand before the block is returned.
    localWind->~SpeedTreeLocalWind();
    m_LocalWindPool.Deallocate(localWind);
}

void SpeedTreeWindManager::DeleteLocalWind(SpeedTreeLocalWind* localWind)
{
    if (localWind != nullptr)
        RemoveLocalWind(localWind);
}

void SpeedTreeWindManager::RegisterGlobalWind(SpeedTreeWind* wind)
{
    // A second entry for the same wind would let it be advanced twice in a step, and unregistering
    // removes just one entry.
    for (const GlobalWindEntry& entry : m_GlobalWinds)
        if (entry.wind == wind)
            return;
    m_GlobalWinds.push_back(GlobalWindEntry{wind, false});
}

void SpeedTreeWindManager::UnregisterGlobalWind(SpeedTreeWind* wind)
{
    for (size_t i = 0; i < m_GlobalWinds.size(); ++i)
        if (m_GlobalWinds[i].wind == wind)
        {
            // Stopping right after the erase matters, as the indices behind it have shifted; one
            // removal is enough because a wind is registered at most once. An unknown wind changes
            // nothing.
            m_GlobalWinds.erase(m_GlobalWinds.begin() + std::ptrdiff_t(i));
            return;
        }
}

void SpeedTreeWindManager::Update(float time)
{
    // The winds blow toward what this frame's requests saw; the new time then makes the global
    // vector stale for the next frame's requests.
    RefreshGlobalWindVector();
    const Vector3f g = m_CachedGlobalWindVector;
    for (GlobalWindEntry& entry : m_GlobalWinds)
    {
        // Skipped winds keep their state but follow the clock. When they are requested again,
        // their first step covers one frame and not the whole pause.
        if (!entry.usedThisFrame)
        {
            entry.wind->AdvanceWithoutUpdate(time);
            continue;
        }
        // Steering comes before advancing so that this step already eases toward the new target.
        // Clearing the mark afterwards means the wind has to be requested again to take part in
        // the next step.
        Steer(*entry.wind, g);
        entry.wind->Advance(true, time);
        entry.usedThisFrame = false;
    }
    // The private winds blow with the spherical zones as they stand now.
    if (!m_LocalWinds.empty())
        m_SphericalZones.Read(WindManager::GetInstance());
    // Marks the reading as stale, so the next request reads the spherical zones afresh and does
    // not reuse the one made for this step.
    m_SphericalZonesTime = std::numeric_limits<float>::quiet_NaN();
    for (SpeedTreeLocalWind* local : m_LocalWinds)
    {
        if (!local->m_UsedThisFrame)
        {
            local->m_WindState.AdvanceWithoutUpdate(time);
            continue;
        }
        Steer(local->m_WindState, g + LocalWindVector(local->m_Bounds));
        local->m_WindState.Advance(true, time);
        local->m_UsedThisFrame = false;
    }
    // Comes last, because the refresh at the top compares with the old time. From here on,
    // requests see a new frame: the zone sums are recomputed and the renderers' clocks may advance
    // once more.
    m_CurrentTime = time;
}

void SpeedTreeWindManager::PrepareWindProperties(ShaderPropertySheet& sheet, bool globalOnly)
{
    // Clearing first and then writing the float before the vectors, in table order, gives the
    // layout that WindSetValues checks for; a different order would send fills down the slower
    // path.
    sheet.Clear(true);
    sheet.SetFloat(WindEnabledName(), 0.0F);
    const Vector4f zero(0.0F, 0.0F, 0.0F, 0.0F);
    if (globalOnly)
        for (int v : kGlobalOnlyVectors)
            sheet.SetVector(VectorName(v), zero);
    else
        for (int v = 0; v < 15; ++v)
            sheet.SetVector(VectorName(v), zero);
}

// Has three routes: leave a sheet that is already zero, copy the table as one block into a sheet
// with the prepared layout, or set the properties one by one. Those that write also update the
// hash, which the zero test of a later call depends on.
void SpeedTreeWindManager::FillWindProperties(ShaderPropertySheet& sheet, bool globalOnly, const SpeedTreeWind* wind,
                                              const SpeedTreeWindTimes& times)
{
    // A sheet already all zero stays as it is: most trees stand in no wind most frames.
    if (wind == nullptr && s_EmptyWindPropertyHashReady &&
        sheet.GetHash() == s_EmptyWindPropertyHash[globalOnly ? 1 : 0])
        return;
    if (float* values = WindSetValues(sheet, globalOnly))
    {
        // The set as prepared: its 61 or 13 floats lie in a row, written in place.
        if (wind == nullptr)
            memset(values, 0, sizeof(float) * (globalOnly ? 13 : 61));
        else
        {
            const float* table = wind->GetShaderTable();
            values[0] = 1.0F;
            if (globalOnly)
            {
                memcpy(values + 1, table, sizeof(float) * 8);
                // The set's third vector is table vector 6, so it is read from float 24 on. The
                // eight floats before it are vectors 0 and 1, which are adjacent in the table.
                memcpy(values + 9, table + 4 * kGlobalOnlyVectors[2], sizeof(float) * 4);
                // This is the x component of vector 1 (1 + 4 + 0), the place of clock 0 in the
                // full set; the global-only set carries no clocks and keeps it at zero.
                values[5] = 0.0F;
            }
            else
            {
                // The clocks must follow the table copy, which would otherwise overwrite them with
                // zeros. Slot {10, 2, 5} puts clock 5 at float 1 + 40 + 2 = 43.
                memcpy(values + 1, table, sizeof(float) * SpeedTreeWind::kShaderTableFloats);
                for (const int* slot : kClockSlots)
                    values[1 + slot[0] * 4 + slot[1]] = times.m_OscillationTimes[slot[2]];
            }
        }
        // A layout hash that is the set's was made from these names and descriptors.
        if (s_EmptyWindPropertyHashReady && sheet.GetLayoutHash() == s_WindPropertyLayoutHash[globalOnly ? 1 : 0])
            sheet.ComputeHashOfValues();
        else
            sheet.ComputeHash();
        return;
    }
    // Any other sheet is written property by property.
    sheet.SetFloat(WindEnabledName(), wind != nullptr ? 1.0F : 0.0F);
    // Yields one table vector, or zeros when there is no wind, so the two branches below need no
    // null handling for the table.
    auto tableVector = [&](int v)
    {
        if (wind == nullptr)
            return Vector4f(0.0F, 0.0F, 0.0F, 0.0F);
        const float* t = wind->GetShaderTable() + v * 4;
        return Vector4f(t[0], t[1], t[2], t[3]);
    };
    if (globalOnly)
    {
        for (int v : kGlobalOnlyVectors)
        {
            Vector4f value = tableVector(v);
            if (v == 1)
                value.x = 0.0F;
            sheet.SetVector(VectorName(v), value);
        }
    }
    else
    {
        Vector4f values[15];
        for (int v = 0; v < 15; ++v)
            values[v] = tableVector(v);
        // Clocks are written only when there is a wind; without one the set has to stay all zero.
        // The indexing from x relies on the four components lying in a row.
        if (wind != nullptr)
            for (const int* slot : kClockSlots)
                (&values[slot[0]].x)[slot[1]] = times.m_OscillationTimes[slot[2]];
        for (int v = 0; v < 15; ++v)
            sheet.SetVector(VectorName(v), values[v]);
    }
    // Needed after the single writes, so that a later call can recognise an all-zero sheet by its
    // hash.
    sheet.ComputeHash();
}

void SpeedTreeWindManager::FillGlobalWindOnlyPropertiesFrom(ShaderPropertySheet& destination,
                                                            const ShaderPropertySheet& source)
{
    // Starts from zeros, so a property that the source lacks ends up as 0 and not as a leftover of
    // the destination's earlier contents.
    PrepareWindProperties(destination, true);
    const int enabled = source.FindProperty(WindEnabledName(), ShaderPropertySheet::kFloat);
    if (enabled >= 0)
        destination.SetFloat(WindEnabledName(), *source.GetFloatValue(enabled));
    for (int v : kGlobalOnlyVectors)
    {
        const int at = source.FindProperty(VectorName(v), ShaderPropertySheet::kVector);
        if (at < 0)
            continue;
        Vector4f value = *source.GetVectorValue(at);
        // The source may be a full set, where this component holds a running clock; copying it
        // would put a changing value into a set that has none.
        if (v == 1)
            value.x = 0.0F;
        destination.SetVector(VectorName(v), value);
    }
}
