#pragma once
// What code outside the text-rendering module asks of it, through TextRendering::GetITextRendering
// (null when the module is not initialised): cached text meshes and their cursors, and how much of
// a text fits a width.
#include <string>

#include "Runtime/Core/Math/Color.h"
#include "Runtime/Core/Math/Rect.h"
#include "Runtime/Core/Math/Vector2.h"
#include "Runtime/Core/Modules/ModuleInterfaces.h"
#include "Runtime/Text/TextMeshGenerator.h"

namespace TextRendering
{
class Font;

class ITextRendering
{
public:
    // The cached text mesh of the text laid out in font (null: the built-in font); valid until
    // the next rendered frame's clean-up. Null without any font.
    virtual TextMeshGenerator* TMGenGet(const std::u16string& text, Font* font, int anchor, int alignment,
                                        float wrapWidth, float tabSize, float lineSpacing, bool richText,
                                        bool pixelCorrect, ColorRGBA32 color, float pixelsPerPoint, int fontSize,
                                        int fontStyle) = 0;
    virtual Vector2f TMGenGetCursorPosition(TextMeshGenerator& generator, const Rectf& rect, int index) = 0;
    virtual int TMGenGetCursorIndexAtPosition(TextMeshGenerator& generator, const Rectf& rect,
                                              const Vector2f& position) = 0;
    virtual void TMGenFlush() = 0;
    virtual int FontGetNumCharactersThatFitWithinWidth(Font& font, const std::u16string& text, float width, int size,
                                                       int style) = 0;

protected:
    ~ITextRendering() = default;
};
} // namespace TextRendering
