// Header and metadata of serialized files, format versions 0 and 2 to 17, in both byte orders.
// Every count, index and position the file announces is checked against the bytes that hold it
// before anything is sized or read from it.
#include <algorithm>
#include <cstring>
#include <limits>
#include <map>

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Memory/MemoryMacros.h"
#include "Runtime/Core/Strings/StringFormat.h"
#include "Runtime/Core/Utilities/TavloBuildVersion.h"
#include "Runtime/Persistence/CacheReaderBase.h"
#include "Runtime/Persistence/SerializedFile.h"
#include "Runtime/Persistence/Transfer/StreamedBinarySwap.h"
#include "Runtime/Player/AssetBundleVersion.h"

namespace
{
enum : uint32_t
{
    // The header is five 32-bit words, 5 * 4 = 20 bytes. ReadHeader fetches them in one read and
    // also uses this size as the lowest position metadata may start at.
    kHeaderSize = 20,
    kMonoBehaviourClassID = 114
};

bool IsSupportedTargetPlatform(int32_t platform)
{
    static const int32_t kPlatforms[] = {2, 3, 4, 5, 6, 7, 17, 19, 21, 24, 25, 27};
    return std::find(std::begin(kPlatforms), std::end(kPlatforms), platform) != std::end(kPlatforms);
}

// The shape every reader of object data relies on, checked once here: array flags are 0 or 1, an
// array node starts with its int "size", byte sizes are -1 (varying) or more, and depths step down
// by one at most, from a single root at depth 0.
bool IsSoundStoredTree(const TypeTree& tree)
{
    const size_t count = tree.GetNodeCount();
    for (size_t i = 0; i < count; ++i)
    {
        const TypeTreeNode& node = tree.GetNode(i);
        // Any node after the first needs depth 1 or more, which rules out a second root. Depths 0,
        // 1, 2, 1 pass; 0, 2 fails because it skips a level, and 0, 1, 0 fails because it has two
        // roots.
        const bool depthOk =
            i == 0 ? node.m_Depth == 0 : node.m_Depth >= 1 && node.m_Depth <= tree.GetNode(i - 1).m_Depth + 1;
        if (!depthOk || node.m_IsArray > 1 || node.m_ByteSize < -1)
            return false;
        if (node.m_IsArray == 0)
            continue;
        // The "size" node must be the very next one and a direct child. The count is tested first,
        // so an array node at the end of the list fails instead of indexing past it.
        if (i + 1 >= count || tree.GetNode(i + 1).m_Depth != node.m_Depth + 1)
            return false;
        const TypeTreeIterator size(&tree, i + 1);
        const char* name = size.Name();
        const char* type = size.Type();
        if (name == nullptr || type == nullptr || strcmp(name, "size") != 0 || strcmp(type, "int") != 0)
            return false;
    }
    // A tree without nodes passes the loop untouched and is refused here, so callers can rely on a
    // root.
    return count != 0;
}

// A bounded cursor over the metadata block. Every read fails rather than pass the end.
template<bool kSwap>
class MetadataCursor
{
public:
    MetadataCursor(const uint8_t* begin, const uint8_t* end) : m_Begin(begin), m_Cursor(begin), m_End(end) {}

    template<class T>
    bool Read(T& value)
    {
        // The cursor does not move on this failure. The test also comes before the memcpy, so an
        // empty block, whose pointers are null, is never dereferenced.
        if (Left() < sizeof(T))
            return false;
        // Copied bytewise because fields follow texts of any length and may sit at unaligned
        // addresses.
        memcpy(&value, m_Cursor, sizeof(T));
        if constexpr (kSwap)
            SwapEndianBytes(value);
        m_Cursor += sizeof(T);
        return true;
    }
    // Read word by word so that each 32-bit word is swapped on its own. A failure midway leaves
    // earlier words consumed, so the caller has to give up the whole parse.
    bool Read(Hash128& hash)
    {
        for (uint32_t& word : hash.hashData.u32)
            if (!Read(word))
                return false;
        return true;
    }
    bool Read(TavloGUID& guid)
    {
        for (uint32_t& word : guid.data)
            if (!Read(word))
                return false;
        return true;
    }
    bool ReadText(core::string& text)
    {
        // Keeps memchr from being called with the null pointer of an empty block.
        if (Left() == 0)
            return false;
        // The search stops at the end of the block, so a text without its terminator fails. The
        // terminator is left out of the result, but the cursor steps over it.
        const void* nul = memchr(m_Cursor, 0, Left());
        if (nul == nullptr)
            return false;
        text.assign(reinterpret_cast<const char*>(m_Cursor), size_t(static_cast<const uint8_t*>(nul) - m_Cursor));
        m_Cursor = static_cast<const uint8_t*>(nul) + 1;
        return true;
    }
    bool Skip(size_t size)
    {
        if (Left() < size)
            return false;
        m_Cursor += size;
        return true;
    }
    // Padding counted from the start of the metadata.
    bool Align4() { return Skip((4 - size_t(m_Cursor - m_Begin) % 4) % 4); }
    // A count is sound when it is not negative and that many records of at least minimumSize bytes
    // fit in what is left.
    bool ReadCount(int32_t& count, size_t minimumSize)
    {
        // Dividing what is left avoids a product that could overflow: with 100 bytes left and
        // records of at least 20, a count of 5 passes and 6 fails. The sign is tested before the
        // cast, since a negative count would become a huge size_t. The floor of 1 prevents a
        // division by zero.
        return Read(count) && count >= 0 && size_t(count) <= Left() / std::max<size_t>(minimumSize, 1);
    }
    size_t Left() const { return size_t(m_End - m_Cursor); }
    // Handed out by reference so that ReadTypeTree can advance it and the next field is read from
    // where the tree ended.
    const uint8_t*& Cursor() { return m_Cursor; }
    const uint8_t* End() const { return m_End; }

private:
    const uint8_t* m_Begin;
    const uint8_t* m_Cursor;
    const uint8_t* m_End;
};
} // namespace

// Parses the metadata straight into the tables of m_File, in stored order: types, then objects,
// which need the types to resolve their entries, then script references and externals. ReadHeader
// picks kSwap once from the endianness byte. A false result from any step ends the parse and
// leaves the tables partly filled, so the file must not be used after it.
template<bool kSwap>
class SerializedFileMetadataReader
{
public:
    SerializedFileMetadataReader(SerializedFile& file, const uint8_t* begin, const uint8_t* end, uint32_t version,
                                 uint32_t dataOffset, uint32_t dataEnd)
        : m_File(file), m_Cursor(begin, end), m_Version(version), m_DataOffset(dataOffset), m_DataEnd(dataEnd)
    {
    }

    bool Read();

private:
    bool ReadType(SerializedFile::Type& type, int32_t& storedTypeID);
    bool ReadObjects();
    bool ReadObject(std::pair<int64_t, SerializedFile::ObjectInfo>& entry, int32_t& storedType, int16_t& classID,
                    int16_t& scriptTypeIndex, uint8_t& stripped);
    bool AssignOldObjectType(SerializedFile::ObjectInfo& info, int32_t storedType, int16_t classID,
                             int16_t scriptTypeIndex, uint8_t stripped, std::vector<bool>& assigned);
    bool ExtractOldScriptReference(const SerializedFile::ObjectInfo& info, int16_t& scriptTypeIndex);
    bool CheckEngineVersion() const;
    bool ReadScriptTypes();
    bool ReadExternals();

    SerializedFile& m_File;
    MetadataCursor<kSwap> m_Cursor;
    uint32_t m_Version;
    // Added to each stored object start. This and m_DataEnd count from the start of the serialized
    // file, not from m_ReadOffset.
    uint32_t m_DataOffset;
    uint32_t m_DataEnd;
    // Stored type identifier to type-table index (versions up to 15); the later record wins.
    std::map<int32_t, int32_t> m_TypeIndexOfStoredID;
};

template<bool kSwap>
bool SerializedFileMetadataReader<kSwap>::ReadType(SerializedFile::Type& type, int32_t& storedTypeID)
{
    const uint32_t v = m_Version;
    if (!m_Cursor.Read(storedTypeID))
        return false;
    // Identifiers below -1 in old files all become -1 in the entry, while storedTypeID keeps the
    // raw value. Entries stored as -2 and -3 thus share the class id -1 but still have separate
    // keys in m_TypeIndexOfStoredID.
    type.m_PersistentTypeID = (v <= 15 && storedTypeID < -1) ? -1 : storedTypeID;
    if (v >= 16)
    {
        uint8_t stripped = 0;
        if (!m_Cursor.Read(stripped))
            return false;
        type.m_IsStrippedType = stripped != 0;
    }
    // The range of this index can't be checked yet, because the script table is stored after the
    // objects. Read does it as its last step.
    if (v >= 17 && !m_Cursor.Read(type.m_ScriptTypeIndex))
        return false;
    if (v >= 13)
    {
        // This hash is present only for these two identifiers, so the test must use the folded
        // value from above. Getting it wrong would shift every later field.
        if ((type.m_PersistentTypeID == -1 || type.m_PersistentTypeID == int32_t(kMonoBehaviourClassID))
            && !m_Cursor.Read(type.m_ScriptID))
            return false;
        if (!m_Cursor.Read(type.m_OldTypeHash))
            return false;
    }
    type.m_Type = Tavlo::Type::FindTypeByPersistentTypeID(type.m_PersistentTypeID);
    if (m_File.m_HasTypeTrees)
    {
        // This method owns the tree until SetOldType takes it, so both failure paths before that
        // must delete it.
        TypeTree* tree = TAVLO_NEW(TypeTree, kMemTypeTree)(kMemTypeTree);
        if (!ReadTypeTree(*tree, m_Cursor.Cursor(), m_Cursor.End(), int(v), kSwap))
        {
            TAVLO_DELETE(tree, kMemTypeTree);
            return false;
        }
        // Checked before the tree is attached, because reading an object later walks it without
        // repeating these tests.
        if (!IsSoundStoredTree(*tree))
        {
            TAVLO_DELETE(tree, kMemTypeTree);
            ErrorString(FormatString("Invalid serialized file. File: \"%s\"", m_File.GetPathName().c_str()).c_str());
            return false;
        }
        type.SetOldType(tree);
    }
    return true;
}

template<bool kSwap>
bool SerializedFileMetadataReader<kSwap>::ReadObject(std::pair<int64_t, SerializedFile::ObjectInfo>& entry,
                                                     int32_t& storedType, int16_t& classID,
                                                     int16_t& scriptTypeIndex, uint8_t& stripped)
{
    const uint32_t v = m_Version;
    // From version 14 the id is 64-bit and aligned to 4 bytes; before that it is 32-bit and
    // sign-extended, so negative ids keep their value.
    if (v >= 14)
    {
        if (!m_Cursor.Align4() || !m_Cursor.Read(entry.first))
            return false;
    }
    else
    {
        int32_t id = 0;
        if (!m_Cursor.Read(id))
            return false;
        entry.first = id;
    }
    if (!m_Cursor.Read(entry.second.byteStart) || !m_Cursor.Read(entry.second.byteSize) || !m_Cursor.Read(storedType))
        return false;
    // Version 16 and later store no class here: classID stays -1 and storedType is an index into
    // the type table instead of an identifier.
    if (v <= 15 && !m_Cursor.Read(classID))
        return false;
    // These two bytes sit where versions 11 to 16 hold the script index. They are dropped, and
    // scriptTypeIndex stays -1 until ExtractOldScriptReference finds it in the object's own data.
    if (v <= 10 && !m_Cursor.Skip(2))
        return false;
    if (v >= 11 && v <= 16 && !m_Cursor.Read(scriptTypeIndex))
        return false;
    if ((v == 15 || v == 16) && !m_Cursor.Read(stripped))
        return false;
    return true;
}

template<bool kSwap>
bool SerializedFileMetadataReader<kSwap>::ExtractOldScriptReference(const SerializedFile::ObjectInfo& info,
                                                                    int16_t& scriptTypeIndex)
{
    // Needs info.typeID already set and info.byteStart already rebased by ReadObjects; the file
    // position below adds only m_ReadOffset to it.
    const SerializedFile::Type& type = m_File.m_Types[info.typeID];
    LocalSerializedObjectIdentifier reference;
    if (type.m_OldType == nullptr || m_File.m_ReadFile == nullptr
        || !ExtractScriptTypeReference(type.m_OldType->Root(), size_t(m_File.m_ReadOffset) + info.byteStart,
                                       *m_File.m_ReadFile, kSwap, reference))
    {
        ErrorString("Script extraction failure");
        return false;
    }
    dynamic_array<LocalSerializedObjectIdentifier>& scripts = m_File.m_ScriptTypes;
    size_t index = 0;
    // A reference counts as known only when both file index and id match, so objects with the same
    // script share one index.
    while (index < scripts.size()
           && (scripts[index].localSerializedFileIndex != reference.localSerializedFileIndex
               || scripts[index].localIdentifierInFile != reference.localIdentifierInFile))
        ++index;
    if (index == scripts.size())
    {
        // Keeps the index within int16_t for the cast below; the last one that can be added is
        // 32766.
        if (index >= size_t(std::numeric_limits<int16_t>::max()))
            return false;
        scripts.push_back(reference);
    }
    scriptTypeIndex = int16_t(index);
    return true;
}

template<bool kSwap>
bool SerializedFileMetadataReader<kSwap>::AssignOldObjectType(SerializedFile::ObjectInfo& info, int32_t storedType,
                                                              int16_t classID, int16_t scriptTypeIndex,
                                                              uint8_t stripped, std::vector<bool>& assigned)
{
    dynamic_array<SerializedFile::Type>& types = m_File.m_Types;
    const uint32_t v = m_Version;
    int32_t index = storedType;
    // Up to version 15 storedType is an identifier to look up; in version 16 it is the index
    // itself and is checked further down.
    if (v <= 15)
    {
        // An unlisted identifier means entry 0, which must then exist.
        auto found = m_TypeIndexOfStoredID.try_emplace(storedType, 0).first;
        index = found->second;
        if (types.empty())
            return false;
        SerializedFile::Type& entry = types[size_t(index)];
        // An entry without a class takes that of the first object that uses it. Clearing
        // m_IsComparable keeps SerializedFile::ReadObject from comparing its layout with the
        // current one.
        if (entry.m_PersistentTypeID == -1)
        {
            entry.m_PersistentTypeID = classID;
            entry.m_Type = Tavlo::Type::FindTypeByPersistentTypeID(classID);
            entry.m_IsComparable = false;
        }
        else if (entry.m_PersistentTypeID != classID)
        {
            // The entry already belongs to another class. If it was claimed for class 4 and this
            // object is class 1, the object goes to an entry for class 1 and the claimed one stays
            // as it is.
            index = FindOrCreateTypeInfoForClassID(types, classID, stripped != 0, scriptTypeIndex, -1);
            types[size_t(index)].m_IsComparable = false;
            // The table may have grown, and assigned must keep one flag per entry. Added entries
            // start unclaimed.
            assigned.resize(types.size(), false);
        }
    }
    if (index < 0 || size_t(index) >= types.size())
        return false;
    // Set before the extraction below, which finds the stored tree through it.
    info.typeID = uint32_t(index);

    if (v <= 10 && types[size_t(index)].m_PersistentTypeID == int32_t(kMonoBehaviourClassID)
        && !ExtractOldScriptReference(info, scriptTypeIndex))
        return false;

    // The reference is taken only now, since the steps above may have grown the table and moved
    // its elements.
    SerializedFile::Type& entry = types[size_t(index)];
    // The first object to reach an entry decides its stripped flag and script index; later ones
    // are measured against them.
    if (!assigned[size_t(index)])
    {
        assigned[size_t(index)] = true;
        entry.m_IsStrippedType = stripped != 0;
        entry.m_ScriptTypeIndex = scriptTypeIndex;
        return true;
    }
    if (entry.m_IsStrippedType != (stripped != 0))
    {
        ErrorString(FormatString("Invalid serialized file. File: \"%s\"", m_File.GetPathName().c_str()).c_str());
        return false;
    }
    // Same class but another script: with entry 2 claimed for script 0, an object of script 1 is
    // moved to an entry for script 1. That entry is marked as claimed at once, so the next object
    // doesn't overwrite its script index.
    if (entry.m_ScriptTypeIndex != scriptTypeIndex)
    {
        const int moved = FindOrCreateTypeInfoForClassID(types, types[size_t(index)].m_PersistentTypeID,
                                                         stripped != 0, scriptTypeIndex, -1);
        assigned.resize(types.size(), false);
        assigned[size_t(moved)] = true;
        info.typeID = uint32_t(moved);
    }
    return true;
}

template<bool kSwap>
bool SerializedFileMetadataReader<kSwap>::ReadObjects()
{
    const uint32_t v = m_Version;
    // The smallest record per version, without alignment padding: 4 + 12 + 2 + 2 = 20 bytes up to
    // version 13, 24 in version 14, 25 in 15, 23 in 16 and 20 in 17. It must follow ReadObject's
    // fields; too large a value would refuse valid files.
    size_t minimum = (v >= 14 ? 8 : 4) + 12;
    if (v <= 15)
        minimum += 2;
    if (v <= 10 || (v >= 11 && v <= 16))
        minimum += 2;
    if (v == 15 || v == 16)
        minimum += 1;
    int32_t count = 0;
    if (!m_Cursor.ReadCount(count, minimum))
        return false;
    m_File.m_Objects.reserve(size_t(count));
    // Which type entries an object has claimed yet (only files up to 16 start them unassigned).
    std::vector<bool> assigned(m_File.m_Types.size(), v >= 17);
    for (int32_t i = 0; i < count; ++i)
    {
        std::pair<int64_t, SerializedFile::ObjectInfo> entry;
        int32_t storedType = 0;
        // The -1 defaults stand for fields the version doesn't store; a script index of -1 means
        // the entry has none.
        int16_t classID = -1;
        int16_t scriptTypeIndex = -1;
        uint8_t stripped = 0;
        if (!ReadObject(entry, storedType, classID, scriptTypeIndex, stripped))
            return false;
        // The stored start is 32-bit; a start or end that leaves the data is invalid.
        const uint64_t start = uint64_t(entry.second.byteStart) + m_DataOffset;
        // The sums are 64-bit so they can't wrap. With a data offset of 4096, a stored start of
        // 100 and a size of 50, the object spans 4196 to 4246, and 4246 may not exceed m_DataEnd.
        if (start > 0xFFFFFFFFu || start + entry.second.byteSize > 0xFFFFFFFFu
            || start + entry.second.byteSize > m_DataEnd)
            return false;
        // From here on byteStart counts from the start of the file, so readers of the object add
        // m_ReadOffset and not the data offset.
        entry.second.byteStart = uint32_t(start);
        if (v >= 17)
        {
            if (storedType < 0 || size_t(storedType) >= m_File.m_Types.size())
                return false;
            entry.second.typeID = uint32_t(storedType);
        }
        else if (!AssignOldObjectType(entry.second, storedType, classID, scriptTypeIndex, stripped, assigned))
            return false;
        m_File.m_Objects.push_back(entry);
    }
    return true;
}

template<bool kSwap>
bool SerializedFileMetadataReader<kSwap>::CheckEngineVersion() const
{
    const core::string& stored = m_File.m_EngineVersion;
    // With a line break in the stored text, only what follows it is compared, against the bundle
    // version; otherwise the whole text must equal the build version.
    const size_t lineBreak = stored.find('\n');
    const bool matches = lineBreak != core::string::npos
                             ? strcmp(stored.c_str() + lineBreak + 1, kAssetBundleVersionNumber) == 0
                             : strcmp(stored.c_str(), kTavloBuildVersion) == 0;
    if (matches)
        return true;
    const core::string message =
        FormatString("Invalid serialized file version. File: \"%s\". Expected version: ", m_File.GetPathName().c_str())
        + kTavloBuildVersion + FormatString(". Actual version: %s.", stored.c_str());
    ErrorString(message.c_str());
    return false;
}

template<bool kSwap>
bool SerializedFileMetadataReader<kSwap>::ReadScriptTypes()
{
    int32_t count = 0;
    // Four bytes of file index plus an id of 8 or 4 bytes. Padding before the id isn't counted, so
    // this stays a lower bound.
    if (!m_Cursor.ReadCount(count, m_Version >= 14 ? 12 : 8))
        return false;
    // Old files may have added references while reading the objects; those come first.
    dynamic_array<LocalSerializedObjectIdentifier>& scripts = m_File.m_ScriptTypes;
    const size_t first = scripts.size();
    scripts.resize_initialized(first + size_t(count));
    for (int32_t i = 0; i < count; ++i)
    {
        LocalSerializedObjectIdentifier& script = scripts[first + size_t(i)];
        if (!m_Cursor.Read(script.localSerializedFileIndex))
            return false;
        if (m_Version >= 14)
        {
            if (!m_Cursor.Align4() || !m_Cursor.Read(script.localIdentifierInFile))
                return false;
        }
        else
        {
            int32_t id = 0;
            if (!m_Cursor.Read(id))
                return false;
            script.localIdentifierInFile = id;
        }
    }
    return true;
}

template<bool kSwap>
bool SerializedFileMetadataReader<kSwap>::ReadExternals()
{
    const uint32_t v = m_Version;
    // The terminators of the one or two texts, plus 20 bytes for guid and type: 22 from version 6,
    // 21 in version 5 and 1 before that.
    const size_t minimum = 1 + (v >= 6 ? 1 : 0) + (v >= 5 ? 20 : 0);
    int32_t count = 0;
    if (!m_Cursor.ReadCount(count, minimum))
        return false;
    for (int32_t i = 0; i < count; ++i)
    {
        FileIdentifier identifier;
        core::string ignored;
        // Not kept, but it has to be read to reach the guid behind it.
        if (v >= 6 && !m_Cursor.ReadText(ignored))
            return false;
        if (v >= 5 && (!m_Cursor.Read(identifier.guid) || !m_Cursor.Read(identifier.type)))
            return false;
        if (!m_Cursor.ReadText(identifier.pathName))
            return false;
        m_File.m_Externals.push_back(std::move(identifier));
    }
    return true;
}

template<bool kSwap>
bool SerializedFileMetadataReader<kSwap>::Read()
{
    const uint32_t v = m_Version;
    if (v >= 7 && !m_Cursor.ReadText(m_File.m_EngineVersion))
        return false;
    if (v >= 8)
    {
        if (!m_Cursor.Read(m_File.m_TargetPlatform))
            return false;
        if (!IsSupportedTargetPlatform(m_File.m_TargetPlatform))
        {
            ErrorString(FormatString("The file can not be loaded because it was created for another build target "
                                     "that is not compatible with this platform.\nPlease make sure to build "
                                     "AssetBundles using the build target platform that it is used by.\nFile's "
                                     "Build target is: %d\n",
                                     m_File.m_TargetPlatform)
                            .c_str());
            return false;
        }
    }
    // Versions before 13 have no flag for this and store a tree with each type.
    m_File.m_HasTypeTrees = true;
    if (v >= 13)
    {
        uint8_t hasTrees = 0;
        if (!m_Cursor.Read(hasTrees))
            return false;
        m_File.m_HasTypeTrees = hasTrees != 0;
    }

    // Gives 23 bytes for version 17, 21 for 16, 20 for 13 to 15 and 4 for older ones. The optional
    // script hash and the tree aren't counted, because a minimum may only hold what each record
    // has.
    const size_t typeMinimum = 4 + (v >= 16 ? 1 : 0) + (v >= 17 ? 2 : 0) + (v >= 13 ? 16 : 0);
    int32_t typeCount = 0;
    if (!m_Cursor.ReadCount(typeCount, typeMinimum))
        return false;
    m_File.m_Types.resize_initialized(size_t(typeCount));
    for (int32_t i = 0; i < typeCount; ++i)
    {
        int32_t storedTypeID = 0;
        if (!ReadType(m_File.m_Types[size_t(i)], storedTypeID))
            return false;
        if (v <= 15)
            m_TypeIndexOfStoredID[storedTypeID] = i;
    }
    if (v >= 7 && v <= 13 && !m_Cursor.Skip(4))
        return false;
    if (!ReadObjects())
        return false;
    // Without stored trees, objects can be read only with the layout of the running build, so the
    // versions must match exactly. A file without objects has no layout at stake, and built-in
    // resources are exempt.
    if (!m_File.m_Objects.empty() && !m_File.m_HasTypeTrees
        && (m_File.m_Options & kTransferIsBuiltinResourcesFile) == 0 && !CheckEngineVersion())
        return false;
    if (v >= 11 && !ReadScriptTypes())
        return false;
    if (!ReadExternals())
        return false;
    core::string userInformation;
    if (v >= 5 && !m_Cursor.ReadText(userInformation))
        return false;

    // Indices taken from the file must name entries of their tables.
    for (const SerializedFile::Type& type : m_File.m_Types)
        if (type.m_ScriptTypeIndex < -1 || (type.m_ScriptTypeIndex >= 0
                                            && size_t(type.m_ScriptTypeIndex) >= m_File.m_ScriptTypes.size()))
            return false;
    return true;
}

int SerializedFile::ReadHeader()
{
    // Subtracting after the first test avoids an overflowing sum. With m_ReadEnd at 120, an offset
    // of 100 just fits the header and 101 fails.
    if (m_ReadFile == nullptr || m_ReadEnd < kHeaderSize || m_ReadEnd - kHeaderSize < m_ReadOffset)
        return kSerializedFileInvalid;
    uint32_t header[5];
    if (!ReadFileCache(*m_ReadFile, header, m_ReadOffset, kHeaderSize))
        return kSerializedFileInvalid;
    // The first four words are big-endian whatever the byte order of the rest. The fifth is left
    // as read, so its low byte is the first stored one on a little-endian machine.
    for (int i = 0; i < 4; ++i)
        header[i] = __builtin_bswap32(header[i]);
    const uint32_t metadataSize = header[0];
    const uint32_t fileSize = header[1];
    const uint32_t version = header[2];
    const uint32_t dataOffset = header[3];
    uint8_t endianness = uint8_t(header[4] & 0xFF);

    if (metadataSize == 0xFFFFFFFFu || version == 1)
        return kSerializedFileInvalid;
    // Reported apart from damage, so the caller can tell a newer format from an invalid file.
    if (version > kSerializedFileCurrentVersion)
        return kSerializedFileTooNew;
    const uint64_t fileEnd = uint64_t(m_ReadOffset) + fileSize;

    uint64_t metadataStart = 0;
    uint32_t metadataLength = 0;
    uint32_t objectDataOffset = 0;
    uint32_t dataEnd = 0;
    if (version < kSerializedFileFirstMetadataAfterHeader)
    {
        // Here the metadata ends the file. Its size must be nonzero for the subtraction of 1
        // below, at most fileSize for the difference not to wrap, and small enough to leave the
        // header uncovered.
        if (metadataSize == 0 || metadataSize > fileSize || fileEnd > m_ReadEnd
            || fileSize - metadataSize < kHeaderSize)
            return kSerializedFileInvalid;
        // In this layout the endianness is the first metadata byte and replaces the value taken
        // from the header. With a file of 1000 bytes and 200 of metadata, it sits at 800, the
        // cursor's block is the 199 bytes from 801, and object data ends at 800.
        if (!ReadFileCache(*m_ReadFile, &endianness, size_t(fileEnd - metadataSize), 1))
            return kSerializedFileInvalid;
        metadataStart = fileEnd - metadataSize + 1;
        metadataLength = metadataSize - 1;
        dataEnd = fileSize - metadataSize;
    }
    else
    {
        // The metadata must lie inside the file before anything is sized from it.
        if (dataOffset > fileSize || fileEnd > m_ReadEnd || fileSize == 0 || fileSize == 0xFFFFFFFFu
            || uint64_t(kHeaderSize) + metadataSize > fileSize)
            return kSerializedFileInvalid;
        metadataStart = uint64_t(m_ReadOffset) + kHeaderSize;
        metadataLength = metadataSize;
        objectDataOffset = dataOffset;
        dataEnd = fileSize;
    }
    if (endianness > 1)
        return kSerializedFileInvalid;
    // Kept beyond the parse: SerializedFile::ReadObject picks its streamed reader by it.
    m_SwapEndian = endianness;
    m_FormatVersion = version;

    // With a length of 0 the block is null and both cursor ends are equal, so the first read of
    // the parser fails and the file is reported invalid.
    uint8_t* metadata = metadataLength != 0
                            ? static_cast<uint8_t*>(TAVLO_MALLOC(kMemSerialization, metadataLength))
                            : nullptr;
    if (metadataLength != 0 && (metadata == nullptr || !ReadFileCache(*m_ReadFile, metadata, size_t(metadataStart),
                                                                      metadataLength)))
    {
        TAVLO_FREE(kMemSerialization, metadata);
        return kSerializedFileInvalid;
    }
    const uint8_t* begin = metadata;
    const uint8_t* end = metadata + metadataLength;
    const bool parsed =
        m_SwapEndian ? SerializedFileMetadataReader<true>(*this, begin, end, version, objectDataOffset, dataEnd).Read()
                     : SerializedFileMetadataReader<false>(*this, begin, end, version, objectDataOffset, dataEnd).Read();
    // Released whether or not the parse succeeded, so nothing stored in the tables may point into
    // this block.
    TAVLO_FREE(kMemSerialization, metadata);
    if (!parsed)
        return kSerializedFileInvalid;
    // Runs only once the whole parse has succeeded, so it never sees partly filled tables.
    PatchRemapDeprecatedClasses();
    return kSerializedFileRead;
}
