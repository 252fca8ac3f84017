// The 2D physics internal calls as scripts make them, on the managed runtime: a program of calls
// from the input, each picked from every internal call of the Physics2D class, the joints and the
// effectors (found by reflection, so a new call is fuzzed without a table here), on a null, a live
// or a destroyed instance, with null and short arrays, NaN and huge values, enumeration values
// outside their range and objects that are gone, the world stepped between calls. A refused call
// raises a managed exception or logs; none ends the process.

#include <algorithm>
#include <cstring>
#include <iterator>
#include <limits>
#include <string>
#include <vector>

#include "Runtime/Core/Modules/ModuleInterfaces.h"
#include "Runtime/Mono/MonoLibrary.h"
#include "Runtime/Mono/ScriptingInvocation.h"
#include "Runtime/Objects/ComponentAddition.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Physics2D/Collider2D.h"
#include "Runtime/Physics2D/Physics2DManager.h"
#include "Runtime/Physics2D/Physics2DSettings.h"
#include "Runtime/Physics2D/PhysicsMaterial2D.h"
#include "Runtime/Player/PlayerStartup.h"
#include "Runtime/Player/TimeManager.h"
#include "Tests/Fuzz/FuzzPhysics2DScriptCallSeeds.h"
#include "Tests/Fuzz/FuzzScripting.h"

// Runs a byte program as managed calls into 2D physics. At start-up the runtime's functions are
// looked up, native types are tied to their managed classes and s_Calls is filled by reflection; a
// step then names its call by index into that table. For an input, a live and a destroyed set of
// components are built, and each step picks an instance and arguments from them, invokes the call,
// and may destroy the instance or step the world. Live components are held as instance IDs and
// looked up again at use, because an earlier step may have destroyed them. The tables last for the
// process, while the objects are destroyed when the input ends.
void RegisterModuleICalls_Physics2D();
void InitializeModule_Physics2D();

namespace
{
// What a parameter of a call takes.
enum class Argument
{
    kBool,
    kInt,
    kFloat,
    kDouble,
    kString,
    kObject,
    kArray,
    kEnum,
    kStruct,
    kUnknown
};

// One parameter, reduced to what the argument loop needs to build a value for it without asking
// the runtime about its type again.
struct Parameter
{
    Argument kind;
    // Consulted only for strings, arrays and objects. Value types are handed over by address
    // whether or not they are by reference.
    bool byReference;
    MonoClass* klass; // the object's class, the array's element class or the struct's class
    bool floats;      // a struct made only of floats, filled with the value
};

// A call that can be made: CollectCalls keeps it only when none of its parameters is kUnknown.
struct Call
{
    MonoMethod* method;
    MonoClass* owner;
    bool instance;
    std::vector<Parameter> parameters;
};

// Filled once by CollectCalls and only read afterwards. A position here is the call number stored
// in seeds and inputs, so adding, removing or reordering a class or a call changes what existing
// inputs mean.
std::vector<Call> s_Calls;

// The runtime's reflection entry points, looked up once.
struct MonoReflection
{
    int (*TypeGetType)(MonoType*);
    int (*TypeIsByRef)(MonoType*);
    MonoClass* (*TypeGetClass)(MonoType*);
    const char* (*ClassGetName)(MonoClass*);
    int (*ClassIsEnum)(MonoClass*);
    int32_t (*ClassValueSize)(MonoClass*, uint32_t*);
    int (*SignatureIsInstance)(MonoMethodSignature*);
    // Works as an iterator: the second argument points to a cursor that starts null, and a null
    // result ends the list.
    MonoType* (*SignatureGetParams)(MonoMethodSignature*, void**);
    const char* (*MethodGetName)(MonoMethod*);
    // Accepts derived classes too, so a wrapper of a BoxCollider2D also passes as a Collider2D.
    MonoObject* (*ObjectIsInstance)(MonoObject*, MonoClass*);
    MonoArray* (*ArrayNew)(MonoDomain*, MonoClass*, uintptr_t);
    MonoString* (*StringNewLength)(MonoDomain*, const char*, uint32_t);
    MonoObject* (*ObjectNew)(MonoDomain*, MonoClass*);
};
// The pointers are null until LookUpReflection has run, so ParameterOf, CollectCalls and
// LiveInstance depend on it.
MonoReflection s_Mono;

// Room for any struct argument of these classes.
constexpr size_t kStructBytes = 256;

using fuzz::RuntimeSymbol;

// F is deduced from the member passed in, so the symbol is cast to that member's signature.
// Nothing checks that the name and the signature belong together; they have to be kept matched by
// hand. A missing symbol stops the process at start-up instead of leaving a null pointer to be
// called later.
template<class F>
void Look(F& function, const char* name)
{
    function = reinterpret_cast<F>(RuntimeSymbol(name));
    if (function == nullptr)
    {
        fprintf(stderr, "fuzz: the runtime has no %s\n", name);
        abort();
    }
}

void LookUpReflection()
{
    Look(s_Mono.TypeGetType, "mono_type_get_type");
    Look(s_Mono.TypeIsByRef, "mono_type_is_byref");
    Look(s_Mono.TypeGetClass, "mono_type_get_class");
    Look(s_Mono.ClassGetName, "mono_class_get_name");
    Look(s_Mono.ClassIsEnum, "mono_class_is_enum");
    Look(s_Mono.ClassValueSize, "mono_class_value_size");
    Look(s_Mono.SignatureIsInstance, "mono_signature_is_instance");
    Look(s_Mono.SignatureGetParams, "mono_signature_get_params");
    Look(s_Mono.MethodGetName, "mono_method_get_name");
    Look(s_Mono.ObjectIsInstance, "mono_object_isinst");
    Look(s_Mono.ArrayNew, "mono_array_new");
    Look(s_Mono.StringNewLength, "mono_string_new_len");
    Look(s_Mono.ObjectNew, "mono_object_new");
}

// Sorts a parameter type into a kind by the runtime's type code. A code without a case, such as a
// 64-bit integer, stays kUnknown, which makes CollectCalls drop the whole call.
Parameter ParameterOf(MonoType* type)
{
    Parameter parameter{Argument::kUnknown, s_Mono.TypeIsByRef(type) != 0, nullptr, false};
    switch (s_Mono.TypeGetType(type))
    {
    case 0x02: // bool
        parameter.kind = Argument::kBool;
        break;
    case 0x08: // int32
    case 0x09: // uint32
        parameter.kind = Argument::kInt;
        break;
    case 0x0c: // float32
        parameter.kind = Argument::kFloat;
        break;
    case 0x0d: // float64
        parameter.kind = Argument::kDouble;
        break;
    case 0x0e: // string
        parameter.kind = Argument::kString;
        break;
    case 0x12: // class
        parameter.kind = Argument::kObject;
        parameter.klass = s_Mono.TypeGetClass(type);
        break;
    case 0x1d: // one-dimensional array
        parameter.kind = Argument::kArray;
        parameter.klass = s_Mono.TypeGetClass(type);
        break;
    case 0x11: // value type
    {
        MonoClass* klass = s_Mono.TypeGetClass(type);
        // Leaving here, or at the size check below, keeps kUnknown, since the kind is set only
        // once the type is known to fit.
        if (klass == nullptr)
            break;
        parameter.klass = klass;
        // Tested before the size and the names because an enum is also a value type, and it is
        // passed as an integer rather than as a struct buffer.
        if (s_Mono.ClassIsEnum(klass))
        {
            parameter.kind = Argument::kEnum;
            break;
        }
        uint32_t alignment = 0;
        // The argument loop gives a struct a buffer of kStructBytes, so a larger one would be read
        // or written past its end.
        if (size_t(s_Mono.ClassValueSize(klass, &alignment)) > kStructBytes)
            break;
        parameter.kind = Argument::kStruct;
        // The name comes without its namespace. Only listed structs are filled with the step's
        // value; others are passed as zero bytes, so a struct with integer or reference fields
        // never gets float bits in them.
        const std::string name = s_Mono.ClassGetName(klass);
        for (const char* floats : {"Vector2", "Vector3", "Vector4", "Quaternion", "Rect", "Bounds", "JointMotor2D",
                                   "JointAngleLimits2D", "JointTranslationLimits2D", "JointSuspension2D"})
            parameter.floats = parameter.floats || name == floats;
        break;
    }
    default:
        break;
    }
    return parameter;
}

void CollectCalls()
{
    for (const char* name : fuzz::kPhysics2DScriptClassNames)
    {
        MonoClass* klass = fuzz::EngineClassOrExit(name);
        for (const auto& [method, signature] : fuzz::InternalCallsOf(klass))
        {
            Call call{method, klass, s_Mono.SignatureIsInstance(signature) != 0, {}};
            bool usable = true;
            void* parameters = nullptr;
            // The loop runs to the end even after an unusable parameter; the call is judged once
            // the list is complete.
            while (MonoType* type = s_Mono.SignatureGetParams(signature, &parameters))
            {
                call.parameters.push_back(ParameterOf(type));
                usable = usable && call.parameters.back().kind != Argument::kUnknown;
            }
            if (usable)
                s_Calls.push_back(call);
            else
                fprintf(stderr, "fuzz: %s::%s takes an argument the harness cannot make\n", name,
                        s_Mono.MethodGetName(method));
        }
    }
    // A floor against a run that would pass while testing next to nothing, for example if
    // reflection stopped finding the internal calls.
    if (s_Calls.size() < 200)
    {
        fprintf(stderr, "fuzz: only %zu 2D physics calls found\n", s_Calls.size());
        abort();
    }
}

// Selectors 0 to 9 pick from the table and use no further input. From 10 up, four more bytes are
// consumed, so such a step takes ten bytes instead of six.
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
                            std::numeric_limits<float>::max(),
                            -0.5F};
    const size_t count = sizeof(values) / sizeof(values[0]);
    if (selector < count)
        return values[selector];
    float raw = 0.0F;
    // The braces fix the order of the reads from left to right, so the same input gives the same
    // float on every run. The bytes are taken in the machine's own byte order.
    uint8_t bytes[4] = {input.Byte(), input.Byte(), input.Byte(), input.Byte()};
    memcpy(&raw, bytes, 4);
    return raw;
}

// Selectors from 8 up are their own value as a signed byte: 20 gives 20, 200 gives -56 and 255
// gives -1.
int IntegerOf(uint8_t selector)
{
    const int values[] = {0, 1, 2, 3, -1, 7, std::numeric_limits<int>::max(), std::numeric_limits<int>::min()};
    return selector < 8 ? values[selector] : int(int8_t(selector));
}

// The components that calls are made on: a body with two colliders and every joint class, and
// each effector class on an object of its own (an object takes one effector) with its collider.
const char* const kComponentNames[] = {
    "Rigidbody2D",        "BoxCollider2D",     "CircleCollider2D", "CapsuleCollider2D",  "EdgeCollider2D",
    "PolygonCollider2D",  "ConstantForce2D",   "AreaEffector2D",   "BuoyancyEffector2D", "PointEffector2D",
    "PlatformEffector2D", "SurfaceEffector2D", "SpringJoint2D",    "DistanceJoint2D",    "FrictionJoint2D",
    "HingeJoint2D",       "RelativeJoint2D",   "SliderJoint2D",    "TargetJoint2D",      "FixedJoint2D",
    "WheelJoint2D"};
// The order of the names matters as well as their count: the body, the box and the circle must
// stay at positions 0, 1 and 2, which LLVMFuzzerTestOneInput uses directly.
constexpr size_t kComponentCount = sizeof(kComponentNames) / sizeof(kComponentNames[0]);

bool IsEffector(const std::string& name)
{
    return name.find("Effector2D") != std::string::npos;
}

// The objects made, and the components in the order of kComponentNames (0 where one was refused).
std::vector<GameObject*> MakeFuzzedObjects(const char* name, std::vector<int>& components)
{
    std::vector<GameObject*> objects{&CreateGameObject(name, "Transform", nullptr)};
    for (const char* component : kComponentNames)
    {
        // Whatever is not an effector goes on the first object, so the joints share it with the
        // body.
        GameObject* go = objects.front();
        if (IsEffector(component))
        {
            go = &CreateGameObject(component, "Transform", "BoxCollider2D", nullptr);
            if (auto* collider = go->QueryComponent<Collider2D>())
                collider->SetUsedByEffector(true);
            objects.push_back(go);
        }
        std::string error;
        Object* added = AddComponent(*go, component, &error);
        // A refused component still takes its place as 0, so that later ones keep the index they
        // have in kComponentNames.
        components.push_back(added != nullptr ? added->GetInstanceID() : 0);
    }
    return objects;
}

// A material, as a script's new PhysicsMaterial2D makes it.
int MakeMaterial()
{
    Object* material = Object::Produce(TypeOf<PhysicsMaterial2D>(), 0, kMemBaseObject, kCreateObjectDefault);
    material->Reset();
    material->AwakeFromLoad(kDefaultAwakeFromLoad);
    return material->GetInstanceID();
}

// Each ID is looked up just before its object is destroyed, so objects already gone, such as a
// material that a step destroyed, are skipped.
void DestroyObjects(const std::vector<int>& instanceIDs)
{
    for (int id : instanceIDs)
        if (Object* object = Object::IDToPointer(id))
            DestroyObjectHighLevel(object);
}

// Gives null once the native object is gone. A wrapper of a destroyed object can therefore be had
// only by taking it before the destruction.
MonoObject* WrapperOf(int instanceID)
{
    Object* object = Object::IDToPointer(instanceID);
    return object != nullptr ? Scripting::ScriptingWrapperFor(object) : nullptr;
}

// A live component whose class is the call's, or null when none is left.
MonoObject* LiveInstance(MonoClass* klass, const std::vector<int>& components, int* instanceID)
{
    // The first match in list order wins. A Collider2D call gets the box collider, and after a
    // step has destroyed that one, the circle collider.
    for (int id : components)
    {
        MonoObject* wrapper = WrapperOf(id);
        if (wrapper != nullptr && s_Mono.ObjectIsInstance(wrapper, klass) != nullptr)
        {
            *instanceID = id;
            return wrapper;
        }
    }
    return nullptr;
}

// Does nothing without a physics manager or a time manager.
void StepWorld(int steps)
{
    Physics2DManager* manager = GetPhysicsManager2D();
    if (manager == nullptr || GetTimeManagerPtr() == nullptr)
        return;
    // Scripts may raise the solver's iterations without bound; the harness keeps its steps short.
    Physics2DSettings& settings = GetPhysics2DSettings();
    // Applied before each stepping, since the call just made may have raised the counts. Only the
    // upper end is limited; values below 20 pass through as the script set them.
    settings.SetVelocityIterations(std::min(settings.GetVelocityIterations(), 20));
    settings.SetPositionIterations(std::min(settings.GetPositionIterations(), 20));
    for (int i = 0; i < steps; ++i)
        manager->FixedUpdate();
}

void StartScriptingWithPhysics2D()
{
    fuzz::StartScriptingWithFixture();
    // The module is initialized only when its interface is not there yet.
    if (GetIPhysics2D() == nullptr)
        InitializeModule_Physics2D();
    RegisterModuleICalls_Physics2D();
    ManagerContextInitializeClasses();
    if (GetTimeManagerPtr() == nullptr || GetPhysics2DSettingsPtr() == nullptr)
        CreateMissingGlobalGameManagers();
    if (GetPhysics2DSettingsPtr() == nullptr)
        abort();
    GetPhysics2DSettings().AwakeFromLoad(AwakeFromLoadMode(kDefaultAwakeFromLoad));
    // Has to come before CollectCalls, which works through these pointers.
    LookUpReflection();
    std::vector<const char*> classes(std::begin(kComponentNames), std::end(kComponentNames));
    classes.push_back("PhysicsMaterial2D");
    for (const char* name : classes)
    {
        const Tavlo::Type* type = Tavlo::Type::FindTypeByName(name);
        MonoClass* klass = scripting_class_from_name(GetEngineImage(), "TavloEngine", name);
        if (type == nullptr || klass == nullptr)
        {
            fprintf(stderr, "fuzz: no class or type %s\n", name);
            abort();
        }
        // Ties the native type to its managed class, so that wrappers of these objects are
        // instances of the class that ObjectIsInstance tests against.
        Scripting::RegisterScriptingClassForType(type, klass);
    }
    CollectCalls();
}

// Every call once per pattern, in the harness's order.
void WriteSeeds(const std::string& folder)
{
    // The call numbers come from reflection, so the runtime must be up and s_Calls filled before a
    // seed can be written.
    StartScriptingWithPhysics2D();
    for (const fuzz::Physics2DScriptCallPattern& pattern : fuzz::kPhysics2DScriptCallPatterns)
    {
        fuzz::Bytes bytes;
        for (size_t c = 0; c < s_Calls.size(); ++c)
        {
            // High byte first, as LLVMFuzzerTestOneInput reads it: call 300 is written as 1 and
            // 44, and read back as 1 * 256 + 44. The patterns' value selectors are all below 10,
            // so each step is exactly six bytes.
            fuzz::Append(bytes, uint8_t(c >> 8));
            fuzz::Append(bytes, uint8_t(c & 0xff));
            fuzz::Append(bytes, pattern.value);
            fuzz::Append(bytes, pattern.integer);
            fuzz::Append(bytes, pattern.object);
            fuzz::Append(bytes, pattern.control);
        }
        fuzz::WriteSeed(folder, pattern.name, bytes);
    }
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    fuzz::HandleSeedWriting(*argc, *argv, &WriteSeeds);
    StartScriptingWithPhysics2D();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The limit of 6,144 bytes bounds the time one input takes and leaves room for 1,024 six-byte
    // steps.
    fuzz::Input input(data, std::min<size_t>(size, 6 * 1024));
    MonoDomain* domain = scripting_domain_get();

    // The lists overlap on purpose: live and gone hold components and a material by position,
    // while made holds what must be destroyed at the end. Components are not in made because they
    // go with their game objects.
    std::vector<int> live, gone, made;
    // Only in made, so no step uses the ground as its instance or argument.
    made.push_back(CreateGameObject("Ground", "Transform", "BoxCollider2D", nullptr).GetInstanceID());
    const std::vector<GameObject*> fuzzed = MakeFuzzedObjects("Fuzzed", live);
    for (GameObject* go : fuzzed)
        made.push_back(go->GetInstanceID());
    // Goes last, after the components, so their positions are not shifted.
    live.push_back(MakeMaterial());
    made.push_back(live.back());
    // Wrappers of components (and a material) that are gone; held on the stack, which the
    // collector scans.
    MonoObject* destroyed[kComponentCount + 1] = {};
    {
        std::vector<int> doomed;
        for (GameObject* go : MakeFuzzedObjects("Doomed", gone))
            doomed.push_back(go->GetInstanceID());
        gone.push_back(MakeMaterial());
        doomed.push_back(gone.back());
        // Must happen before DestroyObjects below, as WrapperOf finds nothing afterwards. The
        // array has one place for each component name and one for the material.
        for (size_t i = 0; i < gone.size(); ++i)
            destroyed[i] = WrapperOf(gone[i]);
        DestroyObjects(doomed);
    }
    MonoObject* gameObject = Scripting::ScriptingWrapperFor(fuzzed.front());
    StepWorld(1);

    // Six bytes are the shortest step; a shorter tail is ignored.
    while (input.Remaining() >= 6)
    {
        // Read in a statement of its own because the operands of the sum below could be evaluated
        // in either order, which would swap the two bytes.
        const size_t high = input.Byte();
        const Call& call = s_Calls[(high * 256 + input.Byte()) % s_Calls.size()];
        float number = ValueOf(input.Byte(), input);
        double wide = number;
        int integer = IntegerOf(input.Byte());
        const uint8_t objectSelector = input.Byte();
        const uint8_t control = input.Byte();

        // The instance: one a script made with new (no component behind it), a live component of
        // the call's class or one whose object is gone.
        MonoObject* self = nullptr;
        // Set only by LiveInstance. It stays 0 for a static call and for a new or destroyed
        // instance, which keeps the destruction after the call away from them.
        int selfID = 0;
        if (call.instance)
        {
            // Slots 1 and 3 both mean live. If no live or destroyed object fits the class, self
            // stays null and the call is made on null.
            const int slot = control & 3;
            if (slot == 0)
                self = s_Mono.ObjectNew(domain, call.owner);
            else if (slot == 1 || slot == 3)
                self = LiveInstance(call.owner, live, &selfID);
            else if (slot == 2)
                for (MonoObject* wrapper : destroyed)
                    if (wrapper != nullptr && s_Mono.ObjectIsInstance(wrapper, call.owner) != nullptr)
                    {
                        self = wrapper;
                        break;
                    }
        }

        // The objects an argument may take, each passed only where its class is accepted.
        const size_t destroyedBox = 1; // the doomed object's box collider
        MonoObject* objects[] = {nullptr,
                                 WrapperOf(live[1]),
                                 WrapperOf(live[2]),
                                 WrapperOf(live[0]),
                                 destroyed[destroyedBox],
                                 gameObject,
                                 nullptr,
                                 nullptr};
        MonoObject* object = objects[objectSelector & 7];
        // Slots 0 and 1 both read 0 here, but slot 0 passes null and never reaches the length. An
        // object selector of 0x1b is binary 11 011: object 3, the body, and slot 3, an array of
        // four.
        const uintptr_t lengths[] = {0, 0, 1, 4};
        const int lengthSlot = (objectSelector >> 3) & 3;

        // One byte, the size of a managed bool. It follows the integer's lowest bit, so 7 and -1
        // give true, and 2 gives false.
        uint8_t flag = (integer & 1) != 0;
        std::vector<std::vector<uint8_t>> buffers;
        // Sized in full up front, so the address of an element handed to a by-reference parameter
        // stays valid while the loop goes on.
        std::vector<MonoObject*> references(call.parameters.size(), nullptr);
        std::vector<void*> arguments;
        buffers.reserve(call.parameters.size());
        for (size_t p = 0; p < call.parameters.size(); ++p)
        {
            const Parameter& parameter = call.parameters[p];
            switch (parameter.kind)
            {
            case Argument::kBool:
                arguments.push_back(&flag);
                break;
            case Argument::kInt:
            case Argument::kEnum:
                // An enum takes the plain integer, whether or not the enumeration defines it.
                // Parameters of one kind share one variable, so two by-reference integers of a
                // call point to the same place.
                arguments.push_back(&integer);
                break;
            case Argument::kFloat:
                arguments.push_back(&number);
                break;
            case Argument::kDouble:
                arguments.push_back(&wide);
                break;
            case Argument::kStruct:
            {
                // The buffer is always full size, and the call uses only the struct's own bytes: a
                // Vector2 takes the first two of the 64 floats.
                buffers.emplace_back(kStructBytes, 0);
                if (parameter.floats)
                    for (size_t at = 0; at + sizeof(float) <= kStructBytes; at += sizeof(float))
                        memcpy(buffers.back().data() + at, &number, sizeof(float));
                arguments.push_back(buffers.back().data());
                break;
            }
            case Argument::kString:
                references[p] = (objectSelector & 0x20) != 0
                                    ? reinterpret_cast<MonoObject*>(s_Mono.StringNewLength(domain, "", 0))
                                    : nullptr;
                break;
            case Argument::kArray:
                references[p] =
                    lengthSlot == 0 || parameter.klass == nullptr
                        ? nullptr
                        : reinterpret_cast<MonoObject*>(s_Mono.ArrayNew(domain, parameter.klass, lengths[lengthSlot]));
                break;
            default:
                // A mismatched object becomes null, because the invocation itself does not check
                // argument classes. With object 3, the body, a Collider2D parameter gets null.
                references[p] = object != nullptr && parameter.klass != nullptr &&
                                        s_Mono.ObjectIsInstance(object, parameter.klass) != nullptr
                                    ? object
                                    : nullptr;
                break;
            }
            // Reference types are passed as the object pointer itself, or as the address of its
            // slot when by reference, so that the call can store a new object there. The value
            // kinds have already added their address above.
            if (parameter.kind == Argument::kString || parameter.kind == Argument::kArray ||
                parameter.kind == Argument::kObject)
                arguments.push_back(parameter.byReference ? static_cast<void*>(&references[p]) : references[p]);
        }
        MonoObject* exception = nullptr;
        // A managed exception lands in this variable and is not looked at, so the program goes on
        // with the next step.
        scripting_method_invoke(ScriptingMethodMono{call.method, call.instance}, self, arguments.data(), &exception);

        // The body is spared because the joints and the object argument of later steps use it.
        if ((control & 0x40) != 0 && selfID != 0 && selfID != live[0])
            if (Object* component = Object::IDToPointer(selfID))
                DestroyObjectHighLevel(component);
        if ((control & 0x04) != 0)
            StepWorld(1);
        // Adds to the single step above: a control byte of 0x0d calls a live instance and then
        // steps the world six times.
        if ((control & 0x08) != 0)
            StepWorld(5);
    }
    // Destroys by ID, so the next input does not start with this one's objects in the world.
    DestroyObjects(made);
    return 0;
}
