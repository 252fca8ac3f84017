/*
 * Gives stored objects integer identifiers and translates in both directions. A pair lives in two
 * ordered maps and, unless its key is reserved there, in two hash indexes, so adding or removing
 * one has to change all of them together. Lookups try the open preallocated range first, which is
 * pure arithmetic, and then the tables; asking for the identifier of an unknown address adds a
 * pair. Generated identifiers and ranges advance the same counter, so neither takes numbers from
 * the other.
 */
#include "Runtime/Persistence/Remapper.h"

#include <climits>

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Objects/BaseObject.h"

Remapper::Remapper()
{
    // dense_hash_map needs its empty key before the first insertion and its deleted key before the
    // first erase, and neither key may be stored as an entry. The Indexes... helpers keep these
    // four values out.
    m_AddressIndex.set_empty_key(SerializedObjectIdentifier(-1, 0));
    m_AddressIndex.set_deleted_key(SerializedObjectIdentifier(-1, 1));
    m_InstanceIndex.set_empty_key(0);
    m_InstanceIndex.set_deleted_key(1);
}

void Remapper::AddPair(int instanceID, const SerializedObjectIdentifier& identifier)
{
    // The hint names the element that should follow the new one. std::next on end() is undefined,
    // hence the test. A poor hint costs only time, but emplace_hint leaves an existing key
    // unchanged, so an old pair must be removed before its replacement is added.
    auto hint = m_LastAdded == m_SerializedToInstanceID.end() ? m_LastAdded : std::next(m_LastAdded);
    m_LastAdded = m_SerializedToInstanceID.emplace_hint(hint, identifier, instanceID);
    // Generated identifiers are the highest yet, so they go at the end.
    m_InstanceIDToSerialized.emplace_hint(m_InstanceIDToSerialized.end(), instanceID, identifier);
    if (IndexesAddress(identifier))
        m_AddressIndex[identifier] = instanceID;
    if (IndexesInstance(instanceID))
        m_InstanceIndex[instanceID] = identifier;
}

int Remapper::GetOrGenerateInstanceID(const SerializedObjectIdentifier& identifier)
{
    if (identifier.serializedFileIndex == -1)
        return 0;

    // Only locals inside the range are computed: others would land on identifiers of other objects.
    if (m_PreallocatedFileIndex != -1 && identifier.serializedFileIndex == m_PreallocatedFileIndex &&
        identifier.localIdentifierInFile >= 0 && identifier.localIdentifierInFile <= m_PreallocatedHighestLocal)
        return int(identifier.localIdentifierInFile) * 2 + m_PreallocatedFirst;

    // The index alone decides here: index -1 has already returned, and every other address in the
    // ordered map is also in the index.
    auto found = m_AddressIndex.find(identifier);
    if (found != m_AddressIndex.end())
        return found->second;

    // Tested before adding, since signed overflow is undefined. The counter stays even, so
    // 2147483644 still yields 2147483646, and the next request is refused.
    if (m_HighestInstanceID > INT_MAX - 2)
    {
        ErrorString("Out of instance identifiers for stored objects.");
        return 0;
    }
    m_HighestInstanceID += 2;
    AddPair(m_HighestInstanceID, identifier);
    return m_HighestInstanceID;
}

bool Remapper::InstanceIDToSerializedObjectIdentifier(int instanceID, SerializedObjectIdentifier& identifier) const
{
    // Range identifiers have no table entries, so this comes first. With first = 10, local 2
    // became 14, and (14 - 10) / 2 gives 2 back.
    if (InPreallocatedRange(instanceID))
    {
        identifier = SerializedObjectIdentifier(m_PreallocatedFileIndex, (instanceID - m_PreallocatedFirst) / 2);
        return true;
    }
    // Run-time objects' identifiers are negative, below every stored one: no probe for them.
    if (m_InstanceIDToSerialized.empty() || instanceID < m_InstanceIDToSerialized.begin()->first ||
        instanceID > m_InstanceIDToSerialized.rbegin()->first)
    {
        identifier = SerializedObjectIdentifier(-1, 0);
        return false;
    }
    // The index must not be probed with its reserved keys, so 0 and 1 are looked up in the ordered
    // map.
    if (IndexesInstance(instanceID))
    {
        auto found = m_InstanceIndex.find(instanceID);
        if (found != m_InstanceIndex.end())
        {
            identifier = found->second;
            return true;
        }
    }
    else
    {
        auto found = m_InstanceIDToSerialized.find(instanceID);
        if (found != m_InstanceIDToSerialized.end())
        {
            identifier = found->second;
            return true;
        }
    }
    identifier = SerializedObjectIdentifier(-1, 0);
    return false;
}

bool Remapper::PreallocateIDs(long long highestLocal, int fileIndex, int& first, int& last)
{
    // Identifiers are even and positive: the range needs 2 * (highestLocal + 1) more of them (worked
    // out only for a local identifier small enough that it cannot overflow).
    const bool inRange = highestLocal >= 0 && highestLocal <= INT_MAX / 2;
    const long long needed = inRange ? 2 * (highestLocal + 1) : 0;
    if (!inRange || needed > (long long)INT_MAX - m_HighestInstanceID)
    {
        ErrorString("Can't preallocate instance identifiers for this file: its local identifiers are out of range.");
        first = last = 0;
        return false;
    }
    // With the counter at 10 and highestLocal 3, needed is 8: first is 12, last is 18, and locals
    // 0 to 3 become 12, 14, 16 and 18.
    first = m_HighestInstanceID + 2;
    last = m_HighestInstanceID + int(needed);
    m_HighestInstanceID = last;
    m_PreallocatedFirst = first;
    m_PreallocatedLast = last;
    m_PreallocatedFileIndex = fileIndex;
    m_PreallocatedHighestLocal = highestLocal;
    return true;
}

// The counter is not wound back, so the closed range's numbers are not generated again. They
// resolve afterwards only if a pair was set up for them.
void Remapper::ClearPreallocateIDs()
{
    m_PreallocatedFirst = 0;
    m_PreallocatedLast = 0;
    m_PreallocatedFileIndex = -1;
    m_PreallocatedHighestLocal = -1;
}

bool Remapper::IsPreallocatedID(int instanceID) const
{
    return InPreallocatedRange(instanceID);
}

// The address map's node goes last because the index erases still read its key through the
// iterator. m_LastAdded may have pointed at that node, so it is reset.
void Remapper::RemovePair(std::map<SerializedObjectIdentifier, int>::iterator it)
{
    const int instanceID = it->second;
    if (IndexesAddress(it->first))
        m_AddressIndex.erase(it->first);
    if (IndexesInstance(instanceID))
        m_InstanceIndex.erase(instanceID);
    m_InstanceIDToSerialized.erase(instanceID);
    m_SerializedToInstanceID.erase(it);
    m_LastAdded = m_SerializedToInstanceID.end();
}

void Remapper::SetupRemapping(int instanceID, const SerializedObjectIdentifier& identifier)
{
    auto byInstance = m_InstanceIDToSerialized.find(instanceID);
    if (byInstance != m_InstanceIDToSerialized.end())
        RemovePair(m_SerializedToInstanceID.find(byInstance->second));
    // Searched only after the first removal, which may have dropped this very pair and would leave
    // an earlier iterator dangling. Forcing (2, B) over (2, A) and (4, B) removes both and leaves
    // one pair.
    auto bySerialized = m_SerializedToInstanceID.find(identifier);
    if (bySerialized != m_SerializedToInstanceID.end())
        RemovePair(bySerialized);
    AddPair(instanceID, identifier);
}

void Remapper::Remove(int instanceID)
{
    auto found = m_InstanceIDToSerialized.find(instanceID);
    if (found == m_InstanceIDToSerialized.end())
        return;
    RemovePair(m_SerializedToInstanceID.find(found->second));
}

void Remapper::RemoveCompleteSerializedFileIndex(int fileIndex, std::vector<int>& removed)
{
    // INT64_MIN is the smallest local, so the search lands on the file's first pair.
    auto begin = m_SerializedToInstanceID.lower_bound(SerializedObjectIdentifier(fileIndex, INT64_MIN));
    auto end = begin;
    for (; end != m_SerializedToInstanceID.end() && end->first.serializedFileIndex <= fileIndex; ++end)
    {
        if (end->first.serializedFileIndex != fileIndex)
            ErrorString("i->first.serializedFileIndex != serializedFileIndex");
        if (IndexesAddress(end->first))
            m_AddressIndex.erase(end->first);
        if (IndexesInstance(end->second))
            m_InstanceIndex.erase(end->second);
        m_InstanceIDToSerialized.erase(end->second);
        removed.push_back(end->second);
    }
    // The nodes are erased in one go after the walk, which keeps the iterators valid while the
    // other tables are cleared.
    m_SerializedToInstanceID.erase(begin, end);
    m_LastAdded = m_SerializedToInstanceID.end();
}

void Remapper::GetAllLoadedObjectsForSerializedFileIndex(int fileIndex, std::set<int>* loaded) const
{
    auto it = m_SerializedToInstanceID.lower_bound(SerializedObjectIdentifier(fileIndex, INT64_MIN));
    for (; it != m_SerializedToInstanceID.end() && it->first.serializedFileIndex == fileIndex; ++it)
    {
        if (Object::IDToPointer(it->second) != nullptr)
            loaded->insert(it->second);
    }
}
