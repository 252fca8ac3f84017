#pragma once
// A test-only writer of serialized files (the player itself writes none): header, metadata of any
// format version from 0 to 17 in either byte order, and object data as given. Every stored field
// can be overridden so that tests can build broken files.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "Runtime/Core/Hashing/Hash128.h"
#include "Runtime/Core/Utilities/TavloBuildVersion.h"
#include "Runtime/Core/Utilities/TavloGUID.h"
#include "Runtime/Persistence/Transfer/TypeTree.h"

struct TestSerializedFile
{
    struct Type
    {
        int32_t classID = 0;
        // Up to version 15 the record stores this identifier (a class, or below -1 a script type).
        std::optional<int32_t> storedTypeID;
        bool stripped = false;
        int16_t scriptTypeIndex = -1;
        Hash128 scriptID;
        Hash128 typeHash;
        std::optional<TypeTree> tree;
    };
    struct Object
    {
        int64_t pathID = 0;
        // Index into types; up to version 15 the type's stored identifier and class are written.
        int32_t type = 0;
        std::optional<int32_t> storedType;  // overrides what the type field holds
        std::optional<int16_t> classID;     // overrides the class of versions up to 15
        std::optional<int16_t> scriptTypeIndex;
        std::optional<uint8_t> stripped;
        std::vector<uint8_t> data;
        std::optional<uint32_t> byteStart; // relative to the data offset
        std::optional<uint32_t> byteSize;
    };
    struct ScriptType
    {
        int32_t fileIndex = 0;
        int64_t localID = 0;
    };
    struct External
    {
        std::string text;
        TavloGUID guid;
        int32_t type = 0;
        std::string path;
    };

    uint32_t version = 17;
    bool bigEndian = false;
    std::string engineVersion = kTavloBuildVersion;
    int32_t targetPlatform = 24;
    bool hasTypeTrees = true;
    std::vector<Type> types;
    std::vector<Object> objects;
    std::vector<ScriptType> scriptTypes;
    std::vector<External> externals;
    std::string userInformation;

    // Raw overrides of stored values.
    std::optional<uint32_t> metadataSize;
    std::optional<uint32_t> fileSize;
    std::optional<uint32_t> dataOffset;
    std::optional<uint8_t> endianness;
    std::optional<int32_t> typeCount;
    std::optional<int32_t> objectCount;
    std::optional<int32_t> scriptTypeCount;
    std::optional<int32_t> externalCount;
};

// The bytes of the file. Objects are laid out in order, each starting at a multiple of 8.
std::vector<uint8_t> WriteTestSerializedFile(const TestSerializedFile& file);
// The recursive stored form of a type tree (versions other than 10 and 12 and later).
void WriteTypeTreeRecursive(const TypeTree& tree, std::vector<uint8_t>& bytes, int version, bool swap);
