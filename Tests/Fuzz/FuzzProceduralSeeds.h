/*
 * Builds seed inputs in memory and hands each to WriteSeed under a name in the given folder. The
 * cache seeds share one LZ4-compressed file, written once intact and then as copies with one edit
 * each, so every damaged copy differs from the good one in a single respect. The visibility seeds
 * are numbered from a shared list of conditions, and the preset seeds are literal XML texts. The
 * three writers do not depend on each other and can run in any order.
 */
#pragma once
// Seeds of the procedural cache, visibility and preset harnesses: cache files as the writer makes
// them (and damaged copies), the conditions the evaluator's tests answer, and the preset texts of
// the test materials.
#include <lz4.h>

#include <string>
#include <vector>

#include "Tests/Fuzz/FuzzSupport.h"

namespace fuzz
{
// A cache file of an 8 x 4 RGBA chain of 4 levels (172 bytes of pixels).
inline Bytes ProceduralCacheFileSeed()
{
    // The levels halve down to 1 x 1 at four bytes a pixel: 8 x 4 is 128, 4 x 2 is 32, 2 x 1 is 8
    // and 1 x 1 is 4.
    std::vector<char> pixels(128 + 32 + 8 + 4);
    // Only the low byte of i * 7 is kept, and as 7 is odd no value repeats within 172 bytes, so
    // LZ4 finds no matches.
    for (size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = char(i * 7);
    // Data without matches grows when compressed, so a buffer of just 172 bytes would be too
    // small.
    std::vector<char> block(size_t(LZ4_compressBound(int(pixels.size()))));
    const int compressed = LZ4_compress_default(pixels.data(), block.data(), int(pixels.size()), int(block.size()));
    // WriteProceduralCacheSeeds patches bytes 4 and 10 of this header by index, so a change of
    // layout must be carried over there.
    Bytes file = {0x01, 0x0D, 0x00, 0xF0, 8, 0, 4, 0, 0, 0, 0, 0};
    Append<uint32_t>(file, uint32_t(compressed));
    Append<uint32_t>(file, uint32_t(pixels.size()));
    // Only the bytes LZ4 produced are copied; the rest of the block is spare room from the bound.
    file.insert(file.end(), block.begin(), block.begin() + compressed);
    return file;
}

inline void WriteProceduralCacheSeeds(const std::string& folder)
{
    const Bytes good = ProceduralCacheFileSeed();
    WriteSeed(folder, "good", good);
    Bytes trailing = good;
    trailing.push_back(0);
    WriteSeed(folder, "trailing-byte", trailing);
    Bytes wide = good;
    // A 16 x 4 first level alone needs 256 bytes, more than the 172 the file holds.
    wide[4] = 16;
    WriteSeed(folder, "wider-than-stored", wide);
    Bytes levels = good;
    levels[10] = 1;
    WriteSeed(folder, "one-level-claimed", levels);
    // The size fields stay as they were, so they promise three more compressed bytes than remain.
    WriteSeed(folder, "truncated", Bytes(good.begin(), good.end() - 3));
}

// A condition's position becomes its seed's number, so inserting one anywhere but at the end
// renames the seeds after it.
inline const std::vector<std::string>& ProceduralVisibilityConditions()
{
    static const std::vector<std::string> conditions = {"input.size > 2",
                                                        "input[\"$outputsize\"].y > 10",
                                                        "input.tint.w >= 0.5",
                                                        "!input.enabled",
                                                        "1 + 2 * 3 == 7",
                                                        "[1 + 1] == 2",
                                                        "(1 + 1) * 2 == 4",
                                                        "-1 < 0",
                                                        "2 -1 == 1",
                                                        "- - 1",
                                                        "!!true",
                                                        "1)",
                                                        "2 3",
                                                        "1 / 0 > 1000",
                                                        "input.missing == 5",
                                                        "stone",
                                                        "> =",
                                                        "input.picture.x",
                                                        "(1 == 2",
                                                        "false || input.tint.z && input.seed != 3"};
    return conditions;
}

inline void WriteProceduralVisibilitySeeds(const std::string& folder)
{
    int i = 0;
    for (const std::string& condition : ProceduralVisibilityConditions())
        WriteSeed(folder, "condition-" + std::to_string(i++), Bytes(condition.begin(), condition.end()));
}

inline void WriteProceduralPresetSeeds(const std::string& folder)
{
    // The tint value "1,,2" has an empty middle component and the picture value is empty, so gaps
    // in values are covered beside complete ones.
    const std::string text = "<sbspresets formatversion=\"1.0\" count=\"1\">\n"
                             " <sbspreset pkgurl=\"pkg://M/M\" description=\"Exported from Tavlo\" label=\"tavlo\">\n"
                             " <presetinput identifier=\"size\" uid=\"7\" type=\"0\" value=\"0.500000\"/>\n"
                             " <presetinput identifier=\"$outputsize\" uid=\"8\" type=\"8\" value=\"3,4\"/>\n"
                             " <presetinput identifier=\"tint\" uid=\"9\" type=\"2\" value=\"1,,2\"/>\n"
                             " <presetinput identifier=\"seed\" uid=\"10\" type=\"4\" value=\"3\"/>\n"
                             " <presetinput identifier=\"picture\" uid=\"11\" type=\"5\" value=\"\"/>\n"
                             " </sbspreset>\n"
                             "</sbspresets>\n";
    WriteSeed(folder, "every-kind", Bytes(text.begin(), text.end()));
    // The root element is opened but never closed and holds no preset.
    const std::string one = "<sbspresets formatversion=\"1.0\">";
    WriteSeed(folder, "one-line", Bytes(one.begin(), one.end()));
}
} // namespace fuzz
