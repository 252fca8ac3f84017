#include "Kits/Enlighten/UpdateManager.h"

#include "Kits/Enlighten/CubeMap.h"
#include "Kits/Enlighten/InputWorkspace.h"
#include "Kits/Enlighten/PrecomputedVisibility.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

namespace Enlighten
{
namespace
{
// Clusters or texel rows one task takes: small enough to spread a system over the workers, large
// enough that handing out tasks costs little.
constexpr size_t kClustersPerTask = 512;
constexpr size_t kRowsPerTask = 8;
constexpr size_t kProbesPerTask = 16;
constexpr float kPi = 3.14159265F;

template<class F>
void AddRangeTasks(std::vector<MultithreadCpuWorkerCommon::Task>& tasks, size_t count, size_t perTask, F f)
{
    for (size_t begin = 0; begin < count; begin += perTask)
    {
        const size_t end = std::min(count, begin + perTask);
        tasks.push_back([f, begin, end](int) { f(begin, end); });
    }
}

// Calls f(direction, colour) for every solved cluster facing the point at: the direction from the
// point towards the cluster (unit) and what the cluster sends there as a directional light of
// radiance × solid angle / π. Each cluster is a patch of kClusterArea facing its normal, sending its
// albedo's share of its solved output; a patch facing away sends nothing, and nothing is shadowed.
template<class F>
void ForEachPatchSeenFrom(const std::vector<CpuSystem*>& systems, const std::array<float, 4>& at, F f)
{
    for (const CpuSystem* system : systems)
    {
        const InputWorkspace* workspace = system->GetInputWorkspace();
        const std::vector<Rgb>& output = system->GetClusterOutput();
        const std::vector<Rgb>& albedo = system->GetAlbedo();
        if (workspace == nullptr || workspace->m_Clusters.size() != output.size())
            continue;
        for (size_t i = 0; i < output.size(); ++i)
        {
            const InputWorkspace::Cluster& cluster = workspace->m_Clusters[i];
            const Vec3 v{cluster.m_Position[0] - at[0], cluster.m_Position[1] - at[1], cluster.m_Position[2] - at[2]};
            const float squared = v[0] * v[0] + v[1] * v[1] + v[2] * v[2];
            if (!(squared > 1e-8F))
                continue;
            const float distance = std::sqrt(squared);
            const Vec3 direction{v[0] / distance, v[1] / distance, v[2] / distance};
            const Vec3& n = cluster.m_Normal;
            const float length = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
            const float facing = -(n[0] * direction[0] + n[1] * direction[1] + n[2] * direction[2]) / length;
            if (!(facing > 0.0F))
                continue;
            // Solid angle of the patch, at most a hemisphere.
            const float weight = std::min(2.0F * kPi, kClusterArea * facing / squared) / kPi;
            const Rgb share = albedo.size() == output.size() ? albedo[i] : Rgb{1.0F, 1.0F, 1.0F};
            f(direction, Rgb{output[i][0] * weight * share[0], output[i][1] * weight * share[1],
                             output[i][2] * weight * share[2]});
        }
    }
}

// Where a system's output lands: its first texel, the image's row pitch, the rectangle's width in
// bytes and its rows (base null: none).
struct OutputRectangle
{
    const uint8_t* base = nullptr;
    ptrdiff_t pitch = 0;
    ptrdiff_t width = 0;
    ptrdiff_t rows = 0;
};

ptrdiff_t FloorDivide(ptrdiff_t a, ptrdiff_t b)
{
    const ptrdiff_t q = a / b;
    return q * b > a ? q - 1 : q;
}

// Whether two rectangles share a byte: only in one image (one pitch), when a row of one meets a
// row of the other.
bool Overlap(const OutputRectangle& a, const OutputRectangle& b)
{
    if (a.base == nullptr || b.base == nullptr || a.pitch != b.pitch || a.pitch <= 0 || a.rows <= 0 || b.rows <= 0)
        return false;
    const uint8_t* aEnd = a.base + (a.rows - 1) * a.pitch + a.width;
    const uint8_t* bEnd = b.base + (b.rows - 1) * b.pitch + b.width;
    if (aEnd <= b.base || bEnd <= a.base)
        return false;
    // Row j of b starts d + (j - i) × pitch bytes after row i of a; they meet when that lies
    // strictly between -b.width and a.width. Widths are at most a pitch, so a few row steps cover it.
    const ptrdiff_t d = b.base - a.base;
    const ptrdiff_t first = FloorDivide(-d - b.width, a.pitch);
    for (ptrdiff_t m = first; m <= first + 3; ++m)
    {
        const ptrdiff_t offset = d + m * a.pitch;
        if (m >= -(a.rows - 1) && m <= b.rows - 1 && offset > -b.width && offset < a.width)
            return true;
    }
    return false;
}

float LargestChange(const std::vector<Rgb>& a, const std::vector<Rgb>& b)
{
    float largest = 0.0F;
    for (size_t i = 0; i < a.size(); ++i)
        for (size_t c = 0; c < 3; ++c)
            largest = std::max(largest, std::fabs(a[i][c] - b[i][c]));
    return largest;
}
float Luminance(const Rgb& c)
{
    return (c[0] + c[1] + c[2]) / 3.0F;
}

// Light of that strength arriving from towards (unit) joins a cluster's dominant direction.
void AddTowards(std::array<float, 4>& sum, const Vec3& towards, float amount)
{
    if (!(amount > 0.0F))
        return;
    for (size_t c = 0; c < 3; ++c)
        sum[c] += towards[c] * amount;
    sum[3] += amount;
}

Vec3 TowardsLight(const InputLight& light, const Vec3& position)
{
    if (light.m_Type == INPUT_LIGHT_DIRECTIONAL)
        return {-light.m_Direction[0], -light.m_Direction[1], -light.m_Direction[2]};
    const Vec3 v{light.m_Position[0] - position[0], light.m_Position[1] - position[1],
                 light.m_Position[2] - position[2]};
    const float length = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    return length > 0.0F ? Vec3{v[0] / length, v[1] / length, v[2] / length} : Vec3{0.0F, 0.0F, 0.0F};
}

// Where a system's directional output goes: its writable texture, or null.
IGpuTextureUpdater* OutputUpdater(const CpuSystem& system, OutputTextureType type)
{
    const CpuSystemSolutionSpace* space = system.GetSolutionSpace();
    IGpuTexture* texture = space != nullptr ? space->GetTexture(type) : nullptr;
    IGpuTextureUpdater* updater = texture != nullptr ? texture->GetUpdater() : nullptr;
    return updater != nullptr && updater->IsFormat(TEXTURE_FORMAT_RGBM) &&
                   updater->GetCpuAccessiblePointer(0) != nullptr &&
                   updater->GetRowPitch() >= int(system.GetCore().m_OutputWidth * 4)
               ? updater
               : nullptr;
}

// A texel's dominant direction of arriving light as bytes: the unit direction at 0.5 + 0.5 in
// r, g, b; in a how much of the light comes from it (1: all from one way; 0: none, or evenly from
// all around).
std::array<uint8_t, 4> EncodeDirection(const std::array<float, 4>& sum)
{
    const float length = std::sqrt(sum[0] * sum[0] + sum[1] * sum[1] + sum[2] * sum[2]);
    if (!(length > 0.0F) || !(sum[3] > 0.0F))
        return {128, 128, 128, 0};
    const auto byte = [](float unit) { return uint8_t(std::clamp(unit, 0.0F, 1.0F) * 255.0F + 0.5F); };
    return {byte(sum[0] / length * 0.5F + 0.5F), byte(sum[1] / length * 0.5F + 0.5F),
            byte(sum[2] / length * 0.5F + 0.5F), byte(length / sum[3])};
}
// Row tasks writing every texel of the system's output rectangle (row pitch in bytes) from the
// clusters it is made of.
template<class Encode>
void AddTexelTasks(std::vector<MultithreadCpuWorkerCommon::Task>& tasks, const RadSystemCore& core, uint8_t* base,
                   int pitch, Encode encode)
{
    const RadSystemCore* system = &core;
    AddRangeTasks(tasks, core.m_OutputHeight, kRowsPerTask,
                  [system, base, pitch, encode](size_t begin, size_t end)
                  {
                      for (size_t y = begin; y < end; ++y)
                      {
                          uint8_t* row = base + y * size_t(pitch);
                          for (size_t x = 0; x < system->m_OutputWidth; ++x)
                          {
                              const std::array<uint8_t, 4> texel =
                                  encode(system->m_TexelWeights[y * system->m_OutputWidth + x]);
                              std::copy(texel.begin(), texel.end(), row + x * 4);
                          }
                      }
                  });
}
} // namespace

void MultithreadCpuUpdateManager::Solve()
{
    // Only this thread adds or removes systems, so the list stays valid without the lock.
    std::vector<CpuSystem*> lit;
    {
        std::lock_guard<std::mutex> lock(m_SystemsMutex);
        lit.assign(m_Systems.begin(), m_Systems.end());
    }
    // The systems this solve lights; every system with an output still lights the probes.
    std::vector<CpuSystem*> systems;
    for (CpuSystem* system : lit)
        if (!system->IsStatic() && system->AllocateSystemBuffers())
            systems.push_back(system);
    const float bounceScale = m_WorkerProperties.m_BounceScale;
    const float outputScale = m_WorkerProperties.m_IndirectOutputScale;
    // The threshold counts steps of 1/255 of output.
    const float threshold = m_WorkerProperties.m_TemporalCoherenceThreshold / 255.0F;

    // What leaves each cluster before any bounce: the direct light it receives (given by the host,
    // and from the kit's lights where the system has a workspace) plus its emission.
    std::vector<MultithreadCpuWorkerCommon::Task> tasks;
    for (CpuSystem* system : systems)
    {
        const RadSystemCore& core = system->GetCore();
        const InputWorkspace* workspace = system->m_Workspace;
        const bool placed = workspace != nullptr && workspace->m_Clusters.size() == core.m_Clusters.size();
        const bool lit = placed && !m_Lights.empty();
        const EmissiveEnvironment* environment = placed ? FindEnvironment(system->m_EnvironmentGuid) : nullptr;
        const PrecomputedVisibilityData* visibility =
            placed && system->m_Visibility != nullptr &&
                    system->m_Visibility->m_Clusters.size() == core.m_Clusters.size()
                ? system->m_Visibility
                : nullptr;
        AddRangeTasks(tasks, core.m_Clusters.size(), kClustersPerTask,
                      [this, system, workspace, lit, environment, visibility](size_t begin, size_t end)
                      {
                          const RadSystemCore& core = system->GetCore();
                          const std::vector<Rgb>& direct = system->m_InputLighting;
                          for (size_t i = begin; i < end; ++i)
                          {
                              // The same sums without the emission, kept apart so that the
                              // source's own order of additions stays.
                              Rgb source = core.m_Clusters[i].m_Emission;
                              if (!system->m_DynamicEmission.empty())
                                  for (size_t c = 0; c < 3; ++c)
                                      source[c] += system->m_DynamicEmission[i][c];
                              const Rgb emitted = source;
                              Rgb received{};
                              const auto add = [&source, &received](const Rgb& value, float weight)
                              {
                                  for (size_t c = 0; c < 3; ++c)
                                  {
                                      source[c] += value[c] * weight;
                                      received[c] += value[c] * weight;
                                  }
                              };
                              if (!direct.empty())
                                  add(direct[i], 1.0F);
                              if (lit && system->IsReachedByLights(i))
                                  for (const auto& light : m_Lights)
                                      add(LightArriving(light.second, workspace->m_Clusters[i].m_Position,
                                                        workspace->m_Clusters[i].m_Normal,
                                                        visibility != nullptr ? &visibility->m_Clusters[i] : nullptr),
                                          1.0F);
                              if (environment != nullptr)
                              {
                                  // The sky is shut out the same way as the lights.
                                  const Vec3& n = workspace->m_Clusters[i].m_Normal;
                                  const std::array<float, 6>* open =
                                      visibility != nullptr ? &visibility->m_Clusters[i] : nullptr;
                                  for (size_t t = 0; t < environment->m_Directions.size(); ++t)
                                  {
                                      const Vec3& d = environment->m_Directions[t];
                                      const float facing = n[0] * d[0] + n[1] * d[1] + n[2] * d[2];
                                      if (facing > 0.0F)
                                          add(environment->m_Weighted[t],
                                              open != nullptr ? facing * VisibilityTowards(*open, d) : facing);
                                  }
                              }
                              system->m_Direct[i] = received;
                              system->m_Source[i] = source;
                              if (!system->m_Leaving.empty())
                              {
                                  const Rgb& albedo = system->m_Albedo[i];
                                  for (size_t c = 0; c < 3; ++c)
                                      system->m_Leaving[i][c] = emitted[c] + albedo[c] * received[c];
                              }
                          }
                      });
    }
    RunStage(std::move(tasks), "Source");

    // One bounce through the albedo-weighted form factors, then the output scale.
    tasks.clear();
    for (CpuSystem* system : systems)
    {
        const RadSystemCore& core = system->GetCore();
        AddRangeTasks(tasks, core.m_Clusters.size(), kClustersPerTask,
                      [system, bounceScale, outputScale](size_t begin, size_t end)
                      {
                          const RadSystemCore& core = system->GetCore();
                          // Read through plain pointers: the writes below cannot move the vectors.
                          const Rgb* source = system->m_Source.data();
                          const Rgb* leaving = system->m_Leaving.empty() ? source : system->m_Leaving.data();
                          Rgb* output = system->m_Output.data();
                          for (size_t i = begin; i < end; ++i)
                          {
                              float r = 0.0F, g = 0.0F, b = 0.0F;
                              for (const RadSystemCore::Link& link : core.m_Clusters[i].m_FormFactors)
                              {
                                  const Rgb& from = leaving[link.m_Cluster];
                                  r += link.m_Weight * from[0];
                                  g += link.m_Weight * from[1];
                                  b += link.m_Weight * from[2];
                              }
                              output[i][0] = (source[i][0] + bounceScale * r) * outputScale;
                              output[i][1] = (source[i][1] + bounceScale * g) * outputScale;
                              output[i][2] = (source[i][2] + bounceScale * b) * outputScale;
                          }
                      });
    }
    RunStage(std::move(tasks), "Bounce");

    // The dominant direction of the light arriving at each cluster, for the systems that have a
    // directional output and a workspace to place their clusters: the lights, the sky and the
    // bounce from the clusters it comes from; the host's input lighting along the normal.
    tasks.clear();
    for (CpuSystem* system : systems)
    {
        const RadSystemCore& core = system->GetCore();
        const InputWorkspace* workspace = system->m_Workspace;
        system->m_Dominant.clear();
        if (!system->m_DirectionalVisibility || OutputUpdater(*system, ENLIGHTEN_OUTPUT_DIRECTIONAL) == nullptr ||
            workspace == nullptr || workspace->m_Clusters.size() != core.m_Clusters.size())
            continue;
        system->m_Dominant.assign(core.m_Clusters.size(), {0.0F, 0.0F, 0.0F, 0.0F});
        const EmissiveEnvironment* environment = FindEnvironment(system->m_EnvironmentGuid);
        const PrecomputedVisibilityData* visibility =
            system->m_Visibility != nullptr && system->m_Visibility->m_Clusters.size() == core.m_Clusters.size()
                ? system->m_Visibility
                : nullptr;
        AddRangeTasks(
            tasks, core.m_Clusters.size(), kClustersPerTask,
            [this, system, workspace, environment, visibility, bounceScale](size_t begin, size_t end)
            {
                const RadSystemCore& core = system->GetCore();
                const std::vector<Rgb>& leaving = system->m_Leaving.empty() ? system->m_Source : system->m_Leaving;
                for (size_t i = begin; i < end; ++i)
                {
                    const InputWorkspace::Cluster& cluster = workspace->m_Clusters[i];
                    const std::array<float, 6>* open = visibility != nullptr ? &visibility->m_Clusters[i] : nullptr;
                    std::array<float, 4> sum{};
                    if (!system->m_InputLighting.empty())
                        AddTowards(sum, cluster.m_Normal, Luminance(system->m_InputLighting[i]));
                    for (const auto& light : m_Lights)
                        AddTowards(sum, TowardsLight(light.second, cluster.m_Position),
                                   Luminance(LightArriving(light.second, cluster.m_Position, cluster.m_Normal, open)));
                    if (environment != nullptr)
                        for (size_t t = 0; t < environment->m_Directions.size(); ++t)
                        {
                            const Vec3& d = environment->m_Directions[t];
                            const Vec3& n = cluster.m_Normal;
                            const float facing = n[0] * d[0] + n[1] * d[1] + n[2] * d[2];
                            if (facing > 0.0F)
                                AddTowards(sum, d,
                                           Luminance(environment->m_Weighted[t]) *
                                               (open != nullptr ? facing * VisibilityTowards(*open, d) : facing));
                        }
                    for (const RadSystemCore::Link& link : core.m_Clusters[i].m_FormFactors)
                    {
                        const Vec3& from = workspace->m_Clusters[link.m_Cluster].m_Position;
                        const Vec3 v{from[0] - cluster.m_Position[0], from[1] - cluster.m_Position[1],
                                     from[2] - cluster.m_Position[2]};
                        const float length = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
                        if (length > 0.0F)
                            AddTowards(sum, {v[0] / length, v[1] / length, v[2] / length},
                                       bounceScale * link.m_Weight * Luminance(leaving[link.m_Cluster]));
                    }
                    system->m_Dominant[i] = sum;
                }
            });
    }
    RunStage(std::move(tasks), "Directions");

    SolveProbeSets(lit, m_WorkerProperties.m_ProbeCoherenceThreshold / 255.0F);
    SolveCubeMaps(lit, m_WorkerProperties.m_ProbeCoherenceThreshold / 255.0F);
    SolveDynamicObjects(lit);

    // The texels of every system whose counter asks for it or whose lighting moved far enough. Two
    // systems whose rectangles share texels (a terrain's chunks share their edges) are written one
    // after the other, the later in guid order last, so that a shared texel is always the later one's.
    std::vector<std::vector<MultithreadCpuWorkerCommon::Task>> waves;
    std::vector<std::pair<OutputRectangle, size_t>> written;
    for (CpuSystem* system : systems)
    {
        system->m_WriteThisSolve = false;
        CpuSystemSolutionSpace* space = system->m_SolutionSpace;
        IGpuTexture* texture = space != nullptr ? space->GetTexture(ENLIGHTEN_OUTPUT_IRRADIANCE) : nullptr;
        IGpuTextureUpdater* updater = texture != nullptr ? texture->GetUpdater() : nullptr;
        if (updater == nullptr || !updater->IsFormat(TEXTURE_FORMAT_RGBM))
            continue;
        auto* base = static_cast<uint8_t*>(updater->GetCpuAccessiblePointer(0));
        const int pitch = updater->GetRowPitch();
        const RadSystemCore& core = system->GetCore();
        if (base == nullptr || pitch < int(core.m_OutputWidth * 4))
            continue;
        if (system->GetUpdateCounter() == 0 && system->m_HasWritten &&
            !(LargestChange(system->m_Output, system->m_Written) >= threshold))
            continue;
        system->m_WriteThisSolve = true;
        IGpuTextureUpdater* directional =
            system->m_Dominant.empty() ? nullptr : OutputUpdater(*system, ENLIGHTEN_OUTPUT_DIRECTIONAL);
        const ptrdiff_t width = ptrdiff_t(core.m_OutputWidth) * 4, rows = ptrdiff_t(core.m_OutputHeight);
        OutputRectangle rectangles[2] = {{base, pitch, width, rows}, {}};
        if (directional != nullptr)
            rectangles[1] = {static_cast<const uint8_t*>(directional->GetCpuAccessiblePointer(0)),
                             directional->GetRowPitch(), width, rows};
        size_t wave = 0;
        for (const auto& [other, otherWave] : written)
            for (const OutputRectangle& mine : rectangles)
                if (Overlap(mine, other))
                    wave = std::max(wave, otherWave + 1);
        for (const OutputRectangle& mine : rectangles)
            if (mine.base != nullptr)
                written.emplace_back(mine, wave);
        if (waves.size() <= wave)
            waves.resize(wave + 1);
        std::vector<MultithreadCpuWorkerCommon::Task>& tasks = waves[wave];
        const Rgb* output = system->m_Output.data();
        AddTexelTasks(tasks, core, base, pitch,
                      [output](const std::vector<RadSystemCore::Link>& links)
                      {
                          Rgb colour{};
                          for (const RadSystemCore::Link& link : links)
                              for (size_t c = 0; c < 3; ++c)
                                  colour[c] += link.m_Weight * output[link.m_Cluster][c];
                          return EncodeRgbm(colour, kRgbmRange);
                      });
        if (directional == nullptr)
            continue;
        const std::array<float, 4>* dominant = system->m_Dominant.data();
        AddTexelTasks(tasks, core, static_cast<uint8_t*>(directional->GetCpuAccessiblePointer(0)),
                      directional->GetRowPitch(),
                      [dominant](const std::vector<RadSystemCore::Link>& links)
                      {
                          std::array<float, 4> sum{};
                          for (const RadSystemCore::Link& link : links)
                              for (size_t c = 0; c < 4; ++c)
                                  sum[c] += link.m_Weight * dominant[link.m_Cluster][c];
                          return EncodeDirection(sum);
                      });
    }
    for (std::vector<MultithreadCpuWorkerCommon::Task>& wave : waves)
        RunStage(std::move(wave), "Output");

    for (CpuSystem* system : systems)
    {
        // The solve ran for every system, written or not: a counter counts solves, so that a host
        // waiting for it to reach 0 is not kept waiting by a system with nowhere to write.
        // Counting down must not lose a counter the host set meanwhile.
        int32_t counter = system->m_UpdateCounter.load();
        while (counter > 0 && !system->m_UpdateCounter.compare_exchange_weak(counter, counter - 1))
        {
        }
        system->m_InputLightingChanged.store(false);
        system->m_SolvedOnce.store(true);
        if (!system->m_WriteThisSolve)
            continue;
        system->m_Written = system->m_Output;
        system->m_HasWritten = true;
        system->m_TextureUpdateTicks.fetch_add(1);
        system->m_SolutionSpace->MarkTexturesWritten();
    }
    m_NumSolves.fetch_add(1);
    m_SolveInFlight.store(false);
}

void MultithreadCpuUpdateManager::SolveProbeSets(const std::vector<CpuSystem*>& systems, float threshold)
{
    std::vector<CpuProbeSet*> probeSets;
    {
        std::lock_guard<std::mutex> lock(m_SystemsMutex);
        for (CpuProbeSet* probeSet : m_ProbeSets)
            if (m_ProbeSetManager == nullptr || m_ProbeSetManager->IsProbeSetActive(probeSet->GetGuid()))
                probeSets.push_back(probeSet);
    }
    // Each probe sees every cluster with a workspace as a patch of kClusterArea facing its normal,
    // sending the cluster's solved light; a patch facing away sends none. The environment of its set
    // reaches every probe from all around, unshadowed.
    std::vector<std::vector<float>> solved(probeSets.size());
    std::vector<std::array<float, kProbeShFloats>> environments(probeSets.size());
    std::vector<MultithreadCpuWorkerCommon::Task> tasks;
    for (size_t s = 0; s < probeSets.size(); ++s)
    {
        const CpuProbeSet* probeSet = probeSets[s];
        solved[s].assign(probeSet->GetPositions().size() * kProbeShFloats, 0.0F);
        float* out = solved[s].data();
        float* environment = environments[s].data();
        environments[s].fill(0.0F);
        if (const EmissiveEnvironment* sky = FindEnvironment(probeSet->GetEmissiveEnvironment()))
            for (size_t t = 0; t < sky->m_Directions.size(); ++t)
                AddDirectionalLightToProbe(environment, sky->m_Directions[t], sky->m_Weighted[t]);
        AddRangeTasks(tasks, probeSet->GetPositions().size(), kProbesPerTask,
                      [probeSet, out, environment, &systems](size_t begin, size_t end)
                      {
                          for (size_t p = begin; p < end; ++p)
                          {
                              const std::array<float, 4>& at = probeSet->GetPositions()[p];
                              float* coefficients = out + p * kProbeShFloats;
                              std::copy(environment, environment + kProbeShFloats, coefficients);
                              ForEachPatchSeenFrom(systems, at,
                                                   [coefficients](const Vec3& direction, const Rgb& colour)
                                                   { AddDirectionalLightToProbe(coefficients, direction, colour); });
                          }
                      });
    }
    RunStage(std::move(tasks), "Probes");
    for (size_t s = 0; s < probeSets.size(); ++s)
        probeSets[s]->SetSolved(std::move(solved[s]), threshold);
}

void MultithreadCpuUpdateManager::SolveCubeMaps(const std::vector<CpuSystem*>& systems, float threshold)
{
    std::vector<CpuCubeMap*> cubeMaps;
    {
        std::lock_guard<std::mutex> lock(m_SystemsMutex);
        cubeMaps.assign(m_CubeMaps.begin(), m_CubeMaps.end());
    }
    // Each texel takes what a surface at the centre facing its direction receives: the environment's
    // texels and the clusters' light by the cosine towards them.
    std::vector<std::vector<Rgb>> solved(cubeMaps.size());
    std::vector<MultithreadCpuWorkerCommon::Task> tasks;
    for (size_t m = 0; m < cubeMaps.size(); ++m)
    {
        const RadCubeMapCore& core = cubeMaps[m]->GetCore();
        const int resolution = int(core.m_Resolution);
        solved[m].assign(6 * size_t(resolution) * size_t(resolution), Rgb{});
        Rgb* out = solved[m].data();
        const EmissiveEnvironment* sky = FindEnvironment(cubeMaps[m]->GetEmissiveEnvironment());
        const std::array<float, 4> at{core.m_Position[0], core.m_Position[1], core.m_Position[2], 1.0F};
        AddRangeTasks(tasks, 6 * size_t(resolution), kRowsPerTask,
                      [out, sky, at, resolution, &systems](size_t begin, size_t end)
                      {
                          for (size_t row = begin; row < end; ++row)
                              for (int x = 0; x < resolution; ++x)
                              {
                                  const Vec3 n = CubeMapTexelDirection(int(row) / resolution, x, int(row) % resolution,
                                                                       resolution);
                                  Rgb sum{};
                                  const auto add = [&sum, &n](const Vec3& d, const Rgb& colour)
                                  {
                                      const float facing = n[0] * d[0] + n[1] * d[1] + n[2] * d[2];
                                      if (facing > 0.0F)
                                          for (size_t c = 0; c < 3; ++c)
                                              sum[c] += colour[c] * facing;
                                  };
                                  if (sky != nullptr)
                                      for (size_t t = 0; t < sky->m_Directions.size(); ++t)
                                          add(sky->m_Directions[t], sky->m_Weighted[t]);
                                  ForEachPatchSeenFrom(systems, at, add);
                                  out[row * size_t(resolution) + size_t(x)] = sum;
                              }
                      });
    }
    RunStage(std::move(tasks), "CubeMaps");
    for (size_t m = 0; m < cubeMaps.size(); ++m)
        cubeMaps[m]->SetSolved(solved[m], threshold);
}

void MultithreadCpuUpdateManager::SolveDynamicObjects(const std::vector<CpuSystem*>& systems)
{
    std::vector<CpuDynamicObject*> objects;
    {
        std::lock_guard<std::mutex> lock(m_SystemsMutex);
        objects.assign(m_DynamicObjects.begin(), m_DynamicObjects.end());
    }
    struct Solved
    {
        std::array<float, kProbeShFloats> coefficients{};
        std::vector<Rgb> cells;
    };
    std::vector<Solved> solved(objects.size());
    std::vector<MultithreadCpuWorkerCommon::Task> tasks;
    for (size_t o = 0; o < objects.size(); ++o)
    {
        const CpuDynamicObject* object = objects[o];
        const RadDynamicObject& box = object->GetObject();
        const EmissiveEnvironment* sky = FindEnvironment(object->GetEmissiveEnvironment());
        Solved* out = &solved[o];
        out->cells.assign(size_t(box.m_Resolution[0]) * box.m_Resolution[1] * box.m_Resolution[2], Rgb{});
        // The centre as a probe there sees it.
        tasks.push_back(
            [out, sky, &box, &systems](int)
            {
                float* coefficients = out->coefficients.data();
                if (sky != nullptr)
                    for (size_t t = 0; t < sky->m_Directions.size(); ++t)
                        AddDirectionalLightToProbe(coefficients, sky->m_Directions[t], sky->m_Weighted[t]);
                const std::array<float, 4> at{box.m_Centre[0], box.m_Centre[1], box.m_Centre[2], 1.0F};
                ForEachPatchSeenFrom(systems, at,
                                     [coefficients](const Vec3& direction, const Rgb& colour)
                                     { AddDirectionalLightToProbe(coefficients, direction, colour); });
            });
        // Each slice's cells: the mean over the six axis directions of what a surface there facing
        // that way receives.
        for (uint32_t z = 0; z < box.m_Resolution[2]; ++z)
            tasks.push_back(
                [out, sky, object, z, &box, &systems](int)
                {
                    for (uint32_t y = 0; y < box.m_Resolution[1]; ++y)
                        for (uint32_t x = 0; x < box.m_Resolution[0]; ++x)
                        {
                            const std::array<float, 3> centre = object->GetCellCentre(x, y, z);
                            const std::array<float, 4> at{centre[0], centre[1], centre[2], 1.0F};
                            Rgb mean{};
                            for (int face = 0; face < 6; ++face)
                            {
                                const Vec3 n = CubeMapTexelDirection(face, 0, 0, 1);
                                const auto add = [&mean, &n](const Vec3& d, const Rgb& colour)
                                {
                                    const float facing = n[0] * d[0] + n[1] * d[1] + n[2] * d[2];
                                    if (facing > 0.0F)
                                        for (size_t c = 0; c < 3; ++c)
                                            mean[c] += colour[c] * facing / 6.0F;
                                };
                                if (sky != nullptr)
                                    for (size_t t = 0; t < sky->m_Directions.size(); ++t)
                                        add(sky->m_Directions[t], sky->m_Weighted[t]);
                                ForEachPatchSeenFrom(systems, at, add);
                            }
                            out->cells[(size_t(z) * box.m_Resolution[1] + y) * box.m_Resolution[0] + x] = mean;
                        }
                });
    }
    RunStage(std::move(tasks), "DynamicObjects");
    for (size_t o = 0; o < objects.size(); ++o)
        objects[o]->SetSolved(solved[o].coefficients, solved[o].cells);
}
} // namespace Enlighten
