#include "Platform/Linux/XmlPreferenceStore.h"

#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <locale.h>
#include <mutex>
#include <set>
#include <sys/stat.h>
#include <tinyxml.h>
#include <unistd.h>

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Strings/StringUtility.h"

namespace
{
const char kBase64Alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

struct Base64DecodeTable
{
    signed char value[256];
    Base64DecodeTable()
    {
        memset(value, -1, sizeof(value));
        for (int i = 0; i < 64; ++i)
            value[static_cast<unsigned char>(kBase64Alphabet[i])] = static_cast<signed char>(i);
    }
};
const Base64DecodeTable kBase64Decode;

// Said once per path: the global preferences are loaded on every call.
void ReportNotARegularFile(const std::string& path)
{
    static std::mutex s_Mutex;
    static std::set<std::string> s_Reported;
    {
        std::lock_guard<std::mutex> lock(s_Mutex);
        if (!s_Reported.insert(path).second)
            return;
    }
    WarningString(("Preferences file '" + path + "' is not a regular file; it is not read.").c_str());
}

const char* TypeName(PrefKind kind)
{
    switch (kind)
    {
    case kPrefInt:
        return "int";
    case kPrefFloat:
        return "float";
    case kPrefString:
        return "string";
    default:
        return "invalid";
    }
}

// The reader is independent of the process locale: a decimal point is always '.'.
double ParseDouble(const char* text)
{
    static locale_t s_CLocale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
    return strtod_l(text, nullptr, s_CLocale);
}

bool WriteAll(int fd, const char* data, size_t size)
{
    while (size > 0)
    {
        const ssize_t written = write(fd, data, size);
        if (written < 0)
            return false;
        data += written;
        size -= size_t(written);
    }
    return true;
}
} // namespace

void Base64Encode(const char* data, size_t size, std::string& out)
{
    // Two output characters per table entry: each 3 input bytes are two 12-bit lookups.
    static const struct PairTable
    {
        char pairs[4096][2];
        PairTable()
        {
            for (int i = 0; i < 4096; ++i)
            {
                pairs[i][0] = kBase64Alphabet[i >> 6];
                pairs[i][1] = kBase64Alphabet[i & 63];
            }
        }
    } kPairs;
    const unsigned char* bytes = reinterpret_cast<const unsigned char*>(data);
    const size_t start = out.size();
    out.resize(start + (size + 2) / 3 * 4);
    char* p = &out[start];
    size_t i = 0;
    for (; i + 3 <= size; i += 3)
    {
        const uint32_t v = uint32_t(bytes[i]) << 16 | uint32_t(bytes[i + 1]) << 8 | bytes[i + 2];
        memcpy(p, kPairs.pairs[v >> 12], 2);
        memcpy(p + 2, kPairs.pairs[v & 4095], 2);
        p += 4;
    }
    if (i < size)
    {
        const bool two = i + 1 < size;
        const uint32_t v = uint32_t(bytes[i]) << 16 | (two ? uint32_t(bytes[i + 1]) << 8 : 0);
        *p++ = kBase64Alphabet[v >> 18];
        *p++ = kBase64Alphabet[(v >> 12) & 63];
        *p++ = two ? kBase64Alphabet[(v >> 6) & 63] : '=';
        *p++ = '=';
    }
}

std::string Base64Decode(const char* text, size_t length)
{
    std::string out(length / 4 * 3 + 3, '\0');
    char* p = out.data();
    const unsigned char* in = reinterpret_cast<const unsigned char*>(text);
    const signed char* table = kBase64Decode.value;
    size_t i = 0;
    // Whole groups while every character is in the alphabet; the rest one by one.
    for (; i + 4 <= length; i += 4)
    {
        const int a = table[in[i]], b = table[in[i + 1]], c = table[in[i + 2]], d = table[in[i + 3]];
        if ((a | b | c | d) < 0)
            break;
        const uint32_t v = uint32_t(a) << 18 | uint32_t(b) << 12 | uint32_t(c) << 6 | uint32_t(d);
        p[0] = char(v >> 16);
        p[1] = char(v >> 8);
        p[2] = char(v);
        p += 3;
    }
    uint32_t accumulator = 0;
    int bits = 0;
    for (; i < length; ++i)
    {
        const int value = table[in[i]];
        if (value < 0)
            break;
        accumulator = (accumulator << 6) | uint32_t(value);
        bits += 6;
        if (bits >= 8)
        {
            bits -= 8;
            *p++ = char((accumulator >> bits) & 0xFF);
        }
    }
    out.resize(size_t(p - out.data()));
    return out;
}

void AppendEscapedAttribute(const std::string& text, std::string& out)
{
    static const char kHex[] = "0123456789ABCDEF";
    for (const char c : text)
    {
        const unsigned char byte = static_cast<unsigned char>(c);
        switch (c)
        {
        // Every '&' is escaped, also one that starts a character reference: a key holding
        // "&#x41;" must read back as itself, not as "A".
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            out += "&quot;";
            break;
        case '\'':
            out += "&apos;";
            break;
        default:
            if (byte < 0x20)
            {
                out += "&#x";
                out += kHex[byte >> 4];
                out += kHex[byte & 15];
                out += ';';
            }
            else
                out += c;
        }
    }
}

void XmlPreferenceStore::SetInt(const std::string& key, int value)
{
    PrefValue& entry = m_Entries[key];
    entry = PrefValue();
    entry.kind = kPrefInt;
    entry.intValue = value;
    m_Dirty = true;
}

void XmlPreferenceStore::SetFloat(const std::string& key, float value)
{
    PrefValue& entry = m_Entries[key];
    entry = PrefValue();
    entry.kind = kPrefFloat;
    entry.floatValue = value;
    m_Dirty = true;
}

void XmlPreferenceStore::SetString(const std::string& key, const std::string& value)
{
    PrefValue& entry = m_Entries[key];
    entry = PrefValue();
    entry.kind = kPrefString;
    entry.stringValue = value;
    m_Dirty = true;
}

int XmlPreferenceStore::GetInt(const std::string& key, int defaultValue) const
{
    const auto found = m_Entries.find(key);
    return found != m_Entries.end() && found->second.kind == kPrefInt ? found->second.intValue : defaultValue;
}

float XmlPreferenceStore::GetFloat(const std::string& key, float defaultValue) const
{
    const auto found = m_Entries.find(key);
    return found != m_Entries.end() && found->second.kind == kPrefFloat ? found->second.floatValue : defaultValue;
}

std::string XmlPreferenceStore::GetString(const std::string& key, const std::string& defaultValue) const
{
    const auto found = m_Entries.find(key);
    return found != m_Entries.end() && found->second.kind == kPrefString ? found->second.stringValue : defaultValue;
}

bool XmlPreferenceStore::HasKey(const std::string& key) const
{
    return m_Entries.find(key) != m_Entries.end();
}

void XmlPreferenceStore::DeleteKey(const std::string& key)
{
    if (m_Entries.erase(key) != 0)
        m_Dirty = true;
}

void XmlPreferenceStore::DeleteAll()
{
    if (m_Entries.empty())
        return;
    m_Entries.clear();
    m_Dirty = true;
}

std::string XmlPreferenceStore::WriteXml() const
{
    std::string out;
    out.reserve(64 + m_Entries.size() * 64);
    out += "<tavlo_prefs version_major=\"1\" version_minor=\"1\">\n";
    char number[64];
    for (const auto& [key, value] : m_Entries)
    {
        if (value.kind == kPrefInvalid)
            continue;
        out += "\t<pref name=\"";
        AppendEscapedAttribute(key, out);
        out += "\" type=\"";
        out += TypeName(value.kind);
        out += "\">";
        switch (value.kind)
        {
        case kPrefInt:
        {
            const auto result = std::to_chars(number, number + sizeof(number), value.intValue);
            out.append(number, result.ptr);
            break;
        }
        case kPrefFloat:
        {
            // The "%g" form: 6 significant digits, the shorter of fixed and exponent notation.
            const auto result =
                std::to_chars(number, number + sizeof(number), double(value.floatValue), std::chars_format::general, 6);
            out.append(number, result.ptr);
            break;
        }
        default:
            Base64Encode(value.stringValue.data(), value.stringValue.size(), out);
            break;
        }
        out += "</pref>\n";
    }
    out += "</tavlo_prefs>";
    return out;
}

bool XmlPreferenceStore::ReadXml(const TiXmlDocument& document)
{
    const TiXmlElement* root = document.RootElement();
    if (root == nullptr)
        return false;
    int major = 0;
    int minor = 0;
    if (root->QueryIntAttribute("version_major", &major) != TIXML_SUCCESS)
        major = 0;
    if (root->QueryIntAttribute("version_minor", &minor) != TIXML_SUCCESS)
        minor = 0;
    const bool base64 = major > 0 && minor > 0;
    // The writer writes keys in order: inserting at the end (the position after the previous key
    // when the store starts empty) makes a whole file's load linear in its length instead of one
    // tree search per key; a wrong hint only costs the search.
    for (const TiXmlElement* element = root->FirstChildElement("pref"); element != nullptr;
         element = element->NextSiblingElement("pref"))
    {
        const char* name = nullptr;
        const char* type = nullptr;
        for (const TiXmlAttribute* attribute = element->FirstAttribute(); attribute != nullptr;
             attribute = attribute->Next())
        {
            if (name == nullptr && strcmp(attribute->Name(), "name") == 0)
                name = attribute->Value();
            else if (type == nullptr && strcmp(attribute->Name(), "type") == 0)
                type = attribute->Value();
        }
        // An element without a name or a type has no meaning; the rest of the file still counts.
        if (name == nullptr || type == nullptr)
            continue;
        const TiXmlNode* child = element->FirstChild();
        const TiXmlText* textNode = child != nullptr ? child->ToText() : nullptr;
        // No text is the empty value, as the writer writes an empty string.
        const char* text = textNode != nullptr ? textNode->Value() : "";
        PrefValue value;
        if (StrICmp(type, "int") == 0)
        {
            value.kind = kPrefInt;
            value.intValue = int(strtol(text, nullptr, 10));
        }
        else if (StrICmp(type, "float") == 0)
        {
            // The writer's "%g" can give an exponent (1e+06); it is read too.
            value.kind = kPrefFloat;
            value.floatValue = float(ParseDouble(text));
        }
        else if (StrICmp(type, "string") == 0)
        {
            value.kind = kPrefString;
            value.stringValue = base64 ? Base64Decode(text, strlen(text)) : std::string(text);
        }
        else
            continue;
        m_Entries.insert_or_assign(m_Entries.end(), std::string(name), std::move(value));
    }
    return true;
}

bool XmlPreferenceStore::SaveToFile(const std::string& path) const
{
    const std::string text = WriteXml();
    std::string temporary = path + ".XXXXXX";
    const int fd = mkstemp(temporary.data());
    if (fd < 0)
        return false;
    const bool written = WriteAll(fd, text.data(), text.size()) && fsync(fd) == 0;
    // The file stays readable by its user only (mkstemp's 0600): preferences are private.
    if (close(fd) != 0 || !written || rename(temporary.c_str(), path.c_str()) != 0)
    {
        unlink(temporary.c_str());
        return false;
    }
    return true;
}

bool XmlPreferenceStore::LoadFromFile(const std::string& path)
{
    // Only a regular file is read: the parser sizes its buffer from a seek to the end, which a
    // folder answers with an error, and a pipe or device could block the start-up for good.
    // Non-blocking, so opening a pipe to look at it does not wait for a writer.
    const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false; // a first run has no file: silent
    struct stat status;
    if (fstat(fd, &status) != 0 || !S_ISREG(status.st_mode))
    {
        close(fd);
        ReportNotARegularFile(path);
        return false;
    }
    FILE* file = fdopen(fd, "rb");
    if (file == nullptr)
    {
        close(fd);
        return false;
    }
    TiXmlDocument document;
    const bool parsed = document.LoadFile(file);
    fclose(file);
    return parsed && ReadXml(document);
}

bool XmlPreferenceStore::LoadFromText(const std::string& text)
{
    TiXmlDocument document;
    document.Parse(text.c_str(), nullptr, TIXML_ENCODING_UTF8);
    if (document.Error())
        return false;
    return ReadXml(document);
}
