/*
 * Drives the Substance kit through its C interface and checks the pixels, status codes and
 * callback records that come back. The fixture tests build a package in memory, push it into a
 * linker, link it, open the linked data as a handle, then render outputs by UID. The callbacks
 * write into one record reached through a global, so a test can see locks, renames, completions
 * and buffer counts after the calls return. Tear-down compares allocations with frees, which makes
 * each fixture test a leak check too. The plain tests cover the package reader and the version and
 * state errors without the fixture.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <map>

#include <unistd.h>

#include "Kits/Substance/Substance.h"
#include "Kits/Substance/SubstancePackage.h"
#include "Runtime/Core/Threads/Thread.h"
#include "Runtime/Textures/TextureDecompression.h"
#include "Tests/Support/SubstancePackageWriter.h"

namespace
{
// What the kit's callbacks saw; the kit calls them on the thread that starts the handle.
struct KitRecord
{
    // Output indices of the handle in the order they finished, not UIDs.
    std::vector<uint32_t> completed;
    int outOfMemory = 0;
    int allocations = 0;
    int frees = 0;
    // Indexed by the collision kind; each pair holds the UID as pushed and the UID it was renamed
    // to.
    std::vector<std::pair<uint32_t, uint32_t>> collisions[2];
    std::vector<uint32_t> locked, unlocked;
    SubstanceTextureInput image{};
};
// The callbacks are free functions, so they find the running test's record here. SetUp points it
// at the fixture's member and TearDown clears it last; a callback outside that span would write
// through null.
KitRecord* s_Record = nullptr;

void* RecordMalloc(size_t bytes, size_t alignment)
{
    ++s_Record->allocations;
    // aligned_alloc wants a size that is a multiple of the alignment, so the size is rounded up:
    // 100 bytes at alignment 16 become 7 * 16 = 112.
    return std::aligned_alloc(alignment, (bytes + alignment - 1) / alignment * alignment);
}
void RecordFree(void* buffer)
{
    ++s_Record->frees;
    std::free(buffer);
}
void RecordCompleted(SubstanceHandle*, uint32_t index, size_t)
{
    s_Record->completed.push_back(index);
}
void RecordOutOfMemory(SubstanceHandle*, int)
{
    ++s_Record->outOfMemory;
}
void RecordCollision(SubstanceLinkerHandle*, uint32_t kind, uint32_t previous, uint32_t renamed)
{
    // The kind indexes an array of two. A fatal assertion returns from the callback, so a kind out
    // of range is reported and not written past the end.
    ASSERT_LT(kind, 2u);
    s_Record->collisions[kind].push_back({previous, renamed});
}
void RecordLock(SubstanceHandle*, size_t, uint32_t index, SubstanceTextureInput** current, const SubstanceTextureInput*)
{
    // Hands the kit a pointer to the record's own image, so a test must fill that image before it
    // renders, and the pixels it points to must live until the render returns.
    s_Record->locked.push_back(index);
    *current = &s_Record->image;
}
void RecordUnlock(SubstanceHandle*, size_t, uint32_t index, SubstanceTextureInput*)
{
    s_Record->unlocked.push_back(index);
}

// Owns the whole chain a render needs: context, linker context, linker, and the handle that
// LinkAndOpen adds. Tests go through Push, LinkAndOpen and Render in that order; calls that change
// the linker, such as baking an input or selecting outputs, belong between the first two.
class SubstanceKitTest : public ::testing::Test
{
protected:
    // The record is set before anything that could call back. The malloc and free callbacks are in
    // place before a handle exists, so output buffers are counted from the first one.
    void SetUp() override
    {
        s_Record = &m_Record;
        ASSERT_EQ(kSubstanceOk, substanceContextInitImpl(&m_Context, this, kSubstanceEngineVersion, 0));
        substanceContextSetCallback(m_Context, kSubstanceCallbackMalloc, reinterpret_cast<void*>(&RecordMalloc));
        substanceContextSetCallback(m_Context, kSubstanceCallbackFree, reinterpret_cast<void*>(&RecordFree));
        substanceContextSetCallback(m_Context, kSubstanceCallbackOutputCompleted,
                                    reinterpret_cast<void*>(&RecordCompleted));
        substanceContextSetCallback(m_Context, kSubstanceCallbackOutOfMemory,
                                    reinterpret_cast<void*>(&RecordOutOfMemory));
        substanceContextSetCallback(m_Context, kSubstanceCallbackInputImageLock, reinterpret_cast<void*>(&RecordLock));
        substanceContextSetCallback(m_Context, kSubstanceCallbackInputImageUnlock,
                                    reinterpret_cast<void*>(&RecordUnlock));
        ASSERT_EQ(kSubstanceOk,
                  substanceLinkerContextInit(&m_LinkerContext, kSubstanceLinkerVersion, kSubstanceLinkerFlags));
        substanceLinkerContextSetCallback(m_LinkerContext, kSubstanceCallbackUIDCollision,
                                          reinterpret_cast<void*>(&RecordCollision));
        ASSERT_EQ(kSubstanceOk, substanceLinkerHandleInit(&m_Linker, m_LinkerContext));
    }
    // Taken images belong to the test, so they go back through RecordFree to be counted. The
    // handle and the linker are released before the contexts they were made from. The counts are
    // compared after all releases, so a buffer freed by a release still counts, and s_Record is
    // cleared last because a release may call RecordFree.
    void TearDown() override
    {
        for (auto& entry : m_Taken)
            RecordFree(entry.second.buffer);
        if (m_Handle)
            substanceHandleRelease(m_Handle);
        substanceLinkerHandleRelease(m_Linker);
        substanceLinkerContextRelease(m_LinkerContext);
        substanceContextRelease(m_Context);
        EXPECT_EQ(m_Record.allocations, m_Record.frees) << "every output buffer is freed once";
        s_Record = nullptr;
    }

    // Returns the status and does not assert, so the caller decides what to expect. The serialised
    // bytes die on return, so nothing may go on reading them afterwards.
    uint32_t Push(const SubstancePackage& package)
    {
        const std::vector<uint8_t> bytes = SubstancePackageBytes(package);
        return substanceLinkerHandlePushAssemblyMemory(m_Linker, bytes.data(), bytes.size());
    }
    // The linker's result is copied into m_Linked and the handle is opened on the copy, so it does
    // not depend on what the linker does with its own buffer later. A failed assertion leaves this
    // helper only; the test body carries on.
    void LinkAndOpen()
    {
        const void* data = nullptr;
        size_t size = 0;
        ASSERT_EQ(kSubstanceOk, substanceLinkerHandleLink(m_Linker, &data, &size));
        m_Linked.assign(static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + size);
        ASSERT_EQ(kSubstanceOk, substanceHandleInit(&m_Handle, m_Context, m_Linked.data(), m_Linked.size(), nullptr));
    }
    // Renders the outputs and takes their images (freed at tear-down).
    void Render(std::vector<uint32_t> uids)
    {
        ASSERT_EQ(kSubstanceOk,
                  substanceHandlePushOutputs(m_Handle, kSubstanceOutputsByUID, uids.data(), uint32_t(uids.size()), 0));
        ASSERT_EQ(kSubstanceOk, substanceHandleStart(m_Handle, 0));
        for (uint32_t uid : uids)
        {
            SubstanceTexture texture{};
            ASSERT_EQ(kSubstanceOk, substanceHandleGetOutputs(m_Handle, kSubstanceOutputsByUID, uid, 1, &texture));
            // A UID rendered before still has its old image here; freeing it before the overwrite
            // keeps the allocation and free counts equal. It also means that a pointer into an
            // earlier image is dead after the next Render of that UID, so tests that compare
            // renders copy the bytes first.
            if (m_Taken.count(uid))
                RecordFree(m_Taken[uid].buffer);
            m_Taken[uid] = texture;
        }
    }
    // Reads level 0 as tightly packed rows of four bytes a pixel: at width 256, pixel (3, 2)
    // starts at byte (2 * 256 + 3) * 4 = 2060. It does not fit block-compressed outputs, and at()
    // throws for a UID that was not rendered.
    const uint8_t* Pixel(uint32_t uid, int x, int y) const
    {
        const SubstanceTexture& t = m_Taken.at(uid);
        return static_cast<const uint8_t*>(t.buffer) + (size_t(y) * t.level0Width + size_t(x)) * 4;
    }
    // Walks the handle's inputs until an index is refused. The occurrence is counted down on
    // matching names alone, because && skips the decrement otherwise: occurrence 1 passes over the
    // first match and returns the second. Gives ~0u when there is no such input.
    uint32_t InputIndex(const std::string& identifier, int occurrence = 0)
    {
        SubstanceInputDesc desc{};
        for (uint32_t i = 0; substanceHandleGetInputDesc(m_Handle, i, &desc) == kSubstanceOk; ++i)
            if (desc.identifier == identifier && occurrence-- == 0)
                return i;
        return ~0u;
    }

    KitRecord m_Record;
    SubstanceContext* m_Context = nullptr;
    SubstanceLinkerContext* m_LinkerContext = nullptr;
    SubstanceLinkerHandle* m_Linker = nullptr;
    SubstanceHandle* m_Handle = nullptr;
    // The bytes the handle was opened on; they must stay unchanged while m_Handle is open.
    std::vector<uint8_t> m_Linked;
    // The latest image of each output by UID, with its buffer owned by the test.
    std::map<uint32_t, SubstanceTexture> m_Taken;
};

// Closed forms of single nodes: each case renders one graph and checks pixels it can compute.
TEST_F(SubstanceKitTest, NodesRenderTheirClosedForms)
{
    SubstancePackage package;
    SubstancePackageGraph graph = MakeSizedSubstanceGraph(1, "closed forms", 8); // 256 x 256
    const uint32_t uniform = AddSubstanceNode(graph, kSubstanceNodeUniform, {0.2f, 0.4f, 0.6f, 0.8f});
    const uint32_t gradient = AddSubstanceNode(graph, kSubstanceNodeLinearGradient, {0, 0, 0, 1, 1, 1, 1, 1});
    const uint32_t white = AddSubstanceNode(graph, kSubstanceNodeUniform, {1, 1, 1, 1});
    // Eight cells across 256 pixels make cells of 32. Input a is left out and b is white, so the
    // dark cells show what a missing input reads as here: black with full alpha.
    const uint32_t checker = AddSubstanceNode(graph, kSubstanceNodeChecker, {8}, kSubstanceNoNode, white);
    const uint32_t multiply =
        AddSubstanceNode(graph, kSubstanceNodeBlend, {1, kSubstanceBlendMultiply}, uniform, gradient);
    const uint32_t half = AddSubstanceNode(graph, kSubstanceNodeBlend, {0.5f, kSubstanceBlendCopy}, uniform, white);
    const uint32_t levels = AddSubstanceNode(graph, kSubstanceNodeLevels, {0.25f, 0.75f, 0, 1}, gradient);
    AddSubstanceOutput(graph, 20, uniform);
    AddSubstanceOutput(graph, 21, gradient);
    AddSubstanceOutput(graph, 22, checker);
    AddSubstanceOutput(graph, 23, multiply);
    AddSubstanceOutput(graph, 24, half);
    AddSubstanceOutput(graph, 25, levels);
    package.graphs.push_back(graph);
    ASSERT_EQ(kSubstanceOk, Push(package));
    LinkAndOpen();
    Render({20, 21, 22, 23, 24, 25});
    ASSERT_EQ(256, m_Taken[21].level0Width);
    ASSERT_EQ(256, m_Taken[21].level0Height);
    for (int x = 0; x < 256; ++x)
    {
        // 37 is odd, so it shares no factor with 256 and the 256 steps visit each row once as well
        // as each column. That covers the whole range of both axes with 256 pixels checked, not
        // 65536.
        const int y = (x * 37) % 256;
        SCOPED_TRACE(x);
        EXPECT_EQ(51, Pixel(20, x, y)[0]);
        EXPECT_EQ(204, Pixel(20, x, y)[3]);
        EXPECT_EQ(x, Pixel(21, x, y)[0]);
        EXPECT_EQ(x, Pixel(21, x, y)[2]);
        const bool light = ((x / 32 + y / 32) & 1) == 1; // cell (0, 0) shows the missing a, black
        EXPECT_EQ(light ? 255 : 0, Pixel(22, x, y)[1]);
        EXPECT_EQ(255, Pixel(22, x, y)[3]);
        // Green of the uniform times the gradient: at x = 100, 0.4 * 100 + 0.5 = 40.5, cut to 40.
        EXPECT_EQ(int(0.4f * (float(x) / 255.0f) * 255.0f + 0.5f), Pixel(23, x, y)[1]);
        // Half way from 0.2 to white is 0.6, stored as 153.
        EXPECT_EQ(int((0.2f + (1.0f - 0.2f) * 0.5f) * 255.0f + 0.5f), Pixel(24, x, y)[0]);
        // Between the clamped ends the stretched value is 2x - 127.5 in byte units, such as 72.5
        // at x = 100, so it falls on a half each time and the last bits of the float decide the
        // rounding. The expectation therefore goes through float steps of its own; rewriting it in
        // integers or doubles can move results by one.
        const float t = std::clamp((float(x) / 255.0f - 0.25f) / 0.5f, 0.0f, 1.0f);
        EXPECT_EQ(int(t * 255.0f + 0.5f), Pixel(25, x, y)[0]);
    }
    EXPECT_EQ((std::vector<uint32_t>{0, 1, 2, 3, 4, 5}), m_Record.completed);
}

TEST_F(SubstanceKitTest, NoiseIsReproducibleAndDiffersBySeed)
{
    SubstancePackage package;
    SubstancePackageGraph graph = MakeSizedSubstanceGraph(1, "noise", 6);
    const uint32_t seed = AddSubstanceInput(graph, 30, kSubstanceInputInteger, "$randomseed", 1);
    const uint32_t noise =
        AddSubstanceNode(graph, kSubstanceNodeNoise, {0, 4, 4}, kSubstanceNoNode, kSubstanceNoNode, seed);
    AddSubstanceOutput(graph, 20, noise);
    package.graphs.push_back(graph);
    ASSERT_EQ(kSubstanceOk, Push(package));
    LinkAndOpen();
    const size_t bytes = 64 * 64 * 4;
    std::vector<std::vector<uint8_t>> images;
    // Seed 1 is rendered again after seed 2, so the comparison also shows that changing the input
    // back leaves nothing of the other seed behind.
    for (int32_t value : {1, 2, 1})
    {
        const int32_t seedValue[4] = {value, 0, 0, 0};
        ASSERT_EQ(kSubstanceOk, substanceHandlePushSetInput(m_Handle, 0, InputIndex("$randomseed"),
                                                            kSubstanceInputInteger, seedValue, 0));
        Render({20});
        // Copied at once, because the next Render frees this buffer.
        const uint8_t* p = static_cast<const uint8_t*>(m_Taken[20].buffer);
        images.emplace_back(p, p + bytes);
    }
    EXPECT_EQ(images[0], images[2]) << "the same seed gives the same bits";
    EXPECT_NE(images[0], images[1]);
    int low = 255, high = 0;
    for (size_t i = 0; i < bytes; i += 4)
    {
        low = std::min<int>(low, images[0][i]);
        high = std::max<int>(high, images[0][i]);
        ASSERT_EQ(images[0][i], images[0][i + 2]) << "grey";
    }
    EXPECT_GT(high - low, 64) << "noise spans a range of values";
}

TEST_F(SubstanceKitTest, DXT1OutputDecodesBackWithinTheCodecsErrorWithItsMipChain)
{
    SubstancePackage package;
    SubstancePackageGraph graph = MakeSizedSubstanceGraph(1, "gradient", 6);
    const uint32_t gradient = AddSubstanceNode(graph, kSubstanceNodeLinearGradient, {0, 0.5f, 1, 1, 1, 0.5f, 0, 1});
    // A mipmap count of 0 asks for the full chain and 1 for level 0 alone. The second output
    // carries the same node uncompressed, as the reference for the decoded blocks.
    AddSubstanceOutput(graph, 20, gradient, kSubstancePixelDXT1, 0);
    AddSubstanceOutput(graph, 21, gradient, kSubstancePixelRGBA8, 1);
    package.graphs.push_back(graph);
    ASSERT_EQ(kSubstanceOk, Push(package));
    LinkAndOpen();
    Render({20, 21});
    const SubstanceTexture& dxt = m_Taken[20];
    EXPECT_EQ(kSubstancePixelDXT1, dxt.pixelFormat);
    EXPECT_EQ(7, dxt.mipmapCount) << "64 x 64 down to 1 x 1";
    std::vector<uint32_t> decoded(64 * 64);
    // 64 x 64 pixels are 16 x 16 blocks of 4 x 4. Level 0 comes first in the buffer, so decoding
    // from its start ignores the smaller levels.
    DecompressDXT1(16, 16, 64, static_cast<const uint32_t*>(dxt.buffer), decoded.data());
    int worst = 0;
    for (int i = 0; i < 64 * 64; ++i)
        for (int c = 0; c < 3; ++c)
        {
            const int original = Pixel(21, i % 64, i / 64)[c];
            const int back = int((decoded[i] >> (8 * c)) & 0xff);
            worst = std::max(worst, std::abs(original - back));
        }
    // DXT1 keeps its end colours in 5 or 6 bits a channel, a step of about 8 in red and blue, so
    // an exact match cannot be asked for.
    EXPECT_LE(worst, 16);
}

// A package pushed twice: the second copy's outputs and inputs are renamed through the collision
// callback, and the copies render independently.
TEST_F(SubstanceKitTest, SecondPushRenamesCollidingUIDsAndCopiesStayIndependent)
{
    const SubstancePackage package = MakeCheckerSubstancePackage(4, 2);
    ASSERT_EQ(kSubstanceOk, Push(package));
    EXPECT_TRUE(m_Record.collisions[0].empty());
    ASSERT_EQ(kSubstanceOk, Push(package));
    ASSERT_EQ(1u, m_Record.collisions[kSubstanceCollisionOutput].size());
    EXPECT_EQ(20u, m_Record.collisions[kSubstanceCollisionOutput][0].first);
    // The new UID is known through the callback alone, and the second copy's output has to be
    // asked for by it.
    const uint32_t copy = m_Record.collisions[kSubstanceCollisionOutput][0].second;
    EXPECT_NE(20u, copy);
    ASSERT_EQ(2u, m_Record.collisions[kSubstanceCollisionInput].size());
    EXPECT_EQ(1001u, m_Record.collisions[kSubstanceCollisionInput][0].first);
    EXPECT_EQ(10u, m_Record.collisions[kSubstanceCollisionInput][1].first);
    LinkAndOpen();
    const float red[4] = {1, 0, 0, 1};
    // Both copies keep the identifier, so the second occurrence picks the renamed copy's input.
    ASSERT_EQ(kSubstanceOk,
              substanceHandlePushSetInput(m_Handle, 0, InputIndex("colour", 1), kSubstanceInputFloat4, red, 0));
    Render({20, copy});
    EXPECT_EQ(255, Pixel(20, 0, 0)[1]) << "the first copy keeps its white";
    EXPECT_EQ(0, Pixel(copy, 0, 0)[1]) << "the second copy turned red";
    EXPECT_EQ(255, Pixel(copy, 0, 0)[0]);
}

TEST_F(SubstanceKitTest, DerivedOutputsShuffleChannelsAndConstantsAreBaked)
{
    SubstancePackage package;
    SubstancePackageGraph graph = MakeSizedSubstanceGraph(1, "shuffle", 8);
    const uint32_t gradient = AddSubstanceNode(graph, kSubstanceNodeLinearGradient, {0, 0, 0, 1, 1, 1, 1, 1});
    const uint32_t flat = AddSubstanceNode(graph, kSubstanceNodeUniform, {0.2f, 0.4f, 0.6f, 1});
    AddSubstanceOutput(graph, 20, gradient);
    AddSubstanceOutput(graph, 21, flat);
    package.graphs.push_back(graph);
    ASSERT_EQ(kSubstanceOk, Push(package));
    SubstanceChannelShuffle shuffle{};
    // Each entry names a source output, a channel of it, and the values that 0 and 1 are mapped
    // to. Red takes the flat colour's blue (0.6, stored as 153) and blue takes its red (0.2,
    // stored as 51). Alpha runs from 1 to 0 along the gradient, so it is 255 at x = 0 and 0 at the
    // last column.
    shuffle.channels[0] = {21, 2, 0.0f, 1.0f};
    shuffle.channels[1] = {21, 1, 0.0f, 1.0f};
    shuffle.channels[2] = {21, 0, 0.0f, 1.0f};
    shuffle.channels[3] = {20, 0, 1.0f, 0.0f}; // inverted gradient as alpha
    shuffle.useLevels = 1;
    uint32_t derived = 0;
    ASSERT_EQ(kSubstanceOk,
              substanceLinkerHandleCreateOutput(m_Linker, &derived, kSubstancePixelRGBA8, 1, 2, &shuffle));
    uint32_t refused = 0;
    EXPECT_EQ(kSubstanceErrorUnsupportedFormat,
              substanceLinkerHandleCreateOutput(m_Linker, &refused, kSubstancePixelPVRTC4, 1, 2, &shuffle));
    EXPECT_EQ(kSubstanceErrorUnsupportedFormat,
              substanceLinkerHandleCreateOutput(m_Linker, &refused, kSubstancePixelETC1, 1, 2, &shuffle));
    // Sizes are powers of two, so 5 bakes in 32 x 32 in place of the graph's own 2^8 = 256.
    const int32_t size[4] = {5, 5, 0, 0};
    ASSERT_EQ(kSubstanceOk, substanceLinkerConstifyInput(m_Linker, 1001, size));
    // Clearing first leaves the derived output as the single one selected. Outputs 20 and 21 drop
    // out of the linked data's list but still feed its channels.
    ASSERT_EQ(kSubstanceOk, substanceLinkerHandleSelectOutputs(m_Linker, kSubstanceSelectClear, 0));
    ASSERT_EQ(kSubstanceOk, substanceLinkerHandleSelectOutputs(m_Linker, kSubstanceSelectOne, derived));
    EXPECT_EQ(kSubstanceErrorUnknownUID, substanceLinkerHandleSelectOutputs(m_Linker, kSubstanceSelectOne, 999));
    LinkAndOpen();
    SubstanceOutputDesc desc{};
    ASSERT_EQ(kSubstanceOk, substanceHandleGetOutputDesc(m_Handle, 0, &desc));
    EXPECT_EQ(derived, desc.outputId);
    EXPECT_EQ(kSubstanceErrorIndexOutOfRange, substanceHandleGetOutputDesc(m_Handle, 1, &desc)) << "only the selection";
    EXPECT_EQ(~0u, InputIndex("$outputsize")) << "a baked input is no input of the handle";
    Render({derived});
    ASSERT_EQ(32, m_Taken[derived].level0Width) << "the baked size, 2^5";
    EXPECT_EQ(153, Pixel(derived, 3, 3)[0]);
    EXPECT_EQ(51, Pixel(derived, 3, 3)[2]);
    EXPECT_EQ(255, Pixel(derived, 0, 9)[3]);
    EXPECT_EQ(0, Pixel(derived, 31, 9)[3]);
}

TEST_F(SubstanceKitTest, ImageInputsAreLockedAroundTheirUseAndSampled)
{
    const SubstancePackage package = MakeEveryNodeSubstancePackage(3);
    ASSERT_EQ(kSubstanceOk, Push(package));
    LinkAndOpen();
    uint8_t pixels[2 * 2 * 4] = {10, 20, 30, 40, 50, 60, 70, 80, 90, 100, 110, 120, 130, 140, 150, 160};
    m_Record.image.mTexture.buffer = pixels;
    m_Record.image.mTexture.level0Width = 2;
    m_Record.image.mTexture.level0Height = 2;
    m_Record.image.mPixelFormat = kSubstancePixelRGBA8;
    Render({100 + kSubstanceNodeImage});
    const uint32_t picture = InputIndex("picture");
    EXPECT_EQ(std::vector<uint32_t>{picture}, m_Record.locked);
    EXPECT_EQ(std::vector<uint32_t>{picture}, m_Record.unlocked);
    // The corners of the render show the corner texels unblended: red of the first texel is 10,
    // and green of the last (130, 140, 150, 160) is 140.
    EXPECT_EQ(10, Pixel(100 + kSubstanceNodeImage, 0, 0)[0]);
    EXPECT_EQ(140, Pixel(100 + kSubstanceNodeImage, 7, 7)[1]);
}

TEST_F(SubstanceKitTest, ExceededBudgetReportsOutOfMemoryOncePerStart)
{
    ASSERT_EQ(kSubstanceOk, Push(MakeCheckerSubstancePackage(6, 4)));
    LinkAndOpen();
    SubstanceHardResources resources{};
    std::memset(resources.processors, kSubstanceProcessorDoNotUse, sizeof(resources.processors));
    resources.processors[0] = kSubstanceProcessorUse;
    // One byte is less than any image takes, so the start must report. The report does not stop
    // the render: Render still asserts that the output arrives.
    resources.systemMemoryBudget = 1;
    ASSERT_EQ(kSubstanceOk, substanceHandleSwitchHard(m_Handle, 0, &resources, nullptr, 0));
    Render({20});
    EXPECT_EQ(1, m_Record.outOfMemory);
    resources.systemMemoryBudget = 0;
    ASSERT_EQ(kSubstanceOk, substanceHandleSwitchHard(m_Handle, 0, &resources, nullptr, 0));
    Render({20});
    EXPECT_EQ(1, m_Record.outOfMemory) << "no budget, no report";
    resources.processors[3] = 2;
    EXPECT_EQ(kSubstanceErrorInvalidData, substanceHandleSwitchHard(m_Handle, 0, &resources, nullptr, 0));
}

TEST(SubstancePackageReader, RefusesEveryTruncationAndEveryBrokenReference)
{
    const std::vector<uint8_t> whole = SubstancePackageBytes(MakeEveryNodeSubstancePackage(5));
    SubstancePackage read;
    ASSERT_EQ(kSubstanceOk, ReadSubstancePackage(whole.data(), whole.size(), read));
    // Each shorter prefix must fail, including the empty one. The error code is left open, since a
    // cut may fall in any part of the package.
    for (size_t size = 0; size < whole.size(); ++size)
        ASSERT_NE(kSubstanceOk, ReadSubstancePackage(whole.data(), size, read)) << size;

    // The damage is done to the package structure, which is then serialised again, so the cases do
    // not depend on byte offsets.
    struct Case
    {
        const char* what;
        void (*damage)(SubstancePackage&);
    };
    // Nodes may refer to earlier nodes only, which rules out cycles: node 0 naming node 3 and node
    // 2 naming itself are both refused.
    const Case cases[] = {
        {"node names a later node", [](SubstancePackage& p) { p.graphs[0].nodes[0].a = 3; }},
        {"node names itself", [](SubstancePackage& p) { p.graphs[0].nodes[2].b = 2; }},
        {"node names a missing input", [](SubstancePackage& p) { p.graphs[0].nodes[0].input = 99; }},
        {"unknown node kind", [](SubstancePackage& p) { p.graphs[0].nodes[1].kind = kSubstanceNodeKindCount; }},
        {"output names a missing node", [](SubstancePackage& p) { p.graphs[0].outputs[0].node = 999; }},
        {"unknown pixel format", [](SubstancePackage& p) { p.graphs[0].outputs[0].format = 3; }},
        {"unknown input kind", [](SubstancePackage& p) { p.graphs[0].inputs[1].kind = 6; }},
        {"NaN parameter", [](SubstancePackage& p) { p.graphs[0].nodes[1].params[2] = std::nanf(""); }},
        {"infinite default", [](SubstancePackage& p) { p.graphs[0].inputs[1].defaultValue[0] = INFINITY; }},
    };
    for (const Case& c : cases)
    {
        // A new package for each case, so one case's damage cannot cause the next one's error.
        SubstancePackage damaged = MakeEveryNodeSubstancePackage(5);
        c.damage(damaged);
        const std::vector<uint8_t> bytes = SubstancePackageBytes(damaged);
        EXPECT_EQ(kSubstanceErrorInvalidData, ReadSubstancePackage(bytes.data(), bytes.size(), read)) << c.what;
    }
    // A graph count far past what the bytes could hold is refused before anything is sized by it.
    std::vector<uint8_t> huge = whole;
    huge[8] = huge[9] = huge[10] = 0xff;
    EXPECT_EQ(kSubstanceErrorInvalidData, ReadSubstancePackage(huge.data(), huge.size(), read));
    std::vector<uint8_t> version = whole;
    version[4] = 2;
    EXPECT_EQ(kSubstanceErrorVersion, ReadSubstancePackage(version.data(), version.size(), read));
}

TEST(SubstanceKitVersions, ContextsOnlyOpenAtTheirVersions)
{
    SubstanceContext* context = nullptr;
    EXPECT_EQ(kSubstanceErrorVersion, substanceContextInitImpl(&context, nullptr, 0x10003, 0));
    EXPECT_EQ(nullptr, context);
    SubstanceLinkerContext* linker = nullptr;
    EXPECT_EQ(kSubstanceErrorVersion, substanceLinkerContextInit(&linker, kSubstanceLinkerVersion, 0x12));
    EXPECT_EQ(nullptr, linker);
    ASSERT_EQ(kSubstanceOk, substanceLinkerContextInit(&linker, kSubstanceLinkerVersion, kSubstanceLinkerFlags));
    SubstanceLinkerHandle* handle = nullptr;
    ASSERT_EQ(kSubstanceOk, substanceLinkerHandleInit(&handle, linker));
    const void* data = nullptr;
    size_t size = 0;
    EXPECT_EQ(kSubstanceErrorInvalidState, substanceLinkerHandleLink(handle, &data, &size)) << "nothing pushed";
    // A package that is already linked data cannot be pushed.
    const std::vector<uint8_t> bytes = SubstancePackageBytes(MakeCheckerSubstancePackage(4, 2));
    ASSERT_EQ(kSubstanceOk, substanceLinkerHandlePushAssemblyMemory(handle, bytes.data(), bytes.size()));
    ASSERT_EQ(kSubstanceOk, substanceLinkerHandleLink(handle, &data, &size));
    // The linked data is copied before it is pushed into the same linker, so the push reads bytes
    // that the linker does not own.
    const std::vector<uint8_t> linked(static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + size);
    EXPECT_EQ(kSubstanceErrorInvalidData,
              substanceLinkerHandlePushAssemblyMemory(handle, linked.data(), linked.size()));
    ASSERT_EQ(kSubstanceOk, substanceContextInitImpl(&context, nullptr, kSubstanceEngineVersion, 0));
    SubstanceHandle* engine = nullptr;
    EXPECT_EQ(kSubstanceErrorInvalidData, substanceHandleInit(&engine, context, bytes.data(), bytes.size(), nullptr))
        << "a handle opens linked data only";
    EXPECT_EQ(nullptr, engine);
    substanceContextRelease(context);
    substanceLinkerHandleRelease(handle);
    substanceLinkerContextRelease(linker);
}
} // namespace

namespace
{
// A graph whose early images all stay alive until its last nodes would hold gigabytes at once: the
// render is refused as out of memory instead.
TEST_F(SubstanceKitTest, GraphsHoldingTooManyImagesAtOnceAreRefused)
{
    SubstancePackage package;
    SubstancePackageGraph graph = MakeSizedSubstanceGraph(1, "wide", 10); // 1024 x 1024, 16 MiB per image
    std::vector<uint32_t> early;
    // An image takes 1024 * 1024 * 16 bytes = 16 MiB, so 40 of them need 640 MiB against the limit
    // of 512 MiB. All are added before the first blend, and each is still needed by a blend
    // further on.
    for (int i = 0; i < 40; ++i)
        early.push_back(AddSubstanceNode(graph, kSubstanceNodeUniform, {float(i) / 40, 0, 0, 1}));
    uint32_t last = early[0];
    for (uint32_t node : early)
        last = AddSubstanceNode(graph, kSubstanceNodeBlend, {0.5f, kSubstanceBlendAdd}, last, node);
    AddSubstanceOutput(graph, 20, last);
    package.graphs.push_back(graph);
    ASSERT_EQ(kSubstanceOk, Push(package));
    LinkAndOpen();
    const uint32_t uid = 20;
    ASSERT_EQ(kSubstanceOk, substanceHandlePushOutputs(m_Handle, kSubstanceOutputsByUID, &uid, 1, 0));
    // Started by hand because Render asserts success. The refusal must leave no completed output,
    // and tear-down then checks that it left no buffer behind either.
    EXPECT_EQ(kSubstanceErrorOutOfMemory, substanceHandleStart(m_Handle, 0));
    EXPECT_TRUE(m_Record.completed.empty());
    SubstanceTexture texture{};
    EXPECT_EQ(kSubstanceErrorNoOutput, substanceHandleGetOutputs(m_Handle, kSubstanceOutputsByUID, uid, 1, &texture));
}
} // namespace

// The processor switches decide how many threads render a node: one per processor switched on (no
// more than the machine has), with the same bits as one thread, and the calling thread alone when
// the system refuses every other.
TEST_F(SubstanceKitTest, ProcessorsSwitchedOnRenderBandsOfRowsWithTheSameBits)
{
    SubstancePackage package;
    SubstancePackageGraph graph = MakeSizedSubstanceGraph(1, "noise", 6);
    const uint32_t noise = AddSubstanceNode(graph, kSubstanceNodeNoise, {7, 4, 4}, kSubstanceNoNode, kSubstanceNoNode);
    const uint32_t levels = AddSubstanceNode(graph, kSubstanceNodeLevels, {0.2f, 0.8f, 0, 1}, noise, kSubstanceNoNode);
    AddSubstanceOutput(graph, 20, levels);
    package.graphs.push_back(graph);
    ASSERT_EQ(kSubstanceOk, Push(package));
    LinkAndOpen();
    // A value the call would not give, so the 0 below has to have been written by it.
    uint32_t threads = 99;
    ASSERT_EQ(kSubstanceOk, substanceHandleGetRenderThreads(m_Handle, &threads));
    EXPECT_EQ(0u, threads) << "nothing rendered yet";
    Render({20});
    ASSERT_EQ(kSubstanceOk, substanceHandleGetRenderThreads(m_Handle, &threads));
    EXPECT_EQ(1u, threads) << "a handle never switched renders on the calling thread";
    const size_t bytes = 64 * 64 * 4;
    const uint8_t* first = static_cast<const uint8_t*>(m_Taken[20].buffer);
    const std::vector<uint8_t> single(first, first + bytes);

    // sysconf gives -1 when it cannot tell, which the lower bound turns into 1; the upper bound is
    // the 32 processor switches. On a machine with 4 processors the cases expect 1, 2, 4, 1 and 1
    // threads.
    const long online = sysconf(_SC_NPROCESSORS_ONLN);
    const uint32_t machine = uint32_t(std::max(1L, std::min(online, 32L)));
    struct Case
    {
        const char* what;
        int switchedOn;
        int refusals;
        uint32_t threads;
    };
    const Case cases[] = {
        {"processor 0", 1, 0, 1},      {"processors 0 and 1", 2, 0, std::min(2u, machine)},
        {"all 32", 32, 0, machine},    {"all 32, every thread refused", 32, 1000, 1},
        {"none switched on", 0, 0, 1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        SubstanceHardResources resources{};
        std::memset(resources.processors, kSubstanceProcessorDoNotUse, sizeof(resources.processors));
        // Overwrites the first switchedOn entries, one byte each, and leaves the rest off; with 0
        // it changes nothing.
        std::memset(resources.processors, kSubstanceProcessorUse, size_t(c.switchedOn));
        ASSERT_EQ(kSubstanceOk, substanceHandleSwitchHard(m_Handle, 0, &resources, nullptr, 0));
        RefuseNextThreadStartsForTests(c.refusals);
        Render({20});
        // Refusals left over from the 1000 would otherwise hit thread starts in later cases and
        // tests.
        RefuseNextThreadStartsForTests(0);
        ASSERT_EQ(kSubstanceOk, substanceHandleGetRenderThreads(m_Handle, &threads));
        EXPECT_EQ(c.threads, threads);
        const uint8_t* p = static_cast<const uint8_t*>(m_Taken[20].buffer);
        EXPECT_EQ(single, std::vector<uint8_t>(p, p + bytes)) << "the same bits whatever the threads";
    }
}
