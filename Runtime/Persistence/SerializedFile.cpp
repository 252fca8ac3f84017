/*
 * Opens a serialized file, answers queries about its objects and moves objects of retired classes
 * to replacement types. A reader must be set before FinalizeInit, which fixes the options and
 * reads the header; InitializeRead does both steps. Queries search the sorted object table and
 * follow an entry's typeID into the type table, whose entries many objects can share. Remapping
 * therefore points an object at another type entry and leaves the shared one alone. The file owns
 * its reader and resource images, and each type owns its old type tree.
 */
#include "Runtime/Persistence/SerializedFile.h"

#include <algorithm>
#include <cstring>

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Persistence/CacheReaderBase.h"
#include "Runtime/Persistence/FileCacherRead.h"
#include "Runtime/Persistence/ResourceImage.h"
#include "Runtime/Persistence/Transfer/StreamedBinarySwap.h"

namespace
{
enum : int
{
    kMonoBehaviourClassID = 114,
    kTerrainClassID = 218,
    kDefaultResourcesTerrainLocalID = 12000
};
const char kDefaultResourcesPath[] = "library/tavlo default resources";
} // namespace

// ---- SerializedFile::Type

SerializedFile::Type::Type(int32_t persistentTypeID, bool stripped, int16_t scriptTypeIndex)
    : m_PersistentTypeID(persistentTypeID),
      m_Type(nullptr),
      m_IsStrippedType(stripped),
      m_IsComparable(true),
      m_ScriptTypeIndex(scriptTypeIndex),
      m_OldType(nullptr),
      m_EqualState(-1)
{
}

SerializedFile::Type::~Type()
{
    SetOldType(nullptr);
}

// m_OldType has to be null before the assignment, because SetOldType deletes whatever tree it
// finds there.
SerializedFile::Type::Type(const Type& other) : m_OldType(nullptr)
{
    *this = other;
}

SerializedFile::Type& SerializedFile::Type::operator=(const Type& other)
{
    if (this == &other)
        return *this;
    CopyFieldsFrom(other);
    // The tree is cloned because each Type deletes its own; two sharing one pointer would free it
    // twice.
    SetOldType(other.m_OldType ? TAVLO_NEW(TypeTree, kMemTypeTree)(*other.m_OldType) : nullptr);
    return *this;
}

SerializedFile::Type::Type(Type&& other) noexcept : m_OldType(nullptr)
{
    *this = std::move(other);
}

SerializedFile::Type& SerializedFile::Type::operator=(Type&& other) noexcept
{
    if (this == &other)
        return *this;
    CopyFieldsFrom(other);
    // Takes over the tree without copying it. The source pointer is cleared next, so that the
    // source's destructor does not free it.
    SetOldType(other.m_OldType);
    other.m_OldType = nullptr;
    return *this;
}

void SerializedFile::Type::CopyFieldsFrom(const Type& other)
{
    m_PersistentTypeID = other.m_PersistentTypeID;
    m_Type = other.m_Type;
    m_ScriptID = other.m_ScriptID;
    m_OldTypeHash = other.m_OldTypeHash;
    m_IsStrippedType = other.m_IsStrippedType;
    m_IsComparable = other.m_IsComparable;
    m_ScriptTypeIndex = other.m_ScriptTypeIndex;
    m_EqualState = other.m_EqualState;
}

// Takes ownership of tree and deletes the previous one. Passing the tree already held keeps it,
// and null just frees.
void SerializedFile::Type::SetOldType(TypeTree* tree)
{
    if (m_OldType != nullptr && m_OldType != tree)
        TAVLO_DELETE(m_OldType, kMemTypeTree);
    m_OldType = tree;
}

// A missing tree on either side counts as different (1), so 0 is set only after a real comparison
// succeeded.
void SerializedFile::Type::CompareAgainstNewType(const TypeTree* tree)
{
    m_EqualState = (m_OldType != nullptr && tree != nullptr && IsStreamedBinaryCompatible(*m_OldType, *tree)) ? 0 : 1;
}

// ---- opening and lifetime

SerializedFile::SerializedFile() : m_Types(kMemDynamicArray), m_ScriptTypes(kMemDynamicArray) {}

SerializedFile::~SerializedFile()
{
    if (m_ReadFile != nullptr)
        TAVLO_DELETE(m_ReadFile, kMemFile);
    CleanupResourceImageGroup(m_ResourceImageGroup);
}

void SerializedFile::Release()
{
    // fetch_sub returns the count before the decrement, so 1 means this was the last reference.
    // The count starts at 1 for the creator. Acquire-release ordering makes writes done by other
    // threads before their releases visible to the deletion.
    if (m_RefCount.fetch_sub(1, std::memory_order_acq_rel) == 1)
        TAVLO_DELETE(this, kMemSerialization);
}

int SerializedFile::InitializeRead(const std::string& path, ResourceImageGroup& resourceImages, size_t cacheBlockSize,
                                   size_t cacheBlockCount, uint32_t instructionFlags, uint32_t readOffset,
                                   uint32_t readEnd)
{
    SetReadFile(TAVLO_NEW(FileCacherRead, kMemFile)(path, cacheBlockSize, cacheBlockCount), readOffset, readEnd);
    for (int i = 0; i < kResourceImageCount; ++i)
    {
        // Ownership of the images moves to this file and the caller's slots are cleared, even when
        // the read below fails. The destructor then frees them once.
        m_ResourceImageGroup.resourceImages[i] = resourceImages.resourceImages[i];
        resourceImages.resourceImages[i] = nullptr;
    }
    return FinalizeInit(instructionFlags);
}

void SerializedFile::SetReadFile(CacheReaderBase* reader, uint32_t readOffset, uint32_t readEnd)
{
    if (m_ReadFile != nullptr && m_ReadFile != reader)
        TAVLO_DELETE(m_ReadFile, kMemFile);
    m_ReadFile = reader;
    m_ReadOffset = readOffset;
    const size_t length = reader ? reader->GetFileLength() : 0;
    // The default end is the file's full length, not reduced by readOffset, and is capped because
    // the field has 32 bits. Without a reader it is 0.
    m_ReadEnd = readEnd == 0xFFFFFFFFu ? uint32_t(std::min<size_t>(length, 0xFFFFFFFFu)) : readEnd;
}

int SerializedFile::FinalizeInit(uint32_t instructionFlags)
{
    if (m_ReadFile == nullptr)
        return kSerializedFileRead;
    m_Options = instructionFlags | kTransferReadingSerializedFileOptions;
    m_SwapEndian = (instructionFlags & kTransferSwapEndian) != 0;
    return ReadHeader();
}

std::string SerializedFile::GetPathName() const
{
    return m_ReadFile != nullptr ? m_ReadFile->GetPathName() : std::string();
}

// ---- object queries

const std::pair<int64_t, SerializedFile::ObjectInfo>* SerializedFile::Find(int64_t id) const
{
    // lower_bound gives the first entry not below id, so equality must still be checked: among 1,
    // 4 and 9, asking for 5 lands on 9 and returns null. The table has to stay sorted, and the
    // returned pointer lasts only until the table changes.
    auto it = std::lower_bound(m_Objects.begin(), m_Objects.end(), id,
                               [](const std::pair<int64_t, ObjectInfo>& entry, int64_t key) { return entry.first < key; });
    return it != m_Objects.end() && it->first == id ? &*it : nullptr;
}

bool SerializedFile::IsAvailable(int64_t id) const
{
    return Find(id) != nullptr;
}

const Tavlo::Type* SerializedFile::GetType(int64_t id) const
{
    const auto* entry = Find(id);
    // typeID is used as an index without a check here, so whatever fills or patches the object
    // table must keep it within m_Types.
    return entry ? m_Types[entry->second.typeID].m_Type : nullptr;
}

int SerializedFile::GetClassID(int64_t id) const
{
    const auto* entry = Find(id);
    return entry ? m_Types[entry->second.typeID].m_PersistentTypeID : -1;
}

uint32_t SerializedFile::GetByteStart(int64_t id) const
{
    const auto* entry = Find(id);
    return entry ? entry->second.byteStart : 0;
}

// An unknown id gives 0, as an object with no bytes would; IsAvailable tells them apart.
uint32_t SerializedFile::GetByteSize(int64_t id) const
{
    const auto* entry = Find(id);
    return entry ? entry->second.byteSize : 0;
}

const TypeTree* SerializedFile::GetTypeTree(int64_t id) const
{
    const auto* entry = Find(id);
    return entry ? m_Types[entry->second.typeID].m_OldType : nullptr;
}

void SerializedFile::GetAllFileIDs(dynamic_array<int64_t>& ids) const
{
    ids.reserve(ids.size() + m_Objects.size());
    for (const auto& entry : m_Objects)
    {
        // Looks the class up by its number instead of using the entry's m_Type. Objects whose
        // class is unknown or has no factory are skipped, so fewer identifiers than reserved may
        // be appended.
        const Tavlo::Type* type = Tavlo::Type::FindTypeByPersistentTypeID(m_Types[entry.second.typeID].m_PersistentTypeID);
        if (type != nullptr && type->GetFactory() != nullptr)
            ids.push_back(entry.first);
    }
}

void SerializedFile::GetAllFileIDsUnchecked(dynamic_array<int64_t>* ids) const
{
    ids->reserve(ids->size() + m_Objects.size());
    for (const auto& entry : m_Objects)
        ids->push_back(entry.first);
}

bool SerializedFile::IsScriptReferenceResolvable(const LocalSerializedObjectIdentifier& reference) const
{
    // Externals count from 1, hence <= and not <. With two externals, 1 and 2 name m_Externals[0]
    // and [1], 3 is refused, and 0 passes without naming an external.
    return reference.localSerializedFileIndex >= 0 && size_t(reference.localSerializedFileIndex) <= m_Externals.size();
}

// An unknown id returns false and leaves all three outputs untouched.
bool SerializedFile::GetProduceData(int64_t id, int& classID, LocalSerializedObjectIdentifier& scriptReference,
                                    MemLabelId& memLabel) const
{
    const auto* entry = Find(id);
    if (entry == nullptr)
        return false;
    const Type& type = m_Types[entry->second.typeID];
    classID = type.m_PersistentTypeID;
    // Reset first, so that a type without a script, or with an unresolvable reference, reports
    // (-1, 0) and not the caller's old values.
    scriptReference.localSerializedFileIndex = -1;
    scriptReference.localIdentifierInFile = 0;
    if (type.m_ScriptTypeIndex >= 0 && IsScriptReferenceResolvable(m_ScriptTypes[size_t(type.m_ScriptTypeIndex)]))
        scriptReference = m_ScriptTypes[size_t(type.m_ScriptTypeIndex)];
    memLabel = m_MemLabel;
    return true;
}

// ---- class remapping

int RemapClassIDToNewClassID(int classID, bool)
{
    // No replacement is itself a retired number here, so one pass is enough and a second changes
    // nothing.
    switch (classID)
    {
        case 241: return 240;   // AudioMixer
        case 243: return 273;   // AudioMixerGroup
        case 245: return 272;   // AudioMixerSnapshot
        case 1012: return 1011;
        default: return classID;
    }
}

int RemapMonoBehaviourToBuiltinClassID(const FileIdentifier& file, int64_t localIdentifier)
{
    if (localIdentifier != kDefaultResourcesTerrainLocalID)
        return -1;
    // Either the path or the GUID is enough. The path comparison is exact, including case.
    const bool byPath = strcmp(file.pathName.c_str(), kDefaultResourcesPath) == 0;
    const bool byGUID = file.guid == TavloGUID(0, 0, 14, 0);
    return byPath || byGUID ? kTerrainClassID : -1;
}

void SerializedFile::PatchRemapDeprecatedClasses()
{
    for (auto& entry : m_Objects)
    {
        const Type& type = m_Types[entry.second.typeID];
        // Copied because type refers into m_Types, which FindOrCreateTypeInfoForClassID may
        // reallocate; type must not be read after that call.
        const bool stripped = type.m_IsStrippedType;
        if (type.m_PersistentTypeID != kMonoBehaviourClassID)
        {
            const int remapped = RemapClassIDToNewClassID(type.m_PersistentTypeID);
            if (remapped != type.m_PersistentTypeID)
                entry.second.typeID =
                    uint32_t(FindOrCreateTypeInfoForClassID(m_Types, remapped, stripped, -1, int(entry.second.typeID)));
            continue;
        }
        if (type.m_ScriptTypeIndex < 0)
            continue;
        const LocalSerializedObjectIdentifier& script = m_ScriptTypes[size_t(type.m_ScriptTypeIndex)];
        // Index 0 names no external, so there would be nothing to compare and index - 1 would be
        // out of range.
        if (script.localSerializedFileIndex < 1 || !IsScriptReferenceResolvable(script))
            continue;
        const FileIdentifier& file = m_Externals[size_t(script.localSerializedFileIndex - 1)];
        if (RemapMonoBehaviourToBuiltinClassID(file, script.localIdentifierInFile) == kTerrainClassID)
            entry.second.typeID =
                uint32_t(FindOrCreateTypeInfoForClassID(m_Types, kTerrainClassID, stripped, -1, int(entry.second.typeID)));
    }
}

// Returns an index, not a reference, since appending can move the table. A replacedIndex below 0
// means that no type is being replaced.
int FindOrCreateTypeInfoForClassID(dynamic_array<SerializedFile::Type>& types, int classID, bool stripped,
                                   int16_t scriptTypeIndex, int replacedIndex)
{
    for (size_t i = 0; i < types.size(); ++i)
    {
        const SerializedFile::Type& type = types[i];
        // If the replaced type has another class, the last condition fails for every entry and a
        // new one is appended. Two objects moved from 241 to 240 therefore add two entries, each
        // made from its own replaced type.
        if (type.m_PersistentTypeID == classID && type.m_IsStrippedType == stripped
            && type.m_ScriptTypeIndex == scriptTypeIndex
            && (replacedIndex < 0 || types[size_t(replacedIndex)].m_PersistentTypeID == classID))
            return int(i);
    }
    SerializedFile::Type created(classID, stripped, scriptTypeIndex);
    created.m_Type = Tavlo::Type::FindTypeByPersistentTypeID(classID);
    if (replacedIndex >= 0)
    {
        const SerializedFile::Type& replaced = types[size_t(replacedIndex)];
        // The object's bytes keep their old layout, so the new entry needs the replaced type's
        // tree and hash to describe them. The tree is cloned because both entries own theirs. This
        // must finish before push_back, which can invalidate replaced.
        if (replaced.m_OldTypeHash.IsValid())
        {
            if (replaced.m_OldType != nullptr)
                created.SetOldType(TAVLO_NEW(TypeTree, kMemTypeTree)(*replaced.m_OldType));
            created.m_OldTypeHash = replaced.m_OldTypeHash;
        }
    }
    types.push_back(std::move(created));
    return int(types.size() - 1);
}

bool ExtractScriptTypeReference(const TypeTreeIterator& root, size_t objectStart, CacheReaderBase& reader, bool swap,
                                LocalSerializedObjectIdentifier& identifier)
{
    // Sums the sizes of the root fields before m_Script, relative to the object's start.
    size_t offset = 0;
    for (TypeTreeIterator child = root.Children(); !child.IsNull(); child = child.Next())
    {
        const TypeTreeNode& node = *child.GetNode();
        // A field of size -1 has no fixed length, so the position of anything after it cannot be
        // computed and the search gives up.
        if (node.m_ByteSize == -1)
            return false;
        const char* name = child.Name();
        if (name != nullptr && strcmp(name, "m_Script") == 0)
        {
            // The reference is read as two 32-bit words, the file index and then the local
            // identifier, which is widened on assignment.
            int32_t words[2];
            if (objectStart + offset + sizeof(words) > reader.GetFileLength()
                || !ReadFileCache(reader, words, objectStart + offset, sizeof(words)))
                return false;
            if (swap)
            {
                SwapEndianBytes(words[0]);
                SwapEndianBytes(words[1]);
            }
            identifier.localSerializedFileIndex = words[0];
            identifier.localIdentifierInFile = words[1];
            return true;
        }
        offset += size_t(node.m_ByteSize);
        // Rounds up to a multiple of 4 after the field: 5 becomes 8, and 8 stays 8.
        if (node.m_MetaFlag & kMetaAlignAfter)
            offset = (offset + 3) & ~size_t(3);
    }
    return false;
}

void CleanupResourceImageGroup(ResourceImageGroup& group)
{
    for (ResourceImage*& image : group.resourceImages)
    {
        delete image;
        // Deleting null does nothing, so with the slots cleared a second call on the same group
        // has no effect.
        image = nullptr;
    }
}
