#pragma once
// resize_trimmed: changes a vector's length to n and leaves its capacity equal to its length. A
// vector that grows into exactly its capacity is resized in place; otherwise the kept elements are
// copied into a vector of exactly n slots (new ones default records) and swapped in.
#include <cstddef>
#include <vector>

template<class T, class Alloc>
void resize_trimmed(std::vector<T, Alloc>& data, size_t n)
{
    const size_t length = data.size();
    if (n == length)
        return;
    if (n > length && n == data.capacity())
    {
        data.resize(n);
        return;
    }
    std::vector<T, Alloc> trimmed(data.get_allocator());
    trimmed.reserve(n);
    const size_t kept = n < length ? n : length;
    trimmed.insert(trimmed.end(), data.begin(), data.begin() + std::ptrdiff_t(kept));
    trimmed.resize(n);
    data.swap(trimmed);
}
