#pragma once
// The process-wide map from the engine's texture identifiers to the backend's native texture
// handles: open addressing with quadratic probing. Identifiers 0xFFFFFFFF and 0xFFFFFFFE mark
// empty and deleted buckets and are refused. Not locked: written and read on the thread that owns
// the real device.
#include <cstddef>
#include <cstdint>

#include "Runtime/GfxDevice/GfxDeviceTypes.h"

class TextureIdMap
{
public:
    static constexpr uint32_t kEmptyKey = 0xFFFFFFFFu;
    static constexpr uint32_t kDeletedKey = 0xFFFFFFFEu;
    static constexpr size_t kMinBuckets = 32;

    // Creates the empty map (device start-up); Cleanup frees it (device shutdown).
    static void Initialize();
    static void Cleanup();

    // Inserts the pair or replaces the handle of a present identifier; false (logged) for the two
    // reserved identifiers. A map not yet initialized is created here.
    static bool Update(TextureID texture, intptr_t nativeTexture);
    // Marks the identifier's bucket deleted; an absent identifier changes nothing.
    static void Remove(TextureID texture);
    // The stored handle, or 0 when the identifier is absent.
    static intptr_t QueryNativeTexture(TextureID texture);
    static bool Contains(TextureID texture);

    // Diagnostics and tests.
    static size_t GetBucketCount();
    static size_t GetSize();

    // The six-step 32-bit integer mix the buckets are chosen by.
    static uint32_t Hash(uint32_t key);
};
