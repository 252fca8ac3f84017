#pragma once
// Converters between the engine's managed wrapper classes (curves, gradients, GUI styles and their
// offsets, whose values live in native objects) and native values, and the native buffer that
// converts a whole array or list at once. A converter copies values through the wrapper's native
// pointer and never replaces that pointer. A wrapper whose constructor threw before its Init call
// has no native value: nothing is copied into or out of it. Included only by the command table.
#include <vector>

#include "Runtime/Mono/NativeValueWrapper.h"
#include "Runtime/Mono/Serialization/StreamedValueCommands.h"

template<class NativeClass>
struct Converter_SimpleNativeClass
{
    using Native = NativeClass;

    MonoClass* klass = nullptr; // the wrapper class made when a wrapper is missing

    explicit Converter_SimpleNativeClass(MonoClass* wrapperClass) : klass(wrapperClass) {}

    // A new wrapper with its default constructor run (which makes its native value); an exception
    // it throws is logged. Null when no object can be made.
    MonoObject* NewWrapper() const
    {
        return klass != nullptr ? Scripting::RuntimeCreateAndInitObjectLogException(klass) : nullptr;
    }

    // The wrapper's value into destination; a null wrapper reference first gets a new wrapper.
    void ScriptingToNative(MonoObject*& wrapper, Native* destination) const
    {
        if (wrapper == nullptr)
            wrapper = NewWrapper();
        if (const Native* value = GetNativeValue<Native>(wrapper))
            *destination = *value;
    }

    // source into the wrapper's value; a null wrapper, or one without a native value, is replaced
    // by a new one first.
    void NativeToScripting(const Native& source, MonoObject*& wrapper) const
    {
        if (GetNativeValue<Native>(wrapper) == nullptr)
            wrapper = NewWrapper();
        if (Native* value = GetNativeValue<Native>(wrapper))
            *value = source;
    }
};

template<class Converter>
class NativeBuffer
{
public:
    using Native = typename Converter::Native;

    explicit NativeBuffer(const Converter& converter) : m_Converter(converter) {}

    // One native value per element in use: a copy of the element's value, or the default value for
    // a null element (no wrapper is made, the managed array is left as it is).
    void SetupForWriting(const ArrayInfo& array)
    {
        const uint32_t count = StreamedValueCommands::UsedCount(array);
        values.assign(count, Native());
        for (uint32_t i = 0; i < count; ++i)
        {
            MonoObject* element = Scripting::GetScriptingArrayObjectElementNoRefImpl(array.array, int(i));
            if (const Native* value = GetNativeValue<Native>(element))
                values[i] = *value;
        }
    }

    // The array holds one element per value afterwards: the same array when its count is the
    // buffer's, else a new one of elementClass. Existing wrappers are updated in place; missing
    // ones are made and stored.
    void ProcessAfterReading(ArrayInfo& array, MonoClass* elementClass)
    {
        StreamedValueCommands::ReuseOrReplace(array, elementClass, int32_t(values.size()));
        if (array.array == nullptr)
            return;
        for (size_t i = 0; i < values.size(); ++i)
        {
            MonoObject** slot = Scripting::GetScriptingArrayObjectElementImpl(array.array, int(i));
            MonoObject* wrapper = *slot;
            m_Converter.NativeToScripting(values[i], wrapper);
            if (wrapper != *slot)
                StreamedValueCommands::StoreReference(slot, wrapper);
        }
    }

    std::vector<Native> values;

private:
    Converter m_Converter;
};
