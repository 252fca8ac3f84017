#pragma once
// The player view's key and text handling: every key press reaches the engine as a key-down with
// the engine key and no character, then one key-down per UTF-16 unit of the text the press made,
// each with the character and no key. Text an input method is still composing makes no character
// events; it is the input manager's composition string. Events go to the GUI event manager.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "Platform/MacOS/Shell/MacEvents.h"

class UnicodeInputView
{
public:
    // The system's text input (interpretKeyEvents: in the Cocoa layer): given the press, it calls
    // back InsertText, SetMarkedText, UnmarkText or DoCommandBySelector before it returns. Empty:
    // every press counts as one the system did not take.
    std::function<void(UnicodeInputView& view, const MacEvent& event)> interpretKeyEvents;
    // The frame height of the platform view this text input belongs to: key events' mouse
    // positions are flipped against it. Empty (or negative): no view, the screen manager's height.
    std::function<double()> viewHeight;
    // Whether another window's first responder takes over the text input (the Cocoa layer then
    // hands it every text-input call); empty: none. With one, every press goes to the system's
    // text input, whatever the composition mode.
    std::function<bool()> hasTextInputResponder;
    // The responder took text or a command of the current press: the press makes no event here.
    void TextInputForwarded() { m_DidGenerateKeyEvent = true; }

    void KeyDownImpl(const MacEvent& event);
    void KeyUpImpl(const MacEvent& event);
    // Splits an event with both a key and a character into its two events and queues them.
    bool HandleInputEventLikeWindows(InputEvent event);

    // The text-input client's own answers.
    void InsertText(const std::u16string& text);
    void SetMarkedText(const std::u16string& text);
    void UnmarkText();
    void DoCommandBySelector() { m_KeyEventNotHandledByInputManager = true; }
    bool HasMarkedText() const;
    // Commits what is being composed as typed text, tells the system's input manager the
    // composition was abandoned, then clears the composition.
    void AbandonMarkedText();

    // The rest of the text-input client: no range is marked or selected and no character lies
    // under a point (kNotFound), no substring is given, no attribute is valid for marked text, and
    // the conversation is the view's own.
    static constexpr long kNotFound = 0x7FFFFFFFFFFFFFFFL;
    struct Range
    {
        long location = kNotFound;
        long length = 0;
    };
    Range MarkedRange() const { return Range(); }
    Range SelectedRange() const { return Range(); }
    long CharacterIndexForPoint(double, double) const { return kNotFound; }
    // False: there is no substring to give.
    bool AttributedSubstringFromRange(Range, std::u16string& text) const
    {
        text.clear();
        return false;
    }
    std::vector<std::string> ValidAttributesForMarkedText() const { return {}; }
    intptr_t ConversationIdentifier() const { return reinterpret_cast<intptr_t>(this); }
    bool AcceptsFirstResponder() const { return true; }

    // Responder status: becoming first responder ends the GUI's text-field input; losing it, or the
    // window losing key status, commits the composition.
    bool BecomeFirstResponder();
    bool ResignFirstResponder();
    void WindowDidResignKey() { AbandonMarkedText(); }

    // firstRectForCharacterRange:, where the system puts its candidate window: a rectangle of size 0
    // at the composition cursor (GUI coordinates, origin top left, y down), 15 points above it, in
    // screen coordinates. viewOrigin is the view's origin in its window, windowOrigin the window's on
    // the screen ((0, 0) without a window).
    struct ScreenRect
    {
        double x = 0, y = 0, width = 0, height = 0;
    };
    ScreenRect FirstRectForCharacterRange(double viewHeight, double viewOriginX, double viewOriginY,
                                          double windowOriginX, double windowOriginY) const;

private:
    // The engine event of a key event: its key, its first character (a key-up carries none), its
    // modifiers, and the mouse position against the view.
    InputEvent MakeKeyEvent(const MacEvent& event) const;

    bool m_KeyEventNotHandledByInputManager = false;
    bool m_DidGenerateKeyEvent = false;
    bool m_PassEventDown = false;
    int m_KeyCode = 0;
    bool m_HasMarkedText = false;
    std::u16string m_MarkedText;
    // The system text input changed the composition during the current press.
    bool m_KeyEventHandledByInputManager = false;
};
