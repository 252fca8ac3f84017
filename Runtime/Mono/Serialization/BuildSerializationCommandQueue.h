/*
 * Turns the serialized fields of a managed class into one flat array of commands, which
 * TransferObject runs over an instance. BuildSerializationCommandQueueFor visits the base classes
 * and then the class's own fields, and EmitSerializationCommandsForField gives each accepted field
 * a direct command, a collection command or a nested object. Nested classes go through BuildNested
 * back into the same build with a builder of their own; their commands are then appended right
 * behind the owning command, which holds their number. The name conversions are passed by
 * reference through the whole recursion, and the depth flag is carried into and out of each nested
 * builder.
 */
#pragma once
// The build of a script class's command queue, one for every transfer kind: which fields, base
// classes first, the serialization callbacks, the enum checks, nested objects and collections of
// them flattened behind the command that owns them, the depth limit. Kinds differ only in the
// commands that move each kind of value; ScriptCommandsOf<T> names them:
//
//   template<class Value, bool isArray> static SerializationCommandFunction Blittable();
//   template<bool isArray> static SerializationCommandFunction String();
//   template<bool isArray> static SerializationCommandFunction EngineObject();
//   template<class Native, bool isArray> static SerializationCommandFunction NativeClass();
//   template<bool isArray> static SerializationCommandFunction ManagedObject();
//   static SerializationCommandFunction LinearCollection();
//   static SerializationCommandFunction InvokeMethod();
//   // The raw block that a collection's element commands move, as RawElementRunSize.
//   static int32_t RawElementSize(const SerializationCommand*, const SerializationCommand*, int32_t&);
//
// The binary kinds' set is in SerializationCommandQueue.cpp; another kind defines its own beside
// its commands. Included by the .cpp files that instantiate the build, never by a header.
#include <type_traits>
#include <vector>

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Math/AABB.h"
#include "Runtime/Core/Math/AnimationCurve.h"
#include "Runtime/Core/Math/Color.h"
#include "Runtime/Core/Math/Gradient.h"
#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/Core/Math/Quaternion.h"
#include "Runtime/Core/Math/Rect.h"
#include "Runtime/Core/Math/Vector2.h"
#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/Core/Math/Vector4.h"
#include "Runtime/IMGUI/GUIStyle.h"
#include "Runtime/IMGUI/RectOffset.h"
#include "Runtime/Mono/CoreScriptingClasses.h"
#include "Runtime/Mono/Serialization/BitField.h"
#include "Runtime/Mono/Serialization/ScriptSerializationCache.h"
#include "Runtime/Mono/Serialization/SerializationCommandQueue.h"
#include "Runtime/Mono/Serialization/TransferField.h"

// Declared without a body, so building for a transfer kind that has no command set fails to
// compile.
template<class T>
struct ScriptCommandsOf;

namespace serializationqueue
{
// ECMA-335 element types.
enum
{
    // The codes from kTypeBoolean to kTypeString run without a gap, and SelectFunction's range
    // test on the base type of an enumeration relies on that.
    kTypeBoolean = 2,
    kTypeChar = 3,
    kTypeInt8 = 4,
    kTypeUInt8 = 5,
    kTypeInt16 = 6,
    kTypeUInt16 = 7,
    kTypeInt32 = 8,
    kTypeUInt32 = 9,
    kTypeInt64 = 10,
    kTypeUInt64 = 11,
    kTypeFloat = 12,
    kTypeDouble = 13,
    kTypeString = 14,
    kTypeValueType = 17,
    kTypeClass = 18
};
// Transfer meta flags of the two value kinds that need telling apart from their storage type.
constexpr uint32_t kMetaFlagBoolean = 0x100;
constexpr uint32_t kMetaFlagCharacter = 0x2000000;

// The GUI module's style class; null without the module.
MonoClass* GUIStyleClass();
StaticTransferFieldInfo StaticInfoFor(const TransferField_Info& info);
// A callback command for the instance's implementation of the interface method, when it has one.
void AppendCallback(MonoClass* klass, MonoMethod* interfaceMethod, bool before, SerializationCommandFunction function,
                    SerializationCommandQueueBuilder& builder);

// Null means the code is neither a primitive nor a string, and the caller goes on to look at the
// class. Flags are only added to metaFlags, so those already set by the caller stay.
template<class T, bool isArray>
SerializationCommandFunction FunctionForTypeCode(int typeCode, uint32_t& metaFlags)
{
    using Commands = ScriptCommandsOf<T>;
    switch (typeCode)
    {
    // A boolean gets the same command as kTypeUInt8, and a character the same as kTypeUInt16; the
    // flag is all that still tells them apart.
    case kTypeBoolean:
        metaFlags |= kMetaFlagBoolean;
        return Commands::template Blittable<unsigned char, isArray>();
    case kTypeChar:
        metaFlags |= kMetaFlagCharacter;
        return Commands::template Blittable<unsigned short, isArray>();
    case kTypeInt8:
        return Commands::template Blittable<signed char, isArray>();
    case kTypeUInt8:
        return Commands::template Blittable<unsigned char, isArray>();
    case kTypeInt16:
        return Commands::template Blittable<short, isArray>();
    case kTypeUInt16:
        return Commands::template Blittable<unsigned short, isArray>();
    case kTypeInt32:
        return Commands::template Blittable<int, isArray>();
    case kTypeUInt32:
        return Commands::template Blittable<unsigned int, isArray>();
    case kTypeInt64:
        return Commands::template Blittable<long long, isArray>();
    case kTypeUInt64:
        return Commands::template Blittable<unsigned long long, isArray>();
    case kTypeFloat:
        return Commands::template Blittable<float, isArray>();
    case kTypeDouble:
        return Commands::template Blittable<double, isArray>();
    case kTypeString:
        return Commands::template String<isArray>();
    default:
        return nullptr;
    }
}

// Matches by the identity of the class, not by its name. mayHoldReferences may be null; otherwise
// it is only ever set to true here, so the caller has to clear it first.
template<class T, bool isArray>
SerializationCommandFunction FunctionForClass(MonoClass* klass, const CoreScriptingClasses& core,
                                              bool* mayHoldReferences)
{
    using Commands = ScriptCommandsOf<T>;
    // This must come before the comparisons: GUIStyleClass is null without its module, and a null
    // class would otherwise match it and be moved as a style.
    if (klass == nullptr)
        return nullptr;
    if (klass == core.vector3)
        return Commands::template Blittable<Vector3f, isArray>();
    if (klass == core.vector2)
        return Commands::template Blittable<Vector2f, isArray>();
    if (klass == core.vector4)
        return Commands::template Blittable<Vector4f, isArray>();
    if (klass == core.rect)
        return Commands::template Blittable<RectT<float>, isArray>();
    if (klass == core.quaternion)
        return Commands::template Blittable<Quaternionf, isArray>();
    if (klass == core.matrix4x4)
        return Commands::template Blittable<Matrix4x4f, isArray>();
    if (klass == core.bounds)
        return Commands::template Blittable<AABB, isArray>();
    if (klass == core.color)
        return Commands::template Blittable<ColorRGBAf, isArray>();
    if (klass == core.color32)
        return Commands::template Blittable<ColorRGBA32, isArray>();
    if (klass == core.layerMask)
        return Commands::template Blittable<BitField, isArray>();
    if (klass == core.animationCurve)
        return Commands::template NativeClass<AnimationCurveTpl<float>, isArray>();
    if (klass == core.gradient)
        return Commands::template NativeClass<Gradient, isArray>();
    if (klass == core.rectOffset)
        return Commands::template NativeClass<RectOffset, isArray>();
    // Styles refer to their background textures and font.
    if (klass == GUIStyleClass())
    {
        if (mayHoldReferences != nullptr)
            *mayHoldReferences = true;
        return Commands::template NativeClass<GUIStyle, isArray>();
    }
    return nullptr;
}

// The shared selection: type code, class identity, enumerations, engine objects.
template<class T, bool isArray>
SerializationCommandFunction SelectFunction(MonoClass* klass, int typeCode, MonoClassField* field,
                                            const CoreScriptingClasses& core, uint32_t& metaFlags,
                                            bool* mayHoldReferences)
{
    // Cleared before any choice is made, so every return that does not set it reports a value
    // without references.
    if (mayHoldReferences != nullptr)
        *mayHoldReferences = false;
    // The type code decides first. Structs and classes have codes that the switch does not know,
    // so they fall through to the tests on the class.
    if (SerializationCommandFunction function = FunctionForTypeCode<T, isArray>(typeCode, metaFlags))
        return function;
    if (SerializationCommandFunction function = FunctionForClass<T, isArray>(klass, core, mayHoldReferences))
        return function;
    if (klass != nullptr && scripting_class_is_enum(klass))
    {
        const int baseCode = scripting_type_get_type(scripting_class_enum_basetype(klass));
        // An enumeration moves as its base type. With a byte base the code is 5 and it gets the
        // unsigned char command; with a long base the code is 10, so the error is logged and there
        // is no function. Of the range 2 to 14 only the two 64-bit codes are refused.
        if (baseCode < kTypeBoolean || baseCode > kTypeString || baseCode == kTypeInt64 || baseCode == kTypeUInt64)
        {
            DebugStringToFile(Scripting::ErrorMessageForUnsupportedEnumField(field).c_str(), 0, "", __LINE__,
                              kLogModeError);
            return nullptr;
        }
        return FunctionForTypeCode<T, isArray>(baseCode, metaFlags);
    }
    // Classes derived from the engine's object class get the engine object command and count as
    // references, so a references-only build keeps them. As this is settled here, their fields are
    // never flattened as nested objects.
    if (typeCode == kTypeClass && klass != nullptr && scripting_class_has_parent(klass, core.object))
    {
        if (mayHoldReferences != nullptr)
            *mayHoldReferences = true;
        return ScriptCommandsOf<T>::template EngineObject<isArray>();
    }
    return nullptr;
}

// Builds the queue of a nested class into a fresh builder that inherits and passes back the
// depth flag.
template<class T>
void BuildNested(MonoClass* klass, int depth, TransferRequestSignature signature, const TransferField_Info& parent,
                 SerializationCommandQueueBuilder& outer, SerializationCommandQueueBuilder& nested,
                 AllowNameConversions*& conversions)
{
    // The flag goes in before the build and comes out after it, so a depth limit reported inside
    // one nested class is known to the fields built after it.
    nested.depthLimitReported = outer.depthLimitReported;
    BuildSerializationCommandQueueArgs args;
    args.klass = klass;
    // The nested class becomes the script class of its own build. The passes over its base classes
    // copy these arguments and change only klass, so scriptClass keeps naming the nested class
    // throughout.
    args.scriptClass = klass;
    args.coreClasses = &GetCoreScriptingClasses();
    args.depth = depth;
    args.signature = signature;
    // Not a base class pass, so a nested class that receives serialization callbacks gets its own
    // pair around its fields.
    BuildSerializationCommandQueueFor<T>(args, nested, conversions, false, &parent);
    outer.depthLimitReported = outer.depthLimitReported || nested.depthLimitReported;
}

// The queue of klass for the transfer kind, as a script cache's entry would hold it.
template<class T>
SerializationCommandQueue BuildQueue(MonoClass* klass)
{
    const BuildSerializationCommandQueueArgs args = QueueArgsFor(klass, TransferSignatureOf<T>());
    SerializationCommandQueueBuilder builder;
    AllowNameConversions* conversions = nullptr;
    BuildSerializationCommandQueueFor<T>(args, builder, conversions, false, nullptr);
    // The builder's array stays with this thread for its next build; the queue gets its own.
    return SerializationCommandQueue(builder.commands);
}

// Runs the cache's queue of the kind over instance, or one built for this call.
template<class T>
void TransferObject(T& transfer, MonoObject* instance, MonoClass* klass, const MonoScriptCache* cache)
{
    bool depthLimitReported = false;
    const SerializationCommandQueue* queue = FindCommandsInCache(cache, TransferSignatureOf<T>(), depthLimitReported);
    // Declared outside the branch because queue may point at it until the run below has finished.
    SerializationCommandQueue temporary;
    // Without a cached queue the class's commands are built anew on every call, which costs a full
    // walk over its fields.
    if (queue == nullptr)
    {
        temporary = BuildSerializationCommandQueue<T>(klass);
        queue = &temporary;
    }
    GeneralMonoObject object;
    object.isManagedObject = true;
    object.data = instance;
    object.klass = klass;
    object.dataOffset = -1;
    RunSerializationCommandQueue(*queue, &transfer, object);
}
} // namespace serializationqueue

// The form for a single field: it selects by the field's own class and type code. Meta flags found
// on the way are added to out, so out has to be filled in before the call.
template<class T>
SerializationCommandFunction SerializationFunctionFor(const TransferField_Info& info, StaticTransferFieldInfo& out,
                                                      bool* mayHoldReferences)
{
    return serializationqueue::SelectFunction<T, false>(info.fieldClass, info.typeCode, info.field, *info.coreClasses,
                                                        out.metaFlags, mayHoldReferences);
}

// The form for collections: the element's class and type code decide, and the commands chosen are
// the array variants. TransferArrayField_Info derives from TransferField_Info, so the static type
// of the argument picks the overload; passing the info as its base type would select by the
// collection's class instead.
template<class T>
SerializationCommandFunction SerializationFunctionFor(const TransferArrayField_Info& info, StaticTransferFieldInfo& out,
                                                      bool* mayHoldReferences)
{
    return serializationqueue::SelectFunction<T, true>(info.elementClass, info.elementTypeCode, info.field,
                                                       *info.coreClasses, out.metaFlags, mayHoldReferences);
}

// Appends the commands of one class to builder, calling itself for the base class first. For B
// derived from A, with B receiving callbacks, the order is the before callback, A's fields, B's
// fields, the after callback. A null class appends nothing.
template<class T>
void BuildSerializationCommandQueueFor(const BuildSerializationCommandQueueArgs& args,
                                       SerializationCommandQueueBuilder& builder, AllowNameConversions*& conversions,
                                       bool isBaseClassPass, const TransferField_Info* parentField)
{
    if (args.klass == nullptr)
        return;
    const CoreScriptingClasses& core = *args.coreClasses;
    // Base class passes leave the callbacks out; otherwise an object whose base class also
    // receives them would be called once for each such level.
    const bool receivesCallbacks = !isBaseClassPass && core.iSerializationCallbackReceiver != nullptr &&
                                   scripting_class_is_subclass_of(args.klass, core.iSerializationCallbackReceiver);
    if (receivesCallbacks)
        serializationqueue::AppendCallback(args.klass, core.onBeforeSerialize, true,
                                           ScriptCommandsOf<T>::InvokeMethod(), builder);

    // Base classes' fields first.
    MonoClass* parent = scripting_class_get_parent(args.klass);
    // The climb ends below the engine's own base classes, so their managed fields are never put in
    // the queue.
    if (parent != nullptr && parent != core.monoBehaviour && parent != core.scriptableObject && parent != core.object)
    {
        // Only klass changes; depth, signature and scriptClass stay those of the class the build
        // began with, since base fields belong to the same object.
        BuildSerializationCommandQueueArgs baseArgs = args;
        baseArgs.klass = parent;
        BuildSerializationCommandQueueFor<T>(baseArgs, builder, conversions, true, nullptr);
    }

    std::vector<MonoClassField*> fields;
    scripting_class_get_fields(args.klass, fields);
    for (MonoClassField* field : fields)
    {
        TransferField_Info info;
        // A field that the initializer turns down is passed over here, and the loop goes on with
        // the next one.
        if (InitializeTransferFieldFromScriptingField(info, parentField, field, args.klass, args, builder, conversions,
                                                      core))
            EmitSerializationCommandsForField<T>(info, builder, conversions);
    }

    // Has to follow the loop: the callback command must stand behind the commands of every field,
    // nested ones included.
    if (receivesCallbacks)
        serializationqueue::AppendCallback(args.klass, core.onAfterDeserialize, false,
                                           ScriptCommandsOf<T>::InvokeMethod(), builder);
}

// Tries the collection form first, then a direct command, then a nested object. A collection's own
// class says nothing about its elements, so it must not reach the later tests. A field that fits
// none of the three adds no command.
template<class T>
void EmitSerializationCommandsForField(TransferField_Info& info, SerializationCommandQueueBuilder& builder,
                                       AllowNameConversions*& conversions)
{
    if (IsLinearCollection(info.fieldClass))
    {
        EmitSerializationCommandsForLinearCollectionField<T>(info, builder, conversions);
        return;
    }
    SerializationCommand command;
    // Filled in before the function is chosen, because the choice adds meta flags to these same
    // arguments; assigning afterwards would wipe out the boolean or character flag.
    static_cast<StaticTransferFieldInfo&>(command.arguments) = serializationqueue::StaticInfoFor(info);
    bool mayHoldReferences = false;
    if (SerializationCommandFunction function =
            SerializationFunctionFor<T>(info, command.arguments, &mayHoldReferences))
    {
        // In a references-only build an int field does have a function but holds no reference, so
        // it is dropped here and is not tried as a nested object.
        if (info.signature.referencesOnly != 0 && !mayHoldReferences)
            return;
        command.function = function;
        builder.Add(command);
        return;
    }
    if (info.typeCode == serializationqueue::kTypeValueType || info.typeCode == serializationqueue::kTypeClass)
        EmitSerializationCommandsForManagedObjectField<T>(info, builder, conversions);
}

// Makes one command that handles the collection and carries the function for its elements. For an
// int array the element code is 8, so the int command for arrays becomes elementFunction and the
// command is added alone. Elements that need commands of their own are passed on together with the
// prepared command.
template<class T>
void EmitSerializationCommandsForLinearCollectionField(const TransferField_Info& info,
                                                       SerializationCommandQueueBuilder& builder,
                                                       AllowNameConversions*& conversions)
{
    const LinearCollectionLayout layout = LinearCollectionLayoutOf(info.field);
    TransferArrayField_Info arrayInfo;
    static_cast<TransferField_Info&>(arrayInfo) = info;
    // The collection counts as one level of nesting: for a field at depth 2 the elements are at
    // depth 3, the same as the contents of a nested object field.
    arrayInfo.depth = info.depth + 1;
    arrayInfo.elementClass = layout.elementClass;
    // Without an element class the code is 0, which matches no function and neither nested kind,
    // so the field adds nothing.
    arrayInfo.elementTypeCode = arrayInfo.elementClass != nullptr
                                    ? scripting_type_get_type(scripting_class_get_type(arrayInfo.elementClass))
                                    : 0;

    SerializationCommand prepared;
    StaticTransferFieldInfo& arguments = prepared.arguments;
    arguments = serializationqueue::StaticInfoFor(info);
    // The description starts as that of the field; its class and type code are then replaced by
    // the element's, so the order of these assignments matters.
    arguments.klass = arrayInfo.elementClass;
    arguments.typeCode = arrayInfo.elementTypeCode;
    prepared.function = ScriptCommandsOf<T>::LinearCollection();
    prepared.arguments.collection = layout;

    bool mayHoldReferences = false;
    if (SerializationCommandFunction element =
            SerializationFunctionFor<T>(arrayInfo, prepared.arguments, &mayHoldReferences))
    {
        if (info.signature.referencesOnly != 0 && !mayHoldReferences)
            return;
        prepared.arguments.elementFunction = element;
        builder.Add(prepared);
        return;
    }
    // Only structs and classes can be flattened. An element with another code, such as an array
    // inside an array, ends here without a command.
    if (arrayInfo.elementTypeCode == serializationqueue::kTypeValueType ||
        arrayInfo.elementTypeCode == serializationqueue::kTypeClass)
        EmitSerializationCommandsForLinearCollectionOfManagedObjectsField<T>(arrayInfo, prepared, builder, conversions);
}

template<class T>
void EmitSerializationCommandsForManagedObjectField(const TransferField_Info& info,
                                                    SerializationCommandQueueBuilder& builder,
                                                    AllowNameConversions*& conversions)
{
    if (!CanTransferTypeAsNestedObject<TransferField_Info>(info.fieldClass))
        return;
    // The nested commands are built apart from the outer ones because the owning command comes
    // first and needs their number, which is known only once they are all there.
    SerializationCommandQueueBuilder nested;
    serializationqueue::BuildNested<T>(info.fieldClass, info.depth + 1, info.signature, info, builder, nested,
                                       conversions);
    // A references-only build drops an object that holds no reference at any depth. In a full
    // build an object without serialized fields keeps its command, with a count of 0.
    if (info.signature.referencesOnly != 0 && nested.commands.size() == 0)
        return;
    SerializationCommand command;
    static_cast<StaticTransferFieldInfo&>(command.arguments) = serializationqueue::StaticInfoFor(info);
    command.function = ScriptCommandsOf<T>::template ManagedObject<false>();
    // Counts everything below this object, not just its direct fields. An object with one int and
    // an inner object of three floats gives 1 + 1 + 3 = 5, the inner object's own command holding
    // 3.
    command.arguments.commandCount = int32_t(nested.commands.size());
    // The owner goes in first and its commands directly behind it; nothing may be added between
    // them, or the count would cover the wrong commands.
    builder.Add(command);
    builder.Add(nested.commands);
}

template<class T>
void EmitSerializationCommandsForLinearCollectionOfManagedObjectsField(const TransferArrayField_Info& info,
                                                                       SerializationCommand& prepared,
                                                                       SerializationCommandQueueBuilder& builder,
                                                                       AllowNameConversions*& conversions)
{
    if (!CanTransferTypeAsNestedObject<TransferArrayField_Info>(info.elementClass))
        return;
    SerializationCommandQueueBuilder nested;
    // The depth is passed as it stands, because the caller already added the level for the
    // collection; adding one here would count it twice.
    serializationqueue::BuildNested<T>(info.elementClass, info.depth, info.signature, info, builder, nested,
                                       conversions);
    if (info.signature.referencesOnly != 0 && nested.commands.size() == 0)
        return;
    // The prepared command already has the collection function, the layout and the field's
    // description; only what depends on the element's commands is filled in here. The nested
    // commands describe one element and are stored once, however many elements a collection has.
    prepared.arguments.elementFunction = ScriptCommandsOf<T>::template ManagedObject<true>();
    prepared.arguments.commandCount = int32_t(nested.commands.size());
    // Worked out from the finished nested commands, so it must follow the nested build. The size
    // is the return value, and the offset is passed by reference as the last argument.
    prepared.arguments.rawElementSize = ScriptCommandsOf<T>::RawElementSize(
        nested.commands.data(), nested.commands.data() + nested.commands.size(), prepared.arguments.rawElementOffset);
    prepared.arguments.elementTypeName = scripting_class_get_name(info.elementClass);
    builder.Add(prepared);
    builder.Add(nested.commands);
}
