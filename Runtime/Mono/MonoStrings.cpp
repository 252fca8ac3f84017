/*
 * Converts strings in both directions between the runtime's UTF-16 objects and the engine's UTF-8
 * text. Reading goes through MonoStringToCpp, which copies short ASCII strings straight out of the
 * object and leaves the rest to the runtime's converter. Creation goes through a few MonoStringNew
 * functions that the scripting_string_new overloads forward to, with OrEmpty replacing a null
 * result.
 */
#include "Runtime/Mono/MonoStrings.h"

#include <stdarg.h>
#include <stdio.h>
#include <string.h>

#include "Runtime/Mono/MonoLibrary.h"

namespace
{
constexpr int kTypeString = 14;
constexpr size_t kFormatBufferSize = 5120;

MonoString* OrEmpty(MonoString* string)
{
    return string != nullptr ? string : mono_string_new_len(mono_domain_get(), "", 0);
}
} // namespace

int32_t MonoStringLength(MonoString* string)
{
    int32_t length;
    // Reads the count straight from the object's memory, so the string must not be null; callers
    // test that first.
    memcpy(&length, reinterpret_cast<const char*>(string) + kMonoStringLengthOffset, sizeof(length));
    return length;
}

uint16_t* scripting_string_chars(MonoString* string)
{
    // Points into the managed object itself, not at a copy, so the pointer is good only while the
    // string is alive.
    return reinterpret_cast<uint16_t*>(reinterpret_cast<char*>(string) + kMonoStringCharsOffset);
}

bool IsUtf16InAsciiRange(const uint16_t* units, int count)
{
    for (int i = 0; i < count; ++i)
    {
        if (units[i] >= 0x80)
            return false;
    }
    return true;
}

bool FastTestAndConvertUtf16ToAscii(char* destination, const uint16_t* units, int count)
{
    for (int i = 0; i < count; ++i)
    {
        if (units[i] >= 0x80)
            return false;
        destination[i] = static_cast<char>(units[i]);
    }
    return true;
}

void fastUtf16ToAscii(char* destination, const uint16_t* units, int count)
{
    // The mask drops the high byte without notice: unit 0x0141 would come out as 0x41, 'A'.
    for (int i = 0; i < count; ++i)
        destination[i] = static_cast<char>(units[i] & 0xFF);
}

std::string MonoStringToCpp(MonoString* string)
{
    if (string == nullptr)
        return std::string();
    const int32_t length = MonoStringLength(string);
    if (length <= 0)
        return std::string();
    // The buffer needs no room for a terminator, because strnlen is bounded by length: 256 units
    // fill it exactly. One unit of 0x80 or above abandons the partial copy and falls through to
    // the runtime.
    if (length <= kMonoStringFastPathUnits)
    {
        char buffer[kMonoStringFastPathUnits];
        // Cut at an embedded NUL, as the runtime's conversion (a C text) is for longer strings:
        // one rule whatever the length, and no engine string holds a NUL its C text would hide.
        if (FastTestAndConvertUtf16ToAscii(buffer, scripting_string_chars(string), length))
            return std::string(buffer, strnlen(buffer, size_t(length)));
    }
    char* text = mono_string_to_utf8(string);
    std::string result = text != nullptr ? std::string(text) : std::string();
    // The runtime allocated this text, so it goes back through g_free, which accepts null, once
    // the bytes are copied.
    g_free(text);
    return result;
}

std::string scripting_cpp_string_for(MonoString* string)
{
    return MonoStringToCpp(string);
}

std::string MonoStringToCppChecked(MonoObject* object)
{
    // The type is tested before the cast, since reading any other object as a string would misread
    // its memory.
    if (object == nullptr || mono_type_get_type(mono_class_get_type(mono_object_get_class(object))) != kTypeString)
        return std::string();
    MonoString* string = reinterpret_cast<MonoString*>(object);
    char* text = mono_string_to_utf8(string);
    std::string result = text != nullptr ? std::string(text) : std::string();
    g_free(text);
    return result;
}

MonoString* MonoStringNew(const char* text)
{
    return OrEmpty(mono_string_new_wrapper(text));
}

MonoString* MonoStringNew(const std::string& text)
{
    return MonoStringNew(text.c_str());
}

MonoString* MonoStringNewLength(const char* text, int length)
{
    // The length counts UTF-8 bytes, not characters: "é" needs 2.
    return OrEmpty(mono_string_new_len(mono_domain_get(), text, static_cast<uint32_t>(length)));
}

MonoString* MonoStringNewUTF16(const uint16_t* units)
{
    return OrEmpty(mono_string_from_utf16(units));
}

MonoString* scripting_string_new(const char* text)
{
    return MonoStringNew(text);
}

MonoString* scripting_string_new(const char* text, int length)
{
    return MonoStringNewLength(text, length);
}

MonoString* scripting_string_new(const uint16_t* units)
{
    return MonoStringNewUTF16(units);
}

MonoString* MonoStringFormat(const char* format, ...)
{
    char buffer[kFormatBufferSize];
    va_list args;
    va_start(args, format);
    vsnprintf(buffer, sizeof(buffer), format, args);
    va_end(args);
    return mono_string_new_wrapper(buffer);
}

MonoString* ICallString::Clear()
{
    // Only this wrapper's pointer changes; the string it held before is left as it was.
    m_ManagedString = MonoStringNewLength("", 0);
    return m_ManagedString;
}
