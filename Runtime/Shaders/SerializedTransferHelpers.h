#pragma once
// Small transfer helpers the stored shader records share: whether the safe reader really found the
// field just asked for, 32-bit enumerations stored in one signed byte, and property names stored
// as their text.
#include <cstdint>
#include <type_traits>

#include "Runtime/Core/Strings/CoreString.h"
#include "Runtime/Persistence/Transfer/SerializeTraits.h"
#include "Runtime/Shaders/FastPropertyName.h"

namespace Lumivex
{
// The streamed readers always find every field; the safe reader says whether it did.
template<class TransferFunction>
bool FieldWasRead(TransferFunction& transfer)
{
    if constexpr (requires { transfer.LastFieldWasRead(); })
        return transfer.LastFieldWasRead();
    else
        return true;
}

// A 32-bit member stored as "SInt8": the low 8 bits are written, a read sign-extends, and a field
// the stored data lacks leaves the member as it was.
template<class TransferFunction, class T>
void TransferAsSInt8(T& value, const char* name, TransferFunction& transfer)
{
    int8_t stored = int8_t(value);
    transfer.Transfer(stored, name);
    if (transfer.IsReading() && FieldWasRead(transfer))
        value = T(stored);
}
// A sequence stored without the padding that normally follows one.
template<class Container>
struct UnalignedArray
{
    Container& data;
};
} // namespace Lumivex

template<class Container>
struct SerializeTraits<Lumivex::UnalignedArray<Container>>
{
    static const char* GetTypeString() { return Tavlo::CommonString::gLiteral_vector; }
    static constexpr bool IsBasicType() { return false; }
    template<class TransferFunction>
    static void Transfer(Lumivex::UnalignedArray<Container>& array, TransferFunction& transfer)
    {
        transfer.TransferSTLStyleArray(array.data, kNoTransferFlags);
    }
};

// A property name is stored as its text, "<noninit>" for no name.
template<>
struct SerializeTraits<Lumivex::FastPropertyName>
{
    static const char* GetTypeString() { return Tavlo::CommonString::gLiteral_FastPropertyName; }
    static constexpr bool IsBasicType() { return false; }
    template<class TransferFunction>
    static void Transfer(Lumivex::FastPropertyName& data, TransferFunction& transfer)
    {
        core::string text;
        if (!transfer.IsReading())
            text = data.GetName();
        transfer.Transfer(text, "name");
        if (transfer.IsReading() && Lumivex::FieldWasRead(transfer))
            data.Init(text.c_str());
    }
};
