// The build settings record of "globalgamemanagers" through every read form, then the scene and
// hash look-ups the player makes on it.
#include "Runtime/Core/Utilities/TavloVersion.h"
#include "Runtime/Objects/ObjectSerialize.h"
#include "Runtime/Objects/Type.h"
#include "Runtime/Player/BuildSettings.h"
#include "Tests/Fuzz/FuzzRecord.h"

namespace
{
// The record up to its version, field for field and call for call as the class reads it, so that
// every reader finds the same version the class would.
struct VersionPrefix
{
    // Declared in the order they are read. The streamed readers have only that order to go by, so
    // a field moved or left out would shift everything after it, the version included.
    std::vector<core::string> scenes, preloadedPlugins, enabledVRDevices;
    bool flags[14] = {};
    core::string m_Version;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        // Names matter to the safe reader, which matches fields against the type tree; entry i
        // names flags[i], so the two arrays must keep the same length and order.
        static const char* const kFlagNames[14] = {
            "m_UnusedFlag0",         "m_UnusedFlag1", "m_UnusedFlag2",     "m_UnusedFlag3",        "m_UnusedFlag4",
            "m_UnusedFlag5",         "hasShadows",    "hasSoftShadows",    "hasLocalLightShadows", "m_UnusedFlag6",
            "enableDynamicBatching", "isDebugBuild",  "usesOnMouseEvents", "hasClusterRendering"};
        transfer.SetVersion(BuildSettings::kBuildSettingsVersion);
        transfer.Transfer(scenes, "scenes");
        transfer.Transfer(preloadedPlugins, "preloadedPlugins");
        transfer.Transfer(enabledVRDevices, "enabledVRDevices");
        for (int i = 0; i < 14; ++i)
            transfer.Transfer(flags[i], kFlagNames[i]);
        // The flags are single bytes, so fourteen of them can end off the boundary the next string
        // starts on; without this step the streamed readers would take the string's length from
        // the wrong place.
        transfer.Align();
        transfer.Transfer(m_Version, "m_Version");
    }
};

// A record older than 5.0 ends the player ("Incompatible build settings.", status 1) as it is
// read, by design: such inputs are left out, read up to their version by the same reader first.
struct KnownVersionOnly
{
    // Returns true if the record may go on to the full read. It parses into a local prefix that is
    // then dropped, and every branch starts at offset 0 of the same blocks.
    bool operator()(uint8_t form, const TypeTree& tree, BlockedBytes& blocks) const
    {
        VersionPrefix prefix;
        if (form == fuzz::kRecordStreamed)
        {
            StreamedBinaryRead<false> reader;
            reader.GetCachedReader().InitRead(blocks.Cacher(), 0, blocks.Length());
            prefix.Transfer(reader);
            reader.GetCachedReader().End();
        }
        else if (form == fuzz::kRecordStreamedSwapped)
        {
            StreamedBinaryRead<true> reader;
            reader.GetCachedReader().InitRead(blocks.Cacher(), 0, blocks.Length());
            prefix.Transfer(reader);
            reader.GetCachedReader().End();
        }
        else
        {
            SafeBinaryRead reader;
            reader.Init(tree.Root(), 0, int64_t(blocks.Length()), kNoTransferInstructionFlags)
                .InitRead(blocks.Cacher(), 0, blocks.Length());
            // The safe reader has to be inside the record's base node before fields can be looked
            // up by name, so the prefix is bracketed by this call and EndTransfer.
            reader.BeginTransfer(kTransferNameIdentifierBase, BuildSettings::GetTypeString(), nullptr, true);
            prefix.Transfer(reader);
            reader.EndTransfer();
            reader.GetCachedReader().End();
        }
        // The bound itself passes: "5.0.0a1" and "5.6.1f1" give true, "4.7.0f1" gives false.
        return !(TavloVersion(prefix.m_Version.c_str()) < TavloVersion("5.0.0a1"));
    }
};

// The caller owns the object and hands it to DestroySingleObject.
BuildSettings* Produce()
{
    return static_cast<BuildSettings*>(
        Object::Produce(TypeOf<BuildSettings>(), 0, kMemBaseObject, kCreateObjectDefault));
}

void WriteSeeds(const std::string& folder)
{
    // Needed here because the initializer handles seed writing before its own runtime start.
    fuzz::StartRuntime();
    BuildSettings* settings = Produce();
    // A version above the 5.0 bound, so that KnownVersionOnly lets both seeds through to the
    // look-ups.
    settings->m_Version = core::string("5.6.1f1");
    fuzz::WriteRecordSeeds(folder, "default", *settings);
    // Two scenes with the same file name in different folders, so a look-up by bare name has two
    // candidates.
    settings->scenes = {core::string("Assets/Levels/Main.tavlo"), core::string("Other/Main.tavlo")};
    settings->preloadedPlugins = {core::string("libnative")};
    settings->enabledVRDevices = {core::string("None")};
    // The second entry has a null type, which the harness later passes to GetHashOfType as a key.
    settings->runtimeClassHashes = {{TypeOf<BuildSettings>(), Hash128(1, 2)}, {nullptr, Hash128(5, 6)}};
    settings->scriptHashes = {{Hash128(9, 0), Hash128(90, 1)}, {Hash128(2, 7), Hash128(20, 1)}};
    settings->m_GraphicsAPIs = {17, 4};
    fuzz::WriteRecordSeeds(folder, "scenes", *settings);
    DestroySingleObject(settings);
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    fuzz::HandleSeedWriting(*argc, *argv, &WriteSeeds);
    fuzz::StartRuntime();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::Input input(data, size);
    BuildSettings* settings = Produce();
    if (fuzz::ReadRecord(*settings, input, KnownVersionOnly()))
    {
        // Runs one past each end: two scenes give -1, 0, 1 and 2. The cast keeps the comparison
        // signed; against an unsigned size, -1 would convert to a huge value and the loop would
        // never start.
        for (int i = -1; i <= int(settings->scenes.size()); ++i)
        {
            const core::string path = settings->GetScenePathName(i);
            settings->GetSceneName(i);
            settings->GetSceneIndex(path);
        }
        for (const core::string& scene : settings->scenes)
        {
            settings->GetSceneIndexChecked(scene);
            settings->GetScenePathName(scene);
            BuildSettings::ConvertDisplayScenePathToScenePath(BuildSettings::ConvertScenePathToDisplayScenePath(scene));
        }
        // Keys come from the record itself, so null and repeated ones are looked up as stored.
        for (const BuildSettings::TypeHash& entry : settings->runtimeClassHashes)
            settings->GetHashOfType(entry.first);
        for (const BuildSettings::ScriptHash& entry : settings->scriptHashes)
            settings->GetHashOfScript(entry.first);
    }
    // Reached whether or not the read succeeded, since each input produces its own object.
    DestroySingleObject(settings);
    return 0;
}
