// JSON text read into a record of every scalar kind, strings, arrays, a nested record, a meta group
// and serializedVersion, and a record of every engine value type's form (under "forms"), by copy
// or in place, then walked key by key. Input: a mode byte (bit 0: in place; bit 1: hexadecimal
// 64-bit fields; bit 2: the skipping pass), then the text.
#include "Runtime/Web/JSONRead.h"
#include "Runtime/Web/JSONWrite.h"
#include "Tests/Fuzz/FuzzJSONValueFormSeeds.h"
#include "Tests/Fuzz/FuzzSupport.h"

#include <cstring>
#include <string>
#include <type_traits>
#include <vector>

namespace
{
// Used both as a single nested object and as an array element, so one set of keys is read in
// either place.
struct Inner
{
    int32_t a = 1;
    std::vector<core::string> words;
    static const char* GetTypeString() { return "FuzzJSONInner"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(a, "a");
        transfer.Transfer(words, "words");
    }
};

struct Record
{
    // Never transferred itself: it holds the meta flags for s64 and u64. Whoever runs Transfer
    // sets it first, and writer and reader need the same choice for the text to match the form
    // expected.
    uint32_t hexFlag = 0;
    int8_t s8 = 0;
    uint8_t u8 = 0, flag = 0;
    int16_t s16 = 0;
    uint16_t u16 = 0;
    int32_t i = 0;
    uint32_t u = 0;
    int64_t s64 = 0;
    uint64_t u64 = 0;
    float f = 0;
    double d = 0;
    bool b = false;
    core::string name;
    std::string text;
    std::vector<int32_t> ints;
    dynamic_array<double> doubles;
    std::vector<Inner> inners;
    Inner inner;
    int version = 0;

    static const char* GetTypeString() { return "FuzzJSONRecord"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(2);
        // Transfer is also instantiated for JSONWrite, where this branch is discarded at compile
        // time, so GetDataVersion is needed on the reader alone. When writing, version keeps its
        // value.
        if constexpr (std::is_same_v<TransferFunction, JSONRead>)
            version = transfer.GetDataVersion();
        transfer.Transfer(s8, "s8");
        transfer.Transfer(u8, "u8");
        transfer.Transfer(flag, "flag", TransferMetaFlags(kJSONMetaBoolean));
        transfer.Transfer(s16, "s16");
        transfer.Transfer(u16, "u16");
        // The field i is transferred again inside the group below, so when both places supply a
        // number, the group's is the one that stays.
        transfer.Transfer(i, "i", TransferMetaFlags(kJSONMetaSkippable));
        transfer.Transfer(u, "u");
        transfer.Transfer(s64, "s64", TransferMetaFlags(hexFlag));
        transfer.Transfer(u64, "u64", TransferMetaFlags(hexFlag));
        transfer.Transfer(f, "f");
        transfer.Transfer(d, "d");
        transfer.Transfer(b, "b");
        transfer.Transfer(name, "name");
        transfer.Transfer(text, "text");
        transfer.Transfer(ints, "ints");
        transfer.Transfer(doubles, "doubles");
        transfer.Transfer(inners, "inners");
        transfer.Transfer(inner, "inner");
        // Each BeginMetaGroup needs its EndMetaGroup, or the transfers that follow would still run
        // inside the group. Within it, inners goes through a second time with a null name in place
        // of a key.
        transfer.BeginMetaGroup("group");
        transfer.Transfer(i, "i");
        transfer.Transfer(inners, nullptr);
        transfer.EndMetaGroup();
    }
};

void WriteSeeds(const std::string& folder)
{
    Record record;
    record.s8 = -5;
    record.u8 = 200;
    record.flag = 1;
    record.i = -3;
    record.s64 = -1;
    record.u64 = 1;
    record.f = 0.5f;
    record.d = 1e300;
    record.b = true;
    record.name = "n\"ame";
    record.ints = {1, -2, 3};
    record.doubles.push_back(2.5);
    record.inners.resize(2);
    record.inners[1].words = {core::string("w")};
    // Two choices of 64-bit form times two layouts give four seeds: record, record-pretty,
    // record-hex and record-hex-pretty.
    for (uint32_t hex : {0u, uint32_t(kJSONMetaHex64)})
        for (bool pretty : {false, true})
        {
            record.hexFlag = hex;
            JSONWrite writer;
            writer.Transfer(record, "record");
            core::string text;
            writer.OutputToString(text, pretty);
            fuzz::Bytes seed;
            // Must agree with the bits LLVMFuzzerTestOneInput tests: 2 for hexadecimal fields, 1
            // for in place. The indented hexadecimal seed gets 3, the compact decimal one 0. Bit
            // 2, the skipping pass, is left clear in these seeds.
            seed.push_back(uint8_t((hex != 0 ? 2 : 0) | (pretty ? 1 : 0)));
            seed.insert(seed.end(), text.data(), text.data() + text.size());
            fuzz::WriteSeed(folder, std::string("record") + (hex != 0 ? "-hex" : "") + (pretty ? "-pretty" : ""),
                            seed);
        }
    fuzzjsonforms::WriteValueFormSeeds(folder);
}

// Every member, depth first, through the reader's own lookups.
void Walk(JSONRead& reader, const JSONValue* node, int depth)
{
    // The null test covers lookups that find nothing, so callers pass results on unchecked. The
    // depth limit bounds the recursion on deeply nested text: the start node has depth 0, and
    // nodes at depth 65 are no longer visited.
    if (node == nullptr || depth > 64)
        return;
    if (node->IsObject())
        for (auto it = node->MemberBegin(); it != node->MemberEnd(); ++it)
        {
            // Looked up by name, although the iterator already has the value, so that
            // GetValueForKey runs for each member. The walk goes on from what the lookup returns.
            const JSONValue* found = reader.GetValueForKey(node, it->name.GetString());
            Walk(reader, found, depth + 1);
        }
    else if (node->IsArray())
        for (rapidjson::SizeType i = 0; i < node->Size(); ++i)
            Walk(reader, &(*node)[i], depth + 1);
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    fuzz::HandleSeedWriting(*argc, *argv, &WriteSeeds);
    fuzz::SilenceLog();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::Input input(data, size);
    const uint8_t mode = input.Byte();
    // A writable copy, since parsing in place changes the buffer and the fuzzer's data is const.
    // It is declared before the reader and so outlives it, which matters because values parsed in
    // place can point into this text.
    std::vector<char> text(input.Cursor(), input.End());
    // The mode bits combine freely: 5 parses in place with the skipping pass, while 0 parses by
    // copy with no instruction flags.
    JSONRead reader(text.data(), text.size(),
                    TransferInstructionFlags((mode & 4) != 0 ? uint32_t(kJSONInstructionSkip) : 0u), kMemTempAlloc,
                    (mode & 1) != 0);
    Record record;
    // Has to be set before the first Transfer, which passes it along with s64 and u64.
    record.hexFlag = (mode & 2) != 0 ? uint32_t(kJSONMetaHex64) : 0;
    reader.Transfer(record, "record");
    // Runs the same fields once more without the "record" key around them, so text that has them
    // at the reader's current level is read too. The record is not reset in between.
    record.Transfer(reader);
    reader.GetDataVersion();
    reader.BeginMetaGroup("record");
    reader.StartSequence();
    reader.EndMetaGroup();
    // The key may be absent, for instance in the seeds that hold only "forms"; Walk then gets null
    // and returns at once.
    Walk(reader, reader.GetValueNodeForKey("record"), 0);
    fuzzjsonforms::ValueForms forms;
    reader.Transfer(forms, "forms");
    // What was read is used: the gradient's repaired counts bound its key walk.
    const float times[4] = {0.0f, 0.25f, 0.5f, 1.0f};
    // One slot for each entry of times; the two arrays must keep the same length.
    ColorRGBA32 colors[4];
    forms.gradient.Evaluate(times, colors);
    return 0;
}
