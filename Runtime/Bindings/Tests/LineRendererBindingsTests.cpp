// The line and trail renderer calls on the real runtime: the shared look written only into a
// private block, widths through the multiplier, colour bytes, arguments tested before self, and
// position arrays shorter or longer than the line.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "Runtime/Bindings/Tests/EngineMethodCall.h"
#include "Runtime/Mono/NativeValueWrapper.h"
#include "Runtime/Mono/ScriptingWrapper.h"
#include "Runtime/Mono/Tests/ManagedRuntimeTestSupport.h"
#include "Runtime/Objects/BaseObject.h"
#include "Runtime/Renderers/LineRenderer.h"
#include "Runtime/Renderers/TrailRenderer.h"
#include "Tests/Support/LogCapture.h"

namespace
{
using LineWidthCurve = AnimationCurveTpl<float>;

// Calls the script-side members of LineRenderer and TrailRenderer by name on real native objects,
// then compares the returned value, the exception text and the native parameters. SetUp makes one
// line and its managed wrapper, and Line is Call with that wrapper as self. What Produce makes is
// kept in m_Objects, which TearDown empties from the back. Tests often write native state directly
// through GetWritableParameters and read it back through a script call, or the other way round, so
// each side checks the other.
class LineRendererBindingsTest : public ManagedObjectsRuntimeTest
{
protected:
    void SetUp() override
    {
        ManagedObjectsRuntimeTest::SetUp();
        // A fatal assertion in the base SetUp only returns from that function, so it has to be
        // asked for here before objects are made on a runtime that did not start.
        if (HasFatalFailure())
            return;
        // m_Line is a second pointer to an object that m_Objects holds for destruction.
        m_Line = static_cast<LineRenderer*>(Produce(TypeOf<LineRenderer>()));
        m_LineWrapper = Scripting::ScriptingWrapperFor(m_Line);
        ASSERT_NE(nullptr, m_LineWrapper);
    }
    void TearDown() override
    {
        // Newest first, so a trail made inside a test goes before the line from SetUp. Null
        // entries are objects a test has already destroyed through DestroyLine.
        for (auto it = m_Objects.rbegin(); it != m_Objects.rend(); ++it)
            if (*it != nullptr)
                DestroySingleObject(*it);
    }
    // The new object is reset to its defaults and recorded for TearDown, so a caller must not
    // destroy it without also clearing its entry in m_Objects.
    Object* Produce(const Tavlo::Type* type)
    {
        Object* object = Object::Produce(type, 0, kMemBaseObject, kCreateObjectDefault);
        object->Reset();
        m_Objects.push_back(object);
        return object;
    }
    // Clears the line's entry before destroying it, otherwise TearDown would destroy it a second
    // time. m_LineWrapper is left as it is, so later calls through Line reach a wrapper whose
    // native object is gone.
    void DestroyLine()
    {
        for (Object*& held : m_Objects)
            if (held == m_Line)
                held = nullptr;
        DestroySingleObject(m_Line);
        m_Line = nullptr;
    }
    // Arguments follow the runtime's invoke convention: a value type is passed by its address,
    // while a managed object or array is passed as its own pointer.
    StaticCallResult Call(MonoObject* self, const char* className, const char* method,
                          std::vector<void*> arguments = {})
    {
        return CallEngineMember(m_EngineImage, className, self, method, std::move(arguments));
    }
    StaticCallResult Line(const char* method, std::vector<void*> arguments = {})
    {
        return Call(m_LineWrapper, "LineRenderer", method, std::move(arguments));
    }
    float LineFloat(const char* method) { return UnboxedResult<float>(Line(method)); }
    // The value is a parameter of this helper, so its address stays valid for the whole call. An
    // empty exception text means that nothing was raised.
    void SetLineFloat(const char* method, float value) { EXPECT_EQ("", Line(method, {&value}).exception) << method; }
    // Replaces the keys on the native curve without going through the script setters, so a test
    // can start from an exact curve, including one without keys.
    void SetKeys(const std::vector<LineWidthCurve::Keyframe>& keys)
    {
        LineWidthCurve& curve = m_Line->GetWritableParameters().widthCurve;
        curve.Assign(keys.data(), keys.data() + keys.size());
        // The keys were changed behind the curve's back, so anything it cached from the old ones
        // has to be dropped.
        curve.InvalidateCache();
    }
    // Vector3 is a value type, so its elements lie inline and the element size is that of
    // Vector3f. A new managed array starts zeroed, which the checks on untouched elements rely on.
    MonoArray* Positions(uint32_t length)
    {
        return scripting_array_new(EngineClass("Vector3"), sizeof(Vector3f), length);
    }
    // Elements are contiguous, so the address of element 0 can be indexed like a plain array, up
    // to the array's length.
    static Vector3f* Elements(MonoArray* array)
    {
        return static_cast<Vector3f*>(scripting_array_element_ptr(array, 0, sizeof(Vector3f)));
    }

    LineRenderer* m_Line = nullptr;
    MonoObject* m_LineWrapper = nullptr;
    std::vector<Object*> m_Objects;
};

TEST_F(LineRendererBindingsTest, AWriteGoesToAPrivateBlockWhileAnotherHolderKeepsTheShared)
{
    // Acquiring adds a second holder, which makes the block shared. The setter then has to move
    // the renderer to a block of its own: the held one stays at 1 while the renderer's reads 3.
    LineParameters* held = m_Line->AcquireParameters();
    held->widthMultiplier = 1.0F;
    SetLineFloat("set_widthMultiplier", 3.0F);
    EXPECT_EQ(1.0F, held->widthMultiplier);
    EXPECT_NE(held, &m_Line->GetParameters());
    EXPECT_EQ(3.0F, m_Line->GetParameters().widthMultiplier);

    // Once the renderer holds its own block, further writes keep it.
    const LineParameters* own = &m_Line->GetParameters();
    SetLineFloat("set_startWidth", 6.0F);
    // The same address before and after shows that the second write made no further copy.
    EXPECT_EQ(own, &m_Line->GetParameters());
    // Stored widths are divided by the multiplier: 6 / 3 = 2.
    EXPECT_FLOAT_EQ(2.0F, m_Line->GetParameters().widthCurve.GetKey(0).value);
    // Pairs with AcquireParameters, and comes last because the checks above still read the held
    // block.
    held->Release();
}

TEST_F(LineRendererBindingsTest, WidthsGoThroughTheMultiplierAndEndWidthAddsAKeyAtTimeOne)
{
    m_Line->GetWritableParameters().widthMultiplier = 2.0F;
    SetKeys({LineWidthCurve::Keyframe(0.0F, 0.5F)});
    // Key value 0.5 times multiplier 2 reads as 1.
    EXPECT_FLOAT_EQ(1.0F, LineFloat("get_startWidth"));
    SetLineFloat("set_startWidth", 3.0F);
    // The setter divides where the getter multiplies: 3 / 2 = 1.5, written over the value of key
    // 0.
    EXPECT_FLOAT_EQ(1.5F, m_Line->GetParameters().widthCurve.GetKey(0).value);

    // The curve has only its key at time 0, so there is no end key to change and one is added at
    // time 1 with 5 / 2 = 2.5.
    SetLineFloat("set_endWidth", 5.0F);
    const LineWidthCurve& curve = m_Line->GetParameters().widthCurve;
    ASSERT_EQ(2, curve.GetKeyCount());
    EXPECT_EQ(1.0F, curve.GetKey(1).time);
    EXPECT_FLOAT_EQ(2.5F, curve.GetKey(1).value);
    // This time a key at time 1 exists, so its value becomes 8 / 2 = 4 and the count stays at 2.
    SetLineFloat("set_endWidth", 8.0F);
    ASSERT_EQ(2, m_Line->GetParameters().widthCurve.GetKeyCount());
    EXPECT_FLOAT_EQ(4.0F, m_Line->GetParameters().widthCurve.GetKey(1).value);
    EXPECT_FLOAT_EQ(8.0F, LineFloat("get_endWidth"));
    // 1.5 times 2 is still 3: neither write to the end width touched the start key.
    EXPECT_FLOAT_EQ(3.0F, LineFloat("get_startWidth"));
}

// A width multiplier of 0 made the width setters store an infinite or NaN key.
TEST_F(LineRendererBindingsTest, AZeroMultiplierStoresTheWidthItselfAsAFiniteKey)
{
    // There is nothing to divide by here. 4 / 0 would be infinite and 0 / 0 would be NaN, so a
    // start width of 4 and an end width of 0 try both cases, and each is expected back undivided.
    m_Line->GetWritableParameters().widthMultiplier = 0.0F;
    SetKeys({LineWidthCurve::Keyframe(0.0F, 1.0F), LineWidthCurve::Keyframe(1.0F, 1.0F)});
    SetLineFloat("set_startWidth", 4.0F);
    SetLineFloat("set_endWidth", 0.0F);
    const LineWidthCurve& curve = m_Line->GetParameters().widthCurve;
    ASSERT_EQ(2, curve.GetKeyCount());
    EXPECT_EQ(4.0F, curve.GetKey(0).value);
    EXPECT_EQ(0.0F, curve.GetKey(1).value);
    EXPECT_TRUE(std::isfinite(curve.GetKey(0).value));
    EXPECT_TRUE(std::isfinite(curve.GetKey(1).value));
}

// An empty width curve (scripts can set one) was read and written at key 0 without a key there.
TEST_F(LineRendererBindingsTest, AnEmptyWidthCurveReadsZeroAndTheSettersAddTheirKey)
{
    // A multiplier other than 1 shows that an added key is divided as well: 4 / 2 = 2 for the
    // start and 6 / 2 = 3 for the end.
    m_Line->GetWritableParameters().widthMultiplier = 2.0F;
    SetKeys({});
    EXPECT_EQ(0.0F, LineFloat("get_startWidth"));
    EXPECT_EQ(0.0F, LineFloat("get_endWidth"));
    SetLineFloat("set_startWidth", 4.0F);
    ASSERT_EQ(1, m_Line->GetParameters().widthCurve.GetKeyCount());
    EXPECT_EQ(0.0F, m_Line->GetParameters().widthCurve.GetKey(0).time);
    EXPECT_EQ(2.0F, m_Line->GetParameters().widthCurve.GetKey(0).value);

    // Emptied again so that the end setter meets a curve without keys on its own. It adds just the
    // key at time 1, which therefore sits at index 0, and no start key along with it.
    SetKeys({});
    SetLineFloat("set_endWidth", 6.0F);
    ASSERT_EQ(1, m_Line->GetParameters().widthCurve.GetKeyCount());
    EXPECT_EQ(1.0F, m_Line->GetParameters().widthCurve.GetKey(0).time);
    EXPECT_EQ(3.0F, m_Line->GetParameters().widthCurve.GetKey(0).value);
}

TEST_F(LineRendererBindingsTest, ColoursBecomeRoundedClampedBytesAndEndColorMakesASecondColourKey)
{
    struct Case
    {
        float channel;
        uint8_t byte;
    };
    // Each channel is scaled by 255, rounded and held to 0..255: 0.5 gives 127.5 and so 128, 0.998
    // gives 254.49 and so 254, 1/255 gives 1, while -1 and 2 stop at the ends.
    for (const Case& c : {Case{0.5F, 128}, Case{-1.0F, 0}, Case{2.0F, 255}, Case{0.998F, 254}, Case{1.0F / 255.0F, 1}})
    {
        // The tested value goes into red and alpha together, and blue stays at 1, so a mix-up of
        // channels would show.
        ColorRGBAf color(c.channel, 0.0F, 1.0F, c.channel);
        EXPECT_EQ("", Line("INTERNAL_set_startColor", {&color}).exception);
        const ColorRGBA32 key = m_Line->GetParameters().colorGradient.m_Keys[0];
        EXPECT_EQ(c.byte, key.r) << c.channel;
        EXPECT_EQ(c.byte, key.a) << c.channel;
        EXPECT_EQ(255, key.b);
    }

    Gradient& gradient = m_Line->GetWritableParameters().colorGradient;
    // With a single colour key there is no separate end key, so the end setter has to add one. The
    // alpha count is set to 1 too, to show that it does not grow with the colour count.
    gradient.m_NumColorKeys = 1;
    gradient.m_NumAlphaKeys = 1;
    ColorRGBAf end(0.0F, 1.0F, 0.0F, 0.2F);
    EXPECT_EQ("", Line("INTERNAL_set_endColor", {&end}).exception);
    const Gradient& written = m_Line->GetParameters().colorGradient;
    EXPECT_EQ(2, written.m_NumColorKeys);
    EXPECT_EQ(1, written.m_NumAlphaKeys);
    // Gradient times are stored as integers, and 65535 is the far end, so the added key sits at
    // the end of the line.
    EXPECT_EQ(65535, written.m_ColorTimes[1]);
    // The packed form compares all four channels at once. Alpha 0.2 becomes 0.2 * 255 = 51, and 51
    // / 255 reads back as 0.2 below.
    EXPECT_EQ(ColorRGBA32(0, 255, 0, 51).GetPacked(), written.m_Keys[1].GetPacked());

    ColorRGBAf read;
    EXPECT_EQ("", Line("INTERNAL_get_endColor", {&read}).exception);
    EXPECT_FLOAT_EQ(1.0F, read.g);
    EXPECT_FLOAT_EQ(0.2F, read.a);
}

TEST_F(LineRendererBindingsTest, CurvesAndGradientsCrossAsCopies)
{
    SetKeys({LineWidthCurve::Keyframe(0.0F, 0.25F), LineWidthCurve::Keyframe(0.5F, 0.75F)});
    MonoObject* curveWrapper = Line("get_widthCurve").value;
    LineWidthCurve* copy = GetNativeValue<LineWidthCurve>(curveWrapper);
    ASSERT_NE(nullptr, copy);
    ASSERT_EQ(2, copy->GetKeyCount());
    EXPECT_EQ(0.75F, copy->GetKey(1).value);
    // Changing the curve behind the returned wrapper must leave the line at 0.75, since the getter
    // hands out a curve of its own.
    copy->GetKey(1).value = 9.0F;
    EXPECT_EQ(0.75F, m_Line->GetParameters().widthCurve.GetKey(1).value);

    EXPECT_EQ("", Line("set_widthCurve", {curveWrapper}).exception);
    EXPECT_EQ(9.0F, m_Line->GetParameters().widthCurve.GetKey(1).value);
    // The setter copies too: after it has run, the script's curve can change to 1 while the line
    // keeps 9.
    copy->GetKey(1).value = 1.0F;
    EXPECT_EQ(9.0F, m_Line->GetParameters().widthCurve.GetKey(1).value);

    // Key slot 3 is written without touching the key counts, and the round trip is expected to
    // carry it over all the same.
    m_Line->GetWritableParameters().colorGradient.m_Keys[3] = ColorRGBA32(1, 2, 3, 4);
    MonoObject* gradientWrapper = Line("get_colorGradient").value;
    Gradient* gradient = GetNativeValue<Gradient>(gradientWrapper);
    ASSERT_NE(nullptr, gradient);
    EXPECT_EQ(ColorRGBA32(1, 2, 3, 4).GetPacked(), gradient->m_Keys[3].GetPacked());
    gradient->m_Keys[3] = ColorRGBA32(9, 9, 9, 9);
    EXPECT_EQ(ColorRGBA32(1, 2, 3, 4).GetPacked(), m_Line->GetParameters().colorGradient.m_Keys[3].GetPacked());
    EXPECT_EQ("", Line("set_colorGradient", {gradientWrapper}).exception);
    EXPECT_EQ(ColorRGBA32(9, 9, 9, 9).GetPacked(), m_Line->GetParameters().colorGradient.m_Keys[3].GetPacked());
}

TEST_F(LineRendererBindingsTest, NullArgumentsAreRefusedBeforeSelf)
{
    // The curve and the array are made while the line still exists, because the getter needs a
    // live self.
    MonoObject* curve = Line("get_widthCurve").value;
    MonoArray* positions = Positions(2);
    // From here on each call has a dead self. A message that names the argument therefore proves
    // that the argument was tested first.
    DestroyLine();
    struct Case
    {
        const char* method;
        void* argument;
        const char* exception;
    };
    // The first four cases pass null and expect the message of that argument. The next two pass a
    // valid argument, get past that test and fail on self with the plain exception, as does the
    // getter, which has no argument to test.
    for (const Case& c :
         {Case{"set_widthCurve", nullptr, "NullReferenceException: Setting a NULL widthCurve is not valid"},
          Case{"set_colorGradient", nullptr, "NullReferenceException: Setting a NULL colorGradient is not valid"},
          Case{"SetPositions", nullptr, "ArgumentException: positions is null"},
          Case{"GetPositions", nullptr, "ArgumentException: positions is null"},
          Case{"set_widthCurve", curve, "NullReferenceException"},
          Case{"SetPositions", positions, "NullReferenceException"},
          Case{"get_widthMultiplier", nullptr, "NullReferenceException"}})
    {
        std::vector<void*> arguments;
        // The getter takes no parameters, so its list must be empty. For the other methods a null
        // is itself the one argument, and has to be in the list.
        if (std::string(c.method) != "get_widthMultiplier")
            arguments.push_back(c.argument);
        EXPECT_EQ(c.exception, Line(c.method, arguments).exception) << c.method;
    }
}

TEST_F(LineRendererBindingsTest, PositionArraysOfAnyLengthCopyOnlyWhatBothSidesHave)
{
    int five = 5;
    EXPECT_EQ("", Line("set_numPositions", {&five}).exception);
    MonoArray* seven = Positions(7);
    for (int i = 0; i < 7; ++i)
        Elements(seven)[i] = Vector3f(float(i), 0.0F, 0.0F);
    // Seven positions are offered to a line of five: the first five are copied, the count stays at
    // 5, and the last position holds x = 4.
    EXPECT_EQ("", Line("SetPositions", {seven}).exception);
    EXPECT_EQ(5, m_Line->GetPositionsCount());
    EXPECT_EQ(4.0F, m_Line->GetPosition(4).x);

    MonoArray* two = Positions(2);
    Elements(two)[0] = Vector3f(-1, -1, -1);
    Elements(two)[1] = Vector3f(-2, -2, -2);
    // A shorter array overwrites only positions 0 and 1. Position 2 keeps the x = 2 of the earlier
    // write, and the line does not shrink.
    EXPECT_EQ("", Line("SetPositions", {two}).exception);
    EXPECT_EQ(5, m_Line->GetPositionsCount());
    EXPECT_EQ(-2.0F, m_Line->GetPosition(1).x);
    EXPECT_EQ(2.0F, m_Line->GetPosition(2).x);

    {
        // The capture has its own scope, so the text searched belongs to this call and not to the
        // ones around it.
        LogCapture log;
        MonoArray* small = Positions(2);
        // The return value is the number of positions copied, here 2 of 5. The array that is too
        // small is filled and a message is logged, with no need for an exception.
        EXPECT_EQ(2, UnboxedResult<int>(Line("GetPositions", {small})));
        EXPECT_NE(std::string::npos, log.Text().find("LineRenderer.GetPositions array is too small!")) << log.Text();
        EXPECT_EQ(-2.0F, Elements(small)[1].x);
    }
    MonoArray* large = Positions(9);
    EXPECT_EQ(5, UnboxedResult<int>(Line("GetPositions", {large})));
    EXPECT_EQ(4.0F, Elements(large)[4].x);
    // Only five positions exist, so element 5 keeps the zero that the new array started with.
    EXPECT_EQ(0.0F, Elements(large)[5].x);
    EXPECT_EQ(0, UnboxedResult<int>(Line("GetPositions", {Positions(0)})));

    struct IndexCase
    {
        int index;
        bool valid;
    };
    // With five positions the valid indices are 0 to 4, so -1 and 5 lie just outside and 4 is the
    // last one inside. At 12 bytes per position, 1 << 30 would give a byte offset that wraps to 0
    // in 32 bits, so the index itself has to be tested.
    for (const IndexCase& c :
         {IndexCase{-1, false}, IndexCase{5, false}, IndexCase{1 << 30, false}, IndexCase{4, true}})
    {
        LogCapture log;
        int index = c.index;
        Vector3f position(7, 8, 9);
        // This entry point takes the renderer as an explicit first argument, ahead of the
        // addresses of the index and the vector.
        EXPECT_EQ("", Line("INTERNAL_CALL_SetPosition", {m_LineWrapper, &index, &position}).exception);
        // Starts at 1 so that a 0 afterwards proves the refused read wrote zeros and did not just
        // leave the output alone.
        Vector3f read(1, 1, 1);
        EXPECT_EQ("", Line("INTERNAL_CALL_GetPosition", {m_LineWrapper, &index, &read}).exception);
        EXPECT_EQ(c.valid ? 7.0F : 0.0F, read.x) << c.index;
        // A refused index leaves a log message and raises nothing, while a valid one leaves the
        // log empty.
        EXPECT_EQ(c.valid, log.Text().empty()) << c.index << log.Text();
    }

    LogCapture log;
    int negative = -1;
    // A negative count is no exception either: the line ends up with 0 positions, down from 5, and
    // the message is logged.
    EXPECT_EQ("", Line("set_numPositions", {&negative}).exception);
    EXPECT_EQ(0, UnboxedResult<int>(Line("get_numPositions")));
    EXPECT_NE(std::string::npos,
              log.Text().find("LineRenderer.SetVertexCount: Vertex count can't be set to negative value!"));
}

TEST_F(LineRendererBindingsTest, TrailRenderersHaveTheSharedLookAndTheirOwnSettings)
{
    auto* trail = static_cast<TrailRenderer*>(Produce(TypeOf<TrailRenderer>()));
    MonoObject* wrapper = Scripting::ScriptingWrapperFor(trail);
    ASSERT_NE(nullptr, wrapper);
    float time = 2.5F, distance = -0.5F;
    // A managed bool is passed as one byte, hence the uint8_t.
    uint8_t on = 1;
    EXPECT_EQ("", Call(wrapper, "TrailRenderer", "set_time", {&time}).exception);
    EXPECT_EQ("", Call(wrapper, "TrailRenderer", "set_minVertexDistance", {&distance}).exception);
    EXPECT_EQ("", Call(wrapper, "TrailRenderer", "set_autodestruct", {&on}).exception);
    EXPECT_EQ(2.5F, trail->GetTime());
    // The negative distance comes back as it was given; the setter does not clamp it.
    EXPECT_EQ(-0.5F, trail->GetMinVertexDistance());
    EXPECT_TRUE(UnboxedResult<bool>(Call(wrapper, "TrailRenderer", "get_autodestruct")));

    int corners = 200;
    EXPECT_EQ("", Call(wrapper, "TrailRenderer", "set_numCornerVertices", {&corners}).exception);
    // 200 corner vertices are stored unchanged as well.
    EXPECT_EQ(200, trail->GetParameters().numCornerVertices);
    ColorRGBAf end(1.0F, 0.0F, 0.0F, 1.0F);
    // With three colour keys an end key already exists, so the setter overwrites the last one,
    // index 2, and the count stays at 3. The line test above covers the case where a key has to be
    // added.
    trail->GetWritableParameters().colorGradient.m_NumColorKeys = 3;
    EXPECT_EQ("", Call(wrapper, "TrailRenderer", "INTERNAL_set_endColor", {&end}).exception);
    EXPECT_EQ(3, trail->GetParameters().colorGradient.m_NumColorKeys);
    EXPECT_EQ(ColorRGBA32(255, 0, 0, 255).GetPacked(), trail->GetParameters().colorGradient.m_Keys[2].GetPacked());

    // A line renderer's wrapper is not a trail.
    EXPECT_EQ("NullReferenceException", Call(m_LineWrapper, "TrailRenderer", "get_time").exception);
}
} // namespace
