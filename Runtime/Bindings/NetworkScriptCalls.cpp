// Script calls of network views: the arguments a script passes to a view's call are checked against
// the declaration of the script method that carries the RPC attribute and packed into the call's
// parameter block; an arriving block is read back into that method's arguments and the method runs.
// Nothing on the wire names the types: both sides read the declaration. Every arriving block is
// read through a bounded packer, and an array's count is checked against the bytes that arrived
// before the array is made.
#include "Runtime/Bindings/NetworkScriptCalls.h"

#include <cstring>
#include <string>
#include <vector>

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Strings/StringFormat.h"
#include "Runtime/LegacyNetwork/BitstreamPacker.h"
#include "Runtime/LegacyNetwork/NetworkManager.h"
#include "Runtime/LegacyNetwork/NetworkView.h"
#include "Runtime/LegacyNetwork/StringCompressor.h"
#include "Runtime/Mono/CoreScriptingClasses.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoLibrary.h"
#include "Runtime/Mono/MonoStrings.h"
#include "Runtime/Mono/ScriptingBackend.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/Transform.h"

namespace
{
// The runtime's element type codes.
enum : int
{
    kCodeBoolean = 0x02,
    kCodeByte = 0x05,
    kCodeInt32 = 0x08,
    kCodeSingle = 0x0c,
    kCodeString = 0x0e,
    kCodeValueType = 0x11,
    kCodeArray = 0x1d,
};

const size_t kMaxStringBytes = 4096;
// Arguments live on the stack while the method runs, where the collector sees them.
const int kMaxParameters = 16;

enum class Form
{
    kBool,
    kByte,
    kInt,
    kFloat,
    kString,
    kPlayer,
    kViewID,
    kVector3,
    kQuaternion,
    kInfo,
    kArray,
    kUnsupported
};

// What a NetworkMessageInfo parameter receives, in the managed value's layout.
struct ManagedMessageInfo
{
    double timestamp;
    int32_t sender;
    NetworkViewID viewID;
};
static_assert(sizeof(ManagedMessageInfo) == 24, "the managed value's layout");

struct Parameter
{
    Form form = Form::kUnsupported;
    Form element = Form::kUnsupported;
    MonoClass* klass = nullptr;
    MonoClass* elementClass = nullptr;
    size_t elementSize = 0;
    int code = 0;
};

Form FormOfClass(MonoClass* klass, int code, bool inArray)
{
    const CoreScriptingClasses& core = GetCoreScriptingClasses();
    switch (code)
    {
    case kCodeBoolean:
        return Form::kBool;
    case kCodeByte:
        return inArray ? Form::kByte : Form::kUnsupported;
    case kCodeInt32:
        return Form::kInt;
    case kCodeSingle:
        return Form::kFloat;
    case kCodeString:
        return inArray ? Form::kUnsupported : Form::kString;
    case kCodeValueType:
        if (klass == nullptr)
            return Form::kUnsupported;
        if (klass == core.networkPlayer)
            return Form::kPlayer;
        if (klass == core.networkViewID)
            return Form::kViewID;
        if (klass == core.vector3)
            return Form::kVector3;
        if (klass == core.quaternion)
            return Form::kQuaternion;
        if (klass == core.networkMessageInfo && !inArray)
            return Form::kInfo;
        return Form::kUnsupported;
    default:
        return Form::kUnsupported;
    }
}

size_t SizeOf(Form form)
{
    switch (form)
    {
    case Form::kBool:
    case Form::kByte:
        return 1;
    case Form::kInt:
    case Form::kFloat:
    case Form::kPlayer:
        return 4;
    case Form::kViewID:
    case Form::kVector3:
        return 12;
    case Form::kQuaternion:
        return 16;
    default:
        return 0;
    }
}

Parameter Describe(MonoType* type)
{
    Parameter parameter;
    parameter.code = mono_type_get_type(type);
    parameter.klass = mono_class_from_mono_type(type);
    if (parameter.code == kCodeArray)
    {
        parameter.elementClass = parameter.klass != nullptr ? mono_class_get_element_class(parameter.klass) : nullptr;
        if (parameter.elementClass == nullptr)
            return parameter;
        parameter.element =
            FormOfClass(parameter.elementClass, mono_type_get_type(mono_class_get_type(parameter.elementClass)), true);
        parameter.elementSize = SizeOf(parameter.element);
        // The raw copy needs the storage to hold exactly the wire's element size.
        if (parameter.element != Form::kUnsupported &&
            size_t(mono_class_array_element_size(parameter.elementClass)) == parameter.elementSize)
            parameter.form = Form::kArray;
        return parameter;
    }
    parameter.form = FormOfClass(parameter.klass, parameter.code, false);
    return parameter;
}

std::string TypeName(MonoType* type)
{
    char* name = type != nullptr ? mono_type_get_name(type) : nullptr;
    std::string text = name != nullptr ? name : "";
    if (name != nullptr)
        g_free(name);
    return text;
}

std::vector<MonoType*> ParametersOf(const ScriptingMethodMono& method)
{
    std::vector<MonoType*> types;
    MonoMethodSignature* signature = mono_method_signature(method.method);
    if (signature == nullptr)
        return types;
    void* iterator = nullptr;
    while (MonoType* type = mono_signature_get_params(signature, &iterator))
        types.push_back(type);
    return types;
}

// 1 found (with the attribute), 0 not declared by this script, -1 an error (logged).
int FindRPCMethod(MonoBehaviour& behaviour, const std::string& name, ScriptingMethodMono& method,
                  const NetworkView& context)
{
    NetworkManager& manager = context.GetManager();
    method = behaviour.GetInstance() != nullptr ? behaviour.FindMethod(name.c_str()) : ScriptingMethodMono();
    if (method.method != nullptr)
    {
        if (scripting_method_has_attribute(method, GetCoreScriptingClasses().rpc))
            return 1;
        manager.NetworkError(context.GetInstanceID(),
                             Format("RPC call failed because the function '%s' in '%s' does not have the RPC "
                                    "attribute. You need to add the RPC attribute in front of the function declaration",
                                    name.c_str(), behaviour.GetScriptClassName().c_str()));
        return -1;
    }
    if (behaviour.GetInstance() != nullptr)
        return 0;
    manager.NetworkError(
        context.GetInstanceID(),
        Format("RPC call failed because the script couldn't be loaded. The function was '%s'.", name.c_str()));
    return -1;
}

// Visits, in component order, the view's scripts that declare the RPC. visit(behaviour, method)
// answers 0 to go on, 1 to stop (done) or -1 to stop (failed); the hierarchy is looked up again after
// each visit, which may run scripts. -1 when a visit failed or a script's declaration is refused
// (logged), 0 when no script declares the RPC, 1 otherwise.
template<class Visit>
int ForEachRPCDeclaration(NetworkView& view, const std::string& name, Visit&& visit)
{
    GameObject* go = view.GetGameObjectPtr();
    int result = 0;
    for (int i = 0; go != nullptr && i < go->GetComponentCount(); ++i)
    {
        MonoBehaviour* behaviour = dynamic_cast<MonoBehaviour*>(go->GetComponentPtrAtIndex(i));
        if (behaviour == nullptr)
            continue;
        ScriptingMethodMono method;
        const int found = FindRPCMethod(*behaviour, name, method, view);
        if (found < 0)
            return -1;
        if (found == 0)
            continue;
        result = 1;
        const int visited = visit(*behaviour, method);
        if (visited != 0)
            return visited;
        go = view.GetGameObjectPtr();
    }
    return result;
}

// The runtime aborts the process when a thread it does not know reaches into it (even to find a
// method), so calls arriving on such a thread are refused first.
bool RefuseUnattachedThread()
{
    if (scripting_domain_get() != nullptr)
        return false;
    DebugStringToFile("Thread is not attached to scripting runtime", 0, "", __LINE__,
                      kLogModeError | kLogModeDontExtractStacktrace);
    return true;
}

// One value in its wire form: bool one bit, view IDs compact, the rest as 32-bit words (ints, floats,
// players and the components of vectors and rotations) in network byte order. Reading fills value.
void SerializeValue(BitstreamPacker& packer, Form form, void* value)
{
    switch (form)
    {
    case Form::kBool:
    {
        bool flag = *static_cast<const uint8_t*>(value) != 0;
        packer.Serialize(flag);
        *static_cast<uint8_t*>(value) = flag ? 1 : 0;
        break;
    }
    case Form::kViewID:
    {
        NetworkViewID id;
        memcpy(&id, value, sizeof(id));
        packer.Serialize(id);
        memcpy(value, &id, sizeof(id));
        break;
    }
    case Form::kInt:
    case Form::kPlayer:
    case Form::kFloat:
    case Form::kVector3:
    case Form::kQuaternion:
        for (size_t offset = 0; offset < SizeOf(form); offset += 4)
        {
            unsigned int word = 0;
            memcpy(&word, static_cast<uint8_t*>(value) + offset, 4);
            packer.Serialize(word);
            memcpy(static_cast<uint8_t*>(value) + offset, &word, 4);
        }
        break;
    default:
        break;
    }
}

} // namespace

void PackString(BitstreamPacker& out, MonoString* text, const NetworkView* context)
{
    std::string utf8 = MonoStringToCpp(text);
    if (utf8.size() >= kMaxStringBytes)
    {
        if (context != nullptr)
            context->GetManager().NetworkError(
                context->GetInstanceID(), "Strings sent via RPC calls may not be larger than 4096 UTF8 characters");
        // The encoder cuts the text; cut first at a character boundary, so that the receiver gets
        // whole characters.
        size_t length = kMaxStringBytes - 1;
        while (length > 0 && (uint8_t(utf8[length]) & 0xC0) == 0x80)
            --length;
        utf8.resize(length);
    }
    StringCompressor::Instance().EncodeString(utf8.c_str(), int(kMaxStringBytes), out, 0);
}

MonoString* UnpackString(BitstreamPacker& in)
{
    std::vector<char> text(kMaxStringBytes);
    if (!StringCompressor::Instance().DecodeString(text.data(), int(kMaxStringBytes), in, 0))
        return nullptr;
    return MonoStringNew(text.data());
}

namespace
{
// Checks the supplied arguments against one script's declaration and, when writing, packs them.
bool PackRPCParameters(const ScriptingMethodMono& method, const std::string& name, MonoArray* arguments,
                       std::vector<uint8_t>& block, bool write, const NetworkView& context)
{
    NetworkManager& manager = context.GetManager();
    const int instanceID = context.GetInstanceID();
    const std::vector<MonoType*> declared = ParametersOf(method);
    const size_t k = declared.size();
    const size_t n = scripting_array_length_safe(arguments);
    if (n != k && n + 1 != k)
    {
        manager.NetworkError(instanceID, Format("Sending RPC '%s' failed because the number of supplied parameters "
                                                "doesn't match the rpc declaration. Expected %d but got %zu "
                                                "parameters.",
                                                name.c_str(), int(k), n));
        return false;
    }
    std::vector<uint8_t> packed;
    BitstreamPacker out(packed);
    for (size_t i = 0; i < k; ++i)
    {
        const Parameter parameter = Describe(declared[i]);
        if (i == n)
        {
            if (parameter.form == Form::kInfo)
                break;
            manager.NetworkError(instanceID, Format("Sending RPC '%s' failed because the number of supplied "
                                                    "parameters doesn't match the RPC declaration. Expected %d but "
                                                    "got %zu parameters.",
                                                    name.c_str(), int(k), n));
            return false;
        }
        MonoObject* argument = Scripting::GetScriptingArrayObjectElementNoRefImpl(arguments, int(i));
        if (argument == nullptr)
        {
            manager.NetworkError(instanceID,
                                 Format("Sending RPC failed because '%s' parameter %d was null", name.c_str(), int(i)));
            return false;
        }
        MonoClass* argumentClass = mono_object_get_class(argument);
        MonoType* argumentType = mono_class_get_type(argumentClass);
        const bool exactClassNeeded = parameter.code == kCodeValueType || parameter.code == kCodeArray;
        if (mono_type_get_type(argumentType) != parameter.code ||
            (exactClassNeeded && argumentClass != parameter.klass))
        {
            manager.NetworkError(instanceID, Format("Sending RPC failed because '%s' parameter %d didn't match the "
                                                    "RPC declaration. Expected '%s' but got '%s'",
                                                    name.c_str(), int(i), TypeName(declared[i]).c_str(),
                                                    TypeName(argumentType).c_str()));
            return false;
        }
        if (parameter.form == Form::kUnsupported || parameter.form == Form::kInfo)
        {
            manager.NetworkError(instanceID, Format("Sending RPC failed because '%s' parameter %d (%s) is not "
                                                    "supported.",
                                                    name.c_str(), int(i), TypeName(argumentType).c_str()));
            return false;
        }
        if (!write)
            continue;
        if (parameter.form == Form::kString)
            PackString(out, reinterpret_cast<MonoString*>(argument), &context);
        else if (parameter.form == Form::kArray)
        {
            MonoArray* array = reinterpret_cast<MonoArray*>(argument);
            uint32_t count = scripting_array_length(array);
            out.Serialize(count);
            out.SerializeBytes(scripting_array_element_ptr(array, 0, int(parameter.elementSize)),
                               size_t(count) * parameter.elementSize);
        }
        else
        {
            // A copy: the packer hands back what it wrote.
            alignas(8) uint8_t value[sizeof(ManagedMessageInfo)] = {};
            memcpy(value, mono_object_unbox(argument), SizeOf(parameter.form));
            SerializeValue(out, parameter.form, value);
        }
        if (out.HasWriteFailed())
        {
            manager.NetworkError(instanceID, Format("Sending RPC failed because '%s' parameter %d is a view ID "
                                                    "without a compact form.",
                                                    name.c_str(), int(i)));
            return false;
        }
    }
    if (write)
        block.insert(block.end(), packed.begin(), packed.end());
    return true;
}

bool PackRPCParameters(NetworkView& view, const std::string& name, MonoArray* arguments, std::vector<uint8_t>& block)
{
    bool declared = false;
    // The first declaring script's parameters are written; later ones are only checked.
    const int result =
        ForEachRPCDeclaration(view, name,
                              [&](MonoBehaviour&, ScriptingMethodMono& method)
                              {
                                  if (!PackRPCParameters(method, name, arguments, block, !declared, view))
                                      return -1;
                                  declared = true;
                                  return 0;
                              });
    if (result < 0)
        return false;
    if (result == 0)
    {
        GameObject* go = view.GetGameObjectPtr();
        view.GetManager().NetworkError(view.GetInstanceID(),
                                       Format("RPC call failed because the function '%s' does not exist in the any "
                                              "script attached to'%s'",
                                              name.c_str(), go != nullptr ? go->GetName() : ""));
    }
    return result > 0;
}

// Reads the declared parameters from the block and runs the method; false when it did not run or
// threw.
bool UnpackAndInvokeRPCMethod(MonoBehaviour& behaviour, const ScriptingMethodMono& method, const std::string& name,
                              const uint8_t* parameters, size_t size, const NetworkMessageInfo& info,
                              NetworkManager& manager, int contextID)
{
    const std::vector<MonoType*> declared = ParametersOf(method);
    BitstreamPacker in(parameters, size);
    bool mismatch = declared.size() > size_t(kMaxParameters);
    void* arguments[kMaxParameters] = {};
    alignas(8) uint8_t values[kMaxParameters][sizeof(ManagedMessageInfo)] = {};
    for (size_t i = 0; i < declared.size() && !mismatch; ++i)
    {
        const Parameter parameter = Describe(declared[i]);
        arguments[i] = values[i];
        switch (parameter.form)
        {
        case Form::kBool:
        case Form::kViewID:
        case Form::kInt:
        case Form::kPlayer:
        case Form::kFloat:
        case Form::kVector3:
        case Form::kQuaternion:
            SerializeValue(in, parameter.form, values[i]);
            break;
        case Form::kString:
            // A text that cannot be decoded is passed as null.
            arguments[i] = UnpackString(in);
            break;
        case Form::kInfo:
        {
            ManagedMessageInfo filled{info.timestamp, info.sender, info.viewID};
            memcpy(values[i], &filled, sizeof(filled));
            break;
        }
        case Form::kArray:
        {
            uint32_t count = 0;
            in.Serialize(count);
            // The count is checked against the bytes that arrived before the array is made.
            if (in.HasReadPastEnd() || size_t(count) > in.GetRemainingBytes() / parameter.elementSize)
            {
                mismatch = true;
                break;
            }
            MonoArray* array = mono_array_new(scripting_domain_get(), parameter.elementClass, count);
            if (array == nullptr)
            {
                mismatch = true;
                break;
            }
            in.SerializeBytes(scripting_array_element_ptr(array, 0, int(parameter.elementSize)),
                              size_t(count) * parameter.elementSize);
            arguments[i] = array;
            break;
        }
        default:
            mismatch = true;
            break;
        }
    }
    if (mismatch || in.HasReadPastEnd())
    {
        manager.NetworkError(contextID, Format("Failed to invoke arriving RPC method because the parameters didn't "
                                               "match the function declaration. '%s' of '%s'.",
                                               name.c_str(), behaviour.GetScriptClassName().c_str()));
        return false;
    }
    MonoObject* exception = nullptr;
    MonoObject* returned = mono_runtime_invoke(method.method, behaviour.GetInstance(), arguments, &exception);
    if (exception != nullptr)
    {
        Scripting::LogException(exception, behaviour.GetInstanceID());
        return false;
    }
    behaviour.HandleCoroutineReturnValue(method, returned);
    return true;
}

bool UnpackAndInvokeRPCMethod(NetworkView& view, const std::string& name, const uint8_t* parameters, size_t size,
                              const NetworkMessageInfo& info)
{
    if (RefuseUnattachedThread())
        return false;
    // A script whose call failed leaves it to the next one that declares the method.
    bool ran = false;
    const int result =
        ForEachRPCDeclaration(view, name,
                              [&](MonoBehaviour& behaviour, ScriptingMethodMono& method)
                              {
                                  ran = UnpackAndInvokeRPCMethod(behaviour, method, name, parameters, size, info,
                                                                 view.GetManager(), view.GetInstanceID());
                                  return ran ? 1 : 0;
                              });
    if (result == 0)
    {
        GameObject* go = view.GetGameObjectPtr();
        view.GetManager().NetworkError(view.GetInstanceID(),
                                       Format("RPC call failed because the function '%s' does not exist in any script "
                                              "attached to'%s'",
                                              name.c_str(), go != nullptr ? go->GetName() : ""));
    }
    return ran;
}
// OnNetworkInstantiate of every script of the hierarchy, with nothing to read but the info.
void RecursiveOnNetworkInstantiate(Transform& root, const NetworkMessageInfo& sent)
{
    if (RefuseUnattachedThread())
        return;
    NetworkMessageInfo info = sent;
    info.viewID = NetworkViewID();
    // By instance ID: a script may destroy objects of the hierarchy while it is told.
    std::vector<int> transforms(1, root.GetInstanceID());
    for (size_t next = 0; next < transforms.size(); ++next)
    {
        Transform* transform = dynamic_cast<Transform*>(Object::IDToPointer(transforms[next]));
        GameObject* go = transform != nullptr ? transform->GetGameObjectPtr() : nullptr;
        if (go == nullptr)
            continue;
        std::vector<int> scripts;
        for (int i = 0; i < go->GetComponentCount(); ++i)
            if (dynamic_cast<MonoBehaviour*>(go->GetComponentPtrAtIndex(i)) != nullptr)
                scripts.push_back(go->GetComponentPtrAtIndex(i)->GetInstanceID());
        // Children after their parent, depth first.
        std::vector<int> children;
        for (int i = 0; i < transform->GetChildrenCount(); ++i)
            children.push_back(transform->GetChild(i).GetInstanceID());
        transforms.insert(transforms.begin() + std::ptrdiff_t(next) + 1, children.begin(), children.end());
        const int goID = go->GetInstanceID();
        for (int scriptID : scripts)
        {
            MonoBehaviour* behaviour = dynamic_cast<MonoBehaviour*>(Object::IDToPointer(scriptID));
            go = dynamic_cast<GameObject*>(Object::IDToPointer(goID));
            if (behaviour == nullptr || go == nullptr)
                continue;
            if (behaviour->GetInstance() == nullptr)
            {
                GetNetworkManager().NetworkError(
                    goID,
                    Format("Network instantiated object, %s, has a missing script component attached", go->GetName()));
                continue;
            }
            const ScriptingMethodMono method = behaviour->FindMethod("OnNetworkInstantiate");
            if (method.method != nullptr)
                UnpackAndInvokeRPCMethod(*behaviour, method, "OnNetworkInstantiate", nullptr, 0, info,
                                         GetNetworkManager(), scriptID);
        }
    }
}
// An observed script's OnSerializeNetworkView with a script stream over the packer; whether it wrote
// anything.
bool SerializeScriptState(Tavlo::Component& component, BitstreamPacker& packer, const NetworkMessageInfo& info)
{
    if (RefuseUnattachedThread())
        return false;
    MonoBehaviour* behaviour = dynamic_cast<MonoBehaviour*>(&component);
    GameObject* go = behaviour != nullptr ? behaviour->GetGameObjectPtr() : nullptr;
    if (go == nullptr || !go->IsActive() || behaviour->GetInstance() == nullptr)
        return false;
    const ScriptingMethodMono method = behaviour->FindMethod("OnSerializeNetworkView");
    MonoObject* stream = method.method != nullptr ? scripting_object_new(GetCoreScriptingClasses().bitStream) : nullptr;
    if (stream == nullptr)
        return false;
    BitstreamPacker* pointer = &packer;
    memcpy(reinterpret_cast<char*>(stream) + kScriptingObjectHeaderSize, &pointer, sizeof(pointer));
    ManagedMessageInfo managed{info.timestamp, info.sender, info.viewID};
    void* arguments[2] = {stream, &managed};
    const size_t before = packer.GetWrittenSize();
    MonoObject* exception = nullptr;
    mono_runtime_invoke(method.method, behaviour->GetInstance(), arguments, &exception);
    // A script that keeps the stream cannot reach the packer afterwards.
    pointer = nullptr;
    memcpy(reinterpret_cast<char*>(stream) + kScriptingObjectHeaderSize, &pointer, sizeof(pointer));
    if (exception != nullptr)
        Scripting::LogException(exception, behaviour->GetInstanceID());
    // Whether anything was packed, or (delta compressed) anything changed.
    return packer.IsWriting() && (packer.IsDeltaCompressed() ? packer.HasChanged() : packer.GetWrittenSize() != before);
}
} // namespace

void InstallNetworkScriptCalls()
{
    RPCScriptLayer layer;
    layer.pack = &PackRPCParameters;
    layer.invoke = &UnpackAndInvokeRPCMethod;
    layer.instantiated = &RecursiveOnNetworkInstantiate;
    layer.serialize = &SerializeScriptState;
    SetRPCScriptLayer(layer);
}
