#pragma once
// A ConstantString is stored as a "string": read into a temporary string and assigned with the
// String label (a common string's text then points into the shared buffer again).
#include "Runtime/Objects/ConstantString.h"
#include "Runtime/Persistence/Transfer/SerializeTraits.h"

template<>
struct SerializeTraits<ConstantString>
{
    static const char* GetTypeString() { return "string"; }
    static constexpr bool IsBasicType() { return false; }
    template<class TransferFunction>
    static void Transfer(ConstantString& data, TransferFunction& transfer)
    {
        core::string text;
        if (!transfer.IsReading())
            text = data.c_str() != nullptr ? data.c_str() : "";
        SerializeTraits<core::string>::Transfer(text, transfer);
        if (transfer.IsReading())
            data.assign(text.c_str(), kMemString);
    }
};
