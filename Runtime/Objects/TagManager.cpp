#include "Runtime/Objects/TagManager.h"

#include <cstdio>
#include <string>
#include <type_traits>

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Objects/ObjectSerialize.h"

TAVLO_IMPLEMENT_CLASS(TagManager, "TagManager", "", 78, kClassSealed);
TAVLO_IMPLEMENT_OBJECT_SERIALIZE(TagManager)

namespace
{
const core::string& EmptyString()
{
    static const core::string gEmpty(kMemString);
    return gEmpty;
}

struct BuiltinName
{
    uint32_t number;
    const char* name;
};

// Registration order matters: it decides which duplicate wins.
const BuiltinName kBuiltinTags[] = {
    {TagManager::kUntagged, "Untagged"},        {TagManager::kRespawnTag, "Respawn"},
    {TagManager::kFinishTag, "Finish"},         {TagManager::kEditorOnlyTag, "EditorOnly"},
    {TagManager::kMainCameraTag, "MainCamera"}, {TagManager::kGameControllerTag, "GameController"},
    {TagManager::kPlayerTag, "Player"}};
// Layers 3, 6 and 7 are built in but unnamed.
const BuiltinName kBuiltinLayers[] = {
    {0, "Default"}, {1, "TransparentFX"}, {2, "Ignore Raycast"}, {3, ""}, {4, "Water"}, {5, "UI"}, {6, ""}, {7, ""}};

void LogWithObject(const std::string& text, int instanceID)
{
    DebugStringToFile(text.c_str(), 0, "", __LINE__, kLogModeLog, instanceID);
}
} // namespace

TagManager::TagManager(MemLabelIdentifier label, ObjectCreationMode mode) : GlobalGameManager(label, mode)
{
    m_StringToTag = TAVLO_NEW(TagByName, kMemResource)();
    m_TagToString = TAVLO_NEW(NameByTag, kMemResource)();
    m_StringToLayer = TAVLO_NEW(TagByName, kMemResource)();
    for (core::string& name : m_LayerNames)
        name = core::string(kMemString);
    RegisterDefaultTagsAndLayerMasks();
}

TagManager::~TagManager()
{
    ThreadedCleanup();
    m_SortingLayers.clear();
}

void TagManager::ThreadedCleanup()
{
    TAVLO_DELETE(m_StringToTag, kMemResource);
    TAVLO_DELETE(m_TagToString, kMemResource);
    TAVLO_DELETE(m_StringToLayer, kMemResource);
    m_StringToTag = nullptr;
    m_TagToString = nullptr;
    m_StringToLayer = nullptr;
    for (core::string& name : m_LayerNames)
        name.clear();
}

void TagManager::Reset()
{
    GlobalGameManager::Reset();
    RegisterDefaultTagsAndLayerMasks();
}

void TagManager::RegisterDefaultTagsAndLayerMasks()
{
    m_StringToTag->clear();
    m_TagToString->clear();
    m_StringToLayer->clear();
    for (core::string& name : m_LayerNames)
        name.clear();
    m_SortingLayers.clear();
    m_SortingLayers.push_back(SortingLayerEntry{core::string("Default"), 0});
    m_DefaultLayerIndex = 0;
    for (const BuiltinName& tag : kBuiltinTags)
        RegisterTag(tag.number, core::string(tag.name));
    for (const BuiltinName& layer : kBuiltinLayers)
        RegisterLayer(layer.number, core::string(layer.name));
}

void TagManager::RegisterTag(uint32_t tag, const core::string& name)
{
    if (!m_StringToTag->emplace(name, tag).second && !name.empty())
        LogWithObject("Default GameObject Tag: " + std::string(name.c_str()) + " already registered", GetInstanceID());
    if (!m_TagToString->emplace(tag, name).second)
        LogWithObject("Default GameObject Tag for name: " + std::string(name.c_str()) + " already registered",
                      GetInstanceID());
}

void TagManager::RegisterLayer(uint32_t layer, const core::string& name)
{
    if (layer >= kLayerCount)
        return;
    if (!m_StringToLayer->emplace(name, layer).second && !name.empty())
        LogWithObject("Default GameObject BitMask: " + std::string(name.c_str()) + " already registered",
                      GetInstanceID());
    if (m_LayerNames[layer].empty())
        m_LayerNames[layer] = name;
    else
        LogWithObject("Default GameObject BitMask for name: " + std::string(name.c_str()) + " already registered",
                      GetInstanceID());
}

uint32_t TagManager::StringToTag(const core::string& name) const
{
    const auto it = m_StringToTag->find(name);
    return it != m_StringToTag->end() ? it->second : kUnknown;
}

const core::string& TagManager::TagToString(uint32_t tag) const
{
    const auto it = m_TagToString->find(tag);
    return it != m_TagToString->end() ? it->second : EmptyString();
}

uint32_t TagManager::StringToLayer(const core::string& name) const
{
    const auto it = m_StringToLayer->find(name);
    return it != m_StringToLayer->end() ? it->second : kUnknown;
}

const core::string& TagManager::LayerToString(uint32_t layer) const
{
    if (layer >= kLayerCount)
    {
        ErrorString("Layer index out of bounds");
        return EmptyString();
    }
    return m_LayerNames[layer];
}

TagManager::NameByTag TagManager::GetTags() const
{
    NameByTag tags;
    for (const auto& entry : *m_TagToString)
        if (!entry.second.empty())
            tags.emplace(entry.first, entry.second);
    return tags;
}

// ---- sorting layers

core::string TagManager::GetSortingLayerName(int index) const
{
    if (index < 0 || index >= GetSortingLayerCount())
        return core::string();
    return m_SortingLayers[size_t(index)].name;
}

int TagManager::GetSortingLayerUniqueID(int index) const
{
    if (index < 0 || index >= GetSortingLayerCount())
        return 0;
    return int(m_SortingLayers[size_t(index)].uniqueID);
}

core::string TagManager::GetSortingLayerNameFromUniqueID(int id) const
{
    if (id == 0)
        return core::string("Default");
    for (const SortingLayerEntry& entry : m_SortingLayers)
        if (int(entry.uniqueID) == id)
            return entry.name;
    return core::string("<unknown layer>");
}

int TagManager::GetSortingLayerUniqueIDFromName(const core::string& name) const
{
    if (name.empty())
        return 0;
    for (const SortingLayerEntry& entry : m_SortingLayers)
        if (entry.name == name)
            return int(entry.uniqueID);
    return 0;
}

int TagManager::GetSortingLayerValueFromUniqueID(int id) const
{
    if (id == 0)
        return 0;
    for (size_t i = 0; i < m_SortingLayers.size(); ++i)
        if (int(m_SortingLayers[i].uniqueID) == id)
            return int(i) - m_DefaultLayerIndex;
    return 0;
}

int TagManager::GetSortingLayerValueFromName(const core::string& name) const
{
    if (name.empty())
        return 0;
    for (size_t i = 0; i < m_SortingLayers.size(); ++i)
        if (m_SortingLayers[i].name == name)
            return int(i) - m_DefaultLayerIndex;
    return 0;
}

int TagManager::GetSortingLayerUniqueIDFromValue(int value) const
{
    const int index = value + m_DefaultLayerIndex;
    if (index < 0 || index >= GetSortingLayerCount())
        return 0;
    return int(m_SortingLayers[size_t(index)].uniqueID);
}

int TagManager::GetSortingLayerIndexFromValue(int value) const
{
    const int index = value + m_DefaultLayerIndex;
    return index >= 0 && index < GetSortingLayerCount() ? index : 0;
}

bool TagManager::IsSortingLayerUniqueIDValid(int id) const
{
    if (id == 0)
        return true;
    for (const SortingLayerEntry& entry : m_SortingLayers)
        if (int(entry.uniqueID) == id)
            return true;
    return false;
}

void TagManager::AddDefaultLayerIfNeeded()
{
    for (const SortingLayerEntry& entry : m_SortingLayers)
        if (entry.uniqueID == 0)
            return;
    m_SortingLayers.insert(m_SortingLayers.begin(), SortingLayerEntry{core::string("Default"), 0});
    m_DefaultLayerIndex = 0;
}

void TagManager::FindDefaultLayerIndex()
{
    m_DefaultLayerIndex = 0;
    for (size_t i = 0; i < m_SortingLayers.size(); ++i)
    {
        if (m_SortingLayers[i].uniqueID == 0)
        {
            m_DefaultLayerIndex = int(i);
            return;
        }
    }
}

// ---- stored form

void TagManager::RegisterUserLayers(const std::vector<core::string>& layers)
{
    // Built-in layer names cannot be changed by data; names past the 32nd are dropped.
    for (size_t i = kFirstUserLayer; i < layers.size() && i < kLayerCount; ++i)
        RegisterLayer(uint32_t(i), layers[i]);
}

void TagManager::ReadSortingLayers(std::vector<SortingLayerEntry>& layers)
{
    m_SortingLayers.swap(layers);
    AddDefaultLayerIfNeeded();
    FindDefaultLayerIndex();
}

template<class TransferFunction>
void TagManager::TransferWrite(TransferFunction& transfer)
{
    // Empty names are written too: reading numbers the i-th name 20000 + i, so leaving one out
    // would renumber every later tag.
    std::vector<core::string> tags;
    for (auto it = m_TagToString->lower_bound(kFirstUserTag); it != m_TagToString->end() && it->first <= kLastUserTag;
         ++it)
        tags.push_back(it->second);
    transfer.Transfer(tags, "tags");
    std::vector<core::string> layers(m_LayerNames, m_LayerNames + kLayerCount);
    transfer.Transfer(layers, "layers");
    transfer.Transfer(m_SortingLayers, "m_SortingLayers");
}

template<class TransferFunction>
void TagManager::TransferReadStreamed(TransferFunction& transfer)
{
    RegisterDefaultTagsAndLayerMasks();
    std::vector<core::string> tags;
    transfer.Transfer(tags, "tags");
    for (size_t i = 0; i < tags.size(); ++i)
        RegisterTag(kFirstUserTag + uint32_t(i), tags[i]);
    std::vector<core::string> layers;
    transfer.Transfer(layers, "layers");
    RegisterUserLayers(layers);
    std::vector<SortingLayerEntry> sortingLayers;
    transfer.Transfer(sortingLayers, "m_SortingLayers");
    ReadSortingLayers(sortingLayers);
}

template<class TransferFunction>
void TagManager::TransferReadSafe(TransferFunction& transfer)
{
    RegisterDefaultTagsAndLayerMasks();
    transfer.SetVersion(kTagManagerVersion);
    std::vector<core::string> tags;
    transfer.Transfer(tags, "tags");
    if (transfer.LastFieldWasRead())
        for (size_t i = 0; i < tags.size(); ++i)
            RegisterTag(kFirstUserTag + uint32_t(i), tags[i]);

    if (transfer.IsVersionSmallerOrEqual(1))
    {
        for (uint32_t i = 0; i < kLayerCount; ++i)
        {
            char field[32];
            snprintf(field, sizeof(field), i < kFirstUserLayer ? "Builtin Layer %d" : "User Layer %d", int(i));
            core::string name = m_LayerNames[i];
            transfer.Transfer(name, field);
            if (transfer.LastFieldWasRead() && i >= kFirstUserLayer)
                RegisterLayer(i, name);
        }
    }
    else
    {
        std::vector<core::string> layers;
        transfer.Transfer(layers, "layers");
        if (transfer.LastFieldWasRead())
            RegisterUserLayers(layers);
    }

    std::vector<SortingLayerEntry> sortingLayers;
    transfer.Transfer(sortingLayers, "m_SortingLayers");
    if (transfer.LastFieldWasRead())
        ReadSortingLayers(sortingLayers);
}

template<class TransferFunction>
void TagManager::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    if constexpr (std::is_same_v<TransferFunction, SafeBinaryRead>)
        TransferReadSafe(transfer);
    else if constexpr (std::is_same_v<TransferFunction, StreamedBinaryRead<false>> ||
                       std::is_same_v<TransferFunction, StreamedBinaryRead<true>>)
        TransferReadStreamed(transfer);
    else if constexpr (std::is_same_v<TransferFunction, GenerateTypeTreeTransfer>)
    {
        transfer.SetVersion(kTagManagerVersion);
        std::vector<core::string> tags;
        transfer.Transfer(tags, "tags");
        std::vector<core::string> layers(m_LayerNames, m_LayerNames + kLayerCount);
        transfer.Transfer(layers, "layers");
        std::vector<SortingLayerEntry> sortingLayers(1);
        transfer.Transfer(sortingLayers, "m_SortingLayers");
    }
    else if constexpr (std::is_same_v<TransferFunction, RemapPPtrTransfer>)
    {
        // No object references.
    }
    else
        TransferWrite(transfer);
}

TagManager& GetTagManager()
{
    return static_cast<TagManager&>(GetManagerFromContext(ManagerContext::kTagManager));
}
