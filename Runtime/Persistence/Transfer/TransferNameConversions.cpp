/*
 * Maps a type name and a current field name to the set of names that field had before, either in
 * one global table or in a table that a caller builds for a single read. Registration finds or
 * creates the entry of the pair and adds the former name to its set; lookup hands back that set
 * for the reader to try. The global table keeps the pointers it is given, while a caller's table
 * copies its strings and frees them when destroyed. Start-up and clean-up callbacks build and drop
 * the global table, and a request that comes earlier builds it on the spot.
 */
#include "Runtime/Persistence/Transfer/TransferNameConversions.h"

#include <cstring>

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Startup/RegisterRuntimeInitializeAndCleanup.h"
#include "Runtime/Objects/BaseObject.h"

namespace
{
// Null until the first initialisation and again after clean-up. Its table does not own strings, so
// a pointer stored there has to outlive it.
AllowNameConversions* gAllowNameConversion = nullptr;

// Renames of fields of classes whose own initialisation does not register them yet: type, former
// name, current name. Registering one again from the class changes nothing.
struct StandardRename
{
    const char* typeName;
    const char* formerName;
    const char* currentName;
};
// These are literals, so the global table can hold the pointers without copying. Rows may share a
// current name: m_DefaultSolverVelocityIterations of PhysicsManager gets a set of two,
// m_SolverVelocityIterationCount and m_SolverVelocityIterations.
const StandardRename kStandardRenames[] = {
    {"Animation", "m_AnimateIfVisible", "m_AnimateOnlyIfVisible"},
    {"Animation", "m_PlayFixedFrameRate", "m_AnimatePhysics"},
    {"AnimationClip", "m_MuscleClipInfo", "m_AnimationClipSettings"},
    {"AnimationClip", "m_UseCompression", "m_Compressed"},
    {"AreaEffector2D", "m_ForceDirection", "m_ForceAngle"},
    {"AvatarConstant", "m_Skeleton", "m_AvatarSkeleton"},
    {"AvatarConstant", "m_SkeletonPose", "m_AvatarSkeletonPose"},
    {"Camera", "is ortho graphic", "orthographic"},
    {"CharacterInfo", "width", "advance"},
    {"ControllerConstant", "m_HumanLayerArray", "m_LayerArray"},
    {"ControllerConstant", "m_HumanLayerCount", "m_LayerCount"},
    {"GUISkin", "customStyles", "m_CustomStyles"},
    {"Light", "m_IndirectIntensity", "m_BounceIntensity"},
    {"LineRenderer", "m_WorldSpace", "m_UseWorldSpace"},
    {"MeshFilter", "m_LodMesh", "m_Mesh"},
    {"MonoBehaviour", "m_EditorClassIdentifier", "m_ScriptingClassIdentifier"},
    {"ParticleSystem", "speed", "simulationSpeed"},
    {"PhysicMaterial", "bouncyness", "bounciness"},
    {"Physics2DSettings", "m_DeleteStopsCallbacks", "m_ChangeStopsCallbacks"},
    {"PhysicsManager", "m_BounceTreshold", "m_BounceThreshold"},
    {"PhysicsManager", "m_SolverIterationCount", "m_DefaultSolverIterations"},
    {"PhysicsManager", "m_SolverVelocityIterationCount", "m_DefaultSolverVelocityIterations"},
    {"PhysicsManager", "m_SolverVelocityIterations", "m_DefaultSolverVelocityIterations"},
    {"PlatformEffector2D", "m_OneWay", "m_UseOneWay"},
    {"PlatformEffector2D", "m_SideAngleVariance", "m_SideArc"},
    {"PlatformEffector2D", "m_SideBounce", "m_UseSideBounce"},
    {"PlatformEffector2D", "m_SideFriction", "m_UseSideFriction"},
    {"PlayerSettings", "Override IPod Music", "muteOtherAudioSources"},
    {"PlayerSettings", "defaultWebScreenHeight", "defaultScreenHeightWeb"},
    {"PlayerSettings", "defaultWebScreenWidth", "defaultScreenWidthWeb"},
    {"PlayerSettings", "enableHWStatistics", "submitAnalytics"},
    {"PlayerSettings", "iPhoneBundleIdentifier", "bundleIdentifier"},
    {"PlayerSettings", "iPhoneBundleVersion", "bundleVersion"},
    {"PlayerSettings", "singlePassStereoRendering", "m_StereoRenderingPath"},
    {"PolygonCollider2D", "m_Poly", "m_Points"},
    {"Projector", "m_IsOrthoGraphic", "m_Orthographic"},
    {"Projector", "m_OrthoGraphicSize", "m_OrthographicSize"},
    {"RectTransform", "m_Position", "m_AnchoredPosition"},
    {"RenderSettings", "m_Ambient", "m_AmbientLight"},
    {"RenderSettings", "m_AmbientSkyboxAmount", "m_AmbientIntensity"},
    {"SkinnedMeshRenderer", "m_Animation", "m_DisableAnimationWhenOffscreen"},
    {"SkinnedMeshRenderer", "m_LodMesh", "m_Mesh"},
    {"StateConstant", "m_ID", "m_PathID"},
    {"TerrainCollider", "m_CreateTreeColliders", "m_EnableTreeColliders"},
};

// The size includes the terminator, so "m_Mesh" takes 7 bytes. The caller owns the copy and
// releases it with FreeName.
char* CopyName(const char* text)
{
    const size_t size = strlen(text) + 1;
    char* copy = static_cast<char*>(TAVLO_MALLOC(kMemSerialization, size));
    if (copy != nullptr)
        memcpy(copy, text, size);
    return copy;
}

// Meant for copies made by CopyName, as it frees under the same memory label. A literal held by
// the global table must not come here.
void FreeName(const char* text)
{
    TAVLO_FREE(kMemSerialization, const_cast<char*>(text));
}

void StaticInitializeNameConversion(void*)
{
    InitializeGlobalNameConversion();
}
void StaticCleanupNameConversion(void*)
{
    CleanupGlobalNameConversion();
}
RegisterRuntimeInitializeAndCleanup s_TranferNameConversionsManagerCallbacks(&StaticInitializeNameConversion,
                                                                             &StaticCleanupNameConversion, 0);
} // namespace

void RegisterAllowNameConversion(AllowNameConversions& table, const char* typeName, const char* formerName,
                                 const char* currentName)
{
    if (typeName == nullptr || formerName == nullptr || currentName == nullptr)
        return;
    // This key borrows the caller's pointers. The comparator reads the characters, so it still
    // finds an entry whose key points to another copy of the same text.
    const AllowNameConversions::Key key(typeName, currentName);
    AllowNameConversions::Table::iterator entry = table.m_Table.find(key);
    if (entry == table.m_Table.end())
    {
        // Names are copied only once the entry is known to be new; the key then lives in the map
        // and is freed by DestroyAllowNameConversions.
        AllowNameConversions::Key stored = key;
        if (table.m_OwnsStrings)
            stored = AllowNameConversions::Key(CopyName(typeName), CopyName(currentName));
        entry = table.m_Table.emplace(stored, AllowNameConversions::NameSet()).first;
    }
    // Tested before copying, because the set would refuse a duplicate and the fresh copy would be
    // left without an owner.
    if (entry->second.count(formerName) != 0)
        return;
    entry->second.insert(table.m_OwnsStrings ? CopyName(formerName) : formerName);
}

void RegisterAllowNameConversion(const char* typeName, const char* formerName, const char* currentName)
{
    RegisterAllowNameConversion(*GetGlobalAllowNameConversions(), typeName, formerName, currentName);
}

void RegisterAllowNameConversionInDerivedTypes(const char* typeName, const char* formerName, const char* currentName)
{
    const int classID = Object::StringToClassID(typeName);
    // -1 means that no class has this name.
    if (classID == -1)
        return;
    dynamic_array<int> derived(kMemTempAlloc);
    Object::FindAllDerivedClasses(classID, derived, true);
    for (const int derivedID : derived)
        RegisterAllowNameConversion(Object::ClassIDToString(derivedID), formerName, currentName);
}

// The returned set belongs to the table. Adding other entries does not move it, since map nodes
// stay in place, but destroying the table ends its life.
const AllowNameConversions::NameSet* GetAllowNameConversions(const AllowNameConversions* table, const char* typeName,
                                                             const char* currentName)
{
    if (table == nullptr || typeName == nullptr || currentName == nullptr)
        return nullptr;
    const AllowNameConversions::Table::const_iterator found =
        table->m_Table.find(AllowNameConversions::Key(typeName, currentName));
    return found != table->m_Table.end() ? &found->second : nullptr;
}

// Creating the table on demand lets a class register renames before the start-up callback has run.
// That first call writes the global pointer without a lock, so it must not race with another.
AllowNameConversions* GetGlobalAllowNameConversions()
{
    if (gAllowNameConversion == nullptr)
        InitializeGlobalNameConversion();
    return gAllowNameConversion;
}

AllowNameConversions* CreateAllowNameConversions()
{
    return TAVLO_NEW(AllowNameConversions, kMemSerialization)(true);
}

void DestroyAllowNameConversions(AllowNameConversions* table)
{
    if (table == nullptr)
        return;
    // Keys and former names were copied one by one, so each is freed here. The map's order is
    // broken from then on, and the table may only be deleted, which compares no keys.
    if (table->m_OwnsStrings)
    {
        for (const auto& entry : table->m_Table)
        {
            FreeName(entry.first.first);
            FreeName(entry.first.second);
            for (const char* name : entry.second)
                FreeName(name);
        }
    }
    TAVLO_DELETE(table, kMemSerialization);
}

// A second call returns early, so the start-up callback keeps a table that an earlier request
// made, with its registrations.
void InitializeGlobalNameConversion()
{
    if (gAllowNameConversion != nullptr)
        return;
    gAllowNameConversion = TAVLO_NEW(AllowNameConversions, kMemSerialization)(false);
    for (const StandardRename& rename : kStandardRenames)
        RegisterAllowNameConversion(*gAllowNameConversion, rename.typeName, rename.formerName, rename.currentName);
}

void CleanupGlobalNameConversion()
{
    DestroyAllowNameConversions(gAllowNameConversion);
    // Resetting the pointer lets a later initialisation start afresh; that table holds only the
    // standard renames until classes register theirs again.
    gAllowNameConversion = nullptr;
}
