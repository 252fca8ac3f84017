#include "Runtime/Mono/TextAsset.h"

#include <type_traits>

#include "Runtime/Core/Modules/MonoRuntime.h"
#include "Runtime/Core/Unicode/ConvertUTF.h"
#include "Runtime/Objects/ObjectSerialize.h"

TAVLO_IMPLEMENT_CLASS(TextAsset, "TextAsset", "", 49, kClassNone);
TAVLO_IMPLEMENT_OBJECT_SERIALIZE(TextAsset)

namespace
{
// The text's tree node carries the flag that marks it as the asset's payload.
constexpr TransferMetaFlags kScriptTextMetaFlags = TransferMetaFlags(0x4000001);
constexpr TransferMetaFlags kHideInEditorFlag = TransferMetaFlags(1);
} // namespace

TextAsset::TextAsset(MemLabelIdentifier label, ObjectCreationMode mode) : NamedObject(label, mode)
{
}

bool TextAsset::SetScript(const core::string& text, bool noConversion)
{
    m_Script = text;
    // The runtime refuses a string from bytes that are not UTF-8: scripts would read nothing.
    if (!noConversion && IsMonoInitialized() && !IsStringValidUTF8(text.c_str(), int(text.size())))
    {
        core::string kept;
        for (size_t i = 0; i < text.size(); ++i)
        {
            const unsigned char byte = static_cast<unsigned char>(text[i]);
            if (byte <= 126)
                kept.push_back(char(byte));
        }
        m_Script = kept;
    }
    return true;
}

template<class TransferFunction>
void TextAsset::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    if constexpr (std::is_same_v<TransferFunction, RemapPPtrTransfer>)
        return; // no references of its own
    else
    {
        transfer.Transfer(m_Script, "m_Script", kScriptTextMetaFlags);
        transfer.Transfer(m_PathName, "m_PathName", kHideInEditorFlag);
    }
}

template void TextAsset::Transfer(GenerateTypeTreeTransfer&);
