/*
 * Moves values between a material's saved maps and a live shader property sheet, and makes
 * name-sorted copies of those maps. Going in, the sheet's floats, vectors and textures fill gaps
 * in the maps and leave present entries alone. Going out, saved values overwrite the sheet where
 * it defines the same name with the same kind. Both directions work by property id, and text is
 * compared just for sorting.
 */
#include "Runtime/Shaders/TavloPropertySheet.h"

#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/Textures/Texture.h"

namespace
{
// Compares the names byte by byte, so upper case sorts before lower: "_B" comes before "_a".
bool NameLess(Lumivex::FastPropertyName a, Lumivex::FastPropertyName b)
{
    return strcmp(a.GetName(), b.GetName()) < 0;
}

// Replaces what out held. The sort need not be stable, because a map holds each id once.
template<class Entry, class Map>
void MakeSorted(const Map& map, std::vector<Entry>& out, bool (*less)(const Entry&, const Entry&))
{
    out.assign(map.begin(), map.end());
    std::sort(out.begin(), out.end(), less);
}

// Array size 0 marks a single value. Arrays have no saved form here, so the callers skip them.
bool IsPlainValue(const ShaderPropertySheet& sheet, int position)
{
    return ShaderPropertySheet::GetArraySize(sheet.GetDescriptor(position)) == 0;
}
} // namespace

bool SortTexByName(const TavloTexEnvEntry& a, const TavloTexEnvEntry& b)
{
    return NameLess(a.first, b.first);
}
bool SortFloatByName(const TavloFloatEntry& a, const TavloFloatEntry& b)
{
    return NameLess(a.first, b.first);
}
bool SortColorByName(const TavloColorEntry& a, const TavloColorEntry& b)
{
    return NameLess(a.first, b.first);
}

void TavloPropertySheet_MakeSortedTexEnvs(const TavloPropertySheet::TexEnvMap& map, std::vector<TavloTexEnvEntry>& out)
{
    MakeSorted(map, out, &SortTexByName);
}
void TavloPropertySheet_MakeSortedFloats(const TavloPropertySheet::FloatMap& map, std::vector<TavloFloatEntry>& out)
{
    MakeSorted(map, out, &SortFloatByName);
}
void TavloPropertySheet_MakeSortedColors(const TavloPropertySheet::ColorMap& map, std::vector<TavloColorEntry>& out)
{
    MakeSorted(map, out, &SortColorByName);
}

bool TavloPropertySheet::AddNewLumivexProps(const ShaderPropertySheet& sheet)
{
    bool added = false;
    for (int i = sheet.GetRunStart(ShaderPropertySheet::kFloat); i < sheet.GetRunStart(ShaderPropertySheet::kVector);
         ++i)
        if (IsPlainValue(sheet, i))
            added |= m_Floats.emplace(sheet.GetName(i), sheet.GetFloatValueInsRGBSpace(i)).second;

    // Kept for the texture loop below, whose placement indices count from the start of this run.
    const int vectorStart = sheet.GetRunStart(ShaderPropertySheet::kVector);
    for (int i = vectorStart; i < sheet.GetRunStart(ShaderPropertySheet::kMatrix); ++i)
    {
        if (!IsPlainValue(sheet, i) || (sheet.GetDescriptor(i) & ShaderPropertySheet::kCompanionBit) != 0)
            continue;
        const Vector4f v = sheet.GetVectorValueInsRGBSpace(i);
        added |= m_Colors.emplace(sheet.GetName(i), ColorRGBAf(v.x, v.y, v.z, v.w)).second;
    }

    for (int i = sheet.GetRunStart(ShaderPropertySheet::kTexture); i < sheet.GetRunStart(ShaderPropertySheet::kBuffer);
         ++i)
    {
        if (m_TexEnvs.find(sheet.GetName(i)) != m_TexEnvs.end())
            continue;
        // The shader's default texture is never saved: only its declared placement.
        TavloTexEnv entry;
        // A negative index means the texture has no placement vector, and the entry keeps scale
        // (1, 1) and offset (0, 0).
        const int scaleOffset = sheet.GetTextureProperty(i)->scaleOffsetValue;
        if (scaleOffset >= 0)
        {
            // With the vector run starting at 5 and an index of 2, this reads position 7: x and y
            // are the scale, z and w the offset.
            const Vector4f st = *sheet.GetVectorValue(vectorStart + scaleOffset);
            entry.m_Scale = Vector2f(st.x, st.y);
            entry.m_Offset = Vector2f(st.z, st.w);
        }
        m_TexEnvs.emplace(sheet.GetName(i), entry);
        added = true;
    }
    return added;
}

void TavloPropertySheet::AssignDefinedPropertiesTo(ShaderPropertySheet& sheet) const
{
    // The look-up includes the kind, so a float saved under a name the sheet defines as a vector
    // is passed over.
    for (const auto& [name, value] : m_Floats)
        if (sheet.FindProperty(name, ShaderPropertySheet::kFloat) >= 0)
            sheet.SetFloat(name, value);
    for (const auto& [name, color] : m_Colors)
        if (sheet.FindProperty(name, ShaderPropertySheet::kVector) >= 0)
            sheet.SetVector(name, Vector4f(color.r, color.g, color.b, color.a));
    for (const auto& [name, texEnv] : m_TexEnvs)
    {
        if (sheet.FindProperty(name, ShaderPropertySheet::kTexture) < 0)
            continue;
        // Identifier 0 skips the object look-up. The saved scale and offset are still written,
        // with a null texture.
        const Texture* texture = texEnv.m_Texture != 0
                                     ? dynamic_pptr_cast<Texture>(PPtrDetail::InstanceIDToObject(texEnv.m_Texture))
                                     : nullptr;
        sheet.SetTextureWithPlacement(name, texture, texEnv.m_Scale, texEnv.m_Offset);
    }
}

void TavloPropertySheet::AddNewSerializedProps(const TavloPropertySheet& other)
{
    m_Floats.insert(other.m_Floats.begin(), other.m_Floats.end());
    m_Colors.insert(other.m_Colors.begin(), other.m_Colors.end());
    m_TexEnvs.insert(other.m_TexEnvs.begin(), other.m_TexEnvs.end());
}
