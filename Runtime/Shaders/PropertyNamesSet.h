#pragma once
// Per pass, the ascending distinct property ids its render state and programs read. Written when
// sub-programs are created and compiled (any thread), read by the material code: both under the
// set's reader-writer spin lock.
#include <algorithm>
#include <vector>

#include "Runtime/Shaders/ReadWriteSpinLock.h"

namespace Lumivex
{
struct PropertyNamesSet
{
    ReadWriteSpinLock lock;
    std::vector<int> names;

    // Takes the exclusive lock.
    void Insert(int name)
    {
        WriteSpinLockScope scope(lock);
        InsertLocked(name);
    }
    // The caller holds the exclusive lock.
    void InsertLocked(int name)
    {
        const auto at = std::lower_bound(names.begin(), names.end(), name);
        if (at == names.end() || *at != name)
            names.insert(at, name);
    }
    bool Contains(int name)
    {
        ReadSpinLockScope scope(lock);
        return std::binary_search(names.begin(), names.end(), name);
    }
};
} // namespace Lumivex
