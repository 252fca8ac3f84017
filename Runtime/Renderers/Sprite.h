#pragma once
// Sprite assets: a rectangle of a texture. Only what the splash screen reads exists yet: the
// sprite's rectangle and its render data (the texture and where the sprite lies in it, in texels);
// meshes and packing come with the sprite renderer. Main thread.
#include <vector>

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Math/Rect.h"
#include "Runtime/Core/Math/Vector2.h"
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

    // After the textures were reloaded: every loaded sprite rebuilds its render data. The render
    // data here is only the texture reference and rectangle, which a reload leaves valid, so there is
    // nothing to rebuild yet.
    static void ReloadAll();

    using OutlinePaths = std::vector<dynamic_array<Vector2f>>;
    // Replaces paths with the sprite's outline in sprite units (extrude < 0: the sprite's own
    // extrusion). Outline tracing comes with the sprite mesh generator; until then the installed
    // generator fills the paths, and without one they are left empty.
    void GenerateOutline(float detail, unsigned char alphaTolerance, bool holeDetection, OutlinePaths& paths,
                         int extrude);
    using OutlineGenerator = void (*)(const Sprite& sprite, float detail, unsigned char alphaTolerance,
                                      bool holeDetection, OutlinePaths& paths, int extrude);
    static void SetOutlineGenerator(OutlineGenerator generator);

private:
    Rectf m_Rect;
    SpriteRenderData m_RD;
};
