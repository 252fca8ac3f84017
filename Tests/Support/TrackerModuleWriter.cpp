/*
 * Builds small XM and MOD files in memory, byte by byte, around one sine cycle.
 * MakeTestTrackerModule picks the format; both builders append fields strictly in file order
 * through the Put and integer helpers, so each field's offset follows from the widths before it.
 * The size fields are written as constants, so adding or widening a field means changing them and
 * the offsets in the header too.
 */
#include "Tests/Support/TrackerModuleWriter.h"

#include <cmath>
#include <cstring>

namespace
{
// A fixed-width text field: longer text is cut with no terminator, shorter text is filled with
// zeros, so "sine" in 22 bytes is 4 letters and 18 zeros.
void Put(std::vector<uint8_t>& out, const char* text, size_t width)
{
    const size_t length = std::min(strlen(text), width);
    out.insert(out.end(), text, text + length);
    out.insert(out.end(), width - length, uint8_t(0));
}

void Le16(std::vector<uint8_t>& out, uint32_t v)
{
    out.push_back(uint8_t(v));
    out.push_back(uint8_t(v >> 8));
}

void Le32(std::vector<uint8_t>& out, uint32_t v)
{
    Le16(out, v & 0xFFFF);
    Le16(out, v >> 16);
}

void Be16(std::vector<uint8_t>& out, uint32_t v)
{
    out.push_back(uint8_t(v >> 8));
    out.push_back(uint8_t(v));
}

// Exactly one period, so looping from the last sample to the first is seamless. The peak of 100
// stays within int8_t: 4 samples give 0, 100, 0, -100.
std::vector<int8_t> SineCycle(int samples)
{
    std::vector<int8_t> cycle(static_cast<size_t>(samples));
    for (int i = 0; i < samples; ++i)
        cycle[size_t(i)] = int8_t(std::lround(100.0 * std::sin(2.0 * M_PI * i / samples)));
    return cycle;
}

std::vector<uint8_t> MakeXM(int cycleSamples, int rows)
{
    std::vector<uint8_t> out;
    Put(out, "Extended Module: ", 17);
    Put(out, "test tone", 20);
    out.push_back(0x1A);
    Put(out, "test writer", 20);
    Le16(out, 0x0104);
    // The header size counts from this field itself: 4 + 8 * 2 + 256 = 276. The 60 bytes before it
    // are not included.
    Le32(out, 276);
    Le16(out, 1);   // song length
    Le16(out, 0);   // restart
    Le16(out, 2);   // channels
    Le16(out, 1);   // patterns
    Le16(out, 1);   // instruments
    Le16(out, 1);   // linear frequencies
    Le16(out, 6);   // speed
    Le16(out, 125); // beats
    out.insert(out.end(), 256, uint8_t(0));
    // The pattern, packed: row 0 strikes C-4 with instrument 1; every other cell is empty.
    std::vector<uint8_t> cells = {0x83, 49, 1, 0x80};
    // A byte with the top bit set says which cell fields follow: 0x83 is note and instrument, 0x80
    // none. With two channels each further row takes two bytes, so 64 rows pack into 4 + 63 * 2 =
    // 130.
    for (int row = 1; row < rows; ++row)
        cells.insert(cells.end(), {0x80, 0x80});
    Le32(out, 9);
    out.push_back(0);
    Le16(out, uint32_t(rows));
    Le16(out, uint32_t(cells.size()));
    out.insert(out.end(), cells.begin(), cells.end());
    // The instrument and its one sample header.
    Le32(out, 263);
    Put(out, "sine", 22);
    out.push_back(0);
    Le16(out, 1);
    Le32(out, 40);
    // The first 96 zeros map every note to sample 0, and the zero envelope flags leave the volume
    // steady. With the 24 bytes after it and the 33 before, this makes up the 263 declared above.
    out.insert(out.end(), 96 + 48 + 48 + 2 + 6 + 2 + 4, uint8_t(0));
    Le16(out, 0);
    out.insert(out.end(), 22, uint8_t(0));
    Le32(out, uint32_t(cycleSamples));
    Le32(out, 0);
    Le32(out, uint32_t(cycleSamples));
    out.push_back(64);  // volume
    out.push_back(0);   // finetune
    out.push_back(1);   // forward loop, 8-bit
    out.push_back(128); // panning
    out.push_back(0);   // relative note
    out.push_back(0);
    Put(out, "sine", 22);
    // 8-bit samples are stored as differences.
    int8_t last = 0;
    for (const int8_t sample : SineCycle(cycleSamples))
    {
        // The difference wraps modulo 256, and the player's addition wraps back. For 3 samples, 87
        // to -87 is -174, stored as 82; 87 + 82 = 169, which reads as -87.
        out.push_back(uint8_t(int8_t(sample - last)));
        last = sample;
    }
    return out;
}

std::vector<uint8_t> MakeMOD(int cycleSamples)
{
    std::vector<uint8_t> out;
    Put(out, "test tone", 20);
    // MOD lengths count 16-bit words, so an odd cycle is rounded up and padded with one zero
    // below: 33 samples become 17 words, 34 bytes.
    const int words = (cycleSamples + 1) / 2;
    // The "M.K." tag implies 31 sample headers, so the 30 unused ones must be present too. At 30
    // bytes each they put the tag at offset 1080, where players look for it.
    for (int i = 0; i < 31; ++i)
    {
        Put(out, i == 0 ? "sine" : "", 22);
        Be16(out, i == 0 ? uint32_t(words) : 0);
        out.push_back(0);
        out.push_back(i == 0 ? 64 : 0);
        Be16(out, 0);
        Be16(out, i == 0 ? uint32_t(words) : 1);
    }
    out.push_back(1);
    out.push_back(127);
    out.insert(out.end(), 128, uint8_t(0));
    Put(out, "M.K.", 4);
    std::vector<uint8_t> pattern(64 * 4 * 4, 0);
    // The period's 12 bits span two bytes: 0x1 and 0xAC make 0x1AC, 428. The sample number is
    // split between the high halves of bytes 0 and 2.
    pattern[0] = 0x01;
    pattern[1] = 0xAC; // period 428
    pattern[2] = 0x10; // sample 1
    out.insert(out.end(), pattern.begin(), pattern.end());
    std::vector<int8_t> cycle = SineCycle(cycleSamples);
    cycle.resize(size_t(words) * 2, 0);
    for (const int8_t sample : cycle)
        out.push_back(uint8_t(sample));
    return out;
}
} // namespace

std::vector<uint8_t> MakeTestTrackerModule(TestTrackerKind kind, int cycleSamples, int rows)
{
    return kind == TestTrackerKind::kXM ? MakeXM(cycleSamples, rows) : MakeMOD(cycleSamples);
}

double TestTrackerModuleSeconds(TestTrackerKind kind, int rows)
{
    // A tick lasts 2.5 / 125 = 0.02 s and a row has 6 ticks, so 64 rows play 7.68 s.
    return (kind == TestTrackerKind::kXM ? rows : 64) * 0.12;
}
