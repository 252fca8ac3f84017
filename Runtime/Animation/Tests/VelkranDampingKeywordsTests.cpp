// The damping records' first-order lag and the keyword table's identifiers, checked beside zlib's
// CRC-32 of the keyword texts, including a first use from many threads at once.
#include <gtest/gtest.h>

#include <zlib.h>

#include <atomic>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <limits>
#include <mutex>
#include <thread>
#include <vector>

#include "Runtime/Animation/Velkran/Crc32.h"
#include "Runtime/Animation/Velkran/Damping.h"
#include "Runtime/Animation/Velkran/Keywords.h"

namespace VelkranDampingKeywordsTests
{
using velkran::dynamics::ScalDamp;
using velkran::dynamics::VectorDamp;

// Written out here rather than read from the table, so a reordered or misspelt entry shows.
const char* const kTexts[] = {
    "T",
    "Q",
    "S",
    "A",
    "B",
    "C",
    "D",
    "E",
    "X",
    "Y",
    "Z",
    "W",
    "Result",
    "Min",
    "Max",
    "Value",
    "MinMin",
    "MinMax",
    "MaxMin",
    "MaxMax",
    "In",
    "Out",
    "RangeA",
    "RangeB",
    "RangeC",
    "RangeD",
    "RangeE",
    "WeightA",
    "WeightB",
    "WeightC",
    "WeightD",
    "WeightE",
    "OutA",
    "OutB",
    "OutC",
    "OutD",
    "OutE",
    "Num",
    "Den",
    "Rem",
    "DampTime",
    "DeltaTime",
    "PreviousValue",
    "GravityWeight",
    "SrcRefX",
    "DstRefX",
    "SrcPivotX",
    "DstPivotX",
    "RefWeight",
    "PivotWeight",
    "XI",
    "XO",
    "Condition",
    "StateTime",
    "StateSpeed",
    "StateExitTime",
    "DoTransition",
    "NextStateStartTime",
    "TransitionDuration",
    "TransitionOffset",
    "TransitionStartTime",
    "StateMachineWeight",
    "TransitionTime",
    "BlendWeight",
    "StateWeight",
    "StabilizeFeet",
    "RootX",
    "LeftFoot.WeightT",
    "LeftFoot.WeightR",
    "RightFoot.WeightT",
    "RightFoot.WeightR",
    "ComputeSource",
    "LookAt",
    "LeftFootX",
    "RightFootX",
    "LeftFootSpeedT",
    "LeftFootSpeedQ",
    "RightFootSpeedT",
    "RightFootSpeedQ",
    "LeftFootStableT",
    "LeftFootStableQ",
    "RightFootStableT",
    "RightFootStableQ",
    "RootSpeedT",
    "RootSpeedQ",
    "RootStableT",
    "RootStableQ",
    "LeftFootProjX",
    "RightFootProjX",
    "PlantFeet",
    "LeftFootSafeX",
    "RightFootSafeX",
    "PositionX",
    "PositionY",
    "PositionZ",
    "QuaternionX",
    "QuaternionY",
    "QuaternionZ",
    "QuaternionW",
    "ScaleX",
    "ScaleY",
    "ScaleZ",
    "DynamicCurve",
};

// Gives the expected identifier of a keyword: zlib's CRC-32 started from 0 over the characters
// without the terminating null. The cast matters because zlib returns an unsigned long, which is
// wider than 32 bits on some platforms.
uint32_t ZlibCrc(const char* text)
{
    return uint32_t(crc32(0L, reinterpret_cast<const Bytef*>(text), uInt(strlen(text))));
}

// The expected values follow start + (target - start) * |dt| / (|dt| + damp). For the row {3, 0,
// 8, 1} that is 0 + 8 * 1 / (1 + 3) = 2.
TEST(VelkranDamping, ScalarStepIsTheFirstOrderLag)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // A damp time of -1 with a delta time of 1 would make the divisor |dt| + damp equal to 0, so
    // that row pins the jump to the target in place of a division.
    struct Case
    {
        float damp, start, target, dt, expected;
    } cases[] = {
        {0.0f, 2.0f, 10.0f, 1.0f, 10.0f},  // no damping: the target at once
        {1.0f, 2.0f, 10.0f, 1.0f, 6.0f},   // delta time equal to the damp time: half-way
        {1.0f, 2.0f, 10.0f, -1.0f, 6.0f},  // a negative delta time counts as positive
        {3.0f, 0.0f, 8.0f, 1.0f, 2.0f},    // a quarter of the way
        {1.0f, 5.0f, -5.0f, 0.0f, 5.0f},   // no time passes: no move
        {-1.0f, 2.0f, 10.0f, 1.0f, 10.0f}, // negative damp time: the target
        {nan, 2.0f, 10.0f, 1.0f, 10.0f},   // NaN damp time: the target, no NaN
    };
    for (const Case& c : cases)
    {
        // A fresh record for each row, since Evaluate leaves its result in m_Value and the next
        // row would otherwise start from it.
        ScalDamp damp;
        damp.m_DampTime = c.damp;
        damp.m_Value = c.start;
        damp.Evaluate(c.target, c.dt);
        // A NaN compares unequal to everything, so this also fails if the NaN damp time reaches
        // the value.
        EXPECT_FLOAT_EQ(c.expected, damp.m_Value) << "damp " << c.damp << " dt " << c.dt;
    }
}

// Each step starts from the value the last one left, so the gap to the target shrinks by the
// factor 0.5 / (1/60 + 0.5), about 0.968, and about 0.0014 of it is left after 200 steps.
TEST(VelkranDamping, RepeatedStepsApproachTheTargetWithoutOvershoot)
{
    ScalDamp damp;
    damp.m_DampTime = 0.5f;
    damp.m_Value = 0.0f;
    float previous = 0.0f;
    for (int i = 0; i < 200; ++i)
    {
        damp.Evaluate(1.0f, 1.0f / 60.0f);
        // Strict growth can be asked for because even the last step moves the value by about 5e-5,
        // far more than the spacing of floats just below 1.
        ASSERT_GT(damp.m_Value, previous);
        ASSERT_LE(damp.m_Value, 1.0f);
        previous = damp.m_Value;
    }
    // Closed form of the lag with a fixed step: 1 - (damp / (dt + damp))^n.
    EXPECT_NEAR(1.0 - std::pow(0.5 / (1.0 / 60.0 + 0.5), 200.0), damp.m_Value, 1e-5);
}

// With a damp time of 1 and a delta time of -1 each lane goes half-way: x from 0 to 1, y stays at
// 2, z from -4 to 0 and w from 8 to 4. These are exact in floating point, so the vectors are
// compared without a tolerance.
TEST(VelkranDamping, VectorStepDampsEveryLaneIncludingW)
{
    VectorDamp damp;
    damp.m_DampTime = 1.0f;
    damp.m_Value = math::float4(0.0f, 2.0f, -4.0f, 8.0f);
    damp.Evaluate(math::float4(2.0f, 2.0f, 4.0f, 0.0f), -1.0f);
    EXPECT_EQ(math::float4(1.0f, 2.0f, 0.0f, 4.0f), damp.m_Value);

    // The same record goes on from the values above, and a NaN damp time has to put all four lanes
    // on the target.
    damp.m_DampTime = std::numeric_limits<float>::quiet_NaN();
    damp.Evaluate(math::float4(9.0f, 8.0f, 7.0f, 6.0f), 0.5f);
    EXPECT_EQ(math::float4(9.0f, 8.0f, 7.0f, 6.0f), damp.m_Value);
}

TEST(VelkranKeywords, EveryIdentifierIsTheCrcOfItsTextInEnumeratorOrder)
{
    // Fault: keywords looked up before the animator class had filled the shared CRC table kept
    // wrong identifiers for the whole process (this process builds no animator class first).
    static_assert(sizeof(kTexts) / sizeof(kTexts[0]) == velkran::eLastString);
    // The count is pinned as a number too, so adding a keyword to both the enumeration and the
    // texts still has to be acknowledged here.
    ASSERT_EQ(103, int(velkran::eLastString));
    const velkran::ReflectionString* table = velkran::ReserveKeywordTable();
    ASSERT_NE(nullptr, table);
    for (int i = 0; i < velkran::eLastString; ++i)
    {
        ASSERT_NE(nullptr, table[i].m_Str) << i;
        EXPECT_STREQ(kTexts[i], table[i].m_Str) << i;
        EXPECT_EQ(ZlibCrc(kTexts[i]), table[i].m_ID) << kTexts[i];
        // Ties the lookup by enumerator to the table position, which holds as long as the
        // enumerators run from 0 without gaps.
        EXPECT_EQ(table[i].m_ID, velkran::CRCKey(velkran::eString(i))) << kTexts[i];
    }
    // The loop above casts plain indices to enumerators, so it would not notice two enumerators
    // swapped in the header alone. These pairs name the enumerators and tie them to their texts.
    struct Fixed
    {
        velkran::eString key;
        const char* text;
    } fixed[] = {{velkran::eT, "T"},
                 {velkran::eResult, "Result"},
                 {velkran::eDampTime, "DampTime"},
                 {velkran::eCondition, "Condition"},
                 {velkran::eRootX, "RootX"},
                 {velkran::eLeftFootWeightT, "LeftFoot.WeightT"},
                 {velkran::eLookAt, "LookAt"},
                 {velkran::ePositionX, "PositionX"},
                 {velkran::eQuaternionX, "QuaternionX"},
                 {velkran::eScaleX, "ScaleX"},
                 {velkran::eDynamicCurve, "DynamicCurve"}};
    for (const Fixed& f : fixed)
        EXPECT_EQ(ZlibCrc(f.text), velkran::CRCKey(f.key)) << f.text;
    EXPECT_EQ(102, int(velkran::eDynamicCurve));
    EXPECT_EQ(72, int(velkran::eLookAt));
    // The single byte 0x54.
    const unsigned char t = 0x54;
    // Hashing one explicit byte shows that the identifier covers the character alone, with no
    // terminator or length mixed in.
    EXPECT_EQ(uint32_t(crc32(0L, &t, 1)), velkran::CRCKey(velkran::eT));
}

TEST(VelkranKeywords, TheSharedTableIsZlibsAndBuiltByItsFirstReader)
{
    // Get has to come before the flag is read, because the call is what guarantees that the table
    // is filled.
    const uint32_t* table = velkran::crc32_table::Get();
    EXPECT_TRUE(velkran::crc32_table::isInitialized);
    const z_crc_t* reference = get_crc_table();
    for (int i = 0; i < 256; ++i)
        ASSERT_EQ(uint32_t(reference[i]), table[i]) << i;
}

TEST(VelkranKeywords, ConcurrentFirstCallsSeeOneCompleteTable)
{
    // The threads are held at a gate until all eight have arrived, so that their lookups start as
    // close together as possible.
    constexpr int kThreads = 8;
    std::mutex mutex;
    std::condition_variable ready;
    // Both waiting and go are read and written under the mutex.
    int waiting = 0;
    bool go = false;
    // Sized up front with one slot per thread, so the workers write without a lock and nothing
    // reallocates under them.
    std::vector<const velkran::ReflectionString*> seen(kThreads, nullptr);
    std::vector<uint32_t> lastKey(kThreads, 0);
    std::vector<std::thread> threads;
    // The index is captured by value because the loop goes on changing it. The rest is captured by
    // reference and outlives the threads, which are joined below.
    for (int i = 0; i < kThreads; ++i)
        threads.emplace_back(
            [&, i]
            {
                {
                    // The inner scope releases the mutex before the lookups; held any longer, it
                    // would run them one after another.
                    std::unique_lock<std::mutex> lock(mutex);
                    ++waiting;
                    ready.notify_all();
                    // The predicate covers spurious wake-ups, and also the notifications other
                    // arriving threads send while go is still false.
                    ready.wait(lock, [&] { return go; });
                }
                lastKey[i] = velkran::CRCKey(velkran::eDynamicCurve);
                seen[i] = velkran::ReserveKeywordTable();
            });
    {
        std::unique_lock<std::mutex> lock(mutex);
        // A worker gives up the mutex by waiting on the condition, so once the count reads 8 here
        // all of them are parked at the gate.
        ready.wait(lock, [&] { return waiting == kThreads; });
        go = true;
    }
    ready.notify_all();
    // Joining makes the workers' writes to seen and lastKey visible to the checks that follow.
    for (std::thread& thread : threads)
        thread.join();
    for (int i = 0; i < kThreads; ++i)
    {
        EXPECT_EQ(seen[0], seen[i]);
        EXPECT_EQ(ZlibCrc("DynamicCurve"), lastKey[i]);
    }
}
} // namespace VelkranDampingKeywordsTests
