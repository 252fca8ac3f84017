#pragma once
// Ribbons along polylines for the line and trail renderers: a triangle strip whose width, colour and
// texture coordinate follow a width curve and a gradient along the line, facing the viewer or lying
// in the transform's plane, with miter or rounded corners and optional round caps. The parameter
// block is shared between the renderer and its geometry jobs by reference count and never written
// while shared (writers take LineParameters::Unshare first). Building only reads the points and the
// parameters and writes the caller's vertex memory, so any number of builds run at once.
#include <cstdint>

#include "Runtime/Core/Math/AnimationCurve.h"
#include "Runtime/Core/Math/Color.h"
#include "Runtime/Core/Math/Gradient.h"
#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/Core/Math/Vector2.h"
#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/Core/Utilities/ThreadSharedObject.h"

// The vertex of every ribbon: u runs along the line, v across it (0.5 at cap centres).
struct LineVertex
{
    Vector3f position;
    ColorRGBA32 color;
    Vector2f uv;
};
static_assert(sizeof(LineVertex) == 24, "ribbon vertices are 24 bytes");

enum LineTextureMode
{
    kLineTextureStretch = 0,
    kLineTextureTile = 1
};

enum LineAlignment
{
    kLineAlignView = 0,
    kLineAlignLocal = 1
};

// Corner and cap counts are clamped to this wherever a vertex count is derived from them.
constexpr int kMaxLineCornerOrCapVertices = 90;

class LineParameters : public ThreadSharedObject
{
public:
    explicit LineParameters(MemLabelIdentifier label);

    // The caller's own block: this one when it holds the only reference, else a deep copy with a
    // count of 1 (the caller's reference to the shared block is released). Store the result in place
    // of the pointer before writing.
    static LineParameters* Unshare(LineParameters* parameters);

    // Back to the defaults of a new block, keeping the gradient mode and the curve's infinity modes.
    void ResetToDefaults();
    // A non-positive width multiplier becomes 0; corner and cap counts are clamped to 0 ... 90.
    void ClampToValidRange();

    static const char* GetTypeString() { return "LineParameters"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    float widthMultiplier = 1.0F;
    AnimationCurve widthCurve;
    Gradient colorGradient;
    int32_t numCornerVertices = 0;
    int32_t numCapVertices = 0;
    int32_t alignment = kLineAlignView;
    int32_t textureMode = kLineTextureStretch;

private:
    // Two-colour, two-width blocks of the first version.
    void ConvertFromVersion1(float startWidth, float endWidth, ColorRGBA32 startColor, ColorRGBA32 endColor);
};

// Vertices Build3DLine writes for pointCount points: 2N + 2 max(0, corners)(N - 2) + (caps > 0 ?
// 4 caps + 8 : 0), with both counts clamped to 0 ... 90 first, in 64 bits so that it cannot wrap.
uint64_t GetLineVertexCount(uint64_t pointCount, int cornerVertices, int capVertices);
inline uint64_t GetLineVertexCount(uint64_t pointCount, const LineParameters& parameters)
{
    return GetLineVertexCount(pointCount, parameters.numCornerVertices, parameters.numCapVertices);
}

// The working set of one build.
struct LineBuilderData
{
    Vector3f* positions = nullptr;   // line space
    float* segmentLengths = nullptr; // element j: from point j - 1 to j; element 0 is 0
    Vector2f* normals = nullptr;     // normal j belongs to the segment ending at point j
    Vector2f* miters = nullptr;      // miter c - 1 belongs to interior point c
    float* distances = nullptr;      // optional: element j the sum of segment lengths 0 ... j, in that order
    int32_t cornerVertices = 0;
    int32_t capVertices = 0;
    uint64_t pointCount = 0;
};

// Fills positions, segment lengths, normals and miters (and distances, when given) of data (whose
// arrays and point count are set) from the points and returns the total length.
float StoreLineData(LineBuilderData& data, const Matrix4x4f& toLineSpace, const Vector3f* points);

// Writes exactly GetLineVertexCount(pointCount, parameters) vertices for pointCount >= 2 points.
void Build3DLine(LineVertex* out, const LineParameters& parameters, const Matrix4x4f& toLineSpace,
                 const Matrix4x4f& fromLineSpace, const Vector3f* points, uint64_t pointCount);

// Builds use eight-lane forms where the processor has AVX2 and four-lane forms elsewhere; both write
// the same bytes. Tests turn the eight-lane forms off to check the four-lane ones on such a machine
// (set it while no build runs). Returns whether builds now use the eight-lane forms.
bool SetLineBuilderWideLanesAllowed(bool allowed);

// One vertex at fromLineSpace x (position, 1); the cursor advances by one.
void WriteLineVertex(LineVertex*& cursor, const Matrix4x4f& fromLineSpace, const Vector3f& position, ColorRGBA32 color,
                     float u, float v);
void BuildLineSegment(uint64_t index, LineVertex*& cursor, const Matrix4x4f& fromLineSpace, const LineBuilderData& data,
                      float width, float u, ColorRGBA32 color);
void BuildSmoothCorner(uint64_t index, LineVertex*& cursor, const Matrix4x4f& fromLineSpace,
                       const LineBuilderData& data, float halfWidth, float u, ColorRGBA32 color);
void BuildCap(uint64_t index, LineVertex*& cursor, const Matrix4x4f& fromLineSpace, const LineBuilderData& data,
              float halfWidth, const Vector3f& position, ColorRGBA32 color, float u, bool isEnd);

Vector2f rotate2D(const Vector2f& v, float angle);
// The blended miter point of two unit normals, without the length clamp.
Vector2f lineIntersection(const Vector2f& a, const Vector2f& b);

// The gradient at t as the ribbons colour it: 8-bit blends of 16-bit key times, key counts above
// eight read as eight, white for fewer than two colour keys.
ColorRGBA32 EvaluateLineGradient(const Gradient& gradient, float t);

template<class TransferFunction>
void LineParameters::Transfer(TransferFunction& transfer)
{
    transfer.SetVersion(2);
    transfer.Transfer(widthMultiplier, "widthMultiplier");
    transfer.Transfer(widthCurve, "widthCurve");
    transfer.Transfer(colorGradient, "colorGradient");
    transfer.Transfer(numCornerVertices, "numCornerVertices");
    transfer.Transfer(numCapVertices, "numCapVertices");
    transfer.Transfer(alignment, "alignment");
    transfer.Transfer(textureMode, "textureMode");
    if (transfer.IsReading())
        widthCurve.InvalidateCache();
    if (transfer.IsReading() && transfer.IsOldVersion(1))
    {
        float startWidth = 1.0F, endWidth = 1.0F;
        ColorRGBA32 startColor(255, 255, 255, 255), endColor(255, 255, 255, 255);
        transfer.Transfer(startWidth, "startWidth");
        transfer.Transfer(endWidth, "endWidth");
        transfer.Transfer(startColor, "m_StartColor");
        transfer.Transfer(endColor, "m_EndColor");
        ConvertFromVersion1(startWidth, endWidth, startColor, endColor);
    }
}
