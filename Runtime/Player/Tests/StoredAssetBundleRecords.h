#pragma once
// The stored forms the bundle tests write by hand: a reference (file index and local identifier,
// or an instance identifier in m_FileID for transfers that read no serialized file) and a
// container entry of a bundle.
#include <cstdint>

struct StoredReference
{
    int32_t fileID = 0;
    int64_t pathID = 0;
    static const char* GetTypeString() { return "PPtr<Object>"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(fileID, "m_FileID");
        transfer.Transfer(pathID, "m_PathID");
    }
};

struct StoredAssetInfo
{
    int32_t preloadIndex = 0;
    int32_t preloadSize = 0;
    StoredReference asset;
    static const char* GetTypeString() { return "AssetInfo"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(preloadIndex, "preloadIndex");
        transfer.Transfer(preloadSize, "preloadSize");
        transfer.Transfer(asset, "asset");
    }
};
