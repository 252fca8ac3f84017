#pragma once
// How a shader decodes a texture's stored values. Stored in the game's data: never renumber.
enum TextureUsageMode : int
{
    kTexUsageNone = 0,
    kTexUsageLightmapDoubleLDR = 1,
    kTexUsageLightmapRGBM = 2,
    kTexUsageNormalmapDXT5nm = 3,
    kTexUsageNormalmapPlain = 4,
    kTexUsageRGBMEncoded = 5,
    kTexUsageAlwaysPadded = 6, // padded, never rescaled, where the device cannot take its size
    kTexUsageDoubleLDR = 7,
};
