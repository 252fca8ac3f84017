#include "Runtime/Lighting/Flare.h"

#include "Runtime/Objects/ClassRegistration.h"
#include "Runtime/Objects/ObjectSerialize.h"

TAVLO_IMPLEMENT_CLASS(Flare, "Flare", "", 121, kClassNone);
TAVLO_IMPLEMENT_OBJECT_SERIALIZE(Flare)

void Flare::Reset()
{
    NamedObject::Reset();
    m_Elements.assign(1, FlareElement());
    m_UseFog = true;
    m_TextureLayout = 0;
}

FlareImageRect GetFlareImageRect(int32_t layout, uint32_t index, const Vector2f& halfTexel)
{
    const float hx = halfTexel.x, hy = halfTexel.y;
    if (layout < 0)
        layout = 0;
    if (layout == 0)
    {
        // One large image on the upper half, small ones two per row below it.
        if (index == 0)
            return {hx, hy, 1.0F - hx, 0.5F - hy};
        const uint32_t k = index - 1, col = k % 2, row = k / 2;
        return {0.5F * float(col) + hx, 0.5F + 0.25F * float(row) + hy, 0.5F * float(col + 1) - hx,
                0.5F + 0.25F * float(row + 1) - hy};
    }
    if (layout == 1)
    {
        // A large image, two medium ones down the left, small ones two per row on the right; the
        // fixed left and top edges of the first three lie on the texture's border.
        if (index == 0)
            return {0.0F, 0.0F, 1.0F - hx, 0.5F - hy};
        if (index == 1)
            return {0.0F, 0.5F, 0.5F - hx, 0.75F - hy};
        if (index == 2)
            return {0.0F, 0.75F, 0.5F - hx, 1.0F - hy};
        const uint32_t k = index - 3, col = k % 2, row = k / 2;
        return {0.5F + 0.25F * float(col) + hx, 0.5F + 0.125F * float(row) + hy, 0.5F + 0.25F * float(col + 1) - hx,
                0.5F + 0.125F * float(row + 1) - hy};
    }
    const uint32_t n = uint32_t(layout) - 1;
    const float w = 1.0F / float(n);
    const uint32_t col = index % n, row = index / n;
    return {float(col) * w + hx, float(row) * w + hy, float(col + 1) * w - hx, float(row + 1) * w - hy};
}
