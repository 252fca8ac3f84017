// Marrowyn's portable shell under window-system events from outside: plain event records (type,
// flags, key codes, positions, scroll, the text the system's text input composes or commits)
// through the application delegate's routing, the conversion into the GUI's events and the player
// view's key handling, over the stand-in platform; then the clipboard's bytes read as its text.
// Every GUI event has finite numbers, the clipboard text is valid UTF-8 without a zero byte, and
// the composition is valid UTF-8.
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "Platform/MacOS/Shell/MacEvents.h"
#include "Platform/MacOS/Shell/MarrowynPlayer.h"
#include "Platform/MacOS/Shell/UnicodeInputView.h"
#include "Platform/MacOS/Tests/StandInMacPlatform.h"
#include "Runtime/Core/Unicode/ConvertUTF.h"
#include "Runtime/Input/GUIEventManager.h"
#include "Runtime/Input/InputManager.h"
#include "Tests/Fuzz/FuzzMacEventsSeeds.h"

namespace
{
template<class T>
T Take(fuzz::Input& input)
{
    T value{};
    uint8_t bytes[sizeof(T)];
    for (uint8_t& byte : bytes)
        byte = input.Byte();
    std::memcpy(&value, bytes, sizeof(T));
    return value;
}

bool Finite(const Vector2f& v)
{
    return std::isfinite(v.x) && std::isfinite(v.y);
}

void CheckQueued()
{
    GUIEventManager& queue = GetGUIEventManager();
    for (int i = 0; i < queue.GetEventCount(); ++i)
    {
        const InputEvent& event = queue.GetEventAtIndex(i);
        if (!Finite(event.mousePosition) || !Finite(event.delta) || !std::isfinite(event.pressure))
            abort();
    }
}

void CheckUTF8(const std::string& text)
{
    if (!IsStringValidUTF8(text.data(), int(text.size())) || text.find('\0') != std::string::npos)
        abort();
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    fuzz::HandleSeedWriting(*argc, *argv, &fuzz::WriteMacEventSeeds);
    fuzz::StartRuntime();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::Input input(data, size);
    StandInMacPlatform platform;
    InputManager& manager = GetInputManager();
    manager.ResetInputAxes();
    manager.m_InputString.clear();
    manager.m_CompositionString.clear();
    GetGUIEventManager().ClearEvents();
    const float viewHeight = Take<float>(input);
    manager.m_IMECompositionMode = input.Byte() % 3;
    PlayerAppDelegate delegate;
    delegate.MarkStarted();
    UnicodeInputView& view = delegate.GetPlayerView();
    uint8_t action = fuzz::kMacTextNone;
    std::u16string text;
    view.interpretKeyEvents = [&](UnicodeInputView& target, const MacEvent&)
    {
        switch (action)
        {
        case fuzz::kMacTextMark:
            target.SetMarkedText(text);
            break;
        case fuzz::kMacTextInsert:
            target.InsertText(text);
            break;
        case fuzz::kMacTextCommand:
            target.DoCommandBySelector();
            break;
        case fuzz::kMacTextUnmark:
            target.UnmarkText();
            break;
        default:
            break;
        }
    };
    // The records, up to a bound (the queue keeps its own).
    for (int records = 0; records < 256 && input.Remaining() > 0; ++records)
    {
        const uint8_t type = input.Byte();
        if (type == 255)
            break;
        MacEvent event;
        event.type = MacEventType(type % (int(MacEventType::kOther) + 1));
        event.buttonNumber = input.Byte();
        event.modifierFlags = Take<uint32_t>(input);
        event.keyCode = Take<uint16_t>(input);
        event.x = Take<float>(input);
        event.y = Take<float>(input);
        event.deltaX = Take<float>(input);
        event.deltaY = Take<float>(input);
        event.clickCount = input.Byte();
        event.isARepeat = (input.Byte() & 1) != 0;
        action = input.Byte() % fuzz::kMacTextActionCount;
        platform.currentModifierFlags = Take<uint32_t>(input);
        const uint8_t units = input.Byte();
        text.clear();
        for (uint8_t i = 0; i < units && input.Remaining() > 0; ++i)
            text.push_back(char16_t(Take<uint16_t>(input)));
        event.characters = text;
        event.inPlayerWindow = (event.buttonNumber & 0x80) == 0;
        delegate.ShouldCaptureEvent(event);
        delegate.DidSendEvent(event);
        const InputEvent converted = MakeInputEvent(event, double(viewHeight), (event.clickCount & 1) != 0);
        if (!Finite(converted.mousePosition) || !Finite(converted.delta))
            abort();
        if (event.type == MacEventType::kKeyDown || event.type == MacEventType::kKeyUp)
        {
            view.HasMarkedText();
            view.FirstRectForCharacterRange(double(viewHeight), 0, 0, 0, 0);
        }
        CheckQueued();
        // The GUI drains its queue each frame.
        if (GetGUIEventManager().GetEventCount() > 64)
            GetGUIEventManager().ClearEvents();
    }
    view.AbandonMarkedText();
    CheckQueued();
    CheckUTF8(manager.m_CompositionString);
    const fuzz::Bytes rest = input.Rest();
    platform.pasteboardItems = {{{"public.utf8-plain-text", std::string(rest.begin(), rest.end())}}};
    const std::string clipboard = GetCopyBuffer();
    CheckUTF8(clipboard);
    SetCopyBuffer(clipboard);
    if (GetCopyBuffer() != clipboard)
        abort();
    GetGUIEventManager().ClearEvents();
    manager.m_InputString.clear();
    return 0;
}
