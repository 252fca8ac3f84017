// Encoded images as scripts and downloads hand them to textures: the input is PNG or JPEG bytes
// (or anything else, which gives the error image), decoded into a texture as loading an image does,
// without compression, compressed, or compressed with dithering (the first byte picks), then
// uploaded to a null graphics device. Seeds are the engine's own encodings of small images.
#include <vector>

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Objects/BaseObject.h"
#include "Runtime/Textures/ImageConversion.h"
#include "Runtime/Textures/ImageLoading.h"
#include "Runtime/Textures/Texture.h"
#include "Tests/Fuzz/FuzzSupport.h"

namespace
{
void WriteSeeds(const std::string& folder)
{
    fuzz::StartRuntime();
    struct Size
    {
        unsigned width, height;
    };
    for (const Size size : {Size{1, 1}, Size{5, 3}, Size{16, 9}})
    {
        std::vector<uint8_t> rgba(size_t(size.width) * size.height * 4);
        for (size_t i = 0; i < rgba.size(); ++i)
            rgba[i] = uint8_t(i * 37 + 11);
        std::vector<uint8_t> rgb(size_t(size.width) * size.height * 3);
        for (size_t i = 0; i < rgb.size(); ++i)
            rgb[i] = uint8_t(i * 53 + 7);
        const std::string name = std::to_string(size.width) + "x" + std::to_string(size.height);
        dynamic_array<uint8_t> png(kMemTempAlloc);
        if (ConvertBufferToPNGBuffer(rgba.data(), size.width, size.height, size.width * 4, kTexFormatRGBA32, &png,
                                     &WriteToBufferFunc))
        {
            for (uint8_t compression = 0; compression < 3; ++compression)
            {
                fuzz::Bytes seed{compression};
                seed.insert(seed.end(), png.begin(), png.end());
                fuzz::WriteSeed(folder, "png-rgba-" + name + "-" + std::to_string(compression), seed);
            }
        }
        png.clear();
        if (ConvertBufferToPNGBuffer(rgb.data(), size.width, size.height, size.width * 3, kTexFormatRGB24, &png,
                                     &WriteToBufferFunc))
        {
            fuzz::Bytes seed{0};
            seed.insert(seed.end(), png.begin(), png.end());
            fuzz::WriteSeed(folder, "png-rgb-" + name, seed);
        }
        dynamic_array<uint8_t> jpg(kMemTempAlloc);
        if (ConvertBufferToJPGBuffer(rgb.data(), size.width, size.height, size.width * 3, 75, &jpg, &WriteToBufferFunc))
        {
            for (uint8_t compression = 0; compression < 2; ++compression)
            {
                fuzz::Bytes seed{compression};
                seed.insert(seed.end(), jpg.begin(), jpg.end());
                fuzz::WriteSeed(folder, "jpg-" + name + "-" + std::to_string(compression), seed);
            }
        }
    }
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    fuzz::HandleSeedWriting(*argc, *argv, &WriteSeeds);
    fuzz::StartRuntimeWithNullGraphics();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::Input input(data, size);
    const LoadImageCompression compression = LoadImageCompression(input.Byte() % 3);
    Texture2D* texture =
        static_cast<Texture2D*>(Object::Produce(TypeOf<Texture2D>(), 0, kMemBaseObject, kCreateObjectDefault));
    LoadMemoryBufferIntoTexture(*texture, input.Cursor(), input.Remaining(), compression, false);
    DestroySingleObject(texture);
    return 0;
}
