#include "Runtime/Mono/ScriptingList.h"

#include <cstring>

#include "Runtime/Mono/MonoLibrary.h"
#include "Runtime/Mono/ScriptingBackend.h"
#include "Runtime/Objects/GlobalCallbacks.h"

namespace
{
struct ListFields
{
    MonoClassField* items = nullptr;
    MonoClassField* size = nullptr;
    MonoClassField* version = nullptr;
    // The fields' offsets in the object, asked of the runtime once per class (a fill reads all
    // three twice: the runtime's answer cost more than the copy of a short list).
    int32_t itemsOffset = 0;
    int32_t sizeOffset = 0;
    int32_t versionOffset = 0;
    // The bytes of one element of the list's items array: a fill or read of records of another
    // size (a script's list of another element type) would run past the array.
    int32_t elementSize = 0;
};

// The fields of the list class filled last: a fill and its finish, and repeated fills of one kind
// of list, look the fields up once. Forgotten when the assemblies reload (the classes are new).
MonoClass* s_CachedClass = nullptr;
ListFields s_CachedFields;

void ForgetCachedFields()
{
    s_CachedClass = nullptr;
    s_CachedFields = ListFields();
}

ListFields FieldsOf(MonoObject* list)
{
    MonoClass* klass = list != nullptr ? scripting_object_get_class(list) : nullptr;
    if (klass == nullptr)
        return ListFields();
    if (klass == s_CachedClass)
        return s_CachedFields;
    ListFields fields;
    fields.items = Scripting::BackingArrayFieldForListOfT(klass);
    if (fields.items == nullptr)
        return fields;
    fields.size = scripting_class_get_field_from_name(klass, "_size");
    fields.version = scripting_class_get_field_from_name(klass, "_version");
    fields.itemsOffset = scripting_field_get_offset(fields.items);
    fields.sizeOffset = fields.size != nullptr ? scripting_field_get_offset(fields.size) : 0;
    fields.versionOffset = fields.version != nullptr ? scripting_field_get_offset(fields.version) : 0;
    MonoClass* elementClass = mono_class_get_element_class(FieldTypeOf(fields.items));
    fields.elementSize = elementClass != nullptr ? scripting_class_array_element_size(elementClass) : 0;
    if (!GlobalCallbacks::Get().didReloadMonoDomain.IsRegistered(&ForgetCachedFields))
        GlobalCallbacks::Get().didReloadMonoDomain.Register(&ForgetCachedFields);
    s_CachedClass = klass;
    s_CachedFields = fields;
    return fields;
}

template<class T>
T* FieldAddress(MonoObject* object, int32_t offset)
{
    return reinterpret_cast<T*>(reinterpret_cast<char*>(object) + offset);
}
} // namespace

namespace
{
MonoArray* PrepareFill(MonoObject* list, const ListFields& fields, int elementSize, int count)
{
    if (fields.items == nullptr || fields.size == nullptr || fields.version == nullptr || count < 0 ||
        fields.elementSize != elementSize)
        return nullptr;
    MonoArray** items = FieldAddress<MonoArray*>(list, fields.itemsOffset);
    if (*items != nullptr && scripting_array_length(*items) >= uint32_t(count))
        return *items;
    MonoClass* elementClass = mono_class_get_element_class(FieldTypeOf(fields.items));
    MonoArray* array = scripting_array_new(elementClass, elementSize, uint64_t(count));
    mono_gc_wbarrier_generic_store(items, reinterpret_cast<MonoObject*>(array));
    return array;
}

void FinishFill(MonoObject* list, const ListFields& fields, int count, bool referenceElements)
{
    if (fields.items == nullptr || fields.size == nullptr || fields.version == nullptr)
        return;
    MonoArray* items = *FieldAddress<MonoArray*>(list, fields.itemsOffset);
    if (referenceElements && items != nullptr)
    {
        for (uint32_t i = uint32_t(count > 0 ? count : 0); i < scripting_array_length(items); ++i)
            mono_gc_wbarrier_generic_store(Scripting::GetScriptingArrayObjectElementImpl(items, int(i)), nullptr);
    }
    *FieldAddress<int32_t>(list, fields.sizeOffset) = count;
    *FieldAddress<int32_t>(list, fields.versionOffset) += 1;
}
} // namespace

MonoArray* Scripting::PrepareListForFill(MonoObject* list, int elementSize, int count)
{
    return PrepareFill(list, FieldsOf(list), elementSize, count);
}

void Scripting::FinishListFill(MonoObject* list, int count, bool referenceElements)
{
    FinishFill(list, FieldsOf(list), count, referenceElements);
}

void Scripting::CopyIntoList(MonoObject* list, int elementSize, const void* data, int count)
{
    // The list's fields are looked up once for the whole fill (the class query enters the
    // runtime).
    const ListFields fields = FieldsOf(list);
    if (data == nullptr)
        count = 0;
    MonoArray* items = PrepareFill(list, fields, elementSize, count);
    if (items == nullptr)
        return;
    if (count > 0)
        memcpy(scripting_array_element_ptr(items, 0, elementSize), data, size_t(count) * size_t(elementSize));
    FinishFill(list, fields, count, false);
}

bool Scripting::GetListItems(MonoObject* list, MonoArray*& items, int& count)
{
    items = nullptr;
    count = 0;
    const ListFields fields = FieldsOf(list);
    if (fields.items == nullptr || fields.size == nullptr)
        return false;
    items = *FieldAddress<MonoArray*>(list, fields.itemsOffset);
    const int32_t size = *FieldAddress<int32_t>(list, fields.sizeOffset);
    const uint32_t length = items != nullptr ? scripting_array_length(items) : 0u;
    count = size <= 0 ? 0 : int(uint32_t(size) < length ? uint32_t(size) : length);
    return true;
}

bool Scripting::GetListItemsOfSize(MonoObject* list, int elementSize, MonoArray*& items, int& count)
{
    if (FieldsOf(list).elementSize != elementSize)
    {
        items = nullptr;
        count = 0;
        return false;
    }
    return GetListItems(list, items, count);
}

bool Scripting::SetListCount(MonoObject* list, int count)
{
    const ListFields fields = FieldsOf(list);
    if (fields.items == nullptr || fields.size == nullptr)
        return false;
    MonoArray* items = *FieldAddress<MonoArray*>(list, fields.itemsOffset);
    const uint32_t length = items != nullptr ? scripting_array_length(items) : 0u;
    *FieldAddress<int32_t>(list, fields.sizeOffset) =
        count <= 0 ? 0 : int32_t(uint32_t(count) < length ? uint32_t(count) : length);
    return true;
}
