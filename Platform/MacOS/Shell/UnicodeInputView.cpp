#include "Platform/MacOS/Shell/UnicodeInputView.h"

#include <cmath>

#include "Platform/MacOS/Shell/MacPlatform.h"
#include "Runtime/Core/Unicode/ConvertUTF.h"
#include "Runtime/Input/GUIEventManager.h"
#include "Runtime/Input/InputManager.h"

namespace
{
bool SendInputEvent(const InputEvent& event)
{
    GetGUIEventManager().QueueEvent(event);
    return true;
}
} // namespace

InputEvent UnicodeInputView::MakeKeyEvent(const MacEvent& event) const
{
    double height = viewHeight ? viewHeight() : -1.0;
    if (!std::isfinite(height))
        height = -1.0;
    InputEvent result = MakeInputEvent(event, height, true);
    const bool down = event.type == MacEventType::kKeyDown;
    result.type = down ? InputEvent::kKeyDown : InputEvent::kKeyUp;
    result.character = down && !event.characters.empty() ? uint16_t(event.characters[0]) : 0;
    result.keyCode = uint16_t(MapCocoaScancodeToSDL(event.keyCode));
    return result;
}

void UnicodeInputView::KeyDownImpl(const MacEvent& event)
{
    InputEvent v = MakeKeyEvent(event);
    m_KeyCode = v.keyCode;
    m_KeyEventHandledByInputManager = false;
    m_DidGenerateKeyEvent = false;
    m_PassEventDown = false;
    const bool responder = hasTextInputResponder && hasTextInputResponder();
    if ((GetInputManager().GetEnableIMEComposition() || responder) && interpretKeyEvents)
    {
        m_KeyEventNotHandledByInputManager = false;
        interpretKeyEvents(*this, event);
    }
    else
    {
        m_KeyEventNotHandledByInputManager = true;
    }
    int key = v.keyCode;
    if (!m_KeyEventNotHandledByInputManager)
    {
        const int originalKey = v.keyCode;
        // A backspace that edited the composition is not the game's.
        if (v.keyCode == 8 && m_KeyEventHandledByInputManager)
            v.keyCode = 0;
        v.character = 0;
        key = v.keyCode;
        if (m_DidGenerateKeyEvent || ((v.modifiers & InputEvent::kFunctionKey) != 0 && originalKey != 8))
            return;
    }
    if (key == 27 || key == 8)
        AbandonMarkedText();
    m_PassEventDown = !HandleInputEventLikeWindows(v);
}

void UnicodeInputView::KeyUpImpl(const MacEvent& event)
{
    // The queue always takes the event, so a key-up never goes on to another responder.
    HandleInputEventLikeWindows(MakeKeyEvent(event));
}

bool UnicodeInputView::HandleInputEventLikeWindows(InputEvent event)
{
    bool taken = false;
    if (event.character != 0 && event.keyCode != 0)
    {
        if (event.type == InputEvent::kKeyDown && (event.modifiers & InputEvent::kCommand) == 0)
        {
            InputEvent keyEvent = event;
            keyEvent.character = 0;
            taken = SendInputEvent(keyEvent);
            event.keyCode = 0;
        }
        else
        {
            event.character = 0;
        }
    }
    return SendInputEvent(event) || taken;
}

void UnicodeInputView::InsertText(const std::u16string& text)
{
    InputEvent event;
    event.type = InputEvent::kKeyDown;
    event.keyCode = uint16_t(m_KeyCode & 0xFFFF);
    bool taken = SendInputEvent(event);
    event.keyCode = 0;
    for (char16_t unit : text)
    {
        m_DidGenerateKeyEvent = true;
        event.character = uint16_t(unit);
        taken = SendInputEvent(event) || taken;
    }
    m_PassEventDown = !taken;
    UnmarkText();
    m_DidGenerateKeyEvent = true;
}

void UnicodeInputView::SetMarkedText(const std::u16string& text)
{
    m_KeyEventHandledByInputManager = true;
    std::string utf8;
    ConvertUTF16toUTF8(reinterpret_cast<const UTF16*>(text.data()), int(text.size()), utf8);
    GetInputManager().m_CompositionString = utf8;
    m_MarkedText = text;
    m_HasMarkedText = true;
}

void UnicodeInputView::UnmarkText()
{
    GetInputManager().m_CompositionString.clear();
    m_MarkedText.clear();
    m_HasMarkedText = false;
}

bool UnicodeInputView::HasMarkedText() const
{
    return !GetInputManager().m_CompositionString.empty();
}

void UnicodeInputView::AbandonMarkedText()
{
    if (m_HasMarkedText && !m_MarkedText.empty())
        InsertText(std::u16string(m_MarkedText));
    if (GetMacPlatform() != nullptr)
        GetMacPlatform()->MarkedTextAbandoned();
    UnmarkText();
}

bool UnicodeInputView::BecomeFirstResponder()
{
    GetInputManager().SetTextFieldInput(false);
    return true;
}

bool UnicodeInputView::ResignFirstResponder()
{
    AbandonMarkedText();
    return true;
}

UnicodeInputView::ScreenRect UnicodeInputView::FirstRectForCharacterRange(double viewHeight, double viewOriginX,
                                                                          double viewOriginY, double windowOriginX,
                                                                          double windowOriginY) const
{
    const Vector2f& cursor = GetInputManager().m_CompositionCursorPos;
    ScreenRect rect;
    rect.x = double(cursor.x) + viewOriginX + windowOriginX;
    rect.y = viewHeight - 15.0 - double(cursor.y) + viewOriginY + windowOriginY;
    return rect;
}
