#include "Runtime/Player/BuiltinResourceManager.h"

#include <algorithm>
#include <cstring>

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Memory/MemoryMacros.h"
#include "Runtime/Core/Startup/RegisterRuntimeInitializeAndCleanup.h"
#include "Runtime/Mono/ScriptingBackend.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Mono/ScriptingWrapper.h"
#include "Runtime/Objects/BaseObject.h"
#include "Runtime/Persistence/PersistentManager.h"

const char* const kResourcePath = "Library/tavlo default resources";

namespace
{
BuiltinResourceManager* gBuiltinResourceManager = nullptr;
bool s_AreResourcesInitialized = false;

RegisterRuntimeInitializeAndCleanup s_BuiltinResourcesInitializer(&BuiltinResourceManager::StaticInitialize,
                                                                  &BuiltinResourceManager::StaticDestroy, 0);

// The class of a persistent type identifier; for a class this program does not build, the
// registry's placeholder of that identifier (the lookups compare identifiers).
const Tavlo::Type* TypeOfID(int persistentTypeID)
{
    const Tavlo::Type* type = Tavlo::Type::FindTypeByPersistentTypeID(persistentTypeID);
    return type != nullptr ? type : Tavlo::Type::GetDeserializationStubForPersistentTypeID(persistentTypeID);
}

enum
{
    kMaterialID = 21,
    kTexture2DID = 28,
    kMeshID = 43,
    kShaderID = 48,
    kMonoBehaviourID = 114,
    kMonoScriptID = 115,
    kFontID = 128,
    kSpriteID = 213
};

struct BuiltinEntry
{
    const char* name;
    int typeID;
    int64_t fileID;
};

// In registration order.
const BuiltinEntry kBuiltins[] = {
    {"Internal-ErrorShader.shader", kShaderID, 17},
    {"Internal-Clear.shader", kShaderID, 68},
    {"Internal-Colored.shader", kShaderID, 69},
    {"UI/Default.shader", kShaderID, 10770},
    {"UI/DefaultETC1.shader", kShaderID, 10771},
    {"Soft.psd", kTexture2DID, 10001},
    {"Arial.ttf", kMaterialID, 10100},
    {"Font.shader", kShaderID, 10101},
    {"Arial.ttf", kFontID, 10102},
    {"Arial.ttf", kTexture2DID, 10103},
    {"Cube.fbx", kMeshID, 10202},
    {"New-Cylinder.fbx", kMeshID, 10206},
    {"New-Sphere.fbx", kMeshID, 10207},
    {"New-Capsule.fbx", kMeshID, 10208},
    {"New-Plane.fbx", kMeshID, 10209},
    {"Quad.fbx", kMeshID, 10210},
    {"icosphere.fbx", kMeshID, 10211},
    {"icosahedron.fbx", kMeshID, 10212},
    {"pyramid.fbx", kMeshID, 10213},
    {"Sphere.fbx", kMeshID, 10200},
    {"Cylinder.fbx", kMeshID, 10203},
    {"Plane.fbx", kMeshID, 10204},
    {"Capsule.fbx", kMeshID, 10205},
    {"EscToExit_back.png", kTexture2DID, 10401},
    {"EscToExit_text.png", kTexture2DID, 10402},
    {"WarningSign.psd", kTexture2DID, 10411},
    {"TavloSplash-cube.png", kTexture2DID, 10403},
    {"TavloSplash-cube.png", kSpriteID, 10404},
    {"GameSkin/GameSkin.guiskin", kMonoBehaviourID, 11000},
    {"GameSkin/box.png", kTexture2DID, 11001},
    {"GameSkin/button active.png", kTexture2DID, 11002},
    {"GameSkin/button hover.png", kTexture2DID, 11003},
    {"GameSkin/button on hover.png", kTexture2DID, 11004},
    {"GameSkin/button on.png", kTexture2DID, 11005},
    {"GameSkin/button.png", kTexture2DID, 11006},
    {"GameSkin/horizontal scrollbar thumb.png", kTexture2DID, 11007},
    {"GameSkin/horizontal scrollbar.png", kTexture2DID, 11008},
    {"GameSkin/horizontalslider.png", kTexture2DID, 11009},
    {"GameSkin/slider thumb active.png", kTexture2DID, 11010},
    {"GameSkin/slider thumb.png", kTexture2DID, 11011},
    {"GameSkin/slidert humb hover.png", kTexture2DID, 11012}, // spelled as the file holds it
    {"GameSkin/toggle active.png", kTexture2DID, 11013},
    {"GameSkin/toggle hover.png", kTexture2DID, 11014},
    {"GameSkin/toggle on hover.png", kTexture2DID, 11015},
    {"GameSkin/toggle on.png", kTexture2DID, 11016},
    {"GameSkin/toggle on active.png", kTexture2DID, 11017},
    {"GameSkin/toggle.png", kTexture2DID, 11018},
    {"GameSkin/vertical scrollbar thumb.png", kTexture2DID, 11019},
    {"GameSkin/vertical scrollbar.png", kTexture2DID, 11020},
    {"GameSkin/verticalslider.png", kTexture2DID, 11021},
    {"GameSkin/window on.png", kTexture2DID, 11022},
    {"GameSkin/window.png", kTexture2DID, 11023},
    {"GameSkin/textfield.png", kTexture2DID, 11024},
    {"GameSkin/textfield on.png", kTexture2DID, 11025},
    {"GameSkin/textfield hover.png", kTexture2DID, 11026},
    {"DeveloperConsole", kMonoScriptID, 11998},
    {"UserAuthorizationDialog", kMonoScriptID, 11999},
    {"GUISkin", kMonoScriptID, 12001},
};
static_assert(sizeof(kBuiltins) / sizeof(kBuiltins[0]) == 58, "the built-in table has 58 entries");

// Table order: names byte-wise as strcmp compares them, then persistent type identifiers; an
// entry without type first among its name.
int CompareKey(const char* name, const Tavlo::Type* type, const BuiltinResourceManager::Resource& entry)
{
    const int byName = strcmp(name, entry.name);
    if (byName != 0)
        return byName;
    if (type == entry.type)
        return 0;
    if (type == nullptr)
        return -1;
    if (entry.type == nullptr)
        return 1;
    const int a = type->GetPersistentTypeID();
    const int b = entry.type->GetPersistentTypeID();
    return a < b ? -1 : (a > b ? 1 : 0);
}

bool ResourceLess(const BuiltinResourceManager::Resource& a, const BuiltinResourceManager::Resource& b)
{
    return CompareKey(a.name, a.type, b) < 0;
}

void LogNotLoaded(const char* name)
{
    ErrorString((std::string("The resource ") + name + " could not be loaded from the resource file!").c_str());
}
} // namespace

BuiltinResourceManager* GetBuiltinResourceManager()
{
    return gBuiltinResourceManager;
}

void BuiltinResourceManager::StaticInitialize(void*)
{
    gBuiltinResourceManager = TAVLO_NEW(BuiltinResourceManager, kMemResource)();
    s_AreResourcesInitialized = false;
}

void BuiltinResourceManager::StaticDestroy(void*)
{
    s_AreResourcesInitialized = false;
    TAVLO_DELETE(gBuiltinResourceManager, kMemResource);
    gBuiltinResourceManager = nullptr;
}

void BuiltinResourceManager::InitializeAllResources()
{
    if (gBuiltinResourceManager == nullptr)
        return;
    gBuiltinResourceManager->InitializeResources();
    s_AreResourcesInitialized = true;
}

bool BuiltinResourceManager::AreResourcesInitialized()
{
    return s_AreResourcesInitialized;
}

void BuiltinResourceManager::InitializeResources()
{
    m_ResourcePath = kResourcePath;
    m_Initialized = true;
    m_Resources.clear();
    m_Resources.reserve(sizeof(kBuiltins) / sizeof(kBuiltins[0]));
    PersistentManager& persistent = GetPersistentManager();
    for (const BuiltinEntry& entry : kBuiltins)
    {
        const int id = persistent.GetInstanceIDFromPathAndFileID(m_ResourcePath, entry.fileID);
        m_Resources.push_back({entry.name, TypeOfID(entry.typeID), entry.fileID, id});
    }
    std::sort(m_Resources.begin(), m_Resources.end(), ResourceLess);
}

void BuiltinResourceManager::RegisterShader(int64_t fileID, const char* name)
{
    RegisterResourceInternal(fileID, name, TypeOfID(kShaderID));
}

void BuiltinResourceManager::RegisterResource(int64_t fileID, const char* name, const Tavlo::Type* type)
{
    RegisterResourceInternal(fileID, name, type);
}

int BuiltinResourceManager::RegisterResourceInternal(int64_t fileID, const char* name, const Tavlo::Type* type)
{
    const int id = GetPersistentManager().GetInstanceIDFromPathAndFileID(m_ResourcePath, fileID);
    const Resource resource = {name, type, fileID, id};
    if (m_Initialized)
        m_Resources.insert(std::upper_bound(m_Resources.begin(), m_Resources.end(), resource, ResourceLess), resource);
    else
        m_Resources.push_back(resource);
    return id;
}

int BuiltinResourceManager::GetResourceInstanceID(const Tavlo::Type* type, const char* name) const
{
    if (name == nullptr)
        return 0;
    const auto found =
        std::lower_bound(m_Resources.begin(), m_Resources.end(), 0,
                         [name, type](const Resource& entry, int) { return CompareKey(name, type, entry) > 0; });
    if (found == m_Resources.end() || strcmp(found->name, name) != 0)
        return 0;
    if (type == nullptr)
        return found->type == nullptr ? found->instanceID : 0;
    if (found->type == nullptr || found->type->GetPersistentTypeID() != type->GetPersistentTypeID())
        return 0;
    return found->instanceID;
}

Object* BuiltinResourceManager::GetResource(const Tavlo::Type* type, const char* name)
{
    if (name == nullptr)
        return nullptr;
    if (!m_Initialized && strcmp(name, "Soft.psd") != 0)
        return nullptr;
    const int id = GetResourceInstanceID(type, name);
    if (id != 0)
    {
        Object* object = Object::IDToPointer(id);
        if (object == nullptr)
            object = ReadObjectFromPersistentManager(id);
        if (object != nullptr && (type == nullptr || object->Is(type)))
            return object;
    }
    bool first = false;
    {
        std::lock_guard<std::mutex> lock(m_ReportedMutex);
        first = m_ReportedMissing.emplace(name, type != nullptr ? type->GetPersistentTypeID() : -1).second;
    }
    if (first)
        LogNotLoaded(name);
    return nullptr;
}

std::vector<Object*> BuiltinResourceManager::GetAllResources()
{
    std::vector<Object*> objects;
    objects.reserve(m_Resources.size());
    // By index: a load may register nothing, but the table must not be walked by iterator while
    // the loader runs code of its own.
    for (size_t i = 0; i < m_Resources.size(); ++i)
        objects.push_back(GetResource(m_Resources[i].type, m_Resources[i].name));
    return objects;
}

void BuiltinResourceManager::DestroyAllResources()
{
    for (const Resource& resource : m_Resources)
    {
        Object* object = Object::IDToPointer(resource.instanceID);
        if (object != nullptr)
            DestroySingleObject(object);
    }
    m_Resources.clear();
}

MonoObject* GetScriptingBuiltinResourceFromManager(BuiltinResourceManager& manager, MonoObject* systemType,
                                                   const std::string& name)
{
    if (name.empty())
        Scripting::RaiseArgumentException("Invalid path");
    MonoClass* klass = systemType != nullptr ? scripting_class_from_systemtypeinstance(systemType) : nullptr;
    const Tavlo::Type* type = klass != nullptr ? Scripting::GetTypeFromScriptingClass(klass) : nullptr;
    MonoObject* wrapper = Scripting::ScriptingWrapperFor(manager.GetResource(type, name.c_str()));
    if (wrapper == nullptr || klass == nullptr)
        return nullptr;
    MonoClass* wrapperClass = scripting_object_get_class(wrapper);
    return wrapperClass == klass || scripting_class_has_parent(wrapperClass, klass) ? wrapper : nullptr;
}

MonoObject* GetScriptingBuiltinResource(MonoObject* systemType, const std::string& name)
{
    BuiltinResourceManager* manager = GetBuiltinResourceManager();
    if (manager == nullptr)
        return nullptr;
    return GetScriptingBuiltinResourceFromManager(*manager, systemType, name);
}
