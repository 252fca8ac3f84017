// Internal calls of TavloEngine.LayerMask and TavloEngine.SortingLayer: layer names and numbers,
// and the sorting layers' identifiers, values and names, all through the tag manager.
#include <string>
#include <vector>

#include "Runtime/Bindings/BindingExporters.h"
#include "Runtime/Bindings/StringScriptingToVector.h"
#include "Runtime/Mono/InternalCallRegistration.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/MonoStrings.h"
#include "Runtime/Mono/ScriptingBackend.h"
#include "Runtime/Objects/TagManager.h"

namespace
{
core::string EngineString(MonoString* text)
{
    const std::string utf8 = MonoStringToCpp(text);
    return core::string(utf8.c_str());
}

MonoString* LayerMask_CUSTOM_LayerToName(int layer)
{
    return MonoStringNew(GetTagManager().LayerToString(uint32_t(layer)).c_str());
}

int LayerMask_CUSTOM_NameToLayer(MonoString* layerName)
{
    return int(GetTagManager().StringToLayer(EngineString(layerName)));
}

MonoArray* SortingLayer_CUSTOM_GetSortingLayerIDsInternal()
{
    const TagManager& tags = GetTagManager();
    const int count = tags.GetSortingLayerCount();
    MonoArray* identifiers = scripting_array_new(GetMonoManager().GetCommonClasses().int32, sizeof(int32_t), count);
    for (int i = 0; i < count; ++i)
        *static_cast<int32_t*>(scripting_array_element_ptr(identifiers, i, sizeof(int32_t))) =
            tags.GetSortingLayerUniqueID(i);
    return identifiers;
}

int SortingLayer_CUSTOM_GetLayerValueFromID(int id)
{
    return GetTagManager().GetSortingLayerValueFromUniqueID(id);
}

int SortingLayer_CUSTOM_GetLayerValueFromName(MonoString* name)
{
    return GetTagManager().GetSortingLayerValueFromName(EngineString(name));
}

int SortingLayer_CUSTOM_NameToID(MonoString* name)
{
    return GetTagManager().GetSortingLayerUniqueIDFromName(EngineString(name));
}

MonoString* SortingLayer_CUSTOM_IDToName(int id)
{
    return MonoStringNew(GetTagManager().GetSortingLayerNameFromUniqueID(id).c_str());
}

bool SortingLayer_CUSTOM_IsValid(int id)
{
    return GetTagManager().IsSortingLayerUniqueIDValid(id);
}

template<typename Function>
void Register(const char* name, Function function)
{
    scripting_add_internal_call(name, reinterpret_cast<const void*>(function));
}
} // namespace

// Fills the list with the UTF-8 text of every element of the managed string array (null: empty).
void StringScriptingToVector(MonoArray* strings, std::vector<core::string>& result)
{
    const int count = strings != nullptr ? int(scripting_array_length(strings)) : 0;
    result.resize(size_t(count));
    for (int i = 0; i < count; ++i)
    {
        MonoString* text = *static_cast<MonoString**>(scripting_array_element_ptr(strings, i, sizeof(void*)));
        result[size_t(i)] = EngineString(text);
    }
}

void ExportLayerMaskBindings()
{
    Register("TavloEngine.LayerMask::LayerToName", &LayerMask_CUSTOM_LayerToName);
    Register("TavloEngine.LayerMask::NameToLayer", &LayerMask_CUSTOM_NameToLayer);
}

void ExportSortingLayerBindings()
{
    Register("TavloEngine.SortingLayer::GetSortingLayerIDsInternal", &SortingLayer_CUSTOM_GetSortingLayerIDsInternal);
    Register("TavloEngine.SortingLayer::GetLayerValueFromID", &SortingLayer_CUSTOM_GetLayerValueFromID);
    Register("TavloEngine.SortingLayer::GetLayerValueFromName", &SortingLayer_CUSTOM_GetLayerValueFromName);
    Register("TavloEngine.SortingLayer::NameToID", &SortingLayer_CUSTOM_NameToID);
    Register("TavloEngine.SortingLayer::IDToName", &SortingLayer_CUSTOM_IDToName);
    Register("TavloEngine.SortingLayer::IsValid", &SortingLayer_CUSTOM_IsValid);
}
