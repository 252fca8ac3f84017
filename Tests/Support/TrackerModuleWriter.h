#pragma once
// Test tracker modules: one looping single-cycle sine, struck once on the first row of the only
// pattern in the first channel and held to the song's end (speed 6, 125 beats: 0.12 s a row). The
// tone is the module's sample rate over the cycle's length: 8363 Hz in an XM, 8287 Hz (period 428)
// in a MOD.
#include <cstddef>
#include <cstdint>
#include <vector>

enum class TestTrackerKind
{
    kXM,
    kMOD
};

// rows is 1 to 256 for an XM; a MOD's pattern is always 64 rows.
std::vector<uint8_t> MakeTestTrackerModule(TestTrackerKind kind, int cycleSamples, int rows = 64);
// Seconds the test module plays.
double TestTrackerModuleSeconds(TestTrackerKind kind, int rows = 64);
// Byte offsets of the XM's stored sizes (for tests that make them lie).
constexpr size_t kTestXMPatternPackedSizeOffset = 60 + 276 + 7;
constexpr size_t kTestXMSampleLengthOffset(int rows)
{
    return 60 + 276 + 9 + 3 + 1 + size_t(rows - 1) * 2 + 263;
}
