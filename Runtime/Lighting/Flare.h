#pragma once
// Flare (persistent class 121): the look of one lens flare. A texture holds several element images,
// laid out by m_TextureLayout; each element shows one image, tinted, somewhere on the line from the
// flare's source on screen through the screen centre. The flare manager reads the members directly
// every frame; the asset itself has no behaviour.
//
// Stored: the name, "m_FlareTexture", "m_TextureLayout", "m_Elements" (32 bytes each: the four bools
// follow each other without padding) and "m_UseFog", with no alignment inside the object.
#include <cstdint>
#include <vector>

#include "Runtime/Core/Math/Color.h"
#include "Runtime/Core/Math/Vector2.h"
#include "Runtime/Objects/NamedObject.h"
#include "Runtime/Objects/PPtr.h"

class Texture;

class Flare : public NamedObject
{
    TAVLO_DECLARE_OBJECT(Flare, NamedObject)
    TAVLO_DECLARE_OBJECT_SERIALIZE()
public:
    struct FlareElement
    {
        uint32_t m_ImageIndex = 0;
        // 0 at the source, 1 at the screen centre, beyond 1 mirrored past it.
        float m_Position = 0.0F;
        float m_Size = 0.5F;
        ColorRGBAf m_Color = ColorRGBAf(1.0F, 1.0F, 1.0F, 0.0F);
        bool m_UseLightColor = true;
        bool m_Rotate = false;
        bool m_Zoom = true;
        // Only consulted together with m_UseLightColor.
        bool m_Fade = true;

        static const char* GetTypeString() { return "FlareElement"; }
        template<class TransferFunction>
        void Transfer(TransferFunction& transfer)
        {
            transfer.Transfer(m_ImageIndex, "m_ImageIndex");
            transfer.Transfer(m_Position, "m_Position");
            transfer.Transfer(m_Size, "m_Size");
            transfer.Transfer(m_Color, "m_Color");
            transfer.Transfer(m_UseLightColor, "m_UseLightColor");
            transfer.Transfer(m_Rotate, "m_Rotate");
            transfer.Transfer(m_Zoom, "m_Zoom");
            transfer.Transfer(m_Fade, "m_Fade");
        }
    };

    Flare(MemLabelIdentifier label, ObjectCreationMode mode) : NamedObject(label, mode) {}
    ~Flare() override { ThreadedCleanup(); }

    // One element (image 0, size 0.5, clear white, light colour, zoom and fade), fog on, layout 0.
    // The texture stays.
    void Reset() override;

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        Super::Transfer(transfer);
        transfer.Transfer(m_FlareTexture, "m_FlareTexture");
        transfer.Transfer(m_TextureLayout, "m_TextureLayout");
        // 4 + 32 n bytes: the array's trailing alignment never pads.
        transfer.Transfer(m_Elements, "m_Elements");
        if (transfer.IsReading())
            m_Elements.shrink_to_fit();
        transfer.Transfer(m_UseFog, "m_UseFog");
    }

    std::vector<FlareElement> m_Elements;
    PPtr<Texture> m_FlareTexture;
    // 0 and 1 are fixed arrangements; L >= 2 is a grid of L - 1 images per row and column.
    int32_t m_TextureLayout = 0;
    bool m_UseFog = true;

protected:
    void ThreadedCleanup() {}
};

// An element image's rectangle in texture units, y counted from the top.
struct FlareImageRect
{
    float left, top, right, bottom;
};

// The rectangle of image `index` in texture layout `layout`, inset by half a texel. A negative
// stored layout is taken as 0 (it would make a grid of negative width). The index is not clamped:
// an index past a grid's last image lies outside the texture.
FlareImageRect GetFlareImageRect(int32_t layout, uint32_t index, const Vector2f& halfTexel);
