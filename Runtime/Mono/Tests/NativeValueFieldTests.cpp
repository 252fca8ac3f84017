// Script fields of the engine's wrapper classes (curves, gradients, GUI styles and rectangle
// offsets) on the real runtime: their stored bytes, which wrappers readers keep, make or replace,
// the reader of the other byte order, the stored type tree, and the reference remapper.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "Runtime/Core/Math/AnimationCurve.h"
#include "Runtime/Core/Math/Gradient.h"
#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/IMGUI/GUIStyle.h"
#include "Runtime/IMGUI/IIMGUI.h"
#include "Runtime/Mono/CoreScriptingClasses.h"
#include "Runtime/Mono/MonoLibrary.h"
#include "Runtime/Mono/NativeValueWrapper.h"
#include "Runtime/Mono/ScriptingInvocation.h"
#include "Runtime/Mono/Serialization/SerializationCommands.h"
#include "Runtime/Mono/Tests/ScriptFieldTestSupport.h"
#include "Runtime/Persistence/Transfer/RemapPPtrTransfer.h"
#include "Tests/Support/LogCapture.h"

namespace
{
using Curve = AnimationCurveTpl<float>;

// Fixture for script objects whose fields hold wrappers. Tests build a managed object with New,
// put wrappers or arrays into its fields with Set and SetElement, push it through Write, Read or
// SafeRead, and then look at the native values through GetNativeValue.
class NativeValueFieldTest : public ScriptFieldTest
{
protected:
    // The base fixture comes up first and the IMGUI module second; TearDown undoes them in the
    // opposite order, so the module is cleaned up while what the base set up still stands.
    void SetUp() override
    {
        ScriptFieldTest::SetUp();
        InitializeModule_IMGUI();
    }
    void TearDown() override
    {
        CleanupModule_IMGUI();
        ScriptFieldTest::TearDown();
    }

    // Takes a GC handle, so an object held just by a native local or by another managed object
    // stays alive for the test. It returns its argument so that it can wrap an allocation in
    // place.
    MonoObject* Keep(MonoObject* object)
    {
        m_Handles.push_back(scripting_gchandle_new(object));
        return object;
    }
    // An engine wrapper with its constructor run, so it owns a native value.
    MonoObject* Wrapper(const char* className)
    {
        // The checks here are EXPECT and not ASSERT because a fatal assertion needs a function
        // returning void. A failed constructor is therefore recorded and the wrapper is still
        // returned.
        MonoObject* exception = nullptr;
        MonoObject* wrapper = scripting_object_new_and_invoke_default_constructor(EngineClass(className), &exception);
        EXPECT_EQ(nullptr, exception);
        EXPECT_NE(nullptr, GetNativeValue<void>(wrapper)) << className;
        return Keep(wrapper);
    }
    // The slots of a new array start out null, so a test that wants wrappers in them must store
    // each one with SetElement. Slots left alone serve as the null-element cases.
    MonoArray* NewArray(const char* elementClass, uint32_t length)
    {
        MonoClass* klass = EngineClass(elementClass);
        MonoArray* array = scripting_array_new(klass, scripting_class_array_element_size(klass), length);
        Keep(reinterpret_cast<MonoObject*>(array));
        return array;
    }
    // Reads the field's storage as an object pointer, so the name must be that of a reference-type
    // field; for a value field such as s64, the tests cast Field themselves.
    static MonoObject* Get(MonoObject* instance, const char* name)
    {
        return *reinterpret_cast<MonoObject**>(Field(instance, name));
    }
    // The store goes through the GC write barrier, which tells the collector about the new
    // reference; a plain pointer store could go unnoticed. The parameter is void* so that objects,
    // arrays and nullptr can all be passed without a cast.
    static void Set(MonoObject* instance, const char* name, void* value)
    {
        scripting_gc_wbarrier_generic_store(Field(instance, name), static_cast<MonoObject*>(value));
    }
    static MonoObject* Element(MonoArray* array, int i)
    {
        return Scripting::GetScriptingArrayObjectElementNoRefImpl(array, i);
    }
    static void SetElement(MonoArray* array, int i, MonoObject* value)
    {
        scripting_gc_wbarrier_generic_store(Scripting::GetScriptingArrayObjectElementImpl(array, i), value);
    }

    // The keys sit at times 0 and 1, so GetKey(0).value gives back the first argument and
    // GetKey(1).value the second. Tests use different numbers per curve to tell curves apart.
    static Curve TwoKeys(float first, float second)
    {
        Curve curve;
        const Curve::Keyframe keys[] = {Curve::Keyframe(0.0F, first), Curve::Keyframe(1.0F, second)};
        curve.Assign(keys, keys + 2);
        return curve;
    }
    // Sets recognisable values in parts spread over the whole style: two of the eight states, one
    // of the rectangle offsets, the font, flags and the sizes. A part stored at a wrong place then
    // shows up in the offset checks.
    static GUIStyle Styled(const char* name)
    {
        GUIStyle style;
        style.m_Name = name;
        style.m_Hover.m_Background.SetInstanceID(42);
        style.m_OnFocused.m_TextColor = ColorRGBAf(0.25F, 0.5F, 0.75F, 1.0F);
        style.m_Padding.m_Top = -3;
        style.m_Font.SetInstanceID(77);
        style.m_FontSize = 13;
        style.m_WordWrap = true;
        style.m_RichText = false;
        style.m_ContentOffset = Vector2f(1.5F, -2.5F);
        style.m_FixedHeight = 20.0F;
        style.m_StretchHeight = true;
        return style;
    }
    // Compares what Transfer writes for the two styles, so everything that is stored counts and
    // nothing else does. Transfer is not const, hence the casts, although here it just writes.
    static bool SameStyle(const GUIStyle& a, const GUIStyle& b)
    {
        MemoryBlockWriter first(256), second(256);
        StreamedBinaryWrite<false> writer;
        writer.Init(kNoTransferInstructionFlags).InitWrite(first);
        const_cast<GUIStyle&>(a).Transfer(writer);
        // The writer has to be completed before the block's bytes are looked at, since the cached
        // writer may still be holding some of them.
        writer.GetCachedWriter().CompleteWriting();
        StreamedBinaryWrite<false> other;
        other.Init(kNoTransferInstructionFlags).InitWrite(second);
        const_cast<GUIStyle&>(b).Transfer(other);
        other.GetCachedWriter().CompleteWriting();
        return first.Bytes() == second.Bytes();
    }

    std::vector<ScriptingGCHandle> m_Handles;
};

// Copies the value out with memcpy because an offset into a byte vector need not suit T's
// alignment. There is no bounds check, so callers assert the vector's size first.
template<class T>
T At(const std::vector<uint8_t>& bytes, size_t offset)
{
    T value{};
    std::memcpy(&value, bytes.data() + offset, sizeof(T));
    return value;
}

TEST_F(NativeValueFieldTest, AStyleTakes348BytesPlusItsPaddedNameInStreamOrder)
{
    MonoObject* instance = New("StyleOnly");
    MonoObject* style = Wrapper("GUIStyle");
    *GetNativeValue<GUIStyle>(style) = Styled("ab");
    Set(instance, "style", style);
    const std::vector<uint8_t> bytes = Write(instance);
    // 352 is 4 bytes of name length, 4 for "ab" padded to a word, 8 states of 28 bytes (224), 4
    // rectangle offsets of 16 (64), and 56 for the font and the remaining settings.
    ASSERT_EQ(352u, bytes.size());
    EXPECT_EQ(2, At<int32_t>(bytes, 0));
    EXPECT_EQ(0, std::memcmp(bytes.data() + 4, "ab\0\0", 4));
    // Each state is a 12-byte reference and four floats; hover is the second.
    EXPECT_EQ(42, At<int32_t>(bytes, 8 + 28));
    // On-focused is the eighth state, so 7 * 28 skips the others, 12 skips its background
    // reference and 4 skips red. That lands on green, which Styled set to 0.5.
    EXPECT_EQ(0.5F, At<float>(bytes, 8 + 7 * 28 + 12 + 4));
    EXPECT_EQ(1.0F, At<float>(bytes, 8 + 12 + 12)); // default text colour alpha
    const size_t offsets = 8 + 8 * 28;
    // The states end at 8 + 224 = 232. Padding is the third rectangle offset (2 * 16) and top is
    // the third integer in it (8), which gives byte 272.
    EXPECT_EQ(-3, At<int32_t>(bytes, offsets + 2 * 16 + 8));
    const size_t font = offsets + 4 * 16;
    EXPECT_EQ(77, At<int32_t>(bytes, font));
    EXPECT_EQ(13, At<int32_t>(bytes, font + 12)); // the size comes first, unlike in memory
    // Word wrap (1) and rich text (0) are stored as single bytes, then padded with two zeros to a
    // whole word.
    EXPECT_EQ((std::vector<uint8_t>{1, 0, 0, 0}),
              std::vector<uint8_t>(bytes.begin() + font + 24, bytes.begin() + font + 28));
    EXPECT_EQ(1.5F, At<float>(bytes, font + 36));
    EXPECT_EQ(20.0F, At<float>(bytes, font + 48));
    // The style ends with two flag bytes and two bytes of padding. Styled turns on just the
    // stretch height, so the other 1 comes from the default style.
    EXPECT_EQ((std::vector<uint8_t>{1, 1, 0, 0}), std::vector<uint8_t>(bytes.end() - 4, bytes.end()));

    // Read into a null field: a new wrapper holding the same style.
    MonoObject* copy = New("StyleOnly");
    // Read returns how many bytes it consumed. Matching the full size proves that the reader and
    // the writer agree on the layout to the last padding byte.
    EXPECT_EQ(bytes.size(), Read(bytes, copy));
    ASSERT_NE(nullptr, Get(copy, "style"));
    EXPECT_TRUE(SameStyle(*GetNativeValue<GUIStyle>(style), *GetNativeValue<GUIStyle>(Get(copy, "style"))));
}

TEST_F(NativeValueFieldTest, ACurveMadeByAScriptHoldsTheKeysItWasGiven)
{
    MonoObject* instance = New("NativeValueFields");
    // The curve is built on the script side and inspected natively, which checks that the managed
    // key structures arrive in the native curve with time and value in the right places.
    Invoke(instance, "MakeCurve");
    const Curve* curve = GetNativeValue<Curve>(Get(instance, "curve"));
    ASSERT_NE(nullptr, curve);
    ASSERT_EQ(2, curve->GetKeyCount());
    EXPECT_EQ(2.0F, curve->GetKey(1).time);
    EXPECT_EQ(-3.0F, curve->GetKey(1).value);
}

TEST_F(NativeValueFieldTest, NullFieldsWriteDefaultsAndStayNullWhileReadersFillThem)
{
    MonoObject* instance = New("NativeValueFields");
    const std::vector<uint8_t> bytes = Write(instance);
    // Nothing was stored while writing.
    for (const char* name : {"curve", "gradient", "offset", "style", "curves", "gradients", "offsets", "styles"})
        EXPECT_EQ(nullptr, Get(instance, name)) << name;
    // A keyless curve, the default gradient, four zeros, a default style, then four empty collections.
    Gradient defaultGradient;
    // The terms add up to 468 bytes. The default style has an empty name, so it is just the 348
    // fixed bytes, and each of the four empty collections is a 4-byte count of zero.
    ASSERT_EQ(16u + 72u + 16u + 348u + 16u, bytes.size());
    EXPECT_EQ(0, At<int32_t>(bytes, 0));
    // The gradient follows the 16 bytes of the keyless curve and begins with its keys, so they can
    // be compared in place with those of a default Gradient.
    EXPECT_EQ(0, std::memcmp(bytes.data() + 16, defaultGradient.m_Keys, sizeof(defaultGradient.m_Keys)));

    Curve storedCurve = TwoKeys(3.0F, 4.0F);
    MonoObject* source = New("NativeValueFields");
    MonoObject* curve = Wrapper("AnimationCurve");
    *GetNativeValue<Curve>(curve) = storedCurve;
    Set(source, "curve", curve);
    MonoObject* offset = Wrapper("RectOffset");
    *GetNativeValue<RectOffset>(offset) = RectOffset{1, 2, 3, 4};
    Set(source, "offset", offset);
    // Only curve and offset are set in the source; the other six fields are null, so their
    // defaults are what gets stored and later read back.
    const std::vector<uint8_t> stored = Write(source);

    MonoObject* target = New("NativeValueFields");
    EXPECT_EQ(stored.size(), Read(stored, target));
    ASSERT_NE(nullptr, Get(target, "offset"));
    EXPECT_EQ((RectOffset{1, 2, 3, 4}), *GetNativeValue<RectOffset>(Get(target, "offset")));
    ASSERT_NE(nullptr, Get(target, "curve"));
    EXPECT_EQ(2, GetNativeValue<Curve>(Get(target, "curve"))->GetKeyCount());
    EXPECT_EQ(4.0F, GetNativeValue<Curve>(Get(target, "curve"))->GetKey(1).value);
    for (const char* name : {"gradient", "style", "curves", "gradients", "offsets", "styles"})
        EXPECT_NE(nullptr, Get(target, name)) << name;
    // Writing the target again must give the same bytes. This also covers the fields checked above
    // just for being non-null: the wrappers made for them hold exactly the stored defaults.
    EXPECT_EQ(stored, Write(target));
}

TEST_F(NativeValueFieldTest, CollectionsKeepTheirWrappersWhenTheCountHoldsAndFillNullSlots)
{
    MonoObject* instance = New("NativeValueFields");
    MonoArray* curves = NewArray("AnimationCurve", 3);
    MonoObject* first = Wrapper("AnimationCurve");
    MonoObject* third = Wrapper("AnimationCurve");
    *GetNativeValue<Curve>(first) = TwoKeys(1.0F, 2.0F);
    *GetNativeValue<Curve>(third) = TwoKeys(5.0F, 6.0F);
    SetElement(curves, 0, first);
    // Slot 1 is skipped on purpose, so one array holds both existing wrappers and a null between
    // them.
    SetElement(curves, 2, third);
    Set(instance, "curves", curves);
    std::vector<uint8_t> bytes = Write(instance);
    EXPECT_EQ(nullptr, Element(curves, 1)); // a null element is written, never replaced

    // The same count read back: the array and both wrappers stay, the null slot gets a keyless curve.
    *GetNativeValue<Curve>(first) = Curve();
    // The first curve was emptied just above, so the key value 2 checked below can come only from
    // the stored bytes and not from what the wrapper held before.
    EXPECT_EQ(bytes.size(), Read(bytes, instance));
    EXPECT_EQ(curves, reinterpret_cast<MonoArray*>(Get(instance, "curves")));
    EXPECT_EQ(first, Element(curves, 0));
    EXPECT_EQ(third, Element(curves, 2));
    EXPECT_EQ(2.0F, GetNativeValue<Curve>(first)->GetKey(1).value);
    ASSERT_NE(nullptr, Element(curves, 1));
    EXPECT_EQ(0, GetNativeValue<Curve>(Element(curves, 1))->GetKeyCount());

    // Another count: a new array of exactly that many new wrappers.
    MonoObject* other = New("NativeValueFields");
    MonoArray* oneOffset = NewArray("RectOffset", 1);
    MonoObject* kept = Wrapper("RectOffset");
    SetElement(oneOffset, 0, kept);
    // The target holds one offset while the data stores two; the mismatch is what makes the reader
    // drop the array instead of filling it in place.
    Set(other, "offsets", oneOffset);
    MonoArray* offsets = NewArray("RectOffset", 2);
    SetElement(offsets, 0, Wrapper("RectOffset"));
    SetElement(offsets, 1, Wrapper("RectOffset"));
    *GetNativeValue<RectOffset>(Element(offsets, 1)) = RectOffset{9, 8, 7, 6};
    Set(instance, "offsets", offsets);
    bytes = Write(instance);
    EXPECT_EQ(bytes.size(), Read(bytes, other));
    MonoArray* replaced = reinterpret_cast<MonoArray*>(Get(other, "offsets"));
    ASSERT_NE(oneOffset, replaced);
    ASSERT_EQ(2u, scripting_array_length(replaced));
    // Even the element that would still fit is not carried over: slot 0 of the new array has a
    // wrapper of its own, and the old one stays with whoever else refers to it.
    EXPECT_NE(kept, Element(replaced, 0));
    EXPECT_EQ((RectOffset{9, 8, 7, 6}), *GetNativeValue<RectOffset>(Element(replaced, 1)));
}

TEST_F(NativeValueFieldTest, AWrapperWithoutANativeValueIsNeverCopiedThrough)
{
    // Made without its constructor, as when the constructor threw before its Init call.
    MonoObject* hollow = Keep(scripting_object_new(EngineClass("RectOffset")));
    // Precondition of the test: allocation alone leaves the wrapper without a native value.
    // Copying through it would dereference a null pointer.
    ASSERT_EQ(nullptr, GetNativeValue<RectOffset>(hollow));
    MonoObject* instance = New("NativeValueFields");
    // The same hollow wrapper is used as a single field and as element 0 of the array, so both
    // ways of reaching a native value meet it.
    Set(instance, "offset", hollow);
    MonoArray* offsets = NewArray("RectOffset", 2);
    SetElement(offsets, 0, hollow);
    SetElement(offsets, 1, Wrapper("RectOffset"));
    *GetNativeValue<RectOffset>(Element(offsets, 1)) = RectOffset{1, 1, 1, 1};
    Set(instance, "offsets", offsets);
    const std::vector<uint8_t> bytes = Write(instance);
    // Written as four zeros, alone and as element 0.
    const size_t single = 16 + 72;
    // The offset starts after the 16-byte curve and the 72-byte gradient, at byte 88, and takes
    // the 16 bytes up to 103.
    EXPECT_EQ(std::vector<uint8_t>(16, 0), std::vector<uint8_t>(bytes.begin() + single, bytes.begin() + single + 16));

    // Reading gives such a slot a wrapper that has a value.
    EXPECT_EQ(bytes.size(), Read(bytes, instance));
    // The field gets another wrapper; the hollow one is not given a value afterwards.
    EXPECT_NE(hollow, Get(instance, "offset"));
    ASSERT_NE(nullptr, GetNativeValue<RectOffset>(Get(instance, "offset")));
    // This looks through the test's own array pointer, so it also shows that the array was kept,
    // as the count of 2 did not change, and that just its slot was replaced.
    ASSERT_NE(nullptr, GetNativeValue<RectOffset>(Element(offsets, 0)));
    EXPECT_EQ((RectOffset{1, 1, 1, 1}), *GetNativeValue<RectOffset>(Element(offsets, 1)));
}

TEST_F(NativeValueFieldTest, CountsThatLieAboutTheDataGiveEmptyCollections)
{
    // The four collections follow a keyless curve, a default gradient, an offset and a style.
    const size_t collections = 16 + 72 + 16 + 348;
    // Each of the four collections is tried with a huge positive count and with a negative one.
    // The data holds nothing to back the first, and the second is no count at all.
    for (int which = 0; which < 4; ++which)
        for (const int32_t count : {0x7FFFFFFF, -1})
        {
            SCOPED_TRACE(std::to_string(which) + " " + std::to_string(count));
            std::vector<uint8_t> bytes = Write(New("NativeValueFields"));
            // The collections start at byte 452, and each is just a zero count, so the counts lie
            // 4 bytes apart; for which = 2 the patched one is at 460. This holds only while the
            // object's own collections are null.
            std::memcpy(bytes.data() + collections + size_t(which) * 4, &count, 4);
            LogCapture log;
            MonoObject* instance = New("NativeValueFields");
            // The returned size is not checked here; what matters is the empty collection in the
            // field and the logged message.
            Read(bytes, instance);
            static const char* const kNames[] = {"curves", "gradients", "offsets", "styles"};
            MonoObject* field = Get(instance, kNames[which]);
            ASSERT_NE(nullptr, field);
            EXPECT_NE(std::string::npos, log.Text().find("[Invalid element count!]")) << log.Text();
            // The gradients are a managed list, whose length is its private _size field and not
            // the length of its backing array. The field's offset is added to the object pointer
            // itself.
            if (which == 1) // a list
                EXPECT_EQ(0, *reinterpret_cast<int32_t*>(reinterpret_cast<char*>(field) +
                                                         scripting_field_get_offset(scripting_class_get_field_from_name(
                                                             scripting_object_get_class(field), "_size"))));
            else
                EXPECT_EQ(0u, scripting_array_length(reinterpret_cast<MonoArray*>(field)));
        }
}
} // namespace

namespace
{
// The fields of SwappedFields written by hand in either byte order: what a build of the other
// byte order stores. The colour's four channels are bytes, so they keep their order.
template<bool kSwap>
std::vector<uint8_t> SwappedFieldsBytes()
{
    MemoryBlockWriter cacher(64);
    StreamedBinaryWrite<kSwap> writer;
    writer.Init(kNoTransferInstructionFlags).InitWrite(cacher);
    uint8_t flag = 1;
    writer.TransferBasicData(flag);
    // A one-byte flag is followed by padding to the next word, as in stored script data. Leaving
    // out an Align here would shift every later value away from where the reader looks for it.
    writer.Align();
    int16_t s16 = -300;
    writer.TransferBasicData(s16);
    writer.Align();
    int64_t s64 = 0x0102030405060708;
    writer.TransferBasicData(s64);
    float f32 = 1.25F;
    writer.TransferBasicData(f32);
    double f64 = -7.5;
    writer.TransferBasicData(f64);
    Vector3f v3(1.0F, -2.0F, 3.5F);
    writer.Transfer(v3, "v3");
    // The channels go out one byte at a time, so they come out in the same order for either value
    // of kSwap; writing the colour as one 32-bit word would reverse them.
    for (uint8_t channel : {uint8_t(1), uint8_t(2), uint8_t(3), uint8_t(4)})
        writer.TransferBasicData(channel);
    uint32_t mask = 0x80000021u;
    writer.TransferBasicData(mask);
    Matrix4x4f matrix;
    // The elements run from 0.5 to 15.5, all different, so an element that is swapped wrongly or
    // lands in another place cannot pass for its neighbour.
    for (int i = 0; i < 16; ++i)
        matrix.m_Data[i] = float(i) + 0.5F;
    matrix.Transfer(writer);
    core::string text("swapped");
    writer.Transfer(text, "text");
    dynamic_array<int32_t> ints;
    ints.push_back(-1);
    ints.push_back(0x01020304);
    writer.TransferSTLStyleArray(ints);
    dynamic_array<uint8_t> bytes;
    // Five bytes are not a whole number of words, so the Align after the array has three bytes to
    // add before the next count.
    for (uint8_t b = 1; b <= 5; ++b)
        bytes.push_back(b);
    writer.TransferSTLStyleArray(bytes);
    writer.Align();
    dynamic_array<Vector3f> points;
    points.push_back(Vector3f(4.0F, 5.0F, 6.0F));
    writer.TransferSTLStyleArray(points);
    int none = 0;
    TransferPPtrInstanceID(none, writer);
    RectOffset offset{1, -2, 3, -4};
    offset.Transfer(writer);
    Curve curve;
    const Curve::Keyframe keys[] = {Curve::Keyframe(0.0F, 1.0F), Curve::Keyframe(2.0F, -1.0F)};
    curve.Assign(keys, keys + 2);
    curve.Transfer(writer);
    GUIStyle style;
    style.m_Name = "s";
    style.m_Active.m_Background.SetInstanceID(5);
    style.m_FontSize = 11;
    style.m_WordWrap = true;
    style.m_ContentOffset = Vector2f(0.5F, 0.25F);
    style.Transfer(writer);
    // A list is stored as its count followed by its elements, so the count is written by hand. The
    // two gradients differ in one 16-bit colour time, 1000 and 2000, which must be swapped by its
    // own width.
    int32_t gradients = 2;
    writer.TransferBasicData(gradients);
    for (int i = 0; i < gradients; ++i)
    {
        Gradient gradient;
        gradient.m_ColorTimes[1] = uint16_t(1000 * (i + 1));
        gradient.Transfer(writer);
    }
    writer.GetCachedWriter().CompleteWriting();
    return cacher.Bytes();
}

TEST_F(NativeValueFieldTest, DataOfTheOtherByteOrderReadsToTheSameFields)
{
    const std::vector<uint8_t> native = SwappedFieldsBytes<false>();
    const std::vector<uint8_t> swapped = SwappedFieldsBytes<true>();
    // Without this the test would prove nothing: if kSwap had no effect on the writer, both reads
    // would be handed the same data.
    ASSERT_NE(native, swapped);
    MonoObject* fromNative = New("SwappedFields");
    MonoObject* fromSwapped = New("SwappedFields");
    EXPECT_EQ(native.size(), Read<false>(native, fromNative));
    EXPECT_EQ(swapped.size(), Read<true>(swapped, fromSwapped));
    // Both objects are written back in the native order, so one expected byte string checks every
    // stored field of both, including those filled from swapped data.
    EXPECT_EQ(native, Write(fromNative));
    EXPECT_EQ(native, Write(fromSwapped));
    // Spot checks on what a wrong swap would break first.
    EXPECT_EQ(0x0102030405060708, *reinterpret_cast<int64_t*>(Field(fromSwapped, "s64")));
    EXPECT_EQ((std::vector<uint8_t>{1, 2, 3, 4}),
              std::vector<uint8_t>(reinterpret_cast<uint8_t*>(Field(fromSwapped, "c32")),
                                   reinterpret_cast<uint8_t*>(Field(fromSwapped, "c32")) + 4));
    // Bottom is the last of the four integers, so it is right only if the reader swapped the whole
    // offset and did not lose its place inside it.
    EXPECT_EQ(-4, GetNativeValue<RectOffset>(Get(fromSwapped, "offset"))->m_Bottom);
}

// The elements of arrays and lists of the other byte order are swapped by their width: 2, 4 and 8
// bytes whole, the float structs word by word, 32-bit colours not at all; odd counts included.
TEST_F(NativeValueFieldTest, ArraysOfTheOtherByteOrderSwapEachElementByItsWidth)
{
    // Builds the same values in either byte order. Put follows the swapped flag, and each
    // collection is a 32-bit count followed by its elements, in the order of the script class's
    // fields.
    auto stored = [](bool swapped)
    {
        Bytes bytes;
        bytes.swapped = swapped;
        // Three 16-bit values take 6 bytes, so two zeros bring the data back to a word boundary.
        // The odd count also leaves one element over for code that would swap them in pairs.
        bytes.Put<int32_t>(3).Put<int16_t>(-2).Put<int16_t>(0x0102).Put<int16_t>(300).Zeros(2);
        bytes.Put<int32_t>(1).Put<uint16_t>(0xE9).Zeros(2);
        bytes.Put<int32_t>(2).Put<int64_t>(0x0102030405060708).Put<int64_t>(-5);
        bytes.Put<int32_t>(3).Put<double>(0.5).Put<double>(-1e300).Put<double>(7.25);
        bytes.Put<int32_t>(5);
        for (float value : {1.5F, -2.0F, 3.25F, 1e-30F, 8.0F})
            bytes.Put<float>(value);
        // The count is of structs, not floats: 2 with six floats means three floats each, while
        // the next collection has a count of 1 and all six floats in its one element.
        bytes.Put<int32_t>(2);
        for (float value : {1.0F, 2.0F, 3.0F, -4.0F, -5.0F, -6.0F})
            bytes.Put<float>(value);
        bytes.Put<int32_t>(1);
        for (float value : {1.0F, 2.0F, 3.0F, 4.0F, 5.0F, 6.0F})
            bytes.Put<float>(value);
        // Two colours of four channels are appended straight to the data, past Put, because their
        // bytes must be the same in both orders.
        bytes.Put<int32_t>(2);
        for (uint8_t channel : {1, 2, 3, 4, 5, 6, 7, 8})
            bytes.data.push_back(channel);
        // These values expose a swap done in 32-bit halves: it would leave the halves exchanged
        // and turn 0xFFFFFFFF00000000 into 0x00000000FFFFFFFF.
        bytes.Put<int32_t>(3).Put<uint64_t>(1).Put<uint64_t>(0xFFFFFFFF00000000u).Put<uint64_t>(0x8000000000000001u);
        return bytes.data;
    };
    const std::vector<uint8_t> native = stored(false);
    const std::vector<uint8_t> swapped = stored(true);
    ASSERT_NE(native, swapped);
    MonoObject* fromNative = New("SwappedArrays");
    MonoObject* fromSwapped = New("SwappedArrays");
    EXPECT_EQ(native.size(), Read<false>(native, fromNative));
    EXPECT_EQ(swapped.size(), Read<true>(swapped, fromSwapped));
    EXPECT_EQ(native, Write(fromNative));
    EXPECT_EQ(native, Write(fromSwapped));
}

// Runs of word fields the swapping reader's queue joins, and how many there are.
int JoinedRuns(const SerializationCommandQueue& queue)
{
    int runs = 0;
    // A joined run is recognised by the function its command calls, so the count works on any
    // queue without knowing which fields went into it.
    for (const SerializationCommand& command : queue)
        runs += command.function == &ReadSwappedWordFieldRun ? 1 : 0;
    return runs;
}

// A transfer's queue for the swapping reader reads neighbouring word fields in joined runs; whatever
// the reader's block size and wherever the data ends (inside a run included), they read exactly
// what the field-by-field commands read, and with the whole data, the stored values.
TEST_F(NativeValueFieldTest, JoinedWordRunsReadAsFieldByFieldWhereverTheBlocksAndTheDataEnd)
{
    MonoObject* source = New("WordRuns");
    Invoke(source, "Fill");
    const std::vector<uint8_t> native = Write(source);
    // Every stored value is whole words except the double and the padded short, fixed up below.
    std::vector<uint8_t> swapped = native;
    // Reversing word by word is a true byte swap for 32-bit values. A double would also need its
    // two halves exchanged, and a padded short ends up in the other half of its word, so both read
    // back wrong in either queue.
    for (size_t i = 0; i + 4 <= swapped.size(); i += 4)
        std::reverse(swapped.begin() + std::ptrdiff_t(i), swapped.begin() + std::ptrdiff_t(i + 4));

    MonoClass* klass = scripting_object_get_class(source);
    // This call returns the queue with its runs joined, whereas the builder call below leaves one
    // command per field. Both use the same class and the same reader type, so joining is all that
    // differs.
    const SerializationCommandQueue joined = BuildSerializationCommandQueue<StreamedBinaryRead<true>>(klass);
    BuildSerializationCommandQueueArgs args;
    args.klass = klass;
    args.scriptClass = klass;
    args.coreClasses = &GetCoreScriptingClasses();
    args.signature = TransferSignatureOf<StreamedBinaryRead<true>>();
    SerializationCommandQueueBuilder builder;
    AllowNameConversions* conversions = nullptr;
    BuildSerializationCommandQueueFor<StreamedBinaryRead<true>>(args, builder, conversions, false, nullptr);
    const SerializationCommandQueue& fieldByField = builder.commands;
    // The two queues must have equal sizes, so joining may change what a command does but not how
    // many commands there are.
    ASSERT_EQ(fieldByField.size(), joined.size());
    // The baseline has to be free of joined runs, or the comparison below would set the joined
    // reader against itself.
    ASSERT_EQ(0, JoinedRuns(fieldByField));
    // The object's own fields, the nested struct's, the array's and the list's elements.
    ASSERT_GE(JoinedRuns(joined), 4);

    // All that can be observed of one read: where the reader ended, whether it ran out of bounds,
    // what it logged, and the object's fields as written back afterwards.
    struct Outcome
    {
        size_t end;
        bool failed;
        std::string log;
        std::vector<uint8_t> fields;
    };
    // Runs one queue over the first length bytes, served in blocks of blockSize. Each call reads
    // into a new object, so fields beyond the cut keep their initial values and nothing leaks from
    // one run into the next.
    auto read = [&](const SerializationCommandQueue& queue, size_t length, size_t blockSize)
    {
        MonoObject* target = New("WordRuns");
        BlockedBytes blocks(std::vector<uint8_t>(swapped.begin(), swapped.begin() + std::ptrdiff_t(length)), blockSize);
        Outcome outcome;
        {
            // The capture lives only as long as the read, and its text is copied out before the
            // scope closes, so messages from the later Write do not get into the comparison.
            LogCapture log;
            StreamedBinaryRead<true> reader;
            reader.GetCachedReader().InitRead(blocks.Cacher(), 0, blocks.Length());
            RunSerializationCommandQueue(queue, &reader, GeneralMonoObject{true, target, klass, -1});
            // The error flag and the end position are taken after the whole queue has run, since a
            // read that leaves the data may happen in any of its commands.
            outcome.failed = reader.GetCachedReader().HasOutOfBoundsError();
            outcome.end = reader.GetCachedReader().End();
            outcome.log = log.Text();
        }
        // The double and the short are wrong by construction, so they are copied from the source
        // before the result is compared with the native bytes. Shorter reads are compared just
        // with each other and need no such repair.
        if (length == swapped.size())
        {
            std::memcpy(Field(target, "wide"), Field(source, "wide"), sizeof(double));
            std::memcpy(Field(target, "narrow"), Field(source, "narrow"), sizeof(int16_t));
        }
        outcome.fields = Write(target);
        return outcome;
    };
    // With blocks of 4 bytes, every word boundary is also a block boundary, so a run of several
    // words has to cross blocks; larger blocks move the crossings to other fields.
    for (size_t blockSize : {size_t(4), size_t(8), size_t(16), size_t(64), size_t(4096)})
    {
        // Length 0 is included, where the very first read already fails. The step of 4 reaches the
        // full size, and with it the check against the native bytes, only while the stored size is
        // a multiple of 4.
        for (size_t length = 0; length <= swapped.size(); length += 4)
        {
            SCOPED_TRACE(testing::Message() << "block " << blockSize << " length " << length);
            const Outcome expected = read(fieldByField, length, blockSize);
            const Outcome got = read(joined, length, blockSize);
            EXPECT_EQ(expected.end, got.end);
            EXPECT_EQ(expected.failed, got.failed);
            EXPECT_EQ(expected.log, got.log);
            EXPECT_EQ(expected.fields, got.fields);
            if (length == swapped.size())
            {
                EXPECT_FALSE(got.failed);
                EXPECT_EQ(native, got.fields);
            }
        }
    }
}

TEST_F(NativeValueFieldTest, StoredTreesReadBackIntoWrappersAndKeepThoseOfTheSameCount)
{
    MonoObject* source = New("NativeValueFields");
    MonoObject* style = Wrapper("GUIStyle");
    *GetNativeValue<GUIStyle>(style) = Styled("tree");
    Set(source, "style", style);
    MonoArray* offsets = NewArray("RectOffset", 2);
    SetElement(offsets, 0, Wrapper("RectOffset"));
    SetElement(offsets, 1, Wrapper("RectOffset"));
    *GetNativeValue<RectOffset>(Element(offsets, 1)) = RectOffset{5, 6, 7, 8};
    Set(source, "offsets", offsets);
    MonoArray* curves = NewArray("AnimationCurve", 1);
    SetElement(curves, 0, Wrapper("AnimationCurve"));
    *GetNativeValue<Curve>(Element(curves, 0)) = TwoKeys(7.0F, 8.0F);
    Set(source, "curves", curves);
    const std::vector<uint8_t> bytes = Write(source);
    // The tree describes the layout of the bytes just written; SafeRead needs the two together,
    // because it finds the fields through the tree.
    const TypeTree tree = StoredTree(source);

    // Into null fields: every field gets wrappers holding the stored values.
    MonoObject* fresh = New("NativeValueFields");
    SafeRead(bytes, tree, fresh);
    EXPECT_EQ(bytes, Write(fresh));
    ASSERT_NE(nullptr, Get(fresh, "style"));
    EXPECT_TRUE(SameStyle(*GetNativeValue<GUIStyle>(style), *GetNativeValue<GUIStyle>(Get(fresh, "style"))));

    // Into fields of the same counts: the arrays and their wrappers stay, their values change.
    MonoObject* heldOffset = Element(reinterpret_cast<MonoArray*>(Get(fresh, "offsets")), 1);
    *GetNativeValue<RectOffset>(heldOffset) = RectOffset();
    MonoObject* heldStyle = Get(fresh, "style");
    *GetNativeValue<GUIStyle>(heldStyle) = GUIStyle();
    // The held offset and style were reset to defaults above, so the values found in them after
    // this second read must have come from the bytes.
    SafeRead(bytes, tree, fresh);
    EXPECT_EQ(heldOffset, Element(reinterpret_cast<MonoArray*>(Get(fresh, "offsets")), 1));
    EXPECT_EQ((RectOffset{5, 6, 7, 8}), *GetNativeValue<RectOffset>(heldOffset));
    EXPECT_EQ(heldStyle, Get(fresh, "style"));
    EXPECT_EQ("tree", std::string(GetNativeValue<GUIStyle>(heldStyle)->m_Name.c_str()));

    // A layout without the fields leaves what they hold.
    MonoObject* other = New("StyleOnly");
    // The style of this object is null, so its bytes hold a default style and its tree describes
    // no other field.
    const std::vector<uint8_t> styleBytes = Write(other);
    const TypeTree styleTree = StoredTree(other);
    // The target still has its offsets and curves from before. Since this tree does not mention
    // them, they must come through untouched: curve key 0 still has the value 7.
    SafeRead(styleBytes, styleTree, fresh);
    EXPECT_EQ(heldOffset, Element(reinterpret_cast<MonoArray*>(Get(fresh, "offsets")), 1));
    EXPECT_EQ(7.0F,
              GetNativeValue<Curve>(Element(reinterpret_cast<MonoArray*>(Get(fresh, "curves")), 0))->GetKey(0).value);
}

// Records every identifier the remapper hands over and answers with a mapped one.
class MappingFunctor : public ReferenceFunctor
{
public:
    int from = 0;
    int to = 0;
    std::vector<int> seen;
    // The answers are easy to tell from the inputs: from becomes to, 0 stays 0 so that a null
    // reference remains null, and other identifiers grow by 100, as in 9 to 109.
    int GenerateInstanceID(int instanceID, TransferMetaFlags) override
    {
        seen.push_back(instanceID);
        if (instanceID == from)
            return to;
        return instanceID == 0 ? 0 : instanceID + 100;
    }
};

TEST_F(NativeValueFieldTest, TheRemapperVisitsReferencesAndStyleReferencesAndWritesThemBack)
{
    GameObject* first = MonoCreateGameObject("first");
    GameObject* second = MonoCreateGameObject("second");
    MonoObject* firstWrapper = Scripting::ScriptingWrapperFor(first);
    MonoObject* secondWrapper = Scripting::ScriptingWrapperFor(second);
    MonoObject* instance = New("RemapTargets");
    Set(instance, "single", firstWrapper);
    MonoObject* style = Wrapper("GUIStyle");
    GUIStyle& native = *GetNativeValue<GUIStyle>(style);
    // The states are listed in the order the remapper is expected to visit them. Numbering them 1
    // to 8 and the font 9 makes the recorded sequence show the order as well as the coverage.
    GUIStyleState* states[] = {&native.m_Normal,   &native.m_Hover,   &native.m_Active,   &native.m_Focused,
                               &native.m_OnNormal, &native.m_OnHover, &native.m_OnActive, &native.m_OnFocused};
    for (int i = 0; i < 8; ++i)
        states[i]->m_Background.SetInstanceID(i + 1);
    native.m_Font.SetInstanceID(9);
    Set(instance, "style", style);

    // The pass without write-back must run first. The other one changes the identifiers in the
    // style and the single reference, after which the expected list would no longer match.
    for (const bool readBack : {false, true})
    {
        SCOPED_TRACE(readBack);
        MappingFunctor functor;
        functor.from = first->GetInstanceID();
        functor.to = second->GetInstanceID();
        RemapPPtrTransfer remapper(kNoTransferInstructionFlags, readBack);
        remapper.SetGenerateIDFunctor(&functor);
        TransferScriptingObject(remapper, instance, scripting_object_get_class(instance), nullptr);
        // The single reference, the (null) list's elements, eight backgrounds and the font; the
        // plain and offset fields are not visited.
        const std::vector<int> expected = {first->GetInstanceID(), 1, 2, 3, 4, 5, 6, 7, 8, 9};
        EXPECT_EQ(expected, functor.seen);
        // Without write-back the functor is still asked, but its answers are dropped. With it, the
        // field receives the wrapper of the object whose identifier was returned.
        EXPECT_EQ(readBack ? secondWrapper : firstWrapper, Get(instance, "single"));
        // Write-back changes the identifiers inside the native style; the wrapper in the field
        // stays the same object.
        EXPECT_EQ(style, Get(instance, "style"));
        EXPECT_EQ(readBack ? 109 : 9, native.m_Font.GetInstanceID());
        EXPECT_EQ(readBack ? 101 : 1, native.m_Normal.m_Background.GetInstanceID());
    }
    // With write-back the null list got an empty one; a null style field a new default style.
    EXPECT_NE(nullptr, Get(instance, "many"));
    Set(instance, "style", nullptr);
    // This functor keeps from and to at 0, so the empty references of the new default style map to
    // 0 and its font identifier is still 0 at the end.
    MappingFunctor functor;
    RemapPPtrTransfer remapper(kNoTransferInstructionFlags, true);
    remapper.SetGenerateIDFunctor(&functor);
    TransferScriptingObject(remapper, instance, scripting_object_get_class(instance), nullptr);
    ASSERT_NE(nullptr, Get(instance, "style"));
    EXPECT_EQ(0, GetNativeValue<GUIStyle>(Get(instance, "style"))->m_Font.GetInstanceID());
}
} // namespace

namespace
{
// Kept outside the fixture because the handler is a plain function with no context argument. The
// entries are in call order, which the tests compare too.
std::vector<MonoObject*> s_StyleCalls;
bool s_StyleCallThrows = false;

// Takes the place of the script invocation while installed, so no script method runs for these
// calls. It records only the parameterless deserialize callback, but the throwing switch applies
// to whatever call arrives.
MonoObject* RecordStyleCall(const ScriptingInvocation& call, MonoObject** exception)
{
    if (std::string(call.GetMethodName()) == "InternalOnAfterDeserialize" && call.GetCount() == 0)
        s_StyleCalls.push_back(call.GetTarget());
    // An exception can be handed back only if the caller gave a place for it, hence the null check
    // before the object is created.
    if (s_StyleCallThrows && exception != nullptr)
    {
        // The test program reaches the runtime's entry points only by name.
        using Corlib = MonoImage* (*)();
        using FromName = MonoObject* (*)(MonoImage*, const char*, const char*, const char*);
        const auto corlib = reinterpret_cast<Corlib>(GetMonoFunctionAddress("mono_get_corlib"));
        // The address comes back untyped, so the function type declared above must match the
        // runtime's signature exactly; the cast checks nothing.
        const auto fromName = reinterpret_cast<FromName>(GetMonoFunctionAddress("mono_exception_from_name_msg"));
        *exception = fromName(corlib(), "System", "InvalidOperationException", "style");
    }
    return nullptr;
}

// Installs the recorder for one scope. The destructor removes it even when an ASSERT leaves the
// test early, so later tests do not have their calls swallowed; the constructor clears what an
// earlier scope left in the globals.
struct RecordedStyleCalls
{
    RecordedStyleCalls()
    {
        s_StyleCalls.clear();
        s_StyleCallThrows = false;
        ScriptingInvocation::SetHandler(&RecordStyleCall);
    }
    ~RecordedStyleCalls() { ScriptingInvocation::SetHandler(nullptr); }
};

TEST_F(NativeValueFieldTest, StylesReadFromStoredDataAreToldSoOnceEachAndOnlyByTheReaders)
{
    MonoObject* source = New("NativeValueFields");
    Set(source, "style", Wrapper("GUIStyle"));
    MonoArray* styles = NewArray("GUIStyle", 2);
    SetElement(styles, 0, Wrapper("GUIStyle"));
    Set(source, "styles", styles); // the second element stays null
    // Installed after the source is built, so the calls recorded from here on come from the
    // transfers and not from preparing the objects.
    RecordedStyleCalls recorded;

    // Writing, describing and remapping tell no style.
    const std::vector<uint8_t> bytes = Write(source);
    const TypeTree tree = StoredTree(source);
    MappingFunctor functor;
    RemapPPtrTransfer remapper(kNoTransferInstructionFlags, true);
    remapper.SetGenerateIDFunctor(&functor);
    // Write-back may alter the source, which does no harm here: the bytes and the tree used below
    // have already been taken from it.
    TransferScriptingObject(remapper, source, scripting_object_get_class(source), nullptr);
    EXPECT_TRUE(s_StyleCalls.empty());

    // Gives the expected calls in stored order: the single style, then the two elements. The null
    // second element counts as well, because reading gives it a wrapper. Comparing whole vectors
    // also catches a style told twice.
    const auto heard = [](MonoObject* instance)
    {
        MonoArray* read = reinterpret_cast<MonoArray*>(Get(instance, "styles"));
        EXPECT_EQ(2u, scripting_array_length(read));
        return std::vector<MonoObject*>{Get(instance, "style"), Element(read, 0), Element(read, 1)};
    };
    MonoObject* streamed = New("NativeValueFields");
    EXPECT_EQ(bytes.size(), Read(bytes, streamed));
    EXPECT_EQ(heard(streamed), s_StyleCalls);

    s_StyleCalls.clear();
    MonoObject* safe = New("NativeValueFields");
    SafeRead(bytes, tree, safe);
    EXPECT_EQ(heard(safe), s_StyleCalls);

    // Stored data that holds only the single style tells only that one.
    MonoObject* other = New("StyleOnly");
    const std::vector<uint8_t> otherBytes = Write(other);
    const TypeTree otherTree = StoredTree(other);
    s_StyleCalls.clear();
    // Reads into the object that already holds all three styles, so the two array elements are
    // there but must not be told, as this data does not contain them.
    SafeRead(otherBytes, otherTree, safe);
    EXPECT_EQ(std::vector<MonoObject*>{Get(safe, "style")}, s_StyleCalls);

    // A throwing style is logged, and the read goes on to the end.
    s_StyleCalls.clear();
    s_StyleCallThrows = true;
    LogCapture log;
    // The full size must still be consumed, so an exception from a style may not cut the read
    // short.
    EXPECT_EQ(bytes.size(), Read(bytes, streamed));
    EXPECT_EQ(3u, s_StyleCalls.size());
    // One message for each of the three calls: the first exception neither stops the later calls
    // nor hides their messages.
    EXPECT_EQ(3u, log.Count()) << log.Text();
    EXPECT_NE(std::string::npos, log.Text().find("InvalidOperationException: style")) << log.Text();
}
} // namespace
