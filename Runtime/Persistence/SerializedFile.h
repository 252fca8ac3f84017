#pragma once
// SerializedFile: the reader of one serialized file, a set of objects with the metadata that finds
// and decodes them (engine version, target platform, stored types with optional type trees, the
// object table sorted by path identifier, script references and external files). Opening reads the
// header and metadata and answers 0 (read), -1 (invalid) or 1 (format too new); everything the file
// announces is checked against what it holds before it is used. Afterwards the file is immutable
// apart from the lazily computed layout comparison of each type, appended externals and the owner's
// flag. It has no lock: the persistent manager serialises the reads; Retain and Release are atomic.
#include <atomic>
#include <cstdint>
#include <deque>
#include <utility>
#include <vector>

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Hashing/Hash128.h"
#include "Runtime/Core/Strings/CoreString.h"
#include "Runtime/Objects/ObjectDefines.h"
#include "Runtime/Objects/Type.h"
#include "Runtime/Persistence/CachedReader.h"
#include "Runtime/Persistence/FileIdentifier.h"
#include "Runtime/Persistence/PersistentManager.h"
#include "Runtime/Persistence/Transfer/TransferFlags.h"
#include "Runtime/Persistence/Transfer/TypeTree.h"

class CacheReaderBase;

enum : uint32_t
{
    // Instruction flag of the built-in resource files: no version check, hide flags 63.
    kTransferIsBuiltinResourcesFile = 0x01000000,
    // Always part of a file's read options.
    kTransferReadingSerializedFileOptions = 0x00000100,
    // Added when generating the current layout for the comparison with a stored one.
    kTransferGenerateForComparison = 0x00002000
};

enum SerializedFileFormatVersion : uint32_t
{
    kSerializedFileFirstMetadataAfterHeader = 9,
    kSerializedFileCurrentVersion = 17
};

// Opening results.
enum : int
{
    kSerializedFileRead = 0,
    kSerializedFileInvalid = -1,
    kSerializedFileTooNew = 1
};

class SerializedFile
{
public:
    // One stored type.
    class Type
    {
    public:
        Type(int32_t persistentTypeID = -1, bool stripped = false, int16_t scriptTypeIndex = -1);
        ~Type();
        Type(const Type& other);
        Type& operator=(const Type& other);
        Type(Type&& other) noexcept;
        Type& operator=(Type&& other) noexcept;

        void SetOldType(TypeTree* tree);
        const TypeTree* GetOldType() const { return m_OldType; }
        void CompareAgainstNewType(const TypeTree* tree);

        int32_t m_PersistentTypeID;
        const Tavlo::Type* m_Type;
        Hash128 m_ScriptID;
        Hash128 m_OldTypeHash;
        bool m_IsStrippedType;
        bool m_IsComparable;
        int16_t m_ScriptTypeIndex;
        TypeTree* m_OldType;
        int32_t m_EqualState; // -1 not compared, 0 streamed-compatible, 1 different

    private:
        // Every field but the owned old type tree, which copy and move treat apart.
        void CopyFieldsFrom(const Type& other);
    };

    struct ObjectInfo
    {
        uint32_t byteStart = 0; // relative to the read offset, data offset included
        uint32_t byteSize = 0;
        uint32_t typeID = 0;    // index into the type table
    };
    using ObjectTable = std::vector<std::pair<int64_t, ObjectInfo>>;

    SerializedFile();
    SerializedFile(const SerializedFile&) = delete;
    SerializedFile& operator=(const SerializedFile&) = delete;

    // Opens the file at path through a FileCacherRead; readEnd 0xFFFFFFFF means the file's length.
    int InitializeRead(const std::string& path, ResourceImageGroup& resourceImages, size_t cacheBlockSize,
                       size_t cacheBlockCount, uint32_t instructionFlags, uint32_t readOffset = 0,
                       uint32_t readEnd = 0xFFFFFFFFu);
    // Hands the file a reader it then owns, for FinalizeInit; readEnd 0xFFFFFFFF as above.
    void SetReadFile(CacheReaderBase* reader, uint32_t readOffset = 0, uint32_t readEnd = 0xFFFFFFFFu);
    // Reads header and metadata through the reader already set; 0 without a reader.
    int FinalizeInit(uint32_t instructionFlags);

    void Retain() { m_RefCount.fetch_add(1, std::memory_order_relaxed); }
    // The last release destroys the file.
    void Release();

    bool IsAvailable(int64_t id) const;
    const Tavlo::Type* GetType(int64_t id) const;
    int GetClassID(int64_t id) const;
    uint32_t GetByteStart(int64_t id) const;
    uint32_t GetByteSize(int64_t id) const;
    const TypeTree* GetTypeTree(int64_t id) const;
    int64_t GetHighestID() const { return m_Objects.empty() ? 0 : m_Objects.back().first; }
    // Identifiers of producible objects, appended in table order.
    void GetAllFileIDs(dynamic_array<int64_t>& ids) const;
    void GetAllFileIDsUnchecked(dynamic_array<int64_t>* ids) const;
    bool GetProduceData(int64_t id, int& classID, LocalSerializedObjectIdentifier& scriptReference,
                        MemLabelId& memLabel) const;

    // Reads the stored bytes of object id into object (already produced by the caller).
    void ReadObject(int64_t id, ObjectCreationMode creationMode, bool isPersistent, const TypeTree** typeTreeOut,
                    bool* didSafeReadOut, Object& object);

    void AddExternalRef(const FileIdentifier& identifier) { m_Externals.push_back(identifier); }
    const std::deque<FileIdentifier>& GetExternalRefs() const { return m_Externals; }
    const dynamic_array<LocalSerializedObjectIdentifier>& GetScriptTypes() const { return m_ScriptTypes; }
    const dynamic_array<Type>& GetTypes() const { return m_Types; }
    const ObjectTable& GetObjects() const { return m_Objects; }

    bool IsSwapEndian() const { return m_SwapEndian != 0; }
    bool HasTypeTrees() const { return m_HasTypeTrees; }
    int32_t GetTargetPlatform() const { return m_TargetPlatform; }
    uint32_t GetOptions() const { return m_Options; }
    uint32_t GetFormatVersion() const { return m_FormatVersion; }
    const core::string& GetEngineVersion() const { return m_EngineVersion; }
    CacheReaderBase* GetReadFile() const { return m_ReadFile; }
    uint32_t GetReadOffset() const { return m_ReadOffset; }
    std::string GetPathName() const;
    void SetMemoryLabel(MemLabelId label) { m_MemLabel = label; }
    MemLabelId GetMemoryLabel() const { return m_MemLabel; }
    bool IsPersistentManagerFlagSet() const { return m_PersistentManagerFlag; }
    void SetPersistentManagerFlag(bool value) { m_PersistentManagerFlag = value; }

    void PatchRemapDeprecatedClasses();

    // Owners call Release; the destructor is public for the allocator's delete.
    ~SerializedFile();

private:
    template<bool kSwap>
    friend class SerializedFileMetadataReader;

    int ReadHeader();
    const std::pair<int64_t, ObjectInfo>* Find(int64_t id) const;
    // A script reference whose file index names no external counts as none.
    bool IsScriptReferenceResolvable(const LocalSerializedObjectIdentifier& reference) const;

    dynamic_array<Type> m_Types;
    uint32_t m_ReadOffset = 0;
    uint32_t m_ReadEnd = 0;
    ObjectTable m_Objects;
    uint8_t m_SwapEndian = 0;
    bool m_PersistentManagerFlag = false;
    uint32_t m_Options = 0;
    bool m_HasTypeTrees = false;
    int32_t m_TargetPlatform = -2;
    MemLabelId m_MemLabel = kMemBaseObject;
    dynamic_array<LocalSerializedObjectIdentifier> m_ScriptTypes;
    std::deque<FileIdentifier> m_Externals; // entries keep their address while it grows
    CacheReaderBase* m_ReadFile = nullptr;
    ResourceImageGroup m_ResourceImageGroup;
    std::atomic<int32_t> m_RefCount{1};
    uint32_t m_FormatVersion = 0;
    core::string m_EngineVersion;
};

// Class identifiers of retired classes and their replacements; any other identifier unchanged.
int RemapClassIDToNewClassID(int classID, bool unused = false);
// 218 when the script reference names the terrain of the default resources, else -1.
int RemapMonoBehaviourToBuiltinClassID(const FileIdentifier& file, int64_t localIdentifier);
int FindOrCreateTypeInfoForClassID(dynamic_array<SerializedFile::Type>& types, int classID, bool stripped,
                                   int16_t scriptTypeIndex, int replacedIndex);
// Finds the stored "m_Script" reference of an object of an old file by walking its root fields.
bool ExtractScriptTypeReference(const TypeTreeIterator& root, size_t objectStart, CacheReaderBase& reader, bool swap,
                                LocalSerializedObjectIdentifier& identifier);
void OutOfBoundsReadingError(int classID, int expectedSize, int readSize, Object& object);

// What the reader asks the scripting runtime about script components when it reports a layout
// mismatch: the instance identifier of a behaviour's script (0 none) and a script's full class
// name. Unset entries answer "none". The persistent manager hands a freshly produced behaviour its
// script before any data is read into it: the script's identifier and the script object (null when
// it is neither queued nor loaded, or is no script), from which its managed instance is rebuilt.
struct ScriptingSerializationCallbacks
{
    int (*getScriptInstanceID)(Object& behaviour) = nullptr;
    core::string (*getScriptFullClassName)(Object& script) = nullptr;
    void (*rebuildMonoInstance)(Object& behaviour, int scriptInstanceID, Object* script) = nullptr;
};
void SetScriptingSerializationCallbacks(const ScriptingSerializationCallbacks& callbacks);
const ScriptingSerializationCallbacks& GetScriptingSerializationCallbacks();
// Deletes the three images of a group and clears its slots.
void CleanupResourceImageGroup(ResourceImageGroup& group);
