#pragma once
// The evaluation core's vector and transform records as clips and controllers store them: a float3
// is three floats on disk and four in memory (the fourth lane is 0), a float4 four, an xform its
// translation, rotation and scale. Plain values.
#include <cstdint>

#include "Runtime/Persistence/Transfer/TransferFlags.h"

namespace math
{
// Every float3 and float4 node of a stored tree carries this meta flag.
constexpr uint32_t kVectorNodeMetaFlag = 0x200000;

struct float3
{
    float x = 0.0f, y = 0.0f, z = 0.0f, w = 0.0f;

    float3() = default;
    float3(float x_, float y_, float z_) : x(x_), y(y_), z(z_) {}
    static const char* GetTypeString() { return "float3"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(x, "x");
        transfer.Transfer(y, "y");
        transfer.Transfer(z, "z");
    }
    bool operator==(const float3& o) const { return x == o.x && y == o.y && z == o.z; }
};

// Four lanes, 16-aligned in memory and in blobs.
struct alignas(16) float4
{
    float x = 0.0f, y = 0.0f, z = 0.0f, w = 0.0f;

    float4() = default;
    float4(float x_, float y_, float z_, float w_) : x(x_), y(y_), z(z_), w(w_) {}
    static const char* GetTypeString() { return "float4"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(x, "x");
        transfer.Transfer(y, "y");
        transfer.Transfer(z, "z");
        transfer.Transfer(w, "w");
    }
    bool operator==(const float4& o) const { return x == o.x && y == o.y && z == o.z && w == o.w; }
};

} // namespace math

template<>
struct StoredElementMetaFlags<math::float3>
{
    static constexpr uint32_t value = math::kVectorNodeMetaFlag;
};
template<>
struct StoredElementMetaFlags<math::float4>
{
    static constexpr uint32_t value = math::kVectorNodeMetaFlag;
};

namespace math
{
template<class TransferFunction, class T>
void TransferVector(TransferFunction& transfer, T& value, const char* name)
{
    transfer.Transfer(value, name, TransferMetaFlags(kVectorNodeMetaFlag));
}

// Translation, rotation, scale; identity by default.
struct trsX
{
    float3 t;
    float4 q = float4(0.0f, 0.0f, 0.0f, 1.0f);
    float3 s = float3(1.0f, 1.0f, 1.0f);

    static const char* GetTypeString() { return "xform"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        TransferVector(transfer, t, "t");
        TransferVector(transfer, q, "q");
        TransferVector(transfer, s, "s");
    }
};
} // namespace math
