#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <vector>

#include "Runtime/Input/TouchPhaseEmulation.h"

namespace
{
using Phase = TouchPhaseEmulation::TouchPhase;
const Phase kBegan = TouchPhaseEmulation::kTouchBegan;
const Phase kMoved = TouchPhaseEmulation::kTouchMoved;
const Phase kStationary = TouchPhaseEmulation::kTouchStationary;
const Phase kEnded = TouchPhaseEmulation::kTouchEnded;
const Phase kCanceled = TouchPhaseEmulation::kTouchCanceled;

// One step of a script: a pointer event (time in milliseconds), or 'R' (the frame's touches are
// about to be read: PreprocessTouches) or 'P' (they were read: PostprocessTouches).
struct TouchStep
{
    char op;
    int pointer = 0;
    float x = 0.0F;
    float y = 0.0F;
    Phase phase = kBegan;
    uint64_t milliseconds = 0;
};

TouchStep Event(int pointer, float x, float y, Phase phase, uint64_t milliseconds)
{
    return TouchStep{'E', pointer, x, y, phase, milliseconds};
}
const TouchStep kRead{'R'};
const TouchStep kNextFrame{'P'};

struct ExpectedTouch
{
    int fingerId;
    int phase;
    int tapCount;
};

struct TouchScript
{
    const char* name;
    float dpi;
    bool singlePointer;
    std::vector<TouchStep> steps;
    int touchCount;
    std::vector<ExpectedTouch> touches;
};

void RunTouchScript(TouchPhaseEmulation& emulation, const std::vector<TouchStep>& steps)
{
    for (const TouchStep& step : steps)
    {
        if (step.op == 'R')
            emulation.PreprocessTouches();
        else if (step.op == 'P')
            emulation.PostprocessTouches();
        else
            emulation.AddTouchEvent(step.pointer, step.x, step.y, step.phase, step.milliseconds, 1000);
    }
}

std::vector<TouchStep> Tap(int pointer, float x, uint64_t milliseconds)
{
    return {Event(pointer, x, 50, kBegan, milliseconds), Event(pointer, x, 50, kEnded, milliseconds + 10)};
}

std::vector<TouchStep> Join(std::initializer_list<std::vector<TouchStep>> parts)
{
    std::vector<TouchStep> steps;
    for (const std::vector<TouchStep>& part : parts)
        steps.insert(steps.end(), part.begin(), part.end());
    return steps;
}

TEST(TouchPhaseEmulationTest, ScriptsOfPointerEventsGiveTheirTouches)
{
    const std::vector<TouchStep> kFrames2 = {kRead, kNextFrame, kRead, kNextFrame};
    const TouchScript scripts[] = {
        {"a tap reads began in its frame", 100, false, Join({Tap(0, 10, 1000), {kRead}}), 1, {{0, kBegan, 1}}},
        {"then ended for one frame",
         100,
         false,
         Join({Tap(0, 10, 1000), {kRead, kNextFrame, kRead}}),
         1,
         {{0, kEnded, 1}}},
        {"then nothing", 100, false, Join({Tap(0, 10, 1000), kFrames2, {kRead}}), 0, {}},
        // The ended slot is freed by the first event more than 150 ms later: the next finger gets 0.
        {"an ended touch expires",
         100,
         false,
         Join({Tap(0, 10, 1000), kFrames2, {Event(1, 300, 300, kBegan, 1200), kRead}}),
         1,
         {{0, kBegan, 1}}},
        {"an ended touch is kept within 150 ms",
         100,
         false,
         Join({Tap(0, 10, 1000), kFrames2, {Event(1, 300, 300, kBegan, 1100), kRead}}),
         1,
         {{1, kBegan, 1}}},
        {"a second press 100 ms and 2 px on is a double tap",
         100,
         false,
         Join({Tap(0, 10, 1000), kFrames2, {Event(0, 12, 50, kBegan, 1110), kRead}}),
         1,
         {{0, kBegan, 2}}},
        {"160 ms on is a new tap",
         100,
         false,
         Join({Tap(0, 10, 1000), kFrames2, {Event(0, 12, 50, kBegan, 1170), kRead}}),
         1,
         {{0, kBegan, 1}}},
        {"30 px on is a new tap",
         100,
         false,
         Join({Tap(0, 10, 1000), kFrames2, {Event(0, 40, 50, kBegan, 1110), kRead}}),
         1,
         {{0, kBegan, 1}}},
        {"a triple tap",
         100,
         false,
         Join({Tap(0, 10, 1000), kFrames2, Tap(0, 11, 1100), kFrames2, {Event(0, 12, 50, kBegan, 1200), kRead}}),
         1,
         {{0, kBegan, 3}}},
        {"pointer 1 is ignored with multi-touch off", 100, true, {Event(1, 10, 10, kBegan, 1000), kRead}, 0, {}},
        {"pointer 0 works with multi-touch off",
         100,
         true,
         {Event(0, 10, 10, kBegan, 1000), kRead},
         1,
         {{0, kBegan, 1}}},
        {"a freed finger identifier is given again",
         100,
         false,
         {Event(0, 10, 10, kBegan, 1000), Event(1, 90, 90, kBegan, 1000), kRead, kNextFrame,
          Event(0, 10, 10, kEnded, 1050), kRead, kNextFrame, kRead, kNextFrame, Event(2, 50, 50, kBegan, 1300), kRead},
         2,
         {{0, kBegan, 1}, {1, kStationary, 1}}},
        {"a cancel marks the other touches",
         100,
         false,
         {Event(0, 10, 10, kBegan, 1000), Event(1, 90, 90, kBegan, 1000), kRead, kNextFrame,
          Event(1, 90, 90, kCanceled, 1050), kRead},
         2,
         {{0, kStationary, 1}, {1, kCanceled, 1}}},
        {"which end at the end of the frame",
         100,
         false,
         {Event(0, 10, 10, kBegan, 1000), Event(1, 90, 90, kBegan, 1000), kRead, kNextFrame,
          Event(1, 90, 90, kCanceled, 1050), kRead, kNextFrame, kRead},
         1,
         {{0, kCanceled, 1}}},
        // Two taps of one pointer inside one frame: the first is dropped, the second keeps its count.
        {"a tap superseded within its frame",
         100,
         false,
         Join({Tap(0, 10, 1000), {Event(0, 11, 50, kBegan, 1040), kRead}}),
         1,
         {{0, kBegan, 2}}},
        {"a move of an unknown pointer is dropped", 100, false, {Event(3, 10, 10, kMoved, 1000), kRead}, 0, {}},
    };
    for (const TouchScript& script : scripts)
    {
        SCOPED_TRACE(script.name);
        TouchPhaseEmulation emulation(script.dpi, script.singlePointer);
        RunTouchScript(emulation, script.steps);
        ASSERT_EQ(script.touchCount, emulation.GetTouchCount());
        for (size_t i = 0; i < script.touches.size(); ++i)
        {
            Touch touch{};
            ASSERT_TRUE(emulation.GetTouch(int(i), touch));
            EXPECT_EQ(script.touches[i].fingerId, touch.fingerId) << i;
            EXPECT_EQ(script.touches[i].phase, touch.phase) << i;
            EXPECT_EQ(script.touches[i].tapCount, touch.tapCount) << i;
        }
        Touch beyond{};
        EXPECT_FALSE(emulation.GetTouch(script.touchCount, beyond));
    }
}

// The second press of a double tap 2 px from the first, as an emulation at this density counts it.
int SecondPressTapCount(float dpi)
{
    TouchPhaseEmulation emulation(dpi, false);
    RunTouchScript(
        emulation,
        Join({Tap(0, 10, 1000), {kRead, kNextFrame, kRead, kNextFrame}, {Event(0, 12, 50, kBegan, 1110), kRead}}));
    Touch touch{};
    return emulation.GetTouch(0, touch) ? touch.tapCount : -1;
}

// The multi-tap radius is the process's, taken from the first emulation that asks: each order
// runs in a fresh process, so the other tests' screens do not decide it.
TEST(TouchPhaseEmulationTest, EveryEmulationSharesTheFirstOnesMultitapRadius)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    struct Order
    {
        const char* name;
        float firstDpi;
        float secondDpi;
        int firstTaps;
        int secondTaps;
    };
    const Order orders[] = {
        // No radius at all: every press is a first tap, whatever screen asks later.
        {"0 dpi first", 0, 100, 1, 1},
        {"100 dpi first", 100, 0, 2, 2},
        // 2 px lie outside a 10 dpi screen's 1.6 px radius, inside a 100 dpi one's 16 px.
        {"10 dpi first", 10, 100, 1, 1},
        {"100 dpi then 10 dpi", 100, 10, 2, 2},
    };
    for (const Order& order : orders)
    {
        SCOPED_TRACE(order.name);
        EXPECT_EXIT(
            {
                const int first = SecondPressTapCount(order.firstDpi);
                const int second = SecondPressTapCount(order.secondDpi);
                std::exit(first == order.firstTaps && second == order.secondTaps ? 0 : 10 + first * 4 + second);
            },
            testing::ExitedWithCode(0), "");
    }
}

TEST(TouchPhaseEmulationTest, MovesCarryDeltasAndOnlyHalfAPixelMakesAStationaryTouchMove)
{
    TouchPhaseEmulation emulation(100, false);
    RunTouchScript(emulation, {Event(0, 10, 20, kBegan, 1000), kRead, kNextFrame});
    Touch touch{};
    ASSERT_TRUE(emulation.GetTouch(0, touch));
    EXPECT_EQ(kStationary, touch.phase);

    RunTouchScript(emulation, {Event(0, 10.3F, 20, kMoved, 1020), kRead});
    ASSERT_TRUE(emulation.GetTouch(0, touch));
    EXPECT_EQ(kStationary, touch.phase);
    EXPECT_FLOAT_EQ(10.3F, touch.position.x);
    EXPECT_NEAR(0.3F, touch.positionDelta.x, 1e-5F);
    EXPECT_FLOAT_EQ(0.02F, touch.timeDelta);

    RunTouchScript(emulation, {kNextFrame, Event(0, 14, 23, kMoved, 1050), kRead});
    ASSERT_TRUE(emulation.GetTouch(0, touch));
    EXPECT_EQ(kMoved, touch.phase);
    EXPECT_NEAR(3.7F, touch.positionDelta.x, 1e-5F);
    EXPECT_FLOAT_EQ(3.0F, touch.positionDelta.y);
    EXPECT_FLOAT_EQ(10.0F, touch.rawPosition.x);
    EXPECT_FLOAT_EQ(0.03F, touch.timeDelta);
    EXPECT_FLOAT_EQ(1.0F, touch.pressure);
    EXPECT_EQ(1, emulation.GetActiveTouchCount());

    // The frame's end clears the delta and settles the touch.
    emulation.PostprocessTouches();
    ASSERT_TRUE(emulation.GetTouch(0, touch));
    EXPECT_EQ(kStationary, touch.phase);
    EXPECT_FLOAT_EQ(0.0F, touch.positionDelta.x);
}

TEST(TouchPhaseEmulationTest, TimeStampsOfEveryUnitBecomeMicroseconds)
{
    const struct
    {
        uint64_t timeUnit;
        uint64_t first;
        uint64_t second;
    } units[] = {
        {1000, 2000, 2250},                   // milliseconds
        {1000000, 2000000, 2250000},          // microseconds
        {1000000000, 2000000000, 2250000000}, // nanoseconds
        {0, 2000000, 2250000},                // no unit: read as microseconds
        {3, 6, 7},                            // 333,333 µs a tick, the division taken first
    };
    for (const auto& unit : units)
    {
        SCOPED_TRACE(unit.timeUnit);
        TouchPhaseEmulation emulation(100, false);
        emulation.AddTouchEvent(0, 10, 10, kBegan, unit.first, unit.timeUnit);
        emulation.PreprocessTouches();
        emulation.PostprocessTouches();
        emulation.AddTouchEvent(0, 20, 10, kMoved, unit.second, unit.timeUnit);
        Touch touch{};
        ASSERT_TRUE(emulation.GetTouch(0, touch));
        EXPECT_FLOAT_EQ(unit.timeUnit == 3 ? 0.333333F : 0.25F, touch.timeDelta);
    }
}

TEST(TouchPhaseEmulationTest, ThirtyTwoFingersAtMostAndTheFlags)
{
    TouchPhaseEmulation emulation(100, false, true);
    for (int pointer = 0; pointer < 33; ++pointer)
        emulation.AddTouchEvent(pointer, float(pointer * 40), 10, kBegan, 1000, 1000);
    emulation.PreprocessTouches();
    EXPECT_EQ(32, emulation.GetTouchCount());
    Touch last{};
    ASSERT_TRUE(emulation.GetTouch(31, last));
    EXPECT_EQ(31, last.fingerId);
    EXPECT_TRUE(emulation.IsTouchPressureSupported());
    EXPECT_FALSE(emulation.IsStylusTouchSupported());
    EXPECT_TRUE(emulation.IsMultiTouchEnabled());
    emulation.SetMultiTouchEnabled(false);
    EXPECT_FALSE(emulation.IsMultiTouchEnabled());

    TouchPhaseEmulation single(100, true);
    EXPECT_FALSE(single.IsTouchPressureSupported());
    single.SetMultiTouchEnabled(true);
    EXPECT_FALSE(single.IsMultiTouchEnabled());
    emulation.InitTouches();
    EXPECT_EQ(0, emulation.GetTouchCount());
}
} // namespace
