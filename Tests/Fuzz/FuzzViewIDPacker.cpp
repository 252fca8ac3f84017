// View identifiers and values read from a peer's bit stream, plain and delta compressed against a
// previous state record the input also gives. Whatever was read must read back the same after the
// packer writes it again (against the same record), and a delta read must record every value.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "Tests/Fuzz/FuzzViewIDPackerSeeds.h"

namespace
{
bool Same(float a, float b)
{
    return a == b || (std::isnan(a) && std::isnan(b));
}

bool Same(const fuzzviewidpacker::Values& a, const fuzzviewidpacker::Values& b)
{
    return a.id == b.id && a.flag == b.flag && a.byte == b.byte && a.shortValue == b.shortValue &&
           a.number == b.number && Same(a.single, b.single) && Same(a.vector.x, b.vector.x) &&
           Same(a.vector.y, b.vector.y) && Same(a.vector.z, b.vector.z) && Same(a.rotation.x, b.rotation.x) &&
           Same(a.rotation.y, b.rotation.y) && Same(a.rotation.z, b.rotation.z) && Same(a.rotation.w, b.rotation.w) &&
           a.text == b.text;
}

void WriteSeeds(const std::string& folder)
{
    for (const auto& [name, bytes] : fuzzviewidpacker::Seeds())
        fuzz::WriteSeed(folder, name, bytes);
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
    const bool delta = (input.Byte() & 1) != 0;
    const size_t statedSize = input.Byte();
    const size_t previousSize = std::min(statedSize, input.Remaining());
    const std::vector<uint8_t> previous(input.Cursor(), input.Cursor() + previousSize);
    input.Skip(previousSize);
    const std::vector<uint8_t> stream = input.Rest();

    // Read cycles until the stream runs out; at most a few, so that an input stays quick.
    std::vector<fuzzviewidpacker::Values> read;
    std::vector<uint8_t> record;
    {
        BitstreamPacker in(stream.data(), stream.size(), delta ? &record : nullptr, previous.data(), previous.size());
        for (int cycle = 0; cycle < 8 && !in.HasReadPastEnd() && in.GetRemainingBits() > 0; ++cycle)
        {
            fuzzviewidpacker::Values values;
            fuzzviewidpacker::Pack(in, values, 0);
            if (!in.HasReadPastEnd())
                read.push_back(values);
        }
    }
    // Tolerance 0: a value is unchanged only when it equals the record's, so the reader gets it back.
    std::vector<uint8_t> again, written;
    {
        BitstreamPacker out(again, delta ? &written : nullptr, previous.data(), previous.size());
        for (fuzzviewidpacker::Values values : read)
            fuzzviewidpacker::Pack(out, values, 0);
        if (out.HasWriteFailed())
            return 0; // an identifier read from a reserved form has no compact form to go back to
    }
    std::vector<uint8_t> reread;
    BitstreamPacker in(again.data(), again.size(), delta ? &reread : nullptr, previous.data(), previous.size());
    for (const fuzzviewidpacker::Values& expected : read)
    {
        fuzzviewidpacker::Values values;
        fuzzviewidpacker::Pack(in, values, 0);
        if (in.HasReadPastEnd() || !Same(expected, values))
        {
            fprintf(stderr, "fuzz: a value read did not read back the same after writing it again\n");
            abort();
        }
    }
    if (delta && reread != written)
    {
        fprintf(stderr, "fuzz: the reader's state record differs from the writer's\n");
        abort();
    }
    return 0;
}
