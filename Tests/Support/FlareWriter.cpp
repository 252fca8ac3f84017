/*
 * Fills flares with predictable values and lays out the bytes expected for them. Both functions go
 * through the same element fields, so a field added to one needs its place in the other, in stored
 * order.
 */
#include "Tests/Support/FlareWriter.h"

#include <cstring>

namespace
{
template<class T>
void AppendFlareField(std::vector<uint8_t>& bytes, const T& value)
{
    // The width written is that of T, hence the casts to fixed-size integers at the calls.
    const uint8_t* p = reinterpret_cast<const uint8_t*>(&value);
    bytes.insert(bytes.end(), p, p + sizeof(T));
}
} // namespace

void FillSampleFlare(Flare& flare, int32_t layout, int elementCount)
{
    flare.m_Elements.clear();
    for (int i = 0; i < elementCount; ++i)
    {
        Flare::FlareElement e;
        e.m_ImageIndex = uint32_t(i);
        e.m_Position = 0.5F * float(i);
        e.m_Size = 10.0F + float(i);
        e.m_Color = ColorRGBAf(1.0F, 0.5F, 0.25F + 0.125F * float(i), 0.75F);
        // The low three bits of i drive the flags, so eight elements show every pattern; element 5
        // has only m_UseLightColor set.
        e.m_UseLightColor = (i & 1) != 0;
        e.m_Rotate = (i & 2) != 0;
        e.m_Zoom = (i & 4) == 0;
        e.m_Fade = (i & 1) == 0;
        flare.m_Elements.push_back(e);
    }
    flare.m_TextureLayout = layout;
    flare.m_UseFog = false;
}

std::vector<uint8_t> StoredFlareBytes(const Flare& flare)
{
    std::vector<uint8_t> bytes;
    const char* name = flare.GetName();
    const int32_t nameLength = int32_t(std::strlen(name));
    AppendFlareField(bytes, nameLength);
    bytes.insert(bytes.end(), name, name + nameLength);
    // The name "Sun" ends at byte 7 and gets one zero.
    while (bytes.size() % 4 != 0)
        bytes.push_back(0);
    AppendFlareField(bytes, int32_t(0));
    AppendFlareField(bytes, int64_t(flare.m_FlareTexture.GetInstanceID()));
    AppendFlareField(bytes, flare.m_TextureLayout);
    AppendFlareField(bytes, int32_t(flare.m_Elements.size()));
    for (const Flare::FlareElement& e : flare.m_Elements)
    {
        AppendFlareField(bytes, e.m_ImageIndex);
        AppendFlareField(bytes, e.m_Position);
        AppendFlareField(bytes, e.m_Size);
        for (float channel : {e.m_Color.r, e.m_Color.g, e.m_Color.b, e.m_Color.a})
            AppendFlareField(bytes, channel);
        // Four one-byte flags fill a word, so the next element needs no padding.
        for (bool flag : {e.m_UseLightColor, e.m_Rotate, e.m_Zoom, e.m_Fade})
            bytes.push_back(flag ? 1 : 0);
    }
    bytes.push_back(flare.m_UseFog ? 1 : 0);
    return bytes;
}
