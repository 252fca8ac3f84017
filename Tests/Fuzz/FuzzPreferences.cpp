// The preference store's XML file ("prefs", "global.prefs"): the text parsed by TinyXML and merged
// by the store, through the store's own load from a file, then written back and read again; the
// Base64 decoding of stored strings runs on the same text.
#include "Platform/Linux/XmlPreferenceStore.h"
#include "Runtime/Core/Strings/StringUtility.h"
#include "Tests/Fuzz/FuzzSessionSeeds.h"
#include "Tests/Fuzz/FuzzSupport.h"

#include <cstring>

namespace
{
std::string s_Path;

// Whether text is well-formed UTF-8 (no overlong forms, surrogates or code points past U+10FFFF).
bool IsUtf8(const std::string& text)
{
    const unsigned char* p = reinterpret_cast<const unsigned char*>(text.data());
    const unsigned char* end = p + text.size();
    while (p < end)
    {
        const unsigned char c = *p++;
        int more = 0;
        uint32_t code = 0;
        if (c < 0x80)
            continue;
        if (c >= 0xC2 && c <= 0xDF)
            more = 1, code = c & 0x1F;
        else if (c >= 0xE0 && c <= 0xEF)
            more = 2, code = c & 0x0F;
        else if (c >= 0xF0 && c <= 0xF4)
            more = 3, code = c & 0x07;
        else
            return false;
        if (end - p < more)
            return false;
        for (int i = 0; i < more; ++i, ++p)
        {
            if ((*p & 0xC0) != 0x80)
                return false;
            code = (code << 6) | (*p & 0x3F);
        }
        if ((more == 2 && (code < 0x800 || (code >= 0xD800 && code <= 0xDFFF))) ||
            (more == 3 && (code < 0x10000 || code > 0x10FFFF)))
            return false;
    }
    return true;
}

void WriteSeeds(const std::string& folder)
{
    XmlPreferenceStore store;
    store.SetInt("Screenmanager Resolution Width", 1280);
    store.SetFloat("volume", 0.75f);
    store.SetString("name", "Pl\xc3\xa4yer <one> & \"two\"");
    store.SetString(std::string("key\0with\x01"
                                "bytes",
                                14),
                    "value\n\t");
    const std::string text = store.WriteXml();
    fuzz::WriteSeed(folder, "store", fuzz::Bytes(text.begin(), text.end()));
    const std::string empty = XmlPreferenceStore().WriteXml();
    fuzz::WriteSeed(folder, "empty", fuzz::Bytes(empty.begin(), empty.end()));
    fuzzsession::WriteSessionPreferenceSeeds(folder);
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    fuzz::HandleSeedWriting(*argc, *argv, &WriteSeeds);
    fuzz::StartRuntime();
    s_Path = fuzz::TemporaryFolder() + "/prefs";
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (!fuzz::WriteFile(s_Path, data, size))
        abort();
    XmlPreferenceStore store;
    if (store.LoadFromFile(s_Path))
    {
        for (const auto& entry : store.GetEntries())
        {
            store.GetInt(entry.first, 0);
            store.GetFloat(entry.first, 0.0f);
            // The player-session values are decimal texts read back as 64-bit numbers.
            StringToUInt64(store.GetString(entry.first, "").c_str());
        }
        // What the store writes it must read back: a key lost here is a preference lost on save.
        // Keys are written byte for byte into UTF-8 text, so only keys that are UTF-8 can be asked
        // to survive the parser (a key that is not loses its entry on the next load).
        bool utf8 = true;
        for (const auto& entry : store.GetEntries())
            utf8 = utf8 && IsUtf8(entry.first);
        XmlPreferenceStore again;
        if (utf8 && (!again.LoadFromText(store.WriteXml()) || again.GetEntries().size() != store.GetEntries().size()))
            __builtin_trap();
        if (!store.GetEntries().empty())
            store.DeleteKey(store.GetEntries().begin()->first);
    }
    Base64Decode(reinterpret_cast<const char*>(data), size);
    return 0;
}
