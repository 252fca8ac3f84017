#pragma once
// A typed store of shader property values keyed by property name: floats, vectors, matrices,
// textures (with their "_ST", "_TexelSize" and "_HDR" companion vectors), compute buffers, and
// arrays of floats, vectors and matrices. Properties lie grouped by type, each described by one
// 32-bit word (value offset, array length, gamma mark, companion mark), with all values in one
// flat buffer, so a sheet copies, hashes and travels to the render thread as three blocks.
//
// No lock: one thread writes a sheet at a time. Values of gamma-marked properties are stored in
// linear space while the player renders in linear space. Hashes are valid only right after
// ComputeHash.
#include <cstddef>
#include <cstdint>

#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/Core/Math/Vector2.h"
#include "Runtime/Core/Math/Vector4.h"
#include "Runtime/Core/Memory/MemoryMacros.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/PropertyNameSearch.h"
#include "Runtime/Textures/TextureDecodeValues.h"

class Texture;

namespace Lumivex
{
struct SerializedTextureProperty;

// The texture binding of a texture property and of the device's built-in textures.
struct TexEnv
{
    int32_t m_TextureID = 0;
    int32_t m_TexDim = kTexDimNone;
    int32_t m_RequiredTexDim = kTexDimAny;
    int32_t m_VRUsage = 0;
    int32_t m_DefaultName = -1;

    TexEnv() = default;
    // A declared texture: nothing bound yet, the declared dimension required, the declared
    // built-in texture standing in.
    explicit TexEnv(const SerializedTextureProperty& declaration);

    // Binds the texture; a dimension the property does not accept is reported and bound anyway.
    void SetTextureInfo(TextureID id, int dimension, int vrUsage, FastPropertyName name);
    // The device's binding record of this texture at a unit and sampler; with no texture bound,
    // the built-in default texture of the bound dimension (none for an unknown dimension).
    void PrepareData(int textureUnit, int samplerUnit, GfxTextureParam& out) const;
};
} // namespace Lumivex

class ShaderPropertySheet
{
public:
    using FastPropertyName = Lumivex::FastPropertyName;

    enum PropertyType
    {
        kFloat = 0,
        kVector = 1,
        kMatrix = 2,
        kTexture = 3,
        kBuffer = 4,
        kTypeCount = 5
    };
    enum SetFlags
    {
        kSetFlagNone = 0,
        kSetFlagGammaSpace = 1, // gives the property the gamma-space mark
        kSetFlagIsNew = 2       // the caller knows the name is new: no search
    };
    enum : uint32_t
    {
        kOffsetMask = 0xFFFFF,
        kArraySizeShift = 20,
        kArraySizeMask = 0x3FF,
        kGammaSpaceBit = 1u << 30,
        kCompanionBit = 1u << 31,
        kMaxValueBytes = 0xFFFFF,
        kMaxArraySize = 1023
    };

    struct TextureProperty
    {
        Lumivex::TexEnv texEnv;
        int32_t scaleOffsetValue = -1; // companion positions, counted from the vector run's start
        int32_t texelSizeValue = -1;
        int32_t hdrDecodeValue = -1;
    };
    static_assert(sizeof(TextureProperty) == 32, "a texture record is 32 bytes");

    template<class T>
    struct ArrayView
    {
        T* data = nullptr;
        int size = 0;
    };

    explicit ShaderPropertySheet(MemLabelIdentifier label = kMemShader) : m_Label(label) {}
    ShaderPropertySheet(MemLabelIdentifier label, const ShaderPropertySheet& source);
    virtual ~ShaderPropertySheet();
    ShaderPropertySheet(const ShaderPropertySheet&) = delete;
    ShaderPropertySheet& operator=(const ShaderPropertySheet&) = delete;

    virtual bool IsDirty() const { return false; }

    void CopyFrom(const ShaderPropertySheet& source);
    void Clear(bool keepMemory);
    void ReservePropertyCount(size_t count);
    void ReserveValueBuffer(size_t bytes);

    int GetPropertyCount() const { return m_Runs[kTypeCount]; }
    int GetRunStart(int type) const { return m_Runs[type]; }
    FastPropertyName GetName(int position) const { return m_Names.data[position]; }
    uint32_t GetDescriptor(int position) const { return m_Descs.data[position]; }
    size_t GetValueBufferSize() const { return m_Values.size; }
    static uint32_t GetOffset(uint32_t desc) { return desc & kOffsetMask; }
    static int GetArraySize(uint32_t desc) { return int((desc >> kArraySizeShift) & kArraySizeMask); }

    bool HasProperty(FastPropertyName name) const
    {
        return Lumivex::FindPropertyNameInRange(m_Names.data, 0, m_Runs[kTypeCount], name) >= 0;
    }
    // The position of the property of that type, or -1.
    int FindProperty(FastPropertyName name, PropertyType type) const
    {
        return Lumivex::FindPropertyNameInRange(m_Names.data, m_Runs[type], m_Runs[type + 1], name);
    }

    // Adds a property at the end of its type's run; false (with an error) when the value buffer
    // would pass what a descriptor can address.
    bool AddNewPropertyUninitialized(FastPropertyName name, PropertyType type, uint32_t valueBytes, int arraySize,
                                     uint32_t descFlags, int& outPosition, uint32_t& outOffset);

    // The common case (a property already there, no gamma mark, no flags) is written inline.
    __attribute__((always_inline)) void SetFloat(FastPropertyName name, float value, uint32_t flags = kSetFlagNone)
    {
        const int position = flags == kSetFlagNone ? Lumivex::FindPropertyNameInRange(m_Names.data, m_Runs[kFloat],
                                                                                      m_Runs[kFloat + 1], name)
                                                   : -1;
        if (position < 0)
            SetFloatSearched(name, value, flags);
        else
            SetFloatAt(position, value);
    }
    // SetFloat with no flags, trying the position `hint` first (see FindPropertyNameFromHint).
    __attribute__((always_inline)) void SetFloatFromHint(FastPropertyName name, float value, uint16_t& hint)
    {
        const int position =
            Lumivex::FindPropertyNameFromHint(m_Names.data, m_Runs[kFloat], m_Runs[kFloat + 1], name, hint);
        if (position < 0)
            SetFloatSearched(name, value, kSetFlagNone);
        else
            SetFloatAt(position, value);
    }
    // The same set when the guess `hint` holds the name and the value is stored as given: false,
    // with nothing written, otherwise.
    __attribute__((always_inline)) bool SetPlainFloatAtHint(FastPropertyName name, float value, uint16_t hint)
    {
        if (!Lumivex::PropertyNameHintHolds(m_Names.data, m_Runs[kFloat], m_Runs[kFloat + 1], name, hint) ||
            (m_Descs.data[hint] & kGammaSpaceBit) != 0)
            return false;
        *WritableValueAt<float>(hint) = value;
        return true;
    }
    __attribute__((always_inline)) void SetVector(FastPropertyName name, const Vector4f& value,
                                                  uint32_t flags = kSetFlagNone)
    {
        const int position = flags == kSetFlagNone ? Lumivex::FindPropertyNameInRange(m_Names.data, m_Runs[kVector],
                                                                                      m_Runs[kVector + 1], name)
                                                   : -1;
        if (position < 0)
            SetVectorSearched(name, value, flags);
        else if (m_Descs.data[position] & kGammaSpaceBit)
            StoreGammaMarkedVector(position, value);
        else
        {
            // One component at a time: a caller that has just written one of them forwards it to a
            // read of its own size, where a wider read waits for the store to land.
            float* stored = reinterpret_cast<float*>(WritableValueAt<Vector4f>(position));
            stored[0] = value.x;
            stored[1] = value.y;
            stored[2] = value.z;
            stored[3] = value.w;
        }
    }
    void SetVectorIndexed(FastPropertyName name, int component, float value, const Vector4f& fallback,
                          uint32_t flags = kSetFlagNone);
    void SetMatrix(FastPropertyName name, const Matrix4x4f& value, uint32_t flags = kSetFlagNone);
    void SetComputeBuffer(FastPropertyName name, ComputeBufferID value, uint32_t flags = kSetFlagNone);
    void CopyVectorPropertyFrom(const ShaderPropertySheet& source, int sourcePosition);

    const float* GetFloatValue(int position) const { return ValueAt<float>(position); }
    const Vector4f* GetVectorValue(int position) const { return ValueAt<Vector4f>(position); }
    // Values lie 4-byte aligned in the buffer, so a matrix is read as a copy.
    Matrix4x4f GetMatrixValue(int position) const { return Matrix4x4f(ValueAt<float>(position)); }
    const ComputeBufferID* GetBufferValue(int position) const { return ValueAt<ComputeBufferID>(position); }
    const TextureProperty* GetTextureProperty(int position) const { return ValueAt<TextureProperty>(position); }
    float GetFloatValueInsRGBSpace(int position) const;
    Vector4f GetVectorValueInsRGBSpace(int position) const;

    int SetArrayProperty(FastPropertyName name, PropertyType type, const void* data, size_t elementBytes, size_t count);
    void PreallocateArrayUninitialized(FastPropertyName name, PropertyType type, size_t count);
    ArrayView<const float> GetFloatArray(int position) const { return ArrayAt<const float>(position); }
    ArrayView<const Vector4f> GetVectorArray(int position) const { return ArrayAt<const Vector4f>(position); }
    // Matrix arrays are views of 16 floats per element (size counts elements), for the same reason.
    ArrayView<const float> GetMatrixArray(int position) const { return ArrayAt<const float>(position); }
    ArrayView<float> GetWritableFloatArray(int position) { return ArrayAt<float>(position); }
    ArrayView<Vector4f> GetWritableVectorArray(int position) { return ArrayAt<Vector4f>(position); }
    ArrayView<float> GetWritableMatrixArray(int position) { return ArrayAt<float>(position); }

    // Textures: the record and its companions (see the value layout above).
    void SetTexture(FastPropertyName name, const Texture* texture);
    void SetTextureWithPlacement(FastPropertyName name, const Texture* texture, const Vector2f& scale,
                                 const Vector2f& offset);
    void SetTextureUnscaled(FastPropertyName name, const Texture* texture, const Vector2f& scale,
                            const Vector2f& offset);
    void SetTextureWithNoScaleAndOffset(FastPropertyName name, const Texture* texture);
    void SetTextureWithNoAuxiliaryProperties(FastPropertyName name, TextureID id, int dimension, int vrUsage);
    void SetTextureFromTextureRef(FastPropertyName name, const TextureRef* ref);
    void SetTextureWithExplicitSize(FastPropertyName name, TextureID id, int width, int height, float texelWidth,
                                    float texelHeight);
    void SetTextureScaleAndOffset(FastPropertyName name, const Vector2f& scale, const Vector2f& offset);
    void SetTextureScaleAndOffsetIndexed(FastPropertyName name, int component, float value);
    void SetTextureProperty(FastPropertyName name, const TextureProperty& property);
    // Copies the source's texture binding and companion values; a source without that texture
    // property is reported and changes nothing.
    void CopyTextureWithAuxiliaryPropertiesFrom(FastPropertyName name, const ShaderPropertySheet& source);

    // The value offset of the texture record, found or added; kInvalidOffset when it cannot be added.
    static constexpr uint32_t kInvalidOffset = 0xFFFFFFFFu;
    uint32_t GetOrCreateTextureProperty(FastPropertyName name);
    uint32_t AddTextureFromInfo(FastPropertyName name, const Lumivex::SerializedTextureProperty* declaration = nullptr);
    void UpdateTextureInfo(uint32_t offset, FastPropertyName name, const Texture* texture, bool scaled);
    void UpdateTextureInfo(uint32_t offset, FastPropertyName name, const TextureRef* ref);
    void UpdateTextureST(uint32_t offset, FastPropertyName name, float sx, float sy, float ox, float oy);
    void SetTextureScaleOffsetValue(uint32_t offset, FastPropertyName name, const Vector4f& value);
    void SetTextureTexelSizeValue(uint32_t offset, FastPropertyName name, const Vector4f& value);
    void SetTextureHDRDecodeValue(uint32_t offset, FastPropertyName name, const Vector4f& value);
    // The companion's position from the vector run's start, or -1 when it cannot be added.
    int CreateTextureAuxPropertyUninitialized(FastPropertyName textureName, const char* suffix);

    uint32_t ComputeHash();
    // ComputeHash for a caller that knows GetLayoutHash() is that of the names and descriptors the
    // sheet holds now (only values changed since): the values are hashed on the layout's hash.
    uint32_t ComputeHashOfValues();
    uint32_t GetHash() const { return m_Hash; }
    uint32_t GetLayoutHash() const { return m_LayoutHash; }

    void LerpProperties(const ShaderPropertySheet& a, const ShaderPropertySheet& b, float t);

    // The flat block: run starts, names, descriptors, values, hash, layout hash.
    size_t GetSerializeSize() const { return m_Values.size + 8 * size_t(m_Runs[kTypeCount]) + 32; }
    void SerializeTo(uint8_t* destination) const;
    // Views the block without copying; it must outlive the sheet's reads. A block whose counts do
    // not fit its size is refused (logged) and leaves the sheet empty.
    bool SerializeFromExternal(const uint8_t* bytes, size_t size);

private:
    friend class DynamicPropertySheet; // merges queued additions into the runs
    template<class T>
    struct Storage
    {
        T* data = nullptr;
        size_t size = 0;
        size_t capacity = 0;
        bool owned = true;
    };

    template<class T>
    void Reserve(Storage<T>& storage, size_t capacity);
    template<class T>
    void Release(Storage<T>& storage);

    template<class T>
    const T* ValueAt(int position) const
    {
        return reinterpret_cast<const T*>(m_Values.data + GetOffset(m_Descs.data[position]));
    }
    template<class T>
    T* WritableValueAt(int position)
    {
        return reinterpret_cast<T*>(m_Values.data + GetOffset(m_Descs.data[position]));
    }
    template<class T>
    ArrayView<T> ArrayAt(int position) const
    {
        const int size = GetArraySize(m_Descs.data[position]);
        if (size == 0)
            return {};
        return {reinterpret_cast<T*>(m_Values.data + GetOffset(m_Descs.data[position])), size};
    }
    TextureProperty* TextureAtOffset(uint32_t offset)
    {
        return reinterpret_cast<TextureProperty*>(m_Values.data + offset);
    }
    int FindOrAdd(FastPropertyName name, PropertyType type, uint32_t bytes, uint32_t flags);
    // The setters' out-of-line parts: a search with flags or an addition, and gamma-marked values.
    void SetFloatSearched(FastPropertyName name, float value, uint32_t flags);
    void SetVectorSearched(FastPropertyName name, const Vector4f& value, uint32_t flags);
    void StoreGammaMarkedFloat(int position, float value);
    __attribute__((always_inline)) void SetFloatAt(int position, float value)
    {
        if (m_Descs.data[position] & kGammaSpaceBit)
            StoreGammaMarkedFloat(position, value);
        else
            *WritableValueAt<float>(position) = value;
    }
    void StoreGammaMarkedVector(int position, const Vector4f& value);
    void StoreVector(int position, const Vector4f& value);
    void StoreVector(int position, float x, float y, float z, float w);
    const void* Relocated(const void* source, const uint8_t* before, size_t beforeSize) const;
    Vector4f* CompanionVector(uint32_t offset, FastPropertyName name, int TextureProperty::*reference,
                              const char* suffix);
    void SetCompanion(uint32_t offset, FastPropertyName name, int TextureProperty::*reference, const char* suffix,
                      const Vector4f& value);

    int m_RefCount = 1;
    int32_t m_Runs[kTypeCount + 1] = {0, 0, 0, 0, 0, 0};
    MemLabelIdentifier m_Label;
    Storage<FastPropertyName> m_Names;
    Storage<uint32_t> m_Descs;
    Storage<uint8_t> m_Values;
    uint32_t m_Hash = 0;
    uint32_t m_LayoutHash = 0;
};
