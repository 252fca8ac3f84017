// The preference store's XML file ("prefs", "global.prefs"): the text parsed by TinyXML and merged
// by the store, through the store's own load from a file, then written back and read again; the
// Base64 decoding of stored strings runs on the same text.
#include "Platform/Linux/XmlPreferenceStore.h"
#include "Tests/Fuzz/FuzzSupport.h"

#include <cstring>

namespace
{
std::string s_Path;

void WriteSeeds(const std::string& folder)
{
    XmlPreferenceStore store;
    store.SetInt("Screenmanager Resolution Width", 1280);
    store.SetFloat("volume", 0.75f);
    store.SetString("name", "Pl\xc3\xa4yer <one> & \"two\"");
    store.SetString(std::string("key\0with\x01" "bytes", 14), "value\n\t");
    const std::string text = store.WriteXml();
    fuzz::WriteSeed(folder, "store", fuzz::Bytes(text.begin(), text.end()));
    const std::string empty = XmlPreferenceStore().WriteXml();
    fuzz::WriteSeed(folder, "empty", fuzz::Bytes(empty.begin(), empty.end()));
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
            store.GetString(entry.first, "");
        }
        // What the store writes it must read back: a key lost here is a preference lost on save.
        XmlPreferenceStore again;
        if (!again.LoadFromText(store.WriteXml()) || again.GetEntries().size() != store.GetEntries().size())
            __builtin_trap();
        if (!store.GetEntries().empty())
            store.DeleteKey(store.GetEntries().begin()->first);
    }
    Base64Decode(reinterpret_cast<const char*>(data), size);
    return 0;
}
