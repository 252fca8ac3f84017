/*
 * Decodes a JPEG with libjpeg, pulling its bytes through the caller's read callback. Initialising
 * reads the header and sets the size; decoding then writes rows straight into the destination and
 * ends by releasing the library state, so another decode needs another initialisation. Library
 * errors arrive as long jumps, so each of these two steps sets its own jump target before the
 * library calls that can fail.
 */
#include "Runtime/Textures/JpegDecoder.h"

#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <jpeglib.h>
#include <new>

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Memory/MemoryMacros.h"

// The error handler casts the library's pointer to manager back to this struct, so manager must
// stay the first member.
struct JpegDecoderErrorManager
{
    jpeg_error_mgr manager;
    jmp_buf jump;
};

namespace
{
// The source manager and its buffer, in one block from the library's permanent pool. The buffer
// has room for the end-of-image marker appended after a short read of a full buffer's worth.
struct JpegSourceManager
{
    // Must stay first, because FillInputBuffer casts info->src back to the whole block.
    jpeg_source_mgr manager;
    ImageDecoder::UserContext context;
    JOCTET buffer[JpegDecoder::kSourceBufferSize];
};

// The library expects this not to return. The jump goes to the setjmp that ran last, whose
// function must still be active.
void JpegErrorExit(j_common_ptr info)
{
    (*info->err->output_message)(info);
    longjmp(reinterpret_cast<JpegDecoderErrorManager*>(info->err)->jump, 1);
}

void InitSource(j_decompress_ptr)
{
}

void TermSource(j_decompress_ptr)
{
}

boolean FillInputBuffer(j_decompress_ptr info)
{
    JpegSourceManager* source = reinterpret_cast<JpegSourceManager*>(info->src);
    source->manager.next_input_byte = source->buffer;
    source->manager.bytes_in_buffer = JpegDecoder::FillSourceBuffer(source->context, source->buffer);
    return TRUE;
}

void SkipInputData(j_decompress_ptr info, long count)
{
    if (count <= 0)
        return;
    jpeg_source_mgr* source = info->src;
    size_t left = size_t(count);
    // A refill brings marker bytes even when the data has ended, so the loop still finishes.
    // Skipping 100 with 30 buffered leaves 70 to take from the refills.
    while (left > source->bytes_in_buffer)
    {
        left -= source->bytes_in_buffer;
        FillInputBuffer(info);
    }
    source->next_input_byte += left;
    source->bytes_in_buffer -= left;
}

void jpeg_user_src(j_decompress_ptr info, const ImageDecoder::UserContext& context)
{
    JpegSourceManager* source = static_cast<JpegSourceManager*>(
        (*info->mem->alloc_small)(reinterpret_cast<j_common_ptr>(info), JPOOL_PERMANENT, sizeof(JpegSourceManager)));
    source->context = context;
    source->manager.init_source = InitSource;
    source->manager.fill_input_buffer = FillInputBuffer;
    source->manager.skip_input_data = SkipInputData;
    source->manager.resync_to_restart = jpeg_resync_to_restart;
    source->manager.term_source = TermSource;
    info->src = &source->manager;
    FillInputBuffer(info);
}
} // namespace

// A read shorter than asked counts as the end, so the callback must fill the buffer while data
// remains. A final read of 10 bytes returns 12; with no callback the marker comes alone.
size_t JpegDecoder::FillSourceBuffer(const UserContext& context, uint8_t* buffer)
{
    size_t count = context.m_Read != nullptr ? context.m_Read(context.m_UserData, buffer, kInputBufferSize) : 0;
    if (count > kInputBufferSize)
        count = 0;
    if (count < kInputBufferSize)
    {
        // The data ended: an end-of-image marker lets the library finish what it has.
        buffer[count] = 0xFF;
        buffer[count + 1] = JPEG_EOI;
        count += 2;
    }
    return count;
}

JpegDecoder::~JpegDecoder()
{
    Cleanup();
}

void JpegDecoder::Cleanup()
{
    if (m_Decompress != nullptr)
    {
        // This also frees the pool holding the source manager. It comes before the error manager
        // is freed, since err points into that. On a zeroed struct that was never created it does
        // nothing.
        jpeg_destroy_decompress(m_Decompress);
        TAVLO_FREE(kMemNewDelete, m_Decompress);
    }
    if (m_ErrorManager != nullptr)
        TAVLO_FREE(kMemNewDelete, m_ErrorManager);
    m_Decompress = nullptr;
    m_ErrorManager = nullptr;
}

// libjpeg returns from errors by a long jump into the setjmp below: only plain values live in these
// frames, and every member they touch is a plain pointer or number.
void JpegDecoder::InitDecoder()
{
    Cleanup();
    m_Error = false;
    m_Width = m_Height = 0;
    m_Decompress = static_cast<jpeg_decompress_struct*>(TAVLO_CALLOC(kMemNewDelete, 1, sizeof(jpeg_decompress_struct)));
    m_ErrorManager =
        static_cast<JpegDecoderErrorManager*>(TAVLO_CALLOC(kMemNewDelete, 1, sizeof(JpegDecoderErrorManager)));
    if (m_Decompress == nullptr || m_ErrorManager == nullptr)
        return Fail();
    m_Decompress->err = jpeg_std_error(&m_ErrorManager->manager);
    // Replaces the default handler, which ends the process; jpeg_std_error must run first because
    // it fills in the handlers.
    m_ErrorManager->manager.error_exit = JpegErrorExit;
    if (setjmp(m_ErrorManager->jump))
        return Fail();
    jpeg_CreateDecompress(m_Decompress, 62, sizeof(jpeg_decompress_struct));
    jpeg_user_src(m_Decompress, m_Context);
    if (jpeg_read_header(m_Decompress, TRUE) != JPEG_HEADER_OK || m_Decompress->image_height == 0)
        return Fail();
    if (!IsDecodableSize(m_Decompress->image_width, m_Decompress->image_height))
    {
        printf_console("JPEG error: image size out of range\n");
        return Fail();
    }
    m_Width = m_Decompress->image_width;
    m_Height = m_Decompress->image_height;
}

void JpegDecoder::DecodePixelsImpl(uint8_t* destination, unsigned rowBytes, bool flipVertically, TextureFormat format)
{
    if (m_Error || m_Decompress == nullptr || destination == nullptr)
        return Fail();
    // The jump target set in InitDecoder ended with that call, so a new one is needed.
    if (setjmp(m_ErrorManager->jump))
        return Fail();
    unsigned pixelBytes = 4;
    // The output colour space has to be set after the header is read and before decompression
    // starts.
    switch (format)
    {
    case kTexFormatRGB24:
        m_Decompress->out_color_space = JCS_RGB;
        pixelBytes = 3;
        break;
    case kTexFormatBGR24:
        m_Decompress->out_color_space = JCS_EXT_BGR;
        pixelBytes = 3;
        break;
    case kTexFormatRGBA32:
        m_Decompress->out_color_space = JCS_EXT_RGBA;
        break;
    case kTexFormatARGB32:
        m_Decompress->out_color_space = JCS_EXT_ARGB;
        break;
    case kTexFormatBGRA32:
        m_Decompress->out_color_space = JCS_EXT_BGRA;
        break;
    default:
        return Fail();
    }
    // Rows may be padded but not short: 100 pixels of RGB24 need 300 bytes.
    if (rowBytes < m_Width * pixelBytes || !jpeg_start_decompress(m_Decompress))
        return Fail();
    // The output size is the header's: no scaling was asked for.
    if (m_Decompress->output_width != m_Width || m_Decompress->output_height != m_Height ||
        unsigned(m_Decompress->output_components) != pixelBytes)
        return Fail();
    while (m_Decompress->output_scanline < m_Decompress->output_height)
    {
        const unsigned line = m_Decompress->output_scanline;
        JSAMPROW row = destination + size_t(flipVertically ? m_Height - 1 - line : line) * rowBytes;
        jpeg_read_scanlines(m_Decompress, &row, 1);
    }
    jpeg_finish_decompress(m_Decompress);
    Cleanup();
}
