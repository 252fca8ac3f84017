/*
 * Writes records with known values to bytes, describes their layout as a TypeTree, and reads them
 * back with SafeBinaryRead into the same class or one that differs in order, names or types. The
 * checks compare field values, the captured log and the reader's counters for full searches and
 * replayed fields. Most tests go through a fixture that holds tree, bytes and reader together, so
 * one reader can serve several reads. The later tests depend on that: a second read over a layout
 * records a plan and following reads replay it, within one reader or from one reader to the next
 * on the same thread.
 */
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "Runtime/Persistence/Transfer/Tests/SafeReadTestSupport.h"
#include "Tests/Support/AddressSpaceCeiling.h"
#include "Tests/Support/LogCapture.h"

namespace
{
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
    bool operator==(const Item& o) const { return name == o.name && weight == o.weight; }
};

// Fields of every shape: basic values with alignment, a string, fixed and variable element
// arrays, nested records, a map, a set and typeless data.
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
    int64_t last = 0;
    bool reverse = false; // asks for the fields in the opposite order

    static const char* GetTypeString() { return "Record"; }
    // One field per call, so that Transfer can walk the same eleven fields forwards or backwards
    // without a second list to keep in step.
    template<class TransferFunction>
    void TransferField(TransferFunction& transfer, int which)
    {
        switch (which)
        {
            case 0: transfer.Transfer(flag, "flag"); break;
            // flag and small take two bytes, and the alignment adds two more, so count starts at
            // byte 4. OffsetOfItemsCount relies on this.
            case 1: transfer.Transfer(small, "small"); transfer.Align(); break;
            case 2: transfer.Transfer(count, "count"); break;
            case 3: transfer.Transfer(ratio, "ratio"); break;
            case 4: transfer.Transfer(title, "title"); break;
            case 5: transfer.Transfer(shorts, "shorts"); break;
            case 6: transfer.Transfer(items, "items"); break;
            case 7: transfer.Transfer(table, "table"); break;
            case 8: transfer.Transfer(keys, "keys"); break;
            case 9:
            {
                // Goes in as the current length for a write and comes back as the stored length
                // for a read. The resize must come before data() is taken, since it can move the
                // buffer and has to make room for the incoming bytes.
                uint32_t size = uint32_t(blob.size());
                transfer.TransferTypeless(&size, "blob");
                blob.resize(size);
                transfer.TransferTypelessData(size, blob.data());
                break;
            }
            case 10: transfer.Transfer(last, "last"); break;
        }
    }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        // Backwards, i = 0 asks for field 10 (last) and i = 10 for field 0 (flag). A new field
        // needs both this bound and the 10 changed.
        for (int i = 0; i < 11; ++i)
            TransferField(transfer, reverse ? 10 - i : i);
    }
    bool operator==(const Record& o) const
    {
        // The flag reverse is left out, so a target read backwards can still equal its source.
        // Comparing ratio exactly works because 0.25 has an exact binary form.
        return flag == o.flag && small == o.small && count == o.count && ratio == o.ratio && title == o.title
               && shorts == o.shorts && items == o.items && table == o.table && keys == o.keys && blob == o.blob
               && last == o.last;
    }
};

Record MakeRecord()
{
    Record r;
    r.flag = true;
    r.small = 7;
    r.count = -123456;
    r.ratio = 0.25;
    r.title = "seven";
    r.shorts = {1, -2, 300};
    // Names of 1, 11 and 0 characters give each element a different stored size, so no element can
    // be found by multiplying an index.
    r.items = {{"a", 1}, {"longer name", 2}, {"", 3}};
    r.table = {{4, "four"}, {-1, "minus one"}};
    r.keys = {9, 1, 70000};
    // Seven bytes, not a multiple of four, so the field stored after the blob depends on how its
    // end is handled.
    r.blob = {1, 2, 3, 4, 5, 6, 7};
    // Needs more than 32 bits and is negative, so a truncated or wrongly extended read shows up.
    r.last = -0x1234567890LL;
    return r;
}

// Tree and bytes are members because the tests look at them after the read, for example to compare
// the consumed size with the length written.
struct SafeRead : LogCaptureTest
{
    template<bool kSwap, class Stored, class Target>
    size_t Run(Stored& stored, Target& target, TransferInstructionFlags flags = kNoTransferInstructionFlags,
               AllowNameConversions* renames = nullptr)
    {
        // Assigned into the same member each time, so repeated runs present their layouts to the
        // reader at one address. kSwap changes only how the bytes are written; the caller must
        // pass kTransferSwapEndian along with it for the reader to swap them back.
        m_Tree = StoredLayoutOf(stored);
        m_Bytes = std::make_unique<BlockedBytes>(WriteStreamed<kSwap>(stored), 16);
        return SafeReadInto(target, *m_Bytes, m_Tree, flags, m_Reader, renames);
    }
    TypeTree m_Tree;
    std::unique_ptr<BlockedBytes> m_Bytes;
    // Shared by every Run in a test, so what it keeps from one read can affect the next. Declared
    // last, it is destroyed before the bytes and the tree.
    SafeBinaryRead m_Reader;
};

TEST_F(SafeRead, StoredOrderNeedsNoFullSearchAndReversedOrderReadsTheSameValues)
{
    Record stored = MakeRecord();
    Record inOrder;
    const size_t consumed = Run<false>(stored, inOrder);
    EXPECT_EQ(inOrder, stored);
    // Asking in stored order must find each field from the position of the one before it.
    EXPECT_EQ(m_Reader.GetFullSearchCount(), 0);
    EXPECT_LE(consumed, m_Bytes->Length());

    Record reversed;
    reversed.reverse = true;
    Run<false>(stored, reversed);
    EXPECT_EQ(reversed, stored);
    // Backwards, each wanted field lies before the last one found, so looking ahead is not enough.
    // The count shows that this path really ran and that the equal values did not come from the
    // easy order.
    EXPECT_GT(m_Reader.GetFullSearchCount(), 0);
    EXPECT_EQ(m_Log.Count(), 0u) << m_Log.Text();
}

TEST_F(SafeRead, SwappedBytesGiveTheSameValues)
{
    Record stored = MakeRecord();
    Record target;
    Run<true>(stored, target, kTransferSwapEndian);
    EXPECT_EQ(target, stored);
    EXPECT_EQ(m_Log.Count(), 0u) << m_Log.Text();
}

// The stored layout has a field the class no longer reads, lacks one it now reads, and has one
// whose type changed without a converter.
struct OldLayout
{
    // Shares the type string "Layout" with NewLayout, so the root matches and only the fields
    // differ.
    int32_t first = 0;
    std::vector<core::string> dropped;
    core::string changed;
    float tail = 0;
    static const char* GetTypeString() { return "Layout"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(first, "first");
        transfer.Transfer(dropped, "dropped");
        transfer.Transfer(changed, "changed");
        transfer.Transfer(tail, "tail");
    }
};
struct NewLayout
{
    int32_t first = 0;
    int32_t added = 55;
    int32_t changed = 66;
    float tail = 0;
    // Both flags start as the opposite of what the test expects, so a LastFieldWasRead that always
    // gave one answer would fail one of the checks.
    bool addedWasRead = true;
    bool tailWasRead = false;
    static const char* GetTypeString() { return "Layout"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(first, "first");
        transfer.Transfer(added, "added");
        addedWasRead = transfer.LastFieldWasRead();
        transfer.Transfer(changed, "changed");
        transfer.Transfer(tail, "tail");
        tailWasRead = transfer.LastFieldWasRead();
    }
};

TEST_F(SafeRead, MissingFieldsKeepTheirValuesAndUnreadOrUnconvertibleFieldsArePassedOver)
{
    OldLayout stored;
    stored.first = 11;
    stored.dropped = {"x", "yy", "zzz"};
    stored.changed = "not a number";
    stored.tail = 2.5f;
    NewLayout target;
    Run<false>(stored, target);
    EXPECT_EQ(target.first, 11);
    EXPECT_EQ(target.added, 55);
    EXPECT_FALSE(target.addedWasRead);
    // The stored string has no conversion to an int32_t, so the target keeps its 66.
    EXPECT_EQ(target.changed, 66);
    // tail lies behind a list of strings and a string, both of variable length. Getting 2.5 means
    // the reader measured both correctly while passing over them.
    EXPECT_EQ(target.tail, 2.5f);
    EXPECT_TRUE(target.tailWasRead);
    EXPECT_EQ(m_Log.Count(), 0u) << m_Log.Text();
}

struct Versioned
{
    // Set by the test and not transferred itself. It reaches the reader or the layout only through
    // SetVersion.
    int version = 1;
    int32_t value = 0;
    bool isOld2 = false, isCurrent = false, smallerOrEqual2 = false;
    static const char* GetTypeString() { return "Versioned"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        // Comes before the queries because IsCurrentVersion depends on it: over a stored version
        // of 2, a target that sets 3 is not current and one that sets 2 is.
        transfer.SetVersion(version);
        isOld2 = transfer.IsOldVersion(2);
        isCurrent = transfer.IsCurrentVersion();
        smallerOrEqual2 = transfer.IsVersionSmallerOrEqual(2);
        transfer.Transfer(value, "value");
    }
};

TEST_F(SafeRead, ClassVersionsAreComparedWithTheStoredNode)
{
    Versioned stored;
    stored.version = 2;
    stored.value = 9;
    Versioned target;
    target.version = 3;
    Run<false>(stored, target);
    // The stored node carries 2 while the target declares 3, so the answers to "is it 2" and "is
    // it at most 2" come from the stored side.
    EXPECT_TRUE(target.isOld2);
    EXPECT_FALSE(target.isCurrent);
    EXPECT_TRUE(target.smallerOrEqual2);
    EXPECT_EQ(target.value, 9);

    Versioned same;
    same.version = 2;
    Run<false>(stored, same);
    EXPECT_TRUE(same.isCurrent);
}

TEST_F(SafeRead, RootNameMismatchIsReportedAndReadingGoesOn)
{
    Versioned stored;
    stored.value = 4;
    m_Tree = StoredLayoutOf(stored);
    // The tree is built here by hand, since Run would rebuild it and lose the changed root name.
    m_Tree.AssignNameString(m_Tree.Root(), "Other");
    BlockedBytes bytes(WriteStreamed<false>(stored));
    Versioned target;
    SafeReadInto(target, bytes, m_Tree, kNoTransferInstructionFlags, m_Reader);
    EXPECT_EQ(target.value, 4);
    // An ASSERT, because the next line indexes the first log entry and must not run on an empty
    // log.
    ASSERT_EQ(m_Log.Count(), 1u);
    // rfind with position 0 can only match at the start, so a result of 0 means the message begins
    // with this text.
    EXPECT_EQ(m_Log.Lines()[0].text.rfind("name != m_OldBaseType.Name ()", 0), 0u);
}

// Where each stored count sits in the bytes of a Record.
size_t OffsetOfItemsCount(const Record& r)
{
    // flag, small, pad, count, ratio, title (count + chars, aligned), shorts (count + elements, aligned)
    size_t at = 4 + 4 + 8;
    // Adding 3 and clearing the low two bits rounds up to a multiple of four. For MakeRecord,
    // "seven" takes 4 + 8 bytes and three shorts take 4 + 8, so the items count sits at 16 + 12 +
    // 12 = 40.
    at += 4 + ((r.title.size() + 3) & ~size_t(3));
    at += 4 + ((r.shorts.size() * 2 + 3) & ~size_t(3));
    return at;
}

TEST_F(SafeRead, NegativeOrAbsurdStoredCountsEmptyTheContainerWithOneMessage)
{
    // The lowest int32_t is written as a subtraction because 2147483648 does not fit an int
    // literal. The last value is positive but far larger than the bytes could hold, so a test for
    // negative counts alone would miss it.
    const int32_t badCounts[] = {-1, -2147483647 - 1, 0x7FFFFFF0};
    for (int32_t bad : badCounts)
    {
        SCOPED_TRACE(bad);
        // A capture per bad count, so that each message count starts again from zero.
        LogCapture log;
        Record stored = MakeRecord();
        TypeTree tree = StoredLayoutOf(stored);
        std::vector<uint8_t> raw = WriteStreamed<false>(stored);
        memcpy(raw.data() + OffsetOfItemsCount(stored), &bad, 4);
        BlockedBytes bytes(raw);

        Record target;
        // Starts with an item, so an empty list afterwards proves that the refused count cleared
        // it and did not just leave it alone.
        target.items = {{"kept?", 1}};
        SafeReadInto(target, bytes, tree, kNoTransferInstructionFlags, m_Reader);
        EXPECT_TRUE(target.items.empty());
        // count is stored ahead of the damage and must still arrive.
        EXPECT_EQ(target.count, stored.count);
        // The fields after the refused count were read from just after it, out of the items' bytes:
        // the read stops at the damage, and what follows reads as nothing.
        EXPECT_TRUE(target.table.empty());
        EXPECT_TRUE(target.keys.empty());
        EXPECT_TRUE(target.blob.empty());
        EXPECT_EQ(target.last, 0);
        EXPECT_TRUE(m_Reader.GetCachedReader().HasOutOfBoundsError());
        EXPECT_EQ(log.Count(), 1u) << log.Text();
        EXPECT_NE(log.Text().find("is corrupted! Remove it and launch tavlo again!\n[Invalid element count!]"),
                  std::string::npos);

        // The same count walked over, on the way to a later field, is caught too.
        LogCapture walkLog;
        // Asking for last first makes the reader cross the items to locate it. Several more fields
        // behind the items are asked for after that, yet the whole read may report the bad count
        // only once.
        Record reversed;
        reversed.reverse = true;
        SafeReadInto(reversed, bytes, tree, kNoTransferInstructionFlags, m_Reader);
        EXPECT_EQ(walkLog.Count(), 1u) << walkLog.Text();
    }
}

namespace
{
// A stored tree built node by node, in pre-order: (depth, name, type, byte size, array flag).
struct StoredNode
{
    int depth;
    const char* name;
    const char* type;
    int32_t byteSize;
    uint8_t isArray;
};
TypeTree TreeFrom(std::initializer_list<StoredNode> nodes)
{
    TypeTree tree;
    std::vector<TypeTreeIterator> open;
    for (const StoredNode& n : nodes)
    {
        TypeTreeIterator it = tree.Root();
        if (n.depth > 0)
        {
            // open holds the path from the root to the node added last. Cutting it to the new
            // node's depth leaves the parent at the back: a depth 1 node after another depth 1
            // node cuts the path to the root alone. The list must start with its one depth 0 node
            // and go down at most one level at a time, or the resize would fill the gap with
            // iterators that point at no node.
            open.resize(size_t(n.depth));
            it = tree.AddChild(open.back());
        }
        tree.AssignNameString(it, n.name);
        tree.AssignTypeString(it, n.type);
        tree.NodeOf(it).m_ByteSize = n.byteSize;
        tree.NodeOf(it).m_IsArray = n.isArray;
        open.push_back(it);
    }
    return tree;
}

struct SizedPair
{
    // The fields carry the same names as the children of the "pair" node, which the test flags as
    // an array. The class asks for them as ordinary fields.
    int32_t size = 0;
    int32_t second = 0;
    static const char* GetTypeString() { return "SizedPair"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(size, "size");
        transfer.Transfer(second, "second");
    }
};
struct PairHolder
{
    SizedPair pair;
    static const char* GetTypeString() { return "PairHolder"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(pair, "pair");
    }
};

struct ListHolder
{
    int32_t pad = 0;
    std::vector<uint8_t> list;
    static const char* GetTypeString() { return "ListHolder"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(pad, "pad");
        transfer.Transfer(list, "list");
    }
};
} // namespace

TEST_F(SafeRead, AStoredArrayReadAsAStructReadsItsChildrenAsFields)
{
    // A field the class reads as a struct, stored as an array node, positioned its second child
    // through an array cursor that was never opened: a null pointer.
    const TypeTree tree = TreeFrom({{0, "Base", "PairHolder", 8, 0},
                                    {1, "pair", "SizedPair", 8, 1},
                                    {2, "size", "int", 4, 0},
                                    {2, "second", "int", 4, 0}});
    std::vector<uint8_t> raw(8);
    // Two different values, so reading the same position twice cannot pass.
    const int32_t values[2] = {7, 9};
    memcpy(raw.data(), values, 8);
    BlockedBytes bytes(raw);
    PairHolder target;
    SafeReadInto(target, bytes, tree, kNoTransferInstructionFlags, m_Reader);
    EXPECT_EQ(7, target.pair.size);
    EXPECT_EQ(9, target.pair.second);
    EXPECT_EQ(0u, m_Log.Count()) << m_Log.Text();
}

TEST_F(SafeRead, AStoredCountIsBoundedByTheBytesLeftWhereTheReaderReallyStands)
{
    // The bound was measured from a position built from stored node sizes: a size of -2e9 before
    // the array, made up inside it, let 100 million elements claim a 12-byte object.
    const TypeTree tree = TreeFrom({{0, "Base", "ListHolder", -1, 0},
                                    {1, "pad", "int", -2000000000, 0},
                                    {1, "list", "vector", -1, 0},
                                    {2, "Array", "Array", -1, 1},
                                    {3, "junk", "int", 2000000004, 0},
                                    {3, "size", "int", 4, 0},
                                    {3, "data", "UInt8", 1, 0}});
    // The made-up sizes cancel out: -2000000000 for pad plus 2000000004 for junk is 4, the place
    // where the count really is. After the count only four bytes are left, so 100000000 and 5 must
    // both be refused while 1 fits.
    const struct
    {
        int32_t count;
        size_t expected;
    } cases[] = {{100000000, 0}, {5, 0}, {1, 1}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.count);
        // Bytes 0 to 3 are pad, 4 to 7 the count, and 8 to 11 hold 10, 11, 12 and 13.
        std::vector<uint8_t> raw(12, 0);
        memcpy(raw.data() + 4, &c.count, 4);
        for (uint8_t i = 0; i < 4; ++i)
            raw[8 + i] = uint8_t(10 + i);
        BlockedBytes bytes(raw);
        // Nothing may be sized from the count before it is checked: a child under a ceiling.
        EXPECT_EQ(0, RunUnderAddressSpaceCeiling(size_t(64) << 20, [&] {
            // A list of 100 million one-byte elements needs about 95 MiB, more than the 64 MiB
            // limit (64 << 20), so allocating before checking fails here. The outcome travels back
            // as the return value, 0 for the expected size.
            SafeBinaryRead reader;
            ListHolder copy;
            SafeReadInto(copy, bytes, tree, kNoTransferInstructionFlags, reader);
            return copy.list.size() == c.expected ? 0 : 1;
        }));
        LogCapture log;
        ListHolder target;
        // The old element must go in every case: a refused count leaves the list empty, and a
        // count of 1 replaces the 1 with the stored 10.
        target.list = {1};
        SafeReadInto(target, bytes, tree, kNoTransferInstructionFlags, m_Reader);
        EXPECT_EQ(c.expected, target.list.size());
        if (c.expected == 0)
        {
            EXPECT_EQ(1u, log.Count()) << log.Text();
            EXPECT_NE(log.Text().find("[Invalid element count!]"), std::string::npos) << log.Text();
        }
        else
        {
            EXPECT_EQ(0u, log.Count()) << log.Text();
            EXPECT_EQ((std::vector<uint8_t>{10}), target.list);
        }
    }
}

// Items whose fields are asked for in the opposite of the stored order.
struct ReversedItem
{
    // weight lies behind a string of varying length, so asking for it first forces the reader to
    // measure name, and then to go back for it, in each element.
    core::string name;
    int32_t weight = 0;
    static const char* GetTypeString() { return "Item"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(weight, "weight");
        transfer.Transfer(name, "name");
    }
};
struct ReversedItems
{
    // Stored behind the items but asked for first, so the reader passes over the whole list and
    // then returns to it.
    int64_t last = 0;
    std::vector<ReversedItem> items;
    static const char* GetTypeString() { return "Record"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(last, "last");
        transfer.Transfer(items, "items");
    }
};

TEST_F(SafeRead, VariableSizeElementsWithFieldsOutOfStoredOrder)
{
    // With their padded names the three items take 12, 20 and 8 bytes. A position carried over
    // from one element to the next would therefore land on the wrong bytes.
    Record stored = MakeRecord();
    ReversedItems target;
    Run<false>(stored, target);
    EXPECT_EQ(target.last, stored.last);
    ASSERT_EQ(target.items.size(), stored.items.size());
    for (size_t i = 0; i < stored.items.size(); ++i)
    {
        EXPECT_EQ(target.items[i].name, stored.items[i].name) << i;
        EXPECT_EQ(target.items[i].weight, stored.items[i].weight) << i;
    }
    EXPECT_EQ(m_Log.Count(), 0u) << m_Log.Text();
}
} // namespace

namespace
{
// The stored side. Its type string equals that of CurrentNumbers, and it is also the type under
// which a rename must be registered to apply.
struct StoredNumbers
{
    int32_t amount = 0;
    int16_t small = 0;
    int32_t formerName = 0;
    static const char* GetTypeString() { return "RenamedRecord"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(amount, "amount");
        transfer.Transfer(small, "small");
        transfer.Align();
        transfer.Transfer(formerName, "formerName");
    }
};
struct CurrentNumbers
{
    // amount changes from int32_t to float and small from int16_t to int64_t, so both values need
    // converting and not just copying.
    float amount = 0;
    int64_t small = 0;
    // Neither 0 nor the stored 99, so a field that was not found can be told from one that was
    // read.
    int32_t currentName = -1;
    static const char* GetTypeString() { return "RenamedRecord"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(currentName, "currentName");
        transfer.Transfer(amount, "amount");
        transfer.Transfer(small, "small");
    }
};

TEST_F(SafeRead, ChangedTypesAreConvertedAndRenamedFieldsFoundUnderTheirEnclosingType)
{
    // The values are small enough for every type involved: 7 is exact as a float, and -3 checks
    // that the sign survives widening from 16 to 64 bits.
    StoredNumbers stored;
    stored.amount = 7;
    stored.small = -3;
    stored.formerName = 99;
    for (bool swap : {false, true})
    {
        SCOPED_TRACE(swap);
        AllowNameConversions* renames = CreateAllowNameConversions();
        // The arguments are the enclosing type, the stored name and the name the class now uses.
        RegisterAllowNameConversion(*renames, "SomeOtherType", "formerName", "currentName");
        CurrentNumbers target;
        if (swap)
            Run<true>(stored, target, kTransferSwapEndian, renames);
        else
            Run<false>(stored, target, kNoTransferInstructionFlags, renames);
        EXPECT_EQ(target.amount, 7.0f);
        EXPECT_EQ(target.small, -3);
        // Registered under another type: not a former name here.
        EXPECT_EQ(target.currentName, -1);

        // Added to the same table, next to the entry that did not apply. The reader has just
        // missed currentName over an equal layout, so finding 99 now also shows that the earlier
        // miss is not held against the new table.
        RegisterAllowNameConversion(*renames, "RenamedRecord", "formerName", "currentName");
        CurrentNumbers renamed;
        if (swap)
            Run<true>(stored, renamed, kTransferSwapEndian, renames);
        else
            Run<false>(stored, renamed, kNoTransferInstructionFlags, renames);
        EXPECT_EQ(renamed.currentName, 99);
        EXPECT_EQ(renamed.amount, 7.0f);
        // The checks above are EXPECTs, which do not leave the function, so the table is freed
        // even when one of them fails.
        DestroyAllowNameConversions(renames);
    }
    EXPECT_EQ(m_Log.Count(), 0u) << m_Log.Text();
}
} // namespace

namespace
{
// Three floats, always 12 bytes, so the reader can step over the record without measuring its
// content.
struct Fixed3
{
    float x = 0, y = 0, z = 0;
    static const char* GetTypeString() { return "Fixed3"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(x, "x");
        transfer.Transfer(y, "y");
        transfer.Transfer(z, "z");
    }
};
// Written, a takes bytes 0 to 3, v 4 to 15, b byte 16 with padding up to 20, and s 20 and 21. No
// alignment follows s, so c starts at 22, off a four-byte boundary, and d, e and f follow at 26,
// 30 and 34.
struct PlainStored
{
    int32_t a = 0;
    Fixed3 v;
    bool b = false;
    int16_t s = 0;
    int32_t c = 0;
    float d = 0;
    int32_t e = 0;
    int32_t f = 0;
    static const char* GetTypeString() { return "Plain"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(a, "a");
        transfer.Transfer(v, "v");
        transfer.Transfer(b, "b");
        transfer.Align();
        transfer.Transfer(s, "s");
        transfer.Transfer(c, "c");
        transfer.Transfer(d, "d");
        transfer.Transfer(e, "e");
        transfer.Transfer(f, "f");
    }
};
// Stored order, but: a fixed record and an aligned field to step over, a field asked twice, one
// passed over, one the stored layout lacks, and a changed type at the end.
struct PlainTarget
{
    int32_t a = 0;
    float vx = 0;
    bool b = false;
    int16_t s = 0;
    int32_t c = 0, cAgain = 0;
    int32_t e = 0;
    int32_t missing = 77;
    // Start as the opposite of the expected results, so a flag that is never set fails the test.
    bool missingWasRead = true, eWasRead = false;
    float f = 0;
    static const char* GetTypeString() { return "Plain"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(a, "a");
        // A local copy is enough: the field is read to see that the position after it is right,
        // and only x is kept for the check.
        Fixed3 v;
        transfer.Transfer(v, "v");
        vx = v.x;
        transfer.Transfer(b, "b");
        transfer.Align();
        transfer.Transfer(s, "s");
        transfer.Transfer(c, "c");
        // Asks for the field just read. The reader must return to it and not move on to d, so both
        // members get 123456.
        transfer.Transfer(cAgain, "c");
        transfer.Transfer(e, "e");
        eWasRead = transfer.LastFieldWasRead();
        // A failed search must not lose the reader's place: f, asked for next, has to be found
        // behind it.
        transfer.Transfer(missing, "missing");
        missingWasRead = transfer.LastFieldWasRead();
        // Stored as an int32_t, so -17 is converted and arrives as -17.0.
        transfer.Transfer(f, "f");
    }
};

TEST_F(SafeRead, BasicFieldsNearStoredOrderLandOnTheirOwnBytes)
{
    PlainStored stored;
    stored.a = -5;
    stored.v = {1.5f, 2.5f, 3.5f};
    stored.b = true;
    stored.s = -300;
    stored.c = 123456;
    stored.d = 9.75f;
    stored.e = 42;
    stored.f = -17;
    for (bool swap : {false, true})
    {
        SCOPED_TRACE(swap);
        PlainTarget target;
        const size_t consumed = swap ? Run<true>(stored, target, kTransferSwapEndian) : Run<false>(stored, target);
        EXPECT_EQ(target.a, -5);
        EXPECT_EQ(target.vx, 1.5f);
        EXPECT_TRUE(target.b);
        EXPECT_EQ(target.s, -300);
        EXPECT_EQ(target.c, 123456);
        EXPECT_EQ(target.cAgain, 123456);
        EXPECT_EQ(target.e, 42);
        EXPECT_TRUE(target.eWasRead);
        EXPECT_EQ(target.missing, 77);
        EXPECT_FALSE(target.missingWasRead);
        EXPECT_EQ(target.f, -17.0f);
        // f is the last stored field, so once it is read nothing of the object is left over.
        EXPECT_EQ(consumed, m_Bytes->Length());
    }
    EXPECT_EQ(m_Log.Count(), 0u) << m_Log.Text();
}
} // namespace

namespace
{
struct Three
{
    int32_t a = 0, b = 0, c = 0;
    // Names as a caller may hand them: from a buffer it rewrites (same address, other text).
    char nameOfSecond[2] = {'b', 0};
    static const char* GetTypeString() { return "Three"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(a, "a");
        // Passes the buffer's address, which is the same for each read of one object even if the
        // text changes. A reader that compared only name pointers would miss the change.
        transfer.Transfer(b, nameOfSecond);
        transfer.Transfer(c, "c");
    }
};

// Three's layout with one more leading field.
struct FourFields
{
    // The defaults are the stored values. z's 99 makes it plain when a read is one field off.
    int32_t z = 99, a = 1, b = 2, c = 3;
    static const char* GetTypeString() { return "Three"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(z, "z");
        transfer.Transfer(a, "a");
        transfer.Transfer(b, "b");
        transfer.Transfer(c, "c");
    }
};

// Several objects of one stored layout, read one after another by one reader.
struct ReusedReader : LogCaptureTest
{
    void SetUp() override
    {
        // Each value names its object and field: 23 is c of object 2. The layouts of all four are
        // equal, so keeping the last tree serves every object.
        for (int32_t n = 0; n < 4; ++n)
        {
            Three object;
            object.a = 10 * n + 1;
            object.b = 10 * n + 2;
            object.c = 10 * n + 3;
            m_Tree = StoredLayoutOf(object);
            m_Bytes.push_back(std::make_unique<BlockedBytes>(WriteStreamed<false>(object)));
        }
    }
    // second replaces the one letter in the target's name buffer, so Read(1, 'c') asks for a, c
    // and c.
    Three Read(int n, char second = 'b')
    {
        Three target;
        target.nameOfSecond[0] = second;
        SafeReadInto(target, *m_Bytes[size_t(n)], m_Tree, kNoTransferInstructionFlags, m_Reader);
        return target;
    }
    TypeTree m_Tree;
    std::vector<std::unique_ptr<BlockedBytes>> m_Bytes;
    SafeBinaryRead m_Reader;
};

TEST_F(ReusedReader, ReplaysOnlyForTheLayoutAndNamesItWasRecordedWith)
{
    for (int n = 0; n < 4; ++n)
    {
        SCOPED_TRACE(n);
        // Distinct numbers per object show that a replay takes positions from the plan but values
        // from the bytes at hand.
        const Three got = Read(n);
        EXPECT_EQ(got.a, 10 * n + 1);
        EXPECT_EQ(got.b, 10 * n + 2);
        EXPECT_EQ(got.c, 10 * n + 3);
        // The second object records, the ones after replay.
        EXPECT_EQ(m_Reader.GetReplayedFieldCount(), n >= 2 ? 3u : 0u);
    }

    // The same buffer now names the third field: the second value stays, the third is read there.
    const Three renamed = Read(1, 'c');
    EXPECT_EQ(renamed.a, 11);
    EXPECT_EQ(renamed.b, 13);
    EXPECT_EQ(renamed.c, 13);

    // The same tree, at the same address, edited in place: the first two stored fields swap names.
    TypeTreeNode& first = m_Tree.GetNode(1);
    TypeTreeNode& second = m_Tree.GetNode(2);
    // Node 0 is the root, so these are the nodes for a and b. Only their names change places and
    // the bytes stay: the first four bytes of object 2, holding 21, now belong to b, and the next
    // four, holding 22, to a.
    std::swap(first.m_NameStrOffset, second.m_NameStrOffset);
    for (int n = 0; n < 3; ++n)
    {
        SCOPED_TRACE(n);
        const Three swapped = Read(2);
        EXPECT_EQ(swapped.a, 22);
        EXPECT_EQ(swapped.b, 21);
        EXPECT_EQ(swapped.c, 23);
    }
    // Recorded anew over the edited layout: only a follows the field found before it there.
    EXPECT_EQ(m_Reader.GetReplayedFieldCount(), 1u);

    // Another layout at the same address: one more leading field shifts every position.
    FourFields four;
    // Assigning to the member keeps the tree's address, so the address alone cannot tell the
    // layouts apart. Positions kept from the edited three-field layout would put z's 99 into b and
    // b's 2 into c.
    m_Tree = StoredLayoutOf(four);
    BlockedBytes bytes(WriteStreamed<false>(four));
    for (int n = 0; n < 3; ++n)
    {
        SCOPED_TRACE(n);
        Three target;
        SafeReadInto(target, bytes, m_Tree, kNoTransferInstructionFlags, m_Reader);
        EXPECT_EQ(target.a, 1);
        EXPECT_EQ(target.b, 2);
        EXPECT_EQ(target.c, 3);
    }
    EXPECT_EQ(m_Log.Count(), 0u) << m_Log.Text();
}

TEST_F(SafeRead, ReusedReaderStillReportsACorruptCountOnce)
{
    Record stored = MakeRecord();
    TypeTree tree = StoredLayoutOf(stored);
    std::vector<uint8_t> raw = WriteStreamed<false>(stored);
    BlockedBytes good(raw);
    const int32_t bad = -1;
    // Comes after good is built and before corrupt is, so only corrupt carries the bad count.
    memcpy(raw.data() + OffsetOfItemsCount(stored), &bad, 4);
    BlockedBytes corrupt(raw);
    // Three reads take the reader past recording and into replay, so the corrupt object meets a
    // reader that already holds a plan for its layout.
    for (int n = 0; n < 3; ++n)
    {
        Record target;
        SafeReadInto(target, good, tree, kNoTransferInstructionFlags, m_Reader);
        EXPECT_EQ(target, stored);
    }
    // Confirms that the replay really happened; without it the rest would only repeat the test of
    // a new reader.
    EXPECT_GT(m_Reader.GetReplayedFieldCount(), 0u);

    Record target;
    target.items = {{"kept?", 1}};
    SafeReadInto(target, corrupt, tree, kNoTransferInstructionFlags, m_Reader);
    EXPECT_TRUE(target.items.empty());
    EXPECT_EQ(target.count, stored.count);
    // title is stored ahead of the damaged count, so replay up to that point must still give the
    // right values.
    EXPECT_EQ(target.title, stored.title);
    EXPECT_TRUE(m_Reader.GetCachedReader().HasOutOfBoundsError());
    ASSERT_EQ(m_Log.Count(), 1u) << m_Log.Text();
    EXPECT_NE(m_Log.Text().find("[Invalid element count!]"), std::string::npos);

    // The next sound object reads cleanly again.
    Record after;
    SafeReadInto(after, good, tree, kNoTransferInstructionFlags, m_Reader);
    EXPECT_EQ(after, stored);
    // The error belongs to the corrupt object alone and has to be reset when the reader starts on
    // the next one.
    EXPECT_FALSE(m_Reader.GetCachedReader().HasOutOfBoundsError());
    // Still the one message from the corrupt object, as the log covers the whole test.
    EXPECT_EQ(m_Log.Count(), 1u) << m_Log.Text();
}
} // namespace

namespace
{
// Records holding a list of smaller records, ten deep: more open fields and arrays than a reader
// keeps room for in itself.
template<int kDepth>
struct Nest
{
    int32_t value = 0;
    std::vector<Nest<kDepth - 1>> inner;
    int32_t after = 0;
    static const char* GetTypeString() { return "Nest"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(value, "value");
        transfer.Transfer(inner, "inner");
        transfer.Transfer(after, "after");
    }
    // Children get 2 * seed and 2 * seed + 1, so from seed 1 each record has a number of its own:
    // 1, then 2 and 3, then 4 to 7, down to 1024 to 2047 at the bottom. Any two records mixed up
    // by the reader therefore compare unequal.
    void Fill(int32_t seed)
    {
        value = seed;
        after = -seed;
        inner.resize(2);
        inner[0].Fill(seed * 2);
        inner[1].Fill(seed * 2 + 1);
    }
    bool operator==(const Nest& o) const { return value == o.value && after == o.after && inner == o.inner; }
};
// Ends the recursion of the template, with no list and no trailing field. Without it the element
// type would go on to negative depths.
template<>
struct Nest<0>
{
    int32_t value = 0;
    static const char* GetTypeString() { return "Nest"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(value, "value");
    }
    void Fill(int32_t seed) { value = seed; }
    bool operator==(const Nest& o) const { return value == o.value; }
};

TEST_F(SafeRead, DeeplyNestedFieldsOutgrowTheReadersOwnRoom)
{
    Nest<10> stored;
    stored.Fill(1);
    // The same reader serves all three runs, so its grown storage is used again on later reads and
    // not only filled once.
    for (int n = 0; n < 3; ++n)
    {
        SCOPED_TRACE(n);
        Nest<10> target;
        Run<false>(stored, target);
        EXPECT_TRUE(target == stored);
    }
    EXPECT_EQ(m_Log.Count(), 0u) << m_Log.Text();
}
} // namespace

namespace
{
struct FlagThenNumbers
{
    bool flag = false;
    int32_t x = 0;
    int16_t y = 0;
    static const char* GetTypeString() { return "FlagThenNumbers"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(flag, "flag");
        // The padding depends on where flag lies: three bytes after position 0, two after 1, none
        // after 3. A recorded distance from flag to x therefore holds only for starts with the
        // same remainder by four.
        transfer.Align();
        transfer.Transfer(x, "x");
        transfer.Transfer(y, "y");
    }
    bool operator==(const FlagThenNumbers& o) const { return flag == o.flag && x == o.x && y == o.y; }
};

TEST_F(SafeRead, ReusedReaderPadsLikeAFreshOneWhereverTheObjectStarts)
{
    FlagThenNumbers layout;
    const TypeTree tree = StoredLayoutOf(layout);
    // No object is written here. Bytes that all differ make any shift visible, and the result of a
    // new reader serves as the reference. The furthest object, at 16 with 12 bytes, ends at 28 and
    // so fits.
    std::vector<uint8_t> raw(32);
    for (size_t i = 0; i < raw.size(); ++i)
        raw[i] = uint8_t(i * 7 + 1);
    BlockedBytes bytes(raw, 8);
    // At most ten bytes are used: 1 for flag, 3 of padding, 4 for x and 2 for y. The rest rounds
    // the size up to 12.
    const size_t objectSize = 12;
    auto read = [&](SafeBinaryRead& reader, size_t start)
    {
        FlagThenNumbers target;
        // The steps are spelled out because the start is chosen here: Init takes the tree and
        // range, InitRead the bytes, TransferRoot reads, and End closes the read before the same
        // reader is set up again.
        reader.Init(tree.Root(), int64_t(start), int64_t(objectSize), kNoTransferInstructionFlags)
            .InitRead(bytes.Cacher(), start, objectSize);
        reader.TransferRoot(target);
        reader.GetCachedReader().End();
        return target;
    };
    // Recorded and replayed at aligned starts, then replayed where the padding after flag differs.
    const size_t starts[] = {0, 4, 8, 1, 2, 3, 13, 16};
    for (size_t start : starts)
    {
        SCOPED_TRACE(start);
        // Made while m_Reader is alive, so it gets no plan from an earlier reader and works out
        // each position itself.
        SafeBinaryRead fresh;
        const FlagThenNumbers expected = read(fresh, start);
        EXPECT_TRUE(read(m_Reader, start) == expected);
        if (start != 0)
        {
            // The read at 4 is the second over this layout and records, so it replays nothing.
            // From 8 on all three fields are replayed, at uneven starts too, so the padding has to
            // be worked out again during replay.
            EXPECT_EQ(m_Reader.GetReplayedFieldCount(), start == 4 ? 0u : 3u);
        }
    }
    EXPECT_EQ(m_Log.Count(), 0u) << m_Log.Text();
}
} // namespace

namespace
{
// Three's shape (three 4-byte fields) with other names or types.
struct ThreePermuted
{
    // The type string is that of Three, so the root matches and only the order of the fields gives
    // the difference away.
    int32_t b = 0, c = 0, a = 0;
    static const char* GetTypeString() { return "Three"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(b, "b");
        transfer.Transfer(c, "c");
        transfer.Transfer(a, "a");
    }
};
struct ThreeRetyped
{
    // Four bytes like the int32_t it stands in for, so sizes and positions equal those of Three
    // and only the type differs.
    float a = 0;
    int32_t b = 0, c = 0;
    static const char* GetTypeString() { return "Three"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(a, "a");
        transfer.Transfer(b, "b");
        transfer.Transfer(c, "c");
    }
};

// Readers made one per object, as the serialized file makes them, hand their plan on.
struct ReaderPerObject : LogCaptureTest
{
    template<class Stored>
    void Store(Stored object)
    {
        // Replaces the content of the same tree object, so a plan cannot be matched by address
        // alone.
        m_Tree = StoredLayoutOf(object);
        m_Bytes = std::make_unique<BlockedBytes>(WriteStreamed<false>(object));
    }
    Three ReadFresh()
    {
        Three target;
        // Lives only for this call. It has to be gone before the next reader is made for a plan to
        // pass on, so the replay count is copied out before it is destroyed.
        SafeBinaryRead reader;
        SafeReadInto(target, *m_Bytes, m_Tree, kNoTransferInstructionFlags, reader);
        m_Replayed = reader.GetReplayedFieldCount();
        return target;
    }
    // What a reader holding no plan reads: one made while another reader of the thread is alive.
    Three ReadWithoutPlan()
    {
        // Must be made before reader and outlive it. In the other order, reader would be the one
        // to take up a plan left by an earlier read.
        SafeBinaryRead holder;
        SafeBinaryRead reader;
        Three target;
        SafeReadInto(target, *m_Bytes, m_Tree, kNoTransferInstructionFlags, reader);
        EXPECT_EQ(reader.GetReplayedFieldCount(), 0u);
        return target;
    }
    TypeTree m_Tree;
    std::unique_ptr<BlockedBytes> m_Bytes;
    size_t m_Replayed = 0;
};

bool Same(const Three& x, const Three& y)
{
    // Compares the values only; the name buffer is an input to the read and not part of the
    // result.
    return x.a == y.a && x.b == y.b && x.c == y.c;
}

TEST_F(ReaderPerObject, APlanIsReplayedOnlyOverTheLayoutItWasRecordedOver)
{
    Three three;
    three.a = 1;
    three.b = 2;
    three.c = 3;
    Store(three);
    for (int n = 0; n < 3; ++n)
    {
        const Three got = ReadFresh();
        EXPECT_TRUE(Same(got, three));
        // The second reader records, the third replays.
        EXPECT_EQ(m_Replayed, n == 2 ? 3u : 0u);
    }

    // The same tree object, now with the same node count and sizes but other names or types.
    ThreePermuted permuted;
    // In the bytes these lie as 20, 30, 10. Replaying Three's plan over them would give a = 20, b
    // = 30 and c = 10 where 10, 20 and 30 are right.
    permuted.b = 20;
    permuted.c = 30;
    permuted.a = 10;
    ThreeRetyped retyped;
    retyped.a = 1.5f;
    retyped.b = 25;
    retyped.c = 35;
    for (int variant = 0; variant < 2; ++variant)
    {
        SCOPED_TRACE(variant);
        if (variant == 0)
            Store(permuted);
        else
            Store(retyped);
        const Three expected = ReadWithoutPlan();
        // Checks the reference against a known number, so two reads that are wrong in the same way
        // cannot pass as equal.
        EXPECT_EQ(expected.b, variant == 0 ? 20 : 25);
        // The first pass meets a plan for the previous layout; the later ones cover recording and
        // replaying for the new one.
        for (int n = 0; n < 3; ++n)
        {
            SCOPED_TRACE(n);
            EXPECT_TRUE(Same(ReadFresh(), expected));
        }
    }
    EXPECT_EQ(m_Log.Count(), 0u) << m_Log.Text();
}
} // namespace

namespace
{
TEST_F(ReaderPerObject, ThreadsRecordAndReplayPlansOfTheirOwn)
{
    // Each thread reads its own layout (the same class, fields in another stored order) with a
    // reader per object: the plans of one thread never reach the readers of another.
    const int kThreads = 4;
    // One slot per thread, sized before any thread starts. The threads write to separate elements
    // and the vectors do not grow, so no lock is needed.
    std::vector<int> wrong(kThreads, 0);
    std::vector<size_t> replayed(kThreads, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
    {
        threads.emplace_back(
            [&, t]
            {
                // Holds the same values under the same names as three, in another stored order, so
                // both kinds of thread can compare their result with three.
                ThreePermuted permuted;
                permuted.a = 10 * t + 1;
                permuted.b = 10 * t + 2;
                permuted.c = 10 * t + 3;
                Three three;
                three.a = 10 * t + 1;
                three.b = 10 * t + 2;
                three.c = 10 * t + 3;
                const TypeTree tree = t % 2 == 0 ? StoredLayoutOf(three) : StoredLayoutOf(permuted);
                BlockedBytes bytes(t % 2 == 0 ? WriteStreamed<false>(three) : WriteStreamed<false>(permuted));
                for (int n = 0; n < 200; ++n)
                {
                    Three target;
                    // One reader per object, destroyed at the end of each pass, so a plan can only
                    // reach the next pass by being handed on within the thread.
                    SafeBinaryRead reader;
                    SafeReadInto(target, bytes, tree, kNoTransferInstructionFlags, reader);
                    if (!Same(target, three))
                        ++wrong[size_t(t)];
                    replayed[size_t(t)] += reader.GetReplayedFieldCount();
                }
            });
    }
    // The threads refer to the local vectors, so all of them must have finished before the counts
    // are read and before the function returns.
    for (std::thread& thread : threads)
        thread.join();
    for (int t = 0; t < kThreads; ++t)
    {
        SCOPED_TRACE(t);
        EXPECT_EQ(wrong[size_t(t)], 0);
        // In stored order every field of every object after the first two is replayed: no other
        // thread's plan ever took the place of this thread's.
        if (t % 2 == 0)
        {
            // 200 objects less the two read before replay starts, with three fields each, make
            // 594. The odd threads ask out of stored order, so only their values are checked.
            EXPECT_EQ(replayed[size_t(t)], 3u * 198u);
        }
    }
    EXPECT_EQ(m_Log.Count(), 0u) << m_Log.Text();
}
} // namespace
