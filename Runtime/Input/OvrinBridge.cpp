#include "Runtime/Input/OvrinBridge.h"

#include <cfloat>
#include <cstring>
#include <string>

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Input/GUIEventManager.h"
#include "Runtime/Input/InputManager.h"
#include "Runtime/Objects/ClassRegistration.h"
#include "Runtime/Objects/Type.h"
#include "Runtime/Player/ScreenManager.h"

TAVLO_IMPLEMENT_CLASS(OvrinBridge, "OvrinBridge", "", 280, kClassNone);

namespace
{
constexpr int kMouseButton0 = 323;
constexpr int kLastKeyCode = 569;
constexpr int kKeyWentDown = 4;
constexpr int kKeyWentUp = 5;
constexpr int kButtonPressed = 0;
constexpr int kButtonReleased = 1;
constexpr int kButtonUnchanged = 2;

// Alpha 255 in every pixel of red, green, blue, alpha bytes, four pixels at a time: byte by byte
// (or a word at a time, which the compiler leaves scalar) it took twice the read-back's time.
void MakeOpaque(uint8_t* pixels, size_t count)
{
#if __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    constexpr uint32_t kAlpha = 0xFF000000u;
#else
    constexpr uint32_t kAlpha = 0x000000FFu;
#endif
    typedef uint32_t FourPixels __attribute__((vector_size(16)));
    const FourPixels alpha = {kAlpha, kAlpha, kAlpha, kAlpha};
    size_t i = 0;
    for (; i + 4 <= count; i += 4)
    {
        FourPixels block;
        memcpy(&block, pixels + 4 * i, sizeof(block));
        block |= alpha;
        memcpy(pixels + 4 * i, &block, sizeof(block));
    }
    for (; i < count; ++i)
        pixels[4 * i + 3] = 255;
}

InputEvent MouseEvent(const InputManager& input, float screenHeight)
{
    InputEvent event;
    event.Init(0);
    event.mousePosition = Vector2f(input.m_MousePosition.x, screenHeight - input.m_MousePosition.y);
    event.delta = input.m_MouseDelta;
    event.pressure = 1.0f;
    // The desktop player has no touches whose tap count could raise it.
    event.clickCount = 1;
    return event;
}
} // namespace

OvrinBridge::OvrinBridge(MemLabelIdentifier label, ObjectCreationMode mode) : Object(label, mode)
{
}

OvrinBridge::~OvrinBridge() = default;

bool OvrinBridge::InitClient(int number)
{
    m_ClientNumber = number;
    m_SharedMem = std::make_unique<OvrinSharedMem>(OvrinSharedMem::kImageSize, false,
                                                   "TavloRemoteGameOvrin" + std::to_string(number));
    if (!m_SharedMem->Init())
    {
        Shutdown();
        return false;
    }
    m_PreviousMouse = Vector2f(0, 0);
    m_PreviousButtons[0] = m_PreviousButtons[1] = false;
    return true;
}

void OvrinBridge::Update()
{
    ScreenManager* screen = GetScreenManagerPtr();
    InputManager* input = GetInputManagerPtr();
    if (IsActive() && screen != nullptr && input != nullptr)
        UpdateClient(*screen, IsGfxDevice() ? &GetGfxDevice() : nullptr, *input, GetGUIEventManager());
}

void OvrinBridge::UpdateClient(ScreenManager& screen, GfxDevice* device, InputManager& input, GUIEventManager& events)
{
    if (!IsActive() || m_SharedMem == nullptr || !m_SharedMem->Lock())
        return;
    OvrinSharedMem& shared = *m_SharedMem;
    const int width = screen.GetWidth();
    const int height = screen.GetHeight();
    const int32_t wantedWidth = shared.Read(OvrinSharedMem::kWidthOffset);
    const int32_t wantedHeight = shared.Read(OvrinSharedMem::kHeightOffset);
    // A size the pixel area cannot hold is neither captured nor switched to.
    const bool fits = wantedWidth > 0 && wantedHeight > 0 &&
                      uint64_t(wantedWidth) * uint64_t(wantedHeight) * 4 <= shared.GetImageSize();
    if (fits && wantedWidth == width && wantedHeight == height)
    {
        uint8_t* pixels = shared.GetPixels();
        if (device != nullptr && device->IsValidState() && device->CaptureScreenshot(0, 0, width, height, pixels))
            MakeOpaque(pixels, size_t(width) * size_t(height));
    }
    else if (fits)
        screen.SetResolutionImmediate(wantedWidth, wantedHeight, false, 0);

    const int32_t button = shared.Read(OvrinSharedMem::kButtonOffset);
    const int32_t buttonState = shared.Read(OvrinSharedMem::kButtonStateOffset);
    if (button >= 0 && button <= 6 && (buttonState == kButtonPressed || buttonState == kButtonReleased))
        input.SetKeyState(kMouseButton0 + button, buttonState == kButtonPressed);

    const int32_t count = shared.Read(OvrinSharedMem::kKeyCountOffset);
    for (int32_t i = 0; i < count && i < int32_t(OvrinSharedMem::kMaxKeyEvents); ++i)
    {
        const int32_t code = shared.Read(OvrinSharedMem::kKeyCodesOffset + 4 * size_t(i));
        const int32_t state = shared.Read(OvrinSharedMem::kKeyStatesOffset + 4 * size_t(i));
        if (code < 0 || code > kLastKeyCode)
            continue;
        if (state == kKeyWentDown)
            input.SetKeyState(code, true);
        else if (state == kKeyWentUp)
            input.SetKeyState(code, false);
    }
    shared.Write(OvrinSharedMem::kKeyCountOffset, 0);

    const Vector2f mouse(float(shared.Read(OvrinSharedMem::kMouseXOffset)),
                         float(shared.Read(OvrinSharedMem::kMouseYOffset)));
    input.m_MousePosition = mouse;
    input.m_MouseDelta = Vector2f(mouse.x - m_PreviousMouse.x, mouse.y - m_PreviousMouse.y);
    input.m_MouseScrollDelta = Vector2f(0, 0);
    m_PreviousMouse = mouse;

    if (shared.Read(OvrinSharedMem::kResetOffset) != 0)
    {
        input.ResetInputAxes();
        input.Reset();
        shared.Write(OvrinSharedMem::kButtonStateOffset, kButtonUnchanged);
        shared.Write(OvrinSharedMem::kKeyCountOffset, 0);
        shared.Write(OvrinSharedMem::kResetOffset, 0);
    }
    SendGUIEvents(input, events, float(height));
    shared.Unlock();
}

void OvrinBridge::SendGUIEvents(const InputManager& input, GUIEventManager& events, float screenHeight)
{
    const bool buttons[2] = {input.GetKey(kMouseButton0) || input.GetKeyDown(kMouseButton0),
                             input.GetKey(kMouseButton0 + 1) || input.GetKeyDown(kMouseButton0 + 1)};
    if (SqrMagnitude(input.m_MouseDelta) + SqrMagnitude(input.m_MouseScrollDelta) > 1e-6f)
    {
        InputEvent move = MouseEvent(input, screenHeight);
        move.type = InputEvent::kMouseMove;
        move.button = 0;
        if (buttons[0] && m_PreviousButtons[0])
            move.type = InputEvent::kMouseDrag;
        if (buttons[1] && m_PreviousButtons[1])
        {
            move.type = InputEvent::kMouseDrag;
            move.button = 1;
        }
        events.QueueEvent(move);
    }
    for (int b = 0; b < 2; ++b)
    {
        if (buttons[b] == m_PreviousButtons[b])
            continue;
        InputEvent event = MouseEvent(input, screenHeight);
        event.button = b;
        event.type = buttons[b] ? InputEvent::kMouseDown : InputEvent::kMouseUp;
        events.QueueEvent(event);
        if (!buttons[b])
        {
            InputEvent away;
            away.Init(0);
            away.type = InputEvent::kMouseUp;
            away.mousePosition = Vector2f(FLT_MAX, FLT_MAX);
            events.QueueEvent(away);
        }
        m_PreviousButtons[b] = buttons[b];
    }
}

void OvrinBridge::Shutdown()
{
    m_ClientNumber = -1;
    m_SharedMem.reset();
}
