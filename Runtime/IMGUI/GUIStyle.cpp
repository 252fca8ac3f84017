/*
 * Draws and measures GUI controls from a style's fonts, colours, backgrounds, padding and
 * alignment. A Draw call fixes and snaps the rectangle, picks a style state, then paints the
 * background and the content, with text laid out by the text module and images sent through a
 * replaceable draw function. Measurement uses the same text generator and padding, so sizes agree
 * with what is later drawn. The text-field methods ask that generator for cursor positions and
 * paint carets, selections and underlines as tinted white rectangles. Each drawing step loads the
 * clip rectangle it needs, and a narrowed one is set back to the visible rectangle afterwards.
 */
#include "Runtime/IMGUI/GUIStyle.h"

#include <algorithm>
#include <cmath>

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/GfxDevice/DeviceMVPMatricesState.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/IMGUI/GUIClipTexture.h"
#include "Runtime/IMGUI/GUIState.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Player/BuiltinResourceManager.h"
#include "Runtime/Renderers/GUITexture.h"
#include "Runtime/Renderers/MeshRenderingData.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/ShaderPassContext.h"
#include "Runtime/Text/Font.h"
#include "Runtime/Text/ITextRendering.h"
#include "Runtime/Text/TextMeshGenerator.h"
#include "Runtime/Textures/BuiltinTextures.h"

using TextRendering::Font;
using TextRendering::TextMeshGenerator;

namespace
{
// Fonts are remembered by instance identifier and resolved on each use, so no pointer to a
// destroyed font is kept; 0 means none.
int s_DefaultFont = 0;
int s_BuiltinFont = 0;
// A game without any font (or the text shader) hears of it once, not on every label of every
// frame; a font found again re-arms the message.
bool s_ReportedNoFont = false;
bool s_ReportedNoTextMaterial = false;
constexpr const char* kNoFontMessage = "Couldn't load default font or font material!";

void ReportOnce(bool& reported)
{
    if (!reported)
        LogString(kNoFontMessage);
    reported = true;
}

// The default draw function. Without a device or a texture it draws nothing.
void DrawThroughDevice(const Rectf& rect, Texture* texture, const RectOffset& border, ColorRGBA32 color)
{
    if (!IsGfxDevice() || texture == nullptr)
        return;
    DrawGUITexture(rect, texture, border.m_Left, border.m_Right, border.m_Top, border.m_Bottom, color,
                   GetGUIBlendMaterial(), -1);
}
// Never null, since SetDrawTextureFunction turns null into the default; callers use it without a
// test.
GUIStyle::DrawTextureFunction s_DrawTexture = &DrawThroughDevice;

// Indexed by alignment, three columns per row from top left to bottom right. Each value is the
// share of the free space put before the content: alignment 5 has 1.0 across and 0.5 down, which
// is right and centred.
const float kAnchorX[9] = {0.0F, 0.5F, 1.0F, 0.0F, 0.5F, 1.0F, 0.0F, 0.5F, 1.0F};
const float kAnchorY[9] = {0.0F, 0.0F, 0.0F, 0.5F, 0.5F, 0.5F, 1.0F, 1.0F, 1.0F};

// Clamps each channel and rounds to nearest: 0.5 gives 127.5 + 0.5 = 128, and 2.0 gives 255.
ColorRGBA32 ToColor32(const ColorRGBAf& c)
{
    // A NaN from a script's colour reads as 0 rather than reaching the conversion.
    const auto channel = [](float v) { return uint8_t(v > 0.0F ? std::min(v, 1.0F) * 255.0F + 0.5F : 0.0F); };
    return ColorRGBA32(channel(c.r), channel(c.g), channel(c.b), channel(c.a));
}

ColorRGBAf Multiply(const ColorRGBAf& a, const ColorRGBAf& b)
{
    return ColorRGBAf(a.r * b.r, a.g * b.g, a.b * b.b, a.a * b.a);
}

// Only the alpha is halved, so disabled controls fade without changing hue.
ColorRGBAf HalveWhenDisabled(const GUIState& state, ColorRGBAf c)
{
    if (!state.m_OnGUIState.m_Enabled)
        c.a *= 0.5F;
    return c;
}

Texture* ResolveTexture(int instanceID)
{
    return instanceID != 0 ? static_cast<Texture*>(PPtr<Texture>(instanceID)) : nullptr;
}

// A style state counts only when its background resolves to a live texture; one that sets just a
// text colour is never chosen for itself.
bool IsUsable(const GUIStyleState& s)
{
    return s.m_Background.GetInstanceID() != 0 && static_cast<Texture2D*>(s.m_Background) != nullptr;
}

// The size goes negative when the padding exceeds the rectangle; DrawContent tests for that.
Rectf Inset(const Rectf& r, const RectOffset& o)
{
    return Rectf(r.x + float(o.m_Left), r.y + float(o.m_Top), r.width - (float(o.m_Left) + float(o.m_Right)),
                 r.height - (float(o.m_Top) + float(o.m_Bottom)));
}

// Inlined: a call returned the rectangle through memory, read back in halves, which stalled.
[[gnu::always_inline]] inline Rectf Snap(const Rectf& r)
{
    // The edges are rounded, not the size, so neighbours stay joined. A rectangle at 0.4 with
    // width 1.2 becomes 0 to 2, and one starting at 1.6 also begins at 2.
    const float x0 = std::floor(r.x + 0.5F);
    const float y0 = std::floor(r.y + 0.5F);
    const float x1 = std::floor(r.x + r.width + 0.5F);
    const float y1 = std::floor(r.y + r.height + 0.5F);
    return Rectf(x0, y0, x1 - x0, y1 - y0);
}

// A null generator measures as 0, so callers need no test for a missing font or text module.
float TextWidth(const TextMeshGenerator* g)
{
    return g != nullptr ? g->bounds.width : 0.0F;
}
float TextHeight(const TextMeshGenerator* g)
{
    return g != nullptr ? g->bounds.height : 0.0F;
}

// An intersection of [a, a + aw) with [b, b + bw): (start, length >= 0).
void Intersect(float a, float aw, float b, float bw, float& start, float& length)
{
    // [0, 10) with [8, 13) gives start 8 and length 2; ranges that do not meet give length 0.
    start = std::max(a, b);
    length = std::max(0.0F, std::min(a + aw, b + bw) - start);
}
} // namespace

namespace IMGUI
{
TextMeshGenerator* GetGenerator(const Rectf& contentRect, const GUIContent& content, Font* font, int anchor,
                                bool wordWrap, bool richText, ColorRGBA32 color, float pixelsPerPoint, int fontSize,
                                int fontStyle, int imagePosition)
{
    // Null means there is no text to measure or draw; the callers handle it as size 0.
    TextRendering::ITextRendering* text = TextRendering::GetITextRendering();
    if (text == nullptr || font == nullptr)
        return nullptr;
    // Stays 0 when wrapping is off.
    float wrapWidth = 0.0F;
    if (wordWrap)
    {
        if (imagePosition == kImageOnly)
            return nullptr;
        wrapWidth = contentRect.width;
        // An image on the left takes its drawn width away from the text. In a 200 by 20 rectangle
        // a 40 by 40 image scales by min(20 / 40, 200 / 40) = 0.5 to 20 wide, and the text wraps
        // at 180. The scale stops at 1: images shrink to fit but do not grow.
        if (imagePosition == kImageLeft)
        {
            if (Texture* image = ResolveTexture(content.m_Image))
            {
                const float iw = float(image->GetDataWidth());
                const float ih = float(image->GetDataHeight());
                if (iw > 0.0F && ih > 0.0F)
                {
                    const float s = std::clamp(std::min(contentRect.height / ih, contentRect.width / iw), 0.0F, 1.0F);
                    wrapWidth -= std::floor(s * iw + 0.5F);
                }
            }
        }
    }
    return text->TMGenGet(content.m_Text, font, anchor, 3, wrapWidth, 16.0F, 1.0F, richText, true, color,
                          pixelsPerPoint, fontSize, fontStyle);
}
} // namespace IMGUI

void GUIStyle::SetDrawTextureFunction(DrawTextureFunction function)
{
    s_DrawTexture = function != nullptr ? function : &DrawThroughDevice;
}

// ---- fonts ----------------------------------------------------------------------------------

Font* GUIStyle::GetBuiltinFont()
{
    // Identifier 0 names no object: it is not looked up.
    if (Font* font = s_BuiltinFont != 0 ? PPtr<Font>(s_BuiltinFont) : nullptr; font != nullptr)
        return font;
    // Reached on first use or when the remembered font is gone. A failed load stores 0, so the
    // next call tries again.
    BuiltinResourceManager* resources = GetBuiltinResourceManager();
    Font* font = resources != nullptr ? resources->GetResource<Font>("Arial.ttf") : nullptr;
    s_BuiltinFont = font != nullptr ? font->GetInstanceID() : 0;
    if (font == nullptr)
        ReportOnce(s_ReportedNoFont);
    else
        s_ReportedNoFont = false;
    return font;
}

Font* GUIStyle::GetDefaultFont()
{
    if (Font* font = s_DefaultFont != 0 ? PPtr<Font>(s_DefaultFont) : nullptr; font != nullptr)
        return font;
    // Same resource as the built-in font, but a failure is not reported here. Success also sets
    // s_DefaultFont, which GetCurrentFont then uses for every style without its own font.
    BuiltinResourceManager* resources = GetBuiltinResourceManager();
    Font* font = resources != nullptr ? resources->GetResource<Font>("Arial.ttf") : nullptr;
    s_DefaultFont = font != nullptr ? font->GetInstanceID() : 0;
    return font;
}

// Null removes the default, and styles without a font fall back to the built-in one.
void GUIStyle::SetDefaultFont(Font* font)
{
    s_DefaultFont = font != nullptr ? font->GetInstanceID() : 0;
}

// The style's own font wins, then the default, then the built-in one. Null only when all three
// fail.
Font* GUIStyle::GetCurrentFont() const
{
    Font* font = m_Font;
    if (font == nullptr && s_DefaultFont != 0)
        font = PPtr<Font>(s_DefaultFont);
    if (font == nullptr)
        return GetBuiltinFont();
    // Re-arms the message for the first two choices; GetBuiltinFont does it for its own.
    s_ReportedNoFont = false;
    return font;
}

float GUIStyle::GetLineHeight() const
{
    const Font* font = GetCurrentFont();
    if (font == nullptr)
        return 0.0F;
    // Scales the font's spacing to the style's size: spacing 18 at font size 16 gives 36 for
    // m_FontSize 32. Sizes above 500 count as 500, and a font size of 0 skips the scaling, which
    // would divide by it.
    if (m_FontSize != 0 && font->GetFontSize() != 0)
        return font->GetLineSpacing() * float(std::min(m_FontSize, 500)) / float(font->GetFontSize());
    return font->GetLineSpacing();
}

void GUIStyle::SetMouseTooltip(GUIState& state, const std::u16string& tooltip, const Rectf&)
{
    state.m_OnGUIState.m_MouseTooltip = tooltip;
}

// ---- state choice and drawing ---------------------------------------------------------------

const GUIStyleState* GUIStyle::GetGUIStyleState(GUIState& state, bool isHover, bool isActive, bool on,
                                                bool hasKeyboardFocus) const
{
    // The on flag swaps the whole set of states. After that the later tests override the earlier
    // ones: hover, keyboard focus, active, disabled. A state without a usable background does not
    // override.
    const GUIStyleState& hover = on ? m_OnHover : m_Hover;
    const GUIStyleState& focused = on ? m_OnFocused : m_Focused;
    const GUIStyleState& active = on ? m_OnActive : m_Active;
    const bool enabled = state.m_OnGUIState.m_Enabled != 0;
    const GUIStyleState* c = isHover && IsUsable(hover) ? &hover : nullptr;
    if (hasKeyboardFocus)
    {
        // A focused control whose style has no focused background shows the hover one, even with
        // the mouse elsewhere.
        if (IsUsable(focused))
            c = &focused;
        else if (IsUsable(hover))
            c = &hover;
    }
    // Active also needs hover, so a control that is held down stops looking pressed once the mouse
    // leaves it.
    if (isHover && isActive && IsUsable(active))
        c = &active;
    if (!enabled)
        c = &m_Normal;
    // An on control with no usable choice, or a disabled one, takes m_OnNormal.
    if (on && (c == nullptr || !IsUsable(*c) || !enabled))
        c = &m_OnNormal;
    // The last resort is m_Normal, even without a background, so the result is never null. If
    // m_Normal alone has a background, an on control goes from null to m_OnNormal and ends here at
    // m_Normal.
    return c != nullptr && IsUsable(*c) ? c : &m_Normal;
}

void GUIStyle::Draw(GUIState& state, const Rectf& position, GUIContent& content, int controlID, bool on) const
{
    const int hot = state.m_Eternal->m_HotControl;
    // The hit test uses the position as passed in; the fixed size and the snapping below affect
    // only what is drawn.
    const bool isHotControl = controlID == hot;
    const Vector2f mouse = state.GetCurrentEvent().mousePosition;
    const bool mouseInside = position.Contains(mouse.x, mouse.y);
    bool showHover = false;
    bool tooltipHit = false;
    if (mouseInside && state.m_ClipState.IsMouseInClip())
    {
        // While another control is hot, this one shows no hover, though its tooltip is still
        // offered.
        showHover = hot == 0 || hot == controlID;
        state.m_MouseUsed = true;
        tooltipHit = true;
    }
    const bool enabled = state.m_OnGUIState.m_Enabled != 0;
    const bool hasKeyboardFocus = controlID == state.m_MultiFrameGUIState.m_KeyboardControl && enabled &&
                                  state.m_OnGUIState.m_ShowKeyboardControl != 0;
    const Rectf drawn = Snap(ClampRect(position));
    const Rectf& v = state.m_ClipState.GetVisibleRect();
    // Culling looks at the vertical direction only, and a rectangle that just touches the visible
    // edge is still drawn.
    const bool culled = v.y > drawn.y + drawn.height || drawn.y > v.y + v.height;
    if (!culled)
    {
        const GUIStyleState* s = GetGUIStyleState(state, showHover && state.m_Eternal->m_AllowHover != 0,
                                                  isHotControl && mouseInside && enabled, on, hasKeyboardFocus);
        DrawBackground(state, drawn, s);
        DrawContent(state, drawn, content, s);
    }
    // Stands outside the culling test: a hot or focused control that is scrolled out of view still
    // supplies its tooltip.
    if (!content.m_Tooltip.empty())
    {
        // The hot control keeps its tooltip when the mouse leaves it.
        if (isHotControl || tooltipHit)
            SetMouseTooltip(state, content.m_Tooltip, position);
        if (hasKeyboardFocus)
            state.m_OnGUIState.m_KeyTooltip = content.m_Tooltip;
    }
}

void GUIStyle::Draw(GUIState& state, const Rectf& position, GUIContent& content, bool isHover, bool isActive, bool on,
                    bool hasKeyboardFocus) const
{
    // This overload takes the flags from the caller. It reads no mouse position and touches
    // neither the tooltips nor m_MouseUsed.
    const Rectf drawn = Snap(ClampRect(position));
    const Rectf& v = state.m_ClipState.GetVisibleRect();
    if (v.y > drawn.y + drawn.height || drawn.y > v.y + v.height)
        return;
    const GUIStyleState* s =
        GetGUIStyleState(state, isHover && state.m_Eternal->m_AllowHover != 0, isActive, on, hasKeyboardFocus);
    DrawBackground(state, drawn, s);
    DrawContent(state, drawn, content, s);
}

void GUIStyle::DrawBackground(GUIState& state, const Rectf& rect, const GUIStyleState* styleState) const
{
    // Set before the test for a background, so the visible rectangle is loaded even when nothing
    // is painted here.
    SetGUIClipRect(state.m_ClipState.GetVisibleRect());
    Texture2D* background = styleState != nullptr ? static_cast<Texture2D*>(styleState->m_Background) : nullptr;
    if (background == nullptr)
        return;
    // The overflow enlarges the painted area beyond the control without changing layout: x 10 and
    // width 100 with overflow 2 left and 3 right paints from 8 with width 105.
    const Rectf area(rect.x - float(m_Overflow.m_Left), rect.y - float(m_Overflow.m_Top),
                     rect.width + (float(m_Overflow.m_Left) + float(m_Overflow.m_Right)),
                     rect.height + (float(m_Overflow.m_Top) + float(m_Overflow.m_Bottom)));
    const OnGUIState& gui = state.m_OnGUIState;
    s_DrawTexture(area, background, m_Border,
                  ToColor32(HalveWhenDisabled(state, Multiply(gui.m_Color, gui.m_BackgroundColor))));
}

void GUIStyle::DrawContent(GUIState& state, const Rectf& rect, GUIContent& content,
                           const GUIStyleState* styleState) const
{
    // Works in a fixed order: inset by the padding, build the text mesh, place text and image,
    // narrow the clip if needed, draw, restore the clip. The text must come first because its size
    // decides how far the image shrinks.
    const Rectf c = Inset(rect, m_Padding);
    const OnGUIState& gui = state.m_OnGUIState;
    TextMeshGenerator* generator = nullptr;
    Vector2f textSize(0.0F, 0.0F);
    if (m_ImagePosition != kImageOnly && !content.m_Text.empty())
    {
        // The colour goes into the text mesh itself, which is why RenderText sets the material
        // colour to white. styleState must not be null when there is text; GetGUIStyleState
        // guarantees that.
        const ColorRGBAf textColor =
            HalveWhenDisabled(state, Multiply(Multiply(styleState->m_TextColor, gui.m_Color), gui.m_ContentColor));
        generator =
            IMGUI::GetGenerator(c, content, GetCurrentFont(), m_Alignment, m_WordWrap, m_RichText, ToColor32(textColor),
                                state.m_PixelsPerPoint, m_FontSize, m_FontStyle, m_ImagePosition);
        textSize = Vector2f(TextWidth(generator), TextHeight(generator));
    }
    Texture* image = ResolveTexture(content.m_Image);
    const Rectf& v = state.m_ClipState.GetVisibleRect();
    // Nothing to lay out (no text mesh, no image) and no clip to set: only the visible rectangle is
    // loaded, as the full path below would leave it.
    if (generator == nullptr && (image == nullptr || m_ImagePosition == kTextOnly) &&
        (m_TextClipping == 0 || (!(0.0F > c.width) && !(0.0F > c.height))))
    {
        SetGUIClipRect(v);
        return;
    }
    Vector2f imageSize(0.0F, 0.0F);
    if (image != nullptr && m_ImagePosition != kTextOnly)
        imageSize = Vector2f(float(image->GetDataWidth()), float(image->GetDataHeight()));
    Rectf imageRect, textRect;
    float contentWidth = 0.0F;
    float contentHeight = 0.0F;
    CalcContentRects(c, imageSize, textSize, imageRect, textRect, contentWidth, contentHeight, m_ImagePosition,
                     m_Alignment, m_ContentOffset);
    bool clipped = false;
    // The clip is narrowed only when the content is larger than the padded rectangle; content that
    // fits needs just the visible rectangle.
    if (m_TextClipping != 0 && (contentWidth > c.width || contentHeight > c.height))
    {
        // The clip area has the size of the padded rectangle but moves with the content and clip
        // offsets, so a scrolled text field shifts both together before the cut with the visible
        // rectangle.
        const Vector2f origin(c.x + m_ContentOffset.x + m_ClipOffset.x, c.y + m_ContentOffset.y + m_ClipOffset.y);
        Rectf area;
        Intersect(v.x, v.width, origin.x, c.width, area.x, area.width);
        Intersect(v.y, v.height, origin.y, c.height, area.y, area.height);
        // Nothing would show, so it returns before any clip change and there is nothing to
        // restore.
        if (area.width == 0.0F || area.height == 0.0F)
            return;
        SetGUIClipRect(area);
        clipped = true;
    }
    else
        SetGUIClipRect(v);
    // CalcContentRects writes a rectangle only for a part that has a width, so width 0 here means
    // there is nothing to draw for it.
    if (generator != nullptr && textRect.width != 0.0F)
        RenderText(textRect, *generator);
    // The image takes the content colour, not the background colour, and an empty border.
    if (imageRect.width != 0.0F)
        s_DrawTexture(imageRect, image, RectOffset(),
                      ToColor32(HalveWhenDisabled(state, Multiply(gui.m_Color, gui.m_ContentColor))));
    if (clipped)
        SetGUIClipRect(v);
}

// Places image and text as one block in c. Take c of 100 by 20 at the origin, an image of 40 by 40
// on the left, text of 50 by 16, alignment 4 and no offset. The scale is min(20 / 40, 50 / 40) =
// 0.5, so the image is 20 by 20 and the block 70 by 20. x0 is floor(30 * 0.5 + 0.5) = 15, the
// image sits at 15, and the text at 15 + 20 + 1 = 36, 2 down.
void GUIStyle::CalcContentRects(const Rectf& c, Vector2f imageSize, Vector2f textSize, Rectf& imageRect,
                                Rectf& textRect, float& contentWidth, float& contentHeight, int imagePosition,
                                int alignment, Vector2f o)
{
    const float iw = imageSize.x;
    const float ih = imageSize.y;
    const float tw = textSize.x;
    const float th = textSize.y;
    float s = 1.0F;
    if (iw > 0.0F)
    {
        // Text has priority over the image: when the text alone is wider than c, the quotient is
        // negative, the clamp gives 0 and the image disappears. The layout with the image above
        // does the same with heights.
        if (imagePosition == kImageLeft)
            s = std::clamp(std::min(c.height / ih, (c.width - tw) / iw), 0.0F, 1.0F);
        else if (imagePosition == kImageAbove)
            s = std::clamp(std::min(c.width / iw, (c.height - th) / ih), 0.0F, 1.0F);
        else if (imagePosition == kImageOnly)
            s = std::min(std::min(c.height / ih, c.width / iw), 1.0F);
    }
    // Sizes are rounded to whole pixels before they enter the layout, so the placement agrees with
    // what is drawn.
    const float iw2 = iw > 0.0F ? std::floor(iw * s + 0.5F) : iw;
    const float ih2 = iw > 0.0F ? std::floor(ih * s + 0.5F) : ih;
    float w = 0.0F;
    float h = 0.0F;
    switch (imagePosition)
    {
    case kImageLeft:
        w = iw2 + tw;
        h = std::max(th, ih2);
        break;
    case kImageAbove:
        w = std::max(iw2, tw);
        h = ih2 + th;
        break;
    case kImageOnly:
        w = iw2;
        h = ih2;
        break;
    case kTextOnly:
        w = tw;
        h = th;
        break;
    default:
        break;
    }
    // An alignment outside 0 to 8 counts as top left instead of reading past the tables.
    const bool known = alignment >= 0 && alignment < 9;
    const float ax = known ? kAnchorX[alignment] : 0.0F;
    const float ay = known ? kAnchorY[alignment] : 0.0F;
    // Content larger than c makes the free space negative, so centred content hangs over evenly:
    // width 120 in 100 starts 10 to the left.
    const float x0 = std::floor((c.width - w) * ax + c.x + o.x + 0.5F);
    const float y0 = std::floor((c.height - h) * ay + c.y + o.y + 0.5F);
    switch (imagePosition)
    {
    case kImageLeft:
        if (iw2 > 0.0F)
            imageRect = Rectf(x0, y0 + (h - ih2) * 0.5F, iw2, ih2);
        if (tw > 0.0F)
            textRect = Rectf(iw2 > 0.0F ? x0 + iw2 + 1.0F : x0, y0 + (h - th) * 0.5F, tw, th);
        break;
    case kImageAbove:
        if (iw2 > 0.0F)
            imageRect = Rectf(std::floor((w - iw2) * 0.5F + x0 + 0.5F), y0, iw2, ih2);
        if (tw > 0.0F)
            textRect = Rectf(std::floor(x0 + (w - tw) * 0.5F + 0.5F), y0 + ih2, tw, th);
        break;
    case kImageOnly:
        if (iw2 > 0.0F)
            imageRect = Rectf(std::floor((w - iw2) * 0.5F + x0 + 0.5F), y0, iw2, ih2);
        break;
    case kTextOnly:
        if (tw > 0.0F)
            textRect = Rectf(x0, y0, tw, th);
        break;
    default:
        break;
    }
    // The size of the block is returned uncut, so DrawContent can compare it with c and decide on
    // clipping.
    contentWidth = w;
    contentHeight = h;
}

TextMeshGenerator* GUIStyle::GetGenerator(const Rectf& position, GUIContent& content) const
{
    // Uses the state of the display on top of the index stack and the normal text colour;
    // measuring and cursor queries come through here without a state of their own.
    const GUIState& state = GetGUIState();
    const OnGUIState& gui = state.m_OnGUIState;
    const ColorRGBAf color =
        HalveWhenDisabled(state, Multiply(Multiply(m_Normal.m_TextColor, gui.m_Color), gui.m_ContentColor));
    return GetGenerator(position, content, ToColor32(color));
}

// position is the outer rectangle: the padding is taken off here, so callers must not do it first.
TextMeshGenerator* GUIStyle::GetGenerator(const Rectf& position, GUIContent& content, ColorRGBA32 color) const
{
    return IMGUI::GetGenerator(Inset(position, m_Padding), content, GetCurrentFont(), m_Alignment, m_WordWrap,
                               m_RichText, color, GetGUIState().m_PixelsPerPoint, m_FontSize, m_FontStyle,
                               m_ImagePosition);
}

void GUIStyle::RenderText(const Rectf& textRect, TextMeshGenerator& generator) const
{
    if (!IsGfxDevice() || generator.mesh == nullptr)
        return;
    Material* material = GetGUITextMaterial();
    if (material == nullptr)
    {
        // Reported once until the material is found again, then skipped without drawing.
        ReportOnce(s_ReportedNoTextMaterial);
        return;
    }
    s_ReportedNoTextMaterial = false;
    // The mesh already carries the text colour; any other tint here would multiply it a second
    // time.
    material->SetColor(Lumivex::FastPropertyName("_Color"), ColorRGBAf(1.0F, 1.0F, 1.0F, 1.0F));
    if (Font* font = GetCurrentFont())
        material->SetTexture("_MainTex", font->GetTexture());
    GfxDevice& device = GetGfxDevice();
    // Taken before SetViewMatrix puts the text's offset into the view matrix, and kept in scope
    // until the passes are drawn.
    DeviceMVPMatricesState saved(device);
    const Vector2f offset = static_cast<TextRenderingPrivate::TextMeshGenerator&>(generator).GetTextOffset(textRect);
    Matrix4x4f view;
    view.SetTranslate(Vector3f(offset.x, offset.y, 0.0F));
    device.SetViewMatrix(view);
    // The mesh must be uploaded before the first pass draws it.
    if (generator.mesh->NeedsUpload())
        generator.mesh->CreateMesh();
    ShaderPassContext& context = GetDefaultPassContext();
    // A pass that yields no channels is skipped, and the others are still drawn.
    for (int pass = 0; pass < material->GetPassCount(); ++pass)
        if (const ChannelAssigns* channels = material->SetPassSlow(pass, context))
            DrawUtil::DrawTextMeshRaw(*channels, *generator.mesh,
                                      TextRenderingPrivate::TextMeshGenerator::GetDefaultVertexFormat());
}

// ---- measurement ----------------------------------------------------------------------------

Rectf GUIStyle::ClampRect(const Rectf& r) const
{
    // A fixed size of 0 means not fixed; the position is never changed.
    return Rectf(r.x, r.y, m_FixedWidth != 0.0F ? m_FixedWidth : r.width,
                 m_FixedHeight != 0.0F ? m_FixedHeight : r.height);
}

Vector2f GUIStyle::DoCalcSize(GUIContent& content, const Vector2f& maxSize) const
{
    // With both sizes fixed the content cannot matter, so no text is laid out.
    if (m_FixedWidth != 0.0F && m_FixedHeight != 0.0F)
        return Vector2f(m_FixedWidth, m_FixedHeight);
    const float maxW = maxSize.x;
    const float maxH = maxSize.y;
    float tw = 0.0F;
    float th = 0.0F;
    if (!content.m_Text.empty() && m_ImagePosition != 2)
    {
        const TextMeshGenerator* g = GetGenerator(Rectf(0.0F, 0.0F, 0.0F, 0.0F), content);
        tw = TextWidth(g);
        th = TextHeight(g);
    }
    Texture* image = ResolveTexture(content.m_Image);
    float iw = 0.0F;
    float ih = 0.0F;
    if (image != nullptr && m_ImagePosition != 3)
    {
        iw = float(image->GetDataWidth());
        ih = float(image->GetDataHeight());
    }
    // Both helpers scale the image and keep its proportions. The other side is computed first
    // because it needs the old value of the side being set, and the side divided by must not be 0,
    // which the tests in the cases ensure.
    const auto byHeight = [&](float hLimit)
    {
        iw = iw * hLimit / ih;
        ih = hLimit;
    };
    const auto byWidth = [&](float wLimit)
    {
        ih = ih * wLimit / iw;
        iw = wLimit;
    };
    float width = 0.0F;
    float height = 0.0F;
    switch (m_ImagePosition)
    {
    case 0:
        // Side by side, widths add up. A limit of 0 or less means no limit. With limits 100 by 20,
        // an image of 80 by 40 and text 30 wide, both are exceeded; 100 / 80 is more than 20 / 40,
        // so the height is tighter, the image becomes 40 by 20 and the width 70.
        if (iw > 0.0F)
        {
            if (maxH > 0.0F && ih > maxH)
            {
                if (maxW > 0.0F && tw + iw > maxW)
                {
                    if (maxW / iw > maxH / ih)
                        byHeight(maxH);
                    else
                        byWidth(maxW - tw);
                }
                else
                    byHeight(maxH);
            }
            else if (maxW > 0.0F && iw + tw > maxW)
                byWidth(maxW - tw);
        }
        width = tw + iw;
        height = std::max(ih, th);
        break;
    case 1:
        // Stacked, heights add up, so the image gets what the text leaves: a 50 by 50 image with
        // text 10 high and a limit of 40 shrinks to 30 by 30.
        if (ih > 0.0F)
        {
            if (maxH > 0.0F && th + ih > maxH)
            {
                if (maxW > 0.0F && iw > maxW)
                {
                    if (maxW / iw > maxH / ih)
                        byHeight(maxH - th);
                    else
                        byWidth(maxW);
                }
                else
                    byHeight(maxH - th);
            }
            else if (maxW > 0.0F && iw > maxW)
                byWidth(maxW);
        }
        width = std::max(iw, tw);
        height = ih + th;
        break;
    case 2:
        width = iw;
        height = ih;
        break;
    case 3:
        width = tw;
        height = th;
        break;
    default:
        break;
    }
    // Empty content still gets the height of one line, so an empty label or text field does not
    // collapse to its padding.
    if (m_ImagePosition != 2 && image == nullptr && content.m_Text.empty())
        height = GetLineHeight();
    // A fixed size is the outer size and replaces the sum; padding is added only to a computed
    // one.
    return Vector2f(m_FixedWidth != 0.0F ? m_FixedWidth : width + (float(m_Padding.m_Left) + float(m_Padding.m_Right)),
                    m_FixedHeight != 0.0F ? m_FixedHeight
                                          : height + (float(m_Padding.m_Top) + float(m_Padding.m_Bottom)));
}

float GUIStyle::CalcHeight(GUIContent& content, float width) const
{
    if (m_FixedHeight != 0.0F)
        return m_FixedHeight;
    Texture* image = ResolveTexture(content.m_Image);
    const float ih = image != nullptr ? float(image->GetDataHeight()) : 0.0F;
    // width is the outer width, and the generator takes the padding off before wrapping: 200 with
    // padding 10 on both sides wraps at 180. The height of 1000 does not limit the text; it enters
    // only the scale of an image on the left.
    const float th = TextHeight(GetGenerator(Rectf(0.0F, 0.0F, width, 1000.0F), content));
    float height = 0.0F;
    switch (m_ImagePosition)
    {
    case 0:
        height = std::max(ih, th);
        break;
    case 1:
        height = ih + th;
        break;
    case 2:
        height = ih;
        break;
    case 3:
        height = th;
        break;
    default:
        break;
    }
    return height + (float(m_Padding.m_Top) + float(m_Padding.m_Bottom));
}

void GUIStyle::CalcMinMaxWidth(GUIContent& content, float* minWidth, float* maxWidth) const
{
    // The fixed width already includes the padding, so it is returned as it is.
    if (m_FixedWidth != 0.0F)
    {
        *minWidth = *maxWidth = m_FixedWidth;
        return;
    }
    TextRendering::ITextRendering* text = TextRendering::GetITextRendering();
    // Both outputs keep their old values here, so the caller should set them beforehand.
    if (text == nullptr)
        return;
    Font* font = GetCurrentFont();
    // Laid out with wrap width 0 even for a wrapping style, because the maximum is the natural
    // width of the unwrapped text.
    const TextMeshGenerator* g =
        font != nullptr
            ? text->TMGenGet(content.m_Text, font, m_Alignment, 3, 0.0F, 16.0F, 1.0F, m_RichText, true,
                             ColorRGBA32(255, 255, 255, 255), GetGUIState().m_PixelsPerPoint, m_FontSize, m_FontStyle)
            : nullptr;
    const float tw = TextWidth(g);
    float mx = tw;
    // Wrapping text may shrink to 32 but not below its own width if that is smaller: text 200 wide
    // gives 32 and 200, text 20 wide gives 20 for both.
    float mn = m_WordWrap ? std::min(tw, 32.0F) : tw;
    if (Texture* image = ResolveTexture(content.m_Image))
    {
        const float iw = float(image->GetDataWidth());
        // An image cannot wrap, so it raises the minimum as well. Beside the text it adds to both,
        // so 16 turns 32 and 200 into 48 and 216; stacked with the text, the larger width counts.
        if (m_ImagePosition == 2)
            mn = mx = iw;
        else if (m_ImagePosition == 1)
        {
            mn = std::max(mn, iw);
            mx = std::max(mx, iw);
        }
        else if (m_ImagePosition == 0)
        {
            mn += iw;
            mx += iw;
        }
    }
    const float padding = (float(m_Padding.m_Left) + float(m_Padding.m_Right));
    *minWidth = mn + padding;
    *maxWidth = mx + padding;
}

int GUIStyle::GetNumCharactersThatFitWithinWidth(const std::u16string& text, float width) const
{
    TextRendering::ITextRendering* module = TextRendering::GetITextRendering();
    Font* font = GetCurrentFont();
    if (module == nullptr || font == nullptr)
        return 0;
    // width is the outer width, so the padding comes off before the count.
    return module->FontGetNumCharactersThatFitWithinWidth(
        *font, text, width - (float(m_Padding.m_Left) + float(m_Padding.m_Right)), m_FontSize, m_FontStyle);
}

// ---- text fields ----------------------------------------------------------------------------

Vector2f GUIStyle::GetCursorPixelPosition(const Rectf& rect, GUIContent& content, int index) const
{
    // The result includes both m_ContentOffset and m_ClipOffset; the methods that draw marks
    // subtract m_ClipOffset again. Without text to lay out it is (0, 0).
    TextRendering::ITextRendering* text = TextRendering::GetITextRendering();
    TextMeshGenerator* g = GetGenerator(rect, content);
    if (text == nullptr || g == nullptr)
        return Vector2f(0.0F, 0.0F);
    return text->TMGenGetCursorPosition(*g, Inset(rect, m_Padding), index) + m_ContentOffset + m_ClipOffset;
}

// The reverse of GetCursorPixelPosition: the offsets come off the pixel position before the
// lookup, so a click lands on the character seen there.
int GUIStyle::GetCursorStringIndex(const Rectf& rect, GUIContent& content, const Vector2f& pixelPosition) const
{
    TextRendering::ITextRendering* text = TextRendering::GetITextRendering();
    TextMeshGenerator* g = GetGenerator(rect, content);
    if (text == nullptr || g == nullptr)
        return 0;
    return text->TMGenGetCursorIndexAtPosition(*g, Inset(rect, m_Padding),
                                               pixelPosition - m_ContentOffset - m_ClipOffset);
}

namespace
{
// The area marks are drawn in, with the clip rectangle set for them; false when nothing may draw.
bool BeginMarks(const GUIStyle& style, GUIState& state, const Rectf& rect, Rectf& area)
{
    // Returns before touching the clip rectangle, so after false there is nothing for EndMarks to
    // undo.
    if (!state.m_OnGUIState.m_Enabled)
        return false;
    const Rectf& v = state.m_ClipState.GetVisibleRect();
    SetGUIClipRect(v);
    const Rectf c = Inset(rect, style.m_Padding);
    if (style.m_TextClipping == 0)
    {
        area = c;
        return true;
    }
    Rectf cut;
    Intersect(v.x, v.width, c.x, c.width, cut.x, cut.width);
    Intersect(v.y, v.height, c.y, c.height, cut.y, cut.height);
    // The cut with the visible rectangle comes first and the result is then moved by the offsets,
    // so the area keeps the size that was visible.
    area = Rectf(cut.x + style.m_ContentOffset.x + style.m_ClipOffset.x,
                 cut.y + style.m_ContentOffset.y + style.m_ClipOffset.y, cut.width, cut.height);
    SetGUIClipRect(area);
    return true;
}

void EndMarks(const GUIStyle& style, GUIState& state)
{
    // Call only after BeginMarks returned true. Without text clipping the visible rectangle is
    // still loaded, and nothing needs restoring.
    if (style.m_TextClipping != 0)
        SetGUIClipRect(state.m_ClipState.GetVisibleRect());
}

void DrawMark(const Rectf& r, const ColorRGBAf& color)
{
    // A white texture tinted by the colour makes a plain filled rectangle, and it goes through the
    // same replaceable function as backgrounds.
    s_DrawTexture(r, builtintex::GetWhiteTexture(), RectOffset(), ToColor32(color));
}
} // namespace

void GUIStyle::DrawTextSelection(GUIState& state, const Rectf& rect, GUIContent& content, int first, int last,
                                 const ColorRGBAf& cursorColor, const ColorRGBAf& selectionColor) const
{
    Rectf area;
    if (!BeginMarks(*this, state, rect, area))
        return;
    const float lh = GetLineHeight();
    const ColorRGBAf& gui = state.m_OnGUIState.m_Color;
    // An empty range is drawn as a caret one pixel wide; DrawWithTextSelection relies on this by
    // passing the same index twice.
    if (first == last)
    {
        Vector2f p = GetCursorPixelPosition(rect, content, first) - m_ClipOffset;
        // At the end of the text the caret may fall exactly on the right edge; one pixel to the
        // left keeps it inside.
        if (first == int(content.m_Text.size()) && p.x >= rect.x + rect.width)
            p.x -= 1.0F;
        DrawMark(Rectf(p.x, p.y, 1.0F, lh), Multiply(cursorColor, gui));
    }
    else
    {
        const ColorRGBAf color = Multiply(selectionColor, gui);
        // Sorted here, so a selection dragged backwards, with first after last, draws the same.
        const Vector2f a = GetCursorPixelPosition(rect, content, std::min(first, last)) - m_ClipOffset;
        const Vector2f b = GetCursorPixelPosition(rect, content, std::max(first, last)) - m_ClipOffset;
        if (a.y == b.y)
            DrawMark(Rectf(a.x, a.y, b.x - a.x + 1.0F, lh), color);
        else
        {
            // Over several lines the selection takes up to three rectangles: the rest of the first
            // line, the full lines between, and the start of the last. With line height 16, a.y 0
            // and b.y 48, the middle one starts at 16 and is 32 high, which is two lines.
            DrawMark(Rectf(a.x, a.y, area.x + area.width - a.x, lh), color);
            DrawMark(Rectf(area.x, a.y + lh, area.width, b.y - a.y - lh), color);
            // A selection that ends at the very start of a line would leave a sliver one pixel
            // wide there, so that part is skipped.
            if (b.x != area.x)
                DrawMark(Rectf(area.x, b.y, b.x - area.x + 1.0F, lh), color);
        }
    }
    EndMarks(*this, state);
}

void GUIStyle::DrawTextUnderline(GUIState& state, const Rectf& rect, GUIContent& content, int first, int last,
                                 const GUIStyleState* styleState) const
{
    Rectf area;
    if (!BeginMarks(*this, state, rect, area))
        return;
    const OnGUIState& gui = state.m_OnGUIState;
    // No fading is needed for a disabled GUI, because BeginMarks has already returned false for
    // it.
    const ColorRGBAf color = Multiply(Multiply(styleState->m_TextColor, gui.m_Color), gui.m_ContentColor);
    const Vector2f a = GetCursorPixelPosition(rect, content, std::min(first, last)) - m_ClipOffset;
    const Vector2f b = GetCursorPixelPosition(rect, content, std::max(first, last)) - m_ClipOffset;
    const float lh = GetLineHeight();
    // The line is 3 percent of the line height but at least one pixel, and its lower edge lies at
    // 95 percent. Line height 20 gives t = 1 and d = 18; line height 100 gives t = 3 and d = 92.
    const float t = std::max(0.03F * lh, 1.0F);
    const float d = 0.95F * lh - t;
    const float step = std::ceil(lh);
    // The slack of 0.01 keeps tiny differences in y on one line from counting as a line break. It
    // is used again in the loop, so the last line is left for the call after it.
    if (double(b.y) - 0.01 > double(a.y))
    {
        float y = a.y;
        float x = a.x;
        // A line height of 0 would never step past the last line.
        for (int lines = 0; double(b.y) - 0.01 > double(y) && lines < 100000; ++lines)
        {
            DrawMark(Rectf(x, y + d, area.x + area.width - x + 1.0F, t), color);
            if (step <= 0.0F)
                break;
            // Moves down by whole pixels; from the second line on, the underline starts at the
            // left edge. With a.y 0, b.y 40 and step 20 the loop draws at 0 and 20, and the final
            // mark is at 40.
            y += step;
            x = area.x;
        }
        DrawMark(Rectf(area.x, y + d, b.x - area.x + 1.0F, t), color);
    }
    else
        DrawMark(Rectf(a.x, a.y + d, b.x - a.x + 1.0F, t), color);
    EndMarks(*this, state);
}

void GUIStyle::DrawCursor(GUIState& state, const Rectf& rect, GUIContent& content, int index,
                          const ColorRGBAf& cursorColor) const
{
    // Loads no clip rectangle itself; the caret is drawn under whichever one is current.
    if (!state.m_OnGUIState.m_Enabled)
        return;
    const Vector2f p = GetCursorPixelPosition(rect, content, index) - m_ClipOffset;
    DrawMark(Rectf(p.x, p.y, 1.0F, GetLineHeight()), Multiply(cursorColor, state.m_OnGUIState.m_Color));
}

void GUIStyle::DrawWithTextSelection(GUIState& state, const Rectf& position, GUIContent& content, bool isHover,
                                     bool isActive, bool on, bool hasKeyboardFocus, bool drawSelectionAsComposition,
                                     int first, int last, const ColorRGBAf& cursorColor,
                                     const ColorRGBAf& selectionColor) const
{
    const Rectf sized = ClampRect(position);
    // Rounds position and size separately, unlike Snap: x 0.4 with width 1.2 gives width 1 here
    // and 2 there.
    const Rectf drawn(std::floor(sized.x + 0.5F), std::floor(sized.y + 0.5F), std::floor(sized.width + 0.5F),
                      std::floor(sized.height + 0.5F));
    // The caller's hover flag is used as it is; m_AllowHover is not consulted here.
    const GUIStyleState* s = GetGUIStyleState(state, isHover, isActive, on, hasKeyboardFocus);
    DrawBackground(state, drawn, s);
    // Marks go between the background and the content, so the selection lies behind the text.
    // Without keyboard focus none are drawn.
    if (hasKeyboardFocus)
    {
        if (drawSelectionAsComposition)
        {
            // Composed text is underlined instead of filled, and the second call, with last given
            // twice, adds just the caret at its end.
            DrawTextUnderline(state, drawn, content, first, last, s);
            DrawTextSelection(state, drawn, content, last, last, cursorColor, selectionColor);
        }
        else
            DrawTextSelection(state, drawn, content, first, last, cursorColor, selectionColor);
    }
    DrawContent(state, drawn, content, s);
}
