#pragma once
// The seeds of the Mac events harness: the scripted runs of the shell's event tests as plain event
// records (a click and a drag, a scroll, modifier changes, typing, an input method composing and
// committing, a backspace and escape during composition, Command keys), and clipboards of valid,
// broken and unterminated text.
#include <cstdint>
#include <string>
#include <vector>

#include "Tests/Fuzz/FuzzSupport.h"

namespace fuzz
{
// What the system's text input does with a key press of the record.
enum MacTextAction : uint8_t
{
    kMacTextNone = 0,
    kMacTextMark = 1,    // composes the record's text
    kMacTextInsert = 2,  // commits the record's text
    kMacTextCommand = 3, // answers with a command
    kMacTextUnmark = 4,
    kMacTextActionCount = 5
};

// One record: type, button, modifier flags, key code, x, y, delta x, delta y, click count, repeat,
// the action, the keyboard's modifier flags, the UTF-16 unit count and the units.
struct MacEventRecord
{
    uint8_t type = 0;
    uint8_t button = 0;
    uint32_t flags = 0;
    uint16_t keyCode = 0;
    float x = 0, y = 0, dx = 0, dy = 0;
    uint8_t clicks = 0;
    uint8_t repeat = 0;
    uint8_t action = kMacTextNone;
    uint32_t keyboard = 0;
    std::u16string text;
};

inline void AppendMacEvent(Bytes& bytes, const MacEventRecord& r)
{
    Append(bytes, r.type);
    Append(bytes, r.button);
    Append(bytes, r.flags);
    Append(bytes, r.keyCode);
    Append(bytes, r.x);
    Append(bytes, r.y);
    Append(bytes, r.dx);
    Append(bytes, r.dy);
    Append(bytes, r.clicks);
    Append(bytes, r.repeat);
    Append(bytes, r.action);
    Append(bytes, r.keyboard);
    Append(bytes, uint8_t(r.text.size()));
    for (char16_t unit : r.text)
        Append(bytes, uint16_t(unit));
}

// A seed: the view's height, the composition mode, the records, then the clipboard's bytes after a
// zero-type end marker (255).
inline Bytes MacEventSeed(float viewHeight, uint8_t compositionMode, const std::vector<MacEventRecord>& records,
                          const std::string& clipboard)
{
    Bytes bytes;
    Append(bytes, viewHeight);
    Append(bytes, compositionMode);
    for (const MacEventRecord& record : records)
        AppendMacEvent(bytes, record);
    Append(bytes, uint8_t(255));
    bytes.insert(bytes.end(), clipboard.begin(), clipboard.end());
    return bytes;
}

// The event types in the shell's order (MacEventType).
enum : uint8_t
{
    kSeedLeftDown = 0,
    kSeedLeftUp = 1,
    kSeedRightDown = 2,
    kSeedMoved = 6,
    kSeedLeftDragged = 7,
    kSeedScroll = 10,
    kSeedFlags = 11,
    kSeedKeyDown = 12,
    kSeedKeyUp = 13,
};

inline void WriteMacEventSeeds(const std::string& folder)
{
    const uint32_t shift = 1u << 17, command = 1u << 20, control = 1u << 18;
    const auto mouse = [](uint8_t type, uint32_t mods, float x, float y, float dx, float dy, uint8_t clicks)
    {
        MacEventRecord r;
        r.type = type;
        r.flags = mods;
        r.keyboard = mods;
        r.x = x;
        r.y = y;
        r.dx = dx;
        r.dy = dy;
        r.clicks = clicks;
        return r;
    };
    const auto key = [](uint8_t type, uint16_t code, uint32_t mods, uint8_t action, std::u16string text)
    {
        MacEventRecord r;
        r.type = type;
        r.keyCode = code;
        r.flags = mods;
        r.keyboard = mods;
        r.action = action;
        r.text = std::move(text);
        return r;
    };
    const MacEventRecord click = mouse(kSeedLeftDown, 0, 10.4f, 590.6f, 0, 0, 2);
    const MacEventRecord up = mouse(kSeedLeftUp, 0, 10.5f, 0, 0, 0, 2);
    const MacEventRecord drag = mouse(kSeedLeftDragged, shift | command, 300, 300, 3, 2, 0);
    const MacEventRecord title = mouse(kSeedLeftDown, 0, 50, 611, 0, 0, 1);
    const MacEventRecord scroll = mouse(kSeedScroll, 0, 0, 0, 0, 3, 0);
    const MacEventRecord flags = mouse(kSeedFlags, shift | 0x0004, 0, 0, 0, 0, 0);
    const MacEventRecord keyA = key(kSeedKeyDown, 0x00, 0, kMacTextNone, u"a");
    const MacEventRecord keyAUp = key(kSeedKeyUp, 0x00, 0, kMacTextNone, u"a");
    const MacEventRecord ret = key(kSeedKeyDown, 0x24, 0, kMacTextNone, u"\r");
    const MacEventRecord commandC = key(kSeedKeyDown, 0x08, command, kMacTextNone, u"c");
    MacEventRecord controlC = key(kSeedKeyDown, 0x08, control, kMacTextNone, u"\x03");
    controlC.repeat = 1;
    WriteSeed(folder, "mouse", MacEventSeed(600, 0, {click, up, drag, title, scroll, flags}, ""));
    WriteSeed(folder, "typing", MacEventSeed(600, 0, {keyA, keyAUp, ret, commandC, controlC}, "caf\xC3\xA9"));
    const MacEventRecord compose = key(kSeedKeyDown, 0x2D, 0, kMacTextMark, u"ni");
    const MacEventRecord edit = key(kSeedKeyDown, 0x33, 0, kMacTextMark, u"n");
    const MacEventRecord commit = key(kSeedKeyDown, 0x24, 0, kMacTextInsert, u"\u4f60\U0001F600");
    const MacEventRecord escape = key(kSeedKeyDown, 0x35, 0, kMacTextCommand, u"\x1b");
    const MacEventRecord unmark = key(kSeedKeyDown, 0x00, 0, kMacTextUnmark, u"a");
    WriteSeed(folder, "composition", MacEventSeed(300, 1, {compose, edit, commit, compose, escape, unmark}, ""));
    WriteSeed(folder, "clipboard-broken",
              MacEventSeed(-1, 2, {keyA}, std::string("a\x80\xC0\xAF\xED\xA0\x80z\0tail", 12)));
    WriteSeed(folder, "clipboard-unterminated", MacEventSeed(600, 0, {}, std::string(300, '\xE2')));
}
} // namespace fuzz
