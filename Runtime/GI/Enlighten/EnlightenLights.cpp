/*
 * Selects scene lights, hashes them so that changes can be noticed, and translates them into the
 * form the GI kit takes. The single and batch light hashes run through the same HashLights
 * template, which chains the fields in a fixed order, so both give the same bits.
 * SetEnlightenLight combines the position and direction helpers with a linear colour and queues
 * the result on the kit's update manager, under a guid made from the hash its caller passes. The
 * remaining functions answer single questions about a light, such as its range or whether it
 * counts as baked.
 */
#include "Runtime/GI/Enlighten/EnlightenLights.h"

#include <climits>
#include <cmath>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "Kits/Enlighten/UpdateManager.h"
#include "Runtime/Core/Hashing/SpookyShortRounds.h"
#include "Runtime/Core/Math/ColorSpace.h"
#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/Core/Math/Quaternion.h"
#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/GI/EnlightenHelpers.h"
#include "Runtime/Lighting/Light.h"
#include "Runtime/Lighting/LightAttenuation.h"
#include "Runtime/Lighting/LightManager.h"
#include "Runtime/Lighting/LightProbeGroup.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/Transform.h"

namespace
{
int32_t Quantise(float x)
{
    const double scaled = double(x) * 1000.0 + 0.5;
    // Accepts just the values whose truncation fits an int32. The negated form also catches NaN,
    // which fails both comparisons, and the conversion below would be undefined for anything
    // refused here.
    if (!(scaled > double(INT32_MIN) - 1.0 && scaled < double(INT32_MAX) + 1.0))
        return INT32_MIN;
    return int32_t(scaled);
}

// A light without an object or a transform counts as unrotated.
Quaternionf RotationOf(const Light& light)
{
    const GameObject* owner = light.GetGameObjectPtr();
    const Transform* transform = owner != nullptr ? owner->QueryComponentTransform() : nullptr;
    return transform != nullptr ? transform->GetRotation() : Quaternionf::identity();
}

// Hash128::Append of one value of 4, 8 or 16 bytes, to the bit: SpookyHash's short path with its
// length known here, so the tail switch folds away and the two seed words stay in registers across
// a chain of appends (the per-frame light hash chains a dozen small fields and is bound by them).
// The rounds are the short rounds SpookyV2.cpp runs (SpookyShortRounds.h); tests pin the two together.
using SpookyRounds::Rot64;
using SpookyRounds::ShortEnd;
using SpookyRounds::ShortMix;

// The two words of a hash being chained, kept out of memory until the chain ends.
struct HashChain
{
    // These words are both the seed of the next append and the result so far, so the order of the
    // appends is part of the hash. Starting from zero matches a default Hash128.
    uint64_t a = 0;
    uint64_t b = 0;

    template<class T>
    [[gnu::always_inline]] void Append(const T& value)
    {
        // The value's bytes are hashed as they lie in memory, so T must have no padding: stray
        // bytes would make equal values hash differently.
        static_assert(sizeof(T) == 4 || sizeof(T) == 8 || sizeof(T) == 16);
        constexpr uint64_t kConst = 0xDEADBEEFDEADBEEFull;
        unsigned char bytes[sizeof(T)];
        std::memcpy(bytes, &value, sizeof(T));
        uint64_t c = kConst;
        // The length sits in the top byte, so a 4-byte and an 8-byte zero give different hashes.
        uint64_t d = kConst + (uint64_t(sizeof(T)) << 56);
        if constexpr (sizeof(T) == 4)
        {
            uint32_t word;
            std::memcpy(&word, bytes, 4);
            c += word;
        }
        else if constexpr (sizeof(T) == 8)
        {
            uint64_t word;
            std::memcpy(&word, bytes, 8);
            c += word;
        }
        else
        {
            uint64_t low, high;
            std::memcpy(&low, bytes, 8);
            std::memcpy(&high, bytes + 8, 8);
            // 16 bytes: one mix of the block, then the empty tail's constants.
            c += low;
            // This replaces the value set above, because for a full block the length must join
            // only after the mix.
            d = kConst + high;
            ShortMix(a, b, c, d);
            d += uint64_t(16) << 56;
            c += kConst;
            d += kConst;
        }
        ShortEnd(a, b, c, d);
    }

    // 64 bytes: two 32-byte blocks, then the empty tail's constants.
    [[gnu::always_inline]] void Append64(const unsigned char* bytes)
    {
        constexpr uint64_t kConst = 0xDEADBEEFDEADBEEFull;
        uint64_t c = kConst;
        uint64_t d = kConst;
        for (int block = 0; block < 2; ++block)
        {
            uint64_t w[4];
            std::memcpy(w, bytes + block * 32, 32);
            c += w[0];
            d += w[1];
            ShortMix(a, b, c, d);
            a += w[2];
            b += w[3];
        }
        d += uint64_t(64) << 56;
        c += kConst;
        d += kConst;
        ShortEnd(a, b, c, d);
    }

    Hash128 Get() const { return Hash128(a, b); }
};
} // namespace

// h0 is the seed and the others are appended in turn, so swapping arguments changes the result.
// The longer overloads build on this one, each appending one more hash to the result of the
// shorter.
Hash128 CombineHashes(const Hash128& h0, const Hash128& h1, const Hash128& h2)
{
    Hash128 hash = h0;
    hash.Append(h1);
    hash.Append(h2);
    return hash;
}

Hash128 CombineHashes(const Hash128& h0, const Hash128& h1, const Hash128& h2, const Hash128& h3)
{
    Hash128 hash = CombineHashes(h0, h1, h2);
    hash.Append(h3);
    return hash;
}

Hash128 CombineHashes(const Hash128& h0, const Hash128& h1, const Hash128& h2, const Hash128& h3, const Hash128& h4)
{
    Hash128 hash = CombineHashes(h0, h1, h2, h3);
    hash.Append(h4);
    return hash;
}

Hash128 CombineHashes(const Hash128& h0, const Hash128& h1, const Hash128& h2, const Hash128& h3, const Hash128& h4,
                      const Hash128& h5)
{
    Hash128 hash = CombineHashes(h0, h1, h2, h3, h4);
    hash.Append(h5);
    return hash;
}

// Starts from the zero hash, so an empty array gives the zero hash, and a single element gives a
// mixed value rather than the element itself.
Hash128 CombineHashesOrderDependent(const dynamic_array<Hash128>& hashes)
{
    Hash128 hash;
    for (const Hash128& element : hashes)
        hash.Append(element);
    return hash;
}

// A strict order on the first 64-bit word, with the second breaking ties. Equal hashes compare
// false both ways, as std::sort requires.
bool SortByHash(const Hash128& a, const Hash128& b)
{
    return a.hashData.u64[0] != b.hashData.u64[0] ? a.hashData.u64[0] < b.hashData.u64[0]
                                                  : a.hashData.u64[1] < b.hashData.u64[1];
}

// Appends the text without its terminator, so one hash can yield several derived ones. Null text
// counts as empty.
Hash128 CreateHashVariant(const char* text, const Hash128& hash)
{
    Hash128 variant = hash;
    variant.Append(text, text != nullptr ? std::strlen(text) : 0);
    return variant;
}

// Hashes the 64 bytes of the sixteen rounded entries in storage order. HashLights must produce the
// same bits for its matrix, so the two change together.
Hash128 QuantisedMatrixHash(const Matrix4x4f& matrix)
{
    int32_t values[16];
    for (int i = 0; i < 16; ++i)
        values[i] = Quantise(matrix[i]);
    Hash128 hash;
    hash.Append(values, sizeof values);
    return hash;
}

Hash128 QuantisedVectorHash(const Vector3f& vector)
{
    const int32_t values[3] = {Quantise(vector.x), Quantise(vector.y), Quantise(vector.z)};
    Hash128 hash;
    hash.Append(values, sizeof values);
    return hash;
}

namespace
{
// The fields a light's hash reads, with the matrix already quantised to its bytes.
struct HashedLightFields
{
    int32_t type;
    unsigned char matrix[16 * sizeof(int32_t)];
    float range, spotAngle;
    ColorRGBAf colour;
    float intensity, bounce;
    int32_t shadows;
};

// Quantise of the 16 entries into their bytes. The truncating conversion of packed doubles gives
// 0x80000000 for anything outside int32 and for NaN, as Quantise does, so both paths agree to the bit.
[[gnu::always_inline]] inline void QuantiseMatrix(const Matrix4x4f& matrix, unsigned char* bytes)
{
#if defined(__SSE2__)
    // Scaling is done in double, as in Quantise; in float the products could round differently and
    // the two paths would part.
    const __m128d scale = _mm_set1_pd(1000.0);
    const __m128d half = _mm_set1_pd(0.5);
    for (int i = 0; i < 16; i += 4)
    {
        const __m128 four = _mm_loadu_ps(&matrix[i]);
        const __m128d low = _mm_add_pd(_mm_mul_pd(_mm_cvtps_pd(four), scale), half);
        // The move brings entries 2 and 3 into the low half, since the widening reads only two
        // floats.
        const __m128d high = _mm_add_pd(_mm_mul_pd(_mm_cvtps_pd(_mm_movehl_ps(four, four)), scale), half);
        // Each conversion leaves its two integers in the low half of its register, and joining
        // those halves restores the order 0, 1, 2, 3.
        const __m128i words = _mm_unpacklo_epi64(_mm_cvttpd_epi32(low), _mm_cvttpd_epi32(high));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(bytes + i * 4), words);
    }
#else
    int32_t quantised[16];
    for (int i = 0; i < 16; ++i)
        quantised[i] = Quantise(matrix[i]);
    std::memcpy(bytes, quantised, sizeof quantised);
#endif
}

// Copies out what the hash depends on. Only the matrix is rounded: range, angle, colour, intensity
// and bounce enter bit for bit, so the smallest change to them gives a new hash. The matrix is
// copied because it may be altered below.
[[gnu::always_inline]] inline void ReadHashedFields(const Light& light, HashedLightFields& fields)
{
    const SharedLightData& data = light.GetLightData();
    fields.type = data.m_Type;
    Matrix4x4f matrix = data.m_WorldToLocal;
    if (data.m_Type == kLightDirectional)
    {
        // Where a directional light stands does not change what it lights.
        matrix[12] = matrix[13] = matrix[14] = 0.0F;
        matrix[15] = 1.0F;
    }
    // QuantisedMatrixHash's bits: the quantised entries hashed from the zero hash.
    QuantiseMatrix(matrix, fields.matrix);
    // The same choice as GetFar: an area light keeps its range in a field of its own.
    fields.range = data.m_Type == kLightArea ? data.m_AreaRange : data.m_Range;
    fields.spotAngle = data.m_SpotAngle;
    fields.colour = data.m_Color;
    fields.intensity = data.m_Intensity;
    fields.bounce = light.GetBounceIntensity();
    fields.shadows = data.m_Shadows.m_Type;
}

// N lights' chains side by side: each chain is a long run of dependent rounds, so one light alone
// leaves most of the processor idle; N independent chains, field by field, fill it.
template<int N>
[[gnu::always_inline]] inline void HashLights(const Light* const* lights, Hash128* out)
{
    HashedLightFields fields[N];
    for (int l = 0; l < N; ++l)
        ReadHashedFields(*lights[l], fields[l]);
    HashChain matrix[N];
    HashChain hash[N];
    for (int l = 0; l < N; ++l)
    {
        // The matrix has a chain of its own, whose finished 16-byte hash is then appended to the
        // light's chain after the type.
        matrix[l].Append64(fields[l].matrix);
        hash[l].Append(fields[l].type);
    }
    for (int l = 0; l < N; ++l)
        hash[l].Append(matrix[l].Get());
    for (int l = 0; l < N; ++l)
        hash[l].Append(fields[l].range);
    for (int l = 0; l < N; ++l)
        hash[l].Append(fields[l].spotAngle);
    for (int l = 0; l < N; ++l)
        hash[l].Append(fields[l].colour);
    for (int l = 0; l < N; ++l)
        hash[l].Append(fields[l].intensity);
    for (int l = 0; l < N; ++l)
        hash[l].Append(fields[l].bounce);
    for (int l = 0; l < N; ++l)
        hash[l].Append(fields[l].shadows);
    for (int l = 0; l < N; ++l)
    {
        // These constants are the same for every light but still part of the chain. Dropping or
        // merging them would change every light's hash.
        hash[l].Append(int32_t(0));
        hash[l].Append(int32_t(0));
        hash[l].Append(uint64_t(0));
        out[l] = hash[l].Get();
    }
}
} // namespace

Hash128 ComputeHashForLight(const Light& light)
{
    // Each field chained onto the hash in turn, as Hash128::Append would (HashChain gives its bits).
    const Light* one = &light;
    Hash128 hash;
    HashLights<1>(&one, &hash);
    return hash;
}

// Takes the lights in groups of eight and the rest one by one: 19 lights run as 8, 8 and 3 single
// ones. Each result equals ComputeHashForLight of the same light. No pointer may be null, and out
// needs room for count hashes.
void ComputeHashesForLights(const Light* const* lights, size_t count, Hash128* out)
{
    constexpr size_t kSideBySide = 8;
    size_t i = 0;
    for (; i + kSideBySide <= count; i += kSideBySide)
        HashLights<kSideBySide>(lights + i, out + i);
    for (; i < count; ++i)
        HashLights<1>(lights + i, out + i);
}

// Appends to the list without clearing it, and returns how many lights this call added, not the
// list's length. Persistent or disabled lights and those on missing or inactive objects are left
// out even when all is true, which skips only the mode test.
int ExtractLights(std::vector<Light*>& lights, int lightmappingMask, bool all)
{
    const LightManager* manager = GetLightManagerPtr();
    if (manager == nullptr)
        return 0;
    int appended = 0;
    for (LightManager::Entry* entry : manager->GetAllLights())
    {
        Light* light = entry->AsLight();
        if (light == nullptr || light->IsPersistent() || !light->GetEnabled())
            continue;
        const GameObject* owner = light->GetGameObjectPtr();
        if (owner == nullptr || !owner->IsActive())
            continue;
        if (!all)
        {
            // Area lights are baked only, whatever their own mode says.
            const int mode =
                light->GetType() == kLightArea ? int(kLightmappingMaskBakedOnly) : light->GetLightmapping();
            // Every bit of the light's mode must be in the mask. A mode with two bits set is
            // skipped by a mask that holds just one of them.
            if ((mode & lightmappingMask) != mode)
                continue;
        }
        lights.push_back(light);
        ++appended;
    }
    return appended;
}

int ExtractLights(std::vector<Light*>& lights, int lightmappingMask)
{
    return ExtractLights(lights, lightmappingMask, false);
}

int ExtractLights(std::vector<Light*>& lights)
{
    return ExtractLights(lights, kLightmappingMaskAll, true);
}

namespace gi
{
// Replaces the array's content, unlike ExtractLights, and keeps the groups whose object is active.
void ExtractLightProbeGroupsRuntime(dynamic_array<LightProbeGroup*>& groups)
{
    groups.clear();
    GetLightProbeGroups().Walk(
        [&groups](LightProbeGroup* group)
        {
            const GameObject* owner = group->GetGameObjectPtr();
            if (owner != nullptr && owner->IsActive())
                groups.push_back(group);
        });
}
} // namespace gi

// Gives 0 for baked, 1 for realtime and -1 for a mode with none of the tested bits. The baked bits
// are tested first, so they win over the realtime bit, and area lights count as baked whatever
// their mode.
int GetEnlightenLightUsage(const Light& light)
{
    if (light.GetType() == kLightArea)
        return 0;
    const int mode = light.GetLightmapping();
    if ((mode & (kLightmappingRealtimeAndBaked | kLightmappingBakedOnly)) != 0)
        return 0;
    return (mode & kLightmappingRealtimeOnly) != 0 ? 1 : -1;
}

const char* GetEnlightenLightUsageString(const Light& light)
{
    const int usage = GetEnlightenLightUsage(light);
    return usage == 0 ? "baked" : usage == 1 ? "dynamic" : "invalid";
}

Geo::v128 GetEnlightenLightPosition(const Light& light)
{
    // The fourth component is 1 for a position; the direction and up vectors below carry 0 there.
    return Vector3fToV128(light.GetLightData().GetWorldPosition(), 1.0F);
}

// The light's local +z turned into world space. A point light has no direction and returns a
// default vector.
Geo::v128 GetEnlightenLightDirection(const Light& light)
{
    if (light.GetType() == kLightPoint)
        return Geo::v128();
    return Vector3fToV128(RotateVectorByQuat(RotationOf(light), Vector3f(0.0F, 0.0F, 1.0F)), 0.0F);
}

Geo::v128 GetEnlightenLightUp(const Light& light)
{
    if (light.GetType() == kLightPoint)
        return Geo::v128();
    return Vector3fToV128(RotateVectorByQuat(RotationOf(light), Vector3f(0.0F, 1.0F, 0.0F)), 0.0F);
}

// Builds a local-to-world matrix with the second and third axes exchanged, taking only rotation
// and position from the light, not scale. A point light ignores its rotation and starts from the
// identity.
Matrix4x4f GetLightTransformationMatrix(const Light& light)
{
    Matrix4x4f matrix;
    matrix.SetIdentity();
    if (light.GetType() != kLightPoint)
        QuaternionToMatrix(RotationOf(light), matrix);
    // After the swap, column 1 holds the light's forward axis and column 2 its up axis. Exchanging
    // two columns turns the determinant from 1 to -1, so the result is not a pure rotation and
    // should not be turned back into a quaternion.
    for (int row = 0; row < 3; ++row)
        std::swap(matrix.Get(row, 1), matrix.Get(row, 2));
    const Vector3f position = light.GetLightData().GetWorldPosition();
    matrix.Get(0, 3) = position.x;
    matrix.Get(1, 3) = position.y;
    matrix.Get(2, 3) = position.z;
    matrix.Get(3, 0) = matrix.Get(3, 1) = matrix.Get(3, 2) = 0.0F;
    matrix.Get(3, 3) = 1.0F;
    return matrix;
}

// The up axis is passed first and the forward axis second, the same exchange that
// GetLightTransformationMatrix makes. False for a null output or when no rotation can be formed
// from the two axes.
bool GetRectangleLightRotation(const Light& light, Quaternionf* rotation)
{
    if (rotation == nullptr)
        return false;
    const Geo::v128 up = GetEnlightenLightUp(light);
    const Geo::v128 forward = GetEnlightenLightDirection(light);
    return LookRotationToQuaternion(V128ToVector3f(up), V128ToVector3f(forward), rotation);
}

float GetNear(const Light&)
{
    return 0.001F;
}

// The distance at which the light ends; SetEnlightenLight uses it as the range of spot and point
// lights.
float GetFar(const Light& light)
{
    const SharedLightData& data = light.GetLightData();
    return data.m_Type == kLightArea ? data.m_AreaRange : data.m_Range;
}

float GetShadowBias(const Light& light)
{
    return light.GetLightData().m_Shadows.m_Bias;
}

bool GetShadows(const Light& light)
{
    return light.GetLightData().m_Shadows.m_Type != 0;
}

float GetPointRadius(const Light&)
{
    return 0.0F;
}

float GetDirectionalSpread(const Light&)
{
    return 0.0F;
}

// A light that is purely realtime matters to a bake only through its bounce, so without bounce it
// is refused. Area lights skip that test whatever their mode. Every light also needs an intensity
// above zero, which refuses NaN as well.
bool IsValidLightForBaking(const Light& light)
{
    if (light.GetType() != kLightArea && light.GetLightmapping() == kLightmappingRealtimeOnly &&
        light.GetBounceIntensity() <= 0.0F)
        return false;
    return light.GetIntensity() > 0.0F;
}

void ComputeFalloffTable(Enlighten::InputLightFalloffTable& table)
{
    table.m_Reserved = 0;
    for (int i = 0; i < Enlighten::InputLightFalloffTable::kNumSamples; ++i)
    {
        const float s = Enlighten::InputLightFalloffTable::g_TableSampleIndices[i + 2];
        // The attenuation function takes the squared normalised distance, so a sample at 0.5 is
        // looked up at 0.25. Value i belongs to entry i + 2 of the kit's index table, and the two
        // must stay aligned.
        table.m_Values[i] = LightAttenuateNormalized(s * s);
    }
}

// Queues one add-or-update command for a spot, point or directional light. False means that
// nothing was queued: there is no manager, the light has no bounce, or its type, such as an area
// light, is not handled. It does not remove a light queued earlier.
bool SetEnlightenLight(const Hash128& hash, const Light& light, Enlighten::MultithreadCpuUpdateManager* manager,
                       const Enlighten::InputLightFalloffTable* falloffTable)
{
    if (manager == nullptr)
        return false;
    const SharedLightData& data = light.GetLightData();
    // The bounce test comes first; a NaN bounce passes it.
    if (light.GetBounceIntensity() == 0.0F)
        return false;
    if (data.m_Type != kLightSpot && data.m_Type != kLightDirectional && data.m_Type != kLightPoint)
        return false;
    // Intensity and bounce scale the gamma colour before it is made linear, so doubling the
    // intensity more than doubles the linear light. Alpha is scaled but not converted.
    const float scale = data.m_Intensity * light.GetBounceIntensity();
    Geo::v128 colour;
    colour.x = GammaToLinearSpace(data.m_Color.r * scale);
    colour.y = GammaToLinearSpace(data.m_Color.g * scale);
    colour.z = GammaToLinearSpace(data.m_Color.b * scale);
    colour.w = data.m_Color.a * scale;
    const Geo::GeoGuid guid = Hash128ToGuid(hash);
    switch (data.m_Type)
    {
    case kLightSpot:
    {
        Enlighten::Spotlight spot;
        spot.m_Position = GetEnlightenLightPosition(light);
        spot.m_Direction = GetEnlightenLightDirection(light);
        spot.m_Colour = colour;
        spot.m_Range = GetFar(light);
        const float pi = 3.1415927F;
        // The full cone in radians: 90 degrees gives 90 / 360 × 2π, about 1.571.
        spot.m_ConeAngle = data.m_SpotAngle / 360.0F * 2.0F * pi;
        const float half = data.m_SpotAngle * 0.5F / 360.0F * 2.0F * pi;
        // The ratio applies to the tangent of the half angle, not to the angle itself. For a 90
        // degree spot the half angle is 45 degrees with tangent 1, so the inner cone is 2 ×
        // atan(0.71875), about 1.246 radians or 71 degrees.
        spot.m_InnerConeAngle = 2.0F * float(std::atan(0.71875 * std::tan(double(half))));
        spot.m_FalloffTable = falloffTable;
        manager->EnqueueUpdateLight(Enlighten::UpdateLightCommandGeneric<Enlighten::Spotlight>(spot, guid, false));
        break;
    }
    case kLightPoint:
    {
        Enlighten::PointLight point;
        point.m_Position = GetEnlightenLightPosition(light);
        point.m_Colour = colour;
        point.m_Range = GetFar(light);
        point.m_FalloffTable = falloffTable;
        manager->EnqueueUpdateLight(Enlighten::UpdateLightCommandGeneric<Enlighten::PointLight>(point, guid, false));
        break;
    }
    // Only directional lights get here, since the other types were turned away above. They carry
    // no position, range or falloff table.
    default:
    {
        Enlighten::DirectionalLight directional;
        directional.m_Direction = GetEnlightenLightDirection(light);
        directional.m_Colour = colour;
        manager->EnqueueUpdateLight(
            Enlighten::UpdateLightCommandGeneric<Enlighten::DirectionalLight>(directional, guid, true));
        break;
    }
    }
    return true;
}
