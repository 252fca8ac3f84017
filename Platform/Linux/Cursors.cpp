#include "Platform/Linux/Cursors.h"

#include <X11/Xcursor/Xcursor.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <vector>

#include "Platform/Linux/ScreenManagerLinux.h"
#include "Platform/Linux/X11Window.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Textures/Texture.h"

namespace
{
struct CursorState
{
    TavloCursor defaultCursor;
    TavloCursor current;
    bool defaultIsSystem = true;
    std::map<int, TavloCursor> cache; // by texture instance identifier
};
CursorState* s_State = nullptr;

CursorState& State()
{
    if (s_State == nullptr)
        s_State = new CursorState();
    return *s_State;
}

constexpr float kHotspotTolerance = 1e-6f;

bool PlayerWindow(Display** display, Window* window)
{
    const ScreenManagerLinux* manager = GetScreenManagerLinuxPtr();
    *display = manager != nullptr ? manager->GetDisplay() : nullptr;
    *window = manager != nullptr ? manager->GetWindow() : 0;
    return *display != nullptr && *window != 0;
}

Display* PlayerDisplay()
{
    const ScreenManagerLinux* manager = GetScreenManagerLinuxPtr();
    return manager != nullptr ? manager->GetDisplay() : nullptr;
}

// Xcursor wants each pixel's colour already multiplied by its alpha, rounded.
uint32_t Premultiply(uint32_t argb)
{
    const uint32_t alpha = argb >> 24;
    uint32_t result = argb & 0xff000000u;
    for (int shift = 0; shift <= 16; shift += 8)
    {
        const uint32_t t = ((argb >> shift) & 0xffu) * alpha + 128;
        result |= ((t + (t >> 8)) >> 8) << shift;
    }
    return result;
}

// An X hot spot outside the image is refused by the server; a script's hot spot is held inside.
unsigned HotspotCoordinate(float value, int size)
{
    const float truncated = std::trunc(value);
    if (!(truncated >= 0.0f))
        return 0;
    return unsigned(std::min(truncated, float(size - 1)));
}

bool IsReusable(const TavloCursor& entry, int mode)
{
    if (mode == kCursorModeAuto)
        return entry.cursor != 0;
    if (mode == kCursorModeForceSoftware)
        return entry.textureInstanceID != 0 && PPtrDetail::InstanceIDToObject(entry.textureInstanceID) != nullptr;
    return true;
}

void FreeXCursor(const TavloCursor& entry)
{
    Display* display = PlayerDisplay();
    if (display != nullptr && entry.cursor != 0)
        XFreeCursor(display, entry.cursor);
}
} // namespace

TavloCursor CreateXCursor(Texture2D* texture, const Vector2f& hotspot, int mode)
{
    TavloCursor result;
    result.hotspot = hotspot;
    if (mode == kCursorModeForceSoftware)
    {
        result.textureInstanceID = texture->GetInstanceID();
        return result;
    }
    Display* display = PlayerDisplay();
    std::vector<uint8_t> pixels;
    const int width = texture->GetDataWidth();
    const int height = texture->GetDataHeight();
    if (display == nullptr || width <= 0 || height <= 0 || !texture->ReadPixelsBGRA32(pixels) ||
        pixels.size() != size_t(width) * size_t(height) * 4)
        return result;
    XcursorImage* image = XcursorImageCreate(width, height);
    if (image == nullptr)
        return result;
    image->xhot = HotspotCoordinate(hotspot.x, width);
    image->yhot = HotspotCoordinate(hotspot.y, height);
    // B G R A bytes read as one little-endian word are A R G B, the order Xcursor keeps.
    memcpy(image->pixels, pixels.data(), pixels.size());
    for (size_t i = 0, count = size_t(width) * size_t(height); i < count; ++i)
        image->pixels[i] = Premultiply(image->pixels[i]);
    result.cursor = XcursorImageLoadCursor(display, image);
    XcursorImageDestroy(image);
    return result;
}

void Cursors::InitializeCursors(Texture2D* texture, const Vector2f& hotspot)
{
    RecordDefaultCursor(texture, hotspot);
    CursorState& state = State();
    if (!state.defaultIsSystem)
        FreeXCursor(state.defaultCursor);
    if (texture != nullptr)
    {
        state.defaultCursor = CreateXCursor(texture, hotspot, kCursorModeAuto);
        state.defaultIsSystem = false;
    }
    else
    {
        state.defaultCursor = TavloCursor();
        state.defaultIsSystem = true;
    }
    state.current = state.defaultCursor;
    Display* display = nullptr;
    Window window = 0;
    if (PlayerWindow(&display, &window))
        DefineCursor(display, window, state.defaultCursor.cursor);
}

void Cursors::SetCursor(Texture2D* texture, const Vector2f& hotspot, int mode)
{
    CursorState& state = State();
    Display* display = nullptr;
    Window window = 0;
    const bool hasWindow = PlayerWindow(&display, &window);
    if (texture == nullptr)
    {
        if (hasWindow)
            DefineCursor(display, window, state.defaultCursor.cursor);
        state.current = state.defaultCursor;
        return;
    }
    const int id = texture->GetInstanceID();
    auto found = state.cache.find(id);
    if (found != state.cache.end())
    {
        const TavloCursor& entry = found->second;
        const bool moved = std::fabs(entry.hotspot.x - hotspot.x) > kHotspotTolerance ||
                           std::fabs(entry.hotspot.y - hotspot.y) > kHotspotTolerance;
        if (!IsReusable(entry, mode) || moved)
        {
            FreeXCursor(entry);
            state.cache.erase(found);
            found = state.cache.end();
        }
    }
    if (found == state.cache.end())
        found = state.cache.emplace(id, CreateXCursor(texture, hotspot, mode)).first;
    state.current = found->second;
    if (!hasWindow)
        return;
    if (mode == kCursorModeAuto)
        DefineCursor(display, window, state.current.cursor);
    else
        SetCursorVisible(display, window, false);
}

Texture2D* Cursors::GetSoftwareCursor()
{
    if (s_State == nullptr || s_State->current.textureInstanceID == 0)
        return nullptr;
    return dynamic_cast<Texture2D*>(PPtrDetail::InstanceIDToObject(s_State->current.textureInstanceID));
}

Cursor Cursors::GetHardwareCursor()
{
    return State().current.cursor;
}

Vector2f Cursors::GetCursorHotspot()
{
    return State().current.hotspot;
}

void Cursors::CleanupCursors()
{
    if (s_State == nullptr)
        return;
    std::vector<Cursor> cursors;
    if (!s_State->defaultIsSystem && s_State->defaultCursor.cursor != 0)
        cursors.push_back(s_State->defaultCursor.cursor);
    for (const auto& entry : s_State->cache)
        if (entry.second.cursor != 0)
            cursors.push_back(entry.second.cursor);
    Display* display = PlayerDisplay();
    if (display != nullptr && !cursors.empty())
    {
        XcursorCursors* set = XcursorCursorsCreate(display, int(cursors.size()));
        if (set != nullptr)
        {
            for (const Cursor cursor : cursors)
                set->cursors[set->ncursor++] = cursor;
            XcursorCursorsDestroy(set);
        }
    }
    delete s_State;
    s_State = nullptr;
}
