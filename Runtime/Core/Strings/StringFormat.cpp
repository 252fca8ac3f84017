#include "Runtime/Core/Strings/StringFormat.h"

#include <cstdio>
#include <cstring>

namespace
{
// Most texts fit here; longer ones are measured and formatted again into their own block.
constexpr size_t kFormatStackBuffer = 10240;
constexpr size_t kOrderedStackBuffer = 2000;
constexpr int kMaxOrderedArguments = 10;

template<typename StringType>
bool FormatInto(StringType& result, const char* format, va_list args)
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
