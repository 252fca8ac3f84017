/*
 * Decides which fields of a managed class take part in serialization, and reads or replaces the
 * array behind an array or list field. ShouldTransferField runs its refusals first and its
 * visibility tests last; the builder's depthLimitReported flag is shared across calls so that one
 * build logs one warning. Collection access has two steps: LinearCollectionLayoutOf looks up
 * classes and offsets, then LinearCollectionField applies them to one container. A layout once
 * found can therefore serve further containers with the same field.
 */
#include "Runtime/Mono/Serialization/TransferField.h"

#include <string.h>

#include <string>

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Strings/StringFormat.h"
#include "Runtime/Core/Threads/Thread.h"
#include "Runtime/Mono/CoreScriptingClasses.h"
#include "Runtime/Mono/MonoLibrary.h"
#include "Runtime/Objects/BaseObject.h"
#include "Runtime/Objects/ComponentAddition.h"

namespace
{
enum
{
    // The three field values are masks and together make 0xB0: a public read-only field with flags
    // 0x26 leaves 0x20 and is refused. The type codes after them are compared whole.
    kFieldStatic = 0x10,
    kFieldInitOnly = 0x20,
    kFieldNotSerialized = 0x80,
    kTypeClass = 18,
    kTypeGenericInstance = 21,
    kTypeArray = 29
};

bool IsCorlibClassNamed(MonoClass* klass, const char* name)
{
    // The namespace is not compared; the image comparison is what keeps a script's own class of
    // the same name from matching. A null class fails before its name is asked for.
    return klass != nullptr && strcmp(scripting_class_get_name(klass), name) == 0 &&
           scripting_class_get_image(klass) == scripting_get_corlib();
}

bool IsDictionary(MonoClass* klass)
{
    return IsCorlibClassNamed(klass, "Dictionary`2");
}

// The class or a base class, stopping before System.Object and the engine base classes, is a dictionary.
bool DerivesFromDictionary(MonoClass* klass, const CoreScriptingClasses& core)
{
    MonoClass* systemObject = mono_get_object_class();
    for (MonoClass* current = klass; current != nullptr; current = scripting_class_get_parent(current))
    {
        if (current == systemObject || current == core.object || current == core.scriptableObject ||
            current == core.monoBehaviour)
            return false;
        if (IsDictionary(current))
            return true;
    }
    return false;
}

std::string DescribeField(MonoClassField* field)
{
    MonoClass* declaring = scripting_field_get_parent(field);
    const char* nameSpace = scripting_class_get_namespace(declaring);
    // A class outside any namespace gives "Player.health", one inside gives "Game::Player.health".
    if (nameSpace != nullptr && nameSpace[0] != '\0')
        return Format("%s::%s.%s", nameSpace, scripting_class_get_name(declaring), scripting_field_get_name(field));
    return Format("%s.%s", scripting_class_get_name(declaring), scripting_field_get_name(field));
}

void ReportDepthLimit(const TransferField_Info& info)
{
    std::string hierarchy;
    // The walk goes from the refused field outwards through its parents, so numbers count down: a
    // field at depth 8 is printed as 8, the field that holds it as 7.
    int number = info.depth;
    for (const TransferField_Info* link = &info; link != nullptr; link = link->parent)
        hierarchy += Format("%i: %s\n", number--, DescribeField(link->field).c_str());
    int instanceID = 0;
    ComponentScripting* scripting = GetComponentScripting();
    // The script lookup is made on the main thread alone. On another thread, or when no script
    // matches the declaring class, the warning is logged with instance ID 0.
    if (scripting != nullptr && Thread::CurrentThreadIsMainThread())
    {
        MonoClass* declaring = scripting_field_get_parent(info.field);
        if (Object* script = scripting->FindRuntimeScript(reinterpret_cast<ScriptingClassPtr>(declaring)))
            instanceID = script->GetInstanceID();
    }
    // Depth 8 is the first one refused, so the message names 7, the deepest still followed.
    const std::string message = Format(
        "Serialization depth limit %i exceeded at '%s'. There may be an object composition cycle in one or more of "
        "your serialized classes.\n\nSerialization hierarchy:\n%s",
        kSerializationDepthLimit - 1, DescribeField(info.field).c_str(), hierarchy.c_str());
    DebugStringToFile(message.c_str(), 0, "", __LINE__, kLogModeScriptingWarning, instanceID);
}
} // namespace

bool IsLinearCollection(MonoClass* klass)
{
    if (klass == nullptr)
        return false;
    // Arrays of several dimensions carry another type code and so are not linear collections.
    return scripting_type_get_type(scripting_class_get_type(klass)) == kTypeArray ||
           Scripting::IsSystemCollectionsGenericList(klass);
}

bool ShouldTransferField(SerializationCommandQueueBuilder& builder, MonoClass* klass, int depth,
                         TransferField_Info& info, const CoreScriptingClasses& core)
{
    info.metaFlags = 0;
    if ((info.fieldFlags & (kFieldStatic | kFieldInitOnly | kFieldNotSerialized)) != 0)
        return false;
    if (info.typeCode == kTypeGenericInstance && IsDictionary(info.fieldClass))
        return false;
    if (info.typeCode == kTypeClass)
    {
        // A class declared as deriving from Dictionary<string, int> has the plain class code,
        // which the generic-instance test above lets through, so its base classes are searched
        // too.
        if (DerivesFromDictionary(info.fieldClass, core))
            return false;
        // Delegate types all derive from System.MulticastDelegate, so this one test refuses every
        // callback or event field.
        MonoClass* multicast = mono_class_from_name(scripting_get_corlib(), "System", "MulticastDelegate");
        if (scripting_class_has_parent(info.fieldClass, multicast))
            return false;
        // A plain class holding a field of its own type would nest without end. Classes derived
        // from core.object may do so, as in a component that points to another of its kind.
        if (info.fieldClass == klass && !scripting_class_has_parent(klass, core.object))
            return false;
    }
    // Only the kinds that can lead deeper are cut off here; an int or a string at depth 8 still
    // goes on to the tests below.
    if (depth >= kSerializationDepthLimit &&
        (info.typeCode == kTypeClass || info.typeCode == kTypeArray ||
         (info.typeCode == kTypeGenericInstance && Scripting::IsSystemCollectionsGenericList(info.fieldClass))))
    {
        if (!builder.depthLimitReported)
        {
            ReportDepthLimit(info);
            builder.depthLimitReported = true;
        }
        return false;
    }
    // A dot in the name refuses even a public field, so this has to stand before the visibility
    // tests.
    if (info.name != nullptr && strchr(info.name, '.') != nullptr)
        return false;
    if (Scripting::IsFieldFlagsPublic(info.fieldFlags))
        return true;
    // A field that is not public needs an attribute: one on the class admits all its fields, one
    // on the field admits that field.
    if (scripting_class_has_attribute(klass, core.serializePrivateVariables))
        return true;
    return scripting_field_has_attribute(klass, info.field, core.serializeField);
}

LinearCollectionLayout LinearCollectionLayoutOf(MonoClassField* field)
{
    LinearCollectionLayout layout;
    if (field == nullptr)
        return layout;
    MonoClass* fieldClass = FieldTypeOf(field);
    layout.known = true;
    layout.isList = Scripting::IsSystemCollectionsGenericList(fieldClass);
    if (!layout.isList)
    {
        layout.elementClass = mono_class_get_element_class(fieldClass);
        return layout;
    }
    layout.listClass = fieldClass;
    // A list keeps its elements in a private array, so the element class is taken from that
    // array's type.
    MonoClassField* items = Scripting::BackingArrayFieldForListOfT(fieldClass);
    MonoClassField* size = scripting_class_get_field_from_name(fieldClass, "_size");
    layout.elementClass = items != nullptr ? mono_class_get_element_class(FieldTypeOf(items)) : nullptr;
    // An offset of -1 marks a list member that was not found; GetArray and SetArray test for
    // negative offsets and then touch nothing.
    layout.itemsOffset = items != nullptr ? scripting_field_get_offset(items) : -1;
    layout.sizeOffset = size != nullptr ? scripting_field_get_offset(size) : -1;
    return layout;
}

LinearCollectionField::LinearCollectionField(const GeneralMonoObject& container, MonoClassField* field)
    : LinearCollectionField(container, LinearCollectionLayoutOf(field),
                            field != nullptr ? scripting_field_get_offset(field) : 0)
{
}

LinearCollectionField::LinearCollectionField(const GeneralMonoObject& container, const LinearCollectionLayout& layout,
                                             int32_t fieldOffset)
    : m_Container(container), m_Layout(layout), m_FieldOffset(fieldOffset)
{
    // The list reference is read once, here. A list put into the container's field later by other
    // code is not noticed by this object.
    if (m_Layout.isList && container.data != nullptr)
        m_List = *reinterpret_cast<MonoObject**>(container.FieldAddress(fieldOffset));
}

ArrayInfo LinearCollectionField::GetArray() const
{
    ArrayInfo info;
    if (m_Container.data == nullptr)
        return info;
    if (!m_Layout.isList)
    {
        info.array = *reinterpret_cast<MonoArray**>(m_Container.FieldAddress(m_FieldOffset));
        if (info.array != nullptr)
            info.count = int32_t(scripting_array_length(info.array));
        return info;
    }
    if (m_List == nullptr || m_Layout.itemsOffset < 0 || m_Layout.sizeOffset < 0)
        return info;
    char* list = reinterpret_cast<char*>(m_List);
    info.array = *reinterpret_cast<MonoArray**>(list + m_Layout.itemsOffset);
    if (info.array == nullptr)
        return info;
    // This is the number of elements in use, not the array's length: a list of 3 elements may have
    // a backing array of 4.
    info.count = *reinterpret_cast<int32_t*>(list + m_Layout.sizeOffset);
    return info;
}

void LinearCollectionField::SetArray(const ArrayInfo& info)
{
    if (!m_Layout.isList)
    {
        // A reference written into managed memory has to go through the collector's write barrier,
        // or a generational collection could miss it.
        if (m_Container.data != nullptr)
            mono_gc_wbarrier_generic_store(m_Container.FieldAddress(m_FieldOffset),
                                           reinterpret_cast<MonoObject*>(info.array));
        return;
    }
    if (m_Layout.itemsOffset < 0 || m_Layout.sizeOffset < 0)
        return;
    // An existing list is kept and changed in place, so other holders of it see the new contents.
    // A new one is made only for a null field or an empty container.
    if (m_List == nullptr)
        m_List = scripting_object_new_and_invoke_default_constructor(m_Layout.listClass, nullptr);
    if (m_List == nullptr)
        return;
    char* list = reinterpret_cast<char*>(m_List);
    mono_gc_wbarrier_generic_store(list + m_Layout.itemsOffset, reinterpret_cast<MonoObject*>(info.array));
    *reinterpret_cast<int32_t*>(list + m_Layout.sizeOffset) = info.count;
    // Stored last, when the list already has its array and size.
    if (m_Container.data != nullptr)
        mono_gc_wbarrier_generic_store(m_Container.FieldAddress(m_FieldOffset), m_List);
}
