// Stored type trees in each of their forms: the blob of current files, the recursive form of older
// format versions (either byte order) and the versioned form of a layout kept in a vector. The
// first byte picks the form, the second the format version and byte order. A tree that reads is
// then walked, copied, cut, compared, described and written back as the engine does with it.
#include "Runtime/Core/Strings/CoreString.h"
#include "Runtime/Persistence/Transfer/GenerateTypeTreeTransfer.h"
#include "Runtime/Persistence/Transfer/TypeTree.h"
#include "Tests/Fuzz/FuzzSupport.h"
#include "Tests/Support/SerializedFileWriter.h"

#include <map>
#include <vector>

namespace
{
enum Form : uint8_t
{
    kFormByVersion = 0, // blob for versions 10 and from 12, else recursive
    kFormVersioned = 1,
    kFormCount = 2
};

struct Element
{
    core::string name;
    int32_t weight = 0;
    static const char* GetTypeString() { return "Element"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(name, "name");
        transfer.Transfer(weight, "weight");
    }
};

struct Layout
{
    bool flag = false;
    uint8_t small = 0;
    double ratio = 0;
    core::string title;
    std::vector<int16_t> shorts;
    std::vector<Element> elements;
    std::map<int32_t, core::string> table;
    static const char* GetTypeString() { return "Layout"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(flag, "flag");
        transfer.Transfer(small, "small");
        transfer.Align();
        transfer.Transfer(ratio, "ratio");
        transfer.Transfer(title, "title");
        transfer.Transfer(shorts, "shorts");
        transfer.Transfer(elements, "elements");
        transfer.Transfer(table, "table");
    }
};

void Walk(const TypeTreeIterator& node, int depth, const char*& longest)
{
    const char* name = node.Name();
    if (name != nullptr && (longest == nullptr || strlen(name) > strlen(longest)))
        longest = name;
    node.Type();
    node.ByteOffset();
    node.Father();
    node.Last();
    GetTypeChildrenCount(node);
    for (TypeTreeIterator child = node.Children(); child; child = child.Next())
        Walk(child, depth + 1, longest);
}

void WriteSeeds(const std::string& folder)
{
    Layout layout;
    TypeTree tree;
    GenerateTypeTree(layout, tree, kNoTransferInstructionFlags);
    int n = 0;
    for (int version : {17, 15, 12, 10})
        for (bool swap : {false, true})
        {
            fuzz::Bytes seed{kFormByVersion, uint8_t(version | (swap ? 0x80 : 0))};
            dynamic_array<uint8_t> blob(kMemTempAlloc);
            tree.BlobWrite(blob, swap);
            seed.insert(seed.end(), blob.begin(), blob.end());
            fuzz::WriteSeed(folder, "blob" + std::to_string(n++), seed);
        }
    for (int version : {9, 8, 7, 6, 5, 3, 11})
        for (bool swap : {false, true})
        {
            fuzz::Bytes seed{kFormByVersion, uint8_t(version | (swap ? 0x80 : 0))};
            WriteTypeTreeRecursive(tree, seed, version, swap);
            fuzz::WriteSeed(folder, "recursive" + std::to_string(n++), seed);
        }
    for (bool swap : {false, true})
    {
        fuzz::Bytes seed{kFormVersioned, uint8_t(swap ? 0x80 : 0)};
        fuzz::Bytes versioned;
        const uint32_t version = swap ? __builtin_bswap32(9u) : 9u;
        fuzz::Append(versioned, version);
        WriteTypeTreeRecursive(tree, versioned, 9, swap);
        fuzz::Append(seed, versioned);
        fuzz::WriteSeed(folder, "versioned" + std::to_string(n++), seed);
    }
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    fuzz::HandleSeedWriting(*argc, *argv, &WriteSeeds);
    fuzz::StartRuntime();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::Input input(data, size);
    const uint8_t form = input.Byte() % kFormCount;
    const uint8_t versionAndOrder = input.Byte();
    const bool swap = (versionAndOrder & 0x80) != 0;
    const int version = versionAndOrder & 0x7F;
    TypeTree tree;
    const uint8_t* cursor = input.Cursor();
    const bool read = form == kFormByVersion ? ReadTypeTree(tree, cursor, input.End(), version, swap)
                                             : ReadVersionedTypeTreeFromVector(tree, cursor, input.End(), swap);
    if (!read || tree.GetNodeCount() == 0)
        return 0;
    if (cursor < input.Cursor() || cursor > input.End())
        __builtin_trap(); // the reader moved its cursor outside the input

    const char* longest = nullptr;
    Walk(tree.Root(), 0, longest);
    core::string text;
    tree.Root().DebugPrint(text, 0);
    if (longest != nullptr)
        FindAttributeInTypeTreeNoArrays(tree.Root(), longest);
    TypeTree copy(tree);
    IsStreamedBinaryCompatible(tree, copy);
    IsStreamedBinaryCompatibleAndIndices(tree, copy);
    // Cutting a range of the root's fields (as a script host's fields are cut) sums sizes again.
    TypeTree cut;
    cut.AppendChildrenRange(tree.Root(), 0, GetTypeChildrenCount(tree.Root()), true);

    // The blob written back reads back.
    dynamic_array<uint8_t> blob(kMemTempAlloc);
    tree.BlobWrite(blob, swap);
    const uint8_t* again = blob.begin();
    TypeTree reread;
    if (!reread.BlobRead(again, blob.end(), 17, swap))
        __builtin_trap();
    return 0;
}
