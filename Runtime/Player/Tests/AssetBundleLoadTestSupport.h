#pragma once
// Bundle archives for the load tests: one serialized file holding a stored AssetBundle object
// (local identifier 1) whose container names one asset (local identifier 2), plus a resource node,
// written in any block layout the archive writer knows. Bundles that a test loads are unloaded
// with their objects when it ends.
#include <string>
#include <vector>

#include "Runtime/Player/Tests/AssetBundleTestSupport.h"
#include "Tests/Support/ArchiveTestWriter.h"

struct TestBundleArchive
{
    std::string cab = "CAB-hero";
    archivetest::BlockKind kind = archivetest::BlockKind::Lz4Chunk;
    bool withBundleObject = true;
    uint32_t serializedFlags = 4; // 0: no node is a serialized file
    size_t resourceSize = 3;      // bytes of the resource node (random, so they do not compress)
};

class AssetBundleLoadTest : public AssetBundleFileTest
{
protected:
    void TearDown() override;

    static std::vector<archivetest::NodeData> Nodes(const TestBundleArchive& archive);
    static archivetest::Bytes Archive(const TestBundleArchive& archive);
    // The CRC-32 of the archive's uncompressed data: its nodes back to back.
    static uint32_t CrcOf(const TestBundleArchive& archive);
    // Writes bytes (after prefix filler bytes) into the test folder; the full path.
    std::string WriteArchive(const std::string& name, const archivetest::Bytes& bytes, size_t prefix = 0);

    // The loaded bundle of an instance identifier, checked to hold the stored container, and
    // remembered for unloading.
    AssetBundle* ExpectLoadedBundle(int instanceID, const std::string& cab = "CAB-hero");
    void Unload(AssetBundle* bundle);
    // Whether the registry finds a bundle named "hero" whose archive holds cab (a dependency walk).
    static bool IsRegistered(const std::string& cab = "CAB-hero");
    // The first line of each error logged.
    static std::vector<std::string> Errors(const class LogCapture& log);

    std::vector<AssetBundle*> m_Loaded;
};
