#include "Runtime/Procedural/ProceduralMaterial.h"

#include "Runtime/Core/Startup/RegisterRuntimeInitializeAndCleanup.h"
#include "Runtime/Textures/Texture.h"

namespace
{
// Textures sit below this subsystem: it tells them what follows their reload.
RegisterRuntimeInitializeAndCleanup
    s_ProceduralMaterialReloadRegistration([](void*)
                                           { Texture::SetProceduralMaterialReloadAll(&ProceduralMaterial::ReloadAll); },
                                           [](void*) { Texture::SetProceduralMaterialReloadAll(nullptr); });
} // namespace

void ProceduralMaterial::ReloadAll(bool /*unload*/, bool /*load*/)
{
    // No procedural material exists in this player: nothing to regenerate or drop.
}
