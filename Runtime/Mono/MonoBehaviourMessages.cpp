// Script behaviours receiving engine messages through their catch-all handler, and calls of script
// methods with at most one argument (messages by name, Start, coroutines by name).
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Modules/IPhysics.h"
#include "Runtime/Core/Modules/Interfaces/IPhysics2D.h"
#include "Runtime/Core/Modules/ModuleInterfaces.h"
#include "Runtime/Core/Strings/StringFormat.h"
#include "Runtime/Mono/CoreScriptingClasses.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoStrings.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Mono/ScriptingInvocation.h"
#include "Runtime/Mono/ScriptingWrapper.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/MessageHandler.h"

namespace
{
// The runtime's element type codes of the parameter kinds the fitting tells apart.
enum ParameterKind
{
    // These numbers must equal the runtime's own codes, since they are compared directly with what
    // scripting_type_get_type returns. The order in the list has no meaning.
    kTypeBoolean = 0x02,
    kTypeChar = 0x03,
    kTypeI1 = 0x04,
    kTypeU8 = 0x0b,
    kTypeR4 = 0x0c,
    kTypeR8 = 0x0d,
    kTypeString = 0x0e,
    kTypeValueType = 0x11,
    kTypeI4 = 0x08,
    kTypeObject = 0x1c
};

// One pair for all behaviours. While a converter is null, HandleNotifications asks the physics
// module to convert instead, so setting null restores that path.
MonoBehaviour::CollisionConverter s_ConvertCollision = nullptr;
MonoBehaviour::CollisionConverter s_ConvertCollision2D = nullptr;

bool IsPrimitive(int kind)
{
    // A range test, so it also covers codes the enum does not name: 0x05 to 0x07, 0x09 and 0x0a
    // count as primitive, while string at 0x0e falls just outside.
    return kind >= kTypeBoolean && kind <= kTypeR8;
}

int KindOfClass(MonoClass* klass)
{
    return scripting_type_get_type(scripting_class_get_type(klass));
}

// A new boxed value of the parameter's kind converted from the argument's, or null when the pair
// is not one of the conversions between int, float and double. Only a boxed number is unboxed: the
// runtime asserts (and ends the process) on unboxing a reference-type object.
MonoObject* ConvertPrimitive(MonoObject* argument, int from, MonoClass* toClass, int to)
{
    if (from != kTypeI4 && from != kTypeR4 && from != kTypeR8)
        return nullptr;
    const void* value = scripting_object_unbox(argument);
    // Double serves as the common middle step because it holds each int32 and each float exactly,
    // so precision can be lost only in the final narrowing.
    double number = 0.0;
    if (from == kTypeI4)
        number = double(*static_cast<const int32_t*>(value));
    else if (from == kTypeR4)
        number = double(*static_cast<const float*>(value));
    else
        number = *static_cast<const double*>(value);
    if (to == kTypeR8 && (from == kTypeR4 || from == kTypeI4))
        return scripting_value_box(toClass, &number);
    if (to == kTypeR4 && (from == kTypeR8 || from == kTypeI4))
    {
        // Narrowing rounds to the nearest float: the int 16777217 arrives as 16777216.
        float single = float(number);
        return scripting_value_box(toClass, &single);
    }
    if (to == kTypeI4 && (from == kTypeR8 || from == kTypeR4))
    {
        // The cast drops the fraction towards zero: 2.9 becomes 2 and -2.9 becomes -2.
        int32_t integer = int32_t(number);
        return scripting_value_box(toClass, &integer);
    }
    // Reached when source and target kinds are equal or when the target is another primitive, such
    // as bool or char. The caller then reports that the argument does not fit.
    return nullptr;
}

// Adds the argument fitted to the method's one parameter; false when it does not fit directly.
bool AddFittedArgument(ScriptingInvocation& invocation, const ScriptingMethodMono& method, MonoObject* argument)
{
    // Only parameter 0 is examined, so the method must have at least one parameter. Each refusal
    // below returns before anything is added to the invocation.
    MonoType* parameterType = scripting_method_get_nth_argumenttype(method, 0);
    MonoClass* parameterClass = scripting_class_from_type(parameterType);
    const int kind = scripting_type_get_type(parameterType);
    MonoClass* argumentClass = argument != nullptr ? scripting_object_get_class(argument) : nullptr;
    if (IsPrimitive(kind))
    {
        if (argumentClass == nullptr)
            return false;
        // An exact class match needs no conversion, and it is the only way a bool, char or 64-bit
        // argument is fitted here, as ConvertPrimitive takes just int, float and double.
        if (argumentClass == parameterClass)
        {
            invocation.AddStruct(scripting_object_unbox(argument));
            return true;
        }
        MonoObject* converted = ConvertPrimitive(argument, KindOfClass(argumentClass), parameterClass, kind);
        if (converted == nullptr)
            return false;
        invocation.AddStruct(scripting_object_unbox(converted));
        return true;
    }
    if (kind == kTypeString)
    {
        if (argumentClass == nullptr || KindOfClass(argumentClass) != kTypeString)
            return false;
        invocation.AddObject(argument);
        return true;
    }
    // A parameter of type object takes the argument as it is. A boxed number stays boxed and is
    // not unwrapped as in the primitive branch.
    if (kind == kTypeObject)
    {
        invocation.AddObject(argument);
        return true;
    }
    // Structs are never converted: the classes must be identical, and the invocation receives the
    // unboxed value and not the object.
    if (kind == kTypeValueType || scripting_class_is_valuetype(parameterClass))
    {
        if (argumentClass == nullptr || argumentClass != parameterClass)
            return false;
        invocation.AddStruct(scripting_object_unbox(argument));
        return true;
    }
    // What remains are reference types other than string and object. The argument's class must be
    // the parameter's class or derive from it.
    if (argumentClass == nullptr ||
        (argumentClass != parameterClass && !scripting_class_has_parent(argumentClass, parameterClass)))
        return false;
    invocation.AddObject(argument);
    return true;
}
} // namespace

void MonoBehaviour::SetCollisionConverters(CollisionConverter collision3D, CollisionConverter collision2D)
{
    s_ConvertCollision = collision3D;
    s_ConvertCollision2D = collision2D;
}

MonoObject* MonoBehaviour::InvokeMethodOrCoroutineChecked(const ScriptingMethodMono& method, MonoObject* argument,
                                                          MonoObject** exception)
{
    *exception = nullptr;
    MonoObject* instance = GetInstance();
    if (instance == nullptr || method.method == nullptr)
        return nullptr;
    const int parameters = scripting_method_get_argument_count(method);
    const char* name = scripting_method_get_name(method);
    // The null test comes before the count test, so the message tells what was supplied: a method
    // with two parameters reports "no parameters" for a null argument and "1 parameter" otherwise.
    // A null argument therefore never reaches the fitting below.
    if (parameters > 0 && argument == nullptr)
    {
        ErrorStringObject(Format("Failed to call function %s of class %s\n"
                                 "Calling function %s with no parameters but the function requires %d.",
                                 name, GetScriptClassName().c_str(), name, parameters)
                              .c_str(),
                          GetInstanceID());
        return nullptr;
    }
    if (parameters > 1)
    {
        ErrorStringObject(Format("Failed to call function %s of class %s\n"
                                 "Calling function %s with 1 parameter but the function requires %d.",
                                 name, GetScriptClassName().c_str(), name, parameters)
                              .c_str(),
                          GetInstanceID());
        return nullptr;
    }

    ScriptingInvocation invocation(instance, method);
    invocation.SetContextInstanceID(GetInstanceID());
    // Logging is switched off because the exception goes back through the out parameter. The
    // overload below logs it, so logging here as well would report it twice.
    invocation.SetLogException(false);
    // For a method without parameters the left side decides alone, and a supplied argument is
    // silently dropped.
    if (parameters == 0 || AddFittedArgument(invocation, method, argument))
        return invocation.Invoke(exception);

    // What does not fit directly is left to reflection, whose own checks decide.
    ScriptingInvocation byName(GetCoreScriptingClasses().setupCoroutine_InvokeMember);
    // A fresh invocation is built here, aimed at the helper method. The instance, the method name
    // and the original unconverted argument become its three arguments, in that order.
    byName.SetContextInstanceID(GetInstanceID());
    byName.SetLogException(false);
    byName.AddObject(instance);
    byName.AddScriptingString(MonoStringNew(name));
    byName.AddObject(argument);
    return byName.Invoke(exception);
}

Coroutine* MonoBehaviour::InvokeMethodOrCoroutineChecked(const ScriptingMethodMono& method, MonoObject* argument)
{
    MonoObject* exception = nullptr;
    // Null from this overload has several meanings: the call was refused, the script threw, or the
    // method returned nothing. Any object returned without an exception goes on to the coroutine
    // handling.
    MonoObject* returned = InvokeMethodOrCoroutineChecked(method, argument, &exception);
    if (exception != nullptr)
    {
        Scripting::LogException(exception, GetInstanceID());
        return nullptr;
    }
    return returned != nullptr ? HandleCoroutineReturnValue(method, returned) : nullptr;
}

bool MonoBehaviour::CallMethodInactive(const ScriptingMethodMono& method)
{
    MonoObject* instance = GetInstance();
    if (instance == nullptr || method.method == nullptr)
        return false;
    ScriptingInvocation invocation(instance, method);
    invocation.SetContextInstanceID(GetInstanceID());
    // No argument is supplied by the caller, so the list is brought in line with the method's
    // parameters before the call. Start is not triggered on this path.
    invocation.AdjustArgumentsToMatchMethod();
    MonoObject* exception = nullptr;
    invocation.InvokeChecked(&exception);
    return exception == nullptr;
}

bool MonoBehaviour::CallMethodInactive(const char* methodName)
{
    MonoClass* klass = GetClass();
    if (GetInstance() == nullptr || klass == nullptr)
        return false;
    // The filter admits only methods without arguments, so an overload that takes parameters is
    // not picked for this name.
    const ScriptingMethodMono method = scripting_class_get_method_from_name_filter(
        klass, methodName, -1, ScriptingMethodFiltering::kMethodsWithoutArgumentsOnly);
    if (method.method == nullptr)
        return false;
    // The result of the call is ignored on purpose of the return value's meaning: true says that
    // the method was found, even if it threw.
    CallMethodInactive(method);
    return true;
}

ScriptingMethodMono MonoBehaviour::FindMethod(const char* name) const
{
    MonoObject* instance = GetInstance();
    if (instance == nullptr)
        return ScriptingMethodMono();
    // The search starts from the class of the live object and considers instance methods only.
    // Without an instance or a match, the returned method is empty, so callers test its method
    // pointer.
    return scripting_class_get_method_from_name_filter(scripting_object_get_class(instance), name, -1,
                                                       ScriptingMethodFiltering::kInstanceMethodsOnly);
}

void MonoBehaviour::HandleNotifications(void* receiver, int messageID, MessageData& data)
{
    MonoBehaviour& behaviour = *static_cast<MonoBehaviour*>(receiver);
    MonoObject* instance = behaviour.GetInstance();
    if (instance == nullptr || behaviour.IsStateMachineBehaviour())
        return;
    // The method table holds the fixed methods first and the message handlers after them: message
    // 5 is at index kMethodCount + 5. CanHandleNotifications and CalculateSupportedMessages rely
    // on the same layout.
    const ScriptingMethodMono method = behaviour.GetMethod(kMethodCount + messageID);
    if (method.method == nullptr)
        return;
    const MessageIdentifier record = MessageHandler::Get().MessageIDToMessageIdentifier(messageID);
    // Being disabled blocks only messages that carry this option; the others still reach a
    // disabled behaviour.
    if (!behaviour.GetEnabled() && record.HasOption(MessageIdentifier::kDontSendToDisabled))
        return;

    ScriptingInvocation invocation(instance, method);
    invocation.SetContextInstanceID(behaviour.GetInstanceID());
    const Tavlo::Type* type = data.type;
    // The payload is told apart by its type's name, so these strings must match the registered
    // names exactly. The empty name only stands in for a missing type, which the first branch has
    // already handled.
    const char* typeName = type != nullptr ? type->GetName() : "";
    if (type == nullptr)
        invocation.AdjustArgumentsToMatchMethod(); // no value: the method is called without one
    else if (strcmp(typeName, "int") == 0)
        invocation.AddInt(data.GetData<int>());
    else if (strcmp(typeName, "float") == 0)
        invocation.AddFloat(data.GetData<float>());
    else if (strcmp(typeName, "bool") == 0)
        invocation.AddBoolean(data.GetData<int>() != 0);
    else if (strcmp(typeName, "Collision") == 0)
    {
        IPhysics* physics = GetIPhysics();
        // An installed converter takes precedence over the physics module. With neither present
        // the script is still called, with a null collision.
        invocation.AddObject(s_ConvertCollision != nullptr ? s_ConvertCollision(data.GetData<void*>())
                             : physics != nullptr          ? physics->ConvertContactToMono(data.GetData<void*>())
                                                           : nullptr);
    }
    else if (strcmp(typeName, "Collision2D") == 0)
    {
        IPhysics2D* physics2D = GetIPhysics2D();
        void* record = data.GetData<void*>();
        invocation.AddObject(s_ConvertCollision2D != nullptr ? s_ConvertCollision2D(record)
                             : physics2D != nullptr
                                 ? physics2D->ConvertCollision2DToScripting(static_cast<Collision2D*>(record))
                                 : nullptr);
    }
    else if (strcmp(typeName, "MonoObject") == 0)
    {
        MonoObject* argument = data.scriptingObjectData;
        MonoClass* expected = scripting_method_get_argument_count(method) > 0
                                  ? scripting_class_from_type(scripting_method_get_nth_argumenttype(method, 0))
                                  : nullptr;
        MonoClass* actual = argument != nullptr ? scripting_object_get_class(argument) : nullptr;
        // The check refuses only a known mismatch. A null argument, or a method that declares no
        // parameter, passes through it.
        if (actual != nullptr && expected != nullptr && actual != expected &&
            !scripting_class_has_parent(actual, expected))
        {
            ErrorStringObject(Format("%s couldn't be called because the expected parameter %s doesn't match %s.",
                                     scripting_method_get_name(method), scripting_class_get_name(expected),
                                     scripting_class_get_name(actual))
                                  .c_str(),
                              behaviour.GetInstanceID());
            return;
        }
        invocation.AddObject(argument);
    }
    else
        invocation.AddObject(Scripting::ScriptingWrapperFor(data.GetData<Object*>()));

    MonoObject* exception = nullptr;
    MonoObject* returned = invocation.Invoke(&exception);
    // The call ran script code, so the instance is tested again before the behaviour is used to
    // start the coroutine. A returned object is dropped unless the method is a coroutine.
    if (returned != nullptr && exception == nullptr && IsCoroutine(method) && IsInstanceValid(instance))
        behaviour.HandleCoroutineReturnValue(method, returned);
}

bool MonoBehaviour::CanHandleNotifications(void* receiver, int messageID, MessageData&)
{
    const MonoBehaviour& behaviour = *static_cast<const MonoBehaviour*>(receiver);
    // True means only that a handler exists. HandleNotifications may still drop the message for a
    // disabled behaviour or a state machine behaviour.
    return behaviour.GetInstance() != nullptr && behaviour.GetMethod(kMethodCount + messageID).method != nullptr;
}

uint32_t MonoBehaviour::CalculateSupportedMessages()
{
    if (GetInstance() == nullptr)
        return 0;
    // A negative ID would index back into the fixed methods: -1 gives kMethodCount - 1, the last
    // of them, and could set a bit for an unrelated method.
    auto has = [this](const MessageIdentifier& message)
    { return message.messageID >= 0 && HasMethod(kMethodCount + message.messageID); };
    // Related messages share a bit, so the mask cannot tell which of them is handled. A script
    // with only an enter-contact and a 2D stay handler yields 0x2 | 0x100 = 0x102.
    uint32_t mask = 0;
    if (has(MessageIdentifier::kStayContact))
        mask |= 0x1;
    if (has(MessageIdentifier::kEnterContact) || has(MessageIdentifier::kExitContact))
        mask |= 0x2;
    if (has(MessageIdentifier::kOnWillRenderObject))
        mask |= 0x10;
    if (has(MessageIdentifier::kAnimatorMove))
        mask |= 0x40;
    if (has(MessageIdentifier::kAnimatorIK))
        mask |= 0x80;
    if (has(MessageIdentifier::kCollisionEnter2D) || has(MessageIdentifier::kCollisionExit2D) ||
        has(MessageIdentifier::kCollisionStay2D))
        mask |= 0x100;
    if (has(MessageIdentifier::kStayTrigger))
        mask |= 0x200;
    return mask;
}
