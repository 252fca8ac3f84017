#pragma once
// A TavloGUID field: "GUID", four "unsigned int" words "data[0]" .. "data[3]".
#include "Runtime/Core/Utilities/TavloGUID.h"
#include "Runtime/Persistence/Transfer/SerializeTraits.h"

template<>
struct SerializeTraits<TavloGUID>
{
    static const char* GetTypeString() { return "GUID"; }
    static constexpr bool IsBasicType() { return false; }
    template<class TransferFunction>
    static void Transfer(TavloGUID& data, TransferFunction& transfer)
    {
        transfer.Transfer(data.data[0], "data[0]");
        transfer.Transfer(data.data[1], "data[1]");
        transfer.Transfer(data.data[2], "data[2]");
        transfer.Transfer(data.data[3], "data[3]");
    }
};
