#pragma once
// Tree wind asset seeds the wind must not trust: responses, frequencies and gust settings that are
// not numbers, overflow or are negative, a gust with no length and no rise or fall, and the same
// block cut short (the fields after the cut missing); and the frames a loaded asset's wind then
// blows through the tree wind manager, a directional zone and a spherical one over the tree,
// ending with a full sheet of the wind's properties. The wind's table holds numbers only.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <string>

#include "Runtime/Objects/BaseObject.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/Wind/SpeedTreeWind.h"
#include "Runtime/Wind/WindZone.h"
#include "Tests/Fuzz/FuzzSupport.h"

namespace fuzz
{
// Writes the seeds of FuzzAssetObjects: the class's index, the read mode (0 native, 1 swapped, 2
// safe) and the asset's bytes as the two writers give them.
using AssetWriter = Bytes (*)(Object&);
inline void WriteSpeedTreeWindSeeds(const std::string& folder, uint8_t classIndex, AssetWriter native,
                                    AssetWriter swapped)
{
    auto* asset = static_cast<SpeedTreeWindAsset*>(
        Object::Produce(TypeOf<SpeedTreeWindAsset>(), 0, kMemBaseObject, kCreateObjectDefault));
    if (asset == nullptr)
        return;
    // The seed without the last cut bytes of the stored data.
    const auto write = [&](const std::string& name, size_t cut)
    {
        const Bytes stored[2] = {native(*asset), swapped(*asset)};
        for (uint8_t mode = 0; mode < 3; ++mode)
        {
            const Bytes& bytes = stored[mode == 1 ? 1 : 0];
            Bytes seed{classIndex, mode};
            seed.insert(seed.end(), bytes.begin(), bytes.end() - long(std::min(cut, bytes.size())));
            WriteSeed(folder, "SpeedTreeWindAsset-" + name + "-" + std::to_string(mode), seed);
        }
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    SpeedTreeWindParams& params = asset->GetWind().GetSettings().m_sParams;
    params.m_fStrengthResponse = nan;
    params.m_fDirectionResponse = -inf;
    for (int i = 0; i < 10; ++i)
        for (int c = 0; c < 10; ++c)
            params.m_afFrequencies[i][c] = (i + c) % 3 == 0 ? nan : (i + c) % 3 == 1 ? 3e38F : -1.0F;
    params.m_sBranch[0].m_afDistance[4] = inf;
    params.m_sLeaf[1].m_fTwitchSharpness = nan;
    params.m_fGustFrequency = inf;
    params.m_fGustDurationMin = -2.0F;
    params.m_fGustDurationMax = 0.0F;
    params.m_fGustRiseScalar = 0.0F;
    params.m_fGustFallScalar = 0.0F;
    for (bool& option : asset->GetWind().GetSettings().m_abOptions)
        option = true;
    write("not-numbers", 0);
    params.m_fStrengthResponse = 3e38F;
    params.m_fGustFrequency = 1e-30F;
    params.m_fGustStrengthMin = -inf;
    params.m_fGustRiseScalar = nan;
    write("overflowing", 0);
    // Cut inside the oscillation table, and inside the flags.
    write("cut-in-the-table", 1000);
    write("cut-in-the-flags", 10);
    DestroySingleObject(asset);
}

// A few frames of the asset's wind over a tree that a spherical zone reaches, then its sheet.
inline void BlowSpeedTreeWind(SpeedTreeWindAsset& asset)
{
    GameObject& directional = CreateGameObject("wind", "Transform", "WindZone", nullptr);
    GameObject& spherical = CreateGameObject("gust", "Transform", "WindZone", nullptr);
    spherical.QueryComponentTransform()->SetPosition(Vector3f(2.0F, 0.0F, 0.0F));
    spherical.QueryComponent<WindZone>()->SetMode(kWindZoneSpherical);
    SpeedTreeWindManager& manager = SpeedTreeWindManager::GetInstance();
    const AABB bounds(Vector3f(0.0F, 1.0F, 0.0F), Vector3f(0.5F, 1.0F, 0.5F));
    SpeedTreeWindTimes times;
    SpeedTreeLocalWind* local = nullptr;
    const SpeedTreeWind* wind = nullptr;
    for (int frame = 1; frame <= 6; ++frame)
    {
        manager.Update(float(frame) * 0.25F);
        wind = manager.TickWind(times, local, bounds, asset);
        if (wind != nullptr)
            for (int i = 0; i < SpeedTreeWind::kShaderTableFloats; ++i)
                if (!std::isfinite(wind->GetShaderTable()[i]))
                    abort();
    }
    ShaderPropertySheet sheet;
    SpeedTreeWindManager::PrepareWindProperties(sheet, false);
    SpeedTreeWindManager::FillWindProperties(sheet, false, wind, times);
    manager.DeleteLocalWind(local);
    DestroyObjectHighLevel(&spherical);
    DestroyObjectHighLevel(&directional);
}
} // namespace fuzz
