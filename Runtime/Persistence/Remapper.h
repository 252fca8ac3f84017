#pragma once
// The two-way table between instance identifiers and stored addresses (file index, local
// identifier). Identifiers it hands out are positive and even (2, 4, ...) and never reused. A
// preallocated range serves one file at a time arithmetically (first + local * 2) for the locals
// 0..highest of that file, without table entries; whole-file loads use it.
//
// Not thread-safe: the persistent manager calls it under its main lock.
#include <cstddef>
#include <map>
#include <set>
#include <vector>

#include "Runtime/Persistence/SerializedObjectIdentifier.h"

class Remapper
{
public:
    Remapper() = default;

    // The instance identifier of a stored object, made on first request. 0 for file index -1, and
    // 0 (logged) when the identifiers are exhausted.
    int GetOrGenerateInstanceID(const SerializedObjectIdentifier& identifier);
    // False with (-1, 0) when the identifier stands for no stored object.
    bool InstanceIDToSerializedObjectIdentifier(int instanceID, SerializedObjectIdentifier& identifier) const;

    // Opens the range of locals 0..highestLocal of fileIndex, replacing any open one. False (logged,
    // nothing opened, first = last = 0) when highestLocal is negative or the range would pass the
    // largest identifier.
    bool PreallocateIDs(long long highestLocal, int fileIndex, int& first, int& last);
    void ClearPreallocateIDs();
    bool IsPreallocatedID(int instanceID) const;

    // Forces the pair (instanceID, identifier), dropping the earlier pairs of either side.
    void SetupRemapping(int instanceID, const SerializedObjectIdentifier& identifier);
    void Remove(int instanceID);
    // Forgets every pair of the file; appends the freed identifiers in ascending local order.
    void RemoveCompleteSerializedFileIndex(int fileIndex, std::vector<int>& removed);
    // Adds the identifiers of the file whose objects are in memory (the range is not included).
    void GetAllLoadedObjectsForSerializedFileIndex(int fileIndex, std::set<int>* loaded) const;

    int GetHighestInstanceID() const { return m_HighestInstanceID; }
    size_t GetPairCount() const { return m_InstanceIDToSerialized.size(); }

private:
    bool InPreallocatedRange(int instanceID) const
    {
        return m_PreallocatedFileIndex != -1 && m_PreallocatedFirst <= instanceID && instanceID <= m_PreallocatedLast;
    }
    void RemovePair(std::map<SerializedObjectIdentifier, int>::iterator it);

    std::map<SerializedObjectIdentifier, int> m_SerializedToInstanceID;
    std::map<int, SerializedObjectIdentifier> m_InstanceIDToSerialized;
    int m_HighestInstanceID = 0;
    int m_PreallocatedFirst = 0;
    int m_PreallocatedLast = 0;
    int m_PreallocatedFileIndex = -1;
    long long m_PreallocatedHighestLocal = -1;
};
