#include "Runtime/Mono/Serialization/SerializationCommandQueue.h"

#include <type_traits>
#include <utility>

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
#include "Runtime/IMGUI/IIMGUI.h"
#include "Runtime/IMGUI/RectOffset.h"
#include "Runtime/Mono/CoreScriptingClasses.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/Serialization/BitField.h"
#include "Runtime/Mono/Serialization/ScriptSerializationCache.h"
#include "Runtime/Mono/Serialization/SerializationCommands.h"
#include "Runtime/Mono/Serialization/TransferField.h"
#include "Runtime/Persistence/Transfer/GenerateTypeTreeTransfer.h"
#include "Runtime/Persistence/Transfer/RemapPPtrTransfer.h"
#include "Runtime/Persistence/Transfer/SafeBinaryRead.h"
#include "Runtime/Persistence/Transfer/StreamedBinaryRead.h"
#include "Runtime/Persistence/Transfer/StreamedBinaryWrite.h"

namespace
{
// ECMA-335 element types.
enum
{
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
// ECMA-335 serializable type attribute.
constexpr uint32_t kTypeAttributeSerializable = 0x2000;
// Transfer meta flags of the two value kinds that need telling apart from their storage type.
constexpr uint32_t kMetaFlagBoolean = 0x100;
constexpr uint32_t kMetaFlagCharacter = 0x2000000;

template<class T, bool isArray>
SerializationCommandFunction FunctionForTypeCode(int typeCode, uint32_t& metaFlags)
{
    switch (typeCode)
    {
    case kTypeBoolean:
        metaFlags |= kMetaFlagBoolean;
        return &Transfer_Blittable<T, unsigned char, isArray>;
    case kTypeChar:
        metaFlags |= kMetaFlagCharacter;
        return &Transfer_Blittable<T, unsigned short, isArray>;
    case kTypeInt8:
        return &Transfer_Blittable<T, signed char, isArray>;
    case kTypeUInt8:
        return &Transfer_Blittable<T, unsigned char, isArray>;
    case kTypeInt16:
        return &Transfer_Blittable<T, short, isArray>;
    case kTypeUInt16:
        return &Transfer_Blittable<T, unsigned short, isArray>;
    case kTypeInt32:
        return &Transfer_Blittable<T, int, isArray>;
    case kTypeUInt32:
        return &Transfer_Blittable<T, unsigned int, isArray>;
    case kTypeInt64:
        return &Transfer_Blittable<T, long long, isArray>;
    case kTypeUInt64:
        return &Transfer_Blittable<T, unsigned long long, isArray>;
    case kTypeFloat:
        return &Transfer_Blittable<T, float, isArray>;
    case kTypeDouble:
        return &Transfer_Blittable<T, double, isArray>;
    case kTypeString:
        return &Transfer_String<T, isArray>;
    default:
        return nullptr;
    }
}

// The GUI module's style class; null without the module.
MonoClass* GUIStyleClass()
{
    IIMGUI* gui = GetIIMGUI();
    return gui != nullptr ? gui->GetGUIStyleScriptingClass() : nullptr;
}

template<class T, bool isArray>
SerializationCommandFunction FunctionForClass(MonoClass* klass, const CoreScriptingClasses& core,
                                              bool* mayHoldReferences)
{
    if (klass == nullptr)
        return nullptr;
    if (klass == core.vector3)
        return &Transfer_Blittable<T, Vector3f, isArray>;
    if (klass == core.vector2)
        return &Transfer_Blittable<T, Vector2f, isArray>;
    if (klass == core.vector4)
        return &Transfer_Blittable<T, Vector4f, isArray>;
    if (klass == core.rect)
        return &Transfer_Blittable<T, RectT<float>, isArray>;
    if (klass == core.quaternion)
        return &Transfer_Blittable<T, Quaternionf, isArray>;
    if (klass == core.matrix4x4)
        return &Transfer_Blittable<T, Matrix4x4f, isArray>;
    if (klass == core.bounds)
        return &Transfer_Blittable<T, AABB, isArray>;
    if (klass == core.color)
        return &Transfer_Blittable<T, ColorRGBAf, isArray>;
    if (klass == core.color32)
        return &Transfer_Blittable<T, ColorRGBA32, isArray>;
    if (klass == core.layerMask)
        return &Transfer_Blittable<T, BitField, isArray>;
    if (klass == core.animationCurve)
        return &Transfer_SimpleNativeClass<T, AnimationCurveTpl<float>, isArray>;
    if (klass == core.gradient)
        return &Transfer_SimpleNativeClass<T, Gradient, isArray>;
    if (klass == core.rectOffset)
        return &Transfer_SimpleNativeClass<T, RectOffset, isArray>;
    // Styles refer to their background textures and font.
    if (klass == GUIStyleClass())
    {
        if (mayHoldReferences != nullptr)
            *mayHoldReferences = true;
        return &Transfer_SimpleNativeClass<T, GUIStyle, isArray>;
    }
    return nullptr;
}

// The shared selection: type code, class identity, enumerations, engine objects.
template<class T, bool isArray>
SerializationCommandFunction SelectFunction(MonoClass* klass, int typeCode, MonoClassField* field,
                                            const CoreScriptingClasses& core, uint32_t& metaFlags,
                                            bool* mayHoldReferences)
{
    if (mayHoldReferences != nullptr)
        *mayHoldReferences = false;
    if (SerializationCommandFunction function = FunctionForTypeCode<T, isArray>(typeCode, metaFlags))
        return function;
    if (SerializationCommandFunction function = FunctionForClass<T, isArray>(klass, core, mayHoldReferences))
        return function;
    if (klass != nullptr && scripting_class_is_enum(klass))
    {
        const int baseCode = scripting_type_get_type(scripting_class_enum_basetype(klass));
        if (baseCode < kTypeBoolean || baseCode > kTypeString || baseCode == kTypeInt64 || baseCode == kTypeUInt64)
        {
            DebugStringToFile(Scripting::ErrorMessageForUnsupportedEnumField(field).c_str(), 0, "", __LINE__,
                              kLogModeError);
            return nullptr;
        }
        return FunctionForTypeCode<T, isArray>(baseCode, metaFlags);
    }
    if (typeCode == kTypeClass && klass != nullptr && scripting_class_has_parent(klass, core.object))
    {
        if (mayHoldReferences != nullptr)
            *mayHoldReferences = true;
        return &Transfer_TavloEngineObject<T, isArray>;
    }
    return nullptr;
}

StaticTransferFieldInfo StaticInfoFor(const TransferField_Info& info)
{
    StaticTransferFieldInfo out;
    out.field = info.field;
    out.name = info.name;
    out.typeName = info.fieldClass != nullptr ? scripting_class_get_name(info.fieldClass) : nullptr;
    out.fieldClass = info.fieldClass;
    out.fieldTypeCode = info.typeCode;
    out.offset = scripting_field_get_offset(info.field);
    out.metaFlags = 0;
    out.klass = info.fieldClass;
    out.typeCode = info.typeCode;
    return out;
}

// A callback command for the instance's implementation of the interface method, when it has one.
void AppendCallback(MonoClass* klass, MonoMethod* interfaceMethod, bool before, SerializationCommandFunction function,
                    SerializationCommandQueueBuilder& builder)
{
    if (interfaceMethod == nullptr)
        return;
    // Memory only: the lookup needs an instance, not a constructed one.
    MonoObject* instance = scripting_object_new(klass);
    const ScriptingMethodMono found =
        scripting_object_get_virtual_method(instance, scripting_produce_method_from_backend(interfaceMethod));
    if (found.method == nullptr)
        return;
    SerializationCommand command;
    command.function = function;
    command.arguments.method = found;
    command.arguments.beforeSerialize = before;
    command.arguments.afterDeserialize = !before;
    builder.Add(command);
}

// Builds the queue of a nested class into a fresh builder that inherits and passes back the
// depth flag.
template<class T>
void BuildNested(MonoClass* klass, int depth, TransferRequestSignature signature, const TransferField_Info& parent,
                 SerializationCommandQueueBuilder& outer, SerializationCommandQueueBuilder& nested,
                 AllowNameConversions*& conversions)
{
    nested.depthLimitReported = outer.depthLimitReported;
    BuildSerializationCommandQueueArgs args;
    args.klass = klass;
    args.scriptClass = klass;
    args.coreClasses = &GetCoreScriptingClasses();
    args.depth = depth;
    args.signature = signature;
    BuildSerializationCommandQueueFor<T>(args, nested, conversions, false, &parent);
}
} // namespace

namespace
{
// The emptied arrays of this thread's finished builds, at most kKept of at most kLargestKept
// commands each (a thread keeps a few tens of kilobytes).
struct SpareCommandArrays
{
    enum
    {
        kKept = 8,
        kLargestKept = 256
    };
    SerializationCommandQueue arrays[kKept];
    int count = 0;
};
thread_local SpareCommandArrays t_SpareCommandArrays;
} // namespace

SerializationCommandQueueBuilder::SerializationCommandQueueBuilder()
{
    SpareCommandArrays& spare = t_SpareCommandArrays;
    if (spare.count > 0)
        commands.swap(spare.arrays[--spare.count]);
}

SerializationCommandQueueBuilder::~SerializationCommandQueueBuilder()
{
    SpareCommandArrays& spare = t_SpareCommandArrays;
    if (commands.capacity() == 0 || commands.capacity() > SpareCommandArrays::kLargestKept ||
        spare.count == SpareCommandArrays::kKept)
        return;
    commands.clear();
    commands.swap(spare.arrays[spare.count++]);
}

void SerializationCommandQueueBuilder::Add(const SerializationCommandQueue& run)
{
    for (size_t i = 0; i < run.size(); ++i)
        commands.push_back(run[i]);
}

template<>
TransferRequestSignature TransferSignatureOf<StreamedBinaryRead<false>>()
{
    return {1, 0};
}
template<>
TransferRequestSignature TransferSignatureOf<StreamedBinaryRead<true>>()
{
    return {2, 0};
}
template<>
TransferRequestSignature TransferSignatureOf<StreamedBinaryWrite<false>>()
{
    return {3, 0};
}
template<>
TransferRequestSignature TransferSignatureOf<SafeBinaryRead>()
{
    return {5, 0};
}
template<>
TransferRequestSignature TransferSignatureOf<GenerateTypeTreeTransfer>()
{
    return {6, 0};
}
template<>
TransferRequestSignature TransferSignatureOf<RemapPPtrTransfer>()
{
    return {7, 1};
}

template<class Info>
bool CanTransferTypeAsNestedObject(MonoClass* klass)
{
    if (klass == nullptr || (scripting_class_get_flags(klass) & kTypeAttributeSerializable) == 0)
        return false;
    if (scripting_class_is_abstract(klass) || scripting_class_is_interface(klass))
        return false;
    MonoImage* image = scripting_class_get_image(klass);
    if (image == scripting_get_corlib())
        return false;
    const MonoManager* manager = GetMonoManagerPtr();
    return manager != nullptr && manager->GetAssemblyIndexFromImage(image) != -1;
}
template bool CanTransferTypeAsNestedObject<TransferField_Info>(MonoClass*);
template bool CanTransferTypeAsNestedObject<TransferArrayField_Info>(MonoClass*);

bool InitializeTransferFieldFromScriptingField(TransferField_Info& out, const TransferField_Info* parent,
                                               MonoClassField* field, MonoClass* klass,
                                               const BuildSerializationCommandQueueArgs& args,
                                               SerializationCommandQueueBuilder& builder, AllowNameConversions*&,
                                               const CoreScriptingClasses& coreClasses)
{
    out = TransferField_Info();
    out.field = field;
    out.fieldType = scripting_field_get_type(field);
    out.typeCode = scripting_type_get_type(out.fieldType);
    out.fieldClass = scripting_class_from_type(out.fieldType);
    out.fieldFlags = scripting_field_get_flags(field);
    out.name = scripting_field_get_name(field);
    out.signature = args.signature;
    out.metaFlags = 0;
    out.depth = args.depth;
    out.coreClasses = &coreClasses;
    out.parent = parent;
    return ShouldTransferField(builder, klass, args.depth, out, coreClasses);
}

template<class T>
SerializationCommandFunction SerializationFunctionFor(const TransferField_Info& info, StaticTransferFieldInfo& out,
                                                      bool* mayHoldReferences)
{
    return SelectFunction<T, false>(info.fieldClass, info.typeCode, info.field, *info.coreClasses, out.metaFlags,
                                    mayHoldReferences);
}

template<class T>
SerializationCommandFunction SerializationFunctionFor(const TransferArrayField_Info& info, StaticTransferFieldInfo& out,
                                                      bool* mayHoldReferences)
{
    return SelectFunction<T, true>(info.elementClass, info.elementTypeCode, info.field, *info.coreClasses,
                                   out.metaFlags, mayHoldReferences);
}

template<class T>
void BuildSerializationCommandQueueFor(const BuildSerializationCommandQueueArgs& args,
                                       SerializationCommandQueueBuilder& builder, AllowNameConversions*& conversions,
                                       bool isBaseClassPass, const TransferField_Info* parentField)
{
    const CoreScriptingClasses& core = *args.coreClasses;
    const bool receivesCallbacks = !isBaseClassPass && core.iSerializationCallbackReceiver != nullptr &&
                                   scripting_class_is_subclass_of(args.klass, core.iSerializationCallbackReceiver);
    if (receivesCallbacks)
        AppendCallback(args.klass, core.onBeforeSerialize, true, &InvokeMethod<T>, builder);

    MonoClass* parent = scripting_class_get_parent(args.klass);
    if (parent != nullptr && parent != core.monoBehaviour && parent != core.scriptableObject && parent != core.object)
    {
        BuildSerializationCommandQueueArgs baseArgs = args;
        baseArgs.klass = parent;
        BuildSerializationCommandQueueFor<T>(baseArgs, builder, conversions, true, nullptr);
    }

    std::vector<MonoClassField*> fields;
    scripting_class_get_fields(args.klass, fields);
    for (MonoClassField* field : fields)
    {
        TransferField_Info info;
        if (InitializeTransferFieldFromScriptingField(info, parentField, field, args.klass, args, builder, conversions,
                                                      core))
            EmitSerializationCommandsForField<T>(info, builder, conversions);
    }

    if (receivesCallbacks)
        AppendCallback(args.klass, core.onAfterDeserialize, false, &InvokeMethod<T>, builder);
}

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
    static_cast<StaticTransferFieldInfo&>(command.arguments) = StaticInfoFor(info);
    bool mayHoldReferences = false;
    if (SerializationCommandFunction function =
            SerializationFunctionFor<T>(info, command.arguments, &mayHoldReferences))
    {
        if (info.signature.referencesOnly != 0 && !mayHoldReferences)
            return;
        command.function = function;
        builder.Add(command);
        return;
    }
    if (info.typeCode == kTypeValueType || info.typeCode == kTypeClass)
        EmitSerializationCommandsForManagedObjectField<T>(info, builder, conversions);
}

template<class T>
void EmitSerializationCommandsForLinearCollectionField(const TransferField_Info& info,
                                                       SerializationCommandQueueBuilder& builder,
                                                       AllowNameConversions*& conversions)
{
    const LinearCollectionLayout layout = LinearCollectionLayoutOf(info.field);
    TransferArrayField_Info arrayInfo;
    static_cast<TransferField_Info&>(arrayInfo) = info;
    arrayInfo.depth = info.depth + 1;
    arrayInfo.elementClass = layout.elementClass;
    arrayInfo.elementTypeCode = arrayInfo.elementClass != nullptr
                                    ? scripting_type_get_type(scripting_class_get_type(arrayInfo.elementClass))
                                    : 0;

    SerializationCommand prepared;
    StaticTransferFieldInfo& arguments = prepared.arguments;
    arguments = StaticInfoFor(info);
    arguments.klass = arrayInfo.elementClass;
    arguments.typeCode = arrayInfo.elementTypeCode;
    prepared.function = &TransferField_LinearCollection<T>;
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
    if (arrayInfo.elementTypeCode == kTypeValueType || arrayInfo.elementTypeCode == kTypeClass)
        EmitSerializationCommandsForLinearCollectionOfManagedObjectsField<T>(arrayInfo, prepared, builder, conversions);
}

template<class T>
void EmitSerializationCommandsForManagedObjectField(const TransferField_Info& info,
                                                    SerializationCommandQueueBuilder& builder,
                                                    AllowNameConversions*& conversions)
{
    if (!CanTransferTypeAsNestedObject<TransferField_Info>(info.fieldClass))
        return;
    SerializationCommandQueueBuilder nested;
    BuildNested<T>(info.fieldClass, info.depth + 1, info.signature, info, builder, nested, conversions);
    builder.depthLimitReported = builder.depthLimitReported || nested.depthLimitReported;
    if (info.signature.referencesOnly != 0 && nested.commands.size() == 0)
        return;
    SerializationCommand command;
    static_cast<StaticTransferFieldInfo&>(command.arguments) = StaticInfoFor(info);
    command.function = &Transfer_ManagedObject<T, false>;
    command.arguments.commandCount = int32_t(nested.commands.size());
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
    BuildNested<T>(info.elementClass, info.depth, info.signature, info, builder, nested, conversions);
    builder.depthLimitReported = builder.depthLimitReported || nested.depthLimitReported;
    if (info.signature.referencesOnly != 0 && nested.commands.size() == 0)
        return;
    prepared.arguments.elementFunction = &Transfer_ManagedObject<T, true>;
    prepared.arguments.commandCount = int32_t(nested.commands.size());
    prepared.arguments.rawElementSize = RawElementRunSize<T>(
        nested.commands.data(), nested.commands.data() + nested.commands.size(), prepared.arguments.rawElementOffset);
    prepared.arguments.elementTypeName = scripting_class_get_name(info.elementClass);
    builder.Add(prepared);
    builder.Add(nested.commands);
}

void RunSerializationCommandQueue(const SerializationCommandQueue& queue, void* transfer,
                                  const GeneralMonoObject& instance)
{
    RuntimeSerializationCommandInfo info;
    info.instance = instance;
    info.commands.begin = queue.data();
    info.commands.next = queue.data();
    info.commands.end = queue.data() + queue.size();
    info.commands.remaining = uint32_t(queue.size());
    info.commands.count = uint32_t(queue.size());
    info.transfer = transfer;
    while (info.commands.next != info.commands.end)
    {
        const SerializationCommand* command = info.commands.next++;
        info.commands.remaining = uint32_t(info.commands.end - info.commands.next);
        command->function(command->arguments, info);
    }
}

template<class T>
SerializationCommandQueue BuildSerializationCommandQueue(MonoClass* klass)
{
    BuildSerializationCommandQueueArgs args;
    args.klass = klass;
    args.scriptClass = klass;
    args.coreClasses = &GetCoreScriptingClasses();
    args.depth = 0;
    args.signature = TransferSignatureOf<T>();
    SerializationCommandQueueBuilder builder;
    AllowNameConversions* conversions = nullptr;
    BuildSerializationCommandQueueFor<T>(args, builder, conversions, false, nullptr);
    // The builder's array stays with this thread for its next build; the queue gets its own.
    SerializationCommandQueue queue(builder.commands);
    if constexpr (std::is_same_v<T, StreamedBinaryRead<true>>)
        JoinSwappedWordFieldRuns(queue); // built for every such transfer, so read in runs
    return queue;
}

template<class T>
void TransferScriptingObject(T& transfer, MonoObject* instance, MonoClass* klass, const MonoScriptCache* cache)
{
    bool depthLimitReported = false;
    const SerializationCommandQueue* queue = FindCommandsInCache(cache, TransferSignatureOf<T>(), depthLimitReported);
    SerializationCommandQueue temporary;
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

#define INSTANTIATE_SCRIPT_TRANSFER(T)                                                                                 \
    template void TransferScriptingObject<T>(T&, MonoObject*, MonoClass*, const MonoScriptCache*);                     \
    template SerializationCommandQueue BuildSerializationCommandQueue<T>(MonoClass*);                                  \
    template void BuildSerializationCommandQueueFor<T>(const BuildSerializationCommandQueueArgs&,                      \
                                                       SerializationCommandQueueBuilder&, AllowNameConversions*&,      \
                                                       bool, const TransferField_Info*);                               \
    template void EmitSerializationCommandsForField<T>(TransferField_Info&, SerializationCommandQueueBuilder&,         \
                                                       AllowNameConversions*&);                                        \
    template void EmitSerializationCommandsForLinearCollectionField<T>(                                                \
        const TransferField_Info&, SerializationCommandQueueBuilder&, AllowNameConversions*&);                         \
    template void EmitSerializationCommandsForManagedObjectField<T>(                                                   \
        const TransferField_Info&, SerializationCommandQueueBuilder&, AllowNameConversions*&);                         \
    template void EmitSerializationCommandsForLinearCollectionOfManagedObjectsField<T>(                                \
        const TransferArrayField_Info&, SerializationCommand&, SerializationCommandQueueBuilder&,                      \
        AllowNameConversions*&);                                                                                       \
    template SerializationCommandFunction SerializationFunctionFor<T>(const TransferField_Info&,                       \
                                                                      StaticTransferFieldInfo&, bool*);                \
    template SerializationCommandFunction SerializationFunctionFor<T>(const TransferArrayField_Info&,                  \
                                                                      StaticTransferFieldInfo&, bool*);

INSTANTIATE_SCRIPT_TRANSFER(StreamedBinaryRead<false>)
INSTANTIATE_SCRIPT_TRANSFER(StreamedBinaryRead<true>)
INSTANTIATE_SCRIPT_TRANSFER(StreamedBinaryWrite<false>)
INSTANTIATE_SCRIPT_TRANSFER(SafeBinaryRead)
INSTANTIATE_SCRIPT_TRANSFER(GenerateTypeTreeTransfer)
INSTANTIATE_SCRIPT_TRANSFER(RemapPPtrTransfer)
