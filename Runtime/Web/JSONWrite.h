#pragma once
// JSONWrite: a transfer function that builds a JSON document from an object's fields, one member
// per field (array elements have no names), and turns it into compact or indented text.
#include <cmath>
#include <cstring>
#include <deque>
#include <type_traits>

#include "Runtime/Core/Strings/CoreString.h"
#include "Runtime/Web/JSONRead.h"

class JSONWrite : public ::TransferBase
{
public:
    explicit JSONWrite(TransferInstructionFlags flags = kNoTransferInstructionFlags);
    JSONWrite(const JSONWrite&) = delete;
    JSONWrite& operator=(const JSONWrite&) = delete;

    bool IsWriting() const { return true; }

    template<class T>
    void Transfer(T& data, const char* name, TransferMetaFlags metaFlags = kNoTransferFlags, bool = false)
    {
        if ((uint32_t(metaFlags) & kJSONMetaSkippable) != 0 && HasFlags(kJSONInstructionSkip))
            return;
        PushMetaFlag(metaFlags);
        JSONValue* parent = m_CurrentNode;
        JSONValue local(rapidjson::kObjectType);
        m_CurrentNode = &local;
        WriteValue(data);
        AppendToNode(*parent, name, local);
        PopMetaFlag();
        m_CurrentNode = parent;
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

    template<class Container>
    void TransferSTLStyleArray(Container& data, TransferMetaFlags = kNoTransferFlags)
    {
        StartSequence(uint32_t(data.size()));
        for (auto& element : data)
            Transfer(const_cast<std::remove_const_t<typename Container::value_type>&>(element), "data");
    }

    // Makes the current node a string of the text up to its first zero byte.
    void TransferStringToCurrentNode(const char* text) { TransferStringToCurrentNode(text, text != nullptr ? strlen(text) : 0); }
    void TransferStringToCurrentNode(const char* text, size_t length);

    void AppendToNode(JSONValue& node, const char* name, JSONValue& value);
    void BeginMetaGroup(const char* name);
    void EndMetaGroup();
    void StartSequence(uint32_t count);
    void SetVersion(int version);
    // Text has no alignment.
    void Align() {}
    void Unwrap(const char* name);
    void PushMetaFlag(TransferMetaFlags flags);
    void PopMetaFlag() { m_MetaFlags.pop_back(); }
    void OutputToString(core::string& text, bool pretty = false) const;

private:
    struct Group
    {
        JSONValue value;
        core::string name;
    };

    uint32_t MetaFlags() const { return m_MetaFlags.back(); }

    template<class T>
    void WriteValue(T& data)
    {
        JSONValue& node = *m_CurrentNode;
        if constexpr (std::is_same_v<T, bool>)
            node.SetBool(data);
        else if constexpr (std::is_floating_point_v<T>)
        {
            // Non-finite numbers have no JSON form; null keeps the text parseable (it reads back as 0).
            if (std::isfinite(data))
                node.SetDouble(double(data));
            else
                node.SetNull();
        }
        else if constexpr (std::is_integral_v<T> && sizeof(T) == 8)
        {
            if ((MetaFlags() & kJSONMetaHex64) != 0)
                WriteHex64(uint64_t(data));
            else if constexpr (std::is_signed_v<T>)
                node.SetInt64(int64_t(data));
            else
                node.SetUint64(uint64_t(data));
        }
        else if constexpr (std::is_integral_v<T> && std::is_signed_v<T>)
            node.SetInt(int32_t(data));
        else if constexpr (std::is_integral_v<T>)
        {
            if (sizeof(T) == 1 && (MetaFlags() & kJSONMetaBoolean) != 0)
                node.SetBool(data != 0);
            else
                node.SetUint(uint32_t(data));
        }
        else if constexpr (kJSONIsString<T>)
            TransferStringToCurrentNode(data.data(), strnlen(data.data(), data.size()));
        else if constexpr (JSONIsArray<T>::value)
            TransferSTLStyleArray(data);
        else if constexpr (std::is_same_v<T, ColorRGBA32>)
        {
            Transfer(data.r, "r");
            Transfer(data.g, "g");
            Transfer(data.b, "b");
            Transfer(data.a, "a");
        }
        else if constexpr (JSONIsPPtr<T>::value)
        {
            int instanceID = data.GetInstanceID();
            Transfer(instanceID, "instanceID");
        }
        else
            SerializeTraits<T>::Transfer(data, *this);
    }

    void WriteHex64(uint64_t value);

    std::deque<Group> m_Groups;
    dynamic_array<uint32_t> m_MetaFlags;
    JSONValue* m_CurrentNode = nullptr;
    JSONDocument m_Document;
};
