#pragma once
// Writes the GI kit's system blob, the form its reader takes, from the data it reads back, and
// gives the kit a texture in test memory to write its output into.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "Kits/Enlighten/InputWorkspace.h"
#include "Kits/Enlighten/PrecomputedVisibility.h"
#include "Kits/Enlighten/ProbeSet.h"
#include "Kits/Enlighten/RadSystem.h"
#include "Runtime/Core/Hashing/Hash128.h"

// A texture the tests own: a CPU image with a row pitch wider than the system's rectangle, and a
// count of the kit's uploads and releases.
struct EnlightenTestImage
{
    explicit EnlightenTestImage(int width, int height) : pitch(width * 4 + 8), bytes(size_t(pitch) * height, 0xCD) {}
    const uint8_t* Texel(int x, int y) const { return bytes.data() + y * pitch + x * 4; }
    int pitch;
    std::vector<uint8_t> bytes;
    int updates = 0;
    int releases = 0;
};

class EnlightenTestUpdater : public Enlighten::IGpuTextureUpdater
{
public:
    explicit EnlightenTestUpdater(EnlightenTestImage& image) : m_Image(image) {}
    void Release() override
    {
        ++m_Image.releases;
        delete this;
    }
    void* GetCpuAccessiblePointer(int) override { return m_Image.bytes.data(); }
    int GetRowPitch() const override { return m_Image.pitch; }
    int GetSlicePitch() const override { return 0; }
    int GetNumMipLevels() const override { return 1; }
    void Update() override { ++m_Image.updates; }
    void UpdateOnWorkerThread() override {}
    bool IsFormat(Enlighten::TextureFormat format) const override { return format == Enlighten::TEXTURE_FORMAT_RGBM; }

private:
    EnlightenTestImage& m_Image;
};

class EnlightenTestTexture : public Enlighten::IGpuTexture
{
public:
    explicit EnlightenTestTexture(EnlightenTestImage& image) : m_Updater(new EnlightenTestUpdater(image)) {}
    void Release() override
    {
        m_Updater->Release();
        delete this;
    }
    Enlighten::IGpuTextureUpdater* GetUpdater() override { return m_Updater; }

private:
    EnlightenTestUpdater* m_Updater;
};

std::vector<uint8_t> WriteEnlightenSystemData(const Enlighten::RadSystemCore& core);

// Two patches facing each other, one texel each, side by side in a 2 × 1 output: patch 0 emits
// emission and patch 1 (of the given albedo) receives formFactor of it; patch 0 receives nothing.
Enlighten::RadSystemCore MakeFacingPatchesSystem(const Geo::GeoGuid& guid, const Enlighten::Rgb& emission, float albedo,
                                                 float formFactor);

// Writes the system's blob as the radiosity core file of systemHash in the GI folder (made with
// its subfolder when missing), where the player reads it, with an empty directionality image and an
// empty chart mask beside it. False when a file cannot be written.
bool WriteEnlightenSystemFile(const std::string& giFolder, const Hash128& systemHash, const std::vector<uint8_t>& blob);
// A directionality image ("rgb": four bytes a texel, row after row) and a chart mask ("ecm"), as
// their readers take them; the texels and identifiers are written as given, whatever the size says.
std::vector<uint8_t> WriteDirectionalityImage(uint32_t width, uint32_t height, const std::vector<uint8_t>& texels);
std::vector<uint8_t> WriteChartMaskData(int32_t width, int32_t height, const std::vector<int32_t>& chartIds);

// The input workspace and cluster materials blobs, as their readers take them.
std::vector<uint8_t> WriteEnlightenInputWorkspace(const Enlighten::InputWorkspace& workspace);
std::vector<uint8_t> WriteEnlightenClusterMaterials(const Enlighten::ClusterAlbedoWorkspaceMaterialData& materials);
// The facing patches' input: patch 0 at the origin facing +z, patch 1 a unit above it facing -z;
// patch 0 wholly of material 0, patch 1 half of material 0 and half of material 1, the materials of
// the objects of these guids.
inline const Geo::GeoGuid kFacingPatchesMaterialGuids[2] = {Geo::GeoGuid::Create(0, 0x1001),
                                                            Geo::GeoGuid::Create(0, 0x1002)};
Enlighten::InputWorkspace MakeFacingPatchesInputWorkspace(const Geo::GeoGuid& guid);
Enlighten::ClusterAlbedoWorkspaceMaterialData MakeFacingPatchesMaterials(const Geo::GeoGuid& guid);

// Writes a blob as systemHash's file of the given extension ("iws.sse", "caw") in the GI folder.
bool WriteEnlightenGIFile(const std::string& giFolder, const Hash128& systemHash, const std::string& extension,
                          const std::vector<uint8_t>& blob);

// A system's precomputed visibility as its "vis" file holds it: the blob's length, then the blob.
std::vector<uint8_t> WriteEnlightenVisibilityFile(const Enlighten::PrecomputedVisibilityData& visibility);
// Every cluster of the core open every way.
Enlighten::PrecomputedVisibilityData MakeOpenVisibility(const Enlighten::RadSystemCore& core);

// Writes the files a system's data is loaded from: its radiosity core, and an input workspace
// (clusters in a row along x, facing +z), cluster materials (one material over every cluster) and a
// visibility open every way that match the core's clusters and guid. False when a file cannot be
// written.
bool WriteEnlightenSystemFiles(const std::string& giFolder, const Hash128& systemHash,
                               const Enlighten::RadSystemCore& core);

// A probe set's core blob ("rpc.sse") and its probe positions ("pos": a count, then four floats a
// probe), as their readers take them.
std::vector<uint8_t> WriteEnlightenProbeSetData(const Enlighten::RadProbeSetCore& core);
std::vector<uint8_t> WriteProbeSetPositionsData(const std::vector<std::array<float, 4>>& positions);
