#include "Runtime/Web/JSONWrite.h"

#include <cstdio>

#include <rapidjson/prettywriter.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include "Runtime/Core/Logging/LogAssert.h"

namespace
{
constexpr size_t kJSONWriteStackEntries = 64;
}

JSONWrite::JSONWrite(TransferInstructionFlags flags) : ::TransferBase(flags), m_MetaFlags(kMemTempAlloc)
{
    m_MetaFlags.reserve(kJSONWriteStackEntries);
    m_MetaFlags.push_back(0);
    m_Document.SetObject();
    m_CurrentNode = &m_Document;
}

void JSONWrite::TransferStringToCurrentNode(const char* text, size_t length)
{
    if (text == nullptr)
        length = 0;
    length = text != nullptr ? strnlen(text, length) : 0;
    m_CurrentNode->SetString(text != nullptr ? text : "", rapidjson::SizeType(length), m_Document.GetAllocator());
}

void JSONWrite::AppendToNode(JSONValue& node, const char* name, JSONValue& value)
{
    if (node.IsArray())
        node.PushBack(value, m_Document.GetAllocator());
    else if (node.IsObject())
    {
        JSONValue key(name != nullptr ? name : "", m_Document.GetAllocator());
        node.AddMember(key, value, m_Document.GetAllocator());
    }
    else
        ErrorString("Unexpected node type.");
}

void JSONWrite::BeginMetaGroup(const char* name)
{
    m_Groups.push_back(Group{JSONValue(rapidjson::kObjectType), core::string()});
    if (name != nullptr)
        m_Groups.back().name.assign(name, strlen(name));
    m_CurrentNode = &m_Groups.back().value;
}

void JSONWrite::EndMetaGroup()
{
    if (m_Groups.empty())
        return;
    JSONValue* parent = m_Groups.size() > 1 ? &m_Groups[m_Groups.size() - 2].value : &m_Document;
    Group& group = m_Groups.back();
    AppendToNode(*parent, group.name.c_str(), group.value);
    m_Groups.pop_back();
    m_CurrentNode = parent;
}

void JSONWrite::StartSequence(uint32_t count)
{
    m_CurrentNode->SetArray();
    m_CurrentNode->Reserve(count, m_Document.GetAllocator());
}

void JSONWrite::SetVersion(int version)
{
    if (!m_CurrentNode->IsObject())
        return;
    char text[16];
    const int length = snprintf(text, sizeof(text), "%d", version);
    JSONValue key("serializedVersion", m_Document.GetAllocator());
    JSONValue value(text, rapidjson::SizeType(length), m_Document.GetAllocator());
    m_CurrentNode->AddMember(key, value, m_Document.GetAllocator());
}

void JSONWrite::Unwrap(const char* name)
{
    if (!m_Document.IsObject() || m_Document.MemberCount() == 0)
        return;
    auto member = name != nullptr ? m_Document.FindMember(name) : m_Document.MemberBegin();
    if (member == m_Document.MemberEnd())
        return;
    // The member's value is moved out before the root that holds it is replaced.
    JSONValue value(std::move(member->value));
    static_cast<JSONValue&>(m_Document) = value;
    m_CurrentNode = &m_Document;
}

void JSONWrite::PushMetaFlag(TransferMetaFlags flags)
{
    m_MetaFlags.push_back(uint32_t(flags) | m_MetaFlags.back());
}

void JSONWrite::WriteHex64(uint64_t value)
{
    static const char kDigits[] = "0123456789abcdef";
    char text[16];
    for (int byte = 0; byte < 8; ++byte)
    {
        const unsigned bits = unsigned(value >> (byte * 8)) & 0xff;
        text[byte * 2] = kDigits[bits >> 4];
        text[byte * 2 + 1] = kDigits[bits & 0xf];
    }
    m_CurrentNode->SetString(text, 16, m_Document.GetAllocator());
}

void JSONWrite::OutputToString(core::string& text, bool pretty) const
{
    using Buffer = rapidjson::GenericStringBuffer<rapidjson::UTF8<>, JSONAllocator>;
    Buffer buffer;
    if (pretty)
    {
        rapidjson::PrettyWriter<Buffer, rapidjson::UTF8<>, rapidjson::UTF8<>, JSONAllocator> writer(buffer);
        writer.SetIndent(' ', 4);
        m_Document.Accept(writer);
    }
    else
    {
        rapidjson::Writer<Buffer, rapidjson::UTF8<>, rapidjson::UTF8<>, JSONAllocator> writer(buffer);
        m_Document.Accept(writer);
    }
    text.assign(buffer.GetString(), buffer.GetSize());
}
