#pragma once
// The activation queue's table, shared by the persistent manager's sources only: records by
// instance identifier in a dense hash map (empty key -1, deleted key -2, 32 buckets when fresh).
#include <functional>

#include "Runtime/Objects/BaseObject.h"
#include "Runtime/Objects/DenseHashMap.h"
#include "Runtime/Persistence/PersistentManager.h"

using ActivationQueueMap =
    labelled_dense_hash_map<int, ThreadedAwakeData, InstanceIDHashFunctor, std::equal_to<int>, kMemSerialization>;

struct PersistentManager::ActivationQueue
{
    ActivationQueue()
    {
        map.set_empty_key(-1);
        map.set_deleted_key(-2);
    }
    // A fresh table of the starting size in place of the current one.
    void Reset()
    {
        ActivationQueue fresh;
        map.swap(fresh.map);
    }

    ActivationQueueMap map;
};
