/*
 * Turns key codes into names and back from a single table indexed by code, so the two directions
 * cannot disagree. The table is built on the first lookup, and the reverse map is filled from it
 * once, on the first search for a non-empty name. Joystick buttons are looked up by composing
 * their name and searching the same map.
 */
#include "Runtime/Input/KeyCodes.h"

#include <array>
#include <cstdio>
#include <map>

namespace
{
using KeyNameTable = std::array<std::string, kKeyCodeCount>;

KeyNameTable BuildKeyNames()
{
    KeyNameTable names;
    // Names consecutive codes from first upwards, so a run's length fixes where it ends: the 16
    // names from 266 stop at 281, just before "f1" at 282. An entry added or dropped inside a run
    // shifts every later name in it.
    const auto setRun = [&names](int first, std::initializer_list<const char*> run)
    {
        for (const char* name : run)
            names[size_t(first++)] = name;
    };
    setRun(8, {"backspace", "tab"});
    setRun(12, {"clear", "return"});
    names[19] = "pause";
    names[27] = "escape";
    names[32] = "space";
    // Printable ASCII keys are named by their own character; no upper case, '%', braces, bar, tilde.
    for (int c = 33; c <= 64; ++c)
        if (c != 37)
            names[size_t(c)] = std::string(1, char(c));
    // Starts at '[' (91) and ends at 'z' (122). Codes 65 to 90 stay unnamed, so "a" gives 97 but
    // "A" gives 0.
    for (int c = 91; c <= 122; ++c)
        names[size_t(c)] = std::string(1, char(c));
    names[127] = "delete";
    char buffer[64];
    for (int i = 0; i < 96; ++i)
    {
        snprintf(buffer, sizeof(buffer), "world %d", i);
        names[size_t(160 + i)] = buffer;
    }
    for (int i = 0; i < 10; ++i)
    {
        snprintf(buffer, sizeof(buffer), "[%d]", i);
        names[size_t(256 + i)] = buffer;
    }
    setRun(266, {"[.]", "[/]", "[*]", "[-]", "[+]", "enter", "equals", "up", "down", "right", "left", "insert", "home",
                 "end", "page up", "page down"});
    for (int i = 0; i < 15; ++i)
    {
        snprintf(buffer, sizeof(buffer), "f%d", i + 1);
        names[size_t(282 + i)] = buffer;
    }
    setRun(300, {"numlock",     "caps lock", "scroll lock", "right shift", "left shift",   "right ctrl",
                 "left ctrl",   "right alt", "left alt",    "right cmd",   "left cmd",     "left super",
                 "right super", "alt gr",    "compose",     "help",        "print screen", "sys req",
                 "break",       "menu",      "power",       "euro",        "undo"});
    for (int i = 0; i < 7; ++i)
    {
        snprintf(buffer, sizeof(buffer), "mouse %d", i);
        names[size_t(kMouseButtonKeyBase + i)] = buffer;
    }
    for (int i = 0; i < kJoystickButtonsPerJoystick; ++i)
    {
        snprintf(buffer, sizeof(buffer), "joystick button %d", i);
        names[size_t(kAnyJoystickButtonKeyBase + i)] = buffer;
    }
    for (int joystick = 1; joystick <= kKeyedJoystickCount; ++joystick)
        for (int button = 0; button < kJoystickButtonsPerJoystick; ++button)
        {
            snprintf(buffer, sizeof(buffer), "joystick %d button %d", joystick, button);
            // Joysticks count from 1 here, hence the minus one: joystick 2 button 3 is 350 + 20 *
            // 1 + 3 = 373, and joystick 11 button 19 lands on 569, the last slot.
            names[size_t(kJoystickButtonKeyBase + kJoystickButtonsPerJoystick * (joystick - 1) + button)] = buffer;
        }
    return names;
}

const KeyNameTable& GetKeyNames()
{
    static const KeyNameTable s_Names = BuildKeyNames();
    return s_Names;
}

std::map<std::string, int>& GetNameToKey()
{
    static std::map<std::string, int> s_NameToKey;
    return s_NameToKey;
}

bool s_NameMappingReady = false;
} // namespace

const std::string& KeyToString(int keyCode)
{
    static const std::string s_Empty;
    if (keyCode < 0 || keyCode >= kKeyCodeCount)
        return s_Empty;
    return GetKeyNames()[size_t(keyCode)];
}

void SetupKeyNameMapping()
{
    if (s_NameMappingReady)
        return;
    s_NameMappingReady = true;
    std::map<std::string, int>& map = GetNameToKey();
    map.clear();
    const KeyNameTable& names = GetKeyNames();
    // Unnamed codes all write to the empty key, each replacing the last; StringToKey returns
    // before searching for an empty name, so that entry is never used.
    for (int code = 0; code < kKeyCodeCount; ++code)
        map[names[size_t(code)]] = code;
}

int StringToKey(const std::string& name)
{
    if (name.empty())
        return 0;
    SetupKeyNameMapping();
    const std::map<std::string, int>& map = GetNameToKey();
    const auto found = map.find(name);
    return found != map.end() ? found->second : 0;
}

int JoystickButtonToKey(int joystick, int button)
{
    char buffer[100];
    if (joystick != 0)
        snprintf(buffer, sizeof(buffer), "joystick %d button %d", joystick, button);
    else
        snprintf(buffer, sizeof(buffer), "joystick button %d", button);
    // Out-of-range numbers need no check of their own: "joystick 12 button 0" is not in the map
    // and gives 0.
    return StringToKey(buffer);
}
