#pragma once
// The standard byte string is stored exactly as the engine string is.
#include "Runtime/Core/Containers/TavloStr.h"
#include "Runtime/Persistence/Transfer/SerializeTraits.h"

template<>
struct SerializeTraits<TavloStr>
{
    static const char* GetTypeString() { return Tavlo::CommonString::gLiteral_string; }
    static constexpr bool IsBasicType() { return false; }
    template<class TransferFunction>
    static void Transfer(TavloStr& data, TransferFunction& transfer)
    {
        core::string text;
        if (!transfer.IsReading())
            text.assign(data.data(), data.size());
        SerializeTraits<core::string>::Transfer(text, transfer);
        if (transfer.IsReading())
            data.assign(text.data(), text.size());
    }
};
