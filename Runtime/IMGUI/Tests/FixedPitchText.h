#pragma once
// A text module for the GUI's tests: text laid out 10 pixels per character and 20 per line, the
// cursor of character i at the start of its column and line; with wideBeyondASCII set, a character
// past ASCII takes 20 pixels, so that where a text is placed depends on how its characters are
// counted. And a recorder of the rectangles styles draw.
#include <algorithm>
#include <deque>
#include <map>
#include <string>
#include <vector>

#include "Runtime/IMGUI/GUIStyle.h"
#include "Runtime/Text/ITextRendering.h"

class FixedPitchText : public TextRendering::ITextRendering
{
public:
    TextRendering::TextMeshGenerator* TMGenGet(const std::u16string& text, TextRendering::Font*, int, int,
                                               float wrapWidth, float, float, bool, bool, ColorRGBA32, float, int,
                                               int) override
    {
        ++requests;
        lastWrapWidth = wrapWidth;
        float longest = 0.0F, line = 0.0F;
        size_t lines = 1;
        for (char16_t c : text)
        {
            if (c == u'\n')
            {
                ++lines;
                line = 0.0F;
                continue;
            }
            line += Width(c);
            longest = std::max(longest, line);
        }
        TextRendering::TextMeshGenerator& g = m_Generators.emplace_back();
        g.bounds = Rectf(0.0F, 0.0F, longest, 20.0F * float(lines));
        m_Texts[&g] = text;
        return &g;
    }
    Vector2f TMGenGetCursorPosition(TextRendering::TextMeshGenerator& g, const Rectf& rect, int index) override
    {
        const std::u16string& text = m_Texts[&g];
        float column = 0.0F;
        int line = 0;
        for (int i = 0; i < index && i < int(text.size()); ++i)
        {
            if (text[size_t(i)] == u'\n')
            {
                ++line;
                column = 0.0F;
            }
            else
                column += Width(text[size_t(i)]);
        }
        return Vector2f(rect.x + column, rect.y + 20.0F * float(line));
    }
    int TMGenGetCursorIndexAtPosition(TextRendering::TextMeshGenerator& g, const Rectf& rect, const Vector2f& p) override
    {
        if (wideBeyondASCII)
        {
            // The character whose cells hold the point, on the first line.
            const std::u16string& text = m_Texts[&g];
            float x = 0.0F;
            for (size_t i = 0; i < text.size() && text[i] != u'\n'; ++i)
            {
                x += Width(text[i]);
                if (p.x - rect.x < x)
                    return int(i);
            }
            return int(text.size());
        }
        const float column = (p.x - rect.x) / 10.0F;
        return column > 0.0F && column < 1e6F ? int(column) : 0;
    }
    void TMGenFlush() override {}
    int FontGetNumCharactersThatFitWithinWidth(TextRendering::Font&, const std::u16string&, float width, int,
                                               int) override
    {
        return int(width / 10.0F);
    }

    int requests = 0;
    float lastWrapWidth = -1.0F;
    bool wideBeyondASCII = false;

private:
    float Width(char16_t c) const { return wideBeyondASCII && c >= 0x80 ? 20.0F : 10.0F; }

    std::deque<TextRendering::TextMeshGenerator> m_Generators;
    std::map<const TextRendering::TextMeshGenerator*, std::u16string> m_Texts;
};

struct Drawn
{
    Rectf rect;
    Texture* texture;
    ColorRGBA32 color;
};
inline std::vector<Drawn>* s_Drawn = nullptr;

inline void RecordDraw(const Rectf& rect, Texture* texture, const RectOffset&, ColorRGBA32 color)
{
    s_Drawn->push_back(Drawn{rect, texture, color});
}
