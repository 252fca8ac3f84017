#pragma once
// TagManager: the project's tags (a number per name), its 32 layer names and its ordered sorting
// layers. It starts with the built-in entries and is overwritten from the global managers at
// start-up. Built-in tags use 0-7, user tags 20000 upward in stored order; layers 0-7 are built in
// and never renamed by data. A sorting layer's value is its index minus the index of the layer with
// unique identifier 0 ("Default"). Main thread only.
#include <cstdint>
#include <map>
#include <vector>

#include "Runtime/Core/Containers/stl_allocator.h"
#include "Runtime/Core/Strings/CoreString.h"
#include "Runtime/Objects/GameManager.h"

struct SortingLayerEntry
{
    core::string name;
    uint32_t uniqueID = 0;

    static const char* GetTypeString() { return "SortingLayerEntry"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(name, "name");
        transfer.Transfer(uniqueID, "uniqueID");
    }
};

class TagManager : public GlobalGameManager
{
    TAVLO_DECLARE_OBJECT(TagManager, GlobalGameManager)
    TAVLO_DECLARE_OBJECT_SERIALIZE()
public:
    enum : uint32_t
    {
        kUntagged = 0,
        kRespawnTag = 1,
        kFinishTag = 2,
        kEditorOnlyTag = 3,
        kMainCameraTag = 5,
        kPlayerTag = 6,
        kGameControllerTag = 7,
        kFirstUserTag = 20000,
        kLastUserTag = 30000,
        kLayerCount = 32,
        kFirstUserLayer = 8,
        kUnknown = 0xFFFFFFFFu
    };
    enum
    {
        kTagManagerVersion = 2
    };

    using TagByName = std::map<core::string, uint32_t, std::less<core::string>,
                               stl_allocator<std::pair<const core::string, uint32_t>, kMemPermanent>>;
    using NameByTag = std::map<uint32_t, core::string, std::less<uint32_t>,
                               stl_allocator<std::pair<const uint32_t, core::string>, kMemPermanent>>;

    TagManager(MemLabelIdentifier label, ObjectCreationMode mode);
    ~TagManager() override;

    void Reset() override;
    bool ShouldIgnoreInGarbageDependencyTracking() override { return true; }

    // A name already registered keeps its first number, a number its first name (both logged).
    void RegisterTag(uint32_t tag, const core::string& name);
    // layer must be below 32; an occupied layer keeps its first name (logged).
    void RegisterLayer(uint32_t layer, const core::string& name);
    // kUnknown for a name that is not registered.
    uint32_t StringToTag(const core::string& name) const;
    const core::string& TagToString(uint32_t tag) const;
    uint32_t StringToLayer(const core::string& name) const;
    // Logs "Layer index out of bounds" and returns the empty string for 32 or more.
    const core::string& LayerToString(uint32_t layer) const;
    // Every tag with a non-empty name, in number order.
    NameByTag GetTags() const;

    int GetSortingLayerCount() const { return int(m_SortingLayers.size()); }
    core::string GetSortingLayerName(int index) const;
    // 0 outside 0 .. count-1 (scripts pass unchecked indices).
    int GetSortingLayerUniqueID(int index) const;
    core::string GetSortingLayerNameFromUniqueID(int id) const;
    int GetSortingLayerUniqueIDFromName(const core::string& name) const;
    int GetSortingLayerValueFromUniqueID(int id) const;
    int GetSortingLayerValueFromName(const core::string& name) const;
    int GetSortingLayerUniqueIDFromValue(int value) const;
    int GetSortingLayerIndexFromValue(int value) const;
    bool IsSortingLayerUniqueIDValid(int id) const;
    int GetDefaultSortingLayerIndex() const { return m_DefaultLayerIndex; }

    void RegisterDefaultTagsAndLayerMasks();
    void AddDefaultLayerIfNeeded();
    void FindDefaultLayerIndex();

    // Stored form (version 2): "tags" (user tag names), "layers" (32 names), "m_SortingLayers".
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

protected:
    void ThreadedCleanup();

private:
    template<class TransferFunction>
    void TransferReadStreamed(TransferFunction& transfer);
    template<class TransferFunction>
    void TransferReadSafe(TransferFunction& transfer);
    template<class TransferFunction>
    void TransferWrite(TransferFunction& transfer);
    // Registers elements 8 .. 31 of a stored layer list.
    void RegisterUserLayers(const std::vector<core::string>& layers);
    void ReadSortingLayers(std::vector<SortingLayerEntry>& layers);

    TagByName* m_StringToTag = nullptr;
    NameByTag* m_TagToString = nullptr;
    TagByName* m_StringToLayer = nullptr;
    core::string m_LayerNames[kLayerCount];
    std::vector<SortingLayerEntry> m_SortingLayers;
    int m_DefaultLayerIndex = 0;
};

// The manager of context slot 2.
TagManager& GetTagManager();
