#include "Runtime/Mono/ScriptingBackend.h"

#include <string.h>

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Strings/StringFormat.h"
#include "Runtime/Mono/MonoLibrary.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Mono/ScriptingStaticCall.h"
#include "Runtime/Mono/ScriptingWrapper.h"

namespace
{
// ECMA-335 element types this layer compares.
enum
{
    kTypeBoolean = 2,
    kTypeInt32 = 8
};
// ECMA-335 field access, masked with 0xF.
enum
{
    kFieldAccessMask = 0xF,
    kFieldPrivate = 1,
    kFieldFamily = 4,
    kFieldPublic = 6
};

uint32_t s_DomainUniqueId = 0;

// The runtime's loader error for a signature that failed to load, logged as an exception.
void LogLoaderError()
{
    void* error = mono_loader_get_last_error();
    if (error == nullptr)
        return;
    MonoException* exception = mono_loader_error_prepare_exception(error);
    if (exception != nullptr)
        Scripting::LogException(reinterpret_cast<MonoObject*>(exception), 0);
}

// The method's signature, or null with the loader error logged.
MonoMethodSignature* SignatureOf(MonoMethod* method)
{
    MonoMethodSignature* signature = mono_method_signature(method);
    if (signature == nullptr)
        LogLoaderError();
    return signature;
}

bool IsAttachedToRuntime()
{
    return mono_domain_get() != nullptr;
}

bool HasAttribute(MonoCustomAttrInfo* info, MonoClass* attributeClass)
{
    if (info == nullptr)
        return false;
    const bool has = mono_custom_attrs_has_attr(info, attributeClass) != 0;
    mono_custom_attrs_free(info);
    return has;
}
} // namespace

// ---------------------------------------------------------------------------------------------------
// Classes

MonoClass* scripting_class_from_name(MonoImage* image, const char* nameSpace, const char* name)
{
    return image != nullptr ? mono_class_from_name(image, nameSpace, name) : nullptr;
}

MonoClass* scripting_class_from_fullname(const char* assemblyName, const char* nameSpace, const char* name)
{
    const MonoManager* manager = GetMonoManagerPtr();
    return manager != nullptr ? manager->GetMonoClassWithAssemblyName(name, nameSpace, assemblyName) : nullptr;
}

const char* scripting_class_get_name(MonoClass* klass)
{
    return mono_class_get_name(klass);
}

const char* scripting_class_get_namespace(MonoClass* klass)
{
    return mono_class_get_namespace(klass);
}

const char* scripting_class_get_assemblyname(MonoClass* klass)
{
    return mono_image_get_name(mono_class_get_image(klass));
}

MonoImage* scripting_class_get_image(MonoClass* klass)
{
    return mono_class_get_image(klass);
}

MonoType* scripting_class_get_type(MonoClass* klass)
{
    return mono_class_get_type(klass);
}

MonoClass* scripting_class_get_parent(MonoClass* klass)
{
    return mono_class_get_parent(klass);
}

MonoClass* scripting_class_get_declaring_type(MonoClass* klass)
{
    return mono_class_get_nesting_type(klass);
}

bool scripting_class_is_valuetype(MonoClass* klass)
{
    return mono_class_is_valuetype(klass) != 0;
}

bool scripting_class_is_enum(MonoClass* klass)
{
    return mono_class_is_enum(klass) != 0;
}

bool scripting_class_is_generic(MonoClass* klass)
{
    return mono_class_is_generic(klass) != 0;
}

bool scripting_class_is_inflated(MonoClass* klass)
{
    return mono_class_is_inflated(klass) != 0;
}

bool scripting_class_is_abstract(MonoClass* klass)
{
    return mono_tavlo_class_is_abstract(klass) != 0;
}

bool scripting_class_is_interface(MonoClass* klass)
{
    return mono_tavlo_class_is_interface(klass) != 0;
}

bool scripting_class_is_subclass_of(MonoClass* klass, MonoClass* base)
{
    return klass != nullptr && base != nullptr && mono_class_is_subclass_of(klass, base, 1) != 0;
}

bool scripting_class_has_parent(MonoClass* klass, MonoClass* base)
{
    return klass != nullptr && base != nullptr && mono_class_is_subclass_of(klass, base, 0) != 0;
}

int scripting_class_instance_size(MonoClass* klass)
{
    return mono_class_instance_size(klass);
}

uint32_t scripting_class_get_flags(MonoClass* klass)
{
    return mono_class_get_flags(klass);
}

MonoType* scripting_class_enum_basetype(MonoClass* klass)
{
    return mono_class_enum_basetype(klass);
}

void scripting_class_get_methods(MonoClass* klass, std::vector<ScriptingMethodMono>& result)
{
    void* iterator = nullptr;
    while (MonoMethod* method = mono_class_get_methods(klass, &iterator))
    {
        const ScriptingMethodMono produced = scripting_produce_method_from_backend(method);
        if (produced.method != nullptr)
            result.push_back(produced);
    }
}

void scripting_class_get_fields(MonoClass* klass, std::vector<MonoClassField*>& result)
{
    void* iterator = nullptr;
    while (MonoClassField* field = mono_class_get_fields(klass, &iterator))
        result.push_back(field);
}

void scripting_class_get_nested_types(MonoClass* klass, std::vector<MonoClass*>& result)
{
    void* iterator = nullptr;
    while (MonoClass* nested = mono_class_get_nested_types(klass, &iterator))
        result.push_back(nested);
}

MonoClassField* scripting_class_get_field_from_name(MonoClass* klass, const char* name)
{
    return mono_class_get_field_from_name(klass, name);
}

ScriptingMethodMono scripting_class_get_method_from_name(MonoClass* klass, const char* name, int argCount)
{
    return scripting_class_get_method_from_name_filter(klass, name, argCount, ScriptingMethodFiltering::kAnyMethod);
}

bool ScriptingMethodFiltering::FilterOnSignature(int filter)
{
    return (filter & (kInstanceMethodsOnly | kStaticMethodsOnly | kMethodsWithoutArgumentsOnly)) != 0;
}

bool ScriptingMethodFiltering::MethodDescriptionMatchesSearchFilter(int filter, bool isInstance, int argumentCount)
{
    if ((filter & kStaticMethodsOnly) != 0 && isInstance)
        return false;
    if ((filter & kInstanceMethodsOnly) != 0 && !isInstance)
        return false;
    if ((filter & kMethodsWithoutArgumentsOnly) != 0 && argumentCount != 0)
        return false;
    return true;
}

ScriptingMethodMono scripting_class_get_method_from_name_filter(MonoClass* klass, const char* name, int argCount,
                                                                int filter)
{
    if (name == nullptr)
        return {};
    for (MonoClass* current = klass; current != nullptr; current = mono_class_get_parent(current))
    {
        void* iterator = nullptr;
        while (MonoMethod* method = mono_class_get_methods(current, &iterator))
        {
            if (strcmp(mono_method_get_name(method), name) != 0)
                continue;
            // A generic method is only ever a candidate in its inflated form.
            if (tavlo_mono_method_is_generic(method) != 0 && tavlo_mono_method_is_inflated(method) == 0)
                continue;
            MonoMethodSignature* signature = SignatureOf(method);
            if (signature == nullptr)
                return {};
            const int parameters = int(mono_signature_get_param_count(signature));
            if (argCount != -1 && argCount != parameters)
                continue;
            const bool isInstance = mono_signature_is_instance(signature) != 0;
            if (ScriptingMethodFiltering::FilterOnSignature(filter) &&
                !ScriptingMethodFiltering::MethodDescriptionMatchesSearchFilter(filter, isInstance, parameters))
                continue;
            return {method, isInstance};
        }
        if ((filter & ScriptingMethodFiltering::kDontSearchBaseClasses) != 0)
            break;
    }
    return {};
}

bool scripting_class_has_attribute(MonoClass* klass, MonoClass* attributeClass)
{
    if (klass == nullptr || attributeClass == nullptr)
        return false;
    return HasAttribute(mono_custom_attrs_from_class(klass), attributeClass);
}

MonoObject* scripting_class_get_object(MonoClass* klass)
{
    if (klass == nullptr)
        return nullptr;
    MonoType* type = mono_class_get_type(klass);
    if (type == nullptr)
        return nullptr;
    return reinterpret_cast<MonoObject*>(mono_type_get_object(mono_domain_get(), type));
}

MonoObject* scripting_class_get_system_type_object(MonoClass* klass)
{
    return scripting_class_get_object(klass);
}

MonoClass* scripting_class_from_systemtypeinstance(MonoObject* typeObject)
{
    if (typeObject == nullptr)
        return nullptr;
    // A System.Type keeps its runtime type right after the object header.
    MonoType* type = *reinterpret_cast<MonoType**>(reinterpret_cast<char*>(typeObject) + kScriptingObjectHeaderSize);
    return type != nullptr ? mono_class_from_mono_type(type) : nullptr;
}

void scripting_class_set_tavloclassinformation(MonoClass* klass, const Tavlo::Type* type)
{
    mono_class_set_userdata(klass, const_cast<Tavlo::Type*>(type));
}

const Tavlo::Type* scripting_class_get_tavloclassinformation(MonoClass* klass)
{
    if (klass == nullptr)
        return nullptr;
    // Read in place when the runtime told its offset: this is on the path of every type query.
    if (g_MonoClassUserDataOffset > 0)
        return *reinterpret_cast<const Tavlo::Type* const*>(reinterpret_cast<const char*>(klass) +
                                                            g_MonoClassUserDataOffset);
    return static_cast<const Tavlo::Type*>(mono_class_get_userdata(klass));
}

const Tavlo::Type* scripting_get_tavloclassinformation_from_systemtypeinstance(MonoObject* typeObject)
{
    return scripting_class_get_tavloclassinformation(scripting_class_from_systemtypeinstance(typeObject));
}

MonoImage* scripting_get_corlib()
{
    return mono_get_corlib();
}

// ---------------------------------------------------------------------------------------------------
// Methods

ScriptingMethodMono scripting_produce_method_from_backend(MonoMethod* method)
{
    if (method == nullptr)
        return {};
    MonoMethodSignature* signature = SignatureOf(method);
    if (signature == nullptr)
        return {};
    return {method, mono_signature_is_instance(signature) != 0};
}

bool scripting_method_is_instance(const ScriptingMethodMono& method)
{
    return method.isInstance;
}

const char* scripting_method_get_name(const ScriptingMethodMono& method)
{
    return mono_method_get_name(method.method);
}

MonoClass* scripting_method_get_class(const ScriptingMethodMono& method)
{
    return mono_method_get_class(method.method);
}

int scripting_method_get_argument_count(const ScriptingMethodMono& method)
{
    MonoMethodSignature* signature = SignatureOf(method.method);
    return signature != nullptr ? int(mono_signature_get_param_count(signature)) : 0;
}

MonoType* scripting_method_get_returntype(const ScriptingMethodMono& method)
{
    MonoMethodSignature* signature = SignatureOf(method.method);
    return signature != nullptr ? mono_signature_get_return_type(signature) : nullptr;
}

MonoType* scripting_method_get_nth_argumenttype(const ScriptingMethodMono& method, int n)
{
    MonoMethodSignature* signature = SignatureOf(method.method);
    if (signature == nullptr || n < 0 || n >= int(mono_signature_get_param_count(signature)))
        return nullptr;
    void* iterator = nullptr;
    MonoType* type = nullptr;
    for (int i = 0; i <= n; ++i)
        type = mono_signature_get_params(signature, &iterator);
    return type;
}

bool scripting_method_has_attribute(const ScriptingMethodMono& method, MonoClass* attributeClass)
{
    if (method.method == nullptr || attributeClass == nullptr)
        return false;
    return HasAttribute(mono_custom_attrs_from_method(method.method), attributeClass);
}

ScriptingMethodMono scripting_object_get_virtual_method(MonoObject* object, const ScriptingMethodMono& method)
{
    if (object == nullptr || method.method == nullptr)
        return {};
    return scripting_produce_method_from_backend(mono_object_get_virtual_method(object, method.method));
}

MonoObject* scripting_method_invoke(const ScriptingMethodMono& method, MonoObject* target, void** arguments,
                                    MonoObject** exception, bool)
{
    MonoObject* thrown = nullptr;
    MonoObject* result = mono_runtime_invoke(method.method, method.isInstance ? target : nullptr, arguments, &thrown);
    if (exception != nullptr)
        *exception = thrown;
    return thrown != nullptr ? nullptr : result;
}

void* scripting_method_get_unmanaged_thunk(const ScriptingMethodMono& method)
{
    if (method.method == nullptr || mono_class_is_valuetype(mono_method_get_class(method.method)))
        return nullptr;
    // Not in the table of required entries: a library without it leaves callers on the general road.
    using GetThunk = void* (*)(MonoMethod*);
    const GetThunk getThunk = reinterpret_cast<GetThunk>(LookUpOptionalMonoFunction("mono_method_get_unmanaged_thunk"));
    return getThunk != nullptr ? getThunk(method.method) : nullptr;
}

// ---------------------------------------------------------------------------------------------------
// Objects

MonoObject* scripting_object_new(MonoClass* klass)
{
    return klass != nullptr ? mono_object_new(mono_domain_get(), klass) : nullptr;
}

void mono_runtime_object_init_exception(MonoObject* object, MonoObject** exception)
{
    if (exception != nullptr)
        *exception = nullptr;
    if (object == nullptr)
        return;
    // Tested before any runtime call: the runtime aborts the process when an unattached thread
    // reaches into it, even to read an object's class.
    if (!IsAttachedToRuntime())
    {
        DebugStringToFile("Thread is not attached to scripting runtime", 0, "", __LINE__,
                          kLogModeError | kLogModeDontExtractStacktrace);
        return;
    }
    MonoClass* klass = mono_object_get_class(object);
    MonoMethod* constructor = nullptr;
    void* iterator = nullptr;
    while (MonoMethod* method = mono_class_get_methods(klass, &iterator))
    {
        MonoMethodSignature* signature = mono_method_signature(method);
        if (signature == nullptr)
        {
            ErrorString(Format("Error looking up signature for method %s.%s", mono_class_get_name(klass),
                               mono_method_get_name(method))
                            .c_str());
            continue;
        }
        if (strcmp(mono_method_get_name(method), ".ctor") == 0 && mono_signature_get_param_count(signature) == 0)
        {
            constructor = method;
            break;
        }
    }
    if (constructor == nullptr)
        return;
    MonoObject* thrown = nullptr;
    mono_runtime_invoke(constructor, object, nullptr, &thrown);
    if (exception != nullptr)
        *exception = thrown;
}

void scripting_object_invoke_default_constructor(MonoObject* object, MonoObject** exception)
{
    mono_runtime_object_init_exception(object, exception);
}

MonoObject* scripting_object_new_and_invoke_default_constructor(MonoClass* klass, MonoObject** exception)
{
    MonoObject* object = scripting_object_new(klass);
    mono_runtime_object_init_exception(object, exception);
    return object;
}

MonoObject* scripting_tavlo_engine_object_new(MonoClass* klass, Object* native)
{
    MonoObject* created = scripting_object_new(klass);
    if (created == nullptr)
        return nullptr;
    // Another thread may have bound its own wrapper meanwhile: the object keeps one wrapper, and
    // every caller gets that one.
    return Scripting::ConnectScriptingWrapperToObject(created, native);
}

MonoObject* scripting_tavlo_engine_object_new_and_invoke_default_constructor(MonoClass* klass, Object* native,
                                                                             MonoObject** exception)
{
    if (exception != nullptr)
        *exception = nullptr;
    MonoObject* created = scripting_object_new(klass);
    if (created == nullptr)
        return nullptr;
    MonoObject* bound = Scripting::ConnectScriptingWrapperToObject(created, native);
    // Only the wrapper made here is constructed; one bound earlier already was.
    if (bound == created)
        mono_runtime_object_init_exception(created, exception);
    return bound;
}

void scripting_object_init(MonoObject* object)
{
    mono_runtime_object_init(object);
}

MonoClass* scripting_object_get_class(MonoObject* object)
{
    return object != nullptr ? mono_object_get_class(object) : nullptr;
}

uint32_t scripting_object_get_size(MonoObject* object)
{
    return mono_object_get_size(object);
}

MonoObject* scripting_value_box(MonoClass* klass, void* value)
{
    return mono_value_box(mono_domain_get(), klass, value);
}

void* scripting_object_unbox(MonoObject* object)
{
    return mono_object_unbox(object);
}

MonoArray* scripting_cast_object_to_array(MonoObject* object)
{
    return reinterpret_cast<MonoArray*>(object);
}

void mono_runtime_object_init_log_exception(MonoObject* object)
{
    if (object == nullptr)
        return;
    MonoObject* exception = nullptr;
    mono_runtime_object_init_exception(object, &exception);
    if (exception != nullptr)
        Scripting::LogException(exception, 0);
}

void Scripting::RuntimeObjectInitLogException(MonoObject* object)
{
    mono_runtime_object_init_log_exception(object);
}

MonoObject* Scripting::ScriptingObjectNULL(MonoClass*)
{
    return nullptr;
}

MonoObject* Scripting::ScriptingObjectNULL(MonoClass*, const char*)
{
    return nullptr;
}

MonoObject* CreateBoxedObjectFromPrimitive(bool value)
{
    // A managed boolean is one byte.
    uint8_t byte = value ? 1 : 0;
    return mono_value_box(mono_domain_get(), mono_get_boolean_class(), &byte);
}

MonoObject* CreateBoxedObjectFromPrimitive(int value)
{
    return mono_value_box(mono_domain_get(), mono_get_int32_class(), &value);
}

MonoObject* CreateBoxedObjectFromPrimitive(unsigned value)
{
    MonoClass* uint32Class = mono_class_from_name(mono_get_corlib(), "System", "UInt32");
    return mono_value_box(mono_domain_get(), uint32Class, &value);
}

bool MonoObjectToBool(MonoObject* object)
{
    if (object == nullptr || mono_type_get_type(mono_class_get_type(mono_object_get_class(object))) != kTypeBoolean)
        return false;
    return *static_cast<const uint8_t*>(mono_object_unbox(object)) != 0;
}

int MonoObjectToInt(MonoObject* object)
{
    if (object == nullptr || mono_type_get_type(mono_class_get_type(mono_object_get_class(object))) != kTypeInt32)
        return -1;
    return *static_cast<const int32_t*>(mono_object_unbox(object));
}

MonoMethod* mono_reflection_method_get_method(MonoReflectionMethod* methodObject)
{
    return tavlo_mono_reflection_method_get_method(methodObject);
}

MonoReflectionType* mono_class_get_object(MonoClass* klass)
{
    return reinterpret_cast<MonoReflectionType*>(scripting_class_get_object(klass));
}

MonoClass* mono_type_get_class_or_element_class(MonoType* type)
{
    return mono_type_get_class(type);
}

// ---------------------------------------------------------------------------------------------------
// Arrays

MonoArray* scripting_array_new(MonoClass* elementClass, int, uint64_t length)
{
    return mono_array_new(mono_domain_get(), elementClass, uint32_t(length));
}

MonoArray* scripting_array_new_2d(MonoClass* elementClass, int, uint64_t length0, uint64_t length1)
{
    uintptr_t lengths[] = {uint32_t(length0), uint32_t(length1)};
    return mono_array_new_full(mono_domain_get(), mono_array_class_get(elementClass, 2), lengths, nullptr);
}

MonoArray* scripting_array_new_3d(MonoClass* elementClass, int, uint64_t length0, uint64_t length1, uint64_t length2)
{
    uintptr_t lengths[] = {uint32_t(length0), uint32_t(length1), uint32_t(length2)};
    return mono_array_new_full(mono_domain_get(), mono_array_class_get(elementClass, 3), lengths, nullptr);
}

MonoClass* scripting_array_class_get(MonoClass* elementClass, int rank)
{
    return mono_array_class_get(elementClass, uint32_t(rank));
}

int scripting_array_element_size(MonoClass* arrayClass)
{
    return mono_array_element_size(arrayClass);
}

int scripting_class_array_element_size(MonoClass* klass)
{
    return mono_class_array_element_size(klass);
}

// ---------------------------------------------------------------------------------------------------
// Fields and types

int32_t scripting_field_get_offset(MonoClassField* field)
{
    return int32_t(mono_field_get_offset(field));
}

const char* scripting_field_get_name(MonoClassField* field)
{
    return mono_field_get_name(field);
}

MonoType* scripting_field_get_type(MonoClassField* field)
{
    return mono_field_get_type(field);
}

MonoClass* scripting_field_get_parent(MonoClassField* field)
{
    return mono_field_get_parent(field);
}

uint32_t scripting_field_get_flags(MonoClassField* field)
{
    return mono_field_get_flags(field);
}

bool scripting_field_has_attribute(MonoClass* klass, MonoClassField* field, MonoClass* attributeClass)
{
    if (klass == nullptr || field == nullptr || attributeClass == nullptr)
        return false;
    return HasAttribute(mono_custom_attrs_from_field(klass, field), attributeClass);
}

MonoClass* FieldTypeOf(MonoClassField* field)
{
    return mono_class_from_mono_type(mono_field_get_type(field));
}

bool IsMonoFieldPrivate(uint32_t flags)
{
    return (flags & kFieldAccessMask) == kFieldPrivate;
}

bool IsMonoFieldProtected(uint32_t flags)
{
    return (flags & kFieldAccessMask) == kFieldFamily;
}

bool IsMonoFieldPublic(uint32_t flags)
{
    return (flags & kFieldAccessMask) == kFieldPublic;
}

bool Scripting::IsFieldFlagsPublic(uint32_t flags)
{
    return IsMonoFieldPublic(flags);
}

int scripting_type_get_type(MonoType* type)
{
    return mono_type_get_type(type);
}

char* scripting_type_get_name(MonoType* type)
{
    return mono_type_get_name(type);
}

MonoClass* scripting_type_get_class_or_element_class(MonoType* type)
{
    return mono_type_get_class(type);
}

MonoClass* scripting_class_from_type(MonoType* type)
{
    return mono_class_from_mono_type(type);
}

bool Scripting::IsSystemCollectionsGenericList(MonoClass* klass)
{
    return klass != nullptr && strcmp(mono_class_get_name(klass), "List`1") == 0 &&
           mono_class_get_image(klass) == mono_get_corlib();
}

MonoClassField* Scripting::BackingArrayFieldForListOfT(MonoClass* klass)
{
    if (!IsSystemCollectionsGenericList(klass))
        return nullptr;
    void* iterator = nullptr;
    mono_class_get_fields(klass, &iterator);
    return mono_class_get_fields(klass, &iterator);
}

std::string Scripting::ErrorMessageForUnsupportedEnumField(MonoClassField* field)
{
    char* typeName = mono_type_get_name(mono_field_get_type(field));
    std::string message =
        Format("Unsupported enum type '%s' used for field '%s' in class '%s'", typeName != nullptr ? typeName : "",
               mono_field_get_name(field), mono_class_get_name(mono_field_get_parent(field)));
    g_free(typeName);
    return message;
}

GeneralMonoObject GetOrCreateObjectStoredInField(MonoClassField* field, const GeneralMonoObject& owner,
                                                 bool storeCreated)
{
    GeneralMonoObject result;
    if (owner.data == nullptr)
        return result;
    MonoObject** slot = reinterpret_cast<MonoObject**>(owner.FieldAddress(scripting_field_get_offset(field)));
    MonoClass* klass = FieldTypeOf(field);
    MonoObject* stored = *slot;
    if (stored == nullptr)
    {
        stored = scripting_object_new(klass);
        mono_runtime_object_init_log_exception(stored);
        if (storeCreated && stored != nullptr)
            mono_gc_wbarrier_generic_store(slot, stored);
    }
    result.data = stored;
    result.klass = klass;
    return result;
}

// ---------------------------------------------------------------------------------------------------
// Collection, domain, threads

void scripting_gc_wbarrier_generic_store(void* slot, MonoObject* value)
{
    mono_gc_wbarrier_generic_store(slot, value);
}

void Scripting::SetScriptingArrayObjectElementImpl(MonoArray* array, int index, MonoObject* value)
{
    mono_gc_wbarrier_generic_store(GetScriptingArrayObjectElementImpl(array, index), value);
}

void scripting_gc_collect(int generation)
{
    mono_gc_collect(generation);
}

void scripting_gc_collect_unsafe(int generation)
{
    mono_gc_collect(generation);
}

int scripting_gc_maxgeneration()
{
    return mono_gc_max_generation();
}

int64_t scripting_gc_get_used_size()
{
    return mono_gc_get_used_size();
}

int64_t scripting_gc_get_heap_size()
{
    return mono_gc_get_heap_size();
}

MonoDomain* scripting_domain_get()
{
    return mono_domain_get();
}

MonoDomain* scripting_root_domain_get()
{
    return mono_get_root_domain();
}

MonoThread* scripting_thread_current()
{
    return mono_thread_current();
}

MonoThread* scripting_thread_attach(MonoDomain* domain)
{
    return mono_thread_attach(domain);
}

void scripting_thread_detach(MonoThread* thread)
{
    mono_thread_detach(thread);
    ForgetStaticCallThreadAttachment();
}

bool scripting_is_debugger_attached()
{
    return mono_is_debugger_attached() != 0;
}

uint32_t MonoDomainGetUniqueId()
{
    return s_DomainUniqueId;
}

void MonoDomainIncrementUniqueId()
{
    ++s_DomainUniqueId;
}

MonoLivenessState* scripting_liveness_calculation_begin(MonoClass* filterClass, uint32_t maxCount,
                                                        MonoLivenessRegisterCallback callback, void* userData,
                                                        MonoLivenessWorldCallback onWorldStarted,
                                                        MonoLivenessWorldCallback onWorldStopped)
{
    return mono_tavlo_liveness_calculation_begin(filterClass, maxCount, callback, userData, onWorldStarted,
                                                 onWorldStopped);
}

void scripting_liveness_calculation_from_root(MonoObject* root, MonoLivenessState* state)
{
    mono_tavlo_liveness_calculation_from_root(root, state);
}

void scripting_liveness_calculation_from_statics(MonoLivenessState* state)
{
    mono_tavlo_liveness_calculation_from_statics(state);
}

void scripting_liveness_calculation_end(MonoLivenessState* state)
{
    mono_tavlo_liveness_calculation_end(state);
}
