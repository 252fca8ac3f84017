#pragma once
// Axis-aligned rectangle given by its minimum corner and size, a plain value.
#include <type_traits>

#include "Runtime/Core/Math/Vector2.h"

template<typename T>
struct RectT
{
    T x, y, width, height;

    RectT() : x(0), y(0), width(0), height(0) {}
    RectT(T inX, T inY, T inWidth, T inHeight) : x(inX), y(inY), width(inWidth), height(inHeight) {}

    T GetXMax() const { return x + width; }
    T GetYMax() const { return y + height; }
    bool IsEmpty() const { return width <= 0 || height <= 0; }
    // Half-open on the maximum side, so that adjacent rectangles do not both contain an edge point.
    bool Contains(T px, T py) const { return px >= x && px < x + width && py >= y && py < y + height; }
    bool operator==(const RectT& o) const { return x == o.x && y == o.y && width == o.width && height == o.height; }
    bool operator!=(const RectT& o) const { return !(*this == o); }

    static const char* GetTypeString() { return std::is_same_v<T, float> ? "Rectf" : "RectInt"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        if constexpr (std::is_same_v<T, float>)
            transfer.SetVersion(2);
        transfer.Transfer(x, "x");
        transfer.Transfer(y, "y");
        transfer.Transfer(width, "width");
        transfer.Transfer(height, "height");
    }
};

typedef RectT<float> Rectf;
typedef RectT<int> RectInt;

// Pixel rectangle of a float one: the near edges round half up, a negative one towards minus
// infinity (v - 0.99999994 truncated), the far edges x + width and y + height only truncate, so
// that rounding never reaches past the far edge of the float rectangle.
inline RectInt RectfToRectInt(const Rectf& r)
{
    auto nearEdge = [](float v) { return v >= 0.0f ? int(v) : int(v - 0.99999994f); };
    const int x = nearEdge(r.x + 0.5f);
    const int y = nearEdge(r.y + 0.5f);
    return RectInt(x, y, int(r.x + r.width + 0.5f) - x, int(r.y + r.height + 0.5f) - y);
}
