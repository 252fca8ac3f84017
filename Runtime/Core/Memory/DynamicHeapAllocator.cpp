/*
 * Instantiates the heap for LowLevelAllocator once; other includers only declare it.
 */
#include "Runtime/Core/Memory/DynamicHeapAllocator.inl"

template class DynamicHeapAllocator<LowLevelAllocator>;
