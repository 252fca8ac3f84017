#include "Runtime/Textures/BuiltinTextures.h"

#include "Runtime/Objects/PPtr.h"
#include "Runtime/Textures/Texture.h"

namespace
{
// Hide and do not save: the engine's own objects.
const int kBuiltinHideFlags = 61;
PPtr<Texture2D> s_WhiteTexture;
} // namespace

Texture2D* builtintex::GetWhiteTexture()
{
    Texture2D* texture = dynamic_pptr_cast<Texture2D>(Object::IDToPointer(s_WhiteTexture.GetInstanceID()));
    if (texture != nullptr)
        return texture;
    texture = static_cast<Texture2D*>(Object::Produce(TypeOf<Texture2D>(), 0, kMemTexture, kCreateObjectDefault));
    if (texture == nullptr)
        return nullptr;
    texture->InitTexture(1, 1, 1);
    texture->SetHideFlags(kBuiltinHideFlags);
    texture->SetName("White");
    s_WhiteTexture = texture;
    return texture;
}
