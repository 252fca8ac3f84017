/*
 * Tests the reading of serialized radiosity systems and the threaded solve that turns emission and
 * input light into RGBM texels. The solver tests build a RadSystemCore, add it through KitHarness,
 * queue scales, counters or lighting on the update manager, then solve and look at the texture
 * bytes or the system's counters. Changes are queued, so a test must flush or solve before it
 * checks their effect. Expected values are computed in the tests from the same inputs, with
 * tolerances that allow for RGBM quantisation.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <thread>
#include <vector>

#include "Kits/Enlighten/RadSystem.h"
#include "Kits/Enlighten/UpdateManager.h"
#include "Tests/Support/EnlightenSystemWriter.h"

namespace
{
using Enlighten::RadSystemCore;
using Enlighten::Rgb;

// Real threads, one per worker, started for every stage.
class SpawningThreadGroup : public Enlighten::IThreadGroup
{
public:
    explicit SpawningThreadGroup(int count) : m_Count(count) {}
    // Deletes the object itself, so an instance must come from new and must not be touched after
    // this call.
    void Release() override { delete this; }
    void Init() override {}
    void Shutdown() override {}
    int GetNumThreads() const override { return m_Count; }
    void Run(Enlighten::TaskProcessor* processors, const char*) override
    {
        std::vector<std::thread> threads;
        // The index is captured by value because it changes while earlier threads are already
        // running. The processors pointer can be captured by reference because Run joins the
        // threads before it returns.
        for (int i = 0; i < m_Count; ++i)
            threads.emplace_back(
                [&processors, i]
                {
                    // Each thread keeps pulling tasks under its own thread index until the worker
                    // reports that none are left.
                    while (processors[i].m_Worker->DoNextTask(processors[i].m_ThreadIndex))
                    {
                    }
                });
        // Joining makes Run block until the stage is finished; destroying a std::thread that is
        // still joinable would end the process.
        for (std::thread& thread : threads)
            thread.join();
    }

private:
    int m_Count;
};

// Owns one update manager for the length of a test and wraps the queueing calls the tests share.
// Releasing the manager in the destructor also lets go of the systems still in it.
struct KitHarness
{
    explicit KitHarness(int workers)
    {
        Enlighten::UpdateManagerProperties properties;
        properties.m_ThreadGroup = new SpawningThreadGroup(workers);
        manager = new Enlighten::MultithreadCpuUpdateManager(properties, nullptr);
    }
    ~KitHarness() { manager->Release(); }

    // Adds a system over core whose irradiance lands in image.
    void Add(const RadSystemCore& core, EnlightenTestImage& image)
    {
        Enlighten::CpuSystem* system = manager->AllocateSystem(core);
        // A failed ASSERT returns from Add only, so the calling test would carry on without the
        // system.
        ASSERT_NE(nullptr, system);
        Enlighten::IGpuTexture* textures[2] = {new EnlightenTestTexture(image), nullptr};
        // The solution space is attached before the system is queued, so the system already has
        // its output texture when the add is carried out. Only the first of the two texture slots
        // is filled.
        system->SetSystemSolutionSpace(
            manager->AllocateSystemSolutionSpace(core, textures, Enlighten::OUTPUT_FORMAT_RGBM));
        manager->EnqueueAddSystem(system);
    }
    void SetScales(float output, float bounce, float threshold = 1.0F)
    {
        // Starts from default properties on each call, so a call that leaves out the threshold
        // puts it back to 1 rather than keeping an earlier value.
        Enlighten::UpdateManagerWorkerProperties properties;
        properties.m_IndirectOutputScale = output;
        properties.m_BounceScale = bounce;
        properties.m_TemporalCoherenceThreshold = threshold;
        manager->EnqueueSetWorkerProperties(properties);
    }
    void Solve()
    {
        // The flush after Update lets a test read texels and counters as soon as Solve returns.
        // Textures written by this solve are reported to the host by the following Update, so the
        // image's update count lags one solve behind.
        manager->Update();
        manager->FlushCommands();
    }
    // Finds a system by guid among those already in the manager, or returns null. An add that is
    // still queued needs a flush first.
    Enlighten::CpuSystem* System(const Geo::GeoGuid& guid)
    {
        Enlighten::CpuSystem* found = nullptr;
        manager->ForEachSystem(
            [&](Enlighten::CpuSystem& system)
            {
                if (system.GetGuid() == guid)
                    found = &system;
            });
        return found;
    }

    Enlighten::MultithreadCpuUpdateManager* manager;
};

void ExpectNear(const Rgb& expected, const uint8_t* texel, float tolerance)
{
    // Compares decoded colours rather than raw bytes, because RGBM can hold nearly the same colour
    // with different multipliers. The tolerance is absolute and applies to each channel.
    const Rgb decoded = Enlighten::DecodeRgbm(texel, Enlighten::kRgbmRange);
    for (int c = 0; c < 3; ++c)
        EXPECT_NEAR(expected[c], decoded[c], tolerance) << "channel " << c;
}

const Geo::GeoGuid kGuid = Geo::GeoGuid::Create(0x1122334455667788ULL, 42);
} // namespace

TEST(GIKitSystemData, ReadsWhatTheWriterWroteAndRejectsEveryTruncationAndDamage)
{
    RadSystemCore core = MakeFacingPatchesSystem(kGuid, {1.0F, 0.5F, 0.25F}, 0.8F, 0.5F);
    const std::vector<uint8_t> blob = WriteEnlightenSystemData(core);
    RadSystemCore read;
    ASSERT_TRUE(Enlighten::ReadRadSystemCore(blob.data(), blob.size(), read));
    EXPECT_EQ(kGuid, read.m_Guid);
    EXPECT_EQ(2u, read.m_OutputWidth);
    ASSERT_EQ(2u, read.m_Clusters.size());
    EXPECT_EQ(0.5F, read.m_Clusters[0].m_Emission[1]);
    ASSERT_EQ(1u, read.m_Clusters[1].m_FormFactors.size());
    // The stored weight is albedo times form factor, 0.8 * 0.5 = 0.4. Halving a float is exact
    // here, so plain equality holds.
    EXPECT_EQ(0.4F, read.m_Clusters[1].m_FormFactors[0].m_Weight);
    ASSERT_EQ(2u, read.m_TexelWeights.size());
    EXPECT_EQ(1u, read.m_TexelWeights[1][0].m_Cluster);

    // Runs through every proper prefix, including the empty one. Since read still holds the two
    // clusters of the good read above, the check after the loop shows that a failed read leaves no
    // old clusters behind.
    for (size_t size = 0; size < blob.size(); ++size)
        EXPECT_FALSE(Enlighten::ReadRadSystemCore(blob.data(), size, read)) << "truncated to " << size;
    EXPECT_TRUE(read.m_Clusters.empty());

    struct Damage
    {
        const char* what;
        size_t offset;
        uint32_t value;
    };
    // Offsets: magic 0, version 4, guid 8, width 24, height 28, cluster count 32, cluster 0 at 36
    // (emission, form-factor count 48), cluster 1 at 52 (count 64, source 68, weight 72).
    const float nan = std::numeric_limits<float>::quiet_NaN();
    uint32_t nanBits = 0;
    // Copies the bit pattern, so that a NaN can share the integer value field with the other
    // damages.
    std::memcpy(&nanBits, &nan, sizeof nanBits);
    // Cluster 0 has no form factors, so its record is 12 bytes of emission plus a 4-byte count,
    // and cluster 1 starts at 36 + 16 = 52. With two clusters the valid sources are 0 and 1, which
    // makes 2 the smallest one out of range.
    const Damage damages[] = {
        {"magic", 0, 0x12345678},       {"version", 4, 2},
        {"zero width", 24, 0},          {"huge width", 24, 1U << 20},
        {"zero clusters", 32, 0},       {"clusters past the end", 32, 1000},
        {"NaN emission", 36, nanBits},  {"form factors past the end", 48, 0x7FFFFFFF},
        {"source out of range", 68, 2}, {"NaN weight", 72, nanBits},
    };
    for (const Damage& damage : damages)
    {
        // Each damage goes into a fresh copy, so a rejection comes from that one field alone.
        std::vector<uint8_t> bad = blob;
        std::memcpy(bad.data() + damage.offset, &damage.value, 4);
        EXPECT_FALSE(Enlighten::ReadRadSystemCore(bad.data(), bad.size(), read)) << damage.what;
    }
}

TEST(GIKitSolver, TwoFacingPatchesOneEmissiveGiveTheAnalyticBounceScaledAsAsked)
{
    const Rgb emission{2.0F, 1.0F, 0.5F};
    const float albedo = 0.8F;
    const float formFactor = 0.5F;
    const RadSystemCore core = MakeFacingPatchesSystem(kGuid, emission, albedo, formFactor);
    struct Case
    {
        float outputScale;
        float bounceScale;
        Rgb direct1;
    };
    // The second case gives red 2 * 2 = 4 on patch 0 and 0.9 * 0.4 * 2 * 2 = 1.44 on patch 1. The
    // third gives patch 1 red (0.25 + 1.5 * 0.4 * 2) * 0.5 = 0.725. The bounce scale leaves direct
    // light alone, while the output scale multiplies the whole sum.
    const Case cases[] = {{1.0F, 1.0F, {0, 0, 0}}, {2.0F, 0.9F, {0, 0, 0}}, {0.5F, 1.5F, {0.25F, 0.5F, 1.0F}}};
    for (const Case& c : cases)
    {
        KitHarness kit(2);
        // Two texels of 4 bytes fill bytes 0 to 7, so byte 8 is the first one of the row's
        // padding.
        EnlightenTestImage image(2, 1);
        kit.Add(core, image);
        kit.SetScales(c.outputScale, c.bounceScale);
        kit.manager->EnqueueSetInputLighting(kGuid, {{0, 0, 0}, c.direct1});
        kit.Solve();
        Rgb lit0{};
        Rgb lit1{};
        for (int ch = 0; ch < 3; ++ch)
        {
            lit0[ch] = emission[ch] * c.outputScale;
            // Patch 1 sends on its own direct light and what it receives of patch 0.
            lit1[ch] = (c.direct1[ch] + c.bounceScale * albedo * formFactor * emission[ch]) * c.outputScale;
        }
        // An RGBM byte of range 5 is a step of 5/255 at full multiplier, finer below.
        const float tolerance = 5.0F / 255.0F * std::max(lit0[0], 1.0F) / 5.0F + 1.0F / 255.0F;
        // With red at 4 in the second case the tolerance comes to 4/255 + 1/255, about 0.02.
        ExpectNear(lit0, image.Texel(0, 0), tolerance);
        ExpectNear(lit1, image.Texel(1, 0), tolerance);
        // The bytes past the rectangle in the row's pitch are left as they were.
        EXPECT_EQ(0xCD, image.bytes[8]);
    }
}

TEST(GIKitSolver, OutputIsTheSameOnOneTwoAndEightWorkersAndMatchesAPlainEvaluation)
{
    // A system large enough to spread over many tasks in every stage.
    RadSystemCore core;
    core.m_Guid = kGuid;
    core.m_OutputWidth = 48;
    core.m_OutputHeight = 40;
    // The fixed seed makes runs repeatable. The expected values come from the same core, so they
    // hold whatever numbers the distribution yields.
    std::mt19937 random(7);
    std::uniform_real_distribution<float> unit(0.0F, 1.0F);
    const uint32_t clusters = 3000;
    core.m_Clusters.resize(clusters);
    for (RadSystemCore::Cluster& cluster : core.m_Clusters)
    {
        // About one cluster in ten emits red, up to 2. With 32 weights below 1/32 the bounce stays
        // under 2 as well, so the output stays below (2 + 0.9 * 2) * 1.25 = 4.75, inside the RGBM
        // range of 5.
        cluster.m_Emission = {unit(random) < 0.1F ? unit(random) * 2.0F : 0.0F, 0.0F, unit(random) * 0.1F};
        for (int i = 0; i < 32; ++i)
            cluster.m_FormFactors.push_back({uint32_t(random() % clusters), unit(random) / 32.0F});
    }
    core.m_TexelWeights.resize(size_t(core.m_OutputWidth) * core.m_OutputHeight);
    // The two weights add up to 1, so a texel is a blend of its clusters and cannot be brighter
    // than the brighter one. Both links may pick the same cluster.
    for (std::vector<RadSystemCore::Link>& texel : core.m_TexelWeights)
        texel = {{uint32_t(random() % clusters), 0.75F}, {uint32_t(random() % clusters), 0.25F}};

    std::vector<std::vector<uint8_t>> outputs;
    for (int workers : {1, 2, 8})
    {
        KitHarness kit(workers);
        EnlightenTestImage image(48, 40);
        kit.Add(core, image);
        kit.SetScales(1.25F, 0.9F);
        kit.Solve();
        outputs.push_back(image.bytes);
    }
    // Compares whole buffers byte for byte, padding included, so results may not depend on how
    // tasks fall to threads. It also means that checking only the first output against the
    // reference below covers all three.
    EXPECT_EQ(outputs[0], outputs[1]);
    EXPECT_EQ(outputs[0], outputs[2]);

    // A row is 192 bytes of texels plus 8 of padding, 200 in all.
    const int pitch = 48 * 4 + 8;
    // A stride of 37 shares no factor with the width of 48, so the samples move across the
    // columns. Texel 74, for example, is x 26, y 1, at byte 200 + 104 = 304.
    for (size_t t = 0; t < core.m_TexelWeights.size(); t += 37)
    {
        Rgb expected{};
        for (const RadSystemCore::Link& texelLink : core.m_TexelWeights[t])
        {
            const RadSystemCore::Cluster& cluster = core.m_Clusters[texelLink.m_Cluster];
            for (int c = 0; c < 3; ++c)
            {
                // Gathers only the sources' emission, one bounce, as a single solve of a fresh kit
                // does. Doubles keep the reference's own rounding well below the tolerance.
                double bounce = 0.0;
                for (const RadSystemCore::Link& link : cluster.m_FormFactors)
                    bounce += double(link.m_Weight) * core.m_Clusters[link.m_Cluster].m_Emission[c];
                expected[c] += float(texelLink.m_Weight * (cluster.m_Emission[c] + 0.9 * bounce) * 1.25);
            }
        }
        const size_t x = t % 48;
        const size_t y = t / 48;
        ExpectNear(expected, outputs[0].data() + y * pitch + x * 4, 2.0F * 5.0F / 255.0F / 5.0F * 2.5F);
    }
}

TEST(GIKitSolver, CountersForceWritesAndBelowTheCoherenceThresholdNothingIsWritten)
{
    const RadSystemCore core = MakeFacingPatchesSystem(kGuid, {0, 0, 0}, 1.0F, 0.5F);
    KitHarness kit(2);
    EnlightenTestImage image(2, 1);
    kit.Add(core, image);
    // The threshold is counted in steps of 1/255, so 4 here means a change of 4/255.
    kit.SetScales(1.0F, 1.0F, 4.0F);
    kit.manager->EnqueueSetAllUpdateCounters(2);
    // Carries out the queued add and counter change without solving, so the system can be found
    // and its counter is still at 2.
    kit.manager->FlushCommands();
    Enlighten::CpuSystem* system = kit.System(kGuid);
    ASSERT_NE(nullptr, system);
    EXPECT_EQ(2, system->GetUpdateCounter());

    // Two forced writes count the counter down; with nothing changed the third solve writes nothing.
    // The next Update hands the host each write, once.
    kit.Solve();
    EXPECT_TRUE(system->GetSolutionSpace()->AnyTextureUpdatesPending());
    EXPECT_EQ(0, image.updates);
    // This solve reports the first write and makes the second; the next one reports the second
    // and, with black output unchanged, writes nothing. That leaves two ticks and two updates.
    kit.Solve();
    kit.Solve();
    EXPECT_EQ(0, system->GetUpdateCounter());
    EXPECT_EQ(2u, system->GetTextureUpdateTicks());
    EXPECT_EQ(2, image.updates);
    EXPECT_FALSE(system->GetSolutionSpace()->AnyTextureUpdatesPending());
    kit.Solve();
    EXPECT_EQ(2, image.updates);

    // Light that moves the output by less than 4/255 is not written; more is.
    kit.manager->EnqueueSetInputLighting(kGuid, {{2.0F / 255.0F, 0, 0}, {0, 0, 0}});
    // Patch 0 moves by 2/255 and patch 1, through its weight of 0.5, by 1/255, both under the
    // threshold.
    kit.Solve();
    EXPECT_EQ(2u, system->GetTextureUpdateTicks());
    kit.manager->EnqueueSetInputLighting(kGuid, {{1.0F, 0, 0}, {0, 0, 0}});
    kit.Solve();
    EXPECT_EQ(3u, system->GetTextureUpdateTicks());
    ExpectNear({0.5F, 0, 0}, image.Texel(1, 0), 1.0F / 255.0F);

    // −1 writes on every solve and never counts down.
    kit.manager->EnqueueSetAllUpdateCounters(-1);
    // The lighting is unchanged here, so the two ticks added to the earlier three come from the
    // forced writes alone.
    kit.Solve();
    kit.Solve();
    EXPECT_EQ(-1, system->GetUpdateCounter());
    EXPECT_EQ(5u, system->GetTextureUpdateTicks());
}

TEST(GIKitSystems, AddRemoveAndDuplicatesReleaseTheirTextures)
{
    const RadSystemCore core = MakeFacingPatchesSystem(kGuid, {1, 1, 1}, 1.0F, 0.5F);
    EnlightenTestImage first(2, 1);
    EnlightenTestImage second(2, 1);
    {
        // The inner scope destroys the kit while both images are still alive, so the releases made
        // on teardown can be counted afterwards.
        KitHarness kit(1);
        kit.Add(core, first);
        // This has the same guid as the system before it. The first one stays, and the duplicate's
        // texture is released once the queue is flushed.
        kit.Add(core, second);
        kit.manager->FlushCommands();
        EXPECT_TRUE(kit.manager->HasSystem(kGuid));
        EXPECT_EQ(1, kit.manager->GetNumSystems());
        EXPECT_EQ(1, second.releases);

        kit.manager->EnqueueRemoveSystem(kGuid, 0);
        kit.manager->FlushCommands();
        EXPECT_FALSE(kit.manager->HasSystem(kGuid));
        EXPECT_EQ(1, first.releases);
        // Lighting for a system no longer in the kit is dropped.
        kit.manager->EnqueueSetInputLighting(kGuid, {{1, 1, 1}, {1, 1, 1}});
        // The guid is free again after the removal, so this add succeeds with a new texture on the
        // second image. Its release on teardown brings that image's count from 1 to 2.
        kit.Add(core, second);
        kit.Solve();
    }
    // The manager releases what is still in it when it goes.
    EXPECT_EQ(2, second.releases);
}
