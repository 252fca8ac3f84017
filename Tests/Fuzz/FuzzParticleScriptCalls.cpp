// The particle internal calls as scripts make them, on the managed runtime: a program of calls from
// the input, each picked from every static call of the module views and every internal call of the
// system, its renderer, its collision and trigger events and its particles (found by reflection, so
// a new call is fuzzed without a table here), with indices, modes and enumerations outside their
// range, curves of up to 100,000 keys, gradients in both slots, burst and particle arrays and lists
// of up to 100,000 records or none, NaN and huge values, owners that are gone and sub-emitters that
// name each other, the systems stepped and simulated between calls. A refused call raises a managed
// exception.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "Runtime/Mono/MonoLibrary.h"
#include "Runtime/Mono/NativeValueWrapper.h"
#include "Runtime/Mono/ScriptingHandles.h"
#include "Runtime/Mono/ScriptingInvocation.h"
#include "Runtime/Mono/ScriptingList.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Particles/ParticleCollisionEvents.h"
#include "Runtime/Particles/ParticleSystem.h"
#include "Runtime/Particles/ParticleSystemRenderer.h"
#include "Runtime/Particles/ScriptBindings/ParticleModuleBindings.h"
#include "Tests/Fuzz/FuzzParticleSystemCallSeeds.h"
#include "Tests/Fuzz/FuzzParticleViewSeeds.h"
#include "Tests/Fuzz/FuzzScripting.h"

void RegisterModuleICalls_ParticleSystem();

namespace
{
// What a parameter of a view's call takes.
enum class Argument
{
    kBool,
    kInt,
    kFloat,
    kCurve,
    kGradient,
    kVector2,
    kVector3, // the shape view's box
    kObject,
    // Only in the system's calls:
    kStruct, // a record of plain values (particle, emit parameters, vector, colour), in or out
    kArray,  // an array, null or of up to 100,000 elements
    kList,   // a list of particles, events or custom data, null or of up to 100,000
    kUnknown
};

struct ViewCall
{
    MonoMethod* method;
    std::vector<Argument> arguments; // after the owner (a system's call: all of them)
    std::vector<MonoClass*> classes; // a system's call: each argument's class
    std::vector<int> elementSizes;   // and a list's element size
    bool system = false;             // one of the system's calls, read as DecodeSystemCall says
    bool instance = false;           // called on the owner
    bool renderer = false;           // its owner is the renderer
};

std::vector<ViewCall> s_Calls;

// The runtime's reflection entry points, looked up once.
struct MonoReflection
{
    int (*TypeGetType)(MonoType*);
    MonoClass* (*TypeGetClass)(MonoType*);
    const char* (*ClassGetName)(MonoClass*);
    MonoMethod* (*ClassGetMethods)(MonoClass*, void**);
    MonoMethodSignature* (*MethodSignature)(MonoMethod*);
    int (*SignatureIsInstance)(MonoMethodSignature*);
    uint32_t (*SignatureGetParamCount)(MonoMethodSignature*);
    MonoType* (*SignatureGetParams)(MonoMethodSignature*, void**);
    MonoClass* (*MethodGetClass)(MonoMethod*);
    const char* (*MethodGetName)(MonoMethod*);
    int (*ClassIsEnum)(MonoClass*);
    MonoClass* (*ClassFromType)(MonoType*);
    MonoClass* (*ClassGetElement)(MonoClass*);
    int (*ClassIsValueType)(MonoClass*);
    int (*ClassValueSize)(MonoClass*, uint32_t*);
    int32_t (*ClassArrayElementSize)(MonoClass*);
    char* (*TypeGetName)(MonoType*);
};
MonoReflection s_Mono;

template<class F>
void Look(F& function, const char* name)
{
    function = reinterpret_cast<F>(fuzz::RuntimeSymbol(name));
    if (function == nullptr)
    {
        fprintf(stderr, "fuzz: the runtime has no %s\n", name);
        abort();
    }
}

void LookUpReflection()
{
    Look(s_Mono.TypeGetType, "mono_type_get_type");
    Look(s_Mono.TypeGetClass, "mono_type_get_class");
    Look(s_Mono.ClassGetName, "mono_class_get_name");
    Look(s_Mono.ClassGetMethods, "mono_class_get_methods");
    Look(s_Mono.MethodSignature, "mono_method_signature");
    Look(s_Mono.SignatureIsInstance, "mono_signature_is_instance");
    Look(s_Mono.SignatureGetParamCount, "mono_signature_get_param_count");
    Look(s_Mono.SignatureGetParams, "mono_signature_get_params");
    Look(s_Mono.MethodGetClass, "mono_method_get_class");
    Look(s_Mono.MethodGetName, "mono_method_get_name");
    Look(s_Mono.ClassIsEnum, "mono_class_is_enum");
    Look(s_Mono.ClassFromType, "mono_class_from_mono_type");
    Look(s_Mono.ClassGetElement, "mono_class_get_element_class");
    Look(s_Mono.ClassIsValueType, "mono_class_is_valuetype");
    Look(s_Mono.ClassValueSize, "mono_class_value_size");
    Look(s_Mono.ClassArrayElementSize, "mono_class_array_element_size");
    Look(s_Mono.TypeGetName, "mono_type_get_name");
}

Argument KindOf(MonoType* type)
{
    switch (s_Mono.TypeGetType(type))
    {
    case 0x02: // bool
        return Argument::kBool;
    case 0x08: // int32
        return Argument::kInt;
    case 0x0c: // float32
        return Argument::kFloat;
    case 0x12: // class
        return Argument::kObject;
    case 0x11: // value type, here by reference
    {
        MonoClass* klass = s_Mono.TypeGetClass(type);
        const std::string name = klass != nullptr ? s_Mono.ClassGetName(klass) : "";
        if (name == "MinMaxCurve")
            return Argument::kCurve;
        if (name == "MinMaxGradient")
            return Argument::kGradient;
        if (name == "Vector2")
            return Argument::kVector2;
        if (name == "Vector3")
            return Argument::kVector3;
        return Argument::kUnknown;
    }
    case 0x1d: // an array of records (the emission view's bursts)
    {
        MonoClass* klass = s_Mono.ClassFromType(type);
        MonoClass* element = klass != nullptr ? s_Mono.ClassGetElement(klass) : nullptr;
        return element != nullptr && s_Mono.ClassIsValueType(element) ? Argument::kArray : Argument::kUnknown;
    }
    default:
        return Argument::kUnknown;
    }
}

// A system's call's parameter: the kinds of the views' and the plain records, arrays and lists.
Argument SystemKindOf(MonoType* type, MonoClass*& klass, int& elementSize)
{
    elementSize = 0;
    klass = s_Mono.ClassFromType(type);
    switch (s_Mono.TypeGetType(type))
    {
    case 0x02:
        return Argument::kBool;
    case 0x08: // int32
    case 0x09: // uint32
        return Argument::kInt;
    case 0x0c:
        return Argument::kFloat;
    case 0x12:
        return Argument::kObject;
    case 0x11:
    {
        if (klass != nullptr && s_Mono.ClassIsEnum(klass))
            return Argument::kInt;
        const std::string name = klass != nullptr ? s_Mono.ClassGetName(klass) : "";
        for (const char* plain : {"Particle", "EmitParams", "Vector3", "Vector4", "Color32", "Color"})
            if (name == plain)
                return Argument::kStruct;
        return Argument::kUnknown;
    }
    case 0x1d: // one-dimensional array
        return klass != nullptr && s_Mono.ClassGetElement(klass) != nullptr ? Argument::kArray : Argument::kUnknown;
    case 0x15: // generic instance: the lists
    {
        char* name = s_Mono.TypeGetName(type);
        const std::string text = name != nullptr ? name : "";
        free(name);
        if (text.rfind("System.Collections.Generic.List", 0) != 0)
            return Argument::kUnknown;
        const std::pair<const char*, int> elements[] = {
            {"ParticleCollisionEvent>", int(sizeof(MonoParticleCollisionEvent))},
            {"Particle>", int(sizeof(ParticleSystemParticle))},
            {"Vector4>", 16}};
        for (const auto& [suffix, size] : elements)
            if (text.size() >= strlen(suffix) &&
                text.compare(text.size() - strlen(suffix), strlen(suffix), suffix) == 0)
                elementSize = size;
        return elementSize > 0 ? Argument::kList : Argument::kUnknown;
    }
    default:
        return Argument::kUnknown;
    }
}

// Every internal call of the system's classes whose parameters the harness can make.
void CollectSystemCalls()
{
    for (const char* name : {"ParticleSystem", "ParticleSystemRenderer", "ParticleSystemExtensionsImpl",
                             "ParticleCollisionEvent", "ParticleSystem/Particle"})
    {
        MonoClass* klass = fuzz::EngineClassOrExit(name);
        for (const auto& [method, signature] : fuzz::InternalCallsOf(klass))
        {
            ViewCall call{method, {}, {}, {}};
            call.system = true;
            call.instance = s_Mono.SignatureIsInstance(signature) != 0;
            call.renderer = std::string(name) == "ParticleSystemRenderer";
            void* parameters = nullptr;
            bool usable = true;
            while (MonoType* type = s_Mono.SignatureGetParams(signature, &parameters))
            {
                MonoClass* parameterClass = nullptr;
                int elementSize = 0;
                const Argument kind = SystemKindOf(type, parameterClass, elementSize);
                call.arguments.push_back(kind);
                call.classes.push_back(parameterClass);
                call.elementSizes.push_back(elementSize);
                usable = usable && kind != Argument::kUnknown;
            }
            if (usable)
                s_Calls.push_back(call);
        }
    }
}

void CollectCalls()
{
    for (const char* view : fuzz::kParticleViewNames)
    {
        MonoClass* klass = fuzz::EngineClassOrExit(view);
        void* iterator = nullptr;
        while (MonoMethod* method = s_Mono.ClassGetMethods(klass, &iterator))
        {
            MonoMethodSignature* signature = s_Mono.MethodSignature(method);
            if (signature == nullptr || s_Mono.SignatureIsInstance(signature) ||
                s_Mono.SignatureGetParamCount(signature) == 0)
                continue;
            ViewCall call{method, {}, {}, {}};
            void* parameters = nullptr;
            bool first = true, usable = true;
            while (MonoType* type = s_Mono.SignatureGetParams(signature, &parameters))
            {
                const Argument kind = KindOf(type);
                if (first)
                    usable = kind == Argument::kObject;
                else
                {
                    call.arguments.push_back(kind);
                    call.classes.push_back(s_Mono.ClassFromType(type));
                }
                usable = usable && kind != Argument::kUnknown;
                first = false;
            }
            if (usable)
                s_Calls.push_back(call);
        }
    }
    if (s_Calls.size() < 300)
    {
        fprintf(stderr, "fuzz: only %zu view calls found\n", s_Calls.size());
        abort();
    }
    // After the views', so that a program of view calls keeps its meaning.
    const size_t views = s_Calls.size();
    CollectSystemCalls();
    if (s_Calls.size() - views < 80)
    {
        fprintf(stderr, "fuzz: only %zu system calls found\n", s_Calls.size() - views);
        abort();
    }
}

float ValueOf(uint8_t selector, fuzz::Input& input)
{
    const float values[] = {0.0F,
                            1.0F,
                            -1.0F,
                            2.5F,
                            std::numeric_limits<float>::quiet_NaN(),
                            std::numeric_limits<float>::infinity(),
                            -std::numeric_limits<float>::infinity(),
                            1e30F,
                            std::numeric_limits<float>::denorm_min(),
                            std::numeric_limits<float>::max(),
                            -0.5F,
                            1.9F};
    const size_t count = sizeof(values) / sizeof(values[0]);
    if (selector < count)
        return values[selector];
    float raw = 0.0F;
    uint8_t bytes[4] = {input.Byte(), input.Byte(), input.Byte(), input.Byte()};
    memcpy(&raw, bytes, 4);
    return raw;
}

// The key byte of a view's call: 0 to 100 keys, or (its last two values) 1,000 and 100,000.
int CurveKeysOf(uint8_t keyByte)
{
    return keyByte == 0xff ? 100000 : keyByte == 0xfe ? 1000 : keyByte % 101;
}

// A curve of n keys (up to 100,000) whose values and slopes come from value.
AnimationCurve MakeCurve(int n, float value)
{
    std::vector<AnimationCurve::Keyframe> keys;
    for (int k = 0; k < n; ++k)
    {
        AnimationCurve::Keyframe key(float(k) / float(std::max(1, n - 1)), k % 3 == 0 ? value : float(k % 5) - 2.0F);
        key.inSlope = k % 2 == 0 ? value : 0.5F;
        key.outSlope = -key.inSlope;
        keys.push_back(key);
    }
    AnimationCurve curve;
    curve.Assign(keys.data(), keys.data() + keys.size());
    return curve;
}

void FreeCurve(MonoObject* wrapper)
{
    if (wrapper == nullptr)
        return;
    delete GetNativeValue<AnimationCurve>(wrapper);
    SetNativeValue<AnimationCurve>(wrapper, nullptr);
}

void FreeGradient(MonoObject* wrapper)
{
    if (wrapper == nullptr)
        return;
    delete GetNativeValue<Gradient>(wrapper);
    SetNativeValue<Gradient>(wrapper, nullptr);
}

struct World
{
    std::vector<GameObject*> objects;
    ParticleSystem* systems[3] = {};
    Transform* wall = nullptr;
    // The wrappers of the last system destroyed and of its renderer, held until the end.
    ScriptingGCHandle goneSystem = kInvalidScriptingGCHandle;
    ScriptingGCHandle goneRenderer = kInvalidScriptingGCHandle;
};

World MakeWorld()
{
    World world;
    for (int i = 0; i < 3; ++i)
    {
        GameObject& go = CreateGameObject(i == 0 ? "Root" : "Child", "Transform", "ParticleSystem",
                                          "ParticleSystemRenderer", nullptr);
        world.objects.push_back(&go);
        world.systems[i] = go.QueryComponent<ParticleSystem>();
        world.systems[i]->GetInitialModule().maxNumParticles = 200;
    }
    GameObject& wall = CreateGameObject("Wall", "Transform", nullptr);
    world.objects.push_back(&wall);
    world.wall = wall.QueryComponent<Transform>();
    return world;
}

MonoObject* WrapperOrNull(Object* object)
{
    return object != nullptr ? Scripting::ScriptingWrapperFor(object) : nullptr;
}

// The control byte's steps after a call (see FuzzParticleViewSeeds.h).
void Step(World& world, uint8_t control)
{
    for (ParticleSystem* system : world.systems)
    {
        if (system == nullptr)
            continue;
        // Scripts may raise the budget; the harness keeps the storage small.
        InitialModule& initial = system->GetInitialModule();
        initial.maxNumParticles = std::clamp(initial.maxNumParticles, 0, 1000);
        if ((control & 0x08) != 0)
        {
            system->Play(true);
            system->Emit(3);
        }
        if ((control & 0x04) != 0)
            ParticleSystem::Update(*system, 0.05F, 0, 0);
    }
    if ((control & 0x10) != 0 && world.systems[0] != nullptr)
        world.systems[0]->Simulate(1.0F, ParticleSystem::kSimulateFixedTimeStep);
}

void StartScriptingWithParticles()
{
    fuzz::StartScriptingWithFixture();
    RegisterModuleICalls_ParticleSystem();
    LookUpReflection();
    for (const char* name : {"ParticleSystem", "ParticleSystemRenderer", "Transform"})
    {
        const Tavlo::Type* type = Tavlo::Type::FindTypeByName(name);
        MonoClass* klass = scripting_class_from_name(GetEngineImage(), "TavloEngine", name);
        if (type == nullptr || klass == nullptr)
            abort();
        Scripting::RegisterScriptingClassForType(type, klass);
    }
    CollectCalls();
}

// A buffer of plain values from the input's value and mode: floats and integers that bend every
// field of a record (positions, lifetimes, seeds, colours).
void FillHostile(void* data, size_t bytes, float value, int mode)
{
    auto* words = static_cast<uint8_t*>(data);
    for (size_t at = 0; at + 4 <= bytes; at += 4)
    {
        const float word = at % 12 == 0 ? value : at % 12 == 4 ? float(mode) : -value;
        memcpy(words + at, &word, 4);
    }
}

// Holds the objects made for one call from the collector until the call is over.
struct Held
{
    std::vector<ScriptingGCHandle> handles;
    MonoObject* Keep(MonoObject* object)
    {
        if (object != nullptr)
            handles.push_back(scripting_gchandle_new(object));
        return object;
    }
    ~Held()
    {
        for (ScriptingGCHandle handle : handles)
            scripting_gchandle_free(handle);
    }
};

// One of the system's, renderer's, events' or particles' calls. The input's bytes read: the index
// is the first integer, the mode the others (or, by bits 4-5 of the object byte, the largest or
// smallest integer or the picked object's identifier); the key byte names the arrays' and lists'
// length (its low bits of 0, 1, 2, 3, 7, 64, 200, 1000 and 100,000; bit 7 none); the object byte
// (modulo 7) null, the three systems, the wall's transform, the root's or the wall's game object.
void CallSystem(const ViewCall& call, World& world, int index, int mode, float value, uint8_t sizeByte,
                uint8_t objectSelector, uint8_t control)
{
    const int slot = control & 3;
    ParticleSystem* system = slot < 3 ? world.systems[slot] : nullptr;
    MonoObject* owner = nullptr;
    if (system != nullptr)
        owner = call.renderer ? WrapperOrNull(system->GetGameObject().QueryComponent<ParticleSystemRenderer>())
                              : WrapperOrNull(system);
    else
    {
        owner = scripting_gchandle_get_target(call.renderer ? world.goneRenderer : world.goneSystem);
    }
    // A script cannot call a member on null.
    if (call.instance && owner == nullptr)
        return;

    Object* objects[] = {nullptr,
                         world.systems[0],
                         world.systems[1],
                         world.systems[2],
                         world.wall,
                         world.systems[0] != nullptr ? &world.systems[0]->GetGameObject() : nullptr,
                         world.wall != nullptr ? &world.wall->GetGameObject() : nullptr};
    Object* picked = objects[objectSelector % 7];
    const int lengths[] = {0, 1, 2, 3, 7, 64, 200, 1000, 100000};
    const bool none = (sizeByte & 0x80) != 0;
    const int length = lengths[(sizeByte & 0x7f) % 9];
    const int others[] = {mode, std::numeric_limits<int>::max(), std::numeric_limits<int>::min(),
                          picked != nullptr ? picked->GetInstanceID() : 0};
    const int other = others[(objectSelector >> 4) & 3];

    Held held;
    const size_t n = call.arguments.size();
    std::vector<int> integers(n);
    std::vector<float> floats(n);
    std::vector<uint8_t> flags(n);
    std::vector<std::vector<uint8_t>> records(n);
    std::vector<void*> arguments(n, nullptr);
    bool firstInt = true, firstObject = !call.instance;
    for (size_t a = 0; a < n; ++a)
    {
        MonoClass* klass = call.classes[a];
        switch (call.arguments[a])
        {
        case Argument::kBool:
            flags[a] = (mode & 1) != 0;
            arguments[a] = &flags[a];
            break;
        case Argument::kInt:
            integers[a] = firstInt && (objectSelector & 0x40) == 0 ? index : other;
            firstInt = false;
            arguments[a] = &integers[a];
            break;
        case Argument::kFloat:
            floats[a] = value;
            arguments[a] = &floats[a];
            break;
        case Argument::kStruct:
        {
            const int size = std::max(0, s_Mono.ClassValueSize(klass, nullptr));
            records[a].assign(size_t(size) + 4, 0);
            FillHostile(records[a].data(), size_t(size), value, mode);
            arguments[a] = records[a].data();
            break;
        }
        case Argument::kArray:
        {
            if (none)
                break;
            MonoClass* element = s_Mono.ClassGetElement(klass);
            const int size = s_Mono.ClassArrayElementSize(element);
            MonoArray* array = scripting_array_new(element, size, uint64_t(length));
            held.Keep(reinterpret_cast<MonoObject*>(array));
            if (array != nullptr && length > 0 && s_Mono.ClassIsValueType(element))
                FillHostile(scripting_array_element_ptr(array, 0, size), size_t(length) * size_t(size), value, mode);
            arguments[a] = array;
            break;
        }
        case Argument::kList:
        {
            if (none)
                break;
            MonoObject* list = held.Keep(Scripting::RuntimeCreateAndInitObjectLogException(klass));
            std::vector<uint8_t> elements(size_t(length) * size_t(call.elementSizes[a]));
            FillHostile(elements.data(), elements.size(), value, mode);
            Scripting::CopyIntoList(list, call.elementSizes[a], elements.data(), length);
            arguments[a] = list;
            break;
        }
        default: // an object: a static call's first is its owner
            arguments[a] = firstObject ? owner : WrapperOrNull(picked);
            firstObject = false;
            break;
        }
    }
    MonoObject* exception = nullptr;
    scripting_method_invoke(ScriptingMethodMono{call.method, call.instance}, call.instance ? owner : nullptr,
                            arguments.data(), &exception);
}

// The seed programs by call name, encoded as the harness reads them.
void WriteSeeds(const std::string& folder)
{
    StartScriptingWithParticles();
    for (const fuzz::ParticleViewSeed& seed : fuzz::kParticleViewSeeds)
    {
        fuzz::Bytes bytes;
        for (int i = 0; i < seed.count; ++i)
        {
            const fuzz::ParticleViewStep& step = seed.steps[i];
            const std::string view = std::string("ParticleSystem/") + step.view;
            size_t found = s_Calls.size();
            for (size_t c = 0; c < s_Calls.size(); ++c)
                if (view == s_Mono.ClassGetName(s_Mono.MethodGetClass(s_Calls[c].method)) ||
                    view ==
                        std::string("ParticleSystem/") + s_Mono.ClassGetName(s_Mono.MethodGetClass(s_Calls[c].method)))
                    if (std::string(step.call) == s_Mono.MethodGetName(s_Calls[c].method))
                        found = c;
            if (found == s_Calls.size())
            {
                fprintf(stderr, "fuzz: no call %s::%s\n", view.c_str(), step.call);
                abort();
            }
            fuzz::Append(bytes, uint8_t(found >> 8));
            fuzz::Append(bytes, uint8_t(found & 0xff));
            fuzz::Append(bytes, step.index);
            fuzz::Append(bytes, step.mode);
            fuzz::Append(bytes, step.value);
            fuzz::Append(bytes, step.keys);
            fuzz::Append(bytes, step.object);
            fuzz::Append(bytes, step.control);
        }
        fuzz::WriteSeed(folder, seed.name, bytes);
    }
    for (const fuzz::ParticleViewSeed& seed : fuzz::kParticleSystemSeeds)
    {
        fuzz::Bytes bytes;
        for (int i = 0; i < seed.count; ++i)
        {
            const fuzz::ParticleViewStep& step = seed.steps[i];
            size_t found = s_Calls.size();
            for (size_t c = 0; c < s_Calls.size(); ++c)
                if (s_Calls[c].system &&
                    std::string(step.view) == s_Mono.ClassGetName(s_Mono.MethodGetClass(s_Calls[c].method)) &&
                    std::string(step.call) == s_Mono.MethodGetName(s_Calls[c].method))
                    found = c;
            if (found == s_Calls.size())
            {
                fprintf(stderr, "fuzz: no call %s::%s\n", step.view, step.call);
                abort();
            }
            for (uint8_t byte : {uint8_t(found >> 8), uint8_t(found & 0xff), uint8_t(step.index), uint8_t(step.mode),
                                 step.value, step.keys, step.object, step.control})
                fuzz::Append(bytes, byte);
        }
        fuzz::WriteSeed(folder, seed.name, bytes);
    }
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    fuzz::HandleSeedWriting(*argc, *argv, &WriteSeeds);
    StartScriptingWithParticles();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::Input input(data, std::min<size_t>(size, 8 * 64));
    World world = MakeWorld();
    while (input.Remaining() >= 8)
    {
        const size_t high = input.Byte();
        const ViewCall& call = s_Calls[(high * 256 + input.Byte()) % s_Calls.size()];
        int index = int8_t(input.Byte());
        const int mode = int8_t(input.Byte());
        const float value = ValueOf(input.Byte(), input);
        const uint8_t keyByte = input.Byte();
        const int keys = CurveKeysOf(keyByte);
        const uint8_t objectSelector = input.Byte();
        const uint8_t control = input.Byte();

        // The owner: one of the systems, a view a script made, or a system destroyed before.
        const int ownerSlot = control & 3;
        if ((control & 0x40) != 0 && ownerSlot > 0 && ownerSlot < 3 && world.systems[ownerSlot] != nullptr)
        {
            scripting_gchandle_free(world.goneSystem);
            scripting_gchandle_free(world.goneRenderer);
            ParticleSystem* gone = world.systems[ownerSlot];
            world.goneSystem = scripting_gchandle_new(Scripting::ScriptingWrapperFor(gone));
            world.goneRenderer = scripting_gchandle_new(
                Scripting::ScriptingWrapperFor(gone->GetGameObject().QueryComponent<ParticleSystemRenderer>()));
            DestroyObjectHighLevel(world.objects[size_t(ownerSlot)]);
            world.objects[size_t(ownerSlot)] = nullptr;
            world.systems[ownerSlot] = nullptr;
        }
        if (call.system)
        {
            CallSystem(call, world, index, mode, value, keyByte, objectSelector, control);
            Step(world, control);
            continue;
        }
        MonoObject* owner = ownerSlot < 3 ? WrapperOrNull(world.systems[ownerSlot]) : nullptr;
        Object* objects[] = {nullptr, world.systems[0], world.systems[1], world.systems[2], world.wall};
        MonoObject* object = WrapperOrNull(objects[objectSelector % 5]);

        uint8_t flag = (mode & 1) != 0;
        int integer = (objectSelector & 0x80) != 0 ? index : mode;
        float number = value;
        Vector2f pair(value, float(mode));
        Vector3f triple(value, float(mode), -value);
        MonoMinMaxCurve curve{mode, value, nullptr, nullptr, -value, value};
        MonoMinMaxGradient gradient{mode, nullptr, nullptr, {value, 0.5F, -value, 1.0F}, {1.0F, value, 0.0F, value}};
        if (keys > 0)
        {
            curve.curveMax = NewNativeValueWrapper("AnimationCurve", MakeCurve(keys, value));
            curve.curveMin = NewNativeValueWrapper("AnimationCurve", MakeCurve(keys > 100 ? keys : 100 - keys, -value));
            gradient.gradientMax = NewNativeValueWrapper("Gradient", Gradient());
            // The second gradient only now and then, so that a two-gradient record meets a null min.
            if ((keys & 1) != 0)
                gradient.gradientMin = NewNativeValueWrapper("Gradient", Gradient());
        }
        MonoObject* curveIn[2] = {curve.curveMin, curve.curveMax};
        MonoObject* gradientIn[2] = {gradient.gradientMin, gradient.gradientMax};
        // An array argument (bursts) as the system's calls take theirs: the key byte's low bits name
        // the length (0, 1, 2, 3, 7, 64, 200, 1000, 100,000), bit 7 passes null; hostile records.
        Held held;
        MonoArray* array = nullptr;

        std::vector<void*> arguments{owner};
        bool firstInt = true;
        for (size_t a = 0; a < call.arguments.size(); ++a)
        {
            switch (call.arguments[a])
            {
            case Argument::kArray:
            {
                const int lengths[] = {0, 1, 2, 3, 7, 64, 200, 1000, 100000};
                if (array == nullptr && (keyByte & 0x80) == 0)
                {
                    MonoClass* element = s_Mono.ClassGetElement(call.classes[a]);
                    const int size = s_Mono.ClassArrayElementSize(element);
                    const int length = lengths[(keyByte & 0x7f) % 9];
                    array = scripting_array_new(element, size, uint64_t(length));
                    held.Keep(reinterpret_cast<MonoObject*>(array));
                    if (array != nullptr && length > 0)
                        FillHostile(scripting_array_element_ptr(array, 0, size), size_t(length) * size_t(size), value,
                                    mode);
                }
                arguments.push_back(array);
                break;
            }
            case Argument::kBool:
                arguments.push_back(&flag);
                break;
            case Argument::kInt:
                // The first integer of an indexed call is its index.
                arguments.push_back(firstInt ? static_cast<void*>(&index) : &integer);
                firstInt = false;
                break;
            case Argument::kFloat:
                arguments.push_back(&number);
                break;
            case Argument::kCurve:
                arguments.push_back(&curve);
                break;
            case Argument::kGradient:
                arguments.push_back(&gradient);
                break;
            case Argument::kVector2:
                arguments.push_back(&pair);
                break;
            case Argument::kVector3:
                arguments.push_back(&triple);
                break;
            default:
                arguments.push_back(object);
                break;
            }
        }
        MonoObject* exception = nullptr;
        scripting_method_invoke(ScriptingMethodMono{call.method}, nullptr, arguments.data(), &exception);

        // What a getter handed back is the caller's; what the harness made is its own.
        FreeCurve(curveIn[0]);
        FreeCurve(curveIn[1]);
        FreeGradient(gradientIn[0]);
        FreeGradient(gradientIn[1]);
        if (curve.curveMin != curveIn[0])
            FreeCurve(curve.curveMin);
        if (curve.curveMax != curveIn[1])
            FreeCurve(curve.curveMax);
        if (gradient.gradientMin != gradientIn[0])
            FreeGradient(gradient.gradientMin);
        if (gradient.gradientMax != gradientIn[1])
            FreeGradient(gradient.gradientMax);
        Step(world, control);
    }
    for (auto it = world.objects.rbegin(); it != world.objects.rend(); ++it)
        if (*it != nullptr)
            DestroyObjectHighLevel(*it);
    scripting_gchandle_free(world.goneSystem);
    scripting_gchandle_free(world.goneRenderer);
    return 0;
}
