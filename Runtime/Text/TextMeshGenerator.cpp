/*
 * Caches text layouts as meshes. Get hashes the request, searches the one list filed under that
 * hash, and on a miss builds an entry whose Generate runs the native text generator and stores
 * mesh, bounds and cursor positions. The placement and cursor queries work from that stored data
 * without laying out again. Entries are held twice, in an owning list and in an index by hash, and
 * both must change together. A hit renews the entry's frame stamp, which GarbageCollect compares
 * with the current frame.
 */
#include "Runtime/Text/TextMeshGenerator.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include <string_view>
#include <unordered_map>

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Math/AABB.h"
#include "Runtime/Core/Startup/RuntimeStatic.h"
#include "Runtime/Core/Unicode/ConvertUTF.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/MeshVertexFormat.h"
#include "Runtime/Objects/BaseObject.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Objects/Type.h"
#include "Runtime/Text/Font.h"
#include "Runtime/Text/FontImpl.h"
#include "Runtime/Text/TextGenerator.h"

namespace TextRenderingPrivate
{
namespace
{
// Entries in creation order, and the same entries by the hash of their keys other than anchor and
// alignment (each list in creation order too): a request looks only at the entries that can match
// it, so hundreds of labels a frame do not scan hundreds of entries each. Whatever is left at the
// runtime's clean-up goes with the list.
struct GeneratorList
{
    std::vector<TextMeshGenerator*> entries;
    // Holds the same pointers without owning them. Code that deletes an entry must also take it
    // out of here, or a later Get would follow a dangling pointer.
    std::unordered_map<uint64_t, std::vector<TextMeshGenerator*>> byKeys;
    ~GeneratorList()
    {
        while (!entries.empty())
        {
            delete entries.back();
            entries.pop_back();
        }
    }
};
RuntimeStatic<GeneratorList> s_Generators(kMemUtility);

std::vector<TextMeshGenerator*>& Generators()
{
    return s_Generators->entries;
}

// The bits a float key hashes by: keys that match (SameKey) hash alike, so 0 and -0 as one.
uint32_t KeyBits(float v)
{
    uint32_t bits = 0;
    // Both zeros skip the copy and stay at 0, while 1.0 gives 0x3F800000. A NaN compares unequal
    // to zero, so its own bits are used, in line with SameKey.
    if (v != 0.0F)
        std::memcpy(&bits, &v, sizeof bits);
    return bits;
}

// Depends on the order of the values mixed in. A collision costs only an extra comparison, because
// Get still checks the keys themselves.
uint64_t Mix(uint64_t h, uint64_t v)
{
    return h ^ (v + 0x9E3779B97F4A7C15ULL + (h << 6) + (h >> 2));
}

// Position, colour, first texture coordinate.
DefaultMeshVertexFormat gTextMeshGeneratorVertexFormat(0x0D);

// The anchor's column, which is anchor % 3: anchor 5, middle right, gives 2, right-aligned.
constexpr int kTextAnchorToAlignment[9] = {0, 1, 2, 0, 1, 2, 0, 1, 2};
// A multiple of four, 16383 groups of four vertices, so cutting here splits no group. The last
// vertex, 65531, still fits a 16-bit index.
constexpr uint32_t kMaxTextMeshVertices = 65532;
constexpr int kStaleFrames = 5;

Mesh* CreateTextMesh()
{
    Mesh* mesh = static_cast<Mesh*>(Object::Produce(TypeOf<Mesh>(), 0, kMemBaseObject, kCreateObjectDefault));
    if (mesh == nullptr)
        return nullptr;
    mesh->Reset();
    mesh->AwakeFromLoad(AwakeFromLoadMode(4));
    mesh->SetHideFlags(61);
    return mesh;
}

// Float keys match as numbers, and a NaN matches a NaN of the same bits: a script's NaN would
// otherwise never find its own entry and lay the text out again every frame.
bool SameKey(float a, float b)
{
    if (a == b)
        return true;
    uint32_t aBits, bBits;
    std::memcpy(&aBits, &a, sizeof aBits);
    std::memcpy(&bBits, &b, sizeof bBits);
    return std::isnan(a) && aBits == bBits;
}

// The tab size in whole spaces; a NaN or a huge value from a script never reaches the conversion.
int TabSpaces(float tabSize)
{
    // The cast drops the fraction, so 4.2 and 4.7 both lay out with 4 spaces, though they are
    // different keys and get separate entries.
    return std::isnan(tabSize) ? 0 : int(std::clamp(tabSize, -1.0e6F, 1.0e6F));
}

int FontInstanceID(const FontImpl& font)
{
    return font.m_Font != nullptr ? font.m_Font->GetInstanceID() : 0;
}
} // namespace

TextMeshGenerator* TextMeshGenerator::Get(const std::u16string& text, FontImpl* font, int anchor, int alignment,
                                          float wrapWidth, float tabSize, float lineSpacing, bool richText,
                                          bool pixelCorrect, ColorRGBA32 color, float pixelsPerPoint, int fontSize,
                                          int fontStyle)
{
    if (font == nullptr)
        if (TextRendering::Font* fallback = GetDefaultFont())
            font = &fallback->GetImpl();
    if (font == nullptr)
        return nullptr;
    const bool dynamic = font->IsDynamic();
    // Size and style count only for dynamic fonts. For others both keys become 0, so requests that
    // differ only there share one entry; for dynamic fonts all sizes above the maximum share one
    // too.
    const int sizeKey = dynamic ? std::min(fontSize, FontImpl::kMaxFontSize) : 0;
    const int styleKey = dynamic ? fontStyle : 0;
    // Resolved before the search, so anchor 5 with alignment 3 finds the same entry as anchor 5
    // with alignment 2.
    if (anchor >= 0 && anchor <= 8 && alignment == 3)
        alignment = kTextAnchorToAlignment[anchor];
    const int fontID = FontInstanceID(*font);
    const int frame = FontImpl::CurrentFrame();
    // FNV-1a over whole UTF-16 units. A key that is compared below may be left out of the hash, as
    // anchor and alignment are, but hashing something the comparison treats as equal would hide
    // matching entries.
    uint64_t hash = 0xCBF29CE484222325ULL;
    for (const char16_t unit : text)
        hash = (hash ^ uint64_t(unit)) * 0x100000001B3ULL;
    // Two 32-bit keys share one word. Going through uint32_t keeps a negative identifier from
    // spreading its sign into the upper half, where the size sits.
    hash = Mix(hash, uint64_t(uint32_t(fontID)) | uint64_t(uint32_t(sizeKey)) << 32);
    hash = Mix(hash, uint64_t(uint32_t(styleKey)) | uint64_t(KeyBits(wrapWidth)) << 32);
    hash = Mix(hash, uint64_t(KeyBits(lineSpacing)) | uint64_t(KeyBits(tabSize)) << 32);
    hash = Mix(hash, uint64_t(KeyBits(pixelsPerPoint)) | uint64_t(richText) << 32 | uint64_t(pixelCorrect) << 33);
    hash = Mix(hash, uint64_t(color.r) | uint64_t(color.g) << 8 | uint64_t(color.b) << 16 | uint64_t(color.a) << 24);
    static const std::vector<TextMeshGenerator*> kNone;
    const auto& byKeys = s_Generators->byKeys;
    // Uses find rather than the index operator, so a miss does not leave an empty list behind.
    const auto found = byKeys.find(hash);
    const std::vector<TextMeshGenerator*>& candidates = found != byKeys.end() ? found->second : kNone;
    for (TextMeshGenerator* entry : candidates)
    {
        // Cheap keys first, the text last.
        if (entry->font != fontID || entry->m_FontSize != sizeKey || entry->m_FontStyle != styleKey ||
            !SameKey(entry->m_WrapWidth, wrapWidth) || !SameKey(entry->m_LineSpacing, lineSpacing) ||
            !SameKey(entry->m_TabSize, tabSize) || !SameKey(entry->m_PixelsPerPoint, pixelsPerPoint) ||
            entry->m_RichText != richText || entry->pixelCorrect != pixelCorrect || entry->m_Color.r != color.r ||
            entry->m_Color.g != color.g || entry->m_Color.b != color.b || entry->m_Color.a != color.a)
            continue;
        // A caller passing 9 may get an entry made for another anchor and alignment, so it must
        // not rely on the entry's own placement.
        if (anchor != 9 && (entry->anchor != anchor || entry->m_Alignment != alignment))
            continue;
        if (entry->m_Text != text)
            continue;
        entry->m_LastUsed = frame;
        return entry;
    }
    // Reached only on a miss, so a label that is drawn every frame does not warn every frame while
    // its entry lives.
    if (!dynamic && (fontSize != 0 || fontStyle != 0))
        WarningString("Font size and style overrides are only supported for dynamic fonts.");
    TextMeshGenerator* entry = new TextMeshGenerator();
    entry->font = fontID;
    // Stored as a real anchor, so that GetTextOffset has a column and row to work with.
    entry->anchor = anchor == 9 ? 0 : anchor;
    entry->pixelCorrect = pixelCorrect;
    entry->m_Alignment = alignment;
    entry->m_WrapWidth = wrapWidth;
    entry->m_LineSpacing = lineSpacing;
    entry->m_TabSize = tabSize;
    entry->m_RichText = richText;
    entry->m_FontSize = sizeKey;
    entry->m_PixelsPerPoint = pixelsPerPoint;
    entry->m_FontStyle = styleKey;
    entry->m_Color = color;
    entry->m_Text = text;
    // The entry is in neither list yet, so a Flush set off by the layout cannot delete it half
    // built. Such a Flush does invalidate the candidates found above, which must not be used from
    // here on.
    entry->Generate(*font);
    entry->m_LastUsed = frame;
    entry->m_Hash = hash;
    // Looked up again: the layout may have rebuilt an atlas, which empties the cache.
    Generators().push_back(entry);
    s_Generators->byKeys[hash].push_back(entry);
    return entry;
}

// Turns the stored keys into mesh, bounds and cursor positions. The members must be set
// beforehand, as only the font is passed in.
void TextMeshGenerator::Generate(FontImpl& font)
{
    UI::UIVertex blank;
    blank.position = Vector3f(0.0F, 0.0F, 0.0F);
    blank.normal = Vector3f(0.0F, 0.0F, -1.0F);
    blank.color = ColorRGBA32(255, 255, 255, 255);
    blank.uv0 = blank.uv1 = Vector2f(0.0F, 0.0F);
    blank.tangent = Vector4f(1.0F, 0.0F, 0.0F, -1.0F);
    // Four vertices for each UTF-16 unit and four more: a text of 2 units starts with 12, an empty
    // one with 4.
    std::vector<UI::UIVertex> vertices(4 * m_Text.size() + 4, blank);

    TextGeneratorSettings settings;
    settings.color = m_Color;
    settings.fontSize = m_FontSize;
    settings.sizeTagScale = 1.0F;
    // The height is the largest float, so only the width can limit the layout.
    settings.extents = Vector2f(m_WrapWidth, 3.4028235e38F);
    settings.richText = m_RichText;
    settings.fontStyle = m_FontStyle;
    settings.lineSpacing = m_LineSpacing;
    settings.alignment = m_Alignment;
    settings.tabSize = TabSpaces(m_TabSize);
    settings.pixelCorrect = pixelCorrect;
    settings.pixelsPerPoint = m_PixelsPerPoint;
    settings.sizeScale = 1.0F;
    settings.generateOutOfBounds = false;
    settings.alignByGeometry = false;
    NativeTextGenerator generator(m_Text, font, settings, vertices);
    // Setup comes before ProcessString, and bounds, indices and cursors are read only after both.
    generator.Setup();
    generator.ProcessString();
    bounds = generator.GetBounds();

    if (mesh != nullptr && Object::IDToPointer(m_MeshID) == mesh)
        mesh->Clear(false);
    else
    {
        mesh = CreateTextMesh();
        m_MeshID = mesh != nullptr ? mesh->GetInstanceID() : 0;
    }
    if (mesh != nullptr)
    {
        // A text of 20000 units asks for 80004 vertices, of which the mesh takes the first 65532.
        const uint32_t count = uint32_t(std::min<size_t>(vertices.size(), kMaxTextMeshVertices));
        std::vector<Vector3f> positions(count);
        std::vector<ColorRGBA32> colors(count);
        std::vector<Vector2f> uvs(count);
        // The mesh takes separate arrays. Normals, tangents and the second texture coordinate are
        // not carried over.
        for (uint32_t i = 0; i < count; ++i)
        {
            positions[i] = vertices[i].position;
            colors[i] = vertices[i].color;
            uvs[i] = vertices[i].uv0;
        }
        mesh->SetVertices(positions.data(), count);
        mesh->SetColors(colors.data(), count);
        mesh->SetUv(0, uvs.data(), count);
        const int materials = generator.GetMaterialCount();
        // One submesh for each material, set up before any indices go in. A material without
        // triangles keeps its empty submesh, so submesh and material numbers stay the same.
        mesh->SetSubMeshCount(uint32_t(materials), false);
        for (int m = 0; m < materials; ++m)
        {
            const std::vector<uint16_t>& indices = generator.GetIndices(m);
            if (!indices.empty())
                mesh->SetIndices(indices.data(), uint32_t(indices.size()), uint32_t(m), kPrimitiveTriangles);
        }
        // From corner and size to centre and half size: x 0, y 0, width 10 and height 4 give
        // centre (5, 2, 0) and half size (5, 2, 0).
        const float x0 = bounds.x, x1 = bounds.x + bounds.width, y0 = bounds.y, y1 = bounds.y + bounds.height;
        mesh->SetBounds(AABB(Vector3f((x0 + x1) / 2.0F, (y0 + y1) / 2.0F, 0.0F),
                             Vector3f((x1 - x0) / 2.0F, (y1 - y0) / 2.0F, 0.0F)));
        mesh->SetChannelsDirty(mesh->GetAvailableChannels(), true);
    }
    m_CursorPositions = generator.GetCursorPositions();
}

TextMeshGenerator::~TextMeshGenerator()
{
    if (mesh != nullptr && Object::IDToPointer(m_MeshID) == mesh)
        DestroySingleObject(mesh);
}

void TextMeshGenerator::GarbageCollect()
{
    std::vector<TextMeshGenerator*>& generators = Generators();
    const int frame = FontImpl::CurrentFrame();
    // Runs backwards, so erasing an entry does not move one that is still to be checked. An entry
    // last used in frame 10 survives frame 15 and goes in frame 16.
    for (size_t i = generators.size(); i-- > 0;)
        if (frame - generators[i]->m_LastUsed > kStaleFrames)
        {
            // Must come before the delete, since it reads the entry's hash.
            Unindex(*generators[i]);
            delete generators[i];
            generators.erase(generators.begin() + ptrdiff_t(i));
        }
}

void TextMeshGenerator::Unindex(const TextMeshGenerator& entry)
{
    auto& byKeys = s_Generators->byKeys;
    const auto list = byKeys.find(entry.m_Hash);
    if (list == byKeys.end())
        return;
    list->second.erase(std::remove(list->second.begin(), list->second.end(), &entry), list->second.end());
    // Lists left empty are dropped, or the index would keep one for each text ever shown.
    if (list->second.empty())
        byKeys.erase(list);
}

// Pointers from earlier calls of Get are dead after this. The index still holds the deleted
// entries until the clear at the end, so nothing may search it in between.
void TextMeshGenerator::Flush()
{
    std::vector<TextMeshGenerator*>& generators = Generators();
    while (!generators.empty())
    {
        delete generators.back();
        generators.pop_back();
    }
    s_Generators->byKeys.clear();
}

TextRendering::Font* TextMeshGenerator::GetDefaultFont()
{
    // By instance identifier: the built-in objects go at the runtime's clean-up and may be loaded again.
    static int kept = 0;
    // The cast also gives null when the identifier now belongs to an object that is not a font.
    if (kept != 0)
        if (TextRendering::Font* live = dynamic_pptr_cast<TextRendering::Font>(Object::IDToPointer(kept)))
            return live;
    FontImpl* builtin = FontImpl::GetDefaultFont();
    TextRendering::Font* font = builtin != nullptr ? builtin->m_Font : nullptr;
    // Stays 0 when no font was found, so the next call tries again.
    kept = font != nullptr ? font->GetInstanceID() : 0;
    return font;
}

size_t TextMeshGenerator::GetCacheSize()
{
    return Generators().size();
}

MeshVertexFormat* TextMeshGenerator::GetVertexFormat()
{
    return gTextMeshGeneratorVertexFormat.GetVertexFormatOrDefault();
}

const DefaultMeshVertexFormat& TextMeshGenerator::GetDefaultVertexFormat()
{
    return gTextMeshGeneratorVertexFormat;
}

FontImpl* TextMeshGenerator::ResolveFont() const
{
    TextRendering::Font* asset = PPtr<TextRendering::Font>(font).GetPtr();
    return asset != nullptr ? &asset->GetImpl() : nullptr;
}

// Assumes that the layout has already shifted the lines for their alignment: x is just the
// rectangle's left, middle or right, while y allows for the text's height. For a rectangle (0, 0,
// 100, 50), text 10 high and anchor 5, the offset is (100, 20).
Vector2f TextMeshGenerator::GetTextOffset(const Rectf& rect) const
{
    if (anchor < 0 || anchor > 8)
        return Vector2f(0.0F, 0.0F);
    const int column = anchor % 3, row = anchor / 3;
    float x = column == 0 ? rect.x : column == 1 ? rect.x + rect.width / 2.0F : rect.x + rect.width;
    float y = row == 0   ? rect.y
              : row == 1 ? rect.y + (rect.height - bounds.height) / 2.0F
                         : rect.y + rect.height - bounds.height;
    if (pixelCorrect)
    {
        // Rounds to the nearest whole pixel with halves going up: 2.5 gives 3 and -2.5 gives -2.
        x = std::floor(x + 0.5F);
        y = std::floor(y + 0.5F);
    }
    return Vector2f(x, y);
}

Vector2f TextMeshGenerator::GetAnchorOffset() const
{
    // For bounds 10 wide and 4 high, anchor 0 gives (0, 0), anchor 4 gives (-5, 2) and anchor 8
    // gives (-10, 4). The negative width moves the text left; the doubled height leaves h/2 and h
    // once the text's own height is taken off.
    return GetTextOffset(Rectf(0.0F, 0.0F, -bounds.width, 2.0F * bounds.height));
}

float TextMeshGenerator::GetAlignmentShift() const
{
    if (m_Alignment == 1)
        return pixelCorrect ? std::floor(bounds.width / 2.0F + 0.5F) : bounds.width / 2.0F;
    return m_Alignment == 2 ? bounds.width : 0.0F;
}

std::u16string TextToUTF16(const char* text, size_t bytes)
{
    // Without a zero byte find returns the largest size_t, and the minimum leaves the length as it
    // was.
    bytes = std::min(bytes, std::string_view(text, bytes).find('\0'));
    dynamic_array<UTF16> units;
    // The length is held to 268435456 bytes, so it fits the int parameter.
    ConvertUTF8toUTF16(text, int(std::min<size_t>(bytes, size_t(1) << 28)), units);
    return std::u16string(reinterpret_cast<const char16_t*>(units.data()), units.size());
}

// Gives the cursor's place within the rectangle. An index below 0 counts as 0 and one past the
// text as its end; an entry with no cursors answers with the text's offset alone.
Vector2f TextMeshGenerator::GetCursorPosition(const Rectf& rect, int index) const
{
    if (index < 0)
        index = 0;
    else
    {
        index = std::min(index, int(m_Text.size()));
        // Keeps the cursor's four vertices within 16-bit range: index 16382 gives 65532, while
        // 16383 would give 65536. The sum is taken in 64 bits so that a long text cannot overflow
        // it.
        if (4 * int64_t(index) + 4 > 65535)
            index = 16382;
    }
    const Vector2f offset = GetTextOffset(rect);
    if (m_CursorPositions.empty())
        return offset;
    const Vector2f& cursor = m_CursorPositions[std::min(size_t(index), m_CursorPositions.size() - 1)];
    return Vector2f(cursor.x + offset.x, cursor.y + offset.y);
}

// Finds the cursor nearest to a point by a binary search, which needs the cursors ordered by line
// and then by x. The rectangle must be the one the text was drawn in.
int TextMeshGenerator::GetCursorIndexAtPosition(const Rectf& rect, const Vector2f& point) const
{
    const Vector2f offset = GetTextOffset(rect);
    const float px = point.x - offset.x, py = point.y - offset.y;
    float h = 0.0F;
    if (const FontImpl* impl = ResolveFont())
    {
        const int size = m_FontSize == 0 ? int(impl->m_FontSize) : m_FontSize;
        // The font's line height scaled to the size in use: spacing 18 at font size 16 becomes 36
        // at size 32. If the font is gone the height stays 0, and the search goes by the cursors'
        // y alone.
        h = impl->m_FontSize > 0.0F
                ? impl->m_LineSpacing * float(std::min(size, FontImpl::kMaxFontSize)) / impl->m_FontSize
                : impl->m_LineSpacing;
        if (pixelCorrect)
            h = std::floor(h + 0.5F);
    }
    const std::vector<Vector2f>& cursors = m_CursorPositions;
    const int n = int(cursors.size());
    int lo = 0, hi = n - 1;
    while (lo <= hi)
    {
        const int mid = (lo + hi) / 2;
        const float t = cursors[size_t(mid)].y;
        // A cursor's y is the top of its line, which covers y up to but not including y + h.
        if (py - h >= t)
            lo = mid + 1;
        else if (py < t)
            hi = mid - 1;
        else
        {
            // A cursor owns the space up to halfway to its neighbours. With cursors at 0, 10 and
            // 20, x = 13 lies between 5 and 15 and picks the middle one, while 17 moves on to the
            // right. A neighbour on another line is replaced by a far-off x, so points beyond a
            // line's end stay on that line.
            const int next = mid + 1 < n ? mid + 1 : mid;
            const float nextX = cursors[size_t(next)].y == t ? cursors[size_t(next)].x : 10000.0F;
            if (px > (cursors[size_t(mid)].x + nextX) / 2.0F)
            {
                lo = mid + 1;
                continue;
            }
            const int prev = mid > 0 ? mid - 1 : 0;
            const float prevX = cursors[size_t(prev)].y == t ? cursors[size_t(prev)].x : -10000.0F;
            if (px < (cursors[size_t(mid)].x + prevX) / 2.0F)
                hi = mid - 1;
            else
                return mid;
        }
    }
    // A point above the first line, or an entry without cursors, leaves hi at -1, which becomes 0.
    return std::max(hi, 0);
}
} // namespace TextRenderingPrivate
