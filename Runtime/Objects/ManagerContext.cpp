/*
 * Keeps one process-wide table of manager objects and the class each slot must hold, and fills it
 * from files, from defaults or from single assignments. The class table has to be set first,
 * because the loading, creating and checking passes skip a slot whose class is null. Loading
 * resolves a slot to an instance identifier, takes the object already in memory or reads it, then
 * checks its class. The two Player functions report failure through their returned text, where
 * empty means success; the creating pass then fills global slots that are still empty, and the
 * validating pass logs what is missing or doubled.
 */
#include "Runtime/Objects/ManagerContext.h"

#include <cstdio>

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Objects/BaseObject.h"
#include "Runtime/Objects/GameManager.h"
#include "Runtime/Persistence/PersistentManager.h"
#include "Runtime/Player/LoadProgress.h"
#include "Runtime/Player/PreloadData.h"

namespace
{
// Zero-initialized, so every slot starts with no object and no class. The pointers are plain:
// nothing here destroys a manager or notices when one is destroyed, so whoever frees one must also
// clear its slot.
ManagerContext s_Context = {};

// Slot class names, in the order they are looked up: 0-18, then 24-27, then 19-23.
const struct
{
    // Index into both context arrays, stored explicitly because the table position differs from it
    // after slot 18: the entry at position 19 is slot 24.
    int slot;
    const char* name;
} kLookupOrder[] = {
    {0, "PlayerSettings"}, {1, "InputManager"}, {2, "TagManager"}, {3, "AudioManager"}, {4, "ScriptMapper"},
    {5, "MonoManager"}, {6, "GraphicsSettings"}, {7, "TimeManager"}, {8, "DelayedCallManager"},
    {9, "PhysicsManager"}, {10, "BuildSettings"}, {11, "QualitySettings"}, {12, "ResourceManager"},
    {13, "NetworkManager"}, {14, "MasterServerInterface"}, {15, "NavMeshProjectSettings"},
    {16, "Physics2DSettings"}, {17, "TavloAdsManager"}, {18, "ClusterInputManager"},
    {24, "OcclusionCullingSettings"}, {25, "RenderSettings"}, {26, "LightmapSettings"}, {27, "NavMeshSettings"},
    {19, "RuntimeInitializeOnLoadManager"}, {20, "CloudWebServicesManager"}, {21, "TavloAnalyticsManager"},
    {22, "TavloConnectSettings"}, {23, "CrashReportManager"},
};

bool IsValidSlot(int slot)
{
    return slot >= 0 && slot < ManagerContext::kManagerCount;
}

// Indexes the class table unchecked, so the slot must be valid. A slot without a class gives an
// empty name, and a text too long for the buffer is cut.
std::string FailedToLoadText(int slot)
{
    const Tavlo::Type* type = s_Context.m_ManagerTypes[slot];
    char text[512];
    snprintf(text, sizeof(text),
             "Failed to load %s (internal index #%i).\r\nMost likely data file is corrupted, or built with "
             "mismatching\r\neditor and platform support versions.",
             type != nullptr && type->GetName() != nullptr ? type->GetName() : "", slot);
    return text;
}

// False for a null object or a slot without a class, so a caller that accepts a missing object
// must test for null first.
bool HoldsSlotClass(int slot, const Object* object)
{
    const Tavlo::Type* type = s_Context.m_ManagerTypes[slot];
    return object != nullptr && type != nullptr && object->Is(type);
}

// Looks in memory before reading, so a manager loaded by an earlier pass is returned as the same
// object. Identifier 0 means no object.
Object* FindOrRead(int instanceID)
{
    if (instanceID == 0)
        return nullptr;
    if (Object* object = Object::IDToPointer(instanceID))
        return object;
    return ReadObjectFromPersistentManager(instanceID);
}
} // namespace

// Overwrites all 28 classes, including any set earlier through SetManagerTypeInContext.
void ManagerContextInitializeClasses()
{
    for (const auto& entry : kLookupOrder)
        s_Context.m_ManagerTypes[entry.slot] = Tavlo::Type::FindTypeByName(entry.name);
}

const ManagerContext& GetManagerContext()
{
    return s_Context;
}

// For slots known to be filled: the index is not checked and an empty slot would be dereferenced.
// GetManagerPtrFromContext returns null in both cases.
Object& GetManagerFromContext(int slot)
{
    return *s_Context.m_Managers[slot];
}

Object* GetManagerPtrFromContext(int slot)
{
    return IsValidSlot(slot) ? s_Context.m_Managers[slot] : nullptr;
}

Object* GetGameManagerIfExists(int slot)
{
    return GetManagerPtrFromContext(slot);
}

bool IsManagerContextAvailable(int slot)
{
    return GetManagerPtrFromContext(slot) != nullptr;
}

// Null empties the slot. The class is not checked here, so the caller must pass an object of the
// slot's class.
void SetManagerPtrInContext(int slot, Object* manager)
{
    if (IsValidSlot(slot))
        s_Context.m_Managers[slot] = manager;
}

void SetManagerTypeInContext(int slot, const Tavlo::Type* type)
{
    if (IsValidSlot(slot))
        s_Context.m_ManagerTypes[slot] = type;
}

Object* LoadManager(const char* path, int slot)
{
    // Local identifiers start at 1: kBuildSettings, slot 10, is read as identifier 11.
    const int instanceID = GetPersistentManager().GetInstanceIDFromPathAndFileID(path, int64_t(slot) + 1);
    return FindOrRead(instanceID);
}

std::string PlayerLoadSettingsAndInput(const char* path)
{
    const int slots[] = {ManagerContext::kPlayerSettings,   ManagerContext::kInputManager,
                         ManagerContext::kBuildSettings,    ManagerContext::kGraphicsSettings,
                         ManagerContext::kQualitySettings,  ManagerContext::kRuntimeInitializeOnLoadManager};
    for (int slot : slots)
    {
        // A settings class this program does not have leaves its slot empty.
        if (s_Context.m_ManagerTypes[slot] == nullptr)
            continue;
        Object* manager = LoadManager(path, slot);
        s_Context.m_Managers[slot] = manager;
        if (!HoldsSlotClass(slot, manager))
            return FailedToLoadText(slot);
    }
    return std::string();
}

std::string PlayerLoadGlobalManagers(const char* path, const char* assetsPath, uint32_t slotMask)
{
    for (int slot = 0; slot < ManagerContext::kGlobalManagerCount; ++slot)
    {
        // Bit s of the mask selects slot s, so 0x5 loads slots 0 and 2 only; the 24 global slots
        // fit in 32 bits. Unselected slots keep their object.
        if ((slotMask & (1u << slot)) == 0 || s_Context.m_ManagerTypes[slot] == nullptr)
            continue;
        Object* manager = LoadManager(path, slot);
        // Accessors cast a slot's object to the slot's class: never store an object of another class.
        if (manager != nullptr && !HoldsSlotClass(slot, manager))
        {
            s_Context.m_Managers[slot] = nullptr;
            return FailedToLoadText(slot);
        }
        // A manager absent from the file is no error here: null is stored, which lets
        // CreateMissingGlobalGameManagers fill the slot later.
        s_Context.m_Managers[slot] = manager;
    }

    // Local identifier 1 of the assets file must be the PreloadData. The objects it lists are
    // loaded first, then whatever remains in that file.
    PreloadData* preload = dynamic_pptr_cast<PreloadData>(
        FindOrRead(GetPersistentManager().GetInstanceIDFromPathAndFileID(assetsPath, 1)));
    if (preload == nullptr)
        return "PreloadData is missing. It should always be there.";
    dynamic_array<int> ids(kMemTempAlloc);
    preload->GetInstanceIDArray(ids);
    LoadProgress progress;
    GetPersistentManager().LoadObjectsThreaded(ids.data(), int(ids.size()), progress);
    if (GetPersistentManager().LoadFileCompletely(assetsPath) != 0)
        return "PlayerInitEngineGraphics: Loading game manager assets failed";
    return std::string();
}

void CreateMissingGlobalGameManagers()
{
    for (int slot = 0; slot < ManagerContext::kGlobalManagerCount; ++slot)
    {
        const Tavlo::Type* type = s_Context.m_ManagerTypes[slot];
        if (s_Context.m_Managers[slot] != nullptr || type == nullptr)
            continue;
        Object* manager = Object::Produce(type, 0, kMemBaseObject, kCreateObjectDefault);
        if (manager == nullptr)
            continue;
        // No stored data was read into this object, so it gets its defaults before it is awoken,
        // and enters the slot only when it is ready.
        manager->Reset();
        manager->AwakeFromLoad(kDefaultAwakeFromLoad);
        manager->SetName(type->GetName());
        s_Context.m_Managers[slot] = manager;
    }
}

void ValidateGlobalGameManagers()
{
    dynamic_array<Object*> managers(kMemTempAlloc);
    // Counts loaded objects rather than slots, so a second manager that no slot points to is found
    // too.
    Object::FindObjectsOfType(TypeOf<GameManager>(), managers);
    std::string message;
    for (int slot = 0; slot < ManagerContext::kGlobalManagerCount; ++slot)
    {
        const Tavlo::Type* type = s_Context.m_ManagerTypes[slot];
        if (type == nullptr)
            continue;
        int count = 0;
        for (Object* manager : managers)
            count += manager->Is(type) ? 1 : 0;
        char line[256];
        if (count == 0)
            snprintf(line, sizeof(line), "No managers are loaded of type: %s\n", type->GetName());
        else if (count >= 2)
            snprintf(line, sizeof(line), "Multiple managers are loaded of type: %s\n", type->GetName());
        else
            continue;
        // Lines are gathered so that all findings come out as one logged error.
        message += line;
    }
    if (!message.empty())
        ErrorString(message.c_str());
}

void AssignGlobalGameManager(Object* manager)
{
    if (manager == nullptr || !manager->Is<GlobalGameManager>())
        return;
    for (int slot = 0; slot < ManagerContext::kGlobalManagerCount; ++slot)
    {
        if (s_Context.m_ManagerTypes[slot] != manager->GetType())
            continue;
        // A different manager already in the slot is reported, yet the new one still replaces it;
        // the old object is not destroyed. Assigning the same object again is silent.
        if (s_Context.m_Managers[slot] != nullptr && s_Context.m_Managers[slot] != manager)
        {
            char text[256];
            snprintf(text, sizeof(text), "GlobalGameManager of type '%s' already exists.", manager->GetClassName());
            ErrorString(text);
        }
        s_Context.m_Managers[slot] = manager;
        return;
    }
}

void CollectLevelGameManagers(dynamic_array<int>& result, bool onlyWritten)
{
    for (int slot = 0; slot < ManagerContext::kManagerCount; ++slot)
    {
        // The cast filters out empty slots and global managers, so all slots can be walked.
        // Identifiers are appended to result without clearing it.
        LevelGameManager* manager = dynamic_pptr_cast<LevelGameManager>(s_Context.m_Managers[slot]);
        if (manager == nullptr || (onlyWritten && !manager->ShouldWriteForBuild()))
            continue;
        result.push_back(manager->GetInstanceID());
    }
}
