/*
 * Converts between the byte form of a package and the SubstancePackage structure. On reading, one
 * PackageCursor passes through the nested Read helpers, so the order of their calls is the byte
 * layout, and its failure flag stays set once any read or check fails. ReadSubstancePackage fills
 * a local package and hands it over after the last byte is accounted for. WriteSubstancePackage
 * emits the same fields in the same order, so a change to either side must be made on the other,
 * along with the minimum record sizes.
 */
#include "Kits/Substance/SubstancePackage.h"

#include <cmath>
#include <cstring>

bool IsSubstanceIntegerInput(uint32_t kind)
{
    return kind == kSubstanceInputInteger || kind == kSubstanceInputInteger2 || kind == kSubstanceInputInteger3 ||
           kind == kSubstanceInputInteger4;
}

// Accepts two ranges of the enum, so a kind added outside both must be listed here or ReadInput
// will refuse any package that uses it.
bool IsKnownSubstanceInputKind(uint32_t kind)
{
    return kind <= kSubstanceInputImage || (kind >= kSubstanceInputInteger2 && kind <= kSubstanceInputInteger4);
}

// Being known here is enough to load, not to be written: SubstanceLevelBytes gives 0 for PVRTC4
// and ETC1, and WriteSubstanceChain then returns false.
bool IsKnownSubstancePixelFormat(uint32_t format)
{
    return format == kSubstancePixelRGBA8 || format == kSubstancePixelDXT1 || format == kSubstancePixelPVRTC4 ||
           format == kSubstancePixelETC1 || format == kSubstancePixelDXT5;
}

namespace
{
// Reads little-endian fields; once a read falls short every later read fails too.
class PackageCursor
{
public:
    PackageCursor(const uint8_t* data, size_t size) : m_Data(data), m_Size(size) {}

    bool U32(uint32_t& value)
    {
        // m_Offset never passes m_Size, so the subtraction cannot wrap, whereas m_Offset + 4 could
        // in principle overflow.
        if (!m_Ok || m_Size - m_Offset < 4)
            return m_Ok = false;
        // Built from single bytes, so neither host byte order nor alignment matters: 01 02 00 00
        // gives 0x0201, which is 513.
        value = uint32_t(m_Data[m_Offset]) | uint32_t(m_Data[m_Offset + 1]) << 8 |
                uint32_t(m_Data[m_Offset + 2]) << 16 | uint32_t(m_Data[m_Offset + 3]) << 24;
        m_Offset += 4;
        return true;
    }
    bool I32(int32_t& value)
    {
        uint32_t bits = 0;
        if (!U32(bits))
            return false;
        // Keeps the bit pattern, so 0xFFFFFFFF becomes -1, the inverse of the cast in
        // WriteSubstancePackage.
        value = int32_t(bits);
        return true;
    }
    // Finite floats only: nothing from a package may carry a NaN into the renderer.
    bool F32(float& value)
    {
        uint32_t bits = 0;
        if (!U32(bits))
            return false;
        // The value is stored before it is tested, so after a failure the caller's variable may
        // hold a NaN or an infinity and must be dropped.
        std::memcpy(&value, &bits, 4);
        if (!std::isfinite(value))
            return m_Ok = false;
        return true;
    }
    // A count is sound only when that many records of at least recordSize bytes fit in what is left.
    bool Count(uint32_t& count, uint32_t limit, size_t recordSize)
    {
        if (!U32(count))
            return false;
        // Division avoids the overflow that count * recordSize could have. With 100 bytes left and
        // 36-byte records, 2 fit and a count of 3 fails. Callers resize their vectors after this
        // test, so a short file cannot ask for a huge allocation. recordSize must not be zero.
        if (count > limit || (m_Size - m_Offset) / recordSize < count)
            return m_Ok = false;
        return true;
    }
    bool Text(std::string& text)
    {
        uint32_t length = 0;
        // A record size of 1 makes Count prove that all the text bytes are present, so the assign
        // below needs no check of its own. A length of 0 gives an empty string, and zero bytes
        // inside the text are kept.
        if (!Count(length, kSubstanceMaxText, 1))
            return false;
        text.assign(reinterpret_cast<const char*>(m_Data + m_Offset), length);
        m_Offset += length;
        return true;
    }
    // Returns false so that a helper can poison the cursor and leave in one statement.
    bool Fail() { return m_Ok = false; }
    // Needs both an unbroken run of reads and no bytes left over, so it also catches a failure
    // whose result a caller ignored.
    bool AtEnd() const { return m_Ok && m_Offset == m_Size; }

private:
    const uint8_t* m_Data;
    size_t m_Size;
    size_t m_Offset = 0;
    bool m_Ok = true;
};

// Smallest encoded size of each record, with empty texts and empty tables: 36 bytes for an input,
// 48 for a node, 20 for an output, 80 for a derived output and 20 for a graph. If one were larger
// than the real minimum, Count would refuse valid packages; they must follow any change of layout.
constexpr size_t kInputMinBytes = 4 * 3 + 4 * 6;
constexpr size_t kNodeBytes = 4 * 4 + 4 * 8;
constexpr size_t kOutputBytes = 4 * 5;
constexpr size_t kDerivedBytes = 4 * 3 + 16 * 4 + 4;
constexpr size_t kGraphMinBytes = 4 * 5;

bool ReadInput(PackageCursor& cursor, SubstancePackageInput& input)
{
    if (!cursor.U32(input.uid) || !cursor.U32(input.kind) || !cursor.Text(input.identifier))
        return false;
    // Checked here because SubstanceInputComponents would treat an unknown kind as a single value.
    if (!IsKnownSubstanceInputKind(input.kind))
        return cursor.Fail();
    for (float& value : input.defaultValue)
        if (!cursor.F32(value))
            return false;
    return cursor.F32(input.minimum) && cursor.F32(input.maximum);
}

// The index is the node's own position in its graph, against which its sources are checked.
// Parameters need only be finite here; RenderNode clamps those it uses as counts, modes or channel
// numbers.
bool ReadNode(PackageCursor& cursor, uint32_t index, uint32_t inputCount, SubstancePackageNode& node)
{
    if (!cursor.U32(node.kind) || !cursor.U32(node.a) || !cursor.U32(node.b) || !cursor.U32(node.input))
        return false;
    for (float& value : node.params)
        if (!cursor.F32(value))
            return false;
    // The no-node marker is the largest uint32_t, so it needs its own test before the comparison.
    // Node 3 may name nodes 0 to 2, and node 0 can name none. RenderSubstanceNode relies on this
    // order to find and render sources in single passes.
    const bool earlier =
        (node.a == kSubstanceNoNode || node.a < index) && (node.b == kSubstanceNoNode || node.b < index);
    if (node.kind >= kSubstanceNodeKindCount || !earlier ||
        (node.input != kSubstanceNoInput && node.input >= inputCount))
        return cursor.Fail();
    return true;
}

// Inputs come before nodes and nodes before outputs, because each later table is checked against
// the size of the earlier one.
bool ReadGraph(PackageCursor& cursor, SubstancePackageGraph& graph)
{
    uint32_t count = 0;
    if (!cursor.U32(graph.uid) || !cursor.Text(graph.label) ||
        !cursor.Count(count, kSubstanceMaxInputs, kInputMinBytes))
        return false;
    graph.inputs.resize(count);
    for (SubstancePackageInput& input : graph.inputs)
        if (!ReadInput(cursor, input))
            return false;
    if (!cursor.Count(count, kSubstanceMaxNodes, kNodeBytes))
        return false;
    graph.nodes.resize(count);
    for (uint32_t i = 0; i < count; ++i)
        if (!ReadNode(cursor, i, uint32_t(graph.inputs.size()), graph.nodes[i]))
            return false;
    if (!cursor.Count(count, kSubstanceMaxOutputs, kOutputBytes))
        return false;
    graph.outputs.resize(count);
    for (SubstancePackageOutput& output : graph.outputs)
    {
        if (!cursor.U32(output.uid) || !cursor.U32(output.usage) || !cursor.U32(output.format) ||
            !cursor.U32(output.mipmaps) || !cursor.U32(output.node))
            return false;
        // In a graph without nodes any output fails, since even node 0 is out of range. A mipmaps
        // value of 0 passes and means a full chain to SubstanceMipCount.
        if (output.node >= graph.nodes.size() || !IsKnownSubstancePixelFormat(output.format) || output.mipmaps > 16)
            return cursor.Fail();
    }
    return true;
}

bool ReadDerived(PackageCursor& cursor, SubstanceDerivedOutput& output)
{
    if (!cursor.U32(output.uid) || !cursor.U32(output.format) || !cursor.U32(output.mipmaps))
        return false;
    for (SubstanceShuffleChannel& channel : output.shuffle.channels)
        if (!cursor.U32(channel.outputUID) || !cursor.U32(channel.channel) || !cursor.F32(channel.levelMin) ||
            !cursor.F32(channel.levelMax))
            return false;
    if (!cursor.U32(output.shuffle.useLevels))
        return false;
    if (!IsKnownSubstancePixelFormat(output.format) || output.mipmaps > 16)
        return cursor.Fail();
    // A channel number selects one of four components, so 3 is the highest.
    for (const SubstanceShuffleChannel& channel : output.shuffle.channels)
        if (channel.channel > 3)
            return cursor.Fail();
    return true;
}

void PutU32(std::vector<uint8_t>& out, uint32_t value)
{
    // Lowest byte first, to match PackageCursor::U32: 513 is written as 01 02 00 00.
    for (int i = 0; i < 4; ++i)
        out.push_back(uint8_t(value >> (8 * i)));
}
void PutF32(std::vector<uint8_t>& out, float value)
{
    uint32_t bits = 0;
    // Copies the bits unchanged, so a finite value reads back exactly.
    std::memcpy(&bits, &value, 4);
    PutU32(out, bits);
}
void PutText(std::vector<uint8_t>& out, const std::string& text)
{
    // The length is not limited here; a text longer than kSubstanceMaxText makes a package that
    // the reader refuses.
    PutU32(out, uint32_t(text.size()));
    out.insert(out.end(), text.begin(), text.end());
}
} // namespace

uint32_t ReadSubstancePackage(const void* data, size_t size, SubstancePackage& package)
{
    if (data == nullptr)
        return kSubstanceErrorNullArgument;
    const uint8_t* bytes = static_cast<const uint8_t*>(data);
    // Eight bytes cover the magic and the version, so the comparisons below and the version read
    // stay inside the data and that read needs no check.
    if (size < 8)
        return kSubstanceErrorInvalidData;
    // Filled in place of the caller's package, which stays untouched on each error return.
    SubstancePackage read;
    if (std::memcmp(bytes, "TSBL", 4) == 0)
        read.linked = true;
    else if (std::memcmp(bytes, "TSBP", 4) != 0)
        return kSubstanceErrorInvalidData;
    PackageCursor cursor(bytes + 4, size - 4);
    uint32_t version = 0, count = 0;
    cursor.U32(version);
    // Tested before anything after it is interpreted, so a different layout is reported as a
    // version error and not as bad data.
    if (version != kSubstanceFormatVersion)
        return kSubstanceErrorVersion;
    if (!cursor.Count(count, kSubstanceMaxGraphs, kGraphMinBytes))
        return kSubstanceErrorInvalidData;
    read.graphs.resize(count);
    for (SubstancePackageGraph& graph : read.graphs)
        if (!ReadGraph(cursor, graph))
            return kSubstanceErrorInvalidData;
    if (!cursor.Count(count, kSubstanceMaxOutputs, kDerivedBytes))
        return kSubstanceErrorInvalidData;
    read.derived.resize(count);
    for (SubstanceDerivedOutput& output : read.derived)
        if (!ReadDerived(cursor, output))
            return kSubstanceErrorInvalidData;
    if (!cursor.Count(count, kSubstanceMaxOutputs * 2, 4))
        return kSubstanceErrorInvalidData;
    read.selected.resize(count);
    // The result can be ignored because Count has just shown that four bytes remain for each uid.
    for (uint32_t& uid : read.selected)
        cursor.U32(uid);
    // 20 bytes are a uid and four 32-bit values; the reads in the loop below rest on this check.
    if (!cursor.Count(count, kSubstanceMaxInputs, 20))
        return kSubstanceErrorInvalidData;
    read.constants.resize(count);
    for (SubstanceConstant& constant : read.constants)
    {
        cursor.U32(constant.uid);
        for (int32_t& value : constant.value)
            cursor.I32(value);
    }
    // Trailing bytes are an error too, so appended data cannot go unnoticed.
    if (!cursor.AtEnd())
        return kSubstanceErrorInvalidData;
    package = std::move(read);
    return kSubstanceOk;
}

// Checks nothing: tables larger than the reader's limits, bad indexes or non-finite floats are
// written as they are and refused on reading.
std::vector<uint8_t> WriteSubstancePackage(const SubstancePackage& package)
{
    std::vector<uint8_t> out(4);
    // Copies four characters without the terminating zero, filling the space reserved above.
    std::memcpy(out.data(), package.linked ? "TSBL" : "TSBP", 4);
    PutU32(out, kSubstanceFormatVersion);
    PutU32(out, uint32_t(package.graphs.size()));
    for (const SubstancePackageGraph& graph : package.graphs)
    {
        PutU32(out, graph.uid);
        PutText(out, graph.label);
        PutU32(out, uint32_t(graph.inputs.size()));
        for (const SubstancePackageInput& input : graph.inputs)
        {
            PutU32(out, input.uid);
            PutU32(out, input.kind);
            PutText(out, input.identifier);
            for (float value : input.defaultValue)
                PutF32(out, value);
            PutF32(out, input.minimum);
            PutF32(out, input.maximum);
        }
        PutU32(out, uint32_t(graph.nodes.size()));
        for (const SubstancePackageNode& node : graph.nodes)
        {
            PutU32(out, node.kind);
            PutU32(out, node.a);
            PutU32(out, node.b);
            PutU32(out, node.input);
            for (float value : node.params)
                PutF32(out, value);
        }
        PutU32(out, uint32_t(graph.outputs.size()));
        for (const SubstancePackageOutput& output : graph.outputs)
        {
            PutU32(out, output.uid);
            PutU32(out, output.usage);
            PutU32(out, output.format);
            PutU32(out, output.mipmaps);
            PutU32(out, output.node);
        }
    }
    PutU32(out, uint32_t(package.derived.size()));
    for (const SubstanceDerivedOutput& output : package.derived)
    {
        PutU32(out, output.uid);
        PutU32(out, output.format);
        PutU32(out, output.mipmaps);
        for (const SubstanceShuffleChannel& channel : output.shuffle.channels)
        {
            PutU32(out, channel.outputUID);
            PutU32(out, channel.channel);
            PutF32(out, channel.levelMin);
            PutF32(out, channel.levelMax);
        }
        PutU32(out, output.shuffle.useLevels);
    }
    PutU32(out, uint32_t(package.selected.size()));
    for (uint32_t uid : package.selected)
        PutU32(out, uid);
    PutU32(out, uint32_t(package.constants.size()));
    for (const SubstanceConstant& constant : package.constants)
    {
        PutU32(out, constant.uid);
        for (int32_t value : constant.value)
            PutU32(out, uint32_t(value));
    }
    return out;
}
