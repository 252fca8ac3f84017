/*
 * Transforms vertices on the CPU and writes them as one tightly packed interleaved stream.
 * TransformVerticesStridedREF reads interleaved source vertices and picks one of eight loop
 * instantiations from the attributes present and the fill flags, while the separate-pointer
 * variant walks one iterator per attribute. Both write through the Store helpers, which return the
 * advanced pointer, so the order of the store calls is the vertex layout. The caller must provide
 * room for vertexCount whole vertices, since the loops have no output size to check.
 */
#include "Runtime/Meshes/TransformVertices.h"

#include <cmath>
#include <cstring>

namespace
{
// Attributes sit at arbitrary byte offsets, so the value is copied out with memcpy; dereferencing
// a cast pointer would need proper alignment. T must be trivially copyable and laid out exactly
// like the source bytes.
template<class T>
inline T Load(const uint8_t* at)
{
    T value;
    memcpy(&value, at, sizeof(T));
    return value;
}

inline uint8_t* Store(uint8_t* at, const void* value, size_t size)
{
    memcpy(at, value, size);
    return at + size;
}

inline uint8_t* StoreVector3(uint8_t* at, const Vector3f& v)
{
    // Going through a float array fixes the output at 12 packed bytes, whatever the layout of
    // Vector3f.
    const float values[3] = {v.x, v.y, v.z};
    return Store(at, values, sizeof(values));
}

// Only x, y and z come from a transformed vector; w is written as given, 16 bytes in total.
inline uint8_t* StoreTangent(uint8_t* at, const Vector3f& v, float w)
{
    const float values[4] = {v.x, v.y, v.z, w};
    return Store(at, values, sizeof(values));
}

Vector3f Upper3x3Times(const Matrix4x4f& m, const Vector3f& v)
{
    return m.MultiplyVector3(v);
}
} // namespace

// Writes each vertex as position, normal, colour, texture coordinates, extra data, tangent,
// leaving no gap for what is absent. Normal, tangent and 8 extra bytes without fills make 12 + 12
// + 8 + 16 = 48 bytes. Positions are read at offset 0 of each source vertex. The output pointer is
// passed by value, so the caller's pointer does not move.
template<bool kHasNormal, bool kHasTangent, bool kHasFillFlags>
void TransformVerticesInnerLoop(uint8_t* output, const Matrix4x4f& matrix, const Matrix3x3f& normalMatrix,
                                int vertexCount, const uint8_t* source, int normalOffset, int tangentOffset,
                                int sourceStride, const uint8_t* extraSource, int extraStride, int extraSize,
                                uint32_t flags)
{
    // Whole words only: the remainder of an odd-sized extra source is not copied.
    const size_t extraBytes = size_t(extraSize > 0 ? extraSize / 4 : 0) * 4;
    // Column 2 is what the normal matrix makes of (0, 0, 1), and column 0 of the matrix is the
    // image of (1, 0, 0). The fills are therefore constant for the whole batch and computed once.
    const Vector3f defaultNormal = normalMatrix.GetColumn(2);
    const Vector3f defaultTangent(matrix.Get(0, 0), matrix.Get(1, 0), matrix.Get(2, 0));
    const uint32_t white = 0xFFFFFFFFu;
    const float zeroUv[2] = {0.0F, 0.0F};
    // Local copies: the output is written through byte pointers, which could alias the caller's
    // matrices and would make every store reload them.
    const Matrix4x4f m = matrix;
    const Matrix3x3f n = normalMatrix;
    for (int i = 0; i < vertexCount; ++i)
    {
        output = StoreVector3(output, m.MultiplyPoint3(Load<Vector3f>(source)));
        if constexpr (kHasNormal)
            output = StoreVector3(output, n.MultiplyVector3(Load<Vector3f>(source + normalOffset)));
        // Fills occupy the slot where the attribute belongs in the layout. A real normal takes
        // precedence over its fill, while the colour and texture coordinate fills depend on their
        // flags alone.
        if constexpr (kHasFillFlags)
        {
            if (!kHasNormal && (flags & kNormalsFill) != 0)
                output = StoreVector3(output, defaultNormal);
            if ((flags & kColorsFill) != 0)
                output = Store(output, &white, 4);
            if ((flags & kTexCoord0Fill) != 0)
                output = Store(output, zeroUv, sizeof(zeroUv));
        }
        if (extraSource != nullptr && extraBytes != 0)
        {
            // The common sizes (a colour, texture coordinates) as fixed copies, not a call.
            switch (extraBytes)
            {
            case 4:
                output = Store(output, extraSource, 4);
                break;
            case 8:
                output = Store(output, extraSource, 8);
                break;
            case 12:
                output = Store(output, extraSource, 12);
                break;
            case 16:
                output = Store(output, extraSource, 16);
                break;
            default:
                output = Store(output, extraSource, extraBytes);
                break;
            }
            // Advances by the source stride, not by the bytes copied, so the extra data may itself
            // be interleaved with other data.
            extraSource += extraStride;
        }
        if constexpr (kHasTangent)
        {
            const Vector4f t = Load<Vector4f>(source + tangentOffset);
            // Tangents follow the surface and so use the model matrix, whereas normals use the
            // normal matrix.
            output = StoreTangent(output, Upper3x3Times(m, Vector3f(t.x, t.y, t.z)), t.w);
        }
        else if constexpr (kHasFillFlags)
        {
            if ((flags & kTangentsFill) != 0)
                output = StoreTangent(output, defaultTangent, 1.0F);
        }
        source += sourceStride;
    }
}

// The template body lives in this .cpp, so explicit instantiations are needed for other
// translation units to link against it.
#define TAVLO_TRANSFORM_LOOP(n, t, f)                                                                                  \
    template void TransformVerticesInnerLoop<n, t, f>(uint8_t*, const Matrix4x4f&, const Matrix3x3f&, int,             \
                                                      const uint8_t*, int, int, int, const uint8_t*, int, int,         \
                                                      uint32_t);
TAVLO_TRANSFORM_LOOP(false, false, false)
TAVLO_TRANSFORM_LOOP(true, false, false)
TAVLO_TRANSFORM_LOOP(false, true, false)
TAVLO_TRANSFORM_LOOP(true, true, false)
TAVLO_TRANSFORM_LOOP(false, false, true)
TAVLO_TRANSFORM_LOOP(true, false, true)
TAVLO_TRANSFORM_LOOP(false, true, true)
TAVLO_TRANSFORM_LOOP(true, true, true)
#undef TAVLO_TRANSFORM_LOOP

void TransformVerticesStridedREF(uint8_t* output, const Matrix4x4f& matrix, int vertexCount, const uint8_t* source,
                                 int normalOffset, int tangentOffset, int sourceStride, const uint8_t* extraSource,
                                 int extraStride, int extraSize, uint32_t flags)
{
    Matrix3x3f normalMatrix(matrix);
    // The inverse transpose keeps normals perpendicular to the surface under uneven scale: a
    // diagonal of (2, 1, 1) becomes (0.5, 1, 1). Without the flag the plain upper 3x3 is used.
    if ((flags & kNormalizeNormals) != 0)
        normalMatrix.InvertTranspose();
    using Loop = void (*)(uint8_t*, const Matrix4x4f&, const Matrix3x3f&, int, const uint8_t*, int, int, int,
                          const uint8_t*, int, int, uint32_t);
    // The order must match the index bits below: bit 0 for normals, bit 1 for tangents, bit 2 for
    // fills.
    static const Loop kLoops[8] = {
        &TransformVerticesInnerLoop<false, false, false>, &TransformVerticesInnerLoop<true, false, false>,
        &TransformVerticesInnerLoop<false, true, false>,  &TransformVerticesInnerLoop<true, true, false>,
        &TransformVerticesInnerLoop<false, false, true>,  &TransformVerticesInnerLoop<true, false, true>,
        &TransformVerticesInnerLoop<false, true, true>,   &TransformVerticesInnerLoop<true, true, true>,
    };
    // A negative offset means the attribute is absent. Normal offset 12, tangent offset -1 and a
    // colour fill give 1 | 0 | 4 = 5, the <true, false, true> loop.
    const int index =
        (normalOffset >= 0 ? 1 : 0) | (tangentOffset >= 0 ? 2 : 0) | ((flags & kFillFlagsMask) != 0 ? 4 : 0);
    kLoops[index](output, matrix, normalMatrix, vertexCount, source, normalOffset, tangentOffset, sourceStride,
                  extraSource, extraStride, extraSize, flags);
}

// The output pointer is a reference and ends just past the last vertex, so successive calls can
// append to one buffer. The iterators are copies, and a null one leaves its attribute out of the
// layout. With every stream present a vertex takes 12 + 12 + 4 + 8 + 8 + 16 = 60 bytes.
void TransformVerticesStridedSeparatePointersREF(uint8_t*& output, const Matrix4x4f& matrix, int vertexCount,
                                                 StrideIterator<Vector3f> positions, StrideIterator<Vector3f> normals,
                                                 StrideIterator<ColorRGBA32> colors, StrideIterator<Vector2f> uv0,
                                                 StrideIterator<Vector2f> uv1, StrideIterator<Vector4f> tangents)
{
    const float m00 = matrix.Get(0, 0), m10 = matrix.Get(1, 0), m20 = matrix.Get(2, 0);
    const float length = std::sqrt(m00 * m00 + m10 * m10 + m20 * m20);
    // The length of the first column stands for the scale of the whole matrix, so directions keep
    // their length exactly when the scale is uniform: a scale of 2 gives a factor of 0.5. The
    // threshold avoids dividing by zero when that column collapses.
    const float scale = length > 1e-6F ? 1.0F / length : 1.0F;
    Matrix3x3f rotation(matrix);
    rotation *= scale;
    for (int i = 0; i < vertexCount; ++i)
    {
        output = StoreVector3(output, matrix.MultiplyPoint3(positions.Read()));
        ++positions;
        // The increment stays inside the null check, so an absent stream is neither read nor
        // advanced.
        if (!normals.IsNull())
        {
            output = StoreVector3(output, rotation.MultiplyVector3(normals.Read()));
            ++normals;
        }
        if (!colors.IsNull())
        {
            const ColorRGBA32 c = colors.Read();
            output = Store(output, &c, 4);
            ++colors;
        }
        if (!uv0.IsNull())
        {
            const Vector2f uv = uv0.Read();
            const float values[2] = {uv.x, uv.y};
            output = Store(output, values, sizeof(values));
            ++uv0;
        }
        if (!uv1.IsNull())
        {
            const Vector2f uv = uv1.Read();
            const float values[2] = {uv.x, uv.y};
            output = Store(output, values, sizeof(values));
            ++uv1;
        }
        if (!tangents.IsNull())
        {
            const Vector4f t = tangents.Read();
            // Unlike the strided loop, tangents here use the rescaled matrix, the same one as the
            // normals.
            output = StoreTangent(output, rotation.MultiplyVector3(Vector3f(t.x, t.y, t.z)), t.w);
            ++tangents;
        }
    }
}
