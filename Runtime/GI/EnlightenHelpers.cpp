#include "Runtime/GI/EnlightenHelpers.h"

#include <cstring>

#include "Runtime/Objects/BaseObject.h"
#include "Runtime/Textures/Texture.h"

#include <cstring>

Hash128 GuidToHash128(const Geo::GeoGuid& guid)
{
    Hash128 hash;
    std::memcpy(&hash.hashData.bytes[0], &guid.A, 8);
    std::memcpy(&hash.hashData.bytes[8], &guid.B, 8);
    return hash;
}

Geo::GeoGuid Hash128ToGuid(const Hash128& hash)
{
    Geo::GeoGuid guid;
    std::memcpy(&guid.A, &hash.hashData.bytes[0], 8);
    std::memcpy(&guid.B, &hash.hashData.bytes[8], 8);
    return guid;
}

Geo::GeoGuid InstanceIdToGuid(int instanceID)
{
    const uint32_t magnitude = instanceID < 0 ? uint32_t(0) - uint32_t(instanceID) : uint32_t(instanceID);
    const uint64_t high = instanceID < 0 ? 0xFFFFFFFF00000000ULL : 0;
    return Geo::GeoGuid::Create(0, high | magnitude);
}

int GuidToInstanceId(const Geo::GeoGuid& guid)
{
    const uint32_t low = uint32_t(guid.B);
    if (guid.B < (uint64_t(1) << 32))
        return int(low);
    // Negating in unsigned arithmetic keeps the smallest identifier, whose magnitude is 2^31.
    return int(uint32_t(0) - low);
}

Texture2D* BuildSystemTexture(int width, int height, GITextureType type, const char* name)
{
    auto* texture =
        static_cast<Texture2D*>(Object::Produce(TypeOf<Texture2D>(), 0, kMemBaseObject, kCreateObjectDefault));
    if (texture == nullptr)
        return nullptr;
    texture->Reset();
    texture->AwakeFromLoad(4); // as made by code, not loaded
    texture->SetHideFlags(61);
    if (!texture->InitTexture(width, height, kTexFormatRGBA32, 0, 1, -1, 0))
    {
        DestroySingleObject(texture);
        return nullptr;
    }
    texture->SetName(name);
    const bool rgbm = type == 2 || type == kGITextureTypeIrradiance;
    texture->SetUsageMode(rgbm ? 2 : 0);
    texture->SetStoredColorSpace(rgbm ? 0 : 1);
    texture->UnshareTextureData();
    if (uint8_t* pixels = texture->GetRawImageData())
        memset(pixels, 0, texture->GetRawImageDataSize());
    texture->UpdateImageDataDontTouchMipmap();
    if (type == 0 || type == 1 || type == 2 || type == 7)
        texture->SetFilterMode(0);
    return texture;
}
