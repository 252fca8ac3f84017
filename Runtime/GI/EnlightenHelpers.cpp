/*
 * Translates between engine and kit representations, looks up engine objects by identifier and
 * makes blank textures. The typed lookups share one exact-type test, so a caller can use a
 * non-null result without checking its class again. The conversions work on values alone and keep
 * no state, apart from the random colour, which advances the generator passed in.
 */
#include "Runtime/GI/EnlightenHelpers.h"

#include <cstring>

#include "Runtime/Core/Math/Random/rand.h"
#include "Runtime/Lighting/Light.h"
#include "Runtime/Lighting/LightProbeGroup.h"
#include "Runtime/Objects/BaseObject.h"
#include "Runtime/Renderers/MeshRenderer.h"
#include "Runtime/Terrain/Terrain.h"
#include "Runtime/Textures/Texture.h"

namespace
{
template<class T>
T* ExactlyOf(Object* object)
{
    // Comparing the types for equality keeps subclasses out and makes the static_cast valid. The
    // null test comes first because GetType is called on the object.
    return object != nullptr && object->GetType() == TypeOf<T>() ? static_cast<T*>(object) : nullptr;
}
} // namespace

Object* GetObjectFromInstanceId(int instanceID)
{
    return Object::IDToPointer(instanceID);
}

MeshRenderer* GetRendererFromInstanceId(int instanceID)
{
    return ExactlyOf<MeshRenderer>(Object::IDToPointer(instanceID));
}

Terrain* GetTerrainFromInstanceId(int instanceID)
{
    return ExactlyOf<Terrain>(Object::IDToPointer(instanceID));
}

Light* GetLightFromInstanceId(int instanceID)
{
    return ExactlyOf<Light>(Object::IDToPointer(instanceID));
}

LightProbeGroup* GetLightProbeGroupFromInstanceId(int instanceID)
{
    return ExactlyOf<LightProbeGroup>(Object::IDToPointer(instanceID));
}

MeshRenderer* GetRendererFromObject(Object* object)
{
    return ExactlyOf<MeshRenderer>(object);
}

Mesh* GetMeshFromObject(const Object* object)
{
    const MeshRenderer* renderer = ExactlyOf<MeshRenderer>(const_cast<Object*>(object));
    return renderer != nullptr ? renderer->GetCachedMesh() : nullptr;
}

Geo::v128 Vector3fToV128(const Vector3f& vector, float w)
{
    Geo::v128 result;
    result.x = vector.x;
    result.y = vector.y;
    result.z = vector.z;
    result.w = w;
    return result;
}

Vector3f V128ToVector3f(const Geo::v128& vector)
{
    return Vector3f(vector.x, vector.y, vector.z);
}

Vector4f V128ToVector4f(const Geo::v128& vector)
{
    return Vector4f(vector.x, vector.y, vector.z, vector.w);
}

Matrix4x4f EnlightenToTavloMatrix(const Geo::Matrix& matrix)
{
    // The copy below takes raw bytes, so a kit matrix of another size has to stop the build rather
    // than be read past its end or cut short.
    static_assert(sizeof(Geo::Matrix) == sizeof(float) * 16, "the kit's matrix is 16 packed floats");
    Matrix4x4f result;
    std::memcpy(result.m_Data, &matrix, sizeof(result.m_Data));
    return result;
}

ColorRGBAf GenerateMixedColor(const ColorRGBA32& color, const ColorRGBAf& mix)
{
    // Dividing by 255 brings the byte channel to the scale of mix: a byte of 255 with a mix of 0.5
    // gives (1 + 0.5) * 0.5 = 0.75.
    return ColorRGBAf((color.r / 255.0f + mix.r) * 0.5f, (color.g / 255.0f + mix.g) * 0.5f,
                      (color.b / 255.0f + mix.b) * 0.5f, 1.0f);
}

ColorRGBAf GenerateRandomColor(Rand& rand, const ColorRGBAf* mix)
{
    ColorRGBAf color;
    color.r = rand.GetFloat();
    color.g = rand.GetFloat();
    color.b = rand.GetFloat();
    if (mix != nullptr)
    {
        color.r = (color.r + mix->r) * 0.5f;
        color.g = (color.g + mix->g) * 0.5f;
        color.b = (color.b + mix->b) * 0.5f;
    }
    color.a = 1.0f;
    return color;
}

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
    // Sign and magnitude are stored apart: 5 stays 5, while -5 becomes 0xFFFFFFFF00000005 and not
    // its sign-extended form. The subtraction is unsigned because negating the smallest int would
    // overflow.
    const uint32_t magnitude = instanceID < 0 ? uint32_t(0) - uint32_t(instanceID) : uint32_t(instanceID);
    const uint64_t high = instanceID < 0 ? 0xFFFFFFFF00000000ULL : 0;
    return Geo::GeoGuid::Create(0, high | magnitude);
}

int GuidToInstanceId(const Geo::GeoGuid& guid)
{
    const uint32_t low = uint32_t(guid.B);
    // A word of 2^32 or more counts as negative: 0xFFFFFFFF00000005 has the low half 5 and yields
    // -5. Word 0 of the guid is not looked at.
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
        // The texture object already exists at this point, so it is destroyed before null is
        // returned; the caller would have no pointer left to free it with.
        DestroySingleObject(texture);
        return nullptr;
    }
    texture->SetName(name);
    const bool rgbm = type == 2 || type == kGITextureTypeIrradiance;
    texture->SetUsageMode(rgbm ? 2 : 0);
    texture->SetStoredColorSpace(rgbm ? 0 : 1);
    texture->UnshareTextureData();
    // The clear comes before the image data update so that the update works on zeros. Without a
    // pixel pointer the clear is skipped and the texture is still returned.
    if (uint8_t* pixels = texture->GetRawImageData())
        memset(pixels, 0, texture->GetRawImageDataSize());
    texture->UpdateImageDataDontTouchMipmap();
    // The other kinds, irradiance and directionality among them, keep the filter mode the texture
    // already has.
    if (type == 0 || type == 1 || type == 2 || type == 7)
        texture->SetFilterMode(0);
    return texture;
}
