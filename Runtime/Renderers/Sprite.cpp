#include "Runtime/Renderers/Sprite.h"

TAVLO_IMPLEMENT_CLASS(Sprite, "Sprite", "", 213, kClassNone);

namespace
{
Sprite::OutlineGenerator s_OutlineGenerator = nullptr;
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
