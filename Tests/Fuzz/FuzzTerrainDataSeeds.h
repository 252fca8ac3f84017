#pragma once
// Seeds of terrain assets as the loader reads them (FuzzRecord.h): hilly grids of one and three
// levels in every read form, and records whose stored sizes disagree with what they hold: a width
// other than the levels give, a level count the arrays were not made for, one beyond the bound, and
// a heightmap of the first stored version (its errors recomputed on read).
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/Type.h"
#include "Runtime/Persistence/Transfer/GenerateTypeTreeTransfer.h"
#include "Runtime/Terrain/TerrainData.h"
#include "Tests/Fuzz/FuzzRecord.h"

namespace fuzz
{
inline TerrainData* ProduceTerrainData()
{
    return static_cast<TerrainData*>(Object::Produce(TypeOf<TerrainData>(), 0, kMemBaseObject, kCreateObjectDefault));
}

// Hills like the sample game's terrain: a grid of 16 × 2^levels + 1 samples over 400 × 60 × 400.
inline void FillTerrainSeedHills(TerrainData& data, int levels)
{
    Heightmap& heightmap = data.GetHeightmap();
    heightmap.SetResolution(16 * (1 << levels) + 1);
    heightmap.SetSize(Vector3f(400, 60, 400));
    const int n = heightmap.GetWidth();
    std::vector<float> values(size_t(n) * size_t(n));
    for (int j = 0; j < n; ++j)
        for (int i = 0; i < n; ++i)
            values[size_t(j) * size_t(n) + size_t(i)] =
                0.5F + 0.3F * std::sin(float(i) * 0.21F) * std::cos(float(j) * 0.13F);
    heightmap.SetHeights(0, 0, n, n, values.data(), false);
}

// The heightmap is the record's last part: width, height, thickness, levels and the three floats
// of the scale end it.
inline void PatchHeightmapTail(Bytes& record, int fromEnd, int32_t value)
{
    if (record.size() < size_t(fromEnd))
        return;
    std::memcpy(record.data() + record.size() - size_t(fromEnd), &value, 4);
}

inline void WriteTerrainDataSeeds(const std::string& folder)
{
    constexpr int kWidthFromEnd = 28, kHeightFromEnd = 24, kLevelsFromEnd = 16;
    for (const int levels : {1, 3})
    {
        TerrainData* data = ProduceTerrainData();
        FillTerrainSeedHills(*data, levels);
        // Bit 2: the loader's consistency pass.
        WriteRecordSeeds(folder, "hills" + std::to_string(levels), *data, 4);
        if (levels == 1)
        {
            struct Patch
            {
                const char* name;
                int fromEnd;
                int32_t value;
            };
            for (const Patch& patch :
                 {Patch{"width-not-of-levels", kWidthFromEnd, 1000}, Patch{"height-negative", kHeightFromEnd, -5},
                  Patch{"levels-beyond-arrays", kLevelsFromEnd, 2}, Patch{"levels-beyond-bound", kLevelsFromEnd, 12}})
                for (const uint8_t selector : {uint8_t(kRecordStreamed | 4), uint8_t(kRecordStreamed)})
                {
                    Bytes seed{selector};
                    Bytes record = WriteRecord<false>(*data);
                    PatchHeightmapTail(record, patch.fromEnd, patch.value);
                    Append(seed, record);
                    WriteSeed(folder, std::string(patch.name) + ((selector & 4) != 0 ? "-checked" : ""), seed);
                }
            // The first stored version of the heightmap, through the stored layout.
            TypeTree tree;
            GenerateTypeTree(*data, tree, kNoTransferInstructionFlags);
            for (size_t at = 0; at < tree.GetNodeCount(); ++at)
            {
                const char* name = TypeTreeIterator(&tree, at).Name();
                if (name != nullptr && std::strcmp(name, "m_Heightmap") == 0)
                    tree.GetNode(at).m_Version = 1;
            }
            Bytes seed{uint8_t(kRecordSafeStoredLayout | 4)};
            Append(seed, StoredLayout(tree));
            Append(seed, WriteRecord<false>(*data));
            WriteSeed(folder, "heightmap-version1", seed);
        }
        DestroySingleObject(data);
    }
}
} // namespace fuzz
