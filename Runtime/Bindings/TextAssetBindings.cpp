// Internal calls of TavloEngine.TextAsset: the asset's stored bytes as a string and as a byte array.
#include <cstring>

#include "Runtime/Bindings/BindingExporters.h"
#include "Runtime/Bindings/BindingThis.h"
#include "Runtime/Mono/InternalCallRegistration.h"
#include "Runtime/Mono/MonoLibrary.h"
#include "Runtime/Mono/MonoStrings.h"
#include "Runtime/Mono/ScriptingBackend.h"
#include "Runtime/Mono/TextAsset.h"

namespace
{
// The text ends at the first zero byte: scripts that stored binary data read it through bytes.
MonoString* TextAsset_Get_Custom_PropText(MonoObject* self)
{
    const TextAsset& asset = ResolveEngineObjectOrRaise<TextAsset>(self);
    return MonoStringNew(asset.GetScript().c_str());
}

MonoArray* TextAsset_Get_Custom_PropBytes(MonoObject* self)
{
    const TextAsset& asset = ResolveEngineObjectOrRaise<TextAsset>(self);
    const core::string& script = asset.GetScript();
    MonoArray* bytes = scripting_array_new(mono_get_byte_class(), 1, script.size());
    if (!script.empty())
        std::memcpy(scripting_array_element_ptr(bytes, 0, 1), script.data(), script.size());
    return bytes;
}
} // namespace

void ExportTextAssetBindings()
{
    scripting_add_internal_call("TavloEngine.TextAsset::get_text",
                                reinterpret_cast<const void*>(&TextAsset_Get_Custom_PropText));
    scripting_add_internal_call("TavloEngine.TextAsset::get_bytes",
                                reinterpret_cast<const void*>(&TextAsset_Get_Custom_PropBytes));
}
