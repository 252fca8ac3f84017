#include "Runtime/Core/Strings/StringFormat.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <sys/types.h>

namespace
{
// Most texts fit here; longer ones are measured and formatted again into their own block.
constexpr size_t kFormatStackBuffer = 10240;
constexpr size_t kOrderedStackBuffer = 2000;
constexpr int kMaxOrderedArguments = 10;

// What the common conversions of log and message texts need: "%d", "%i", "%u", "%x", "%X" with the
// length modifiers hh, h, l, ll, z, j and t, "%s" (with a precision, also "*"), "%c", "%f" of a
// finite number, "%%", and the flags '-' and '0' with a field width. These are written here without
// the C library's stream machinery (std::to_chars gives the C library's digits, rounded the same
// way); anything else, or a text longer than the buffer, returns false and the caller formats the
// whole text with vsnprintf instead.
class CommonFormatter
{
public:
    static constexpr size_t kCapacity = 1024;

    // The length written to out (kCapacity bytes, not terminated), or -1.
    static int Run(char* out, const char* format, va_list args)
    {
        CommonFormatter writer(out);
        return writer.Format(format, args) ? int(writer.m_Length) : -1;
    }

private:
    explicit CommonFormatter(char* out) : m_Out(out) {}

    bool Put(const char* text, size_t length)
    {
        if (length > kCapacity - m_Length)
            return false;
        memcpy(m_Out + m_Length, text, length);
        m_Length += length;
        return true;
    }

    // A field of text whose first signLength bytes are a sign, padded to width.
    bool PutField(const char* text, size_t length, size_t signLength, size_t width, bool left, bool zeros)
    {
        const size_t pad = width > length ? width - length : 0;
        if (pad > kCapacity - m_Length || length > kCapacity - m_Length - pad)
            return false;
        char* out = m_Out + m_Length;
        if (left)
        {
            memcpy(out, text, length);
            memset(out + length, ' ', pad);
        }
        else if (zeros)
        {
            memcpy(out, text, signLength);
            memset(out + signLength, '0', pad);
            memcpy(out + signLength + pad, text + signLength, length - signLength);
        }
        else
        {
            memset(out, ' ', pad);
            memcpy(out + pad, text, length);
        }
        m_Length += pad + length;
        return true;
    }

    template<typename Integer>
    bool PutInteger(Integer value, int base, bool upper, size_t width, bool left, bool zeros)
    {
        char digits[32];
        const std::to_chars_result done = std::to_chars(digits, digits + sizeof(digits), value, base);
        const size_t length = size_t(done.ptr - digits);
        if (upper)
            for (size_t i = 0; i < length; ++i)
                digits[i] = digits[i] >= 'a' ? char(digits[i] - 'a' + 'A') : digits[i];
        return PutField(digits, length, digits[0] == '-' ? 1 : 0, width, left, zeros);
    }

    static const char* ReadNumber(const char* p, size_t& value)
    {
        value = 0;
        while (*p >= '0' && *p <= '9')
        {
            value = value * 10 + size_t(*p - '0');
            if (value > kCapacity)
                return nullptr;
            ++p;
        }
        return p;
    }

    bool Format(const char* format, va_list args)
    {
        if (format == nullptr)
            return false;
        for (const char* p = format;;)
        {
            const char* percent = strchr(p, '%');
            if (percent == nullptr)
                return Put(p, strlen(p));
            if (!Put(p, size_t(percent - p)))
                return false;
            p = percent + 1;
            if (*p == '%')
            {
                ++p;
                if (!Put("%", 1))
                    return false;
                continue;
            }
            bool left = false, zeros = false;
            for (;; ++p)
            {
                if (*p == '-')
                    left = true;
                else if (*p == '0')
                    zeros = true;
                else
                    break;
            }
            zeros = zeros && !left;
            size_t width = 0;
            p = ReadNumber(p, width);
            if (p == nullptr)
                return false;
            long precision = -1;
            if (*p == '.')
            {
                ++p;
                if (*p == '*')
                {
                    const int given = va_arg(args, int);
                    precision = given < 0 ? -1 : given;
                    ++p;
                }
                else
                {
                    size_t digits = 0;
                    p = ReadNumber(p, digits);
                    if (p == nullptr)
                        return false;
                    precision = long(digits);
                }
            }
            int size = 0; // -2 hh, -1 h, 0 none, 1 l, 2 ll, 3 z, 4 j, 5 t
            if (*p == 'h')
            {
                size = p[1] == 'h' ? -2 : -1;
                p += p[1] == 'h' ? 2 : 1;
            }
            else if (*p == 'l')
            {
                size = p[1] == 'l' ? 2 : 1;
                p += p[1] == 'l' ? 2 : 1;
            }
            else if (*p == 'z' || *p == 'j' || *p == 't')
            {
                size = *p == 'z' ? 3 : *p == 'j' ? 4 : 5;
                ++p;
            }
            const char conversion = *p++;
            bool written = false;
            switch (conversion)
            {
            case 'd':
            case 'i':
            {
                if (precision >= 0)
                    return false;
                long long value;
                switch (size)
                {
                case -2:
                    value = static_cast<signed char>(va_arg(args, int));
                    break;
                case -1:
                    value = static_cast<short>(va_arg(args, int));
                    break;
                case 0:
                    value = va_arg(args, int);
                    break;
                case 1:
                    value = va_arg(args, long);
                    break;
                case 2:
                    value = va_arg(args, long long);
                    break;
                case 3:
                    value = va_arg(args, ssize_t);
                    break;
                case 4:
                    value = va_arg(args, intmax_t);
                    break;
                default:
                    value = va_arg(args, ptrdiff_t);
                    break;
                }
                written = PutInteger(value, 10, false, width, left, zeros);
                break;
            }
            case 'u':
            case 'x':
            case 'X':
            {
                if (precision >= 0)
                    return false;
                unsigned long long value;
                switch (size)
                {
                case -2:
                    value = static_cast<unsigned char>(va_arg(args, unsigned));
                    break;
                case -1:
                    value = static_cast<unsigned short>(va_arg(args, unsigned));
                    break;
                case 0:
                    value = va_arg(args, unsigned);
                    break;
                case 1:
                    value = va_arg(args, unsigned long);
                    break;
                case 2:
                    value = va_arg(args, unsigned long long);
                    break;
                case 3:
                    value = va_arg(args, size_t);
                    break;
                case 4:
                    value = va_arg(args, uintmax_t);
                    break;
                default:
                    value = static_cast<unsigned long long>(va_arg(args, ptrdiff_t));
                    break;
                }
                written = PutInteger(value, conversion == 'u' ? 10 : 16, conversion == 'X', width, left, zeros);
                break;
            }
            case 'f':
            {
                if (size != 0 && size != 1)
                    return false;
                const double value = va_arg(args, double);
                if (!std::isfinite(value) || precision > 64)
                    return false;
                char digits[384];
                const std::to_chars_result done =
                    std::to_chars(digits, digits + sizeof(digits), value, std::chars_format::fixed,
                                  precision < 0 ? 6 : int(precision));
                if (done.ec != std::errc())
                    return false;
                const size_t length = size_t(done.ptr - digits);
                written = PutField(digits, length, digits[0] == '-' ? 1 : 0, width, left, zeros);
                break;
            }
            case 's':
            {
                if (size != 0 || zeros)
                    return false;
                const char* text = va_arg(args, const char*);
                if (text == nullptr)
                    return false; // the C library's own spelling of a null text
                const size_t length = precision < 0 ? strlen(text) : strnlen(text, size_t(precision));
                written = PutField(text, length, 0, width, left, false);
                break;
            }
            case 'c':
            {
                if (size != 0 || zeros || precision >= 0)
                    return false;
                const char c = char(static_cast<unsigned char>(va_arg(args, int)));
                written = PutField(&c, 1, 0, width, left, false);
                break;
            }
            default:
                return false;
            }
            if (!written)
                return false;
        }
    }

    char* m_Out;
    size_t m_Length = 0;
};

template<typename StringType>
__attribute__((noinline)) bool FormatThroughTheCLibrary(StringType& result, const char* format, va_list args)
{
    char buffer[kFormatStackBuffer];
    va_list copy;
    va_copy(copy, args);
    const int needed = vsnprintf(buffer, sizeof(buffer), format, copy);
    va_end(copy);
    if (needed < 0)
        return false;
    if (size_t(needed) < sizeof(buffer))
    {
        result.assign(buffer, size_t(needed));
        return true;
    }
    result.resize(size_t(needed));
    va_copy(copy, args);
    vsnprintf(result.data(), size_t(needed) + 1, format, copy);
    va_end(copy);
    return true;
}

template<typename StringType>
bool FormatInto(StringType& result, const char* format, va_list args)
{
    char common[CommonFormatter::kCapacity];
    va_list copy;
    va_copy(copy, args);
    const int length = CommonFormatter::Run(common, format, copy);
    va_end(copy);
    if (length < 0)
        return FormatThroughTheCLibrary(result, format, args);
    result.assign(common, size_t(length));
    return true;
}
} // namespace

std::string VFormat(const char* format, va_list args)
{
    std::string result;
    FormatInto(result, format, args);
    return result;
}

std::string Format(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    std::string result = VFormat(format, args);
    va_end(args);
    return result;
}

core::string VFormatString(const char* format, va_list args)
{
    core::string result(kMemTempAlloc);
    FormatInto(result, format, args);
    return result;
}

core::string FormatString(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    core::string result = VFormatString(format, args);
    va_end(args);
    return result;
}

int VFormatBuffer(char* buffer, size_t size, const char* format, va_list args)
{
    return vsnprintf(buffer, size, format, args);
}

int VFormatBuffer(char* buffer, size_t size, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    const int needed = vsnprintf(buffer, size, format, args);
    va_end(args);
    return needed;
}

int VFormatLength(const char* format, va_list args)
{
    va_list copy;
    va_copy(copy, args);
    const int needed = vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    return needed < 0 ? -1 : needed;
}

std::string FormatOrdered(const char* format, ...)
{
    const char* arguments[kMaxOrderedArguments];
    size_t lengths[kMaxOrderedArguments];
    int count = 0;
    va_list args;
    va_start(args, format);
    while (count < kMaxOrderedArguments)
    {
        const char* argument = va_arg(args, const char*);
        if (argument == nullptr)
            break;
        arguments[count] = argument;
        lengths[count] = strlen(argument);
        ++count;
    }
    va_end(args);
    if (count == 0)
        return std::string(format);

    // Size the output first, so the scratch buffer is allocated once.
    size_t total = 0;
    for (int pass = 0; pass < 2; ++pass)
    {
        char stackBuffer[kOrderedStackBuffer];
        char* out = nullptr;
        std::string heap;
        if (pass == 1)
        {
            if (total < sizeof(stackBuffer))
                out = stackBuffer;
            else
            {
                heap.resize(total);
                out = heap.data();
            }
        }
        size_t written = 0;
        const auto put = [&](const char* text, size_t length)
        {
            if (out != nullptr)
                memcpy(out + written, text, length);
            written += length;
        };
        for (const char* p = format; *p != 0;)
        {
            if (p[0] == '{' && p[1] == '{')
            {
                put("{", 1);
                p += 2;
            }
            else if (p[0] == '}' && p[1] == '}')
            {
                put("}", 1);
                p += 2;
            }
            else if (p[0] == '{')
            {
                const char* close = strchr(p + 1, '}');
                if (close == nullptr)
                    break;
                const int index = p[1] - '0';
                if (index >= 0 && index <= 9 && index < count)
                    put(arguments[index], lengths[index]);
                p = close + 1;
            }
            else
            {
                put(p, 1);
                ++p;
            }
        }
        if (pass == 0)
            total = written;
        else
            return out == stackBuffer ? std::string(stackBuffer, written) : heap;
    }
    return std::string();
}

core::string FormatBytes(long long count)
{
    if (count < 0)
        return core::string("Unknown", kMemTempAlloc);
    if (count < 512)
        return FormatString("%lld B", count);
    if (count < 524288)
        return FormatString("%01.1f KB", double(count) / 1024.0);
    if (count <= 536870911)
        return FormatString("%01.1f MB", double(count / 1024) / 1024.0);
    return FormatString("%01.2f GB", double(count / 1048576) / 1024.0);
}
