#include "Runtime/Renderers/Sprite.h"

#include "Runtime/Core/Startup/RegisterRuntimeInitializeAndCleanup.h"
#include "Runtime/Textures/Texture.h"

TAVLO_IMPLEMENT_CLASS(Sprite, "Sprite", "", 213, kClassNone);

namespace
{
Sprite::OutlineGenerator s_OutlineGenerator = nullptr;

// Textures sit below sprites: this tells them what follows their reload.
RegisterRuntimeInitializeAndCleanup s_SpriteReloadRegistration([](void*)
                                                               { Texture::SetSpriteReloadAll(&Sprite::ReloadAll); },
                                                               [](void*) { Texture::SetSpriteReloadAll(nullptr); });
} // namespace

void Sprite::ReloadAll()
{
}

void Sprite::SetOutlineGenerator(OutlineGenerator generator)
{
    s_OutlineGenerator = generator;
}

void Sprite::GenerateOutline(float detail, unsigned char alphaTolerance, bool holeDetection, OutlinePaths& paths,
                             int extrude)
{
    paths.clear();
    if (s_OutlineGenerator != nullptr)
        s_OutlineGenerator(*this, detail, alphaTolerance, holeDetection, paths, extrude);
}
