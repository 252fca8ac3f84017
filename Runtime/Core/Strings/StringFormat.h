#pragma once
// printf-style formatting into engine strings, placeholders by position and readable byte sizes.
// Numbers print by the C library's rules; the process keeps the "C" numeric locale so "%f" always
// writes a '.'. Every function is thread-safe.
#include <cstdarg>
#include <cstddef>
#include <string>

#include "Runtime/Core/Strings/CoreString.h"

// The whole formatted text, however long (an invalid format gives an empty string).
std::string Format(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string VFormat(const char* format, va_list args);
// The same as a core::string charged to TempAlloc.
core::string FormatString(const char* format, ...) __attribute__((format(printf, 1, 2)));
core::string VFormatString(const char* format, va_list args);
// Bounded formatting into the caller's buffer; the second returns the length the full text needs.
int VFormatBuffer(char* buffer, size_t size, const char* format, va_list args);
int VFormatBuffer(char* buffer, size_t size, const char* format, ...) __attribute__((format(printf, 3, 4)));
// The length the formatted text needs, or -1 on a formatting error.
int VFormatLength(const char* format, va_list args);

// The arguments are C strings ending with a null one (at most ten are read). "{d}" inserts
// argument d, "{{" and "}}" give one brace, other placeholders insert nothing and an unclosed '{'
// ends the output. With no argument the format is returned unchanged.
std::string FormatOrdered(const char* format, ...);
// "Unknown", "%lld B", "%01.1f KB", "%01.1f MB" or "%01.2f GB".
core::string FormatBytes(long long count);
