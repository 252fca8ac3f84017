#pragma once
// JSONRead: a transfer function that reads an object's fields from JSON text. The text is parsed
// once into a document; each Transfer looks its field up by name in the current node (arrays hand
// out their elements in order) and converts what it finds with fixed rules, so a value of the wrong
// JSON type still gives a defined result and an absent key leaves the field as it was.
#include <string>
#include <type_traits>
#include <vector>

#include "Runtime/Core/Containers/TavloStr.h"
#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Strings/CoreString.h"
#include "Runtime/Persistence/Transfer/TransferBase.h"
#include "Runtime/Web/JSONAllocator.h"

struct AllowNameConversions;
struct ColorRGBA32;
template<class T>
class PPtr;

namespace JSONConvert
{
// The scalar and text conversions of a found value (see JSONRead.cpp).
int64_t ToSigned(const JSONValue& value, uint32_t metaFlags, bool isUInt8);
uint32_t ToUnsigned32(const JSONValue& value, uint32_t metaFlags, bool isUInt8);
uint64_t To64(const JSONValue& value, uint32_t metaFlags, bool isSigned);
float ToFloat(const JSONValue& value);
double ToDouble(const JSONValue& value);
bool ToBool(const JSONValue& value);
std::string ToText(const JSONValue& value);
}

template<class T>
struct JSONIsArray : std::false_type
{
};
template<class T, size_t A>
struct JSONIsArray<dynamic_array<T, A>> : std::true_type
{
};
template<class T, class Alloc>
struct JSONIsArray<std::vector<T, Alloc>> : std::true_type
{
};

template<class T>
struct JSONIsDynamicArray : std::false_type
{
};
template<class T, size_t A>
struct JSONIsDynamicArray<dynamic_array<T, A>> : std::true_type
{
};

// Engine references: in JSON an object holding the instance identifier alone.
template<class T>
struct JSONIsPPtr : std::false_type
{
};
template<class T>
struct JSONIsPPtr<PPtr<T>> : std::true_type
{
};

template<class T>
constexpr bool kJSONIsString = std::is_same_v<T, core::string> || std::is_same_v<T, std::string> ||
                               std::is_same_v<T, TavloStr>;

class JSONRead : public ::TransferBase
{
public:
    // Parses text (zero-terminated UTF-8); in situ, the text is modified and must outlive the reader.
    JSONRead(const char* text, TransferInstructionFlags flags, MemLabelId label = kMemTempAlloc, bool inSitu = false);
    // Parses exactly length bytes: a zero byte among them is a parse error, not the end of the text.
    // In situ, the bytes are modified and must outlive the reader; no terminating zero is needed.
    JSONRead(const char* text, size_t length, TransferInstructionFlags flags, MemLabelId label = kMemTempAlloc,
             bool inSitu = false);
    JSONRead(const JSONRead&) = delete;
    JSONRead& operator=(const JSONRead&) = delete;

    bool IsReading() const { return true; }
    bool HasParseError() const { return m_Document.HasParseError(); }
    rapidjson::ParseErrorCode GetParseError() const { return m_Document.GetParseError(); }
    size_t GetErrorOffset() const { return m_Document.GetErrorOffset(); }
    rapidjson::Type GetRootType() const { return m_Document.GetType(); }

    // True when the last Transfer found its key and read it.
    bool DidReadLastProperty() const { return m_DidReadLastProperty; }

    const JSONValue* GetValueForKey(const JSONValue* node, const char* name);
    const JSONValue* GetValueNodeForKey(const char* name) { return GetValueForKey(m_CurrentNode, name); }
    const JSONValue* GetValueForKeyWithNameConversion(const JSONValue* node, const char* name);

    void BeginMetaGroup(const char* name);
    void EndMetaGroup();
    uint32_t StartSequence();
    void PushMetaFlag(TransferMetaFlags flags);
    void PopMetaFlag() { m_Stack.pop_back(); }
    int GetDataVersion();
    void SetVersion(int version) { m_DeclaredVersion = version; }
    bool IsOldVersion(int version) { return GetDataVersion() == version; }
    // Text has no alignment.
    void Align() {}
    void SetNameConversions(AllowNameConversions* table) { m_NameConversions = table; }

    template<class T>
    void Transfer(T& data, const char* name, TransferMetaFlags metaFlags = kNoTransferFlags, bool = false)
    {
        m_DidReadLastProperty = false;
        if ((uint32_t(metaFlags) & kJSONMetaSkippable) != 0 && HasFlags(kJSONInstructionSkip))
            return;
        if (name != nullptr && (m_CurrentNode == nullptr || !m_CurrentNode->IsObject()))
            return;
        const JSONValue* found = GetValueForKeyWithNameConversion(m_CurrentNode, name);
        const JSONValue* previousNode = m_CurrentNode;
        const char* previousType = m_CurrentTypeName;
        m_CurrentNode = found;
        m_CurrentTypeName = TypeNameOf(data);
        if (found != nullptr)
        {
            PushMetaFlag(metaFlags);
            ReadValue(data);
            m_DidReadLastProperty = true;
            PopMetaFlag();
        }
        m_CurrentNode = previousNode;
        m_CurrentTypeName = previousType;
    }

    template<class T>
    void TransferWithTypeString(T& data, const char* name, const char*, TransferMetaFlags metaFlags = kNoTransferFlags)
    {
        Transfer(data, name, metaFlags);
    }
    template<class T>
    void TransferBase(T& data, TransferMetaFlags = kNoTransferFlags)
    {
        data.T::Transfer(*this);
    }

    // Reads the current node as text.
    template<class String>
    void TransferStringData(String& data)
    {
        const std::string text = m_CurrentNode != nullptr ? JSONConvert::ToText(*m_CurrentNode) : std::string();
        data.assign(text.data(), text.size());
    }

    // Reads the current node as an array into the container.
    template<class Container>
    void TransferSTLStyleArray(Container& data, TransferMetaFlags = kNoTransferFlags)
    {
        if (m_CurrentNode == nullptr)
            return;
        if (m_CurrentNode->IsNull())
        {
            data.clear();
            return;
        }
        if (!m_CurrentNode->IsArray())
        {
            LogUnexpectedNodeType();
            return;
        }
        using Element = typename Container::value_type;
        const JSONValue* arrayNode = m_CurrentNode;
        const char* previousType = m_CurrentTypeName;
        const rapidjson::SizeType count = arrayNode->Size();
        data.clear();
        if constexpr (JSONIsDynamicArray<Container>::value)
        {
            if (data.capacity() == 0)
                data.set_memory_label(m_Label);
            if (!data.resize_initialized(count, Element()))
            {
                LogArrayOutOfMemory(count);
                return;
            }
        }
        else
            data.resize(count);
        for (rapidjson::SizeType i = 0; i < count; ++i)
        {
            m_CurrentNode = &(*arrayNode)[i];
            m_CurrentTypeName = TypeNameOf(data[i]);
            ReadValue(data[i]);
        }
        m_CurrentNode = arrayNode;
        m_CurrentTypeName = previousType;
    }

private:
    struct Entry
    {
        int32_t version;
        uint32_t metaFlags;
    };

    template<class T>
    static const char* TypeName()
    {
        if constexpr (std::is_same_v<T, int32_t>) return "int";
        else if constexpr (std::is_same_v<T, uint32_t>) return "unsigned int";
        else if constexpr (std::is_same_v<T, int8_t> || std::is_same_v<T, char>) return "SInt8";
        else if constexpr (std::is_same_v<T, uint8_t>) return "UInt8";
        else if constexpr (std::is_same_v<T, int16_t>) return "SInt16";
        else if constexpr (std::is_same_v<T, uint16_t>) return "UInt16";
        else if constexpr (std::is_same_v<T, int64_t> || std::is_same_v<T, long long>) return "SInt64";
        else if constexpr (std::is_same_v<T, uint64_t> || std::is_same_v<T, unsigned long long>) return "UInt64";
        else if constexpr (std::is_same_v<T, float>) return "float";
        else if constexpr (std::is_same_v<T, double>) return "double";
        else if constexpr (std::is_same_v<T, bool>) return "bool";
        else if constexpr (kJSONIsString<T>) return "string";
        else if constexpr (JSONIsArray<T>::value) return "vector";
        else return SerializeTraits<T>::GetTypeString();
    }

    // A value whose type is named only at run time (a script object's class) names it through
    // GetRuntimeTypeString(); every other value by its type.
    template<class T>
    static const char* TypeNameOf(const T& data)
    {
        if constexpr (requires { data.GetRuntimeTypeString(); })
            return data.GetRuntimeTypeString();
        else
            return TypeName<T>();
    }

    uint32_t MetaFlags() const { return m_Stack.back().metaFlags; }

    // Converts or descends into the current node (which is not null).
    template<class T>
    void ReadValue(T& data)
    {
        const JSONValue& value = *m_CurrentNode;
        if constexpr (std::is_same_v<T, bool>)
            data = JSONConvert::ToBool(value);
        else if constexpr (std::is_floating_point_v<T>)
        {
            if constexpr (std::is_same_v<T, float>)
                data = JSONConvert::ToFloat(value);
            else
                data = T(JSONConvert::ToDouble(value));
        }
        else if constexpr (std::is_integral_v<T> && sizeof(T) == 8)
            data = T(JSONConvert::To64(value, MetaFlags(), std::is_signed_v<T>));
        else if constexpr (std::is_integral_v<T> && std::is_signed_v<T>)
            data = T(JSONConvert::ToSigned(value, MetaFlags(), false));
        else if constexpr (std::is_integral_v<T>)
            data = T(JSONConvert::ToUnsigned32(value, MetaFlags(), sizeof(T) == 1));
        else if constexpr (kJSONIsString<T>)
            TransferStringData(data);
        else if constexpr (JSONIsArray<T>::value)
            TransferSTLStyleArray(data);
        else if constexpr (std::is_same_v<T, ColorRGBA32>)
        {
            // The four channels apart, where the stored form packs them into one word.
            Transfer(data.r, "r");
            Transfer(data.g, "g");
            Transfer(data.b, "b");
            Transfer(data.a, "a");
        }
        else if constexpr (JSONIsPPtr<T>::value)
        {
            // A reference object without its identifier is no reference.
            int instanceID = 0;
            Transfer(instanceID, "instanceID");
            data.SetInstanceID(instanceID);
        }
        else
            SerializeTraits<T>::Transfer(data, *this);
    }

    static void LogUnexpectedNodeType();
    static void LogArrayOutOfMemory(size_t count);

    MemLabelId m_Label;
    int32_t m_DeclaredVersion = 0;
    const char* m_CurrentTypeName = nullptr;
    bool m_DidReadLastProperty = false;
    const JSONValue* m_CurrentNode = nullptr;
    dynamic_array<Entry> m_Stack;
    dynamic_array<const JSONValue*> m_NodeStack;
    AllowNameConversions* m_NameConversions = nullptr;
    JSONDocument m_Document;
    dynamic_array<uint32_t> m_ArrayCursors;
};
