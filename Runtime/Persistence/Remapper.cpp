#include "Runtime/Persistence/Remapper.h"

#include <climits>

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Objects/BaseObject.h"

int Remapper::GetOrGenerateInstanceID(const SerializedObjectIdentifier& identifier)
{
    if (identifier.serializedFileIndex == -1)
        return 0;

    // Only locals inside the range are computed: others would land on identifiers of other objects.
    if (m_PreallocatedFileIndex != -1 && identifier.serializedFileIndex == m_PreallocatedFileIndex &&
        identifier.localIdentifierInFile >= 0 && identifier.localIdentifierInFile <= m_PreallocatedHighestLocal)
        return int(identifier.localIdentifierInFile) * 2 + m_PreallocatedFirst;

    auto found = m_SerializedToInstanceID.find(identifier);
    if (found != m_SerializedToInstanceID.end())
        return found->second;

    if (m_HighestInstanceID > INT_MAX - 2)
    {
        ErrorString("Out of instance identifiers for stored objects.");
        return 0;
    }
    m_HighestInstanceID += 2;
    m_SerializedToInstanceID.emplace(identifier, m_HighestInstanceID);
    m_InstanceIDToSerialized.emplace(m_HighestInstanceID, identifier);
    return m_HighestInstanceID;
}

bool Remapper::InstanceIDToSerializedObjectIdentifier(int instanceID, SerializedObjectIdentifier& identifier) const
{
    if (InPreallocatedRange(instanceID))
    {
        identifier = SerializedObjectIdentifier(m_PreallocatedFileIndex, (instanceID - m_PreallocatedFirst) / 2);
        return true;
    }
    auto found = m_InstanceIDToSerialized.find(instanceID);
    if (found != m_InstanceIDToSerialized.end())
    {
        identifier = found->second;
        return true;
    }
    identifier = SerializedObjectIdentifier(-1, 0);
    return false;
}

bool Remapper::PreallocateIDs(long long highestLocal, int fileIndex, int& first, int& last)
{
    // Identifiers are even and positive: the range needs 2 * (highestLocal + 1) more of them.
    const long long needed = 2 * (highestLocal + 1);
    if (highestLocal < 0 || highestLocal > INT_MAX / 2 || needed > (long long)INT_MAX - m_HighestInstanceID)
    {
        ErrorString("Can't preallocate instance identifiers for this file: its local identifiers are out of range.");
        first = last = 0;
        return false;
    }
    first = m_HighestInstanceID + 2;
    last = m_HighestInstanceID + int(needed);
    m_HighestInstanceID = last;
    m_PreallocatedFirst = first;
    m_PreallocatedLast = last;
    m_PreallocatedFileIndex = fileIndex;
    m_PreallocatedHighestLocal = highestLocal;
    return true;
}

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

void Remapper::RemovePair(std::map<SerializedObjectIdentifier, int>::iterator it)
{
    m_InstanceIDToSerialized.erase(it->second);
    m_SerializedToInstanceID.erase(it);
}

void Remapper::SetupRemapping(int instanceID, const SerializedObjectIdentifier& identifier)
{
    auto byInstance = m_InstanceIDToSerialized.find(instanceID);
    if (byInstance != m_InstanceIDToSerialized.end())
    {
        m_SerializedToInstanceID.erase(byInstance->second);
        m_InstanceIDToSerialized.erase(byInstance);
    }
    auto bySerialized = m_SerializedToInstanceID.find(identifier);
    if (bySerialized != m_SerializedToInstanceID.end())
        RemovePair(bySerialized);
    m_SerializedToInstanceID.emplace(identifier, instanceID);
    m_InstanceIDToSerialized.emplace(instanceID, identifier);
}

void Remapper::Remove(int instanceID)
{
    auto found = m_InstanceIDToSerialized.find(instanceID);
    if (found == m_InstanceIDToSerialized.end())
        return;
    m_SerializedToInstanceID.erase(found->second);
    m_InstanceIDToSerialized.erase(found);
}

void Remapper::RemoveCompleteSerializedFileIndex(int fileIndex, std::vector<int>& removed)
{
    auto begin = m_SerializedToInstanceID.lower_bound(SerializedObjectIdentifier(fileIndex, INT64_MIN));
    auto end = begin;
    for (; end != m_SerializedToInstanceID.end() && end->first.serializedFileIndex <= fileIndex; ++end)
    {
        if (end->first.serializedFileIndex != fileIndex)
            ErrorString("i->first.serializedFileIndex != serializedFileIndex");
        m_InstanceIDToSerialized.erase(end->second);
        removed.push_back(end->second);
    }
    m_SerializedToInstanceID.erase(begin, end);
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
