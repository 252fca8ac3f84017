#pragma once
// The preload table of a scene's shared assets (local identifier 1 of the file): the assets to load
// before the scene's own objects, and the names of the asset bundles they come from. The
// unused-asset collection does not follow its references, so a table never keeps its assets alive.
#include <vector>

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Objects/ConstantString.h"
#include "Runtime/Objects/NamedObject.h"
#include "Runtime/Objects/PPtr.h"

class PreloadData : public NamedObject
{
    TAVLO_DECLARE_OBJECT(PreloadData, NamedObject)
    TAVLO_DECLARE_OBJECT_SERIALIZE()
public:
    PreloadData(MemLabelIdentifier label, ObjectCreationMode mode);
    ~PreloadData() override;

    bool ShouldIgnoreInGarbageDependencyTracking() override { return true; }

    // The instance identifiers of the assets, in stored order.
    void GetInstanceIDArray(dynamic_array<int>& instanceIDs) const;

    // Stored form: the named-object part, then "m_Assets", then "m_Dependencies"; the reference
    // remapper visits only the assets.
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    dynamic_array<PPtr<Object>> m_Assets;
    std::vector<ConstantString> m_Dependencies;

private:
    void ThreadedCleanup() {}
};
