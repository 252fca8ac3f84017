#pragma once
// Which managed fields of a script class are serialized, and access to collection fields (arrays
// and generic lists) of a managed value.
#include "Runtime/Mono/Serialization/SerializationCommandQueue.h"

// Serialization depth from which class, array and list fields are no longer followed.
enum
{
    kSerializationDepthLimit = 8
};

// The acceptance test for one field of klass (the class whose own fields are being listed); resets
// info.metaFlags. Logs the depth-limit warning once per build (builder.depthLimitReported).
bool ShouldTransferField(SerializationCommandQueueBuilder& builder, MonoClass* klass, int depth,
                         TransferField_Info& info, const CoreScriptingClasses& coreClasses);
// A single-dimensional array class or the core library's generic list.
bool IsLinearCollection(MonoClass* klass);
// The layout of a collection field's type; unknown when the field is none.
LinearCollectionLayout LinearCollectionLayoutOf(MonoClassField* field);

// One array or generic-list field of a container value. For a list field the list object the field
// holds is what the array and size live in; with an empty container or a null list there is none,
// and setting an array makes a fresh list (stored into the container when it has data).
class LinearCollectionField
{
public:
    LinearCollectionField(const GeneralMonoObject& container, MonoClassField* field);
    // With the field's layout and offset known: no lookups.
    LinearCollectionField(const GeneralMonoObject& container, const LinearCollectionLayout& layout,
                          int32_t fieldOffset);

    MonoClass* GetElementClass() const { return m_Layout.elementClass; }
    // (array, length) or for a list (backing array, size); (null, -1) when there is none.
    ArrayInfo GetArray() const;
    void SetArray(const ArrayInfo& info);

private:
    GeneralMonoObject m_Container;
    LinearCollectionLayout m_Layout;
    int32_t m_FieldOffset = 0;
    MonoObject* m_List = nullptr;
};
