/*
 * Keeps the state of textures and carries 2D pixels from memory or a stored record to the graphics
 * device. Pixels sit in reference-counted shared data, made by initialisation or by reading a
 * record; code that hands them out for writing first makes them private. An upload derives a main
 * copy of a size the device allows and, if that differs from the source, an unscaled copy under a
 * second identifier, and drops top mip levels on the way. Setters re-apply sampler settings when a
 * value changes, and process-wide limits are pushed to the live textures. A map leads from device
 * identifiers back to their textures, so entries have to go before a texture does.
 */
#include "Runtime/Textures/Texture.h"

#include <algorithm>
#include <cstring>
#include <map>

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Math/ColorSpace.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Objects/ObjectSerialize.h"
#include "Runtime/Persistence/PersistentManager.h"
#include "Runtime/Textures/BlockCompression.h"
#include "Runtime/Textures/Image.h"
#include "Runtime/Textures/ImageSize.h"
#include "Runtime/Textures/SharedTextureData.h"
#include "Runtime/Textures/TextureDecompression.h"

// The abstract base is registered too, since the process-wide walks search for live objects by
// this type.
TAVLO_IMPLEMENT_CLASS(Texture, "Texture", "", 27, kClassAbstract);
TAVLO_IMPLEMENT_CLASS(Texture2D, "Texture2D", "", 28, kClassNone);

namespace
{
struct TextureIDLess
{
    bool operator()(TextureID a, TextureID b) const { return a.m_ID < b.m_ID; }
};
using TextureIDMap = std::map<TextureID, Texture*, TextureIDLess>;

// Null until class start-up or the first added entry, and null again after class clean-up, so
// look-ups and removals test for it. The map does not own the textures; they take their entries
// out themselves.
TextureIDMap* s_TextureIDMap = nullptr;
// The master limit: how many top mip levels an upload should skip.
int gTextureBaseLevel = 0;
int gAnisoSetting = Texture::kAnisoEnable;
// Used as the lower limit only while anisotropy is forced on.
int gForceAnisoMinLevel = 9;
int gAnisoMaxLevel = 16;
// The pair that GetAniso clamps with. UpdateAniso derives it from the mode, so values set directly
// through SetAnisoLimits last until the next update.
int gUserMinAniso = 1;
int gUserMaxAniso = 16;
// Goes up with each anisotropy update and each new master limit, and is left alone by
// ResetGlobalSettings. Callers can compare two readings to learn whether something changed.
int s_ChangeCount = 0;

TextureIDMap& IDMap()
{
    // Made on first use as well, so that textures made before class start-up (tests) still register.
    if (s_TextureIDMap == nullptr)
        s_TextureIDMap = new TextureIDMap();
    return *s_TextureIDMap;
}

// Clearing the lowest set bit leaves 0 only for a power of two: 64 & 63 is 0, while 100 & 99 is
// 96. Zero and negative numbers are refused.
bool IsPowerOfTwo(int x)
{
    return x > 0 && (x & (x - 1)) == 0;
}

// Copies the highest set bit into all lower ones and adds 1: 100 becomes 99, then 127, then 128.
// For 0 the subtraction wraps to all ones and the final addition brings it back to 0.
uint32_t NextPowerOfTwo(uint32_t x)
{
    // Subtracting first keeps a power of two as it is; otherwise 64 would become 128.
    x -= 1;
    x |= x >> 1;
    x |= x >> 2;
    x |= x >> 4;
    x |= x >> 8;
    x |= x >> 16;
    return x + 1;
}

// The exponent after rounding up, so 100 counts as 128 and gives 7. Sizes of 1 and less give 0
// without reaching HighestBit.
int Log2OfNextPowerOfTwo(int x)
{
    return x <= 1 ? 0 : HighestBit(NextPowerOfTwo(uint32_t(x)));
}

// Gathers the live textures first and then runs the action on each. The list holds plain pointers,
// so an action must not destroy textures that are still to come.
void ForEachLiveTexture(void (*action)(Texture&))
{
    dynamic_array<Object*> textures(kMemTempAlloc);
    Object::FindObjectsOfType(TypeOf<Texture>(), textures, true);
    for (Object* object : textures)
        action(static_cast<Texture&>(*object));
}

// Turns the mode into a pair of limits and re-applies the settings of the live textures. The force
// argument serves callers that changed the numbers behind the mode while the mode stayed the same.
void UpdateAniso(int setting, bool force)
{
    if (setting == gAnisoSetting && !force)
        return;
    gAnisoSetting = setting;
    ++s_ChangeCount;
    if (setting == Texture::kAnisoForceEnable)
        TextureSettings::SetAnisoLimits(gForceAnisoMinLevel, gAnisoMaxLevel);
    else if (setting == Texture::kAnisoDisable)
        TextureSettings::SetAnisoLimits(1, 1);
    else
        TextureSettings::SetAnisoLimits(1, gAnisoMaxLevel);
    // Comes after the new limits are set, because ApplySettings reads them through GetAniso.
    ForEachLiveTexture([](Texture& texture) { texture.ApplySettings(); });
}
} // namespace

// ---- free size rules ----

bool IsNPOTTextureAllowed(bool hasMipMaps)
{
    // Level 0 allows no NPOT texture, level 1 only those without mips, and level 2 both kinds.
    const int npot = GetGraphicsCaps().npot;
    return hasMipMaps ? npot >= 2 : npot > 0;
}

// Rounds up to the format's block multiple first and to a power of two afterwards if the device
// needs it. A DXT1 size of 12 passes the first step unchanged and becomes 16 in the second. The
// multiple is held at 1 or more, as it is divided by.
int GetNextAllowedTextureSize(int size, bool hasMipMaps, TextureFormat format)
{
    const int multiple = std::max(GetTextureSizeAllowedMultiple(format), 1);
    // Rounds up in whole steps: with a multiple of 4, 6 gives (6 + 3) / 4 * 4 = 8.
    size = (size + multiple - 1) / multiple * multiple;
    const GraphicsCaps& caps = GetGraphicsCaps();
    if (IsCompressedTextureFormat(format) && caps.npot <= 1 && caps.compressedTexturesNeedPOT)
        size = int(NextPowerOfTwo(uint32_t(size)));
    if (!IsNPOTTextureAllowed(hasMipMaps))
        size = int(NextPowerOfTwo(uint32_t(size)));
    return size;
}

// Picks the smallest source level that, after rounding to powers of two, still has the
// destination's size or more in at least one direction. 256 x 64 into 32 x 64 gives 3 from the
// width and 0 from the height, hence 3. The leading 0 covers enlargements.
int SourceMipLevelForBlit(int srcWidth, int srcHeight, int dstWidth, int dstHeight)
{
    return std::max({0, Log2OfNextPowerOfTwo(srcWidth) - Log2OfNextPowerOfTwo(dstWidth),
                     Log2OfNextPowerOfTwo(srcHeight) - Log2OfNextPowerOfTwo(dstHeight)});
}

// ---- TextureSettings ----

void TextureSettings::CheckConsistency()
{
    // Only the filter and wrap modes are brought into range here; the anisotropy level stays as
    // stored and is limited when GetAniso is asked.
    m_FilterMode = std::clamp(m_FilterMode, 0, 2);
    m_WrapMode = std::clamp(m_WrapMode, 0, 1);
}

// Level 0 and filter mode 0 answer 1 before the limits are looked at, so forcing does not lift
// such textures. Otherwise the stored level is clamped: 8 becomes 9 under the limits 9 and 16, and
// 6 under 1 and 6.
int TextureSettings::GetAniso() const
{
    if (m_Aniso == 0 || m_FilterMode == 0)
        return 1;
    if (m_Aniso < gUserMinAniso)
        return gUserMinAniso;
    return m_Aniso > gUserMaxAniso ? gUserMaxAniso : m_Aniso;
}

// Falls back to filter mode 0 when the device cannot filter half or float formats linearly. This
// changes the stored mode itself, so it stays 0 until a setter or a read gives a new one. GetAniso
// then answers 1 as well.
void TextureSettings::ClearUnsupportedSettingsForColorFormat(TextureFormat format)
{
    const GraphicsCaps& caps = GetGraphicsCaps();
    if ((IsHalfTextureFormat(format) && !caps.hasHalfFloatLinearFilter) ||
        (IsFloatTextureFormat(format) && !caps.hasFloatLinearFilter))
        m_FilterMode = 0;
}

void TextureSettings::Apply(TextureID texture, int dimension, bool hasMipMaps, int colorSpace, int shadowSamplingMode,
                            bool isNPOT) const
{
    // Without a device nothing is sent or remembered; UploadTexture applies the settings again
    // once the texture is on a device.
    if (GfxDevice* device = GetUncheckedGfxDevice())
        Apply(*device, texture, dimension, hasMipMaps, colorSpace, shadowSamplingMode, isNPOT);
}

void TextureSettings::Apply(GfxDevice& device, TextureID texture, int dimension, bool hasMipMaps, int colorSpace,
                            int shadowSamplingMode, bool isNPOT) const
{
    // The forced clamp goes into a local, so the wrap mode the user chose is kept and counts again
    // where NPOT textures have full support.
    int wrap = m_WrapMode;
    if (isNPOT && dimension == kTexDim2D && GetGraphicsCaps().npot < 2)
        wrap = 1;
    device.SetTextureParams(texture, dimension, m_FilterMode, wrap, GetAniso(), m_MipBias, hasMipMaps, colorSpace,
                            shadowSamplingMode);
}

// The values are stored before they are checked, so numbers out of range still take effect after
// the message.
void TextureSettings::SetAnisoLimits(int minAniso, int maxAniso)
{
    gUserMinAniso = minAniso;
    gUserMaxAniso = maxAniso;
    if (minAniso < 1)
        ErrorString("gUserMinAniso < 1");
    if (maxAniso > 16)
        ErrorString("gUserMaxAniso > 16");
}

void TextureSettings::GetAnisoLimits(int& minAniso, int& maxAniso)
{
    minAniso = gUserMinAniso;
    maxAniso = gUserMaxAniso;
}

// ---- Texture ----

Texture::Texture(MemLabelIdentifier label, ObjectCreationMode mode) : NamedObject(label, mode)
{
    // Identifiers come from the device's process-wide counter; a texture made before any device
    // exists (loading, tests) takes the next one all the same.
    GfxDevice* device = GetUncheckedGfxDevice();
    m_TexID = device != nullptr ? device->CreateTextureID() : GfxDevice::NextTextureID();
}

// After MainThreadCleanup the identifier has been cleared. Comparing the found owner with this
// texture leaves an entry alone that belongs to another texture.
Texture::~Texture()
{
    ThreadedCleanup();
    // A texture destroyed without the main-thread clean-up (made outside the object table) must not
    // stay findable by its identifier.
    if (FindTextureByID(m_TexID) == this)
        RemoveFromTextureIDMap(m_TexID);
}

// Judges NPOT by the size on the GPU, where Texture2D has its own version that goes by the data's
// size. The stored colour space is passed on only while the active one is 1; otherwise the device
// gets 0.
void Texture::ApplySettings()
{
    ++m_ApplySettingsCount;
    const bool isNPOT = !(IsPowerOfTwo(GetGPUWidth()) && IsPowerOfTwo(GetGPUHeight()));
    const int colorSpace = GetActiveColorSpace() == 1 ? m_ColorSpace : 0;
    m_TextureSettings.Apply(m_TexID, GetDimension(), HasMipMap(), colorSpace, GetShadowSamplingMode(), isNPOT);
}

// Like the setters below, it returns early on an equal value, so scripts can set the same value
// every frame without a device call.
void Texture::SetFilterMode(int mode)
{
    if (mode == m_TextureSettings.m_FilterMode)
        return;
    m_TextureSettings.m_FilterMode = mode;
    ApplySettings();
}

void Texture::SetWrapMode(int mode)
{
    if (mode == m_TextureSettings.m_WrapMode)
        return;
    m_TextureSettings.m_WrapMode = mode;
    ApplySettings();
}

// The level is stored as given. Limits apply only on reading, so a level of 8 survives a time with
// anisotropy switched off.
void Texture::SetAnisoLevel(int level)
{
    if (level == m_TextureSettings.m_Aniso)
        return;
    m_TextureSettings.m_Aniso = level;
    ApplySettings();
}

void Texture::SetMipMapBias(float bias)
{
    // Unordered: a NaN never equals the stored value, so it is always stored.
    if (bias == m_TextureSettings.m_MipBias)
        return;
    m_TextureSettings.m_MipBias = bias;
    ApplySettings();
}

// Only the settings are re-applied here. Mode 6 also changes which copies are made and the GPU
// size, and that takes effect with the next UploadTexture.
void Texture::SetUsageMode(int mode)
{
    if (mode == m_UsageMode)
        return;
    m_UsageMode = mode;
    ApplySettings();
}

void Texture::SetStoredColorSpace(int space)
{
    if (space == m_ColorSpace)
        return;
    m_ColorSpace = space;
    ApplySettings();
}

// Dropping the last reference destroys the object at once, so the caller must not touch it
// afterwards.
void Texture::Release()
{
    if (--m_RetainCount == 0)
        DestroySingleObject(this);
}

// Leaves the sampler settings as they are; Texture2D::Reset sets those back as well.
void Texture::Reset()
{
    Super::Reset();
    m_UsageMode = 0;
    m_ColorSpace = 0;
}

void Texture::CheckConsistency()
{
    Super::CheckConsistency();
    m_TextureSettings.CheckConsistency();
}

// The map entry goes first, while the identifier is still known and before the device gets it
// back; a late look-up would otherwise return a dying texture. Clearing m_TexID then keeps the
// destructor from acting on the freed identifier.
void Texture::MainThreadCleanup()
{
    RemoveFromTextureIDMap(m_TexID);
    if (m_TexID.IsValid())
        if (GfxDevice* device = GetUncheckedGfxDevice())
            device->FreeTextureID(m_TexID);
    m_TexID = TextureID();
    Super::MainThreadCleanup();
}

void Texture::InitializeClass()
{
    IDMap();
}

// Frees only the map, not the textures in it. Look-ups then find nothing, and a later
// AddToTextureIDMap makes a new map.
void Texture::CleanupClass()
{
    delete s_TextureIDMap;
    s_TextureIDMap = nullptr;
}

intptr_t Texture::GetNativeTexturePtr() const
{
    return IsGfxDevice() ? GetGfxDevice().GetNativeTexturePointer(m_TexID) : 0;
}

// Does not create the map, so a look-up before class start-up simply finds nothing.
Texture* Texture::FindTextureByID(TextureID texture)
{
    if (s_TextureIDMap == nullptr)
        return nullptr;
    const auto found = s_TextureIDMap->find(texture);
    return found == s_TextureIDMap->end() ? nullptr : found->second;
}

// An identifier that is present keeps its first owner, so a texture can add itself again on each
// upload without harm.
void Texture::AddToTextureIDMap(TextureID texture, Texture* owner)
{
    IDMap().emplace(texture, owner);
}

void Texture::RemoveFromTextureIDMap(TextureID texture)
{
    if (s_TextureIDMap != nullptr)
        s_TextureIDMap->erase(texture);
}

size_t Texture::GetTextureIDMapSize()
{
    return s_TextureIDMap == nullptr ? 0 : s_TextureIDMap->size();
}

void Texture::SetAnisoLimit(int mode)
{
    UpdateAniso(mode, false);
}

int Texture::GetAnisoLimit()
{
    return gAnisoSetting;
}

// An argument of -1 stands for the default, 9 for the forced minimum and 16 for the maximum. The
// comparison comes after that replacement, so passing -1 twice in the default state does nothing.
void Texture::SetGlobalAnisoLimits(int forcedMin, int globalMax)
{
    if (forcedMin == -1)
        forcedMin = 9;
    if (globalMax == -1)
        globalMax = 16;
    if (forcedMin == gForceAnisoMinLevel && globalMax == gAnisoMaxLevel)
        return;
    gForceAnisoMinLevel = forcedMin;
    gAnisoMaxLevel = globalMax;
    // The mode is unchanged, so the update has to be forced; otherwise UpdateAniso would return at
    // once and the new numbers would stay unused.
    UpdateAniso(gAnisoSetting, true);
}

namespace
{
// Called after textures reload, for content that the walk over the live textures does not handle
// itself. Null means that nobody follows.
Texture::ProceduralReloadFunc s_ProceduralMaterialReloadAll = nullptr;
Texture::SpriteReloadFunc s_SpriteReloadAll = nullptr;

void ReloadFollowers(bool unload, bool load)
{
    if (s_ProceduralMaterialReloadAll != nullptr)
        s_ProceduralMaterialReloadAll(unload, load);
    if (s_SpriteReloadAll != nullptr)
        s_SpriteReloadAll();
}
} // namespace

// Replaces both followers at once; passing null removes one.
void Texture::SetReloadFollowers(ProceduralReloadFunc procedural, SpriteReloadFunc sprites)
{
    s_ProceduralMaterialReloadAll = procedural;
    s_SpriteReloadAll = sprites;
}

void Texture::SetProceduralMaterialReloadAll(ProceduralReloadFunc procedural)
{
    s_ProceduralMaterialReloadAll = procedural;
}

void Texture::SetSpriteReloadAll(SpriteReloadFunc sprites)
{
    s_SpriteReloadAll = sprites;
}

// The limit is stored before the walk because each upload reads it through GetMasterTextureLimit.
// Without a reload, textures keep the levels they have until their next upload.
void Texture::SetMasterTextureLimit(int limit, bool reloadTextures)
{
    if (limit == gTextureBaseLevel)
        return;
    gTextureBaseLevel = limit;
    ++s_ChangeCount;
    if (!reloadTextures)
        return;
    ForEachLiveTexture(
        [](Texture& texture)
        {
            // A texture that cannot be sent again is left on the device with its old levels, as
            // taking it off would lose it. Procedural textures are left to the follower.
            if (texture.IsProceduralTexture() || !texture.CanReuploadDataToGfxDevice())
                return;
            texture.UnloadFromGfxDevice(false);
            texture.UploadToGfxDevice();
        });
    ReloadFollowers(true, true);
}

int Texture::GetMasterTextureLimit()
{
    return gTextureBaseLevel;
}

// Takes each texture off and puts it back before going on to the next. The two steps are
// independent: unloading alone frees device memory, and loading alone refreshes it. A forced
// unload also removes textures that cannot be uploaded again.
void Texture::ReloadAll(bool unload, bool load, bool forceUnloadAll)
{
    dynamic_array<Object*> textures(kMemTempAlloc);
    Object::FindObjectsOfType(TypeOf<Texture>(), textures, true);
    for (Object* object : textures)
    {
        Texture& texture = static_cast<Texture&>(*object);
        if (texture.IsProceduralTexture())
            continue;
        if (unload)
            texture.UnloadFromGfxDevice(forceUnloadAll);
        if (load)
            texture.UploadToGfxDevice();
    }
    // Runs after the loop, so the followers find the plain textures already in their new state.
    ReloadFollowers(unload, load);
}

int Texture::GetGlobalSettingsChangeCount()
{
    return s_ChangeCount;
}

// Sets the numbers only. Live textures are not re-applied, the change counter does not move, and
// the followers and the identifier map stay as they are.
void Texture::ResetGlobalSettings()
{
    gAnisoSetting = kAnisoEnable;
    gTextureBaseLevel = 0;
    gForceAnisoMinLevel = 9;
    gAnisoMaxLevel = 16;
    gUserMinAniso = 1;
    gUserMaxAniso = 16;
}

// Serves a texture whose CPU pixels were dropped after its upload. True tells UploadToGfxDevice to
// leave out its own upload, since there are no bytes here to send; false means that pixels exist
// or the texture is readable.
bool Texture::ReloadFromStorageIfNeeded(const void* data, bool isReadable)
{
    if (data != nullptr || isReadable)
        return false;
    // Reading the record again overwrites the sampler settings, so those set at run time are saved
    // here and put back afterwards.
    const TextureSettings kept = m_TextureSettings;
    if (IsPersistent())
        if (PersistentManager* manager = GetPersistentManagerPtr())
            manager->ReloadFromDisk(*this);
    m_TextureSettings = kept;
    ApplySettings();
    return true;
}

// Tells whether the pixels could be read again from storage; CanReuploadDataToGfxDevice asks this
// last, after the copies in memory.
bool Texture::QueryPersistentManagerForDataAvailability() const
{
    if (!IsPersistent())
        return false;
    PersistentManager* manager = GetPersistentManagerPtr();
    return manager != nullptr && manager->IsObjectAvailable(GetInstanceID());
}

// ---- Texture2D ----

const uint8_t kDummyTextureData[4] = {0xFF, 0x80, 0x80, 0xFF};

namespace
{
// A bit in the reader's flags that makes TransferRead allocate pixel memory even when the record
// stores no bytes and the texture is not readable.
constexpr uint32_t kReadOptionAllocateAlways = 1u << 24;

// One reader type swaps by its template argument and is settled at compile time; SafeBinaryRead
// learns it from the file and is asked at run time. The pixels need this answer because they are
// read as raw bytes.
template<class TransferFunction>
bool ReaderSwapsBytes(TransferFunction& transfer)
{
    if constexpr (std::is_same_v<TransferFunction, StreamedBinaryRead<true>>)
        return true;
    else if constexpr (std::is_same_v<TransferFunction, SafeBinaryRead>)
        return transfer.ConvertEndianess();
    else
        return false;
}

// Bytes of mipCount levels of a width x height chain.
uint64_t ChainSize(int width, int height, TextureFormat format, int mipCount)
{
    // An empty texture needs no bytes, whatever its mip count says.
    if (width <= 0 || height <= 0)
        return 0;
    uint64_t total = 0;
    for (int level = 0; level < mipCount; ++level)
        total += uint64_t(CalculateImageMipLevelSize(width, height, format, unsigned(level)));
    return total;
}
} // namespace

// Swaps 16-bit pixels in pairs and float components in fours; bytes of the other formats stay as
// they are. An incomplete unit at the end is left alone, so with 5 bytes of RGB565 the last one
// does not move.
void ConvertTextureEndianessRead(TextureFormat format, uint8_t* data, size_t byteCount)
{
    if (data == nullptr)
        return;
    if (format == kTexFormatARGB4444 || format == kTexFormatRGB565 || format == kTexFormatRGBA4444)
    {
        for (size_t i = 0; i + 1 < byteCount; i += 2)
            std::swap(data[i], data[i + 1]);
    }
    else if (format == kTexFormatARGBFloat)
    {
        for (size_t i = 0; i + 3 < byteCount; i += 4)
        {
            std::swap(data[i], data[i + 3]);
            std::swap(data[i + 1], data[i + 2]);
        }
    }
}

// The second identifier is taken at once, although the unscaled copy under it exists only when the
// GPU size differs from the data's size.
Texture2D::Texture2D(MemLabelIdentifier label, ObjectCreationMode mode) : Texture(label, mode)
{
    GfxDevice* device = GetUncheckedGfxDevice();
    m_UnscaledTexID = device != nullptr ? device->CreateTextureID() : GfxDevice::NextTextureID();
}

// Clears the unscaled identifier's entry here; the base destructor does the same for the main one.
Texture2D::~Texture2D()
{
    DestroyTexture();
    if (FindTextureByID(m_UnscaledTexID) == this)
        RemoveFromTextureIDMap(m_UnscaledTexID);
}

MemLabelIdentifier Texture2D::PixelDataLabel() const
{
    return GetMemoryLabel() == kMemTextureCache ? kMemTextureCache : kMemTexture;
}

// Gives up only this texture's reference. Another holder, such as the device during an upload,
// keeps the bytes alive.
void Texture2D::ReleasePixelData()
{
    if (m_PixelData != nullptr)
        m_PixelData->Release();
    m_PixelData = nullptr;
}

// Takes both copies off the device but keeps the identifiers, so a later upload can use them
// again. The two flags are cleared even without a device, which lets clean-up, the destructor and
// a reload call this one after another without deleting twice.
void Texture2D::DeleteGfxTexture()
{
    GfxDevice* device = GetUncheckedGfxDevice();
    if ((m_InitFlags & kInitNativeTexture) != 0 && m_TexID.IsValid() && device != nullptr)
        device->UnregisterNativeTexture(m_TexID);
    if (m_MainTextureOnDevice)
    {
        if (device != nullptr)
            device->DeleteTexture(m_TexID);
        m_MainTextureOnDevice = false;
    }
    if (m_UnscaledTextureOnDevice)
    {
        if (device != nullptr)
            device->DeleteTexture(GetUnscaledTextureID());
        m_UnscaledTextureOnDevice = false;
    }
}

void Texture2D::DestroyTexture()
{
    ReleasePixelData();
    DeleteGfxTexture();
}

// The device copies have to go while their identifiers are still valid. The base class frees and
// clears m_TexID, so its clean-up comes last.
void Texture2D::MainThreadCleanup()
{
    DeleteGfxTexture();
    RemoveFromTextureIDMap(m_UnscaledTexID);
    if (m_UnscaledTexID.IsValid())
        if (GfxDevice* device = GetUncheckedGfxDevice())
            device->FreeTextureID(m_UnscaledTexID);
    m_UnscaledTexID = TextureID();
    Super::MainThreadCleanup();
}

void Texture2D::Reset()
{
    Super::Reset();
    m_TextureSettings.Reset();
}

// Goes by the data's size, so a 100 x 50 texture counts as NPOT even when its main copy on the
// device is 128 x 64.
void Texture2D::UpdatePOTStatus()
{
    m_IsPowerOfTwo = IsPowerOfTwo(GetDataWidth()) && IsPowerOfTwo(GetDataHeight());
}

// While an unscaled copy is on the device, one texel is 1 / width of the source, 0.01 for 100
// pixels. Otherwise the base class answers.
void Texture2D::GetNpotTexelSize(float& x, float& y) const
{
    if (m_UnscaledTextureOnDevice && m_Width > 0 && m_Height > 0)
    {
        x = 1.0f / float(m_Width);
        y = 1.0f / float(m_Height);
        return;
    }
    Texture::GetNpotTexelSize(x, y);
}

// Adds one rule to IsNPOTTextureAllowed: at level 1 a compressed format may still need powers of
// two. The format comes from the pixel data when there is some.
bool Texture2D::IsNPOTAllowed() const
{
    const GraphicsCaps& caps = GetGraphicsCaps();
    if (caps.npot == 0)
        return false;
    const TextureFormat format = m_PixelData != nullptr ? m_PixelData->GetFormat() : GetTextureFormat();
    if (caps.npot == 1 && caps.compressedTexturesNeedPOT && IsCompressedTextureFormat(format))
        return false;
    return IsNPOTTextureAllowed(HasMipMap());
}

// A texture that is marked never qualifies. Otherwise pixels in memory or the readable setting are
// enough, and failing those a stored record that is still available.
bool Texture2D::CanReuploadDataToGfxDevice() const
{
    if (m_CannotReupload)
        return false;
    if (m_PixelData != nullptr || m_IsReadable)
        return true;
    return QueryPersistentManagerForDataAvailability();
}

// The filter is corrected for the format first, because Apply sends the stored mode. The unscaled
// copy gets the same settings when it is on the device, so both copies sample alike.
void Texture2D::ApplySettings()
{
    ++m_ApplySettingsCount;
    const TextureFormat format = m_PixelData != nullptr ? m_PixelData->GetFormat() : GetTextureFormat();
    m_TextureSettings.ClearUnsupportedSettingsForColorFormat(format);
    const int colorSpace = GetActiveColorSpace() == 1 ? m_ColorSpace : 0;
    m_TextureSettings.Apply(m_TexID, GetDimension(), HasMipMap(), colorSpace, GetShadowSamplingMode(), !m_IsPowerOfTwo);
    if (m_UnscaledTextureOnDevice)
        m_TextureSettings.Apply(GetUnscaledTextureID(), GetDimension(), HasMipMap(), colorSpace,
                                GetShadowSamplingMode(), !m_IsPowerOfTwo);
}

// A texture that cannot be uploaded again stays where it is unless the caller forces it off.
void Texture2D::UnloadFromGfxDevice(bool forceUnloadAll)
{
    if (m_CannotReupload && !forceUnloadAll)
        return;
    DeleteGfxTexture();
}

// Tries storage first: if the CPU pixels were dropped, the reload takes the place of the upload.
// Otherwise the pixels in memory are sent.
void Texture2D::UploadToGfxDevice()
{
    if (!m_CannotReupload && !ReloadFromStorageIfNeeded(m_PixelData, m_IsReadable))
        UploadTexture();
}

// Sets only sizes and counts and allocates no pixels. Existing pixels are dropped when the size
// changes, as their layout would no longer fit. Negative sizes become 0 and the mip count is at
// least 1.
void Texture2D::InitTexture(int width, int height, int mipCount)
{
    const int oldWidth = m_Width, oldHeight = m_Height;
    m_Width = width > 0 ? width : 0;
    m_Height = height > 0 ? height : 0;
    m_MipCount = mipCount > 1 ? mipCount : 1;
    if (m_Width != oldWidth || m_Height != oldHeight)
    {
        ReleasePixelData();
        m_ImageSize = 0;
    }
}

// The checks and the allocation come before the old texture is touched, so a call that returns
// false leaves the former pixels and sizes in place.
bool Texture2D::InitTexture(int width, int height, TextureFormat format, int flags, int imageCount, int mipCount,
                            intptr_t nativeTexture)
{
    // Cast to unsigned, a negative size is larger than the limit, so one comparison per side
    // covers both ends.
    if (unsigned(width) > unsigned(kMaxTextureSize) || unsigned(height) > unsigned(kMaxTextureSize))
    {
        ErrorStringObject("Texture has out of range width / height", GetInstanceID());
        return false;
    }
    if (!IsValidTextureFormat(format))
    {
        ErrorStringObject("TextureFormat is invalid!", GetInstanceID());
        return false;
    }
    if (((IsFloatTextureFormat(format) && format != kTexFormatARGBFloat && format != TextureFormat(23)) ||
         format == TextureFormat(21) || IsHalfTextureFormat(format)) &&
        !IsTextureFormatSupportedOnDevice(format))
    {
        char message[96];
        snprintf(message, sizeof(message), "TextureFormat %d is not supported on this platform", int(format));
        ErrorStringObject(message, GetInstanceID());
        return false;
    }
    const bool withMips = (flags & kInitWithMipMaps) != 0;
    // The full chain is counted from the size the GPU will hold: 100 x 50 on a device without NPOT
    // support becomes 128 x 64 and gets 8 levels.
    if (mipCount == -1)
        mipCount = withMips ? CalculateMipMapCount3D(GetNextAllowedTextureSize(width, true, format),
                                                     GetNextAllowedTextureSize(height, true, format), 1)
                            : 1;
    if (imageCount < 1)
        imageCount = 1;
    // Stays 0 for crunched formats, whose size does not follow from the dimensions.
    int64_t imageSize = 0;
    if (!IsCompressedCrunchTextureFormat(format))
    {
        // Sizes past 32 bits are refused without a message, as the stored form cannot carry them.
        imageSize =
            withMips ? CalculateImageMipMapSize(width, height, format) : CalculateImageSize(width, height, format);
        // Multiplied in 64 bits so that the check itself cannot wrap. Four images of 16384 x 16384
        // RGBA32 come to exactly 2^32 bytes and are refused, while three pass. Uncompressed
        // formats also need room for one extra pixel.
        const uint64_t total = uint64_t(imageSize) * uint64_t(imageCount);
        if (imageSize < 0 || total > 0xFFFFFFFFull ||
            total + uint64_t(IsCompressedTextureFormat(format) ? 0 : GetBytesForOnePixel(format)) > 0xFFFFFFFFull)
            return false;
    }
    const int gpuWidth = GetNextAllowedTextureSize(width, withMips, format);
    const int gpuHeight = GetNextAllowedTextureSize(height, withMips, format);
    // A larger count than the GPU-size chain has leaves one level.
    const int levels = mipCount > 0 && CalculateMipMapCount3D(gpuWidth, gpuHeight, 1) >= mipCount ? mipCount : 1;
    // Stays null for a native texture, whose pixels exist only on the device.
    SharedTextureData* pixels = nullptr;
    if (nativeTexture == 0)
    {
        pixels = TAVLO_NEW(SharedTextureData, kMemTexture)(PixelDataLabel(), width, height, format, imageSize,
                                                           imageCount, levels, false, true);
        // A size of 0 rightly yields no memory; only a request for bytes that came back without
        // them is a failure.
        if (imageSize * imageCount != 0 && !pixels->HasData())
        {
            pixels->Release();
            return false;
        }
        // Zeroed rather than marked: scripts see black pixels in a new texture.
        if ((flags & kInitUninitializedMemory) == 0 && pixels->HasData())
            memset(pixels->GetRawData(), 0, pixels->GetDataSize());
    }
    else
    {
        if (GfxDevice* device = GetUncheckedGfxDevice())
            device->RegisterNativeTexture(m_TexID, nativeTexture, kTexDim2D);
        flags |= kInitNativeTexture;
    }

    // With the keep flag only the CPU pixels are replaced, and the copies on the device remain
    // until the next upload.
    if ((flags & kInitKeepGpuTextures) != 0)
        ReleasePixelData();
    else
        DestroyTexture();
    m_PixelData = pixels;
    m_TextureDimension = kTexDim2D;
    m_InitFlags = flags;
    m_Width = width;
    m_Height = height;
    m_TextureFormat = format;
    m_GPUWidth = gpuWidth;
    m_GPUHeight = gpuHeight;
    m_MipCount = levels;
    m_ImageCount = imageCount;
    m_ImageSize = size_t(imageSize);
    // Taken from the GPU size, since the main copy is the one sampled: 1 / 128 for a width of 100
    // scaled up. An empty texture gets 1 instead of a division by zero.
    m_TexelSizeX = m_GPUWidth > 0 ? 1.0f / float(m_GPUWidth) : 1.0f;
    m_TexelSizeY = m_GPUHeight > 0 ? 1.0f / float(m_GPUHeight) : 1.0f;
    // Works from the sizes just stored, so it has to come after them.
    UpdatePOTStatus();
    return true;
}

// Counted from the data's own size, where m_MipCount was fitted to the GPU size.
int Texture2D::CountDataMipmaps() const
{
    return HasMipMap() ? CalculateMipMapCount3D(m_Width, m_Height, 1) : 1;
}

bool Texture2D::HasPixelData() const
{
    return m_PixelData != nullptr && m_PixelData->HasData();
}

// The caller may write through this pointer, so shared bytes are copied first. That can move them,
// and a pointer fetched earlier may then belong to the other holder's data.
uint8_t* Texture2D::GetRawImageData()
{
    UnshareTextureData();
    return m_PixelData != nullptr ? m_PixelData->GetRawData() : nullptr;
}

// Returns the bytes without copying, possibly shared with other holders, so they may be read but
// not written.
const uint8_t* Texture2D::GetRawImageData() const
{
    return m_PixelData != nullptr ? m_PixelData->GetRawData() : nullptr;
}

// The size of the whole allocation, which can include a pixel of slack after the images.
size_t Texture2D::GetRawImageDataSize() const
{
    return m_PixelData != nullptr ? m_PixelData->GetDataSize() : 0;
}

// Copies the pixels when somebody else also holds them, so that writes do not change what the
// other holder reads. With a single reference it does nothing.
void Texture2D::UnshareTextureData()
{
    if (m_PixelData == nullptr || m_PixelData->GetRefCount() <= 1)
        return;
    SharedTextureData* copy = m_PixelData->Clone();
    if (copy == nullptr)
    {
        // Writing into bytes the render thread reads is worse than dropping the pixels.
        ErrorStringObject("Out of memory while making texture data private", GetInstanceID());
        ReleasePixelData();
        return;
    }
    // The old reference is given up only after the copy exists.
    m_PixelData->Release();
    m_PixelData = copy;
}

// The caller gets a reference of its own and has to release it; null means there are no pixels.
// While it is held, the texture's writes go to a private copy.
SharedTextureData* Texture2D::AcquireSharedTextureData()
{
    if (m_PixelData != nullptr)
        m_PixelData->Retain();
    return m_PixelData;
}

// Points into the pixels themselves, so a write through the reference changes the texture at once
// but reaches the device only with the next upload. Compressed formats are refused, as their
// blocks cannot be addressed as pixel rows.
bool Texture2D::GetWriteImageReference(ImageReference* image, int imageIndex, int mipLevel)
{
    UnshareTextureData();
    const TextureFormat format = GetTextureFormat();
    if (!HasPixelData() || IsCompressedTextureFormat(format) || imageIndex < 0 || imageIndex >= m_ImageCount ||
        mipLevel < 0 || mipLevel >= CountDataMipmaps())
        return false;
    const int width = std::max(m_Width >> mipLevel, 1), height = std::max(m_Height >> mipLevel, 1);
    // Images lie one after another, each with its full chain. In a 64 x 64 RGBA32 texture, level 2
    // of image 1 starts at 21844 + 20480 = 42324.
    uint8_t* data = m_PixelData->GetRawData() + m_ImageSize * size_t(imageIndex) +
                    size_t(CalculateMipMapOffset(m_Width, m_Height, format, mipLevel));
    *image = ImageReference(width, height, GetImageRowBytes(width, format), format, data);
    return image->GetImageData() != nullptr;
}

// Replaces the content with a single-level picture. Empty input or a failed initialisation leaves
// a texture of the given size without pixels. Clearing the new memory is left out because the copy
// below fills every row.
void Texture2D::SetPixelsBGRA32(int width, int height, const uint8_t* pixels)
{
    const int w = width > 0 ? width : 0, h = height > 0 ? height : 0;
    if (w == 0 || h == 0 || pixels == nullptr || !InitTexture(w, h, kTexFormatBGRA32, kInitUninitializedMemory, 1, 1))
    {
        InitTexture(w, h, 1);
        ReleasePixelData();
        return;
    }
    // Callers give the picture top row first; the texture holds it bottom-up.
    const size_t rowBytes = size_t(w) * 4;
    uint8_t* data = GetRawImageData();
    for (int row = 0; row < h; ++row)
        memcpy(data + size_t(h - 1 - row) * rowBytes, pixels + size_t(row) * rowBytes, rowBytes);
}

// The counterpart of SetPixelsBGRA32: converts the first level to BGRA32 and returns it with the
// top row first. Without pixels, or for a compressed format, it returns false and leaves the
// vector as it was.
bool Texture2D::ReadPixelsBGRA32(std::vector<uint8_t>& pixels) const
{
    const TextureFormat format = GetTextureFormat();
    if (!HasPixelData() || IsCompressedTextureFormat(format) || m_Width <= 0 || m_Height <= 0)
        return false;
    Image bgra(m_Width, m_Height, kTexFormatBGRA32);
    if (bgra.IsEmpty())
        return false;
    bgra.BlitImage(ImageReference(m_Width, m_Height, GetImageRowBytes(m_Width, format), format,
                                  const_cast<uint8_t*>(m_PixelData->GetRawData())));
    const size_t rowBytes = size_t(m_Width) * 4;
    pixels.resize(rowBytes * size_t(m_Height));
    // Undoes the bottom-up order: the last row stored becomes the first one returned.
    for (int row = 0; row < m_Height; ++row)
        memcpy(pixels.data() + size_t(row) * rowBytes, bgra.GetRowPtr(m_Height - 1 - row), rowBytes);
    return true;
}

void Texture2D::RebuildMipMap()
{
    // Nothing to do for a texture that neither asked for mips nor has any.
    if ((m_InitFlags & kInitWithMipMaps) == 0 && !HasMipMap())
        return;
    if (IsCompressedTextureFormat(GetTextureFormat()))
    {
        ErrorStringObject("Rebuilding mipmaps of compressed textures is not supported", GetInstanceID());
        return;
    }
    if (!HasPixelData())
        return;
    // The non-const access makes shared pixels private before the levels are overwritten.
    uint8_t* data = GetRawImageData();
    for (int image = 0; image < m_ImageCount; ++image)
        CreateMipMap(data + m_ImageSize * size_t(image), m_Width, m_Height, 1, GetTextureFormat());
}

bool Texture2D::ExtractImageInternal(ImageReference* destination, int blitMode, int image) const
{
    if (!HasPixelData() || image < 0 || image >= m_ImageCount || destination == nullptr)
    {
        ErrorStringObject("Texture is not accessible.", GetInstanceID());
        return false;
    }
    return TextureOp<SharedTextureData>::ExtractImage(m_PixelData, destination, ImageReference::BlitMode(blitMode),
                                                      false, image);
}

// Copies compressed pixels from the level that best fits the wanted size, without decoding them to
// a plain format first. The destination has to be large enough for width x height in this format,
// as no size is passed to check.
bool Texture2D::ExtractCompressedImageInternal(uint8_t* destination, int width, int height, int image) const
{
    if (!HasPixelData() || image < 0 || image >= m_ImageCount || destination == nullptr)
    {
        ErrorStringObject("Texture data can not be accessed", GetInstanceID());
        return false;
    }
    const TextureFormat format = m_PixelData->GetFormat();
    // Held to the last level that exists: a single-level texture gives level 0 even for a much
    // smaller destination.
    const int mip = std::min(SourceMipLevelForBlit(m_Width, m_Height, width, height), std::max(m_MipCount, 1) - 1);
    const uint8_t* level = m_PixelData->GetRawData() + m_ImageSize * size_t(image) +
                           size_t(CalculateMipMapOffset(m_Width, m_Height, format, mip));
    BlitCopyCompressedImage(format, level, std::max(1, m_Width >> mip), std::max(1, m_Height >> mip), destination,
                            width, height, true);
    return true;
}

void Texture2D::ExtractMipLevel(SharedTextureData* destination, int image, int mip, bool copyCompressedBlocks,
                                bool scale) const
{
    TextureOp<SharedTextureData>::ExtractMipLevel(m_PixelData, destination, image, mip, copyCompressedBlocks, scale);
}

// Puts a freshly read texture on the device. Streamed pixels take their own way; otherwise the
// pixels in memory go through UploadTexture, and without either nothing is sent.
void Texture2D::AwakeFromLoad(AwakeFromLoadMode mode)
{
    if ((int(mode) & 32) != 0)
        return;
    if (!m_StreamData.path.empty())
    {
        // Streamed pixels reach the device through the asynchronous upload; no CPU copy stays.
        AddToTextureIDMap(m_TexID, this);
        // The unscaled identifier is entered only when a second copy belongs to it; in usage mode
        // 6 the texture has just the main one.
        if ((m_Width != m_GPUWidth || m_Height != m_GPUHeight) && m_UsageMode != 6)
            AddToTextureIDMap(GetUnscaledTextureID(), this);
        CompleteStreamedUpload();
        ReleasePixelData();
        return;
    }
    if (m_PixelData != nullptr)
        UploadTexture();
}

// Rebuilds the smaller levels before sending, so that they match what was written to level 0.
void Texture2D::UpdateImageData()
{
    RebuildMipMap();
    UpdateImageDataDontTouchMipmap();
}

// For callers that filled the levels themselves, which a rebuild would overwrite.
void Texture2D::UpdateImageDataDontTouchMipmap()
{
    UploadTexture();
}

// ---- upload ----

bool UploadTexture2DData(const UploadTextureDataParams& params)
{
    // Unpacks crunched data, skips top levels first for the master limit and then for the device's
    // maximum size, and sends the rest. Size and format are held in locals because the unpacking
    // and the skipping change them.
    const uint8_t* data = params.data;
    // Without bytes (pixel memory that could not be had, or a stream that never filled it) there is
    // nothing to skip into, whatever size the data claims.
    uint64_t dataSize = data != nullptr ? params.dataSize : 0;
    TextureFormat format = params.format;
    uint32_t flags = params.uploadFlags;
    int width = params.width, height = params.height;
    const int mipCount = std::max(params.mipCount, 1);
    uint8_t* unpacked = nullptr;
    if (IsCompressedCrunchTextureFormat(format))
    {
        if (data == nullptr)
            return false;
        // Goes in as the packed size and comes back as the unpacked one, which the skipping then
        // works with.
        size_t size = size_t(dataSize);
        unpacked = DecompressCrunch(data, size, format, mipCount, width, height, 1, kMemTempAlloc);
        if (unpacked == nullptr)
        {
            char message[128];
            snprintf(message, sizeof(message),
                     "Failed to decompress Crunch texture data (size %dx%d format %d mips %d)", width, height,
                     int(params.format), mipCount);
            ErrorString(message);
            return false;
        }
        data = unpacked;
        dataSize = size;
        flags &= ~1u;
    }
    // The exits below run through this, so that the unpacked buffer is freed whether or not the
    // upload succeeds.
    auto finish = [&](bool result)
    {
        if (unpacked != nullptr)
            TAVLO_FREE(kMemTempAlloc, unpacked);
        return result;
    };
    // A level is skipped only when its bytes really lie within the data, so that the pointer never
    // passes its end whatever the caller's sizes say.
    uint64_t skippedBytes = 0;
    int skipped = 0;
    // Moves past one level, or returns false and changes nothing. The subtraction cannot wrap,
    // since skippedBytes grows only by sizes that were found to fit in the rest.
    auto skipLevel = [&]()
    {
        const uint64_t levelSize = uint64_t(CalculateImageSize(width, height, format));
        if (levelSize > dataSize - skippedBytes)
            return false;
        skippedBytes += levelSize;
        width = std::max(width >> 1, 1);
        height = std::max(height >> 1, 1);
        ++skipped;
        return true;
    };
    // At least one level has to remain. The loop then lowers the number until both sides keep 8
    // pixels: for 64 x 64 with 7 levels, limit 20 becomes 6 and then 3. A texture that is already
    // at 8 on one side skips none.
    int skip = std::min(params.masterTextureLimit, mipCount - 1);
    while (skip > 0 && !((width >> skip) >= 8 && (height >> skip) >= 8))
        --skip;
    for (int i = 0; i < skip; ++i)
        if (!skipLevel())
        {
            ErrorString("Texture data is smaller than its mip levels");
            return finish(false);
        }
    const int maxSize = GetGraphicsCaps().maxTextureSize;
    // Goes on from the levels already skipped: 4096 x 4096 under a cap of 2048 loses one more. It
    // stops at the last level, which may still be too large.
    while (skipped < mipCount - 1 && (width > maxSize || height > maxSize))
        if (!skipLevel())
        {
            ErrorString("Texture data is smaller than its mip levels");
            return finish(false);
        }
    GfxDevice* device = params.device;
    if (device == nullptr)
        return finish(false);
    // With no smaller level left to fall back on, a single placeholder pixel goes to the device,
    // so the identifier still has a texture behind it.
    if (width > maxSize || height > maxSize)
        device->UploadTexture2D(params.textureID, kTexDim2D, kDummyTextureData, 4, 1, 1, kTexFormatARGB32, 1, flags,
                                params.usageMode, params.colorSpace);
    else
        device->UploadTexture2D(params.textureID, kTexDim2D, data + skippedBytes, int(dataSize - skippedBytes), width,
                                height, format, mipCount - skipped, flags, params.usageMode, params.colorSpace);
    return finish(true);
}

// Makes an empty buffer with the mip chain of the next size the device allows, 128 x 64 for 100 x
// 50 without NPOT support. The caller owns the one reference and fills in the pixels.
SharedTextureData* Texture2D::AllocateScaledOrPaddedData(TextureFormat format) const
{
    const bool mips = HasMipMap();
    const int width = GetNextAllowedTextureSize(m_Width, mips, format);
    const int height = GetNextAllowedTextureSize(m_Height, mips, format);
    const int mipCount = mips ? CalculateMipMapCount3D(width, height, 1) : 1;
    const int64_t imageSize =
        mips ? CalculateImageMipMapSize(width, height, format) : CalculateImageSize(width, height, format);
    const int imageCount = m_PixelData != nullptr ? m_PixelData->GetImageCount() : 0;
    return TAVLO_NEW(SharedTextureData, kMemTexture)(kMemTexture, width, height, format, imageSize, imageCount,
                                                     mipCount, true, true);
}

// Hands back two references that the caller has to release: the pixels for the main copy and those
// for the unscaled one. It needs pixel data, which UploadTexture checks before the call.
void Texture2D::CreateScaledAndPaddedData(SharedTextureData** scaled, SharedTextureData** padded)
{
    if (m_TextureDimension == kTexDimAny)
        m_TextureDimension = kTexDim2D;
    const TextureFormat format = m_PixelData != nullptr ? m_PixelData->GetFormat() : GetTextureFormat();
    const int multiple = std::max(GetTextureSizeAllowedMultiple(format), 1);
    // When the data already has an allowed size, no new buffer is needed and both results are the
    // texture's own data, retained twice so that each can be released on its own.
    if (m_Width % multiple == 0 && m_Height % multiple == 0 && (m_IsPowerOfTwo || IsNPOTAllowed()))
    {
        *scaled = AcquireSharedTextureData();
        *padded = AcquireSharedTextureData();
        m_TexelSizeX = m_Width > 0 ? 1.0f / float(m_Width) : 1.0f;
        m_TexelSizeY = m_Height > 0 ? 1.0f / float(m_Height) : 1.0f;
        return;
    }
    *scaled = nullptr;
    // Usage mode 6 takes no scaled pixels. Compressed formats are scaled into RGBA32, because a
    // scaled picture cannot be written into blocks, while the padded copy keeps the format as its
    // blocks are copied whole.
    if (m_UsageMode != 6)
        *scaled = AllocateScaledOrPaddedData(IsCompressedTextureFormat(format) ? kTexFormatRGBA32 : format);
    *padded = AllocateScaledOrPaddedData(format);
    const int images = m_PixelData->GetImageCount();
    for (int image = 0; image < images; ++image)
        for (int mip = 0; mip < m_MipCount; ++mip)
        {
            if (m_UsageMode != 6 && m_PixelData->HasData())
            {
                ImageReference level;
                // Each target level is resampled from the source with bilinear filtering; a level
                // that the target does not have is left out.
                if ((*scaled)->GetImageReference(&level, image, mip))
                    TextureOp<SharedTextureData>::ExtractImage(m_PixelData, &level, ImageReference::kBlitModeBilinear,
                                                               true, image);
            }
            // The last two arguments ask for compressed blocks to be copied and for no scaling, so
            // the padded buffer holds the pixels at their own size.
            TextureOp<SharedTextureData>::ExtractMipLevel(m_PixelData, *padded, image, mip, true, false);
        }
    // In this mode the padded pixels become the main copy, and the second result is the texture's
    // own data, which UploadTexture only releases.
    if (m_UsageMode == 6)
    {
        *scaled = *padded;
        *padded = AcquireSharedTextureData();
    }
}

// Sends the pixels under the main identifier and, when the GPU size differs from the data's size,
// a second time unscaled under the other one. Each successful upload is followed by an entry in
// the identifier map and the sampler settings.
void Texture2D::UploadTexture()
{
    if (m_PixelData == nullptr)
    {
        ErrorStringObject("No texture data available to upload", GetInstanceID());
        return;
    }
    if (m_Width == 0 || m_Height == 0)
        return;
    ++m_UploadCount;
    GfxDevice* device = GetUncheckedGfxDevice();
    SharedTextureData* scaled = nullptr;
    SharedTextureData* padded = nullptr;
    CreateScaledAndPaddedData(&scaled, &padded);
    // The main copy is the padded one here, so the GPU size and the texel size are taken from it.
    if (m_UsageMode == 6)
    {
        m_GPUWidth = scaled->GetWidth();
        m_GPUHeight = scaled->GetHeight();
        m_TexelSizeX = 1.0f / float(std::max(m_GPUWidth, 1));
        m_TexelSizeY = 1.0f / float(std::max(m_GPUHeight, 1));
    }
    const int mipCount = HasMipMap() ? CalculateMipMapCount3D(m_GPUWidth, m_GPUHeight, 1) : 1;
    const int colorSpace = GetActiveColorSpace() == 1 ? m_ColorSpace : 0;
    // Gives the reference to the device when there is one, because the device may still be reading
    // the bytes after the upload call returns.
    const auto release = [device](SharedTextureData* data)
    {
        if (data == nullptr)
            return;
        // The device drops the reference once it no longer reads the data.
        if (device != nullptr)
            device->ReleaseSharedTextureData(data);
        else
            data->Release();
    };

    UploadTextureDataParams params;
    params.textureID = m_TexID;
    params.data = scaled->GetRawData();
    params.dataSize = scaled->GetImagesSize();
    params.width = scaled->GetWidth();
    params.height = scaled->GetHeight();
    params.mipCount = mipCount;
    params.format = scaled->GetFormat();
    params.uploadFlags = m_IsReadable ? 17u : 1u;
    params.usageMode = m_UsageMode;
    params.colorSpace = colorSpace;
    params.masterTextureLimit = GetMasterTextureLimit();
    params.device = device;
    // A failed upload leaves what was on the device before; only a success puts the texture there.
    if (UploadTexture2DData(params))
        m_MainTextureOnDevice = true;
    // Tests the flag and not the result, so a texture that was on the device before a failed
    // upload still gets its current settings.
    if (m_MainTextureOnDevice)
    {
        AddToTextureIDMap(m_TexID, this);
        const bool npot = !(IsPowerOfTwo(scaled->GetWidth()) && IsPowerOfTwo(scaled->GetHeight()));
        m_TextureSettings.Apply(m_TexID, GetDimension(), scaled->GetMipCount() > 1, colorSpace, GetShadowSamplingMode(),
                                npot);
    }
    release(scaled);

    // These pixels were not sent separately, so the reference is dropped directly instead of
    // through the device.
    if ((m_Width == m_GPUWidth && m_Height == m_GPUHeight) || m_UsageMode == 6)
        padded->Release();
    else
    {
        // The parameters are used again: usage mode, colour space, master limit and device carry
        // over, and the rest is replaced. This copy's mip count comes from the buffer itself.
        params.textureID = m_UnscaledTexID;
        params.data = padded->GetRawData();
        params.dataSize = padded->GetImagesSize();
        params.width = padded->GetWidth();
        params.height = padded->GetHeight();
        params.format = padded->GetFormat();
        params.mipCount = padded->GetMipCount();
        params.uploadFlags = 1;
        if (UploadTexture2DData(params))
            m_UnscaledTextureOnDevice = true;
        if (m_UnscaledTextureOnDevice)
        {
            AddToTextureIDMap(m_UnscaledTexID, this);
            const bool npot = !(IsPowerOfTwo(padded->GetWidth()) && IsPowerOfTwo(padded->GetHeight()));
            m_TextureSettings.Apply(m_UnscaledTexID, GetDimension(), padded->GetMipCount() > 1, colorSpace,
                                    GetShadowSamplingMode(), npot);
        }
        release(padded);
    }
    if (device != nullptr)
        device->SetTextureName(m_TexID, GetName());
    // Comes last, since both copies are made from these pixels. From then on, a repeated upload
    // has to get them from storage.
    if (!m_IsReadable)
        ReleasePixelData();
}

// ---- stored form ----

bool Texture2D::ValidateStoredRecord(int width, int height, TextureFormat format, int mipCount,
                                     int64_t completeImageSize, int imageCount, uint64_t storedBytes) const
{
    // The checks form one chain in which the first fault wins. The order matters: the later ones
    // calculate with the size and format that the earlier ones found to be in range.
    const char* fault = nullptr;
    // Negative inputs count as 0 and the product is formed in 64 bits, so a corrupt record cannot
    // make it wrap to a plausible size.
    const uint64_t total = uint64_t(std::max<int64_t>(completeImageSize, 0)) * uint64_t(std::max(imageCount, 0));
    if (unsigned(width) > unsigned(kMaxTextureSize) || unsigned(height) > unsigned(kMaxTextureSize))
        fault = "width or height out of range";
    // -1 is what an empty texture stores; any other value outside the table would be kept as the format.
    else if (!IsValidTextureFormat(format) && !(int(format) == -1 && completeImageSize == 0 && storedBytes == 0))
        fault = "invalid texture format";
    else if (completeImageSize < 0 || imageCount < 0 || imageCount > 6)
        fault = "negative image size or bad image count";
    else if (mipCount < 1 ||
             (mipCount > 1 && mipCount > CalculateMipMapCount3D(GetNextAllowedTextureSize(width, true, format),
                                                                GetNextAllowedTextureSize(height, true, format), 1)))
        fault = "mip count does not fit the size";
    else if (storedBytes != 0 && storedBytes != total)
        fault = "image data size differs from image size times image count";
    else if (!IsCompressedCrunchTextureFormat(format) &&
             uint64_t(completeImageSize) <
                 ChainSize(width, height, format, std::min(mipCount, CalculateMipMapCount3D(width, height, 1))))
        fault = "image size below its mip chain";
    else if (uint64_t(completeImageSize) > uint64_t(CalculateImageMipMapSize(width, height, kTexFormatRGBAFloat)) + 16)
        fault = "image size above any mip chain of its size";
    // A 64 x 64 RGBA32 record with 7 levels passes with an image size from 21844 bytes, its own
    // chain, up to 87392, the chain at 16 bytes a pixel plus 16.
    if (fault == nullptr)
        return true;
    char message[192];
    snprintf(message, sizeof(message), "Texture2D record is corrupt (%s): its pixel data is dropped", fault);
    ErrorStringObject(message, GetInstanceID());
    return false;
}

// Reads the header into locals, checks it, and only then sizes the memory, so a corrupt record
// ends as an empty texture and not as a wrong allocation. The fields come in the order in which
// Transfer writes them, which has to stay the same on both sides.
template<class TransferFunction>
void Texture2D::TransferRead(TransferFunction& transfer)
{
    UnshareTextureData();
    int width = 0, height = 0, completeImageSize = 0, format = 0, mipCount = 1, imageCount = 0;
    transfer.Transfer(width, "m_Width", TransferMetaFlags(16));
    transfer.Transfer(height, "m_Height", TransferMetaFlags(16));
    transfer.Transfer(completeImageSize, "m_CompleteImageSize", TransferMetaFlags(16));
    transfer.Transfer(format, "m_TextureFormat", TransferMetaFlags(1));
    // Older records store only whether there are mips. The count is then worked out from the size
    // the GPU would hold, as InitTexture does.
    if (transfer.IsVersionSmallerOrEqual(1))
    {
        bool mipMap = false;
        transfer.Transfer(mipMap, "m_MipMap");
        const TextureFormat f = TextureFormat(format);
        mipCount = mipMap ? CalculateMipMapCount3D(GetNextAllowedTextureSize(width, true, f),
                                                   GetNextAllowedTextureSize(height, true, f), 1)
                          : 1;
    }
    else
        transfer.Transfer(mipCount, "m_MipCount", TransferMetaFlags(16));
    transfer.Transfer(m_IsReadable, "m_IsReadable");
    transfer.Align();
    transfer.Transfer(imageCount, "m_ImageCount", TransferMetaFlags(16));
    transfer.Transfer(m_TextureDimension, "m_TextureDimension", TransferMetaFlags(1));
    transfer.Transfer(m_TextureSettings, "m_TextureSettings");
    transfer.Transfer(m_UsageMode, "m_LightmapFormat");
    transfer.Transfer(m_ColorSpace, "m_ColorSpace");
    uint32_t storedBytes = 0;
    // Only the byte count is read here. The bytes follow further down, when the record has been
    // checked and there is memory to receive them.
    transfer.TransferTypeless(&storedBytes, "image data", TransferMetaFlags(1));

    const TextureFormat textureFormat = TextureFormat(format);
    // A refused byte count reads as 0 and would leave a readable texture with unset pixels; the
    // reader has reported the corruption.
    bool valid = !TransferReadFailed(transfer) && ValidateStoredRecord(width, height, textureFormat, mipCount,
                                                                       completeImageSize, imageCount, storedBytes);
    DestroyTexture();
    if (valid)
    {
        m_Width = width;
        m_Height = height;
        m_TextureFormat = textureFormat;
        m_GPUWidth = GetNextAllowedTextureSize(width, mipCount > 1, textureFormat);
        m_GPUHeight = GetNextAllowedTextureSize(height, mipCount > 1, textureFormat);
        m_MipCount = mipCount;
        m_ImageCount = imageCount;
        m_ImageSize = size_t(completeImageSize);
        // A streamed texture that is not readable stores no bytes here and needs no CPU memory, so
        // the pixel object then carries just the sizes.
        const bool allocate =
            storedBytes != 0 || m_IsReadable || (uint32_t(transfer.GetFlags()) & kReadOptionAllocateAlways) != 0;
        m_PixelData = TAVLO_NEW(SharedTextureData, kMemTexture)(
            PixelDataLabel(), width, height, textureFormat, completeImageSize, imageCount, mipCount, true, allocate);
        if (storedBytes != 0 && !m_PixelData->HasData())
        {
            ErrorStringObject("Out of memory while reading texture data", GetInstanceID());
            valid = false;
        }
    }
    // Falls back to a consistent empty texture: no pixels, all sizes 0 and one level.
    if (!valid)
    {
        ReleasePixelData();
        m_Width = m_Height = m_GPUWidth = m_GPUHeight = 0;
        m_MipCount = 1;
        m_ImageCount = 0;
        m_ImageSize = 0;
    }
    m_TexelSizeX = m_GPUWidth > 0 ? 1.0f / float(m_GPUWidth) : 1.0f;
    m_TexelSizeY = m_GPUHeight > 0 ? 1.0f / float(m_GPUHeight) : 1.0f;
    UpdatePOTStatus();

    // Null for a dropped record. The read below is made all the same, because the stream
    // information still follows in the record.
    uint8_t* destination = valid && storedBytes != 0 ? m_PixelData->GetRawData() : nullptr;
    transfer.TransferTypelessData(storedBytes, destination);
    // Only stored bytes that were really received are swapped.
    if (destination != nullptr && ReaderSwapsBytes(transfer))
        ConvertTextureEndianessRead(textureFormat, destination, storedBytes);

    StreamingInfo stream;
    uint8_t* streamDestination = valid && m_PixelData != nullptr ? m_PixelData->GetRawData() : nullptr;
    transfer.TransferResourceImage(kResourceImageStream, "m_StreamData", stream, streamDestination,
                                   valid ? uint32_t(m_PixelData->GetImagesSize()) : 0);
    // Streamed pixels have to fill the images exactly; with another size the upload would work
    // from a wrong length.
    if (valid && !stream.path.empty() && uint64_t(stream.size) != m_PixelData->GetImagesSize())
    {
        ErrorStringObject("Texture2D record is corrupt (stream size differs from image size times image count): its "
                          "pixel data is dropped",
                          GetInstanceID());
        ReleasePixelData();
        m_Width = m_Height = m_GPUWidth = m_GPUHeight = 0;
        m_MipCount = 1;
        m_ImageCount = 0;
        m_ImageSize = 0;
        // Clearing the path matters to AwakeFromLoad, which starts a streamed upload whenever one
        // is set.
        stream = StreamingInfo();
    }
    m_StreamData = stream;
}

// One function for reading and writing. Reading goes to TransferRead, which has to check and
// allocate on the way; the other transfers visit the fields below in the same order.
template<class TransferFunction>
void Texture2D::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    // From version 2 on, the record holds the number of mip levels in place of a yes or no.
    transfer.SetVersion(2);
    if (transfer.IsReading())
    {
        // Settled at compile time: TransferRead is instantiated only for readers that have a
        // cached reader, and other transfers that report reading leave after the base class.
        if constexpr (requires { transfer.GetCachedReader(); })
            TransferRead(transfer);
        return;
    }
    UnshareTextureData();
    // Sizes and counts are taken from the pixel data and not from the members, so they describe
    // the bytes that follow. Without pixel data the record has size 0 x 0, one level and no
    // images.
    const bool has = m_PixelData != nullptr;
    int width = has ? m_PixelData->GetWidth() : 0;
    int height = has ? m_PixelData->GetHeight() : 0;
    int completeImageSize = has ? int(m_PixelData->GetImageSize()) : 0;
    int format = int(m_TextureFormat);
    int mipCount = has ? m_PixelData->GetMipCount() : 1;
    int imageCount = has ? m_PixelData->GetImageCount() : 0;
    transfer.Transfer(width, "m_Width", TransferMetaFlags(16));
    transfer.Transfer(height, "m_Height", TransferMetaFlags(16));
    transfer.Transfer(completeImageSize, "m_CompleteImageSize", TransferMetaFlags(16));
    transfer.Transfer(format, "m_TextureFormat", TransferMetaFlags(1));
    transfer.Transfer(mipCount, "m_MipCount", TransferMetaFlags(16));
    transfer.Transfer(m_IsReadable, "m_IsReadable");
    transfer.Align();
    transfer.Transfer(imageCount, "m_ImageCount", TransferMetaFlags(16));
    transfer.Transfer(m_TextureDimension, "m_TextureDimension", TransferMetaFlags(1));
    transfer.Transfer(m_TextureSettings, "m_TextureSettings");
    transfer.Transfer(m_UsageMode, "m_LightmapFormat");
    transfer.Transfer(m_ColorSpace, "m_ColorSpace");
    // Null and a count of 0 when there is no pixel memory, as for a streamed texture that is not
    // readable; its pixels are then found through m_StreamData.
    uint8_t* bytes = has && m_PixelData->HasData() ? m_PixelData->GetRawData() : nullptr;
    uint32_t byteCount = bytes != nullptr ? uint32_t(m_PixelData->GetImagesSize()) : 0;
    transfer.TransferTypeless(&byteCount, "image data", TransferMetaFlags(1));
    transfer.TransferTypelessData(byteCount, bytes);
    transfer.TransferResourceImage(kResourceImageStream, "m_StreamData", m_StreamData, bytes, byteCount);
}

TAVLO_IMPLEMENT_OBJECT_SERIALIZE(Texture2D)

// The readers and writers the tests and tools drive directly, beside the object slots above.
template void Texture2D::Transfer(StreamedBinaryWrite<false>&);
// The template's body is in this .cpp, so code elsewhere can link only to the instantiations made
// here. A new kind of reader or writer needs a line of its own.
template void Texture2D::Transfer(StreamedBinaryRead<false>&);
template void Texture2D::Transfer(StreamedBinaryRead<true>&);
template void Texture2D::Transfer(SafeBinaryRead&);
// The cubemap's transfer runs through these as well.
template void Texture2D::Transfer(StreamedBinaryWrite<true>&);
template void Texture2D::Transfer(RemapPPtrTransfer&);
template void Texture2D::Transfer(GenerateTypeTreeTransfer&);
