#pragma once
// The legacy particle sheet game: a camera at kLegacySheetCamera looking along +z (60 degrees,
// black) and one game object "Sheet" with a legacy ellipsoid emitter that emits nothing of its own,
// an animator that leaves the colours alone, and a legacy renderer drawing the unlit texture shader
// without depth test or writes (the last quad drawn shows) with a point-filtered 2 x 2 texture: one
// colour per frame of a 2 x 2 sheet, LegacySheetFrameColour(frame). Its LegacyParticleSheetDriver turns the renderer to
// sorted billboards on a 2 x 2 sheet, emits the kLegacySheetCount particles of LegacySheetParticles() with Emit, gives
// each its life fraction through the particle array and logs "Sheet emitted <n> particles, sheet <tiles> tiles"; in
// frame kLegacySheetClearFrame it clears them and logs "Sheet cleared, <n> left". The runtime's files are linked.
#include <string>
#include <vector>

#include "Runtime/Core/Math/Color.h"
#include "Runtime/Core/Math/Vector3.h"

inline const Vector3f kLegacySheetCamera(0.0F, 0.0F, -5.0F);
inline constexpr int kLegacySheetCount = 10;
inline constexpr int kLegacySheetClearFrame = 20;

struct LegacySheetParticle
{
    Vector3f position;
    float size;
    int frame; // of the sheet, from the life fraction the script gives
};

// Eight in a row, one frame after the other; then a near particle emitted before a larger far one
// behind it on the same line of sight: sorted far to near, the near one is drawn over the far one.
inline std::vector<LegacySheetParticle> LegacySheetParticles()
{
    std::vector<LegacySheetParticle> particles;
    for (int i = 0; i < 8; ++i)
        particles.push_back({Vector3f(-3.5F + float(i), 1.0F, 0.0F), 0.5F, i % 4});
    particles.push_back({Vector3f(0.0F, -1.2F, -1.0F), 0.6F, 1});
    particles.push_back({Vector3f(0.0F, -2.1F, 2.0F), 2.0F, 2});
    return particles;
}

inline ColorRGBA32 LegacySheetFrameColour(int frame)
{
    const ColorRGBA32 colours[4] = {ColorRGBA32(255, 0, 0, 255), ColorRGBA32(0, 255, 0, 255),
                                    ColorRGBA32(0, 0, 255, 255), ColorRGBA32(255, 255, 0, 255)};
    return colours[frame & 3];
}

bool WriteLegacyParticleSheetGame(const std::string& folder, std::string* error);
