// Scene files as the player loads a level: the input is the file, loaded completely through the
// persistent manager from the memory file system (every object produced and read, its references
// within the file resolved, woken in the loader's order), then everything it made destroyed (game
// objects with their hierarchies first) and the file unloaded. The seeds are one small scene per
// component class the player registers: a game object with its transform, that component and what
// it requires, written by the test scene writer.
#include <set>
#include <string>

#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Objects/BaseObject.h"
#include "Runtime/Objects/Component.h"
#include "Runtime/Objects/ComponentAddition.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Objects/Type.h"
#include "Runtime/Persistence/FileSystem/FileSystem.h"
#include "Runtime/Persistence/FileSystem/MemoryFileSystem.h"
#include "Runtime/Persistence/PersistentManager.h"
#include "Tests/Fuzz/FuzzSupport.h"
#include "Tests/Support/SceneWriter.h"

namespace
{
const char kPath[] = "mem:/fuzz/level0";
MemoryFileSystem* s_Files = nullptr;

void WriteSeeds(const std::string& folder)
{
    fuzz::StartRuntimeWithNullGraphics();
    const Tavlo::Type* component = TypeOf<Tavlo::Component>();
    for (uint32_t i = 0; i < RTTI::ms_runtimeTypes.Count; ++i)
    {
        const Tavlo::Type* type = Tavlo::Type::FromRTTI(RTTI::ms_runtimeTypes.Types[i]);
        if (type == nullptr || type->IsAbstract() || type->factory == nullptr || !type->IsDerivedFrom(component) ||
            type->IsDerivedFrom(TypeOf<Transform>()) || type->IsDerivedFrom(TypeOf<MonoBehaviour>()))
            continue;
        GameObject& gameObject = CreateGameObject("probe", "Transform", nullptr);
        std::string error;
        if (AddComponent(gameObject, type->GetName(), &error) != nullptr)
        {
            SceneWriter writer;
            writer.AddHierarchy(gameObject);
            const std::vector<uint8_t> bytes = writer.Write(&error);
            if (!bytes.empty())
                fuzz::WriteSeed(folder, type->GetName(), bytes);
        }
        DestroyObjectHighLevel(&gameObject);
    }
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    fuzz::HandleSeedWriting(*argc, *argv, &WriteSeeds);
    fuzz::StartRuntimeWithNullGraphics();
    s_Files = GetFileSystem().MountMemoryFileSystem();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (!s_Files->CreateFileFromData(kPath, const_cast<uint8_t*>(data), size, false))
        abort();
    PersistentManager& manager = GetPersistentManager();
    manager.LoadFileCompletely(kPath);
    std::set<int> loaded;
    manager.GetLoadedInstanceIDsAtPath(kPath, &loaded);
    for (int instanceID : loaded)
        if (GameObject* gameObject = dynamic_pptr_cast<GameObject>(Object::IDToPointer(instanceID)))
            DestroyObjectHighLevel(gameObject);
    for (int instanceID : loaded)
        if (Object* object = Object::IDToPointer(instanceID))
            DestroySingleObject(object);
    manager.UnloadStream(kPath, true);
    s_Files->Delete(kPath, false);
    return 0;
}
