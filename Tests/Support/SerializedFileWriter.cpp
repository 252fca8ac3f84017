/*
 * Builds object data and metadata in separate buffers and joins them behind the header at the end,
 * because the object table needs the data's offsets and the header needs the final sizes. Tests on
 * the version decide which metadata fields exist, and Out appends each value in the chosen byte
 * order. Overrides of counts, sizes and offsets replace only the number written, so the rest of
 * the file keeps its real layout.
 */
#include "Tests/Support/SerializedFileWriter.h"

#include <cstring>

#include "Runtime/Core/Containers/dynamic_array.h"

namespace
{
class Out
{
public:
    Out(std::vector<uint8_t>& bytes, bool swap) : m_Bytes(bytes), m_Swap(swap) {}

    // Assumes a little-endian host, where reversing the bytes gives big-endian output. Single
    // bytes pass unchanged, since the loop then runs zero times.
    template<class T>
    void Put(T value)
    {
        uint8_t raw[sizeof(T)];
        memcpy(raw, &value, sizeof(T));
        if (m_Swap)
            for (size_t i = 0; i < sizeof(T) / 2; ++i)
                std::swap(raw[i], raw[sizeof(T) - 1 - i]);
        m_Bytes.insert(m_Bytes.end(), raw, raw + sizeof(T));
    }
    void Words(const uint32_t (&words)[4])
    {
        for (uint32_t word : words)
            Put(word);
    }
    void Text(const std::string& text)
    {
        m_Bytes.insert(m_Bytes.end(), text.begin(), text.end());
        m_Bytes.push_back(0);
    }
    // Pads relative to start, not to the file: with start 0, 37 bytes grow to 40. The callers
    // measure from the start of the metadata, which from version 9 on follows a 20-byte header, so
    // the value is aligned in the file too.
    void Align4From(size_t start)
    {
        while ((m_Bytes.size() - start) % 4 != 0)
            m_Bytes.push_back(0);
    }
    std::vector<uint8_t>& Bytes() { return m_Bytes; }

private:
    std::vector<uint8_t>& m_Bytes;
    bool m_Swap;
};

// Writes a node before its children, depth first. Version 2 has one extra word, and version 3
// leaves out the index and the meta flag.
void WriteNodeRecursive(const TypeTreeIterator& it, Out& out, int version)
{
    const TypeTreeNode& node = *it.GetNode();
    out.Text(it.Type() ? it.Type() : "");
    out.Text(it.Name() ? it.Name() : "");
    out.Put<uint32_t>(uint32_t(node.m_ByteSize));
    if (version == 2)
        out.Put<uint32_t>(0);
    if (version != 3)
        out.Put<uint32_t>(uint32_t(node.m_Index));
    out.Put<uint32_t>(node.m_IsArray);
    // Going through uint16_t prevents sign extension: a version of -1 is stored as 0x0000FFFF.
    out.Put<uint32_t>(uint32_t(uint16_t(node.m_Version)));
    if (version != 3)
        out.Put<uint32_t>(node.m_MetaFlag);
    // The count precedes the children in the stream, so they are walked once to count and once to
    // write.
    uint32_t children = 0;
    for (TypeTreeIterator child = it.Children(); !child.IsNull(); child = child.Next())
        ++children;
    out.Put<uint32_t>(children);
    for (TypeTreeIterator child = it.Children(); !child.IsNull(); child = child.Next())
        WriteNodeRecursive(child, out, version);
}

void Hash(Out& out, const Hash128& hash)
{
    out.Words(hash.hashData.u32);
}
} // namespace

void WriteTypeTreeRecursive(const TypeTree& tree, std::vector<uint8_t>& bytes, int version, bool swap)
{
    Out out(bytes, swap);
    WriteNodeRecursive(tree.Root(), out, version);
}

std::vector<uint8_t> WriteTestSerializedFile(const TestSerializedFile& file)
{
    const uint32_t v = file.version;
    const bool swap = file.bigEndian;

    // Object data first, so the records know where each object lies.
    std::vector<uint8_t> data;
    std::vector<uint32_t> starts;
    for (const TestSerializedFile::Object& object : file.objects)
    {
        // Objects of 5 and 3 bytes start at 0 and 8. Nothing is padded after the last one.
        while (data.size() % 8 != 0)
            data.push_back(0);
        starts.push_back(uint32_t(data.size()));
        // Copied as given, whatever bigEndian says: the caller supplies data already in the file's
        // byte order.
        data.insert(data.end(), object.data.begin(), object.data.end());
    }

    std::vector<uint8_t> metadata;
    Out out(metadata, swap);
    if (v >= 7)
        out.Text(file.engineVersion);
    if (v >= 8)
        out.Put<int32_t>(file.targetPlatform);
    if (v >= 13)
        out.Put<uint8_t>(file.hasTypeTrees ? 1 : 0);
    // Before version 13 there is no flag to say that trees are absent, so they are written
    // regardless of hasTypeTrees.
    const bool trees = v < 13 || file.hasTypeTrees;

    auto storedIDOf = [](const TestSerializedFile::Type& type) { return type.storedTypeID.value_or(type.classID); };
    out.Put<int32_t>(file.typeCount.value_or(int32_t(file.types.size())));
    for (const TestSerializedFile::Type& type : file.types)
    {
        out.Put<int32_t>(v >= 16 ? type.classID : storedIDOf(type));
        if (v >= 16)
            out.Put<uint8_t>(type.stripped ? 1 : 0);
        if (v >= 17)
            out.Put<int16_t>(type.scriptTypeIndex);
        if (v >= 13)
        {
            // Decides whether the script hash precedes the type hash. In version 15 a stored
            // identifier of -3 is written as -3 above but counts as -1 here, so both hashes
            // follow; in version 17 class 142 gets the type hash alone.
            const int32_t id = v >= 16 ? type.classID : (storedIDOf(type) < -1 ? -1 : storedIDOf(type));
            if (id == -1 || id == 114)
                Hash(out, type.scriptID);
            Hash(out, type.typeHash);
        }
        if (trees)
        {
            // A type without a tree still writes an empty one, so that the following records stay
            // where a reader expects them.
            TypeTree empty;
            const TypeTree& tree = type.tree ? *type.tree : empty;
            if (v == 10 || v >= 12)
            {
                dynamic_array<uint8_t> blob;
                tree.BlobWrite(blob, swap);
                // BlobWrite has already applied the byte order, so the blob bypasses Out. Both
                // append to the same vector, which keeps the sequence right.
                metadata.insert(metadata.end(), blob.begin(), blob.end());
            }
            else
                WriteTypeTreeRecursive(tree, metadata, int(v), swap);
        }
    }
    if (v >= 7 && v <= 13)
        out.Put<uint32_t>(0);

    out.Put<int32_t>(file.objectCount.value_or(int32_t(file.objects.size())));
    for (size_t i = 0; i < file.objects.size(); ++i)
    {
        const TestSerializedFile::Object& object = file.objects[i];
        // An index outside types is allowed and gives null; the fields below then fall back to
        // class 0, script index -1 and not stripped.
        const TestSerializedFile::Type* type =
            object.type >= 0 && size_t(object.type) < file.types.size() ? &file.types[size_t(object.type)] : nullptr;
        if (v >= 14)
        {
            out.Align4From(0);
            out.Put<int64_t>(object.pathID);
        }
        else
            out.Put<int32_t>(int32_t(object.pathID));
        // From version 9 on, starts count from the data offset. Earlier ones count from the file's
        // beginning, so a start of 8 is stored as 28.
        out.Put<uint32_t>(object.byteStart.value_or(starts[i] + (v >= 9 ? 0u : 20u)));
        out.Put<uint32_t>(object.byteSize.value_or(uint32_t(object.data.size())));
        // Version 16 and later store the index into types, earlier ones the type's stored
        // identifier.
        const int32_t stored = object.storedType.value_or(v >= 16 ? object.type : (type ? storedIDOf(*type) : 0));
        out.Put<int32_t>(stored);
        if (v <= 15)
            out.Put<int16_t>(object.classID.value_or(int16_t(type ? type->classID : 0)));
        if (v <= 10)
            out.Put<uint16_t>(0);
        if (v >= 11 && v <= 16)
            out.Put<int16_t>(object.scriptTypeIndex.value_or(type ? type->scriptTypeIndex : -1));
        if (v == 15 || v == 16)
            out.Put<uint8_t>(object.stripped.value_or(type && type->stripped ? 1 : 0));
    }

    if (v >= 11)
    {
        out.Put<int32_t>(file.scriptTypeCount.value_or(int32_t(file.scriptTypes.size())));
        for (const TestSerializedFile::ScriptType& script : file.scriptTypes)
        {
            out.Put<int32_t>(script.fileIndex);
            if (v >= 14)
            {
                out.Align4From(0);
                out.Put<int64_t>(script.localID);
            }
            else
                out.Put<int32_t>(int32_t(script.localID));
        }
    }

    out.Put<int32_t>(file.externalCount.value_or(int32_t(file.externals.size())));
    for (const TestSerializedFile::External& external : file.externals)
    {
        if (v >= 6)
            out.Text(external.text);
        if (v >= 5)
        {
            out.Words(external.guid.data);
            out.Put<int32_t>(external.type);
        }
        out.Text(external.path);
    }
    if (v >= 5)
        out.Text(file.userInformation);

    // Layout: header, then metadata and data (version 9 on) or data and metadata (before).
    std::vector<uint8_t> bytes(20, 0);
    uint32_t metadataSize = 0;
    uint32_t dataOffset = 0;
    const uint8_t endianness = file.endianness.value_or(swap ? 1 : 0);
    if (v >= 9)
    {
        metadataSize = uint32_t(metadata.size());
        bytes.insert(bytes.end(), metadata.begin(), metadata.end());
        // With 50 bytes of metadata the data begins at 80, not 70, while metadataSize stays 50.
        // The multiple of 16 also keeps the objects' 8-byte alignment true within the whole file.
        while (bytes.size() % 16 != 0)
            bytes.push_back(0);
        dataOffset = uint32_t(bytes.size());
        bytes.insert(bytes.end(), data.begin(), data.end());
    }
    else
    {
        // Before version 9 object starts are relative to the file: they skip the header.
        bytes.insert(bytes.end(), data.begin(), data.end());
        // Here the byte order mark leads the metadata and is counted in its size, so this block
        // starts at fileSize minus metadataSize. The data offset stays 0.
        bytes.push_back(endianness);
        bytes.insert(bytes.end(), metadata.begin(), metadata.end());
        metadataSize = uint32_t(metadata.size() + 1);
    }
    const uint32_t header[4] = {file.metadataSize.value_or(metadataSize), file.fileSize.value_or(uint32_t(bytes.size())),
                                v, file.dataOffset.value_or(dataOffset)};
    for (int i = 0; i < 4; ++i)
    {
        // The four header words are big-endian whatever the file's byte order, so they can be read
        // before the endianness byte is known.
        const uint32_t big = __builtin_bswap32(header[i]);
        memcpy(bytes.data() + 4 * i, &big, 4);
    }
    // Set after the header words, which fill bytes 0 to 15; bytes 17 to 19 stay zero.
    if (v >= 9)
        bytes[16] = endianness;
    return bytes;
}
