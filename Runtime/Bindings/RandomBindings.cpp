// Internal calls of TavloEngine.Random: the one generator scripts share. Every value is computed
// in single precision in a fixed order, so a seed gives the same values on every machine; each call
// draws a fixed number of words.
#include <cmath>
#include <cstdint>

#include "Runtime/Bindings/BindingGroupCalls.h"
#include "Runtime/Core/Math/Random/rand.h"
#include "Runtime/Mono/InternalCallRegistration.h"

namespace
{
// Carries the generator's four words out to a script and back. It is reached through a pointer
// from managed code, so field order and size must match the managed side.
struct RandomState
{
    uint32_t x, y, z, w;
};
struct RandomVector2
{
    float x, y;
};
struct RandomVector3
{
    float x, y, z;
};
struct RandomQuaternion
{
    float x, y, z, w;
};

const float kFullTurn = 6.2831855f;
// Exponent that turns an even draw into a radius spread evenly through a ball's volume.
const float kCubeRoot = 0.33333334f;
const float kDegenerateLength = 1e-5f;

// Takes one word from the shared generator, so each call moves the sequence on by one.
float UnitFloat()
{
    return Rand::GetFloatFromInt(GetScriptingRand().Get());
}

// The range draw of [a, b] with t: t = 0 gives b, t = 1 gives a.
float RangeOf(float a, float b, float t)
{
    // With a = 10, b = 20 and t = 0.25 this is 2.5 + 15 = 17.5. Rewriting it as b + t * (a - b)
    // could round differently and change seeded results.
    return a * t + (1.0f - t) * b;
}

// The range draw of [-1, 1] written out: t = 0 gives 1, t = 0.25 gives 0.5, t = 1 gives -1.
float SignedUnit()
{
    const float t = UnitFloat();
    return (1.0f - t) - t;
}

float Angle()
{
    const float t = UnitFloat();
    // The range draw of [0, kFullTurn]: t = 0.25 gives three quarters of a turn.
    return (1.0f - t) * kFullTurn + 0.0f * t;
}

float Fraction()
{
    const float t = UnitFloat();
    return 0.0f * t + (1.0f - t);
}

// q and -q are the same rotation; this picks the one with w not negative. For example (0, 0.6, 0,
// -0.8) becomes (0, -0.6, 0, 0.8).
void TurnTowardsIdentity(RandomQuaternion& q)
{
    const float dot = 0.0f * q.x + 0.0f * q.y + 0.0f * q.z + q.w;
    if (dot < 0.0f)
        q = RandomQuaternion{-q.x, -q.y, -q.z, -q.w};
}

int Random_Get_Custom_PropSeed()
{
    return int(GetScriptingRand().GetSeed());
}

// Negative seeds are accepted: -1 is handed on as 4294967295.
void Random_Set_Custom_PropSeed(int seed)
{
    GetScriptingRand().SetSeed(uint32_t(seed));
}

void Random_CUSTOM_InitState(int seed)
{
    GetScriptingRand().SetSeed(uint32_t(seed));
}

void Random_CUSTOM_INTERNAL_get_state(RandomState* state)
{
    const Rand& rand = GetScriptingRand();
    *state = RandomState{rand.x, rand.y, rand.z, rand.w};
}

void Random_CUSTOM_INTERNAL_set_state(const RandomState* state)
{
    // Has to be a reference: writing to a copy would leave the shared generator where it was.
    Rand& rand = GetScriptingRand();
    rand.x = state->x;
    rand.y = state->y;
    rand.z = state->z;
    rand.w = state->w;
}

float Random_Get_Custom_PropValue()
{
    return UnitFloat();
}

// Bounds are not sorted: with min above max the result still falls between them.
float Random_CUSTOM_Range(float min, float max)
{
    return RangeOf(min, max, UnitFloat());
}

int Random_CUSTOM_RandomRangeInt(int min, int max)
{
    return GetScriptingRand().GetIntRange(min, max);
}

void Random_CUSTOM_INTERNAL_get_insideUnitSphere(RandomVector3* value)
{
    // Drawn into locals one by one because the order of draws is part of the result for a seed. An
    // even z gives points evenly spread over the sphere.
    const float z = SignedUnit();
    const float angle = Angle();
    const float s = std::sqrt(1.0f - z * z);
    // A draw of 0.125 gives radius 0.5, the ball that holds an eighth of the volume.
    const float r = std::pow(UnitFloat(), kCubeRoot);
    *value = RandomVector3{std::cos(angle) * s * r, std::sin(angle) * s * r, z * r};
}

void Random_CUSTOM_GetRandomUnitCircle(RandomVector2* value)
{
    const float angle = Angle();
    // The square root evens out the area: a fraction of 0.25 gives radius 0.5, a quarter of the
    // disc.
    const float r = std::sqrt(Fraction());
    *value = RandomVector2{std::cos(angle) * r, std::sin(angle) * r};
}

void Random_CUSTOM_INTERNAL_get_onUnitSphere(RandomVector3* value)
{
    const float z = SignedUnit();
    const float angle = Angle();
    const float s = std::sqrt(1.0f - z * z);
    *value = RandomVector3{std::cos(angle) * s, std::sin(angle) * s, z};
}

// Draws from a cube and normalizes, so rotations are not spread evenly; the uniform version below
// is.
void Random_CUSTOM_INTERNAL_get_rotation(RandomQuaternion* value)
{
    const float x = SignedUnit();
    const float y = SignedUnit();
    const float z = SignedUnit();
    const float w = SignedUnit();
    const float length = std::sqrt(((x * x + y * y) + z * z) + w * w);
    RandomQuaternion q{0.0f, 0.0f, 0.0f, 1.0f};
    // Near zero length the division would be meaningless, so q keeps the identity.
    if (!(length < kDegenerateLength))
        q = RandomQuaternion{x / length, y / length, z / length, w / length};
    TurnTowardsIdentity(q);
    *value = q;
}

void Random_CUSTOM_INTERNAL_get_rotationUniform(RandomQuaternion* value)
{
    const float u = Fraction();
    const float theta1 = Angle();
    const float theta2 = Angle();
    // The squares of s1 and s2 add up to 1, so q needs no normalizing: u = 0.36 gives 0.8 and 0.6.
    const float s1 = std::sqrt(1.0f - u);
    const float s2 = std::sqrt(u);
    RandomQuaternion q{std::sin(theta1) * s1, std::cos(theta1) * s1, std::sin(theta2) * s2, std::cos(theta2) * s2};
    TurnTowardsIdentity(q);
    *value = q;
}

template<class F>
void Add(const char* name, F* function)
{
    scripting_add_internal_call(name, reinterpret_cast<const void*>(function));
}
} // namespace

void RegisterRandomInternalCalls()
{
    Add("TavloEngine.Random::get_seed", &Random_Get_Custom_PropSeed);
    Add("TavloEngine.Random::set_seed", &Random_Set_Custom_PropSeed);
    Add("TavloEngine.Random::InitState", &Random_CUSTOM_InitState);
    Add("TavloEngine.Random::INTERNAL_get_state", &Random_CUSTOM_INTERNAL_get_state);
    Add("TavloEngine.Random::INTERNAL_set_state", &Random_CUSTOM_INTERNAL_set_state);
    Add("TavloEngine.Random::get_value", &Random_Get_Custom_PropValue);
    Add("TavloEngine.Random::Range", &Random_CUSTOM_Range);
    Add("TavloEngine.Random::RandomRangeInt", &Random_CUSTOM_RandomRangeInt);
    Add("TavloEngine.Random::INTERNAL_get_insideUnitSphere", &Random_CUSTOM_INTERNAL_get_insideUnitSphere);
    Add("TavloEngine.Random::GetRandomUnitCircle", &Random_CUSTOM_GetRandomUnitCircle);
    Add("TavloEngine.Random::INTERNAL_get_onUnitSphere", &Random_CUSTOM_INTERNAL_get_onUnitSphere);
    Add("TavloEngine.Random::INTERNAL_get_rotation", &Random_CUSTOM_INTERNAL_get_rotation);
    Add("TavloEngine.Random::INTERNAL_get_rotationUniform", &Random_CUSTOM_INTERNAL_get_rotationUniform);
}
