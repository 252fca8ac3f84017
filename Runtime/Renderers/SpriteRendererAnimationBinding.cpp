/*
 * Connects object-reference curves to the sprite of a sprite renderer. GenerateBinding accepts the
 * one property name, BindValue tells which class the referenced objects have, and the get and set
 * pair carries instance IDs between a curve and its bound target. A single binding object sits
 * behind a file-wide pointer: the initialiser creates and registers it, and the cleanup frees it.
 */
#include "Runtime/Renderers/SpriteRendererAnimationBinding.h"

#include "Runtime/Core/Memory/MemoryMacros.h"
#include "Runtime/Core/Modules/ModuleInterfaces.h"
#include "Runtime/Renderers/SpriteRenderer.h"

namespace
{
enum
{
    kSpriteRendererClassID = 212,
    kSpriteRendererCustomBindingType = 23,
    kSpriteClassID = 213
};

SpriteRendererAnimationBinding* gSpriteRendererBinding = nullptr;

SpriteRenderer* AsSpriteRenderer(Object* target)
{
    // Null and targets of another class both end as null, so the setter then does nothing and the
    // getter returns 0.
    return target != nullptr && target->Is<SpriteRenderer>() ? static_cast<SpriteRenderer*>(target) : nullptr;
}
} // namespace

void SpriteRendererAnimationBinding::SetPPtrValue(const BoundCurve& curve, int instanceID) const
{
    if (SpriteRenderer* renderer = AsSpriteRenderer(curve.targetObject))
        renderer->SetSprite(PPtr<Sprite>(instanceID));
}

int SpriteRendererAnimationBinding::GetPPtrValue(const BoundCurve& curve) const
{
    const SpriteRenderer* renderer = AsSpriteRenderer(curve.targetObject);
    return renderer != nullptr ? renderer->GetSprite().GetInstanceID() : 0;
}

bool SpriteRendererAnimationBinding::GenerateBinding(const std::string& attribute, bool isPPtrCurve,
                                                     GenericBinding& out) const
{
    // A float curve of the same name is refused too, and out stays untouched on refusal.
    if (attribute != "m_Sprite" || !isPPtrCurve)
        return false;
    out.attribute = 0;
    return true;
}

int SpriteRendererAnimationBinding::BindValue(Object&, const GenericBinding&, BoundCurve&) const
{
    return kSpriteClassID;
}

void InitializeSpriteRendererAnimationBindingInterface()
{
    IAnimation* animation = GetIAnimation();
    // The second test keeps a repeated call from replacing, and so leaking, the registered
    // binding.
    if (animation == nullptr || gSpriteRendererBinding != nullptr)
        return;
    gSpriteRendererBinding = TAVLO_NEW(SpriteRendererAnimationBinding, kMemAnimation)();
    animation->RegisterIAnimationBinding(kSpriteRendererClassID, kSpriteRendererCustomBindingType,
                                         gSpriteRendererBinding);
}

void CleanupSpriteRendererAnimationBindingInterface()
{
    if (gSpriteRendererBinding != nullptr)
        TAVLO_DELETE(gSpriteRendererBinding, kMemAnimation);
    // Null again, so that a later initialisation creates a new binding.
    gSpriteRendererBinding = nullptr;
}

SpriteRendererAnimationBinding* GetSpriteRendererAnimationBinding()
{
    return gSpriteRendererBinding;
}
