#pragma once
// The native immediate-mode GUI style: what a style looks like in each of its eight states, its
// edge offsets, font and text layout. Members are in memory order; Transfer stores them in the
// style's own stream order (the name, the states, the offsets, the font, then the text settings),
// which differs. A style draws its background and content into a rectangle through the GUI clip
// texture, measures content and draws a text field's cursor, selection and composition underline.
// Drawing and measuring run on the main thread inside OnGUI, with the display's GUI state.
#include <cstdint>

#include "Runtime/Core/Math/Color.h"
#include "Runtime/Core/Math/Rect.h"
#include "Runtime/Core/Math/Vector2.h"
#include "Runtime/Core/Strings/CoreString.h"
#include "Runtime/IMGUI/GUIContent.h"
#include "Runtime/IMGUI/RectOffset.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Persistence/Transfer/TransferFlags.h"
#include "Runtime/Text/Font.h"
#include "Runtime/Textures/Texture.h"

class GUIState;
namespace TextRendering
{
struct TextMeshGenerator;
}

// Where a style puts a content's image against its text.
enum ImagePosition
{
    kImageLeft = 0,
    kImageAbove = 1,
    kImageOnly = 2,
    kTextOnly = 3
};

// The flag that type trees give colour and vector values.
constexpr uint32_t kGUIStyleVectorMetaFlag = 0x200000;

struct GUIStyleState
{
    PPtr<Texture2D> m_Background;
    ColorRGBAf m_TextColor{0.0F, 0.0F, 0.0F, 1.0F};

    static const char* GetTypeString() { return "GUIStyleState"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_Background, "m_Background");
        transfer.Transfer(m_TextColor, "m_TextColor", TransferMetaFlags(kGUIStyleVectorMetaFlag));
    }
};

class GUIStyle
{
public:
    enum
    {
        kStateCount = 8
    };

    GUIStyle() = default;
    GUIStyle(const GUIStyle&) = default;
    GUIStyle& operator=(const GUIStyle&) = default;

    static const char* GetTypeString() { return "GUIStyle"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    // Drawing. The first form works out hover, active and focus for the control itself and
    // records tooltips; the second takes them from the caller.
    void Draw(GUIState& state, const Rectf& position, GUIContent& content, int controlID, bool on) const;
    void Draw(GUIState& state, const Rectf& position, GUIContent& content, bool isHover, bool isActive, bool on,
              bool hasKeyboardFocus) const;
    // The state to draw: never null; states without a background image are never chosen.
    const GUIStyleState* GetGUIStyleState(GUIState& state, bool isHover, bool isActive, bool on,
                                          bool hasKeyboardFocus) const;
    void DrawBackground(GUIState& state, const Rectf& rect, const GUIStyleState* styleState) const;
    void DrawContent(GUIState& state, const Rectf& rect, GUIContent& content, const GUIStyleState* styleState) const;
    static void CalcContentRects(const Rectf& contentRect, Vector2f imageSize, Vector2f textSize, Rectf& imageRect,
                                 Rectf& textRect, float& contentWidth, float& contentHeight, int imagePosition,
                                 int alignment, Vector2f contentOffset);
    // The laid-out text of the content (cached by the text module): null without a font or text
    // module, and with word wrap for images only.
    TextRendering::TextMeshGenerator* GetGenerator(const Rectf& position, GUIContent& content) const;
    TextRendering::TextMeshGenerator* GetGenerator(const Rectf& position, GUIContent& content, ColorRGBA32 color) const;
    void RenderText(const Rectf& textRect, TextRendering::TextMeshGenerator& generator) const;
    TextRendering::Font* GetCurrentFont() const;
    static TextRendering::Font* GetBuiltinFont();
    static TextRendering::Font* GetDefaultFont();
    static void SetDefaultFont(TextRendering::Font* font);
    float GetLineHeight() const;
    // The tooltip shown for the mouse; the rectangle is not used.
    static void SetMouseTooltip(GUIState& state, const std::u16string& tooltip, const Rectf& rect);

    // Measurement: sizes include the padding; a limit of 0 or less is no limit.
    Vector2f CalcSize(GUIContent& content) const { return DoCalcSize(content, Vector2f(0.0F, 0.0F)); }
    Vector2f CalcSizeWithConstraints(GUIContent& content, const Vector2f& maxSize) const
    {
        return DoCalcSize(content, maxSize);
    }
    Vector2f DoCalcSize(GUIContent& content, const Vector2f& maxSize) const;
    float CalcHeight(GUIContent& content, float width) const;
    // Nothing is written without the text module (unless the width is fixed).
    void CalcMinMaxWidth(GUIContent& content, float* minWidth, float* maxWidth) const;
    int GetNumCharactersThatFitWithinWidth(const std::u16string& text, float width) const;
    Rectf ClampRect(const Rectf& rect) const;

    // Text fields: the cursor, the selection, the composition underline, and the mapping between
    // character indices and pixels in the current clip's coordinates.
    void DrawWithTextSelection(GUIState& state, const Rectf& position, GUIContent& content, bool isHover, bool isActive,
                               bool on, bool hasKeyboardFocus, bool drawSelectionAsComposition,
                               int firstSelectedCharacter, int lastSelectedCharacter, const ColorRGBAf& cursorColor,
                               const ColorRGBAf& selectionColor) const;
    void DrawTextSelection(GUIState& state, const Rectf& rect, GUIContent& content, int first, int last,
                           const ColorRGBAf& cursorColor, const ColorRGBAf& selectionColor) const;
    void DrawTextUnderline(GUIState& state, const Rectf& rect, GUIContent& content, int first, int last,
                           const GUIStyleState* styleState) const;
    void DrawCursor(GUIState& state, const Rectf& rect, GUIContent& content, int index,
                    const ColorRGBAf& cursorColor) const;
    Vector2f GetCursorPixelPosition(const Rectf& rect, GUIContent& content, int index) const;
    int GetCursorStringIndex(const Rectf& rect, GUIContent& content, const Vector2f& pixelPosition) const;

    // Where style drawing sends its textured rectangles; tests record them instead.
    using DrawTextureFunction = void (*)(const Rectf& rect, Texture* texture, const RectOffset& border,
                                         ColorRGBA32 color);
    static void SetDrawTextureFunction(DrawTextureFunction function);

    core::string m_Name;
    GUIStyleState m_Normal;
    GUIStyleState m_Hover;
    GUIStyleState m_Active;
    GUIStyleState m_Focused;
    GUIStyleState m_OnNormal;
    GUIStyleState m_OnHover;
    GUIStyleState m_OnActive;
    GUIStyleState m_OnFocused;
    RectOffset m_Border;
    RectOffset m_Margin;
    RectOffset m_Padding;
    RectOffset m_Overflow;
    PPtr<TextRendering::Font> m_Font;
    int32_t m_Alignment = 0;
    bool m_WordWrap = false;
    bool m_RichText = true;
    int32_t m_TextClipping = 0;
    int32_t m_ImagePosition = 0;
    Vector2f m_ContentOffset{0.0F, 0.0F};
    Vector2f m_ClipOffset{0.0F, 0.0F}; // not stored
    float m_FixedWidth = 0.0F;
    float m_FixedHeight = 0.0F;
    int32_t m_FontSize = 0;
    int32_t m_FontStyle = 0;
    bool m_StretchWidth = true;
    bool m_StretchHeight = false;
};

template<class TransferFunction>
void GUIStyle::Transfer(TransferFunction& transfer)
{
    static const char* const kStateNames[kStateCount] = {"m_Normal",   "m_Hover",   "m_Active",   "m_Focused",
                                                         "m_OnNormal", "m_OnHover", "m_OnActive", "m_OnFocused"};
    GUIStyleState* const states[kStateCount] = {&m_Normal,   &m_Hover,   &m_Active,   &m_Focused,
                                                &m_OnNormal, &m_OnHover, &m_OnActive, &m_OnFocused};
    transfer.Transfer(m_Name, "m_Name");
    transfer.Align();
    for (int i = 0; i < kStateCount; ++i)
        transfer.Transfer(*states[i], kStateNames[i]);
    transfer.Transfer(m_Border, "m_Border");
    transfer.Transfer(m_Margin, "m_Margin");
    transfer.Transfer(m_Padding, "m_Padding");
    transfer.Transfer(m_Overflow, "m_Overflow");
    transfer.Transfer(m_Font, "m_Font");
    transfer.Transfer(m_FontSize, "m_FontSize");
    transfer.Transfer(m_FontStyle, "m_FontStyle");
    transfer.Transfer(m_Alignment, "m_Alignment");
    transfer.Transfer(m_WordWrap, "m_WordWrap");
    transfer.Transfer(m_RichText, "m_RichText");
    transfer.Align();
    transfer.Transfer(m_TextClipping, "m_TextClipping");
    transfer.Transfer(m_ImagePosition, "m_ImagePosition");
    transfer.Transfer(m_ContentOffset, "m_ContentOffset", TransferMetaFlags(kGUIStyleVectorMetaFlag));
    transfer.Transfer(m_FixedWidth, "m_FixedWidth");
    transfer.Transfer(m_FixedHeight, "m_FixedHeight");
    transfer.Transfer(m_StretchWidth, "m_StretchWidth");
    transfer.Transfer(m_StretchHeight, "m_StretchHeight");
    transfer.Align();
}
