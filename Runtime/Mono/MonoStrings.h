#pragma once
// Crossing strings between the runtime (UTF-16) and the engine (UTF-8 byte strings). A null
// managed string reads as an empty string; the creating calls never return null (except
// MonoStringFormat). Creating managed strings needs a thread attached to the runtime.
#include <stddef.h>
#include <stdint.h>

#include <string>

#include "Runtime/Mono/MonoTypes.h"

// A managed string's layout: the runtime's 16-byte header, the 32-bit unit count, the units.
constexpr size_t kMonoStringLengthOffset = 16;
constexpr size_t kMonoStringCharsOffset = 20;
// Strings of at most this many ASCII units convert without a call into the runtime.
constexpr int kMonoStringFastPathUnits = 256;

std::string MonoStringToCpp(MonoString* string);
std::string scripting_cpp_string_for(MonoString* string);
// The UTF-8 text when the object is a managed string; empty for null or any other object.
std::string MonoStringToCppChecked(MonoObject* object);
uint16_t* scripting_string_chars(MonoString* string);
int32_t MonoStringLength(MonoString* string);

MonoString* MonoStringNew(const char* text);
MonoString* MonoStringNew(const std::string& text);
MonoString* MonoStringNewLength(const char* text, int length);
MonoString* MonoStringNewUTF16(const uint16_t* units);
MonoString* scripting_string_new(const char* text);
MonoString* scripting_string_new(const char* text, int length);
MonoString* scripting_string_new(const uint16_t* units);
// vsnprintf into 5120 bytes (cut to 5119), as a managed string.
MonoString* MonoStringFormat(const char* format, ...) __attribute__((format(printf, 1, 2)));

// True when every unit is below 128 (true for none).
bool IsUtf16InAsciiRange(const uint16_t* units, int count);
// Copies low bytes while units are below 128; false at the first that is not (the bytes before it
// are written). No terminator.
bool FastTestAndConvertUtf16ToAscii(char* destination, const uint16_t* units, int count);
// Low byte of every unit, untested: the caller knows the text is ASCII.
void fastUtf16ToAscii(char* destination, const uint16_t* units, int count);

// One managed string argument of an internal call, converted only when asked. Does not own the
// string: it lives on the internal call's frame while the managed caller keeps the string alive.
class ICallString
{
public:
    explicit ICallString(MonoString* string) : m_ManagedString(string) {}
    int Length() const { return MonoStringLength(m_ManagedString); }
    bool IsNull() const { return m_ManagedString == nullptr; }
    std::string ToUTF8() const { return MonoStringToCpp(m_ManagedString); }
    operator std::string() const { return ToUTF8(); }
    const char* GetRawCharBuffer() const
    {
        return reinterpret_cast<const char*>(scripting_string_chars(m_ManagedString));
    }
    MonoString* GetScriptingString() const { return m_ManagedString; }
    void SetScriptingString(MonoString* string) { m_ManagedString = string; }
    // Replaces the string with a new empty managed string and returns it.
    MonoString* Clear();

private:
    MonoString* m_ManagedString;
};
