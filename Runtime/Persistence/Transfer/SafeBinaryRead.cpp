/*
 * Reads an object out of bytes laid out by a stored type tree, which may differ from the class
 * being read. Fields are found by name among the stored children, and those passed over are
 * skipped by Walk, which works out their length from node sizes and array counts. Each field
 * entered pushes a frame holding its node and byte position, and open arrays also have a cursor
 * for the current element. Init must come before the first transfer, and the first BeginTransfer
 * opens the root. Readers of a thread can also share a plan, tied to an exact copy of the tree,
 * from one object to the next.
 */
#include "Runtime/Persistence/Transfer/SafeBinaryRead.h"

#include <cstring>
#include <type_traits>

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Objects/CommonStringTable.h"

namespace
{
// Byte equality of two texts, inline: names are short and compared for every field.
inline bool TextEqual(const char* a, const char* b)
{
    while (*a != 0 && *a == *b)
    {
        ++a;
        ++b;
    }
    // The loop stops at the first difference or at the end of a, so this holds only if both texts
    // ended together: "ab" against "abc" compares 0 with 'c'.
    return *a == *b;
}

// Names and type names: the same common string, or equal text.
inline bool NamesEqual(const char* a, const char* b)
{
    if (a == b)
        return true;
    if (a == nullptr || b == nullptr)
        return false;
    // The pointers differ but both lie in the common buffer, which counts as different text
    // without a character being read. This relies on the buffer holding each text once.
    if (Tavlo::CommonString::IsInBuffer(a) && Tavlo::CommonString::IsInBuffer(b))
        return false;
    return TextEqual(a, b);
}

// Inline views of the stored tree's flat node array, used on every field lookup.
inline const TypeTreeNode& NodeOf(const TypeTreeIterator& it)
{
    return it.GetTree()->Nodes()[it.GetPosition()];
}

inline const char* StringOf(const TypeTree& tree, uint32_t reference)
{
    if (reference & TypeTreeNode::kCommonStringBit)
    {
        const uint32_t offset = reference & ~TypeTreeNode::kCommonStringBit;
        // An offset outside its buffer gives null rather than a wild pointer, and NamesEqual takes
        // null as unequal to every real name.
        return offset < uint32_t(Tavlo::CommonString::BufferEnd - Tavlo::CommonString::BufferBegin)
                   ? Tavlo::CommonString::BufferBegin + offset
                   : nullptr;
    }
    const dynamic_array<char>& strings = tree.StringBuffer();
    return reference < strings.size() ? strings.data() + reference : nullptr;
}

inline const char* NameOf(const TypeTreeIterator& it)
{
    return StringOf(*it.GetTree(), NodeOf(it).m_NameStrOffset);
}

[[maybe_unused]] inline const char* TypeNameOf(const TypeTreeIterator& it)
{
    return StringOf(*it.GetTree(), NodeOf(it).m_TypeStrOffset);
}

inline TypeTreeIterator ChildrenOf(const TypeTreeIterator& it)
{
    const dynamic_array<TypeTreeNode>& nodes = it.GetTree()->Nodes();
    const size_t position = it.GetPosition();
    // Nodes lie in depth-first order, so a first child can only be the very next node, one level
    // deeper.
    if (position + 1 >= nodes.size() || nodes[position + 1].m_Depth != nodes[position].m_Depth + 1)
        return TypeTreeIterator();
    return TypeTreeIterator(it.GetTree(), position + 1);
}

inline TypeTreeIterator NextOf(const TypeTreeIterator& it)
{
    const dynamic_array<TypeTreeNode>& nodes = it.GetTree()->Nodes();
    const int depth = nodes[it.GetPosition()].m_Depth;
    for (size_t p = it.GetPosition() + 1; p < nodes.size(); ++p)
    {
        const int d = nodes[p].m_Depth;
        // Deeper nodes belong to the subtree being skipped. The first node at the same depth is
        // the sibling; a shallower one means the parent has ended, so there is none.
        if (d <= depth)
            return d == depth ? TypeTreeIterator(it.GetTree(), p) : TypeTreeIterator();
    }
    return TypeTreeIterator();
}

// Padding depends on where a value starts, so a node that aligns counts as variable even when its
// byte size is known. Positions of such elements cannot be had by multiplying an index by a size.
inline bool HasVariableLayout(const TypeTreeNode& node)
{
    return node.m_ByteSize == -1 || (node.m_MetaFlag & (kMetaAlignAfter | kMetaChildAligned)) != 0;
}

inline bool Contains(const AllowNameConversions::NameSet* names, const char* name)
{
    return names != nullptr && name != nullptr && names->find(name) != names->end();
}

} // namespace

// Moves position past one stored value without decoding it; array counts are the only bytes read.
// The reader is moved on the way, so its own position afterwards means nothing to the caller.
void Walk(const TypeTreeIterator& type, CachedReader& reader, int64_t& position, bool swap)
{
    const TypeTreeNode& node = NodeOf(type);
    // A fixed size without padding inside covers the whole subtree, so its children need no visit.
    if (node.m_ByteSize != -1 && (node.m_MetaFlag & kMetaChildAligned) == 0)
        position += node.m_ByteSize;
    else if (node.m_IsArray)
    {
        int32_t count = 0;
        reader.SetPosition(size_t(position));
        reader.Read(&count, sizeof(count));
        if (swap)
            SwapEndianBytes(count);
        position += 4;
        const TypeTreeIterator sizeNode = ChildrenOf(type);
        const TypeTreeIterator element = sizeNode.IsNull() ? TypeTreeIterator() : NextOf(sizeNode);
        if (!element.IsNull() && count != 0)
        {
            const TypeTreeNode& elementNode = NodeOf(element);
            // A negative count, or one the remaining bytes cannot hold, would walk backwards or far
            // outside the object.
            const int64_t left = int64_t(reader.GetBytesLeft());
            // Elements of unknown size are taken as at least one byte each. A count that fails
            // moves position to the end of the readable bytes, so that later fields are not read
            // from the middle of this array.
            if (!reader.CheckElementCount(count, elementNode.m_ByteSize >= 0 ? size_t(elementNode.m_ByteSize) : 1))
                position += left;
            else if (HasVariableLayout(elementNode))
            {
                // Each element must be walked, as its length may differ from the last one's. The
                // error check ends the loop early when a nested count was read past the end.
                for (int32_t i = 0; i < count && !reader.HasOutOfBoundsError(); ++i)
                    Walk(element, reader, position, swap);
            }
            else
                position += int64_t(count) * elementNode.m_ByteSize;
        }
    }
    else
    {
        for (TypeTreeIterator child = ChildrenOf(type); !child.IsNull(); child = NextOf(child))
            Walk(child, reader, position, swap);
    }
    // Rounds up to a multiple of 4, so 13 becomes 16 and 16 stays. The position is rounded as it
    // stands, not relative to the start of the object.
    if (node.m_MetaFlag & kMetaAlignAfter)
        position = (position + 3) & ~int64_t(3);
}

namespace
{
// The plan the last reader of this thread left behind, lent to one live reader at a time. Once the
// thread's copy is gone (readers destroyed during the thread's end), readers keep their own.
struct SparePlan
{
    SafeReadPlan plan;
    bool lent = false;
    ~SparePlan();
};
// Kept apart from SparePlan because a plain bool has no destructor and can still be read after
// t_SparePlan has been destroyed at the thread's end.
thread_local bool t_SparePlanGone __attribute__((tls_model("initial-exec"))) = false;
thread_local SparePlan t_SparePlan __attribute__((tls_model("initial-exec")));

SparePlan::~SparePlan()
{
    t_SparePlanGone = true;
}
} // namespace

SafeReadPlan::SafeReadPlan() : nodes(kMemSerialization), strings(kMemSerialization), steps(kMemSerialization) {}

SafeBinaryRead::SafeBinaryRead()
    : m_CommonBegin(Tavlo::CommonString::BufferBegin),
      m_CommonSize(size_t(Tavlo::CommonString::BufferEnd - Tavlo::CommonString::BufferBegin)),
      m_StackInfo(kMemTempAlloc), m_PositionInArray(kMemTempAlloc), m_Plan(&m_OwnPlan)
{
    // Both stacks begin in raw storage inside the reader, with size 0 and room for kInlineFrames
    // and kInlineArrays entries, so usual nesting depths need no allocation. Their entries must be
    // types that can be handled as plain bytes.
    static_assert(std::is_trivially_copyable_v<SafeReadFrame> && std::is_trivially_copyable_v<ArrayReadCursor>);
    m_StackInfo.assign_external(reinterpret_cast<SafeReadFrame*>(m_InlineFrames), 0, kInlineFrames);
    m_PositionInArray.assign_external(reinterpret_cast<ArrayReadCursor*>(m_InlineArrays), 0, kInlineArrays);
    // A reader made while another one of this thread holds the spare plan (a reader for the rest of
    // a field) keeps its own: a plan is never used by two live readers.
    if (!t_SparePlanGone)
    {
        SparePlan& spare = t_SparePlan;
        if (!spare.lent)
        {
            spare.lent = true;
            m_Plan = &spare.plan;
        }
    }
}

SafeBinaryRead::~SafeBinaryRead()
{
    // Ends the loan but leaves the plan's contents, which the next reader of the thread can
    // replay.
    if (m_Plan != &m_OwnPlan && !t_SparePlanGone)
        t_SparePlan.lent = false;
}

CachedReader& SafeBinaryRead::Init(const TypeTreeIterator& storedRoot, int64_t bytePosition, int64_t byteSize,
                                   TransferInstructionFlags flags, MemLabelId label)
{
    m_OldBaseType = storedRoot;
    m_BaseBytePosition = bytePosition;
    m_BaseByteSize = byteSize;
    m_Flags = flags;
    m_MemLabel = label;
    m_NameConversions = nullptr;
    m_StackInfo.clear();
    m_PositionInArray.clear();
    m_CurrentStackInfo = nullptr;
    m_CurrentPositionInArray = nullptr;
    m_FullSearchCount = 0;
    m_FastPathMisses = 0;
    // These are direct views into the stored tree, so it must outlive the reading and keep its
    // nodes and strings unchanged. They must be set before StartObjectPlan, which compares them
    // with the plan.
    m_Tree = storedRoot.GetTree();
    m_Nodes = m_Tree ? m_Tree->Nodes().data() : nullptr;
    m_NodeCount = m_Tree ? m_Tree->Nodes().size() : 0;
    m_Strings = m_Tree ? m_Tree->StringBuffer().data() : nullptr;
    m_StringsSize = m_Tree ? m_Tree->StringBuffer().size() : 0;
    // A reader's corruption flag outlives InitRead; every object starts clean.
    m_Cache = CachedReader();
    StartObjectPlan(storedRoot);
    return m_Cache;
}

bool SafeBinaryRead::PlanFitsTree() const
{
    // Everything a step was derived from: the nodes (sizes, depths, flags, string references) and
    // the strings, at the addresses the steps' names point into.
    const SafeReadPlan& plan = *m_Plan;
    // Equal addresses are not enough, since a tree can be changed or rebuilt in the same place;
    // the contents are therefore compared as well. The cheap checks come first, and the size tests
    // keep memcmp away from null pointers of empty arrays.
    return plan.tree == m_Tree && plan.nodesAt == m_Nodes && plan.stringsAt == m_Strings &&
           plan.nodes.size() == m_NodeCount && plan.strings.size() == m_StringsSize &&
           (m_NodeCount == 0 || memcmp(plan.nodes.data(), m_Nodes, m_NodeCount * sizeof(TypeTreeNode)) == 0) &&
           (m_StringsSize == 0 || memcmp(plan.strings.data(), m_Strings, m_StringsSize) == 0);
}

// Chooses whether this object replays the plan, records a new one or does without. Copying a tree
// pays off only if it comes again, so recording waits for the second object in a row: of three
// alike, the first runs without a plan, the second records and the third replays. One object of
// another tree in between leaves the recorded plan in place.
void SafeBinaryRead::StartObjectPlan(const TypeTreeIterator& storedRoot)
{
    SafeReadPlan& plan = *m_Plan;
    const size_t root = storedRoot.GetPosition();
    m_PlanCursor = 0;
    if (m_Tree == nullptr)
        m_PlanState = kPlanOff;
    else if (plan.root == root && PlanFitsTree())
        m_PlanState = kPlanReplaying;
    else if (plan.lastTree == m_Tree && plan.lastRoot == root)
    {
        plan.steps.clear();
        plan.tree = m_Tree;
        plan.root = root;
        plan.nodesAt = m_Nodes;
        plan.stringsAt = m_Strings;
        const bool copied = plan.nodes.assign(m_Nodes, m_Nodes + m_NodeCount) &&
                            plan.strings.assign(m_Strings, m_Strings + m_StringsSize);
        // A half-copied tree must not match later: with a null tree PlanFitsTree fails, because
        // m_Tree is not null by then.
        if (!copied)
            plan.tree = nullptr;
        m_PlanState = copied ? kPlanRecording : kPlanOff;
    }
    else
        m_PlanState = kPlanOff;
    plan.lastTree = m_Tree;
    plan.lastRoot = root;
}

void SafeBinaryRead::RecordPlanStep(const char* name, const char* typeName, size_t parent, size_t from, size_t child,
                                    int64_t delta, bool alignAfter)
{
    // When there is no room, plan.tree stays set, so a later object can still replay the steps
    // recorded up to here.
    SafeReadPlanStep* const added = m_Plan->steps.emplace_back();
    if (added == nullptr)
    {
        // The steps so far stay a sound beginning of the plan.
        m_PlanState = kPlanOff;
        return;
    }
    SafeReadPlanStep& step = *added;
    step.name = name;
    step.typeName = typeName;
    step.childName = NodeName(child);
    step.parent = parent;
    step.from = from;
    step.child = child;
    step.delta = delta;
    step.alignAfter = alignAfter;
}

void SafeBinaryRead::Init(SafeBinaryRead& other)
{
    // The new reader covers the bytes from the other's current field to the end of its object:
    // with base 100, size 50 and the field at 120, 30 bytes remain. The other reader must have a
    // field open.
    const int64_t position = other.m_CurrentStackInfo->bytePosition;
    Init(other.m_CurrentStackInfo->type, position, other.m_BaseBytePosition + other.m_BaseByteSize - position,
         other.m_Flags, other.m_MemLabel);
    // Both lines must follow Init, which clears the name conversions and replaces m_Cache with a
    // fresh reader.
    m_NameConversions = other.m_NameConversions;
    m_Cache.InitRead(*other.m_Cache.GetCacher(), size_t(position), size_t(m_BaseByteSize));
}

void SafeBinaryRead::Walk(const TypeTreeIterator& type, int64_t& position)
{
    ::Walk(type, m_Cache, position, ConvertEndianess());
}

void SafeBinaryRead::OverrideRootTypeName(const char* typeName)
{
    // Has an effect only once the root has been opened. The name is the class under which
    // FullSearch looks up former names of the root's fields.
    if (!m_StackInfo.empty())
        m_StackInfo[0].expectedTypeName = typeName;
}

// Handles fixed-size nodes, padding after them included, without a call, and leaves the rest to
// Walk. Both must give the same position for the same node.
inline void SafeBinaryRead::WalkNode(size_t node, int64_t& position)
{
    const TypeTreeNode& stored = m_Nodes[node];
    if (stored.m_ByteSize != -1 && (stored.m_MetaFlag & kMetaChildAligned) == 0)
    {
        position += stored.m_ByteSize;
        if (stored.m_MetaFlag & kMetaAlignAfter)
            position = (position + 3) & ~int64_t(3);
        return;
    }
    ::Walk(TypeTreeIterator(m_Tree, node), m_Cache, position, ConvertEndianess());
}

int SafeBinaryRead::BeginRootTransfer(const char* name, const char* typeName)
{
    // A different root name is reported, but reading goes on. The type name is not compared with
    // the stored one either, and the result is a match in each case.
    if (!NamesEqual(name, NameOf(m_OldBaseType)))
        ErrorString("name != m_OldBaseType.Name ()");
    SafeReadFrame& root = *m_StackInfo.emplace_back();
    root.type = m_OldBaseType;
    root.bytePosition = m_BaseBytePosition;
    root.expectedTypeName = typeName;
    root.cachedChild = m_OldBaseType.IsNull() ? SafeReadFrame::kNoChild : FirstChild(m_OldBaseType.GetPosition());
    root.cachedBytePosition = m_BaseBytePosition;
    m_CurrentStackInfo = &root;
    return kMatchesType;
}

size_t SafeBinaryRead::FullSearch(const SafeReadFrame& frame, const char* name, int64_t& position)
{
    // From the first child, accepting former names of the field.
    ++m_FullSearchCount;
    const AllowNameConversions::NameSet* global = nullptr;
    const AllowNameConversions::NameSet* local = nullptr;
    if (frame.expectedTypeName != nullptr && name != nullptr)
    {
        // Former names are looked up once, by the class being read and the field asked for, then
        // tested against each stored child. The first child that fits by either name wins.
        global = GetAllowNameConversions(GetGlobalAllowNameConversions(), frame.expectedTypeName, name);
        local = GetAllowNameConversions(m_NameConversions, frame.expectedTypeName, name);
    }
    size_t child = FirstChild(frame.type.GetPosition());
    position = frame.bytePosition;
    while (child != SafeReadFrame::kNoChild)
    {
        const char* childName = NodeName(child);
        if (NamesMatch(childName, name) || Contains(local, childName) || Contains(global, childName))
            break;
        WalkNode(child, position);
        child = NextSibling(child);
    }
    return child;
}

// Turns the position of element 0 into that of the current element. With fixed elements of 12
// bytes starting at 104, index 3 lies at 140. The counter moves on with every call, so elements
// are read in order, one BeginTransfer each.
void SafeBinaryRead::PositionArrayElement(size_t element, int64_t& position)
{
    const TypeTreeNode& elementNode = m_Nodes[element];
    ArrayReadCursor& cursor = *m_CurrentPositionInArray;
    const int32_t index = cursor.elementCounter;
    if (HasVariableLayout(elementNode))
    {
        int64_t elementPosition = position;
        int32_t at = 0;
        // Resuming from the last element found means a read in order walks one element at a time
        // instead of all those before it. If the cached element lies beyond the wanted one, the
        // walk starts again at element 0.
        if (cursor.cachedIndex <= index)
        {
            elementPosition = cursor.cachedBytePosition;
            at = cursor.cachedIndex;
        }
        for (; at < index && !m_Cache.HasOutOfBoundsError(); ++at)
            WalkNode(element, elementPosition);
        cursor.cachedIndex = index;
        cursor.cachedBytePosition = elementPosition;
        position = elementPosition;
    }
    else
        position += int64_t(index) * elementNode.m_ByteSize;
    ++cursor.elementCounter;
}

// The field's frame is already pushed, so the caller must still call EndTransfer. The converter
// may come back null, in which case the callers here leave their value as it was.
int SafeBinaryRead::ConvertedField(size_t child, const char* typeName, ConversionFunction* converter)
{
    if (converter != nullptr)
        *converter = FindConverter(NodeTypeName(child), typeName);
    return kNeedConversion;
}

// Finds the named field below the current one and pushes a frame for it. kNotFound pushes nothing
// and must not be followed by EndTransfer; every other result must be.
int SafeBinaryRead::BeginTransfer(const char* name, const char* typeName, ConversionFunction* converter,
                                  bool isCompound)
{
    if (converter != nullptr)
        *converter = nullptr;
    m_DidReadLastProperty = false;
    if (m_CurrentStackInfo == nullptr)
        return BeginRootTransfer(name, typeName);

    SafeReadFrame& frame = *m_CurrentStackInfo;
    const size_t parent = frame.type.GetPosition();
    // Fast search: from the last child found. Indices and the position stay in registers here.
    size_t child = frame.cachedChild;
    if (child == SafeReadFrame::kFirstChild)
        child = FirstChild(parent);
    int64_t position = frame.cachedBytePosition;
    // The search begins at the last child found, itself included, so fields asked for in stored
    // order cost little and repeated array elements match at once. With a, b, c stored, asking for
    // a, c, b sends only b to FullSearch.
    while (child != SafeReadFrame::kNoChild && !NamesMatch(NodeName(child), name))
    {
        WalkNode(child, position);
        child = NextSibling(child);
    }
    if (child == SafeReadFrame::kNoChild)
    {
        child = FullSearch(frame, name, position);
        if (child == SafeReadFrame::kNoChild)
            return kNotFound;
    }
    // Stored before any array offset is added, so for elements the cache keeps pointing at element
    // 0, which PositionArrayElement builds on. A field that was not found leaves the cache alone,
    // and the next search goes on from the same place.
    frame.cachedChild = child;
    frame.cachedBytePosition = position;

    // A stored array entered as a plain field (a class that reads it as a struct) has no cursor of
    // its own: its children are then read where they lie, as fields.
    if (m_Nodes[parent].m_IsArray && child != parent + 1 && m_CurrentPositionInArray != nullptr &&
        m_CurrentPositionInArray->arrayNode == parent)
        PositionArrayElement(child, position);

    // The frame array may move when it grows; keep the current pointer fresh.
    SafeReadFrame& pushed = *m_StackInfo.emplace_back();
    pushed.type = TypeTreeIterator(m_Tree, child);
    pushed.bytePosition = position;
    pushed.expectedTypeName = typeName;
    // The first child is looked up when a field is first searched for, so leaf values skip that
    // work.
    pushed.cachedChild = SafeReadFrame::kFirstChild;
    pushed.cachedBytePosition = position;
    m_CurrentStackInfo = &pushed;

    // Compound types are matched field by field, so a changed type name alone does not call for a
    // conversion.
    if (!isCompound && !NamesMatch(typeName, NodeTypeName(child)))
        return ConvertedField(child, typeName, converter);
    // The fast result promises a fixed size with no padding in or after the value; other layouts
    // get the plain match.
    return HasVariableLayout(m_Nodes[child]) ? kMatchesType : kFastPathMatchesType;
}

bool SafeBinaryRead::BeginArrayTransfer(const char* name, const char* typeName, int32_t& size)
{
    // Only a missing array gives false, with size untouched and nothing left open. An array stored
    // under another type name is still entered.
    if (BeginTransfer(name, typeName, nullptr, false) == kNotFound)
        return false;
    const size_t arrayNode = m_CurrentStackInfo->type.GetPosition();
    ConversionFunction converter = nullptr;
    const int result =
        BeginTransfer(Tavlo::CommonString::gLiteral_size, Tavlo::CommonString::gLiteral_int, &converter, false);
    if (result == kNeedConversion)
    {
        if (converter != nullptr)
            converter(&size, *this);
    }
    else if (result != kNotFound)
        TransferBasicData(size);
    if (result != kNotFound)
        EndTransfer();
    // Added after the count has been read, so the counter starts with the first element. The node
    // recorded here lets BeginTransfer tell elements of this array from fields of structs inside
    // them.
    ArrayReadCursor& cursor = *m_PositionInArray.emplace_back();
    cursor = ArrayReadCursor();
    cursor.arrayNode = arrayNode;
    m_CurrentPositionInArray = &cursor;
    return true;
}

void SafeBinaryRead::EndArrayTransfer()
{
    m_PositionInArray.pop_back();
    // Elements of the outer array use its cursor again, with its counter where it was left.
    m_CurrentPositionInArray = m_PositionInArray.empty() ? nullptr : &m_PositionInArray.back();
    EndTransfer();
}

int64_t SafeBinaryRead::StoredElementSize() const
{
    // 0 only for elements that store nothing; variable ones take at least a byte.
    const TypeTreeIterator sizeNode = ChildrenOf(m_CurrentStackInfo->type);
    const TypeTreeIterator element = sizeNode.IsNull() ? TypeTreeIterator() : NextOf(sizeNode);
    if (element.IsNull())
        return 1;
    const int32_t size = NodeOf(element).m_ByteSize;
    return size >= 0 ? size : 1;
}

bool SafeBinaryRead::CheckElementCount(int32_t count, int64_t minimumSize)
{
    // Counted from where the reader really stands, just after the count it read, within the
    // object's range: a position built from stored node sizes can lie anywhere in a damaged tree.
    return m_Cache.CheckElementCount(count, size_t(minimumSize));
}

void SafeBinaryRead::ReadElementsDirect(void* destination, int32_t count, size_t elementSize)
{
    // The count must have passed CheckElementCount, as a negative one would become a huge size
    // here, and destination must have room for all the elements. They are swapped in place
    // afterwards.
    m_Cache.Read(destination, size_t(count) * elementSize);
    if (!ConvertEndianess() || elementSize == 1)
        return;
    uint8_t* bytes = static_cast<uint8_t*>(destination);
    for (int32_t i = 0; i < count; ++i, bytes += elementSize)
    {
        switch (elementSize)
        {
        case 2:
            SwapEndianBytes(*reinterpret_cast<uint16_t*>(bytes));
            break;
        case 4:
            SwapEndianBytes(*reinterpret_cast<uint32_t*>(bytes));
            break;
        case 8:
            SwapEndianBytes(*reinterpret_cast<uint64_t*>(bytes));
            break;
        default:
            break;
        }
    }
}

// Moves the open element frame on to the next element instead of closing it and opening another.
// The cached child must be reset too, or the next field search would start at the last field of
// the element before.
void SafeBinaryRead::SetFixedStrideElement(int64_t position)
{
    SafeReadFrame& frame = *m_CurrentStackInfo;
    frame.bytePosition = position;
    frame.cachedBytePosition = position;
    frame.cachedChild = SafeReadFrame::kFirstChild;
    ++m_CurrentPositionInArray->elementCounter;
}

void SafeBinaryRead::TransferTypeless(uint32_t* size, const char* name, TransferMetaFlags)
{
    // The count is checked at one byte per element, so a negative count, or one larger than the
    // bytes left, gives size 0.
    int32_t count = 0;
    if (!BeginArrayTransfer(name, Tavlo::CommonString::gLiteral_TypelessData, count))
    {
        *size = 0;
        return;
    }
    *size = CheckElementCount(count, 1) ? uint32_t(count) : 0;
    // Leaves the cached reader just after the stored count, where the bytes follow.
    EndArrayTransfer();
}

// Reads from where the reader stands, so it must follow TransferTypeless with no other read
// between. With size 0 or no destination the reader does not move.
void SafeBinaryRead::TransferTypelessData(uint32_t size, void* data, int)
{
    if (size != 0 && data != nullptr)
        m_Cache.Read(data, size);
}

// Reads only the record that tells where the image data lies, not the image itself. If it is not
// stored, info keeps its values.
void SafeBinaryRead::TransferResourceImage(ActiveResourceImage, const char* name, StreamingInfo& info, void*, uint32_t)
{
    ConversionFunction converter = nullptr;
    const int result = BeginTransfer(name, "StreamingInfo", &converter, true);
    if (result == kNotFound)
        return;
    if (result == kNeedConversion)
    {
        if (converter != nullptr)
            converter(&info, *this);
    }
    else
    {
        Transfer(info.offset, "offset");
        Transfer(info.size, "size");
        Transfer(info.path, "path");
    }
    EndTransfer();
}
