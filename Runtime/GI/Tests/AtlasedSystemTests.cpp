/*
 * Checks how systems made by the engine's update manager write into a shared atlas image and keep
 * the atlas record's use count and upload flags, and how the engine's texture owns its updater.
 * The fixture binds one small system to a rectangle of a zeroed image. Adding and removing are
 * queued, so tests call FlushCommands before they look at the outcome.
 */
#include <gtest/gtest.h>

#include <vector>

#include "Runtime/GI/Enlighten/AtlasedSystem.h"
#include "Runtime/GI/Enlighten/HLRTManager.h"
#include "Runtime/GI/HLRTThreadGroup.h"
#include "Runtime/GI/Tests/RefusingGIAllocator.h"
#include "Tests/Support/EnlightenSystemWriter.h"

namespace
{
// Names the system both when it is built and when a test asks for its removal.
const Geo::GeoGuid kGuid = Geo::GeoGuid::Create(7, 9);

// A system of the engine's update manager writing into a 4 × 4 atlas image at texel (1, 2),
// bound to an atlas record the way the runtime manager binds its two outputs.
struct AtlasFixture
{
    // 16 bytes × 4 rows is 64 bytes, or 4 × 4 texels of 4 bytes. It starts at zero so that written
    // bytes can be counted.
    AtlasFixture() : core(MakeFacingPatchesSystem(kGuid, {1.0F, 0.5F, 0.25F}, 1.0F, 0.5F)), atlas(size_t(kPitch) * 4, 0)
    {
        Enlighten::UpdateManagerProperties properties;
        properties.m_ThreadGroup = HLRTThreadGroup::Create(2);
        manager = HLRTManager::Create(properties);
    }
    ~AtlasFixture()
    {
        // Runs before the members are destroyed, so systems released with the manager can still
        // reach the record and the atlas.
        if (manager != nullptr)
            manager->Release();
    }
    // Through the kit's interface, as any host reaches the manager: the engine's factory still
    // makes the system.
    AtlasedSystem* AddSystem()
    {
        Enlighten::IUpdateManager& kit = *manager;
        // The cast gives null if the kit's interface made a system of another kind, which the
        // tests then report.
        auto* system = dynamic_cast<AtlasedSystem*>(kit.AllocateSystem(core));
        if (system == nullptr)
            return nullptr;
        // Row 2 × 16 + column 1 × 4 = byte 36. The rectangle is 2 × 1 texels, so bytes 36 to 43
        // belong to the system.
        uint8_t* first = atlas.data() + 2 * kPitch + 1 * 4;
        Enlighten::IGpuTexture* textures[2] = {
            TavloGPUTexture::Create(TavloGPUTextureUpdater::Create(Enlighten::TEXTURE_FORMAT_RGBM, kPitch, first, 2, 1,
                                                                   kLinearColorSpace, Enlighten::kRgbmRange,
                                                                   Enlighten::ENLIGHTEN_OUTPUT_IRRADIANCE)),
            nullptr};
        system->SetSystemSolutionSpace(kit.AllocateSystemSolutionSpace(core, textures, Enlighten::OUTPUT_FORMAT_RGBM));
        // Both output bindings: the record is born with the first.
        record.m_SystemUseCount.fetch_add(1);
        system->m_OutputTextures = &record;
        // Queued last, once the solution space and the record are in place, because the manager
        // works with the system from here on.
        kit.EnqueueAddSystem(system);
        return system;
    }

    static constexpr int kPitch = 16;
    Enlighten::RadSystemCore core;
    std::vector<uint8_t> atlas;
    DynamicOutputTextures record;
    HLRTManager* manager = nullptr;
};
} // namespace

TEST(GIAtlasedSystem, TheKitWritesIntoTheAtlasRectangleAndTheNextUpdateRaisesBothOutputUploadFlags)
{
    AtlasFixture fixture;
    ASSERT_NE(nullptr, fixture.manager);
    ASSERT_NE(nullptr, fixture.AddSystem()) << "the engine's factory makes every system";
    fixture.manager->Update();
    fixture.manager->FlushCommands();
    // Texels land at the system's offset in the atlas, nowhere else.
    const uint8_t* emitter = fixture.atlas.data() + 2 * AtlasFixture::kPitch + 4;
    const Enlighten::Rgb lit = Enlighten::DecodeRgbm(emitter, Enlighten::kRgbmRange);
    // RGBM stores 8 bits per channel, so values are compared to within one step of 255.
    EXPECT_NEAR(1.0F, lit[0], 1.0F / 255.0F);
    EXPECT_NEAR(0.25F, lit[2], 1.0F / 255.0F);
    const Enlighten::Rgb bounced = Enlighten::DecodeRgbm(emitter + 4, Enlighten::kRgbmRange);
    EXPECT_NEAR(0.9F * 0.5F, bounced[0], 1.0F / 255.0F);
    int written = 0;
    for (uint8_t byte : fixture.atlas)
        written += byte != 0;
    // Two texels of 4 bytes each; fewer may be non-zero, as an encoded channel can itself be 0.
    EXPECT_LE(written, 8);
    // The update that solves the texels does not raise the flag; the one after it does.
    EXPECT_EQ(0, fixture.record.m_NeedsUpload[kDynamicIrradiance].load());

    fixture.manager->Update();
    fixture.manager->FlushCommands();
    EXPECT_EQ(1, fixture.record.m_NeedsUpload[kDynamicIrradiance].load());
    // Raised together with irradiance, although the fixture supplies no directional texture.
    EXPECT_EQ(1, fixture.record.m_NeedsUpload[kDynamicDirectional].load());
    EXPECT_EQ(0, fixture.record.m_NeedsUpload[kDynamicDirectionality].load());
}

TEST(GIAtlasedSystem, ASystemGivesBackBothBindingsWhenTheKitReleasesItAndNoneWithoutARecord)
{
    AtlasFixture fixture;
    ASSERT_NE(nullptr, fixture.AddSystem());
    fixture.manager->FlushCommands();
    EXPECT_EQ(2, fixture.record.m_SystemUseCount.load());
    fixture.manager->EnqueueRemoveSystem(kGuid, 0);
    fixture.manager->FlushCommands();
    // A single release takes the count from 2 to 0, one for each output binding.
    EXPECT_EQ(0, fixture.record.m_SystemUseCount.load());

    // A system that never had output textures touches no record when it goes.
    AtlasedSystem* unbound = static_cast<AtlasedSystem*>(fixture.manager->AllocateSystem(fixture.core));
    ASSERT_NE(nullptr, unbound);
    // Released directly, as it was never queued and the manager does not hold it.
    unbound->Release();
    EXPECT_EQ(0, fixture.record.m_SystemUseCount.load());
    // No new texels: no flags.
    fixture.manager->Update();
    fixture.manager->FlushCommands();
    EXPECT_EQ(0, fixture.record.m_NeedsUpload[kDynamicIrradiance].load());
}

TEST(GIAtlasedSystem, TheEngineTextureOwnsItsUpdaterAndAnswersForOneMipOfItsFormat)
{
    EXPECT_EQ(nullptr, TavloGPUTexture::Create(nullptr));
    // Only the address is used; nothing is written through it, so one int is enough for a 16 × 8
    // texture.
    int texel = 0;
    TavloGPUTextureUpdater* updater =
        TavloGPUTextureUpdater::Create(Enlighten::TEXTURE_FORMAT_RGBM, 64, &texel, 16, 8, kGammaColorSpace, 5.0F,
                                       Enlighten::ENLIGHTEN_OUTPUT_DIRECTIONAL);
    ASSERT_NE(nullptr, updater);
    TavloGPUTexture* texture = TavloGPUTexture::Create(updater);
    ASSERT_NE(nullptr, texture);
    EXPECT_EQ(updater, texture->GetUpdater());
    // Asking for mip 3 still gives the one buffer, since there is a single level.
    EXPECT_EQ(&texel, updater->GetCpuAccessiblePointer(3));
    EXPECT_EQ(64, updater->GetRowPitch());
    EXPECT_EQ(0, updater->GetSlicePitch());
    EXPECT_EQ(1, updater->GetNumMipLevels());
    EXPECT_TRUE(updater->IsFormat(Enlighten::TEXTURE_FORMAT_RGBM));
    EXPECT_FALSE(updater->IsFormat(Enlighten::TextureFormat(0)));
    EXPECT_EQ(kDynamicDirectional, GetDynamicTextureType(Enlighten::ENLIGHTEN_OUTPUT_DIRECTIONAL));
    // An output type without a case of its own falls back to irradiance.
    EXPECT_EQ(kDynamicIrradiance, GetDynamicTextureType(Enlighten::OutputTextureType(5)));
    // Frees the updater too, so that pointer must not be used or released afterwards.
    texture->Release();
}

// A texture that could not be had left its updater, which it was to own, allocated.
TEST(GIAtlasedSystem, ATextureThatCannotBeHadFreesTheUpdaterItWasGiven)
{
    RefusingGIAllocator allocator;
    Geo::IGeoMemoryAllocator* const saved = Geo::GetMemoryAllocator();
    Geo::SetMemoryAllocator(&allocator);
    // Lets the updater's allocation through and refuses the next one, the texture's.
    allocator.refuse = 1;
    int texel = 0;
    TavloGPUTextureUpdater* updater =
        TavloGPUTextureUpdater::Create(Enlighten::TEXTURE_FORMAT_RGBM, 64, &texel, 16, 8, kGammaColorSpace, 5.0F,
                                       Enlighten::ENLIGHTEN_OUTPUT_IRRADIANCE);
    const bool made = updater != nullptr;
    TavloGPUTexture* texture = TavloGPUTexture::Create(updater);
    const int live = allocator.live;
    // Put back before any assertion: ASSERT_TRUE returns on failure and would leave the global
    // pointer on a dead local.
    Geo::SetMemoryAllocator(saved);
    ASSERT_TRUE(made);
    EXPECT_EQ(nullptr, texture);
    // Nothing left allocated means that the failed Create released the updater it was handed.
    EXPECT_EQ(0, live);
}
