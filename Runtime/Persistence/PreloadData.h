#pragma once
// PreloadData: the table of objects to load before the rest of a file. Stand-in holding only the
// instance identifiers of its objects.
#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Objects/NamedObject.h"

class PreloadData : public NamedObject
{
    TAVLO_DECLARE_OBJECT(PreloadData, NamedObject)
public:
    PreloadData(MemLabelIdentifier label, ObjectCreationMode mode) : NamedObject(label, mode), m_Assets(label) {}
    ~PreloadData() override { ThreadedCleanup(); }

    void GetInstanceIDArray(dynamic_array<int>& result) const { result = m_Assets; }
    dynamic_array<int>& GetAssets() { return m_Assets; }

protected:
    void ThreadedCleanup() {}

private:
    dynamic_array<int> m_Assets;
};
