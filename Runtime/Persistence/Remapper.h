#pragma once
// The two-way table between instance identifiers and stored addresses (file index, local
// identifier). Identifiers it hands out are positive and even (2, 4, ...) and never reused. A
// preallocated range serves one file at a time arithmetically (first + local * 2) for the locals
// 0..highest of that file, without table entries; whole-file loads use it.
//
// The ordered maps are the table of record (a file's pairs are walked in local order); hash indexes
// beside them answer the lookups, which every read and every resolved reference makes.
//
// Not thread-safe: the persistent manager calls it under its main lock.
#include <cstddef>
#include <cstdint>
#include <map>
#include <set>
#include <sparsehash/dense_hash_map>
#include <vector>

#include "Runtime/Persistence/SerializedObjectIdentifier.h"

class Remapper
{
public:
    Remapper();
    Remapper(const Remapper&) = delete;
    Remapper& operator=(const Remapper&) = delete;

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
    struct AddressHash
    {
        size_t operator()(const SerializedObjectIdentifier& identifier) const
        {
            // Runs of eight consecutive locals stay in neighbouring buckets (files are mostly read in
            // local order, so one cache miss serves eight objects); the runs themselves are scattered
            // by a 64-bit finaliser over the file index and the rest of the local.
            const uint64_t local = uint64_t(identifier.localIdentifierInFile);
            uint64_t h = (local >> 3) ^ (uint64_t(uint32_t(identifier.serializedFileIndex)) << 40);
            h ^= h >> 33;
            h *= 0xff51afd7ed558ccdull;
            h ^= h >> 33;
            h *= 0xc4ceb9fe1a85ec53ull;
            h ^= h >> 33;
            return size_t((h << 3) | (local & 7));
        }
    };
    struct InstanceHash
    {
        size_t operator()(int instanceID) const
        {
            uint64_t h = uint64_t(uint32_t(instanceID)) * 0x9e3779b97f4a7c15ull;
            return size_t(h ^ (h >> 29));
        }
    };
    // The indexes' reserved keys: file index -1 is never looked up, and identifiers 0 and 1 are
    // never handed out (a forced pair with one of them lives in the ordered maps only).
    static bool IndexesAddress(const SerializedObjectIdentifier& identifier)
    {
        return identifier.serializedFileIndex != -1;
    }
    static bool IndexesInstance(int instanceID) { return instanceID != 0 && instanceID != 1; }

    void AddPair(int instanceID, const SerializedObjectIdentifier& identifier);
    bool InPreallocatedRange(int instanceID) const
    {
        return m_PreallocatedFileIndex != -1 && m_PreallocatedFirst <= instanceID && instanceID <= m_PreallocatedLast;
    }
    void RemovePair(std::map<SerializedObjectIdentifier, int>::iterator it);

    std::map<SerializedObjectIdentifier, int> m_SerializedToInstanceID;
    std::map<int, SerializedObjectIdentifier> m_InstanceIDToSerialized;
    google::dense_hash_map<SerializedObjectIdentifier, int, AddressHash> m_AddressIndex;
    google::dense_hash_map<int, SerializedObjectIdentifier, InstanceHash> m_InstanceIndex;
    // Where the last pair went into the address map: new objects of a file mostly come in ascending
    // local order, so the next one belongs right after it. end() after any removal.
    std::map<SerializedObjectIdentifier, int>::iterator m_LastAdded = m_SerializedToInstanceID.end();
    int m_HighestInstanceID = 0;
    int m_PreallocatedFirst = 0;
    int m_PreallocatedLast = 0;
    int m_PreallocatedFileIndex = -1;
    long long m_PreallocatedHighestLocal = -1;
};
