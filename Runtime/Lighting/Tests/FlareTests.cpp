/*
 * Checks how a flare asset resets, how it is stored and read back, and how a layout number and an
 * image index become a texture rectangle. The storage tests fill one flare, take its expected
 * bytes from StoredFlareBytes and feed them to fresh flares through the plain, the
 * template-flagged and the type-tree reader, then compare the results. Flares come from a fixture
 * that remembers their instance IDs and destroys them after the test body. The rectangle test
 * works on plain values and needs no started engine.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <vector>

#include "Runtime/Lighting/Flare.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/ObjectSerialize.h"
#include "Runtime/Objects/Tests/TransferTestSupport.h"
#include "Runtime/Persistence/Transfer/GenerateTypeTreeTransfer.h"
#include "Runtime/Player/PlayerStartup.h"
#include "Tests/Support/AddressSpaceCeiling.h"
#include "Tests/Support/FlareWriter.h"
#include "Tests/Support/RuntimeStartup.h"

namespace
{
// Owns every flare made through MakeFlare. If the engine start in SetUp fails, the fatal assertion
// makes the test framework skip the test body but still run TearDown, which then has an empty
// m_Objects to walk.
class FlareAssetTest : public RuntimeStartupTest
{
protected:
    void SetUp() override
    {
        RuntimeStartupTest::SetUp();
        ASSERT_TRUE(InitializeEngineNoGraphics());
    }
    void TearDown() override
    {
        // Objects are destroyed newest first, and before the base TearDown, because the ID lookup
        // and the destruction both need the runtime still running.
        for (auto it = m_Objects.rbegin(); it != m_Objects.rend(); ++it)
            DestroySingleObject(Object::IDToPointer(*it));
        RuntimeStartupTest::TearDown();
    }
    Flare& MakeFlare()
    {
        Flare* flare = static_cast<Flare*>(Object::Produce(TypeOf<Flare>(), 0, kMemBaseObject, kCreateObjectDefault));
        m_Objects.push_back(flare->GetInstanceID());
        return *flare;
    }
    std::vector<int> m_Objects;
};

// Compares the element arrays only; layout and fog are left to the callers. The size check is
// fatal because the loop indexes both arrays by the expected size, but it returns from this helper
// only, so the calling test carries on with its remaining checks.
void ExpectSameElements(const Flare& expected, const Flare& actual)
{
    ASSERT_EQ(expected.m_Elements.size(), actual.m_Elements.size());
    for (size_t i = 0; i < expected.m_Elements.size(); ++i)
    {
        const Flare::FlareElement& a = expected.m_Elements[i];
        const Flare::FlareElement& b = actual.m_Elements[i];
        EXPECT_EQ(a.m_ImageIndex, b.m_ImageIndex) << i;
        EXPECT_EQ(a.m_Position, b.m_Position) << i;
        EXPECT_EQ(a.m_Size, b.m_Size) << i;
        EXPECT_EQ(a.m_Color, b.m_Color) << i;
        EXPECT_EQ(a.m_UseLightColor, b.m_UseLightColor) << i;
        EXPECT_EQ(a.m_Rotate, b.m_Rotate) << i;
        EXPECT_EQ(a.m_Zoom, b.m_Zoom) << i;
        EXPECT_EQ(a.m_Fade, b.m_Fade) << i;
    }
}
} // namespace

TEST_F(FlareAssetTest, ResetGivesOneClearElementWithFogAndKeepsTheTexture)
{
    Flare& flare = MakeFlare();
    EXPECT_TRUE(flare.m_Elements.empty()) << "construction leaves the array empty";
    // All three fields get values that differ from what Reset is expected to leave, so layout 0
    // and fog on show that Reset wrote them, and 1234 shows that it left the texture reference
    // alone.
    flare.m_FlareTexture = PPtr<Texture>(1234);
    flare.m_TextureLayout = 5;
    flare.m_UseFog = false;
    flare.Reset();
    ASSERT_EQ(1u, flare.m_Elements.size());
    const Flare::FlareElement& e = flare.m_Elements[0];
    EXPECT_EQ(0u, e.m_ImageIndex);
    EXPECT_EQ(0.0F, e.m_Position);
    EXPECT_EQ(0.5F, e.m_Size);
    EXPECT_EQ(ColorRGBAf(1.0F, 1.0F, 1.0F, 0.0F), e.m_Color);
    EXPECT_TRUE(e.m_UseLightColor);
    EXPECT_FALSE(e.m_Rotate);
    EXPECT_TRUE(e.m_Zoom);
    EXPECT_TRUE(e.m_Fade);
    EXPECT_TRUE(flare.m_UseFog);
    EXPECT_EQ(0, flare.m_TextureLayout);
    EXPECT_EQ(1234, flare.m_FlareTexture.GetInstanceID());
}

TEST_F(FlareAssetTest, StoredFormIsPackedAndEveryReaderReadsItBack)
{
    Flare& source = MakeFlare();
    FillSampleFlare(source, 3, 3);
    const std::vector<uint8_t> expected = StoredFlareBytes(source);
    // Name (empty), texture reference 12, layout, count, 3 x 32, the fog flag, nothing after it.
    ASSERT_EQ(size_t(4 + 12 + 4 + 4 + 3 * 32 + 1), expected.size());
    const std::vector<uint8_t> written = TransferTest::Write(source);
    EXPECT_EQ(expected, written);

    Flare& streamed = MakeFlare();
    // Starts this target with one element and fog on, so the read has to replace one element with
    // three and switch fog off to pass.
    streamed.Reset();
    size_t consumed = 0;
    ASSERT_TRUE(TransferTest::Read(streamed, written, kNoTransferInstructionFlags, &consumed));
    // Catches a reader that stops early but still reports success: all 121 bytes have to be used.
    EXPECT_EQ(written.size(), consumed);
    ExpectSameElements(source, streamed);
    EXPECT_EQ(3, streamed.m_TextureLayout);
    EXPECT_FALSE(streamed.m_UseFog);

    Flare& swapped = MakeFlare();
    ASSERT_TRUE(TransferTest::Read<true>(swapped, TransferTest::Write<true>(source)));
    ExpectSameElements(source, swapped);
    EXPECT_EQ(3, swapped.m_TextureLayout);

    TypeTree tree;
    GenerateTypeTree(source, tree, kNoTransferInstructionFlags);
    Flare& safe = MakeFlare();
    ASSERT_TRUE(TransferTest::SafeReadObject(safe, tree, written));
    ExpectSameElements(source, safe);
    EXPECT_EQ(3, safe.m_TextureLayout);
    EXPECT_FALSE(safe.m_UseFog);
}

TEST_F(FlareAssetTest, AnEmptyStoredArrayReplacesTheElementsAndLyingCountsAreRefused)
{
    Flare& source = MakeFlare();
    FillSampleFlare(source, 0, 0);
    Flare& target = MakeFlare();
    // The target needs elements of its own, otherwise an empty result would not show that reading
    // a count of 0 clears them.
    FillSampleFlare(target, 1, 4);
    ASSERT_TRUE(TransferTest::Read(target, StoredFlareBytes(source)));
    EXPECT_TRUE(target.m_Elements.empty());
    EXPECT_EQ(0u, target.m_Elements.capacity()) << "spare capacity released";

    FillSampleFlare(source, 1, 2);
    const std::vector<uint8_t> full = StoredFlareBytes(source);
    std::vector<uint8_t> huge = full;
    // Offset 20 is the name length (4), the texture reference (12) and the layout (4). Four equal
    // bytes give the same count in either byte order: 0x7F7F7F7F, about 2.1 billion elements of 32
    // bytes each.
    std::memset(huge.data() + 20, 0x7F, 4); // the element count
    TypeTree tree;
    GenerateTypeTree(source, tree, kNoTransferInstructionFlags);
    // The 64 MiB ceiling makes a reader that allocates by the stored count, before comparing it
    // with the bytes left, run out of address space. The lambda counts the reads that were
    // accepted, so 0 is the passing result.
    const int failures = RunUnderAddressSpaceCeiling(
        64u << 20,
        [&]
        {
            int count = 0;
            Flare& streamed = MakeFlare();
            Flare& safe = MakeFlare();
            count += TransferTest::Read(streamed, huge) ? 1 : 0;
            count += TransferTest::SafeReadObject(safe, tree, huge) ? 1 : 0;
            // Cuts the stream at 0, 5, 10 and so on, which covers the empty stream and cuts inside
            // fields; the full length is excluded, as that read would succeed.
            for (size_t keep = 0; keep < full.size(); keep += 5)
            {
                Flare& cut = MakeFlare();
                count +=
                    TransferTest::Read(cut, std::vector<uint8_t>(full.begin(), full.begin() + std::ptrdiff_t(keep)))
                        ? 1
                        : 0;
            }
            return count;
        });
    EXPECT_EQ(0, failures) << "every lying or cut stream reports corruption";
}

TEST(FlareImageRect, LayoutsGiveInsetRectanglesAndNegativeLayoutsActAsTheFirst)
{
    // The inset taken off each side of an image, as a fraction of the texture. Image 1 of layout 0
    // covers 0 to 0.5 across and 0.5 to 0.75 down, so it becomes 0.01 to 0.49 and 0.52 to 0.73.
    const Vector2f h(0.01F, 0.02F);
    struct Case
    {
        int32_t layout;
        uint32_t index;
        FlareImageRect rect;
    } cases[] = {
        {0, 0, {0.01F, 0.02F, 0.99F, 0.48F}},
        {0, 1, {0.01F, 0.52F, 0.49F, 0.73F}},
        {0, 4, {0.51F, 0.77F, 0.99F, 0.98F}},
        // The first three images of layout 1 keep their left and top edges on the border.
        {1, 0, {0.0F, 0.0F, 0.99F, 0.48F}},
        {1, 1, {0.0F, 0.5F, 0.49F, 0.73F}},
        {1, 2, {0.0F, 0.75F, 0.49F, 0.98F}},
        {1, 3, {0.51F, 0.52F, 0.74F, 0.605F}},
        {1, 6, {0.76F, 0.645F, 0.99F, 0.73F}},
        {2, 0, {0.01F, 0.02F, 0.99F, 0.98F}},
        {3, 0, {0.01F, 0.02F, 0.49F, 0.48F}},
        {3, 3, {0.51F, 0.52F, 0.99F, 0.98F}},
        // Past the grid's last image: below the texture, not clamped.
        {3, 4, {0.01F, 1.02F, 0.49F, 1.48F}},
        {5, 5, {0.26F, 0.27F, 0.49F, 0.48F}},
        // A negative stored layout is the first layout, whatever its value.
        {-1, 1, {0.01F, 0.52F, 0.49F, 0.73F}},
        {INT_MIN, 0, {0.01F, 0.02F, 0.99F, 0.48F}},
    };
    for (const Case& c : cases)
    {
        const FlareImageRect r = GetFlareImageRect(c.layout, c.index, h);
        EXPECT_FLOAT_EQ(c.rect.left, r.left) << c.layout << " " << c.index;
        EXPECT_FLOAT_EQ(c.rect.top, r.top) << c.layout << " " << c.index;
        EXPECT_FLOAT_EQ(c.rect.right, r.right) << c.layout << " " << c.index;
        EXPECT_FLOAT_EQ(c.rect.bottom, r.bottom) << c.layout << " " << c.index;
    }
}
