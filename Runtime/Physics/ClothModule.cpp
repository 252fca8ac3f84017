// The Cloth module's registration: ClothModule is the engine's ICloth, through which the 3D physics
// sets up and releases the clothing scene and the skinned mesh renderers hand over their buffers.
// The Cloth class registers itself; the script calls come from ClothBindings.
#include "Runtime/Core/Memory/MemoryMacros.h"
#include "Runtime/Core/Modules/Interfaces/ICloth.h"
#include "Runtime/Core/Modules/ModuleInterfaces.h"
#include "Runtime/Core/Modules/ModuleRegistration.h"
#include "Runtime/Physics/Cloth/Cloth.h"
#include "Runtime/Physics/Cloth/ClothBindings.h"
#include "Runtime/Physics/Cloth/ClothScene.h"

namespace
{
class ClothModule final : public ICloth
{
public:
    physx::PxScene* GetClothingScene() override { return ::GetClothingScene(); }
    void SetClothingSceneGravity(const Vector3f& gravity) override { ::SetClothingSceneGravity(gravity); }
    void SetUpSkinnedBuffersOnSkinnedCloth(void* cloth, void* vertices, void* normals, void* tangents, size_t stride,
                                           bool readBack) override
    {
        if (cloth != nullptr)
            ::SetUpSkinnedBuffersOnSkinnedCloth(*static_cast<Tavlo::Cloth*>(cloth), vertices, normals, tangents, stride,
                                                readBack);
    }
    void InitClothManager() override { ::InitClothManager(); }
    void SetupClothManager() override { ::SetupClothManager(); }
    void CleanupClothManager() override { ::CleanupClothManager(); }
    AABB GetClothWorldBounds(void* cloth) override
    {
        return cloth != nullptr ? static_cast<Tavlo::Cloth*>(cloth)->GetClothBounds()
                                : AABB(Vector3f(0, 0, 0), Vector3f(0, 0, 0));
    }
};
} // namespace

void RegisterModuleICalls_Cloth()
{
    ExportClothBindings();
}

void InitializeModule_Cloth()
{
    if (GetICloth() == nullptr)
        SetICloth(TAVLO_NEW(ClothModule, kMemPhysics)());
}

void CleanupModule_Cloth()
{
    ICloth* module = GetICloth();
    SetICloth(nullptr);
    if (module != nullptr)
        TAVLO_DELETE(static_cast<ClothModule*>(module), kMemPhysics);
}

void RegisterModule_Cloth()
{
    RegisterModuleEntryPoints(&RegisterModuleICalls_Cloth, &InitializeModule_Cloth, &CleanupModule_Cloth);
}
