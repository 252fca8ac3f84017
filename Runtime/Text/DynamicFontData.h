#pragma once
// The FreeType faces of dynamic fonts. A font names families; a (family, style) pair finds a face in
// the font's own faces (its embedded file), then in its fallback fonts' faces, then among the
// font files installed on the machine (the process-wide OS font map, read on first use). A family
// name ending in " Bold" or " Italic" is also tried as the bare family with that style bit, and
// the platform's fallback families come last. FreeType allocates through the engine's Font label.
// Main thread only; the library, the OS font map and the scratch bitmap are process-wide and
// unlocked.
#include <cstdint>
#include <map>
#include <string>
#include <vector>

typedef struct FT_FaceRec_* FT_Face;
typedef struct FT_LibraryRec_* FT_Library;
typedef struct FT_MemoryRec_* FT_Memory;
struct FT_Bitmap_;
struct FT_Matrix_;

namespace TextRenderingPrivate
{
// Style bits: 1 bold, 2 italic. Ordered by family bytes, then style.
struct FontRef
{
    std::string family;
    unsigned style = 0;
    bool operator<(const FontRef& o) const { return family != o.family ? family < o.family : style < o.style; }
};

struct OSFont
{
    std::string path;
    long faceIndex = 0;
};

// The installed faces by family and style, process-wide; read on the first lookup.
using DynamicFontMap = std::map<FontRef, OSFont>;

class DynamicFontData
{
public:
    DynamicFontData() = default;
    ~DynamicFontData();
    DynamicFontData(const DynamicFontData&) = delete;
    DynamicFontData& operator=(const DynamicFontData&) = delete;

    // The face for ref: this font's own (even a null one it remembered), a fallback font's, or an
    // OS font's, which is then opened and remembered here (a failed open as null).
    FT_Face GetFaceForFontRef(const FontRef& ref, const std::vector<DynamicFontData*>& fallbacks);
    FT_Face GetFaceForFontRefFromOSFonts(const FontRef& ref);
    // The face for ref, or for (family, 0) when ref has a style, when it has a glyph for code;
    // glyph (when given) gets that glyph's index in the face.
    FT_Face GetFaceForCharacterIfAvailableInFont(const FontRef& ref, const std::vector<DynamicFontData*>& fallbacks,
                                                 unsigned code, unsigned* glyph = nullptr);
    // The first face with a glyph for code: each name with style, then the name without its
    // " Bold"/" Italic" and those bits added, then the fallback families. Null when none has it.
    FT_Face GetFaceForCharacter(const std::vector<std::string>& names, const std::vector<DynamicFontData*>& fallbacks,
                                unsigned style, unsigned code, unsigned* glyph = nullptr);
    // Ascent and line spacing at size pixels of the first name's face (style 0) that exists.
    bool GetFontMetricsForFace(const std::vector<std::string>& names, int size,
                               const std::vector<DynamicFontData*>& fallbacks, float& ascent, float& lineSpacing,
                               float& descent);

    // Takes the face (may be null) under ref; a face already there stays and the new one is closed.
    void AddFace(const FontRef& ref, FT_Face face);
    bool Empty() const { return m_Faces.empty(); }
    bool HasFace() const;
    const std::map<FontRef, FT_Face>& GetFaces() const { return m_Faces; }

private:
    std::map<FontRef, FT_Face> m_Faces;
};

// The FreeType library, started on first use with the engine's memory hooks; null when it could
// not be started ("Could not initialize FreeType" is logged once).
FT_Library GetFreeTypeLibrary();
void InitializeFreeType();
// Frees the OS font map, the fonts manager's lists and the scratch bitmap, and the library once no
// face is open; the blocks
// FreeType freed on this thread go back to the engine heap.
void CleanupFreeType();
// FreeType's memory hooks: blocks aligned to 16 under the label Font. A freed block of up to 4 KiB
// is kept by the freeing thread for the next allocation of its size class (until the thread ends
// or, on the main thread, CleanupFreeType); a reallocation within the block's room keeps it.
void* FTAlloc(FT_Memory memory, long size);
void FTFree(FT_Memory memory, void* block);
void* FTRealloc(FT_Memory memory, long currentSize, long newSize, void* block);
// The bytes of the blocks this thread keeps.
size_t CachedFreeTypeBytes();
// The one bitmap glyphs of fewer than 8 bits a pixel are converted into; made on first use.
FT_Bitmap_* GetScratchBitmap8bpp();
// Sets the character size (26.6 points at 72 dpi) and the transform of a face, unless they are the
// ones last set on it here: glyph after glyph of one size then sets them once. Whatever else sets
// a face's size, or ends a face, forgets it first. False when FreeType refuses the size.
bool SetFaceCharSizeAndTransform(FT_Face face, long charSize, const FT_Matrix_& transform);
// The pixel size (width from the height) of a face, as for its kerning, unless it is the one last
// set on it here; forgets the character size set above. False when FreeType refuses the size.
bool SetFacePixelSize(FT_Face face, unsigned pixels);
// Forgets both sizes last set on the face.
void ForgetFaceCharSize(FT_Face face);

// Reads every face of a font file into the OS font map: scalable faces under (family, style); of
// two faces with one key the one whose style name is the key's canonical name wins.
void ReadFontFileAndAddToCache(const std::string& path);
// The installed families with " Bold", " Italic" or " Bold Italic" after them by style.
void GetOSFontNames(std::vector<std::string>& names);
// A face of a file: its family, style name, style and face flags and the file's face count.
bool GetFontMetadata(const std::string& path, std::string& family, std::string& styleName, unsigned& styleFlags,
                     long& faceFlags, long faceIndex, long& faceCount);
// Replaces the OS font map with the faces of the given files (tests; the player reads the
// platform's font folders on first use).
void ReadOSFontFiles(const std::vector<std::string>& paths);
// Replaces the OS font map with the faces of the platform's font files (GetFontPaths).
void ReadOSFontFiles();

// FreeType load flags for a rendering mode: 0 smooth, 1 hinted smooth, 2 hinted raster, 3 the
// system's default (smooth here); any other logs "Unknown font rendering mode." and is smooth.
int GetLoadTarget(int size, int mode);
} // namespace TextRenderingPrivate
