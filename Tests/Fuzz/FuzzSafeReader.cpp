// The safe (type-tree) reader over a class's stored form: the input carries the stored layout (a
// type tree in the blob form) and the stored bytes, read into a record with fields of every shape
// (aligned values, a string, arrays of values and of records, a map, a set, typeless data), with
// renames and type conversions. The first byte picks the byte order and the field order asked for.
#include <map>
#include <set>
#include <vector>

#include "Runtime/Persistence/SerializedFile.h"
#include "Runtime/Persistence/Transfer/Tests/SafeReadTestSupport.h"
#include "Runtime/Persistence/Transfer/TransferNameConversions.h"
#include "Tests/Fuzz/FuzzRecord.h"

namespace
{
// The element type of Record's items. Its type string matches OldItem's, so a stored array of
// either can be read into this one.
struct Item
{
    core::string name;
    int32_t weight = 0;
    static const char* GetTypeString() { return "Item"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(name, "name");
        transfer.Transfer(weight, "weight");
    }
};

struct Record
{
    bool flag = false;
    uint8_t small = 0;
    int32_t count = 0;
    double ratio = 0;
    core::string title;
    std::vector<int16_t> shorts;
    std::vector<Item> items;
    std::map<int32_t, core::string> table;
    std::set<uint32_t> keys;
    std::vector<uint8_t> blob;
    std::vector<std::vector<float>> nested;
    int64_t last = 0;
    // Set by the harness and not transferred itself, so it never appears in a layout or in the
    // stored bytes.
    bool reverse = false; // asks for the fields in the opposite order

    static const char* GetTypeString() { return "Record"; }
    // Transfers a single field by its index, which lets Transfer walk the same list in either
    // direction. An added field needs its own case and a higher bound in Transfer, in both the
    // loop and the mirrored index.
    template<class TransferFunction>
    void TransferField(TransferFunction& transfer, int which)
    {
        switch (which)
        {
        case 0:
            transfer.Transfer(flag, "flag");
            break;
        case 1:
            transfer.Transfer(small, "small");
            // In the forward order flag and small fill bytes 0 and 1, and the alignment moves
            // count to offset 4.
            transfer.Align();
            break;
        case 2:
            transfer.Transfer(count, "count");
            break;
        case 3:
            transfer.Transfer(ratio, "ratio");
            break;
        case 4:
            transfer.Transfer(title, "title");
            break;
        case 5:
            transfer.Transfer(shorts, "shorts");
            break;
        case 6:
            transfer.Transfer(items, "items");
            break;
        case 7:
            transfer.Transfer(table, "table");
            break;
        case 8:
            transfer.Transfer(keys, "keys");
            break;
        case 9:
        {
            // A writer stores the size given here, 7 for the sample. A reader overwrites length
            // with the stored one, so the resize has to come before data() is taken: it makes room
            // for the bytes and may move the buffer.
            uint32_t length = uint32_t(blob.size());
            transfer.TransferTypeless(&length, "blob");
            blob.resize(length);
            transfer.TransferTypelessData(length, blob.data());
            break;
        }
        case 10:
            transfer.Transfer(nested, "nested");
            break;
        case 11:
            transfer.Transfer(last, "last");
            break;
        }
    }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        // With reverse set, step 0 asks for field 11 (last) and step 11 for field 0 (flag). The
        // seeds are written with reverse off, so the reader then has to find fields by name
        // instead of by position.
        for (int i = 0; i < 12; ++i)
            TransferField(transfer, reverse ? 11 - i : i);
    }
};

// An older layout: count was 16 bits under another name, ratio a float, items held a short name.
struct OldItem
{
    core::string name;
    static const char* GetTypeString() { return "Item"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(name, "name");
    }
};
// Calls itself Record so that its layout is taken for an earlier Record. It also stores keys as an
// array of signed values, unsorted, where Record asks for a set of unsigned ones, and it lacks
// most of the other fields.
struct OldRecord
{
    int16_t oldCount = -5;
    float ratio = 0.5f;
    std::vector<OldItem> items = {{"x"}, {"yy"}};
    std::vector<int32_t> keys = {3, 1};
    static const char* GetTypeString() { return "Record"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(oldCount, "m_OldCount");
        transfer.Transfer(ratio, "ratio");
        transfer.Transfer(items, "items");
        transfer.Transfer(keys, "keys");
    }
};

// Created once in the initializer and handed to every read; it lets the stored m_OldCount answer a
// request for count.
AllowNameConversions* s_Renames = nullptr;

// Values chosen to show a wrong width, sign or length: 70000 does not fit 16 bits, last does not
// fit 32, and an item name and an inner array are empty between or after filled ones.
Record Sample()
{
    Record r;
    r.flag = true;
    r.small = 7;
    r.count = -123456;
    r.ratio = 0.25;
    r.title = "seven";
    r.shorts = {1, -2, 300};
    r.items = {{"a", 1}, {"longer name", 2}, {"", 3}};
    r.table = {{4, "four"}, {-1, "minus one"}};
    r.keys = {9, 1, 70000};
    r.blob = {1, 2, 3, 4, 5, 6, 7};
    r.nested = {{1.0f}, {}, {2.0f, 3.0f}};
    r.last = -0x1234567890LL;
    return r;
}

// Writes the selector, the layout and then the record's bytes, in the order the harness takes them
// apart. Selector 0 is plain, 1 has the record's bytes swapped, and 2 differs from 0 in the first
// byte alone, asking for the fields in reverse.
template<class T>
void WriteSeedsOf(const std::string& folder, const std::string& name, T& stored)
{
    const TypeTree tree = StoredLayoutOf(stored);
    for (uint8_t selector : {0, 1, 2})
    {
        fuzz::Bytes seed{selector};
        fuzz::Append(seed, fuzz::StoredLayout(tree));
        fuzz::Append(seed, (selector & 1) != 0 ? WriteStreamed<true>(stored) : WriteStreamed<false>(stored));
        fuzz::WriteSeed(folder, name + std::to_string(selector), seed);
    }
}

void WriteSeeds(const std::string& folder)
{
    Record record = Sample();
    WriteSeedsOf(folder, "record", record);
    // Every container is empty here, so the stored arrays consist of their zero lengths.
    Record empty;
    WriteSeedsOf(folder, "empty", empty);
    OldRecord old;
    WriteSeedsOf(folder, "old", old);
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    fuzz::HandleSeedWriting(*argc, *argv, &WriteSeeds);
    fuzz::StartRuntime();
    s_Renames = new AllowNameConversions(true);
    // The rename has to be registered before the first input runs, because the old seeds depend on
    // it to reach count.
    RegisterAllowNameConversion(*s_Renames, "Record", "m_OldCount", "count");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::Input input(data, size);
    const uint8_t selector = input.Byte();
    TypeTree tree;
    const uint8_t* cursor = input.Cursor();
    // The read moves cursor past the layout. Handing it back to the input makes Rest() begin at
    // the record's first byte; a layout that does not read ends the run before any record is
    // touched.
    if (!ReadTypeTree(tree, cursor, input.End(), int(kSerializedFileCurrentVersion), false))
        return 0;
    input.SetCursor(cursor);
    BlockedBytes bytes(input.Rest(), 16);
    Record record;
    record.reverse = (selector & 2) != 0;
    SafeBinaryRead reader;
    // The two low bits are independent: selector 3 reads swapped bytes and asks for the fields in
    // reverse.
    const TransferInstructionFlags flags = (selector & 1) != 0 ? kTransferSwapEndian : kNoTransferInstructionFlags;
    SafeReadInto(record, bytes, tree, flags, reader, s_Renames);
    return 0;
}
