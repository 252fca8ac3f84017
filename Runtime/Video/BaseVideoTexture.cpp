#include "Runtime/Video/BaseVideoTexture.h"

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Math/ColorSpace.h"
#include "Runtime/Core/Memory/MemoryMacros.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"

#include <algorithm>
#include <atomic>
#include <climits>
#include <vector>

#ifdef __SSE2__
#include <immintrin.h>
#endif

TAVLO_IMPLEMENT_MODULE_CLASS(BaseVideoTexture, "BaseVideoTexture", "", 237, kClassAbstract);

namespace
{
// Integer colour conversion: table look-ups and additions only, the sums clamped through a table.
VideoYuvTables MakeTables()
{
    VideoYuvTables t;
    for (int i = 0; i < 256; ++i)
    {
        // Arithmetic shifts: toward minus infinity for negative values.
        t.sAdjY[i] = (298 * (i - 16)) >> 8;
        t.sAdjCrr[i] = (409 * (i - 128) + 128) >> 8;
        t.sAdjCrg[i] = (208 * (i - 128) + 128) >> 8;
        t.sAdjCbg[i] = (100 * (i - 128) + 128) >> 8;
        t.sAdjCbb[i] = (516 * (i - 128) + 128) >> 8;
    }
    for (int i = 0; i < 1024; ++i)
        t.sClampBuff[i] = uint8_t(i < 384 ? 0 : i < 640 ? i - 384 : 255);
    return t;
}

// The colour bytes 1-3 (red, green, blue) of one pixel; byte 0 is the caller's.
inline void WriteRgb(const VideoYuvTables& t, uint8_t* out, int y, int cb, int cr)
{
    const int yy = t.sAdjY[y];
    out[1] = t.sClampBuff[384 + yy + t.sAdjCrr[cr]];
    out[2] = t.sClampBuff[384 + yy - (t.sAdjCbg[cb] + t.sAdjCrg[cr])];
    out[3] = t.sClampBuff[384 + yy + t.sAdjCbb[cb]];
}

#ifdef __SSE2__
// The tables' terms as 16-bit arithmetic, equal value for value. Chroma: each product is split into
// a multiple of 256 (or 512), which leaves the arithmetic shift as it is, and a rest that fits 16 bits.
inline __m128i ChromaTerm(__m128i c, int16_t rest)
{
    return _mm_srai_epi16(_mm_add_epi16(_mm_mullo_epi16(c, _mm_set1_epi16(rest)), _mm_set1_epi16(128)), 8);
}

// Luma: sAdjY[y] + kLumaBias is the high half of (256 y + 83) x 298 for every byte y, so one
// interleave with a byte of 83 and one unsigned high multiply give it; the chroma terms carry the bias.
constexpr int16_t kLumaBias = 19;

inline void StoreKeepingAlpha(uint32_t* at, __m128i rgb)
{
    __m128i* p = reinterpret_cast<__m128i*>(at);
    _mm_storeu_si128(p, _mm_or_si128(rgb, _mm_and_si128(_mm_loadu_si128(p), _mm_set1_epi32(0xFF))));
}

// 16 pixels of one row from their pairs' chroma terms (each term twice, low and high 8 pixels): the
// sums clamped by saturation as the clamp table does (every sum lies within its range).
inline void ConvertRow16(uint32_t* out, const uint8_t* luma, const __m128i r[2], const __m128i g[2], const __m128i b[2])
{
    const __m128i y8 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(luma));
    const __m128i low = _mm_set1_epi8(83), factor = _mm_set1_epi16(298);
    const __m128i yy[2] = {_mm_mulhi_epu16(_mm_unpacklo_epi8(low, y8), factor),
                           _mm_mulhi_epu16(_mm_unpackhi_epi8(low, y8), factor)};
    const __m128i r8 = _mm_packus_epi16(_mm_add_epi16(yy[0], r[0]), _mm_add_epi16(yy[1], r[1]));
    const __m128i g8 = _mm_packus_epi16(_mm_sub_epi16(yy[0], g[0]), _mm_sub_epi16(yy[1], g[1]));
    const __m128i b8 = _mm_packus_epi16(_mm_add_epi16(yy[0], b[0]), _mm_add_epi16(yy[1], b[1]));
    // Bytes in memory order alpha (kept), red, green, blue.
    const __m128i zero = _mm_setzero_si128();
    const __m128i zrLo = _mm_unpacklo_epi8(zero, r8), zrHi = _mm_unpackhi_epi8(zero, r8);
    const __m128i gbLo = _mm_unpacklo_epi8(g8, b8), gbHi = _mm_unpackhi_epi8(g8, b8);
    StoreKeepingAlpha(out, _mm_unpacklo_epi16(zrLo, gbLo));
    StoreKeepingAlpha(out + 4, _mm_unpackhi_epi16(zrLo, gbLo));
    StoreKeepingAlpha(out + 8, _mm_unpacklo_epi16(zrHi, gbHi));
    StoreKeepingAlpha(out + 12, _mm_unpackhi_epi16(zrHi, gbHi));
}

// A pair of rows' pixels 16 at a time (a chroma step of 1; the second row may be missing), the
// chroma terms once for both rows; the alpha bytes kept. From pixel x (a multiple of 16) on; returns
// the pixels done (a multiple of 16).
int ConvertPlanarRows16(uint32_t* const out[2], const uint8_t* const luma[2], const uint8_t* cb, const uint8_t* cr,
                        int width, int x)
{
    const __m128i zero = _mm_setzero_si128();
    const __m128i half = _mm_set1_epi16(128), bias = _mm_set1_epi16(kLumaBias);
    uint32_t* const first = out[0];
    uint32_t* const second = out[1];
    const uint8_t* const firstLuma = luma[0];
    const uint8_t* const secondLuma = luma[1];
    for (; x + 16 <= width; x += 16)
    {
        const __m128i u =
            _mm_sub_epi16(_mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(cb + x / 2)), zero), half);
        const __m128i v =
            _mm_sub_epi16(_mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(cr + x / 2)), zero), half);
        const __m128i r = _mm_sub_epi16(_mm_add_epi16(v, ChromaTerm(v, 153)), bias); // 409 = 256 + 153
        const __m128i g = _mm_add_epi16(_mm_add_epi16(ChromaTerm(u, 100), ChromaTerm(v, 208)), bias);
        const __m128i b = _mm_sub_epi16(_mm_add_epi16(_mm_add_epi16(u, u), ChromaTerm(u, 4)), bias); // 516 = 512 + 4
        // Each pair's terms for both its pixels.
        const __m128i rr[2] = {_mm_unpacklo_epi16(r, r), _mm_unpackhi_epi16(r, r)};
        const __m128i gg[2] = {_mm_unpacklo_epi16(g, g), _mm_unpackhi_epi16(g, g)};
        const __m128i bb[2] = {_mm_unpacklo_epi16(b, b), _mm_unpackhi_epi16(b, b)};
        ConvertRow16(first + x, firstLuma + x, rr, gg, bb);
        if (secondLuma != nullptr)
            ConvertRow16(second + x, secondLuma + x, rr, gg, bb);
    }
    return x;
}

#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
#define TAVLO_VIDEO_AVX2 1
// The same arithmetic 32 pixels at a time, taken where the processor has AVX2. Its interleaves work
// within 128-bit halves: the chroma words widened in order pair with the luma halves' low and high
// 8 pixels, and the finished pixels are put back in order across the halves before they are stored.
#define TAVLO_AVX2 __attribute__((target("avx2")))
TAVLO_AVX2 inline __m256i ChromaTerm(__m256i c, int16_t rest)
{
    return _mm256_srai_epi16(_mm256_add_epi16(_mm256_mullo_epi16(c, _mm256_set1_epi16(rest)), _mm256_set1_epi16(128)),
                             8);
}

TAVLO_AVX2 inline void StoreKeepingAlpha(uint32_t* at, __m256i rgb)
{
    __m256i* p = reinterpret_cast<__m256i*>(at);
    _mm256_storeu_si256(p, _mm256_or_si256(rgb, _mm256_and_si256(_mm256_loadu_si256(p), _mm256_set1_epi32(0xFF))));
}

TAVLO_AVX2 inline void ConvertRow32(uint32_t* out, const uint8_t* luma, const __m256i r[2], const __m256i g[2],
                                    const __m256i b[2])
{
    const __m256i y8 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(luma));
    const __m256i low = _mm256_set1_epi8(83), factor = _mm256_set1_epi16(298);
    const __m256i yy[2] = {_mm256_mulhi_epu16(_mm256_unpacklo_epi8(low, y8), factor),
                           _mm256_mulhi_epu16(_mm256_unpackhi_epi8(low, y8), factor)};
    const __m256i r8 = _mm256_packus_epi16(_mm256_add_epi16(yy[0], r[0]), _mm256_add_epi16(yy[1], r[1]));
    const __m256i g8 = _mm256_packus_epi16(_mm256_sub_epi16(yy[0], g[0]), _mm256_sub_epi16(yy[1], g[1]));
    const __m256i b8 = _mm256_packus_epi16(_mm256_add_epi16(yy[0], b[0]), _mm256_add_epi16(yy[1], b[1]));
    const __m256i zero = _mm256_setzero_si256();
    const __m256i zrLo = _mm256_unpacklo_epi8(zero, r8), zrHi = _mm256_unpackhi_epi8(zero, r8);
    const __m256i gbLo = _mm256_unpacklo_epi8(g8, b8), gbHi = _mm256_unpackhi_epi8(g8, b8);
    // Pixels 0-3 | 16-19, 4-7 | 20-23, 8-11 | 24-27, 12-15 | 28-31.
    const __m256i p0 = _mm256_unpacklo_epi16(zrLo, gbLo), p1 = _mm256_unpackhi_epi16(zrLo, gbLo);
    const __m256i p2 = _mm256_unpacklo_epi16(zrHi, gbHi), p3 = _mm256_unpackhi_epi16(zrHi, gbHi);
    StoreKeepingAlpha(out, _mm256_permute2x128_si256(p0, p1, 0x20));
    StoreKeepingAlpha(out + 8, _mm256_permute2x128_si256(p2, p3, 0x20));
    StoreKeepingAlpha(out + 16, _mm256_permute2x128_si256(p0, p1, 0x31));
    StoreKeepingAlpha(out + 24, _mm256_permute2x128_si256(p2, p3, 0x31));
}

TAVLO_AVX2 int ConvertPlanarRows32(uint32_t* const out[2], const uint8_t* const luma[2], const uint8_t* cb,
                                   const uint8_t* cr, int width)
{
    const __m256i half = _mm256_set1_epi16(128), bias = _mm256_set1_epi16(kLumaBias);
    uint32_t* const first = out[0];
    uint32_t* const second = out[1];
    const uint8_t* const firstLuma = luma[0];
    const uint8_t* const secondLuma = luma[1];
    int x = 0;
    for (; x + 32 <= width; x += 32)
    {
        const __m256i u =
            _mm256_sub_epi16(_mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(cb + x / 2))), half);
        const __m256i v =
            _mm256_sub_epi16(_mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(cr + x / 2))), half);
        const __m256i r = _mm256_sub_epi16(_mm256_add_epi16(v, ChromaTerm(v, 153)), bias);
        const __m256i g = _mm256_add_epi16(_mm256_add_epi16(ChromaTerm(u, 100), ChromaTerm(v, 208)), bias);
        const __m256i b = _mm256_sub_epi16(_mm256_add_epi16(_mm256_add_epi16(u, u), ChromaTerm(u, 4)), bias);
        const __m256i rr[2] = {_mm256_unpacklo_epi16(r, r), _mm256_unpackhi_epi16(r, r)};
        const __m256i gg[2] = {_mm256_unpacklo_epi16(g, g), _mm256_unpackhi_epi16(g, g)};
        const __m256i bb[2] = {_mm256_unpacklo_epi16(b, b), _mm256_unpackhi_epi16(b, b)};
        ConvertRow32(first + x, firstLuma + x, rr, gg, bb);
        if (secondLuma != nullptr)
            ConvertRow32(second + x, secondLuma + x, rr, gg, bb);
    }
    return x;
}
#undef TAVLO_AVX2
#endif
#endif

// One source row of a 4:2:0 picture into 32-bit pixels: the chroma terms once per pixel pair, then
// per pixel the luma term and three clamps, from pixel start (even) on; the alpha byte (byte 0)
// keeps its value.
void ConvertPlanarRow(const VideoYuvTables& t, uint32_t* out, const uint8_t* luma, const uint8_t* cb, const uint8_t* cr,
                      ptrdiff_t step, int width, int start)
{
    const uint8_t* clamp = t.sClampBuff + 384;
    const auto pixel = [clamp](uint32_t previous, int yy, int r, int g, int b)
    {
        // Bytes in memory order alpha, red, green, blue.
        const uint32_t rgb =
            uint32_t(clamp[yy + r]) << 8 | uint32_t(clamp[yy - g]) << 16 | uint32_t(clamp[yy + b]) << 24;
        return (previous & 0xFFu) | rgb;
    };
    ptrdiff_t c = ptrdiff_t(start / 2) * step;
    int x = start;
    for (; x + 1 < width; x += 2, c += step)
    {
        const int r = t.sAdjCrr[cr[c]], g = t.sAdjCbg[cb[c]] + t.sAdjCrg[cr[c]], b = t.sAdjCbb[cb[c]];
        out[x] = pixel(out[x], t.sAdjY[luma[x]], r, g, b);
        out[x + 1] = pixel(out[x + 1], t.sAdjY[luma[x + 1]], r, g, b);
    }
    if (x < width)
    {
        const int r = t.sAdjCrr[cr[c]], g = t.sAdjCbg[cb[c]] + t.sAdjCrg[cr[c]], b = t.sAdjCbb[cb[c]];
        out[x] = pixel(out[x], t.sAdjY[luma[x]], r, g, b);
    }
}

// The widest vectors the conversion takes, in bytes (0: the tables alone).
std::atomic<int> s_VectorLimit{32};

int VectorBytes()
{
#ifdef TAVLO_VIDEO_AVX2
    static const bool s_HasAvx2 = __builtin_cpu_supports("avx2");
    const int widest = s_HasAvx2 ? 32 : 16;
#elif defined(__SSE2__)
    const int widest = 16;
#else
    const int widest = 0;
#endif
    return std::min(widest, s_VectorLimit.load(std::memory_order_relaxed));
}

// Live video textures, first awakened first. Not owned.
std::vector<BaseVideoTexture*>& VideoList()
{
    static std::vector<BaseVideoTexture*> s_List;
    return s_List;
}

constexpr int kVideoFilterMode = 1;
constexpr int kVideoWrapMode = 1;
constexpr int kVideoAniso = 1;
constexpr int kVideoShadowSamplingMode = 2;
} // namespace

int SetYuvToRgbVectorLimit(int bytes)
{
    return s_VectorLimit.exchange(bytes, std::memory_order_relaxed);
}

const VideoYuvTables& GenerateLookupTables()
{
    static const VideoYuvTables s_Tables = MakeTables();
    return s_Tables;
}

BaseVideoTexture::BaseVideoTexture(MemLabelIdentifier label, ObjectCreationMode mode) : Texture(label, mode)
{
    m_TexelSizeX = m_TexelSizeY = 1.0f / 16.0f;
}

BaseVideoTexture::~BaseVideoTexture()
{
    ReleaseVideoMemory();
}

int BaseVideoTexture::UploadColorSpace() const
{
    return GetActiveColorSpace() == 1 ? m_ColorSpace : 0;
}

void BaseVideoTexture::SetSamplingState()
{
    GfxDevice* device = GetUncheckedGfxDevice();
    if (device == nullptr)
        return;
    device->SetTextureParams(m_TexID, kTexDim2D, kVideoFilterMode, kVideoWrapMode, kVideoAniso, 0.0f, false,
                             UploadColorSpace(), kVideoShadowSamplingMode);
}

void BaseVideoTexture::InitVideoMemory(int width, int height)
{
    if (width < 0 || height < 0)
    {
        ErrorString("integer overflow in multiplication");
        return;
    }
    if (height == INT_MAX)
    {
        ErrorString("integer overflow in addition");
        return;
    }
    const uint64_t pixels = uint64_t(width) * uint64_t(height + 1);
    if (pixels > UINT32_MAX || pixels > SIZE_MAX / 4)
    {
        ErrorString("integer overflow in multiplication");
        return;
    }
    const auto isPowerOfTwo = [](int v) { return v > 0 && (v & (v - 1)) == 0; };
    if ((!isPowerOfTwo(width) || !isPowerOfTwo(height)) && !IsNPOTTextureAllowed(false))
        TAVLO_LOG_WITH_MODE("Warning! Video texture requires non-power-of-two-textures support in hardware.",
                            kLogModeWarning | kLogModeDontExtractStacktrace);
    m_DataWidth = width;
    m_DataHeight = height;
    m_TexelSizeX = width > 0 ? 1.0f / float(width) : 1.0f;
    m_TexelSizeY = height > 0 ? 1.0f / float(height) : 1.0f;
    if (m_IsReadable)
    {
        m_Allocation = static_cast<uint32_t*>(TAVLO_MALLOC_ALIGNED(kMemTexture, size_t(pixels) * 4, 16));
        if (m_Allocation == nullptr)
        {
            ErrorString("Could not allocate the video texture's buffer");
            return;
        }
        m_ImageBuffer = m_Allocation + width;
        std::fill_n(m_ImageBuffer, size_t(width) * size_t(height), 255u);
        UploadGfxTextureBuffer(m_ImageBuffer);
        m_DidUpdateThisFrame = true;
    }
    SetSamplingState();
}

void BaseVideoTexture::ReleaseVideoMemory()
{
    if (m_Allocation != nullptr)
        TAVLO_FREE(kMemTexture, m_Allocation);
    m_Allocation = nullptr;
    m_ImageBuffer = nullptr;
}

void BaseVideoTexture::UploadGfxTextureBuffer(const uint32_t* pixels)
{
    // Without a device (a process that draws nothing) the buffer is all there is.
    GfxDevice* device = GetUncheckedGfxDevice();
    if (device == nullptr)
        return;
    device->DeleteTexture(m_TexID);
    const int bytes = m_DataWidth * m_DataHeight * 4;
    device->UploadTexture2D(m_TexID, kTexDim2D, reinterpret_cast<const uint8_t*>(pixels), bytes, m_DataWidth,
                            m_DataHeight, GetBufferTextureFormat(), 1, 0, 0, UploadColorSpace());
    if (FindTextureByID(m_TexID) == nullptr)
        AddToTextureIDMap(m_TexID, this);
}

void BaseVideoTexture::CreateGfxTextureAndUploadData()
{
    if (m_IsReadable && m_ImageBuffer != nullptr)
    {
        UploadGfxTextureBuffer(m_ImageBuffer);
        m_DidUpdateThisFrame = true;
    }
    SetSamplingState();
}

void BaseVideoTexture::UploadTextureData()
{
    if (m_ImageBuffer == nullptr)
    {
        m_DidUpdateThisFrame = !m_IsReadable;
        return;
    }
    if (GfxDevice* device = GetUncheckedGfxDevice())
        device->UploadTextureSubData2D(m_TexID, reinterpret_cast<const uint8_t*>(m_ImageBuffer),
                                       m_DataWidth * m_DataHeight * 4, 0, 0, 0, m_DataWidth, m_DataHeight,
                                       GetBufferTextureFormat(), UploadColorSpace());
    ++m_UploadCount;
    m_DidUpdateThisFrame = true;
}

void BaseVideoTexture::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Super::AwakeFromLoad(mode);
    std::vector<BaseVideoTexture*>& list = VideoList();
    if (std::find(list.begin(), list.end(), this) == list.end())
        list.push_back(this);
    GenerateLookupTables();
}

void BaseVideoTexture::MainThreadCleanup()
{
    if (GfxDevice* device = GetUncheckedGfxDevice())
        device->DeleteTexture(m_TexID);
    std::vector<BaseVideoTexture*>& list = VideoList();
    const auto found = std::find(list.begin(), list.end(), this);
    if (found != list.end())
        list.erase(found);
    Super::MainThreadCleanup();
}

void BaseVideoTexture::YuvToRgb(const YuvFrame& frame)
{
    if (frame.u == nullptr || frame.height <= 0 || m_ImageBuffer == nullptr)
        return;
    // The rows go bottom-up from the picture's height: a picture larger than the buffer would
    // write past it.
    if (frame.width > m_DataWidth || frame.height > m_DataHeight || frame.width < 0)
    {
        if (!m_OversizedFrameLogged)
            ErrorString("A video frame larger than its texture's buffer was dropped");
        m_OversizedFrameLogged = true;
        return;
    }
    const VideoYuvTables& t = GenerateLookupTables();
    const int rowPixels = m_DataWidth;
    const int width = frame.width, height = frame.height;
    // Signed offsets: a decoder may hand its planes bottom-up with negative strides.
    const ptrdiff_t lumaBase = ptrdiff_t(frame.offset_y) * frame.y_stride + frame.offset_x;
    const ptrdiff_t chromaBase = ptrdiff_t(frame.offset_y / 2) * frame.uv_stride + frame.offset_x / 2;
    [[maybe_unused]] const int vectors = VectorBytes();
    for (int y = 0; y < height; y += 2)
    {
        const uint8_t* luma = frame.y + lumaBase + ptrdiff_t(y) * frame.y_stride;
        const ptrdiff_t c = chromaBase + ptrdiff_t(y / 2) * frame.uv_stride;
        // Row height - 1 - y, and the one below it for the pair's second row.
        const bool second = y + 1 < height;
        uint32_t* const out[2] = {m_ImageBuffer + ptrdiff_t(height - 1 - y) * rowPixels,
                                  second ? m_ImageBuffer + ptrdiff_t(height - 2 - y) * rowPixels : nullptr};
        const uint8_t* const rows[2] = {luma, second ? luma + frame.y_stride : nullptr};
        int done = 0;
#ifdef __SSE2__
        if (frame.uv_step == 1 && vectors >= 16)
        {
#ifdef TAVLO_VIDEO_AVX2
            if (vectors >= 32)
                done = ConvertPlanarRows32(out, rows, frame.u + c, frame.v + c, width);
#endif
            done = ConvertPlanarRows16(out, rows, frame.u + c, frame.v + c, width, done);
        }
#endif
        for (int row = 0; row < (second ? 2 : 1); ++row)
            ConvertPlanarRow(t, out[row], rows[row], frame.u + c, frame.v + c, frame.uv_step, width, done);
    }
}

void BaseVideoTexture::YUYVToRGBA(const uint16_t* pixels, int stride)
{
    if (m_ImageBuffer == nullptr || m_DataHeight <= 0 || m_DataWidth < 2)
        return;
    const VideoYuvTables& t = GenerateLookupTables();
    const int width = m_DataWidth;
    for (int row = 0; row < m_DataHeight; ++row)
    {
        const uint8_t* in = reinterpret_cast<const uint8_t*>(pixels + size_t(row) * size_t(stride));
        uint8_t* out = reinterpret_cast<uint8_t*>(m_ImageBuffer + size_t(m_DataHeight - 1 - row) * size_t(width));
        for (int x = 0; x + 1 < width; x += 2)
        {
            const uint8_t* quad = in + 2 * x;
            out[4 * x] = 255;
            WriteRgb(t, out + 4 * x, quad[0], quad[1], quad[3]);
            out[4 * x + 4] = 255;
            WriteRgb(t, out + 4 * x + 4, quad[2], quad[1], quad[3]);
        }
    }
}

void BaseVideoTexture::UpdateVideoTextures()
{
    std::vector<BaseVideoTexture*>& list = VideoList();
    // Indexed: an update may list another texture, which is then visited in this pass.
    for (size_t i = 0; i < list.size(); ++i)
    {
        BaseVideoTexture* texture = list[i];
        texture->m_DidUpdateThisFrame = false;
        if (texture->IsPlaying())
            texture->Update();
    }
}

void BaseVideoTexture::PauseVideoTextures()
{
    for (size_t i = 0; i < VideoList().size(); ++i)
        VideoList()[i]->Pause();
}

void BaseVideoTexture::StopVideoTextures()
{
    for (size_t i = 0; i < VideoList().size(); ++i)
    {
        BaseVideoTexture* texture = VideoList()[i];
        texture->Stop();
        texture->UnloadFromGfxDevice(false);
        texture->UploadToGfxDevice();
    }
}

void BaseVideoTexture::SuspendVideoTextures()
{
    for (size_t i = 0; i < VideoList().size(); ++i)
        VideoList()[i]->Suspend();
}

void BaseVideoTexture::ResumeVideoTextures()
{
    for (size_t i = 0; i < VideoList().size(); ++i)
        VideoList()[i]->Resume();
}

size_t BaseVideoTexture::GetVideoTextureCount()
{
    return VideoList().size();
}
