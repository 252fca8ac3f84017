// The particle module views' internal calls as scripts make them, on the managed runtime: a program
// of calls from the input, each picked from every static call of the views (found by reflection, so
// a new call is fuzzed without a table here), with indices, modes, curves of up to 100 keys, NaN and
// huge values, owners that are gone and sub-emitters that name each other, the systems stepped and
// simulated between calls. A refused call raises a managed exception.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "Runtime/Mono/MonoLibrary.h"
#include "Runtime/Mono/NativeValueWrapper.h"
#include "Runtime/Mono/ScriptingInvocation.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Particles/ParticleSystem.h"
#include "Runtime/Particles/ScriptBindings/ParticleModuleBindings.h"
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
    kObject,
    kUnknown
};

struct ViewCall
{
    MonoMethod* method;
    std::vector<Argument> arguments; // after the owner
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
};
MonoReflection s_Mono;

template<class F>
void Look(F& function, const char* name)
{
    function = reinterpret_cast<F>(GetMonoFunctionAddress(name));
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
        return Argument::kUnknown;
    }
    default:
        return Argument::kUnknown;
    }
}

void CollectCalls()
{
    for (const char* view : fuzz::kParticleViewNames)
    {
        MonoClass* klass = scripting_class_from_name(GetEngineImage(), "TavloEngine", view);
        if (klass == nullptr)
        {
            fprintf(stderr, "fuzz: no class %s\n", view);
            abort();
        }
        void* iterator = nullptr;
        while (MonoMethod* method = s_Mono.ClassGetMethods(klass, &iterator))
        {
            MonoMethodSignature* signature = s_Mono.MethodSignature(method);
            if (signature == nullptr || s_Mono.SignatureIsInstance(signature) ||
                s_Mono.SignatureGetParamCount(signature) == 0)
                continue;
            ViewCall call{method, {}};
            void* parameters = nullptr;
            bool first = true, usable = true;
            while (MonoType* type = s_Mono.SignatureGetParams(signature, &parameters))
            {
                const Argument kind = KindOf(type);
                if (first)
                    usable = kind == Argument::kObject;
                else
                    call.arguments.push_back(kind);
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

// A curve of n keys (up to 100) whose values and slopes come from value.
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
};

World MakeWorld()
{
    World world;
    for (int i = 0; i < 3; ++i)
    {
        GameObject& go = CreateGameObject(i == 0 ? "Root" : "Child", "Transform", "ParticleSystem", nullptr);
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
    for (const char* name : {"ParticleSystem", "Transform"})
    {
        const Tavlo::Type* type = Tavlo::Type::FindTypeByName(name);
        MonoClass* klass = scripting_class_from_name(GetEngineImage(), "TavloEngine", name);
        if (type == nullptr || klass == nullptr)
            abort();
        Scripting::RegisterScriptingClassForType(type, klass);
    }
    CollectCalls();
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
        const int keys = input.Byte() % 101;
        const uint8_t objectSelector = input.Byte();
        const uint8_t control = input.Byte();

        // The owner: one of the systems, a view a script made, or a system destroyed before.
        const int ownerSlot = control & 3;
        if ((control & 0x40) != 0 && ownerSlot > 0 && ownerSlot < 3 && world.systems[ownerSlot] != nullptr)
        {
            DestroyObjectHighLevel(world.objects[size_t(ownerSlot)]);
            world.objects[size_t(ownerSlot)] = nullptr;
            world.systems[ownerSlot] = nullptr;
        }
        MonoObject* owner = ownerSlot < 3 ? WrapperOrNull(world.systems[ownerSlot]) : nullptr;
        Object* objects[] = {nullptr, world.systems[0], world.systems[1], world.systems[2], world.wall};
        MonoObject* object = WrapperOrNull(objects[objectSelector % 5]);

        uint8_t flag = (mode & 1) != 0;
        int integer = (objectSelector & 0x80) != 0 ? index : mode;
        float number = value;
        Vector2f pair(value, float(mode));
        MonoMinMaxCurve curve{mode, value, nullptr, nullptr, -value, value};
        MonoMinMaxGradient gradient{mode, nullptr, nullptr, {value, 0.5F, -value, 1.0F}, {1.0F, value, 0.0F, value}};
        if (keys > 0)
        {
            curve.curveMax = NewNativeValueWrapper("AnimationCurve", MakeCurve(keys, value));
            curve.curveMin = NewNativeValueWrapper("AnimationCurve", MakeCurve(100 - keys, -value));
            gradient.gradientMax = NewNativeValueWrapper("Gradient", Gradient());
        }
        MonoObject* curveIn[2] = {curve.curveMin, curve.curveMax};
        MonoObject* gradientIn = gradient.gradientMax;

        std::vector<void*> arguments{owner};
        bool firstInt = true;
        for (Argument kind : call.arguments)
        {
            switch (kind)
            {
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
        FreeGradient(gradientIn);
        if (curve.curveMin != curveIn[0])
            FreeCurve(curve.curveMin);
        if (curve.curveMax != curveIn[1])
            FreeCurve(curve.curveMax);
        if (gradient.gradientMin != nullptr)
            FreeGradient(gradient.gradientMin);
        if (gradient.gradientMax != gradientIn)
            FreeGradient(gradient.gradientMax);
        Step(world, control);
    }
    for (auto it = world.objects.rbegin(); it != world.objects.rend(); ++it)
        if (*it != nullptr)
            DestroyObjectHighLevel(*it);
    return 0;
}
