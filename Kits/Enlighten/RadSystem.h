#pragma once
// A GI system as the kit solves it: its precomputed data (read from the system blob), the lighting
// the host feeds it, and where its solved output goes. The kit's update manager owns the systems that
// were added to it; the host owns the system data, which must outlive every system made from it.
#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "Kits/Enlighten/GeoCore.h"
#include "Kits/Enlighten/GeoStream.h"

namespace Enlighten
{
using Rgb = std::array<float, 3>;
using Vec3 = std::array<float, 3>;
struct InputWorkspace;
struct PrecomputedVisibilityData;
struct SystemAlbedoData;

enum InputLightType
{
    INPUT_LIGHT_DIRECTIONAL = 0,
    INPUT_LIGHT_POINT = 1,
    INPUT_LIGHT_SPOT = 2
};

// How a point or spot light fades with distance: the host's attenuation sampled at the normalised
// squared distances g_TableSampleIndices[i]² for i from 2 on (entry 0 is the range, where the light is
// gone, entry 1 the light itself, at full strength). Between samples the kit interpolates linearly
// in the squared distance.
struct InputLightFalloffTable
{
    static constexpr int kNumSamples = 13;
    static const float g_TableSampleIndices[kNumSamples + 2];

    uint64_t m_Reserved = 0;
    float m_Values[kNumSamples] = {};

    // The table's attenuation at the normalised squared distance (0 beyond 1, NaN gives 0).
    float Evaluate(float normalisedSquaredDistance) const;
};

// A light as the kit lights clusters with it: its linear colour (intensity applied), where it is and
// the way its light travels (unit). A point or spot light reaches as far as its range and fades to
// nothing there; a spot light's cone lies between the cosines of its outer and inner half angles.
struct InputLight
{
    int32_t m_Type = INPUT_LIGHT_DIRECTIONAL;
    Rgb m_Colour{};
    Vec3 m_Position{};
    Vec3 m_Direction{0.0F, 0.0F, 1.0F};
    float m_Range = 10.0F;
    float m_CosOuterAngle = 0.0F;
    float m_CosInnerAngle = 0.0F;
    // The host's falloff of point and spot lights, which outlives the light in the kit; null: the
    // kit's own.
    const InputLightFalloffTable* m_FalloffTable = nullptr;
};

// The light arriving at a surface at position facing normal (unit); open (null: unshadowed) gives how
// open the surface is along the six axis directions, which shadows the light by its direction.
Rgb LightArriving(const InputLight& light, const Vec3& position, const Vec3& normal,
                  const std::array<float, 6>* open = nullptr);

// The precomputed data of one system: clusters of surface, the albedo-weighted form factors between
// them (how much of cluster j's outgoing light cluster i receives and sends on), and for every texel
// of the system's output rectangle the clusters it is made of.
struct RadSystemCore
{
    struct Link
    {
        uint32_t m_Cluster = 0;
        float m_Weight = 0.0F;
    };
    struct Cluster
    {
        Rgb m_Emission{};
        std::vector<Link> m_FormFactors;
    };

    // The solver the data was made for. The kit has only its CPU solver, so this is not stored in the
    // file and is always kCpuSolverType.
    uint16_t m_SolverType = kCpuSolverType;
    Geo::GeoGuid m_Guid;
    uint32_t m_OutputWidth = 0;
    uint32_t m_OutputHeight = 0;
    std::vector<Cluster> m_Clusters;
    // Row by row, m_OutputWidth × m_OutputHeight entries.
    std::vector<std::vector<Link>> m_TexelWeights;
};

// The blob's first bytes and the version this reader knows.
constexpr uint32_t kSystemDataMagic = 0x59534745; // "EGSY" little-endian
constexpr uint32_t kSystemDataVersion = 1;
// Larger outputs or counts are taken as damage, not data.
constexpr uint32_t kMaxSystemOutputSize = 4096;
constexpr uint32_t kMaxSystemClusters = 1U << 22;

// Reads a system blob (little-endian: magic, version, guid A and B, output width and height, cluster
// count; per cluster its emission and its form factors as a count then {source index, weight}; per
// texel a count then {cluster index, weight}). Every count is checked against what remains, every
// index against the cluster count, every float for being finite. False, with out left empty, on
// anything else.
bool ReadRadSystemCore(const uint8_t* data, size_t size, RadSystemCore& out);

// Reads a system blob from the stream's position to its end (the section mask picks optional
// sections; the blob has none yet). A new core in kit memory, or null when the stream holds no sound
// blob, more than kMaxSystemDataBytes, or went bad.
constexpr size_t kMaxSystemDataBytes = size_t(256) << 20;
RadSystemCore* ReadRadSystemCore(Geo::IGeoStream& stream, uint32_t sectionMask);
// Null is ignored.
void ReleaseRadSystemCore(RadSystemCore* core);

enum TextureFormat
{
    // Four bytes a texel: RGBM for irradiance, RGBA for directionality.
    TEXTURE_FORMAT_RGBM = 3
};

// The irradiance output is RGBM; the directional output holds each texel's dominant direction of
// arriving light (world space) at 0.5 + 0.5 in r, g, b and in a how much of the light comes from it.
enum OutputTextureType
{
    ENLIGHTEN_OUTPUT_IRRADIANCE = 0,
    ENLIGHTEN_OUTPUT_DIRECTIONAL = 1
};

// RGBM with this range: colour = rgb × m × range, each a byte over 255.
constexpr float kRgbmRange = 5.0F;
// Encodes one linear colour; values above the range are clamped to it.
std::array<uint8_t, 4> EncodeRgbm(const Rgb& colour, float range);
Rgb DecodeRgbm(const uint8_t* texel, float range);

// Where the host wants a texture's texels written. The kit writes from its worker threads; Update is
// called on the host's thread once the texels are in place.
class IGpuTextureUpdater
{
public:
    virtual void Release() = 0;
    virtual ~IGpuTextureUpdater() = default;
    virtual void* GetCpuAccessiblePointer(int mip) = 0;
    virtual int GetRowPitch() const = 0;
    virtual int GetSlicePitch() const = 0;
    virtual int GetNumMipLevels() const = 0;
    virtual void Update() = 0;
    virtual void UpdateOnWorkerThread() = 0;
    virtual bool IsFormat(TextureFormat format) const = 0;
};

class IGpuTexture
{
public:
    virtual void Release() = 0;
    virtual ~IGpuTexture() = default;
    virtual IGpuTextureUpdater* GetUpdater() = 0;
};

// A system's output: its two textures (irradiance, directional; either may be null) and whether the
// solver wrote texels the host has not yet been told about. Owns the textures.
class CpuSystemSolutionSpace
{
public:
    CpuSystemSolutionSpace(const RadSystemCore& core, IGpuTexture* irradiance, IGpuTexture* directional, int format);
    ~CpuSystemSolutionSpace();
    CpuSystemSolutionSpace(const CpuSystemSolutionSpace&) = delete;
    CpuSystemSolutionSpace& operator=(const CpuSystemSolutionSpace&) = delete;

    // Any thread.
    bool AnyTextureUpdatesPending() const { return m_Pending.load(); }
    // Host's thread: marks the written texels seen and calls the updaters' Update.
    void UpdateGpuTextures();
    void MarkTexturesWritten() { m_Pending.store(true); }

    const RadSystemCore& GetCore() const { return m_Core; }
    IGpuTexture* GetTexture(OutputTextureType type) const { return m_Textures[type]; }
    int GetOutputFormat() const { return m_Format; }

private:
    const RadSystemCore& m_Core;
    IGpuTexture* m_Textures[2];
    int m_Format;
    std::atomic<bool> m_Pending{false};
};

// Frees a solution space the host got back (EnqueueRemoveSystemSolutionSpaces) with its textures;
// null is ignored.
void ReleaseSystemSolutionSpace(CpuSystemSolutionSpace* space);

// A copy of a system's direct light, one block in kit memory that the receiver frees with
// Geo::AlignedFree: this header, then m_NumClusters values of four floats (r, g, b, 0).
struct InputLightingBuffer
{
    Geo::GeoGuid m_SystemId;
    uint32_t m_NumClusters = 0;
    uint32_t m_Reserved = 0;

    const float* GetValues() const { return reinterpret_cast<const float*>(this + 1); }
    float* GetValues() { return reinterpret_cast<float*>(this + 1); }
};
static_assert(sizeof(InputLightingBuffer) % 8 == 0);

// One system in the kit. The update counter says how many more solves must write the output
// whatever changed (−1: every solve); at 0 a solve writes only when some cluster moved by the
// temporal coherence threshold (in 1/255 steps of output) or more.
class CpuSystem
{
public:
    explicit CpuSystem(const RadSystemCore& core);
    // Releases the solution space; then the object's memory goes back to the kit allocator.
    virtual void Release();
    virtual ~CpuSystem();
    CpuSystem(const CpuSystem&) = delete;
    CpuSystem& operator=(const CpuSystem&) = delete;

    // Called by the update manager's Update on the host's thread for every system before it queues a
    // solve: hands the solver's new texels to the host.
    virtual void UpdateGpuTexture();
    // Any thread.
    virtual void SetUpdateCounter(int32_t counter) { m_UpdateCounter.store(counter); }
    int32_t GetUpdateCounter() const { return m_UpdateCounter.load(); }
    // Solves that wrote the output; any thread.
    virtual uint64_t GetTextureUpdateTicks() const { return m_TextureUpdateTicks.load(); }
    // A static system: its first solve lights it and writes its output, later solves leave it as it
    // is (its light still reaches the probes). Before the system is added.
    virtual void InitStaticSystem() { m_StaticSystem = true; }
    // Static and solved once: no solve changes it any more; any thread.
    virtual bool IsStatic() const { return m_StaticSystem && m_SolvedOnce.load(); }
    // Sizes the solver's working buffers for the clusters; the update manager calls it before each
    // solve of the system. False when the system's updates are disabled. Command thread only.
    virtual bool AllocateSystemBuffers();
    // The system is solved no more and the solver's buffers (its last output among them) are freed:
    // its texels stay as last written and its light no longer reaches the probes. Command thread
    // only (EnqueueRemoveSystem with kRemovalModeDisable).
    virtual void DisableUpdatesAndFreeMemory();
    bool AreUpdatesDisabled() const { return m_UpdatesDisabled; }
    // Whether solves write the directional output (they do at first). Command thread only.
    virtual void SetDirectionalVisibility(bool enabled) { m_DirectionalVisibility = enabled; }
    bool GetDirectionalVisibility() const { return m_DirectionalVisibility; }

    const Geo::GeoGuid& GetGuid() const { return m_Core.m_Guid; }
    const RadSystemCore& GetCore() const { return m_Core; }
    // Before the system is added; the system owns it from then on.
    void SetSystemSolutionSpace(CpuSystemSolutionSpace* space);
    CpuSystemSolutionSpace* GetSolutionSpace() const { return m_SolutionSpace; }
    // The direct light arriving at each cluster; empty when no lighting was given. Command thread only.
    const std::vector<Rgb>& GetInputLighting() const { return m_InputLighting; }
    // False (nothing changed) when the count is not the system's cluster count. Command thread only.
    bool SetInputLighting(std::vector<Rgb> lighting);
    // Whether lighting was ever given, and whether the last one given was already solved; any thread.
    bool HasInputLighting() const { return m_HasInputLighting.load(); }
    bool IsInputLightingStatic() const { return !m_InputLightingChanged.load(); }
    // Solved at least once, and nothing that lights it changed since the last solve; any thread.
    bool IsSolvedAndStatic() const { return m_SolvedOnce.load() && IsInputLightingStatic(); }
    // The direct light the last solve took at each cluster (the host's input lighting, the kit's
    // lights and the emissive environment; no emission); empty before the first solve. Command thread
    // only.
    const std::vector<Rgb>& GetDirectLight() const { return m_Direct; }
    // The solver's last output per cluster, after the output scale. Command thread only (or after
    // FlushCommands).
    const std::vector<Rgb>& GetClusterOutput() const { return m_Output; }
    // Where the clusters lie and face, through which the kit's lights reach them; the host keeps it
    // alive while the system lives. Before the system is added; null: lights do not reach it.
    void SetInputWorkspace(const InputWorkspace* workspace) { m_Workspace = workspace; }
    const InputWorkspace* GetInputWorkspace() const { return m_Workspace; }
    // How open each cluster is, which shadows the kit's lights; kept alive by the host while the
    // system lives. Before the system is added; null, or one of another cluster count: unshadowed.
    void SetVisibilityData(const PrecomputedVisibilityData* visibility) { m_Visibility = visibility; }
    // The system takes a copy of the visibility data set above into kit memory, so that the host may
    // let go of its own; false (nothing changed) without visibility data or when memory cannot be
    // had. Free drops the copy, and the clusters are unshadowed from then on. Before the system is
    // added, or on the command thread.
    virtual bool AllocateCpuVisibilityData();
    virtual void FreeCpuVisibilityData();
    const PrecomputedVisibilityData* GetVisibilityData() const { return m_Visibility; }
    // The emissive environment whose light reaches the clusters (through the workspace's normals);
    // a new one lights the system anew. Command thread only.
    void SetEmissiveEnvironment(Geo::GeoGuid guid)
    {
        if (guid == m_EnvironmentGuid)
            return;
        m_EnvironmentGuid = guid;
        MarkInputLightingChanged();
    }
    const Geo::GeoGuid& GetEmissiveEnvironment() const { return m_EnvironmentGuid; }
    // Which clusters the kit's lights reach: bit i % 8 of byte i / 8 for cluster i; empty, all of
    // them. False (nothing changed) when not one bit a cluster, rounded up to whole bytes. Command
    // thread only.
    bool SetLightVisibilityBits(std::vector<uint8_t> bits);
    // The same from a visibility image over the system's output rectangle (one byte a texel, row by
    // row): a cluster is reached when the texels that show it are at least half open (128 or more),
    // by their weights; one no texel shows is reached. False (nothing changed) when the image is
    // not the output's size. Command thread only.
    bool SetLightVisibilityTexture(const std::vector<uint8_t>& texels);
    bool IsReachedByLights(size_t cluster) const
    {
        return m_LightVisibilityBits.empty() || (m_LightVisibilityBits[cluster / 8] >> (cluster % 8) & 1) != 0;
    }
    // The emission the host built for the clusters (its emissive buffer), added to the core's own,
    // and their albedo, by which the light a cluster receives leaves it for the others and for the
    // probes, from the next solve on; one of another cluster count clears it (white albedo).
    // Command thread only.
    void SetAlbedoData(SystemAlbedoData data);
    const std::vector<Rgb>& GetDynamicEmission() const { return m_DynamicEmission; }
    const std::vector<Rgb>& GetAlbedo() const { return m_Albedo; }

private:
    friend class MultithreadCpuUpdateManager;
    // New direct light arrived: the next solve lights the system anew.
    void MarkInputLightingChanged()
    {
        m_HasInputLighting.store(true);
        m_InputLightingChanged.store(true);
    }

    const RadSystemCore& m_Core;
    CpuSystemSolutionSpace* m_SolutionSpace = nullptr;
    const InputWorkspace* m_Workspace = nullptr;
    const PrecomputedVisibilityData* m_Visibility = nullptr;
    // The system's own copy (m_Visibility then points at it), or null.
    PrecomputedVisibilityData* m_OwnVisibility = nullptr;
    Geo::GeoGuid m_EnvironmentGuid;
    std::vector<Rgb> m_InputLighting;
    std::vector<uint8_t> m_LightVisibilityBits;
    std::vector<Rgb> m_Source;
    std::vector<Rgb> m_Direct;
    std::vector<Rgb> m_DynamicEmission;
    std::vector<Rgb> m_Albedo;
    // What leaves each cluster towards the others (emission plus the albedo's share of what it
    // receives); only with an albedo, else the source itself.
    std::vector<Rgb> m_Leaving;
    // Per cluster the arriving light's directions weighted by its strength (x, y, z) and that
    // strength (w); only for a system with a directional output.
    std::vector<std::array<float, 4>> m_Dominant;
    std::vector<Rgb> m_Output;
    std::vector<Rgb> m_Written;
    bool m_HasWritten = false;
    bool m_WriteThisSolve = false;
    std::atomic<bool> m_HasInputLighting{false};
    std::atomic<bool> m_InputLightingChanged{false};
    std::atomic<bool> m_SolvedOnce{false};
    bool m_StaticSystem = false;
    bool m_UpdatesDisabled = false;
    bool m_DirectionalVisibility = true;
    std::atomic<int32_t> m_UpdateCounter{-1};
    std::atomic<uint64_t> m_TextureUpdateTicks{0};
};
} // namespace Enlighten
