#pragma once
// The engine's unstable in-place sort: introspective (quick sort with a median pivot, heap sort once
// the depth budget is spent, insertion sort for ranges of 31 elements or fewer), no allocation.
// Every scan is bounded by the range, so a comparator that is no strict weak order (one that answers
// false both ways for unordered keys such as NaN) gives some order but never reads outside it.
#include <algorithm>
#include <cstddef>
#include <iterator>
#include <utility>

namespace qsort_internal
{
constexpr std::ptrdiff_t kInsertionSortLength = 31;

template<class It, class Less>
It MedianOfThree(It a, It b, It c, Less& less)
{
    if (less(*a, *b))
        return less(*b, *c) ? b : (less(*a, *c) ? c : a);
    return less(*a, *c) ? a : (less(*b, *c) ? c : b);
}

// Chooses the pivot (the median of first, middle and last; for more than 64 elements the median of
// three such medians taken count / 8 apart) and swaps it to the last position.
template<class It, class Less>
void _FindAndMovePivotToLastPosition(It first, It last, Less& less)
{
    const std::ptrdiff_t count = last - first + 1;
    const It middle = first + count / 2;
    It pivot;
    if (count > 64)
    {
        const std::ptrdiff_t step = count / 8;
        const It a = MedianOfThree(first, first + step, first + 2 * step, less);
        const It b = MedianOfThree(middle - step, middle, middle + step, less);
        const It c = MedianOfThree(last - 2 * step, last - step, last, less);
        pivot = MedianOfThree(a, b, c, less);
    }
    else
        pivot = MedianOfThree(first, middle, last, less);
    std::iter_swap(pivot, last);
}

template<class It, class Less>
void InsertionSort(It first, It end, Less& less)
{
    for (It i = first + 1; i < end; ++i)
        for (It j = i; j > first && less(*j, *(j - 1)); --j)
            std::iter_swap(j, j - 1);
}

// Sorts [first, last] (last inclusive) with the depth budget.
template<class It, class Less>
void _QSort(It first, It last, std::ptrdiff_t budget, Less less)
{
    while (last - first + 1 > kInsertionSortLength && budget > 0)
    {
        _FindAndMovePivotToLastPosition(first, last, less);
        // Two-sided partition: elements that go before the pivot to the left, those the pivot
        // goes before to the right, equal ones stopping both scans (so equal keys split evenly);
        // then the pivot between the two sides.
        It i = first;
        It j = last - 1;
        for (;;)
        {
            while (i < last && less(*i, *last))
                ++i;
            while (j > first && less(*last, *j))
                --j;
            if (i >= j)
                break;
            std::iter_swap(i, j);
            ++i;
            --j;
        }
        std::iter_swap(i, last);
        const It store = i;
        budget = budget / 2 + budget / 4;
        // The smaller side recursively, the larger one here.
        if (store - first < last - store)
        {
            if (store > first)
                _QSort(first, store - 1, budget, less);
            first = store + 1;
        }
        else
        {
            if (store < last)
                _QSort(store + 1, last, budget, less);
            last = store - 1;
        }
        if (last < first)
            return;
    }
    const std::ptrdiff_t count = last - first + 1;
    if (count > kInsertionSortLength)
    {
        std::make_heap(first, last + 1, less);
        std::sort_heap(first, last + 1, less);
    }
    else if (count > 1)
        InsertionSort(first, last + 1, less);
}
} // namespace qsort_internal

// Sorts [begin, end) by less; not stable.
template<class It, class Less>
void qsort_internal_sort(It begin, It end, Less less)
{
    const std::ptrdiff_t count = end - begin;
    if (count < 2)
        return;
    qsort_internal::_QSort(begin, end - 1, count, less);
}
