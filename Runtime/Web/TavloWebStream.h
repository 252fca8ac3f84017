#pragma once
// Streamed web downloads, as far as the frame and bundle extraction need them: the per-frame
// main-thread update of every stream, and the bundle a stream built. No stream is ever started
// yet, so the update finds nothing to do.
#include <atomic>

class TavloWebStream
{
public:
    // Moves every streamed download on by one frame (the player loop calls it once per frame).
    static void UpdateAllTavloWebStreams();

    // The instance identifier of the bundle built from the streamed data; 0 while there is none.
    int GetAssetBundleInstanceId() const { return m_AssetBundleInstanceId.load(std::memory_order_acquire); }
    void SetAssetBundleInstanceId(int instanceID) { m_AssetBundleInstanceId.store(instanceID, std::memory_order_release); }

private:
    std::atomic<int> m_AssetBundleInstanceId{0};
};
