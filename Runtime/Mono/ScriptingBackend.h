#pragma once
// The engine's thin layer over the managed runtime: classes, methods, fields, types, objects,
// arrays, GC handles, threads and liveness, with engine-friendly results and the engine's own rules
// (method search by name, default constructors, where an embedded value's field lives). Every call
// needs the runtime started and the calling thread attached; none raises or throws: absence is null,
// "none", false, 0 or -1.
#include <cstdint>
#include <string>
#include <vector>

#include "Runtime/Mono/MonoTypes.h"
#include "Runtime/Mono/ScriptingHandles.h"

class Object;
namespace Tavlo
{
class Type;
}

// A method plus whether its signature takes 'this'; method null means "none".
struct ScriptingMethodMono
{
    MonoMethod* method = nullptr;
    bool isInstance = false;
};

namespace ScriptingMethodFiltering
{
enum MethodSearchFilter
{
    kAnyMethod = 0,
    kInstanceMethodsOnly = 1,
    kStaticMethodsOnly = 2,
    kMethodsWithoutArgumentsOnly = 4,
    kDontSearchBaseClasses = 8
};
// True when the filter uses any of the signature bits 1, 2 and 4.
bool FilterOnSignature(int filter);
bool MethodDescriptionMatchesSearchFilter(int filter, bool isInstance, int argumentCount);
} // namespace ScriptingMethodFiltering

// Where a managed value lives: a managed object, or a value embedded in other memory.
struct GeneralMonoObject
{
    bool isManagedObject = true;
    void* data = nullptr;
    MonoClass* klass = nullptr;
    int32_t dataOffset = -1;

    // The address of a field at runtime offset 'offset' (which counts the 16-byte object header).
    char* FieldAddress(int32_t offset) const
    {
        return isManagedObject ? static_cast<char*>(data) + offset
                               : static_cast<char*>(data) + dataOffset + offset - kObjectHeaderSize;
    }
    enum : int32_t
    {
        kObjectHeaderSize = 16
    };
};

// Layout of managed memory the layer relies on (64-bit runtime).
enum : int32_t
{
    kScriptingObjectHeaderSize = 16,
    kScriptingArrayLengthOffset = 24,
    kScriptingArrayDataOffset = 32
};

// ---- classes
MonoClass* scripting_class_from_name(MonoImage* image, const char* nameSpace, const char* name);
// Through the runtime manager: "mscorlib.dll" or a loaded script assembly.
MonoClass* scripting_class_from_fullname(const char* assemblyName, const char* nameSpace, const char* name);
const char* scripting_class_get_name(MonoClass* klass);
const char* scripting_class_get_namespace(MonoClass* klass);
const char* scripting_class_get_assemblyname(MonoClass* klass);
MonoImage* scripting_class_get_image(MonoClass* klass);
MonoType* scripting_class_get_type(MonoClass* klass);
MonoClass* scripting_class_get_parent(MonoClass* klass);
MonoClass* scripting_class_get_declaring_type(MonoClass* klass);
bool scripting_class_is_valuetype(MonoClass* klass);
bool scripting_class_is_enum(MonoClass* klass);
bool scripting_class_is_generic(MonoClass* klass);
bool scripting_class_is_inflated(MonoClass* klass);
bool scripting_class_is_abstract(MonoClass* klass);
bool scripting_class_is_interface(MonoClass* klass);
// Interfaces count.
bool scripting_class_is_subclass_of(MonoClass* klass, MonoClass* base);
// Interfaces do not count.
bool scripting_class_has_parent(MonoClass* klass, MonoClass* base);
int scripting_class_instance_size(MonoClass* klass);
uint32_t scripting_class_get_flags(MonoClass* klass);
MonoType* scripting_class_enum_basetype(MonoClass* klass);
// Methods the class itself declares, in the runtime's order; one whose signature cannot be loaded
// is left out and its loader error logged.
void scripting_class_get_methods(MonoClass* klass, std::vector<ScriptingMethodMono>& result);
void scripting_class_get_fields(MonoClass* klass, std::vector<MonoClassField*>& result);
void scripting_class_get_nested_types(MonoClass* klass, std::vector<MonoClass*>& result);
MonoClassField* scripting_class_get_field_from_name(MonoClass* klass, const char* name);
ScriptingMethodMono scripting_class_get_method_from_name(MonoClass* klass, const char* name, int argCount);
// Exact name, argCount -1 for any, generic definitions skipped, first match wins, parents next
// unless kDontSearchBaseClasses.
ScriptingMethodMono scripting_class_get_method_from_name_filter(MonoClass* klass, const char* name, int argCount,
                                                                int filter);
bool scripting_class_has_attribute(MonoClass* klass, MonoClass* attributeClass);
MonoObject* scripting_class_get_object(MonoClass* klass);
MonoObject* scripting_class_get_system_type_object(MonoClass* klass);
MonoClass* scripting_class_from_systemtypeinstance(MonoObject* typeObject);
void scripting_class_set_tavloclassinformation(MonoClass* klass, const Tavlo::Type* type);
// The native type stored by the call above (null when none), read through the runtime's user-data
// offset when it is known.
const Tavlo::Type* scripting_class_get_tavloclassinformation(MonoClass* klass);
const Tavlo::Type* scripting_get_tavloclassinformation_from_systemtypeinstance(MonoObject* typeObject);
MonoImage* scripting_get_corlib();

// ---- methods
ScriptingMethodMono scripting_produce_method_from_backend(MonoMethod* method);
bool scripting_method_is_instance(const ScriptingMethodMono& method);
const char* scripting_method_get_name(const ScriptingMethodMono& method);
MonoClass* scripting_method_get_class(const ScriptingMethodMono& method);
int scripting_method_get_argument_count(const ScriptingMethodMono& method);
MonoType* scripting_method_get_returntype(const ScriptingMethodMono& method);
MonoType* scripting_method_get_nth_argumenttype(const ScriptingMethodMono& method, int n);
bool scripting_method_has_attribute(const ScriptingMethodMono& method, MonoClass* attributeClass);
ScriptingMethodMono scripting_object_get_virtual_method(MonoObject* object, const ScriptingMethodMono& method);
// Arguments in the runtime's format; the thrown exception goes to *exception and the result is null.
MonoObject* scripting_method_invoke(const ScriptingMethodMono& method, MonoObject* target, void** arguments,
                                    MonoObject** exception, bool convertArguments = true);
// A native entry into the method for calls too frequent for scripting_method_invoke, which looks up
// and packs per call: it takes the method's parameters as native values (an instance method's object
// first) and then a MonoObject** that receives what the method threw. Null for a null method or one
// of a value type (whose instance methods want a boxed receiver).
void* scripting_method_get_unmanaged_thunk(const ScriptingMethodMono& method);

// ---- objects
MonoObject* scripting_object_new(MonoClass* klass);
MonoObject* scripting_object_new_and_invoke_default_constructor(MonoClass* klass, MonoObject** exception);
void scripting_object_invoke_default_constructor(MonoObject* object, MonoObject** exception);
// A wrapper bound to native; when another wrapper was bound to it first, that one is returned.
MonoObject* scripting_tavlo_engine_object_new(MonoClass* klass, Object* native);
MonoObject* scripting_tavlo_engine_object_new_and_invoke_default_constructor(MonoClass* klass, Object* native,
                                                                             MonoObject** exception);
void scripting_object_init(MonoObject* object);
MonoClass* scripting_object_get_class(MonoObject* object);
uint32_t scripting_object_get_size(MonoObject* object);
MonoObject* scripting_value_box(MonoClass* klass, void* value);
void* scripting_object_unbox(MonoObject* object);
MonoArray* scripting_cast_object_to_array(MonoObject* object);
void mono_runtime_object_init_exception(MonoObject* object, MonoObject** exception);
void mono_runtime_object_init_log_exception(MonoObject* object);
MonoObject* CreateBoxedObjectFromPrimitive(bool value);
MonoObject* CreateBoxedObjectFromPrimitive(int value);
MonoObject* CreateBoxedObjectFromPrimitive(unsigned value);
bool MonoObjectToBool(MonoObject* object);
int MonoObjectToInt(MonoObject* object);
MonoMethod* mono_reflection_method_get_method(MonoReflectionMethod* methodObject);
MonoClass* mono_type_get_class_or_element_class(MonoType* type);
MonoReflectionType* mono_class_get_object(MonoClass* klass);

namespace Scripting
{
// The null object reference (the class and text are not used).
MonoObject* ScriptingObjectNULL(MonoClass* klass);
MonoObject* ScriptingObjectNULL(MonoClass* klass, const char* text);
void RuntimeObjectInitLogException(MonoObject* object);
} // namespace Scripting

// ---- arrays
MonoArray* scripting_array_new(MonoClass* elementClass, int elementSize, uint64_t length);
MonoArray* scripting_array_new_2d(MonoClass* elementClass, int elementSize, uint64_t length0, uint64_t length1);
MonoArray* scripting_array_new_3d(MonoClass* elementClass, int elementSize, uint64_t length0, uint64_t length1,
                                  uint64_t length2);
MonoClass* scripting_array_class_get(MonoClass* elementClass, int rank);
int scripting_array_element_size(MonoClass* arrayClass);
int scripting_class_array_element_size(MonoClass* klass);
inline void* scripting_array_element_ptr(MonoArray* array, int64_t index, int elementSize)
{
    return reinterpret_cast<char*>(array) + kScriptingArrayDataOffset + index * elementSize;
}
inline uint32_t scripting_array_length(MonoArray* array)
{
    return *reinterpret_cast<const uint32_t*>(reinterpret_cast<const char*>(array) + kScriptingArrayLengthOffset);
}
inline uint32_t scripting_array_length_safe(MonoArray* array)
{
    return array != nullptr ? scripting_array_length(array) : 0;
}

namespace Scripting
{
inline MonoObject** GetScriptingArrayObjectElementImpl(MonoArray* array, int index)
{
    return static_cast<MonoObject**>(scripting_array_element_ptr(array, index, sizeof(void*)));
}
inline MonoObject** GetScriptingArrayObjectStartImpl(MonoArray* array)
{
    return GetScriptingArrayObjectElementImpl(array, 0);
}
inline MonoObject* GetScriptingArrayObjectElementNoRefImpl(MonoArray* array, int index)
{
    return *GetScriptingArrayObjectElementImpl(array, index);
}
// Through the collector's write barrier: an array in the old generation that comes to hold a young
// object must be remembered, or a nursery collection moves the object and leaves the slot stale.
void SetScriptingArrayObjectElementImpl(MonoArray* array, int index, MonoObject* value);
// Strings and System.Type objects are references like any other.
inline MonoString** GetScriptingArrayStringElementImpl(MonoArray* array, int index)
{
    return reinterpret_cast<MonoString**>(GetScriptingArrayObjectElementImpl(array, index));
}
inline MonoString** GetScriptingArrayStringStartImpl(MonoArray* array)
{
    return GetScriptingArrayStringElementImpl(array, 0);
}
inline MonoString* GetScriptingArrayStringElementNoRefImpl(MonoArray* array, int index)
{
    return *GetScriptingArrayStringElementImpl(array, index);
}
inline MonoObject* GetScriptingArrayTypeElementNoRefImpl(MonoArray* array, int index)
{
    return GetScriptingArrayObjectElementNoRefImpl(array, index);
}
inline void SetScriptingArrayStringElementImpl(MonoArray* array, int index, MonoString* value)
{
    SetScriptingArrayObjectElementImpl(array, index, reinterpret_cast<MonoObject*>(value));
}
inline void SetScriptingArrayTypeElementImpl(MonoArray* array, int index, MonoObject* value)
{
    SetScriptingArrayObjectElementImpl(array, index, value);
}
} // namespace Scripting

// ---- fields and types
int32_t scripting_field_get_offset(MonoClassField* field);
const char* scripting_field_get_name(MonoClassField* field);
MonoType* scripting_field_get_type(MonoClassField* field);
MonoClass* scripting_field_get_parent(MonoClassField* field);
uint32_t scripting_field_get_flags(MonoClassField* field);
bool scripting_field_has_attribute(MonoClass* klass, MonoClassField* field, MonoClass* attributeClass);
MonoClass* FieldTypeOf(MonoClassField* field);
bool IsMonoFieldPrivate(uint32_t flags);
bool IsMonoFieldProtected(uint32_t flags);
bool IsMonoFieldPublic(uint32_t flags);
int scripting_type_get_type(MonoType* type);
// Allocated by the runtime: release with g_free.
char* scripting_type_get_name(MonoType* type);
MonoClass* scripting_type_get_class_or_element_class(MonoType* type);
MonoClass* scripting_class_from_type(MonoType* type);

namespace Scripting
{
bool IsFieldFlagsPublic(uint32_t flags);
// "List`1" from the core library.
bool IsSystemCollectionsGenericList(MonoClass* klass);
// The list's item array: the second field the runtime lists for it; null for any other class.
MonoClassField* BackingArrayFieldForListOfT(MonoClass* klass);
std::string ErrorMessageForUnsupportedEnumField(MonoClassField* field);
} // namespace Scripting
// The object held in the field of owner; when it is null a new one is made (default constructor
// run, exception logged) and stored when storeCreated is true.
GeneralMonoObject GetOrCreateObjectStoredInField(MonoClassField* field, const GeneralMonoObject& owner,
                                                 bool storeCreated);

// ---- collection
void scripting_gc_collect(int generation);
// Stores value into a reference slot of managed memory (a field or an array element) through the
// collector's write barrier.
void scripting_gc_wbarrier_generic_store(void* slot, MonoObject* value);
void scripting_gc_collect_unsafe(int generation);
int scripting_gc_maxgeneration();
int64_t scripting_gc_get_used_size();
int64_t scripting_gc_get_heap_size();

// ---- domain, threads, debugger
MonoDomain* scripting_domain_get();
// The runtime's root domain, the one scripts run in; also on a thread not attached yet.
MonoDomain* scripting_root_domain_get();
MonoThread* scripting_thread_current();
MonoThread* scripting_thread_attach(MonoDomain* domain);
void scripting_thread_detach(MonoThread* thread);
bool scripting_is_debugger_attached();
// A process-wide counter, main thread only.
uint32_t MonoDomainGetUniqueId();
void MonoDomainIncrementUniqueId();

// ---- liveness of managed references, for the collection of unreferenced assets
MonoLivenessState* scripting_liveness_calculation_begin(MonoClass* filterClass, uint32_t maxCount,
                                                        MonoLivenessRegisterCallback callback, void* userData,
                                                        MonoLivenessWorldCallback onWorldStarted,
                                                        MonoLivenessWorldCallback onWorldStopped);
void scripting_liveness_calculation_from_root(MonoObject* root, MonoLivenessState* state);
void scripting_liveness_calculation_from_statics(MonoLivenessState* state);
void scripting_liveness_calculation_end(MonoLivenessState* state);
