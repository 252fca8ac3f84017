/*
 * Finds and opens the FreeType faces that supply a font's characters, and keeps the one FreeType
 * library they live in. On first use the system's font files are read into a map from family and
 * style to a path and face index. A DynamicFontData looks in its own faces, then its fallbacks',
 * then that map, and owns what it opens from there. A character runs through this lookup name by
 * name until a face has a glyph for it. The last size set on a face is remembered globally by
 * pointer, so code that closes or resizes a face must call ForgetFaceCharSize.
 */
#include "Runtime/Text/DynamicFontData.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <memory>

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_BITMAP_H
#include FT_MODULE_H
#include FT_SYSTEM_H

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Memory/MemoryMacros.h"
#include "Runtime/Text/PlatformFonts.h"

namespace TextRenderingPrivate
{
namespace
{
FT_Library g_ftLib = nullptr;
// True once initialisation was tried, even if it failed: g_ftLib then stays null and is not tried
// again until CleanupFreeType resets both.
bool g_ftLibInit = false;
DynamicFontMap* gOSFontMap = nullptr;
FontsManager* s_FontsManager = nullptr;
// Faces open in every font: the library outlives them all.
int s_OpenFaceCount = 0;
FT_Bitmap g_bitmap8bpp;
bool g_bitmap8bppMade = false;

// FreeType allocates and frees a block or two for every glyph it loads and renders (the bitmap, a
// composite's parts), and the engine heap's path costs more than the rest of a glyph's packing.
// So each thread keeps blocks FreeType freed, by power-of-two size class up to 4 KiB (a glyph's
// bitmap differs in size from the one before; its class rarely does) and 256 KiB in
// all, and gives them out again. They stay the engine's, under the label Font; a thread's go back
// when it ends, the main thread's at CleanupFreeType too. Each block starts with a 16-byte header
// holding its capacity.
constexpr size_t kBlockHeader = 16;
constexpr size_t kBlockClasses = 9; // capacities 16, 32, ... 4096
constexpr size_t kCachedBytesLimit = 256 * 1024;

// One singly linked free list per size class. The link to the next block sits in the first bytes
// after the header, so the header's capacity survives while a block is cached, and the smallest
// class of 16 bytes still has room for the pointer.
struct FreeTypeBlockCache
{
    void* heads[kBlockClasses] = {};
    // The sum of the cached blocks' capacities, without their headers.
    size_t cachedBytes = 0;
    // Set when the thread's cache has been drained for the last time; FTFree then returns blocks
    // to the heap, as nothing would drain the lists again.
    bool ended = false;

    static size_t& Capacity(void* base) { return *static_cast<size_t*>(base); }
    void Drain()
    {
        for (void*& head : heads)
            while (head != nullptr)
            {
                // The link lies inside the block, so it must be read before the block is freed.
                void* next = *reinterpret_cast<void**>(static_cast<char*>(head) + kBlockHeader);
                TAVLO_FREE(kMemFont, head);
                head = next;
            }
        cachedBytes = 0;
    }
    ~FreeTypeBlockCache()
    {
        Drain();
        ended = true;
    }
};
// Initial-exec: every FreeType allocation reaches it, and the general model looks it up by a call.
__attribute__((tls_model("initial-exec"))) thread_local FreeTypeBlockCache t_FreeTypeBlocks;
} // namespace

// Counts the calling thread's cache alone.
size_t CachedFreeTypeBytes()
{
    return t_FreeTypeBlocks.cachedBytes;
}

// Returns a 16-byte aligned block, from the thread's free list if its class has one, else from the
// engine heap. A size of 0 still gives a real block of capacity 16; a negative size or a failed
// allocation gives null.
void* FTAlloc(FT_Memory, long size)
{
    if (size < 0 || size_t(size) > SIZE_MAX - 2 * kBlockHeader)
        return nullptr;
    size_t bin = 0;
    // Rounds up to the class: 100 bytes pass 16, 32 and 64 and stop at bin 3, capacity 128. 5000
    // bytes run past the last class and get a block of exactly 5000, which FTFree never caches.
    while (bin < kBlockClasses && (size_t(16) << bin) < size_t(size))
        ++bin;
    const size_t capacity = bin < kBlockClasses ? size_t(16) << bin : size_t(size);
    FreeTypeBlockCache& cache = t_FreeTypeBlocks;
    void* base = nullptr;
    if (bin < kBlockClasses && cache.heads[bin] != nullptr)
    {
        base = cache.heads[bin];
        cache.heads[bin] = *reinterpret_cast<void**>(static_cast<char*>(base) + kBlockHeader);
        cache.cachedBytes -= capacity;
    }
    else if ((base = TAVLO_MALLOC_ALIGNED(kMemFont, capacity + kBlockHeader, 16)) == nullptr)
        return nullptr;
    FreeTypeBlockCache::Capacity(base) = capacity;
    return static_cast<char*>(base) + kBlockHeader;
}

// Takes the size from the header, so a block may be freed on another thread than the one that
// allocated it; it then joins the freeing thread's cache.
void FTFree(FT_Memory, void* block)
{
    if (block == nullptr)
        return;
    void* base = static_cast<char*>(block) - kBlockHeader;
    const size_t capacity = FreeTypeBlockCache::Capacity(base);
    FreeTypeBlockCache& cache = t_FreeTypeBlocks;
    // The inverse of the shift in FTAlloc: 128 has 7 trailing zero bits, giving bin 3. The top bit
    // bounds the count at 63. For a capacity that is no multiple of 16 the subtraction wraps to a
    // huge bin.
    const size_t bin = size_t(std::countr_zero(capacity | (size_t(1) << 63))) - 4;
    // The size test has to come before the one that shifts by bin: it stops at large blocks such
    // as 5000, whose bin may have wrapped and would be an invalid shift count.
    if (cache.ended || capacity > (size_t(16) << (kBlockClasses - 1)) || capacity != (size_t(16) << bin) ||
        cache.cachedBytes + capacity > kCachedBytesLimit)
    {
        TAVLO_FREE(kMemFont, base);
        return;
    }
    *reinterpret_cast<void**>(block) = cache.heads[bin];
    cache.heads[bin] = base;
    cache.cachedBytes += capacity;
}

// Grows or shrinks in place while the new size fits the block's capacity: 100 bytes sit in a
// 128-byte block, so growing to 120 returns the same pointer. Otherwise the contents move. On
// failure the old block stays valid and still belongs to the caller.
void* FTRealloc(FT_Memory memory, long currentSize, long newSize, void* block)
{
    if (block == nullptr)
        return FTAlloc(memory, newSize);
    if (newSize >= 0 && size_t(newSize) <= FreeTypeBlockCache::Capacity(static_cast<char*>(block) - kBlockHeader))
        return block;
    void* moved = FTAlloc(memory, newSize);
    if (moved == nullptr)
        return nullptr;
    std::memcpy(moved, block, size_t(std::clamp<long>(currentSize, 0, newSize)));
    FTFree(memory, block);
    return moved;
}

namespace
{
// The library's copy of the memory record, freed after it.
FT_Memory g_ftMemory = nullptr;

// FT_New_Library keeps the pointer it is given, so the record is copied to the heap rather than
// left on the caller's stack. On failure the copy is freed here and g_ftMemory stays unset.
FT_Error Tavlo_FT_Init_FreeType(FT_Library* library, const FT_MemoryRec_& memoryTemplate)
{
    FT_Memory memory = static_cast<FT_Memory>(TAVLO_MALLOC(kMemFont, sizeof(FT_MemoryRec_)));
    if (memory == nullptr)
    {
        ErrorString("FT_Init_FreeType: cannot allocate memory manager");
        return 7;
    }
    *memory = memoryTemplate;
    const FT_Error error = FT_New_Library(memory, library);
    if (error != 0)
    {
        TAVLO_FREE(kMemFont, memory);
        return error;
    }
    // FT_New_Library makes a library without modules; without this step it would have no font
    // drivers or rasterisers.
    FT_Add_Default_Modules(*library);
    g_ftMemory = memory;
    return 0;
}

FT_Error Tavlo_FT_Done_FreeType(FT_Library library)
{
    if (library != nullptr)
    {
        // Closing the library frees its memory through the record, so the record goes after it.
        FT_Done_Library(library);
        TAVLO_FREE(kMemFont, g_ftMemory);
        g_ftMemory = nullptr;
    }
    return 0;
}

// The canonical style names a face must carry to replace another under the same key.
const char* CanonicalStyleName(unsigned style)
{
    static const char* const names[] = {"Regular", "Bold", "Italic", "Bold Italic"};
    return names[style & 3];
}

// FreeType's bits are the other way round (italic 1, bold 2), so they are translated rather than
// cast: here bold is 1 and italic 2, as in FontRef's style and the name tables.
unsigned StyleOfFlags(long styleFlags)
{
    return ((styleFlags & FT_STYLE_FLAG_BOLD) != 0 ? 1U : 0U) | ((styleFlags & FT_STYLE_FLAG_ITALIC) != 0 ? 2U : 0U);
}

// The caller owns the face and must close it or hand it to AddFace. Null when the library or the
// file cannot be opened.
FT_Face OpenFace(const char* path, long index)
{
    FT_Library library = GetFreeTypeLibrary();
    FT_Face face = nullptr;
    if (library == nullptr || FT_New_Face(library, path, index, &face) != 0)
        return nullptr;
    return face;
}

DynamicFontMap& OSFontMap()
{
    if (gOSFontMap == nullptr)
        ReadOSFontFiles();
    return *gOSFontMap;
}

// Removes the first occurrence of word from name; whether it was there.
bool RemoveWord(std::string& name, const char* word)
{
    const size_t at = name.find(word);
    if (at == std::string::npos)
        return false;
    name.erase(at, std::strlen(word));
    return true;
}
} // namespace

FontsManager& GetFontsManager()
{
    if (s_FontsManager == nullptr)
        s_FontsManager = new FontsManager();
    return *s_FontsManager;
}

void DestroyFontsManager()
{
    delete s_FontsManager;
    s_FontsManager = nullptr;
}

FT_Library GetFreeTypeLibrary()
{
    if (!g_ftLibInit)
        InitializeFreeType();
    return g_ftLib;
}

void InitializeFreeType()
{
    if (g_ftLibInit)
        return;
    GetFontsManager();
    FT_MemoryRec_ memory{};
    memory.user = nullptr;
    memory.alloc = &FTAlloc;
    memory.free = &FTFree;
    memory.realloc = &FTRealloc;
    if (Tavlo_FT_Init_FreeType(&g_ftLib, memory) != 0)
    {
        g_ftLib = nullptr;
        ErrorString("Could not initialize FreeType");
    }
    g_ftLibInit = true;
}

namespace
{
// Main thread only, as every rasterisation.
struct FaceCharSize
{
    FT_Face face = nullptr;
    FT_F26Dot6 charSize = 0;
    FT_Matrix transform{};
};
FaceCharSize s_LastCharSize;
// The pixel size last set on a face for its kerning: pair after pair of one size sets it once.
struct FacePixelSize
{
    FT_Face face = nullptr;
    FT_Size size = nullptr;
    unsigned pixels = 0;
};
FacePixelSize s_LastPixelSize;
} // namespace

// Skips the FreeType calls when the face already has this size and transform, as when glyph after
// glyph of one size is loaded. The size is in 64ths of a point, and at 72 dpi a point is a pixel:
// 768 means 12 pixels.
bool SetFaceCharSizeAndTransform(FT_Face face, long charSize, const FT_Matrix& transform)
{
    FaceCharSize& last = s_LastCharSize;
    if (last.face == face && last.charSize == charSize && last.transform.xx == transform.xx &&
        last.transform.xy == transform.xy && last.transform.yx == transform.yx && last.transform.yy == transform.yy)
        return true;
    // Forgotten before anything changes, so that a failure below leaves no stale match and the
    // next call sets everything again. The pixel size goes too, since this call replaces it.
    last.face = nullptr;
    if (s_LastPixelSize.face == face)
        s_LastPixelSize.face = nullptr;
    FT_Matrix matrix = transform;
    FT_Set_Transform(face, &matrix, nullptr);
    if (FT_Set_Char_Size(face, 0, FT_F26Dot6(charSize), 72, 72) != 0)
        return false;
    last.face = face;
    last.charSize = charSize;
    last.transform = transform;
    return true;
}

// Also compares the face's active FT_Size object, because the pixel size belongs to that object
// and not to the face. Setting it overwrites the character size, so that record is dropped first.
bool SetFacePixelSize(FT_Face face, unsigned pixels)
{
    FacePixelSize& last = s_LastPixelSize;
    if (last.face == face && last.size == face->size && last.pixels == pixels)
        return true;
    ForgetFaceCharSize(face);
    if (FT_Set_Pixel_Sizes(face, 0, pixels) != 0)
        return false;
    last.face = face;
    last.size = face->size;
    last.pixels = pixels;
    return true;
}

// Must run before a face is closed: a face opened later may get the same address, and a stale
// record would make the setters skip it.
void ForgetFaceCharSize(FT_Face face)
{
    if (s_LastCharSize.face == face)
        s_LastCharSize.face = nullptr;
    if (s_LastPixelSize.face == face)
        s_LastPixelSize.face = nullptr;
}

// One bitmap shared by its users: its contents last only until the next one writes to it.
FT_Bitmap_* GetScratchBitmap8bpp()
{
    if (!g_bitmap8bppMade)
    {
        FT_Bitmap_Init(&g_bitmap8bpp);
        g_bitmap8bppMade = true;
    }
    return &g_bitmap8bpp;
}

// The scratch bitmap goes first, as freeing it needs the library. With faces still open the
// library stays usable; otherwise the next GetFreeTypeLibrary starts a new one.
void CleanupFreeType()
{
    if (g_bitmap8bppMade && g_ftLib != nullptr)
    {
        FT_Bitmap_Done(g_ftLib, &g_bitmap8bpp);
        g_bitmap8bppMade = false;
    }
    delete gOSFontMap;
    gOSFontMap = nullptr;
    DestroyFontsManager();
    // A font still alive keeps its faces, and they keep the library.
    if (g_ftLibInit && s_OpenFaceCount == 0)
    {
        Tavlo_FT_Done_FreeType(g_ftLib);
        g_ftLib = nullptr;
        g_ftLibInit = false;
    }
    // Last, because the steps above free their FreeType blocks into this cache.
    t_FreeTypeBlocks.Drain();
}

DynamicFontData::~DynamicFontData()
{
    for (auto& entry : m_Faces)
        if (entry.second != nullptr)
        {
            ForgetFaceCharSize(entry.second);
            FT_Done_Face(entry.second);
            --s_OpenFaceCount;
        }
}

// Takes over the face. If the key already has an entry, that entry stays and the new face is
// closed, so the caller must not use it afterwards. A null face is stored as a known failure and
// is not counted as open.
void DynamicFontData::AddFace(const FontRef& ref, FT_Face face)
{
    if (!m_Faces.emplace(ref, face).second)
    {
        if (face != nullptr)
        {
            ForgetFaceCharSize(face);
            FT_Done_Face(face);
        }
        return;
    }
    if (face != nullptr)
        ++s_OpenFaceCount;
}

bool DynamicFontData::HasFace() const
{
    for (const auto& entry : m_Faces)
        if (entry.second != nullptr)
            return true;
    return false;
}

// An entry with a null face ends the search as well: a file that failed to open is not looked for
// further on. Fallbacks are searched only among the faces they already have; a face opened from
// the system's fonts is stored in this object.
FT_Face DynamicFontData::GetFaceForFontRef(const FontRef& ref, const std::vector<DynamicFontData*>& fallbacks)
{
    const auto own = m_Faces.find(ref);
    if (own != m_Faces.end())
        return own->second;
    for (const DynamicFontData* fallback : fallbacks)
    {
        const auto found = fallback->m_Faces.find(ref);
        if (found != fallback->m_Faces.end())
            return found->second;
    }
    return GetFaceForFontRefFromOSFonts(ref);
}

FT_Face DynamicFontData::GetFaceForFontRefFromOSFonts(const FontRef& ref)
{
    const DynamicFontMap& fonts = OSFontMap();
    const auto found = fonts.find(ref);
    if (found == fonts.end())
        return nullptr;
    // Remembered either way: a file that does not open is not tried again.
    FT_Face face = OpenFace(found->second.path.c_str(), found->second.faceIndex);
    AddFace(ref, face);
    return face;
}

// Glyph index 0 means the face lacks the character. A styled face that is missing or lacks it
// gives way to the family's style 0 face, so the result may not have the requested style. The
// glyph is written only on success.
FT_Face DynamicFontData::GetFaceForCharacterIfAvailableInFont(const FontRef& ref,
                                                              const std::vector<DynamicFontData*>& fallbacks,
                                                              unsigned code, unsigned* glyph)
{
    unsigned found = 0;
    FT_Face face = GetFaceForFontRef(ref, fallbacks);
    if (face == nullptr || (found = FT_Get_Char_Index(face, code)) == 0)
    {
        if (ref.style == 0)
            return nullptr;
        face = GetFaceForFontRef(FontRef{ref.family, 0}, fallbacks);
        if (face == nullptr || (found = FT_Get_Char_Index(face, code)) == 0)
            return nullptr;
    }
    if (glyph != nullptr)
        *glyph = found;
    return face;
}

FT_Face DynamicFontData::GetFaceForCharacter(const std::vector<std::string>& names,
                                             const std::vector<DynamicFontData*>& fallbacks, unsigned style,
                                             unsigned code, unsigned* glyph)
{
    for (const std::string& name : names)
    {
        if (FT_Face face = GetFaceForCharacterIfAvailableInFont(FontRef{name, style}, fallbacks, code, glyph))
            return face;
        // "Family Bold Italic" names the family's bold italic face.
        std::string family = name;
        // Styles found in the name add to the requested one: style 1 with "Family Italic" looks up
        // "Family" with style 3.
        unsigned named = style;
        if (RemoveWord(family, " Bold"))
            named |= 1U;
        if (RemoveWord(family, " Italic"))
            named |= 2U;
        if (FT_Face face = GetFaceForCharacterIfAvailableInFont(FontRef{family, named}, fallbacks, code, glyph))
            return face;
    }
    for (const std::string& family : GetFallbacks())
        if (FT_Face face = GetFaceForCharacterIfAvailableInFont(FontRef{family, style}, fallbacks, code, glyph))
            return face;
    return nullptr;
}

// Uses the first name that has a style 0 face. It returns true with all three values 0 when the
// face has no units per EM or the size is outside 0 to 500 or is refused; with no face at all it
// returns false and leaves the outputs alone.
bool DynamicFontData::GetFontMetricsForFace(const std::vector<std::string>& names, int size,
                                            const std::vector<DynamicFontData*>& fallbacks, float& ascent,
                                            float& lineSpacing, float& descent)
{
    for (const std::string& name : names)
    {
        FT_Face face = GetFaceForFontRef(FontRef{name, 0}, fallbacks);
        if (face == nullptr)
            continue;
        ascent = lineSpacing = descent = 0.0F;
        // The size is set directly below, past the two setters, so their records of this face
        // would be wrong.
        ForgetFaceCharSize(face);
        if (face->units_per_EM != 0 && size >= 0 && size <= 500 && FT_Set_Pixel_Sizes(face, FT_UInt(size), 0) == 0)
        {
            // Pixels per font unit: at size 16 with 2048 units per EM it is 1/128, so an ascender
            // of 1536 units gives an ascent of 12 pixels.
            const float ppem = float(face->size->metrics.y_ppem) / float(face->units_per_EM);
            ascent = float(face->ascender) * ppem;
            lineSpacing = float(face->height) * ppem;
            descent = float(face->descender) * ppem;
        }
        return true;
    }
    return false;
}

// The face count is set whenever the file opens, even if the result is false for want of a family
// name; the other outputs are written only for a named face. The strings are copied, since
// FreeType's go with the face.
bool GetFontMetadata(const std::string& path, std::string& family, std::string& styleName, unsigned& styleFlags,
                     long& faceFlags, long faceIndex, long& faceCount)
{
    FT_Face face = OpenFace(path.c_str(), faceIndex);
    if (face == nullptr)
        return false;
    faceCount = face->num_faces;
    const bool named = face->family_name != nullptr;
    if (named)
    {
        family = face->family_name;
        styleName = face->style_name != nullptr ? face->style_name : "";
        styleFlags = unsigned(face->style_flags);
        faceFlags = face->face_flags;
    }
    ForgetFaceCharSize(face);
    FT_Done_Face(face);
    return named;
}

void ReadFontFileAndAddToCache(const std::string& path)
{
    DynamicFontMap& fonts = gOSFontMap != nullptr ? *gOSFontMap : OSFontMap();
    long count = 1;
    // The count starts at 1 and the first successful open replaces it, so every face of a
    // collection file is visited. A face that is skipped does not end the loop.
    for (long i = 0; i < count; ++i)
    {
        std::string family, styleName;
        unsigned styleFlags = 0;
        long faceFlags = 0;
        if (!GetFontMetadata(path, family, styleName, styleFlags, faceFlags, i, count) ||
            (faceFlags & FT_FACE_FLAG_SCALABLE) == 0)
            continue;
        const FontRef key{family, StyleOfFlags(long(styleFlags))};
        const auto found = fonts.find(key);
        // The first face under a key stays unless a later one carries the canonical style name. A
        // "Light" face without style flags also has style 0, so a later "Regular" of the same
        // family replaces it, whatever the order of the files.
        if (found == fonts.end())
            fonts.emplace(key, OSFont{path, i});
        else if ((found->second.path != path || found->second.faceIndex != i) &&
                 styleName == CanonicalStyleName(key.style))
            found->second = OSFont{path, i};
    }
}

void ReadOSFontFiles(const std::vector<std::string>& paths)
{
    delete gOSFontMap;
    // The new map must be in place before the files are read: ReadFontFileAndAddToCache would
    // otherwise find none and start the whole reading again.
    gOSFontMap = new DynamicFontMap();
    for (const std::string& path : paths)
        ReadFontFileAndAddToCache(path);
}

void ReadOSFontFiles()
{
    std::vector<std::string> paths;
    GetFontPaths(paths);
    ReadOSFontFiles(paths);
}

// Appends names in the form that GetFaceForCharacter splits again: a family with style 3 becomes
// "Family Bold Italic".
void GetOSFontNames(std::vector<std::string>& names)
{
    static const char* const suffixes[] = {"", " Bold", " Italic", " Bold Italic"};
    for (const auto& entry : OSFontMap())
        names.push_back(entry.first.family + suffixes[entry.first.style & 3]);
}

// The first argument has no effect. The result holds load flags for FT_Load_Glyph; an unknown mode
// is logged and treated as unhinted.
int GetLoadTarget(int, int mode)
{
    switch (mode)
    {
    case 0:
    case 3:
        return FT_LOAD_NO_HINTING;
    case 1:
        return FT_LOAD_DEFAULT;
    case 2:
        return FT_LOAD_TARGET_MONO;
    default:
        ErrorString("Unknown font rendering mode.");
        return FT_LOAD_NO_HINTING;
    }
}
} // namespace TextRenderingPrivate
