#pragma once
// Where the pixels of one kind lie in a captured frame: how many there are and the columns and
// rows they span. A frame without any gives a count of 0 and an empty span (left past right, top
// past bottom), so that comparisons of where a drawing lies fail rather than pass by default.
#include <algorithm>
#include <cstdint>

#include "Tests/EndToEnd/SampleGameGolden.h"

struct InkSpan
{
    int count = 0, left = kGoldenWidth, right = -1, top = kGoldenHeight, bottom = -1;
};

// isInkAt(x, y) says whether the place (x, y) of a width x height frame is of the kind looked for.
template<class IsInkAt>
InkSpan SpanOfPlaces(int width, int height, IsInkAt isInkAt)
{
    InkSpan span;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            if (isInkAt(x, y))
            {
                ++span.count;
                span.left = std::min(span.left, x), span.right = std::max(span.right, x);
                span.top = std::min(span.top, y), span.bottom = std::max(span.bottom, y);
            }
    return span;
}

// isInk(pixel) says whether an RGB pixel of the frame is of the kind looked for.
template<class IsInk>
InkSpan SpanOf(const GoldenImage& frame, IsInk isInk)
{
    return SpanOfPlaces(frame.width, frame.height, [&](int x, int y) { return isInk(frame.At(x, y)); });
}
