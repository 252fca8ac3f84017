#pragma once
// Sprite assets: a rectangle of a texture. Only what the splash screen reads exists yet: the
// sprite's rectangle and its render data (the texture and where the sprite lies in it, in texels);
// meshes and packing come with the sprite renderer. Main thread.
#include "Runtime/Core/Math/Rect.h"
#include "Runtime/Objects/NamedObject.h"
#include "Runtime/Objects/PPtr.h"

class Texture2D;

struct SpriteRenderData
{
    PPtr<Texture2D> texture;
    Rectf textureRect; // texels
};

class Sprite : public NamedObject
{
    TAVLO_DECLARE_OBJECT(Sprite, NamedObject)
public:
    Sprite(MemLabelIdentifier label, ObjectCreationMode mode) : NamedObject(label, mode) {}

    // The sprite's rectangle (its width over its height is its aspect).
    const Rectf& GetRect() const { return m_Rect; }
    void SetRect(const Rectf& rect) { m_Rect = rect; }
    // What the player draws: no atlas substitution happens in a player.
    const SpriteRenderData& GetRenderDataForPlayMode() const { return m_RD; }
    SpriteRenderData& GetRenderData() { return m_RD; }

private:
    Rectf m_Rect;
    SpriteRenderData m_RD;
};
