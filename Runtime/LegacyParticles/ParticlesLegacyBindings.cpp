// Internal calls of TavloEngine.ParticleEmitter, ParticleAnimator and ParticleRenderer, and the
// module's table of managed classes (the particle element of the emitter's particle arrays). Sizes,
// energies and rates are held at 0 or more; the renderer's tile and cycle setters keep their own
// ranges. Every call resolves its receiver first, except the array setters, which check the array
// before the receiver.
#include <cmath>

#include "Runtime/Core/Math/Color.h"
#include "Runtime/Core/Math/Rect.h"
#include "Runtime/Core/Memory/MemoryMacros.h"
#include "Runtime/LegacyParticles/ParticleAnimator.h"
#include "Runtime/LegacyParticles/ParticleEmitter.h"
#include "Runtime/LegacyParticles/ParticleRenderer.h"
#include "Runtime/LegacyParticles/ParticlesLegacyScriptingClasses.h"
#include "Runtime/Mono/CommonScriptingClasses.h"
#include "Runtime/Mono/InternalCallRegistration.h"
#include "Runtime/Mono/ScriptingBackend.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Mono/ScriptingHandles.h"

namespace
{
// Owned here: the initialise function allocates the table, the cleanup function deletes it and
// sets this back to null, and the two accessors below create it on first use.
ParticlesLegacyScriptingClasses* s_ScriptingClasses = nullptr;
// The runtime keeps the fill and clear pair for the process's life: handed over once.
bool s_ScriptingClassesRegistered = false;
// Both entries of the class table are looked up in this assembly. The Color and Rect arrays find
// their element class through GetEngineImage() instead.
constexpr const char* kEngineAssembly = "TavloEngine.dll";

// The managed class may stand for another native class, so the class is tested.
template<class T>
T& Self(MonoObject* self)
{
    // The cast gives null both for a wrapper without a native object and for one whose native
    // object is of another class, so both cases raise the same exception. The return below relies
    // on the raise not coming back.
    T* native = dynamic_pptr_cast<T>(Scripting::GetCachedPtrFromScriptingWrapper(self));
    if (native == nullptr)
        Scripting::RaiseNullExceptionObject(self);
    return *native;
}

// Negative and NaN values become 0.
float AtLeastZero(float value)
{
    // Written as a test for the accepted range because NaN fails every ordered comparison and so
    // takes the 0 branch. Positive infinity passes through unchanged.
    return value >= 0.0F ? value : 0.0F;
}

uint8_t ColorChannelToByte(float c)
{
    // The negated test catches NaN along with zero and negative channels, which keeps NaN away
    // from the integer conversion below.
    if (!(c > 0.0F))
        return 0;
    // Adding 0.5 before truncating rounds to the nearest byte: 0.5 gives 128. Capping at 1 first
    // keeps the result at 255 or less, so a brighter channel saturates and doesn't wrap.
    return uint8_t(std::trunc(std::min(c, 1.0F) * 255.0F + 0.5F));
}

// Makes an array of a value type from the TavloEngine namespace. It returns null when the class
// isn't found, so callers test the result before they copy. The element size has to match the
// managed type, because the callers fill the elements with one memcpy.
MonoArray* NewEngineArray(const char* className, int elementSize, uint64_t length)
{
    MonoClass* klass = scripting_class_from_name(GetEngineImage(), "TavloEngine", className);
    return klass != nullptr ? scripting_array_new(klass, elementSize, length) : nullptr;
}

// ---- ParticleEmitter

#define EMITTER_FLOAT(Name, field, Store)                                                                              \
    float ParticleEmitter_Get_##Name(MonoObject* self)                                                                 \
    {                                                                                                                  \
        return Self<ParticleEmitter>(self).field;                                                                      \
    }                                                                                                                  \
    void ParticleEmitter_Set_##Name(MonoObject* self, float value)                                                     \
    {                                                                                                                  \
        Self<ParticleEmitter>(self).field = Store(value);                                                              \
    }
// Vectors cross the boundary by pointer, not by return value. The getter resolves the receiver
// before it writes through out, so a raise leaves the caller's vector as it was. The components
// are stored without any clamping.
#define EMITTER_VECTOR(Name, field)                                                                                    \
    void ParticleEmitter_INTERNAL_get_##Name(MonoObject* self, Vector3f* out)                                          \
    {                                                                                                                  \
        const Vector3f value = Self<ParticleEmitter>(self).field;                                                      \
        *out = value;                                                                                                  \
    }                                                                                                                  \
    void ParticleEmitter_INTERNAL_set_##Name(MonoObject* self, const Vector3f* value)                                  \
    {                                                                                                                  \
        Self<ParticleEmitter>(self).field = *value;                                                                    \
    }
// Flags are stored directly in the field. The emit and enabled properties don't use this macro,
// since they go through methods of the emitter.
#define EMITTER_BOOL(Name, field)                                                                                      \
    bool ParticleEmitter_Get_##Name(MonoObject* self)                                                                  \
    {                                                                                                                  \
        return Self<ParticleEmitter>(self).field;                                                                      \
    }                                                                                                                  \
    void ParticleEmitter_Set_##Name(MonoObject* self, bool value)                                                      \
    {                                                                                                                  \
        Self<ParticleEmitter>(self).field = value;                                                                     \
    }

// The Store argument for values whose sign has a meaning, such as a spin direction. It lets every
// value through, NaN included.
float AsGiven(float value)
{
    return value;
}

// Each line defines a getter and a setter whose names end in the first argument. The table of
// calls below spells those names out, so a rename has to be made in both places. Minimum and
// maximum are stored independently: setting a minimum of 5 beside a maximum of 2 keeps both
// numbers as they are.
EMITTER_FLOAT(minSize, m_MinSize, AtLeastZero)
EMITTER_FLOAT(maxSize, m_MaxSize, AtLeastZero)
EMITTER_FLOAT(minEnergy, m_MinEnergy, AtLeastZero)
EMITTER_FLOAT(maxEnergy, m_MaxEnergy, AtLeastZero)
EMITTER_FLOAT(minEmission, m_MinEmission, AtLeastZero)
EMITTER_FLOAT(maxEmission, m_MaxEmission, AtLeastZero)
EMITTER_FLOAT(emitterVelocityScale, m_EmitterVelocityScale, AsGiven)
EMITTER_VECTOR(worldVelocity, m_WorldVelocity)
EMITTER_VECTOR(localVelocity, m_LocalVelocity)
EMITTER_VECTOR(rndVelocity, m_RndVelocity)
EMITTER_BOOL(useWorldSpace, m_UseWorldSpace)
EMITTER_BOOL(rndRotation, m_RndRotation)
EMITTER_FLOAT(angularVelocity, m_AngularVelocity, AsGiven)
EMITTER_FLOAT(rndAngularVelocity, m_RndAngularVelocity, AtLeastZero)

bool ParticleEmitter_Get_emit(MonoObject* self)
{
    return Self<ParticleEmitter>(self).IsEmitting();
}

void ParticleEmitter_Set_emit(MonoObject* self, bool emit)
{
    // The switch goes through the emitter's method, not straight to a field as the flags above do,
    // so whatever the emitter does on a change happens here too.
    Self<ParticleEmitter>(self).SetEmit(emit);
}

// Hands scripts a snapshot in a new array. Changing its elements leaves the emitter alone until
// the array is assigned back through the setter below.
MonoArray* ParticleEmitter_Get_particles(MonoObject* self)
{
    const ParticleEmitter& emitter = Self<ParticleEmitter>(self);
    // The accessor builds the class table if there is none yet. The class itself may still be null
    // when the assembly doesn't have it, and the script then receives null instead of an array.
    MonoClass* klass = GetParticlesLegacyScriptingClasses().particle;
    if (klass == nullptr)
        return nullptr;
    const int count = int(emitter.GetParticles().size());
    // Elements are the 60-byte script form, not the 48-byte native record, so three particles take
    // 180 bytes. ReadParticles writes the converted records straight into the managed storage.
    MonoArray* array = scripting_array_new(klass, int(sizeof(SimpleParticle)), uint64_t(count));
    // An empty array is returned as it is, so no address is taken of an element 0 that doesn't
    // exist.
    if (array != nullptr && count > 0)
        emitter.ReadParticles(
            static_cast<SimpleParticle*>(scripting_array_element_ptr(array, 0, sizeof(SimpleParticle))), 0, count);
    return array;
}

// Unlike the colour and tile setters further down, this one resolves the receiver first and
// doesn't raise over the array itself: it leaves a null array to the length call.
void ParticleEmitter_Set_particles(MonoObject* self, MonoArray* particles)
{
    ParticleEmitter& emitter = Self<ParticleEmitter>(self);
    const uint32_t length = scripting_array_length_safe(particles);
    // A length of 0 gives a null pointer together with a count of 0, so WriteParticles must not
    // read elements in that case.
    const SimpleParticle* elements =
        length != 0
            ? static_cast<const SimpleParticle*>(scripting_array_element_ptr(particles, 0, sizeof(SimpleParticle)))
            : nullptr;
    // The length is capped while still unsigned. Converted to int first, a length of 3,000,000,000
    // would turn negative and slip under the cap. Elements beyond the cap are dropped without an
    // error.
    emitter.WriteParticles(elements, int(std::min<uint32_t>(length, uint32_t(ParticleEmitter::kMaxParticles))));
}

int ParticleEmitter_Get_particleCount(MonoObject* self)
{
    // Counts the particles without building the managed array, which makes it much cheaper than
    // reading the length of the particles property.
    return int(Self<ParticleEmitter>(self).GetParticles().size());
}

void ParticleEmitter_INTERNAL_CALL_ClearParticles(MonoObject* self)
{
    Self<ParticleEmitter>(self).ClearParticles();
}

// Emits a burst of the given size. Converted straight to unsigned, a count of -1 would become
// 4294967295, which is why the sign is tested first.
void ParticleEmitter_Emit2(MonoObject* self, int count)
{
    ParticleEmitter& emitter = Self<ParticleEmitter>(self);
    // Has to come before the emission to have any effect on it. The single-particle call below
    // doesn't need it, as its position is passed in.
    emitter.ResetEmitterPos();
    // A negative count emits nothing rather than the limit.
    emitter.Emit(count > 0 ? unsigned(count) : 0u, 0.0F);
}

// Laid out by the managed side.
struct MonoInternalEmitParticleArguments
{
    // The fields sit at byte offsets 0, 12, 24, 28, 32, 48 and 52, and the managed struct must
    // declare them in the same order. The order differs from the native particle record, so the
    // two can't be copied onto each other.
    Vector3f position;
    Vector3f velocity;
    float size;
    float energy;
    // Four floats, reduced to one byte a channel before the particle is emitted.
    ColorRGBAf color;
    float rotation;
    float angularVelocity;
};
// Catches a field that is added, dropped or resized, but not two fields of equal size that trade
// places: swapping size and energy would still compile.
static_assert(sizeof(MonoInternalEmitParticleArguments) == 56, "the managed argument record is 56 bytes");

// Emits one particle described entirely by the script. The record arrives by pointer and is read
// during the call; its values are handed on one by one, with just the colour converted.
void ParticleEmitter_Emit3(MonoObject* self, const MonoInternalEmitParticleArguments* args)
{
    ParticleEmitter& emitter = Self<ParticleEmitter>(self);
    // A null record raises an exception here, before the first field is read. The receiver has
    // been resolved by then, so a dead emitter is reported first.
    Scripting::RaiseIfNull(static_cast<const void*>(args));
    // Channels outside 0 to 1 saturate separately, so a colour of (2, 0.5, -1, 1) is emitted as
    // bytes 255, 128, 0, 255.
    const ColorRGBA32 color(ColorChannelToByte(args->color.r), ColorChannelToByte(args->color.g),
                            ColorChannelToByte(args->color.b), ColorChannelToByte(args->color.a));
    emitter.Emit(args->position, args->velocity, args->size, args->energy, color, args->rotation,
                 args->angularVelocity);
}

void ParticleEmitter_Simulate(MonoObject* self, float deltaTime)
{
    // The time step is passed on as given, with no range test on this side.
    Self<ParticleEmitter>(self).UpdateParticleSystem(deltaTime);
}

bool ParticleEmitter_Get_enabled(MonoObject* self)
{
    return Self<ParticleEmitter>(self).GetEnabled();
}

void ParticleEmitter_Set_enabled(MonoObject* self, bool enabled)
{
    Self<ParticleEmitter>(self).SetEnabled(enabled);
}

// ---- ParticleAnimator

#define ANIMATOR_VALUE(Type, Name, field)                                                                              \
    Type ParticleAnimator_Get_##Name(MonoObject* self)                                                                 \
    {                                                                                                                  \
        return Self<ParticleAnimator>(self).field;                                                                     \
    }                                                                                                                  \
    void ParticleAnimator_Set_##Name(MonoObject* self, Type value)                                                     \
    {                                                                                                                  \
        Self<ParticleAnimator>(self).field = value;                                                                    \
    }
// Same shape as the emitter's vector macro: a raise on the receiver comes before the write through
// out, and the setter stores all three components unchanged.
#define ANIMATOR_VECTOR(Name, field)                                                                                   \
    void ParticleAnimator_INTERNAL_get_##Name(MonoObject* self, Vector3f* out)                                         \
    {                                                                                                                  \
        const Vector3f value = Self<ParticleAnimator>(self).field;                                                     \
        *out = value;                                                                                                  \
    }                                                                                                                  \
    void ParticleAnimator_INTERNAL_set_##Name(MonoObject* self, const Vector3f* value)                                 \
    {                                                                                                                  \
        Self<ParticleAnimator>(self).field = *value;                                                                   \
    }

// Unlike the emitter's floats, these have no Store step, so negative numbers are kept. A negative
// sizeGrow or damping reaches the animator exactly as the script wrote it.
ANIMATOR_VALUE(bool, doesAnimateColor, m_DoesAnimateColor)
ANIMATOR_VECTOR(worldRotationAxis, m_WorldRotationAxis)
ANIMATOR_VECTOR(localRotationAxis, m_LocalRotationAxis)
ANIMATOR_VALUE(float, sizeGrow, m_SizeGrow)
ANIMATOR_VECTOR(rndForce, m_RndForce)
ANIMATOR_VECTOR(force, m_Force)
ANIMATOR_VALUE(float, damping, m_Damping)

bool ParticleAnimator_Get_autodestruct(MonoObject* self)
{
    // The field is a number, not a bool, so any nonzero value reads as true. The setter writes
    // just 0 or 1: a stored 2 that is read and then written back becomes 1.
    return Self<ParticleAnimator>(self).m_Autodestruct != 0;
}

void ParticleAnimator_Set_autodestruct(MonoObject* self, bool autodestruct)
{
    Self<ParticleAnimator>(self).m_Autodestruct = autodestruct ? 1 : 0;
}

// Fetches the keys into a local array first, then copies them as one block into a new managed
// array. Scripts therefore edit a copy and have to assign it back for a change to take effect.
MonoArray* ParticleAnimator_Get_colorAnimation(MonoObject* self)
{
    const ParticleAnimator& animator = Self<ParticleAnimator>(self);
    ColorRGBAf colors[ParticleAnimator::kColorKeys];
    animator.GetColorAnimation(colors);
    // The length is the fixed number of keys, so the array fits the setter's length test when it
    // is assigned back.
    MonoArray* array = NewEngineArray("Color", int(sizeof(ColorRGBAf)), ParticleAnimator::kColorKeys);
    if (array != nullptr)
        std::memcpy(scripting_array_element_ptr(array, 0, sizeof(ColorRGBAf)), colors, sizeof(colors));
    return array;
}

// The array is checked before the receiver.
void ParticleAnimator_Set_colorAnimation(MonoObject* self, MonoArray* colors)
{
    Scripting::RaiseIfNull(reinterpret_cast<MonoObject*>(colors));
    // The copy below reads a fixed number of colours whatever the array holds, so the length has
    // to match exactly. With four colours it would read past the end of the array, and a sixth
    // would be lost silently.
    if (scripting_array_length(colors) != uint32_t(ParticleAnimator::kColorKeys))
        Scripting::RaiseMonoException(" Array needs to contain exactly 5 Colors for colorAnimation.");
    // Resolved once the array has passed both tests, so a bad array on a dead animator is reported
    // as an array error.
    ParticleAnimator& animator = Self<ParticleAnimator>(self);
    ColorRGBAf values[ParticleAnimator::kColorKeys];
    // Copied out in one block, so the managed Color has to match ColorRGBAf byte for byte: four
    // consecutive floats.
    std::memcpy(values, scripting_array_element_ptr(colors, 0, sizeof(ColorRGBAf)), sizeof(values));
    animator.SetColorAnimation(values);
}

// ---- ParticleRenderer

#define RENDERER_VALUE(Type, Name, Get, Set)                                                                           \
    Type ParticleRenderer_Get_##Name(MonoObject* self)                                                                 \
    {                                                                                                                  \
        return Self<ParticleRenderer>(self).Get();                                                                     \
    }                                                                                                                  \
    void ParticleRenderer_Set_##Name(MonoObject* self, Type value)                                                     \
    {                                                                                                                  \
        Self<ParticleRenderer>(self).Set(value);                                                                       \
    }

// These go through the renderer's own accessors, not its fields, so any limits are applied there
// and not in this file. The render mode crosses as a plain int; a number the geometry code has no
// case for draws as billboards.
RENDERER_VALUE(int, particleRenderMode, GetRenderMode, SetRenderMode)
RENDERER_VALUE(float, lengthScale, GetLengthScale, SetLengthScale)
RENDERER_VALUE(float, velocityScale, GetVelocityScale, SetVelocityScale)
RENDERER_VALUE(float, cameraVelocityScale, GetCameraVelocityScale, SetCameraVelocityScale)
RENDERER_VALUE(float, maxParticleSize, GetMaxParticleSize, SetMaxParticleSize)

int ParticleRenderer_Get_uvAnimationXTile(MonoObject* self)
{
    // Tile counts and cycles are read from one animation record but written through three separate
    // setters, so a script changes one of them without supplying the others.
    return Self<ParticleRenderer>(self).GetUVAnimation().xTile;
}

void ParticleRenderer_Set_uvAnimationXTile(MonoObject* self, int tiles)
{
    Self<ParticleRenderer>(self).SetUVAnimationXTile(tiles);
}

int ParticleRenderer_Get_uvAnimationYTile(MonoObject* self)
{
    return Self<ParticleRenderer>(self).GetUVAnimation().yTile;
}

void ParticleRenderer_Set_uvAnimationYTile(MonoObject* self, int tiles)
{
    Self<ParticleRenderer>(self).SetUVAnimationYTile(tiles);
}

float ParticleRenderer_Get_uvAnimationCycles(MonoObject* self)
{
    return Self<ParticleRenderer>(self).GetUVAnimation().cycles;
}

void ParticleRenderer_Set_uvAnimationCycles(MonoObject* self, float cycles)
{
    Self<ParticleRenderer>(self).SetUVAnimationCycles(cycles);
}

// Returns a copy of the renderer's frame rectangles in a new array, and an empty array, not null,
// when there are none.
MonoArray* ParticleRenderer_Get_uvTiles(MonoObject* self)
{
    const ParticleRenderer& renderer = Self<ParticleRenderer>(self);
    const int count = renderer.GetNumberOfUVFrames();
    MonoArray* array = NewEngineArray("Rect", int(sizeof(Rectf)), uint64_t(count));
    // With no frames the copy is skipped, so neither the renderer's frame pointer nor an element
    // address is needed for an empty array.
    if (array != nullptr && count > 0)
        std::memcpy(scripting_array_element_ptr(array, 0, sizeof(Rectf)), renderer.GetUVFrames(),
                    sizeof(Rectf) * size_t(count));
    return array;
}

// The array is checked before the receiver.
void ParticleRenderer_Set_uvTiles(MonoObject* self, MonoArray* tiles)
{
    // Raises on a null array before the receiver is looked at. An empty array is accepted, unlike
    // in the colour setter, and reaches the renderer as a null pointer with a count of 0.
    Scripting::RaiseIfNull(reinterpret_cast<MonoObject*>(tiles));
    ParticleRenderer& renderer = Self<ParticleRenderer>(self);
    const uint32_t length = scripting_array_length(tiles);
    const Rectf* rects =
        length != 0 ? static_cast<const Rectf*>(scripting_array_element_ptr(tiles, 0, sizeof(Rectf))) : nullptr;
    // A length that doesn't fit an int is passed as -1, not as a wrapped number that might look
    // like a real count: 2147483648 elements arrive as -1. What to do with that count is left to
    // the renderer.
    renderer.SetUVFrames(rects, length <= uint32_t(INT32_MAX) ? int(length) : -1);
}

// Joins the pieces into one literal such as "TavloEngine.ParticleEmitter::get_emit", so the name
// has to be a string literal. The cast drops the function's signature: the compiler can't notice
// when parameters differ from the managed declaration, and such a mismatch shows up only when the
// call is made.
#define CALL(klass, name, function)                                                                                    \
    {                                                                                                                  \
        "TavloEngine." #klass "::" name, reinterpret_cast<const void*>(&function)                                      \
    }

struct CallEntry
{
    // Points at a string literal, which lives as long as the program, so the runtime may keep the
    // pointer.
    const char* name;
    const void* function;
};

// One row for each function scripts can reach; a function without a row here can't be called from
// managed code. The names must match the managed declarations letter for letter. Vector properties
// carry the INTERNAL_ prefix because their functions take a pointer to the vector. A new
// read-write property needs two rows and a higher number in the assertion below.
const CallEntry kCalls[] = {
    CALL(ParticleEmitter, "get_emit", ParticleEmitter_Get_emit),
    CALL(ParticleEmitter, "set_emit", ParticleEmitter_Set_emit),
    CALL(ParticleEmitter, "get_minSize", ParticleEmitter_Get_minSize),
    CALL(ParticleEmitter, "set_minSize", ParticleEmitter_Set_minSize),
    CALL(ParticleEmitter, "get_maxSize", ParticleEmitter_Get_maxSize),
    CALL(ParticleEmitter, "set_maxSize", ParticleEmitter_Set_maxSize),
    CALL(ParticleEmitter, "get_minEnergy", ParticleEmitter_Get_minEnergy),
    CALL(ParticleEmitter, "set_minEnergy", ParticleEmitter_Set_minEnergy),
    CALL(ParticleEmitter, "get_maxEnergy", ParticleEmitter_Get_maxEnergy),
    CALL(ParticleEmitter, "set_maxEnergy", ParticleEmitter_Set_maxEnergy),
    CALL(ParticleEmitter, "get_minEmission", ParticleEmitter_Get_minEmission),
    CALL(ParticleEmitter, "set_minEmission", ParticleEmitter_Set_minEmission),
    CALL(ParticleEmitter, "get_maxEmission", ParticleEmitter_Get_maxEmission),
    CALL(ParticleEmitter, "set_maxEmission", ParticleEmitter_Set_maxEmission),
    CALL(ParticleEmitter, "get_emitterVelocityScale", ParticleEmitter_Get_emitterVelocityScale),
    CALL(ParticleEmitter, "set_emitterVelocityScale", ParticleEmitter_Set_emitterVelocityScale),
    CALL(ParticleEmitter, "INTERNAL_get_worldVelocity", ParticleEmitter_INTERNAL_get_worldVelocity),
    CALL(ParticleEmitter, "INTERNAL_set_worldVelocity", ParticleEmitter_INTERNAL_set_worldVelocity),
    CALL(ParticleEmitter, "INTERNAL_get_localVelocity", ParticleEmitter_INTERNAL_get_localVelocity),
    CALL(ParticleEmitter, "INTERNAL_set_localVelocity", ParticleEmitter_INTERNAL_set_localVelocity),
    CALL(ParticleEmitter, "INTERNAL_get_rndVelocity", ParticleEmitter_INTERNAL_get_rndVelocity),
    CALL(ParticleEmitter, "INTERNAL_set_rndVelocity", ParticleEmitter_INTERNAL_set_rndVelocity),
    CALL(ParticleEmitter, "get_useWorldSpace", ParticleEmitter_Get_useWorldSpace),
    CALL(ParticleEmitter, "set_useWorldSpace", ParticleEmitter_Set_useWorldSpace),
    CALL(ParticleEmitter, "get_rndRotation", ParticleEmitter_Get_rndRotation),
    CALL(ParticleEmitter, "set_rndRotation", ParticleEmitter_Set_rndRotation),
    CALL(ParticleEmitter, "get_angularVelocity", ParticleEmitter_Get_angularVelocity),
    CALL(ParticleEmitter, "set_angularVelocity", ParticleEmitter_Set_angularVelocity),
    CALL(ParticleEmitter, "get_rndAngularVelocity", ParticleEmitter_Get_rndAngularVelocity),
    CALL(ParticleEmitter, "set_rndAngularVelocity", ParticleEmitter_Set_rndAngularVelocity),
    CALL(ParticleEmitter, "get_particles", ParticleEmitter_Get_particles),
    CALL(ParticleEmitter, "set_particles", ParticleEmitter_Set_particles),
    CALL(ParticleEmitter, "get_particleCount", ParticleEmitter_Get_particleCount),
    CALL(ParticleEmitter, "INTERNAL_CALL_ClearParticles", ParticleEmitter_INTERNAL_CALL_ClearParticles),
    CALL(ParticleEmitter, "Emit2", ParticleEmitter_Emit2),
    CALL(ParticleEmitter, "Emit3", ParticleEmitter_Emit3),
    CALL(ParticleEmitter, "Simulate", ParticleEmitter_Simulate),
    CALL(ParticleEmitter, "get_enabled", ParticleEmitter_Get_enabled),
    CALL(ParticleEmitter, "set_enabled", ParticleEmitter_Set_enabled),
    CALL(ParticleAnimator, "get_doesAnimateColor", ParticleAnimator_Get_doesAnimateColor),
    CALL(ParticleAnimator, "set_doesAnimateColor", ParticleAnimator_Set_doesAnimateColor),
    CALL(ParticleAnimator, "INTERNAL_get_worldRotationAxis", ParticleAnimator_INTERNAL_get_worldRotationAxis),
    CALL(ParticleAnimator, "INTERNAL_set_worldRotationAxis", ParticleAnimator_INTERNAL_set_worldRotationAxis),
    CALL(ParticleAnimator, "INTERNAL_get_localRotationAxis", ParticleAnimator_INTERNAL_get_localRotationAxis),
    CALL(ParticleAnimator, "INTERNAL_set_localRotationAxis", ParticleAnimator_INTERNAL_set_localRotationAxis),
    CALL(ParticleAnimator, "get_sizeGrow", ParticleAnimator_Get_sizeGrow),
    CALL(ParticleAnimator, "set_sizeGrow", ParticleAnimator_Set_sizeGrow),
    CALL(ParticleAnimator, "INTERNAL_get_rndForce", ParticleAnimator_INTERNAL_get_rndForce),
    CALL(ParticleAnimator, "INTERNAL_set_rndForce", ParticleAnimator_INTERNAL_set_rndForce),
    CALL(ParticleAnimator, "INTERNAL_get_force", ParticleAnimator_INTERNAL_get_force),
    CALL(ParticleAnimator, "INTERNAL_set_force", ParticleAnimator_INTERNAL_set_force),
    CALL(ParticleAnimator, "get_damping", ParticleAnimator_Get_damping),
    CALL(ParticleAnimator, "set_damping", ParticleAnimator_Set_damping),
    CALL(ParticleAnimator, "get_autodestruct", ParticleAnimator_Get_autodestruct),
    CALL(ParticleAnimator, "set_autodestruct", ParticleAnimator_Set_autodestruct),
    CALL(ParticleAnimator, "get_colorAnimation", ParticleAnimator_Get_colorAnimation),
    CALL(ParticleAnimator, "set_colorAnimation", ParticleAnimator_Set_colorAnimation),
    CALL(ParticleRenderer, "get_particleRenderMode", ParticleRenderer_Get_particleRenderMode),
    CALL(ParticleRenderer, "set_particleRenderMode", ParticleRenderer_Set_particleRenderMode),
    CALL(ParticleRenderer, "get_lengthScale", ParticleRenderer_Get_lengthScale),
    CALL(ParticleRenderer, "set_lengthScale", ParticleRenderer_Set_lengthScale),
    CALL(ParticleRenderer, "get_velocityScale", ParticleRenderer_Get_velocityScale),
    CALL(ParticleRenderer, "set_velocityScale", ParticleRenderer_Set_velocityScale),
    CALL(ParticleRenderer, "get_cameraVelocityScale", ParticleRenderer_Get_cameraVelocityScale),
    CALL(ParticleRenderer, "set_cameraVelocityScale", ParticleRenderer_Set_cameraVelocityScale),
    CALL(ParticleRenderer, "get_maxParticleSize", ParticleRenderer_Get_maxParticleSize),
    CALL(ParticleRenderer, "set_maxParticleSize", ParticleRenderer_Set_maxParticleSize),
    CALL(ParticleRenderer, "get_uvAnimationXTile", ParticleRenderer_Get_uvAnimationXTile),
    CALL(ParticleRenderer, "set_uvAnimationXTile", ParticleRenderer_Set_uvAnimationXTile),
    CALL(ParticleRenderer, "get_uvAnimationYTile", ParticleRenderer_Get_uvAnimationYTile),
    CALL(ParticleRenderer, "set_uvAnimationYTile", ParticleRenderer_Set_uvAnimationYTile),
    CALL(ParticleRenderer, "get_uvAnimationCycles", ParticleRenderer_Get_uvAnimationCycles),
    CALL(ParticleRenderer, "set_uvAnimationCycles", ParticleRenderer_Set_uvAnimationCycles),
    CALL(ParticleRenderer, "get_uvTiles", ParticleRenderer_Get_uvTiles),
    CALL(ParticleRenderer, "set_uvTiles", ParticleRenderer_Set_uvTiles),
};
#undef CALL
// Makes a forgotten or accidentally deleted row a build error. It compares the number of rows
// alone, so one row pasted twice in place of another still passes.
static_assert(sizeof(kCalls) / sizeof(kCalls[0]) == 75, "the module has 75 internal calls");
} // namespace

void ExportParticlesLegacyBindings()
{
    // Registers names and addresses without touching the class table, so it doesn't depend on that
    // table having been filled.
    for (const CallEntry& call : kCalls)
        scripting_add_internal_call(call.name, call.function);
}

// ---- managed classes

void InitializeParticlesLegacyScriptingClasses()
{
    // Deletes an earlier table first, so calling this again replaces the table without leaking the
    // old one. References obtained before the call are invalid afterwards.
    CleanupParticlesLegacyScriptingClasses();
    auto* table = TAVLO_NEW(ParticlesLegacyScriptingClasses, kMemScriptManager)();
    table->particle = OptionalType(kEngineAssembly, "TavloEngine", "Particle");
    // The slash is Mono's notation for a nested class: Particle declared inside ParticleSystem,
    // distinct from the top-level Particle above.
    table->particleSystemParticle = OptionalType(kEngineAssembly, "TavloEngine", "ParticleSystem/Particle");
    s_ScriptingClasses = table;
    // The flag takes the result of the registration, so a failed attempt is repeated the next time
    // the table is filled, while a successful one isn't made twice.
    if (!s_ScriptingClassesRegistered)
        s_ScriptingClassesRegistered = SetupModuleScriptingClasses(&InitializeParticlesLegacyScriptingClasses,
                                                                   &CleanupParticlesLegacyScriptingClasses);
}

void CleanupParticlesLegacyScriptingClasses()
{
    if (s_ScriptingClasses != nullptr)
        TAVLO_DELETE(s_ScriptingClasses, kMemScriptManager);
    // Setting the pointer to null makes a second cleanup do nothing and lets the accessors build a
    // new table on the next use. The registration flag is left alone, since the runtime still
    // holds the pair of functions.
    s_ScriptingClasses = nullptr;
}

// Creates the table on first use, so callers need no setup call of their own. The reference is
// good until the next cleanup or refill, so fetch it again for each use and don't store it.
ParticlesLegacyScriptingClasses& GetParticlesLegacyScriptingClasses()
{
    if (s_ScriptingClasses == nullptr)
        InitializeParticlesLegacyScriptingClasses();
    return *s_ScriptingClasses;
}

// Also creates the table when there is none, so a caller can't use this to find out whether the
// table already exists. The pointer is as short-lived as the reference above.
ParticlesLegacyScriptingClasses* GetParticlesLegacyScriptingClassesPtr()
{
    if (s_ScriptingClasses == nullptr)
        InitializeParticlesLegacyScriptingClasses();
    return s_ScriptingClasses;
}
