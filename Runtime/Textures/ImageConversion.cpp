/*
 * Encodes images to PNG or JPEG through libpng and libjpeg. An image call picks the pixel format,
 * EncodeImage converts the pixels if needed, and a buffer-level encoder feeds rows to the library
 * from the last to the first. Compressed bytes leave through an ImageOutputFunc, for image calls
 * WriteToBufferFunc, which appends to the caller's array. Library errors come back by longjmp to a
 * setjmp and end as a false result once the library state is released.
 */
#include "Runtime/Textures/ImageConversion.h"

#include <csetjmp>
#include <cstdio>
#include <jpeglib.h>
#include <png.h>
#include <sys/stat.h>

#include "Runtime/Core/Memory/MemoryMacros.h"
#include "Runtime/Persistence/FileSystem/FileUtilities.h"
#include "Runtime/Textures/Image.h"

namespace
{
// png_create_write_struct compares this with the linked library's version and returns null if the
// two are incompatible.
const char kLibpngVersion[] = "1.6.10";

struct OutputTarget
{
    void* user;
    ImageOutputFunc output;
};

// libpng requires that this does not return. It jumps to the setjmp in ConvertBufferToPNGBuffer
// and drops the message.
void PngErrorFunc(png_structp png, png_const_charp)
{
    png_longjmp(png, 1);
}

// An empty function rather than null, because null would select libpng's default, which prints.
void PngWarningFunc(png_structp, png_const_charp)
{
}

void PngWriteToMemoryFunc(png_structp png, png_bytep bytes, png_size_t count)
{
    const OutputTarget* target = static_cast<const OutputTarget*>(png_get_io_ptr(png));
    target->output(target->user, bytes, count);
}

// Nothing is held back between writes. Null here would select libpng's default flush, which takes
// the io pointer for a FILE.
void PngWriteFlushFunc(png_structp)
{
}

// The destination manager: one buffer handed on whole whenever the library fills it.
struct JpgDestination
{
    // Must stay the first member: info->dest points at it and the callbacks cast that pointer back
    // to the whole struct.
    jpeg_destination_mgr manager;
    OutputTarget target;
    JOCTET* buffer;
    size_t fullBuffers; // counted when there is no callback
};

void DstInitDestination(j_compress_ptr info)
{
    JpgDestination* destination = reinterpret_cast<JpgDestination*>(info->dest);
    destination->manager.next_output_byte = destination->buffer;
    destination->manager.free_in_buffer = kJPGOutputBufferSize;
}

// libjpeg calls this when the buffer is full, and the whole buffer counts as output whatever the
// manager's fields say. The fields are then reset for the next piece; returning FALSE would
// suspend the compressor instead.
boolean EmptyOutputBuffer(j_compress_ptr info)
{
    JpgDestination* destination = reinterpret_cast<JpgDestination*>(info->dest);
    if (destination->target.output != nullptr)
        destination->target.output(destination->target.user, destination->buffer, kJPGOutputBufferSize);
    else
        ++destination->fullBuffers;
    DstInitDestination(info);
    return TRUE;
}

void TermDestination(j_compress_ptr)
{
}

void jpeg_memory_dest(j_compress_ptr info, JpgDestination& destination)
{
    destination.manager.init_destination = DstInitDestination;
    destination.manager.empty_output_buffer = EmptyOutputBuffer;
    destination.manager.term_destination = TermDestination;
    info->dest = &destination.manager;
}

struct JpgErrorManager
{
    // First for the same reason: JpgErrorExit casts info->err back to reach jump.
    jpeg_error_mgr manager;
    jmp_buf jump;
};

// Returns into the encoder instead of ending the process, after the library's own message.
void JpgErrorExit(j_common_ptr info)
{
    (*info->err->output_message)(info);
    longjmp(reinterpret_cast<JpgErrorManager*>(info->err)->jump, 1);
}

// Kept apart from its caller so that nothing with a destructor lives across setjmp; the library
// state and the buffer belong to the caller, which releases them on either outcome.
bool CompressJpg(jpeg_compress_struct& info, JpgErrorManager& errors, JpgDestination& destination, const uint8_t* data,
                 unsigned width, unsigned height, unsigned rowBytes, int quality)
{
    if (setjmp(errors.jump))
        return false;
    // Creation clears the struct except for a few fields such as err, so the destination is
    // attached afterwards. A version or size mismatch is reported through the error handler, which
    // is why setjmp comes first.
    jpeg_CreateCompress(&info, 62, sizeof(jpeg_compress_struct));
    jpeg_memory_dest(&info, destination);
    info.image_width = width;
    info.image_height = height;
    info.input_components = 3;
    info.in_color_space = JCS_RGB;
    // Needs in_color_space to be set already and resets the quality, so it stands between those
    // two steps.
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, quality, FALSE);
    jpeg_start_compress(&info, TRUE);
    while (info.next_scanline < info.image_height)
    {
        // Rows are stored bottom first: with height 4, scanline 0 reads row 3 and scanline 3 reads
        // row 0. jpeg_write_scanlines advances next_scanline.
        JSAMPROW row = const_cast<JSAMPROW>(data + size_t(height - 1 - info.next_scanline) * rowBytes);
        jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    return true;
}

bool EncodeImage(const ImageReference& image, TextureFormat format, dynamic_array<uint8_t>& buffer, bool jpg,
                 int quality)
{
    if (image.GetImageData() == nullptr)
        return false;
    const ImageReference* source = &image;
    Image converted;
    if (image.GetFormat() != format)
    {
        converted.SetImage(image.GetWidth(), image.GetHeight(), format, true);
        if (converted.IsEmpty())
            return false;
        converted.BlitImage(image, ImageReference::kBlitModeCopy);
        source = &converted;
    }
    const size_t before = buffer.size();
    if (buffer.capacity() < 4096)
        buffer.reserve(4096);
    const unsigned width = unsigned(source->GetWidth()), height = unsigned(source->GetHeight());
    const unsigned rowBytes = unsigned(source->GetRowBytes());
    const bool ok = jpg ? ConvertBufferToJPGBuffer(source->GetImageData(), width, height, rowBytes, quality, &buffer,
                                                   WriteToBufferFunc)
                        : ConvertBufferToPNGBuffer(source->GetImageData(), width, height, rowBytes, format, &buffer,
                                                   WriteToBufferFunc);
    // buffer may arrive with content, so success means growth: 100 bytes before and 100 after
    // gives false.
    return ok && buffer.size() > before;
}
} // namespace

void WriteToBufferFunc(void* user, const uint8_t* bytes, size_t count)
{
    dynamic_array<uint8_t>& buffer = *static_cast<dynamic_array<uint8_t>*>(user);
    const size_t size = buffer.size();
    if (buffer.capacity() < size + count)
    {
        // Grows by at least half: with capacity 4096, size 4000 and 200 new bytes it reserves
        // 6144, while 5000 new bytes reserve the exact 9000.
        const size_t grown = buffer.capacity() + buffer.capacity() / 2;
        if (!buffer.reserve(size + count > grown ? size + count : grown))
            return;
    }
    if (buffer.resize_uninitialized(size + count))
        memcpy(buffer.data() + size, bytes, count);
}

bool ConvertBufferToPNGBuffer(const uint8_t* data, unsigned width, unsigned height, unsigned rowBytes,
                              TextureFormat format, void* user, ImageOutputFunc output)
{
    png_structp png = png_create_write_struct(kLibpngVersion, nullptr, PngErrorFunc, PngWarningFunc);
    if (png == nullptr)
        return false;
    png_infop info = png_create_info_struct(png);
    if (info == nullptr)
    {
        png_destroy_write_struct(&png, nullptr);
        return false;
    }
    OutputTarget target = {user, output};
    // png, info and target are set before this point and not changed between it and a jump, so
    // they still hold their values when an error returns here.
    if (setjmp(png_jmpbuf(png)))
    {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_set_write_fn(png, &target, PngWriteToMemoryFunc, PngWriteFlushFunc);
    png_set_compression_level(png, kPNGCompressionLevel);
    png_set_IHDR(png, info, width, height, 8, format == kTexFormatRGB24 ? PNG_COLOR_TYPE_RGB : PNG_COLOR_TYPE_RGBA,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    // The test comes before the decrement takes effect, which lets an unsigned counter reach row
    // 0: height 3 writes rows 2, 1, 0.
    for (unsigned row = height; row-- > 0;)
        png_write_row(png, data + size_t(row) * rowBytes);
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return true;
}

bool ConvertBufferToJPGBuffer(const uint8_t* data, unsigned width, unsigned height, unsigned rowBytes, int quality,
                              void* user, ImageOutputFunc output)
{
    // Zeroed so that jpeg_destroy_compress finds no memory manager to free if creation fails
    // early.
    jpeg_compress_struct info = {};
    JpgErrorManager errors = {};
    info.err = jpeg_std_error(&errors.manager);
    errors.manager.error_exit = JpgErrorExit;
    JpgDestination destination = {};
    destination.target = {user, output};
    destination.buffer = static_cast<JOCTET*>(
        malloc_internal(kJPGOutputBufferSize, 16, kMemMallocFree, kAllocateOptionMayFail, __FILE__, __LINE__));
    if (destination.buffer == nullptr)
        return false;
    const bool ok = CompressJpg(info, errors, destination, data, width, height, rowBytes, quality);
    if (ok)
    {
        // What has gathered since the last full piece: 60000 bytes free means 5535 to send. This
        // is done only on success, though full pieces may already have gone out before an error.
        const size_t last = kJPGOutputBufferSize - destination.manager.free_in_buffer;
        if (last != 0 && output != nullptr)
            output(user, destination.buffer, last);
    }
    jpeg_destroy_compress(&info);
    TAVLO_FREE(kMemMallocFree, destination.buffer);
    return ok;
}

bool ConvertImageToPNGBuffer(const ImageReference& image, dynamic_array<uint8_t>& buffer)
{
    const TextureFormat format = HasAlphaTextureFormat(image.GetFormat()) ? kTexFormatRGBA32 : kTexFormatRGB24;
    return EncodeImage(image, format, buffer, false, 0);
}

bool ConvertImageToJPGBuffer(const ImageReference& image, dynamic_array<uint8_t>& buffer, int quality)
{
    return EncodeImage(image, kTexFormatRGB24, buffer, true, quality);
}

bool ConvertImageToPNGFile(const ImageReference& image, const std::string& path)
{
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    // The PNG is complete in memory before path is touched, so a failed encoding leaves a file
    // already there as it was.
    if (!ConvertImageToPNGBuffer(image, bytes))
        return false;
    if (WriteBytesToFile(bytes.data(), bytes.size(), path))
        return true;
    // A torn write is not left behind; only a regular file is ours to remove (a device node or a
    // pipe was never a PNG to begin with).
    struct stat info;
    if (stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode))
        std::remove(path.c_str());
    return false;
}
