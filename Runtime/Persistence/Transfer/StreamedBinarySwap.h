#pragma once
// Byte reversal of the streamed basic values and the least number of stream bytes a value takes,
// which bounds what a stored element count may claim.
#include <cstdint>
#include <cstring>
#include <map>
#include <set>
#include <type_traits>
#include <utility>
#include <vector>

#include "Runtime/Core/Containers/ResizeTrimmed.h"
#include "Runtime/Persistence/Transfer/SerializeTraits.h"

template<class T>
inline void SwapEndianBytes(T& value)
{
    if constexpr (sizeof(T) == 2)
    {
        uint16_t v;
        memcpy(&v, &value, 2);
        v = __builtin_bswap16(v);
        memcpy(&value, &v, 2);
    }
    else if constexpr (sizeof(T) == 4)
    {
        uint32_t v;
        memcpy(&v, &value, 4);
        v = __builtin_bswap32(v);
        memcpy(&value, &v, 4);
    }
    else if constexpr (sizeof(T) == 8)
    {
        uint64_t v;
        memcpy(&v, &value, 8);
        v = __builtin_bswap64(v);
        memcpy(&value, &v, 8);
    }
}

// Basic values their size, containers their count, anything with fields at least one byte.
template<class T, class Enable = void>
struct MinimumStreamedSize
{
    static constexpr size_t value = std::is_empty_v<T> ? 0 : 1;
};
template<class T>
struct MinimumStreamedSize<T, std::enable_if_t<std::is_arithmetic_v<T>>>
{
    static constexpr size_t value = sizeof(T);
};
template<class T>
struct MinimumStreamedSize<T, std::enable_if_t<requires(T t) { t.size(); t.begin(); }>>
{
    static constexpr size_t value = 4;
};
template<class A, class B>
struct MinimumStreamedSize<std::pair<A, B>>
{
    static constexpr size_t value = MinimumStreamedSize<std::remove_const_t<A>>::value + MinimumStreamedSize<B>::value;
};

// Elements whose stored bytes are their in-memory bytes (same fields, same order, no padding): the
// plain streamed reader copies an array of them as one block.
template<class T>
struct StoredAsInMemory : std::false_type
{
};

// Elements whose vectors the readers size to exactly the stored count (resize_trimmed), so a read
// container holds no spare slots.
template<class T>
struct TrimmedOnRead : std::false_type
{
};

// Sizes a container about to receive a stored array of n elements.
template<class Container>
void ResizeForStoredArray(Container& data, size_t n)
{
    using Element = std::remove_const_t<typename Container::value_type>;
    if constexpr (TrimmedOnRead<Element>::value && requires { resize_trimmed(data, n); })
        resize_trimmed(data, n);
    else if constexpr (requires { data.resize_initialized(n); })
        data.resize_initialized(n);
    else
        data.resize(n);
}
