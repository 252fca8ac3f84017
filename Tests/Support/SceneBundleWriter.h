#pragma once
// A test-only writer of streamed-scene asset bundles, as a build lays them out: for each scene a
// level file "BuildPlayer-<name>" beside its shared assets "BuildPlayer-<name>.sharedAssets", the
// first scene's shared assets first, holding the bundle object (identifier 1) whose container lists
// every scene's path. The player mounts the whole archive under the first node's prefix and loads a
// scene of the bundle from there by name.
#include <cstdint>
#include <string>
#include <vector>

struct SceneBundleScene
{
    std::string name;          // "Level1": the level file's name after "BuildPlayer-"
    std::string path;          // "Assets/Scenes/Level1.tavlo": the container's key
    std::vector<uint8_t> file; // the level's serialized file (a SceneWriter's bytes)
};

// The archive's bytes (LZ4 chunks); empty when no scene is given.
std::vector<uint8_t> WriteSceneBundleArchive(const std::string& bundleName,
                                             const std::vector<SceneBundleScene>& scenes);
