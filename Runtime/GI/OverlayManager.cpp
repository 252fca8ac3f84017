/*
 * Shows the GI texture of one selected lightmapped object after each camera has rendered, and
 * steps that selection through the scene's objects or systems. The selection is an index, an
 * instance id and a system hash; the list it refers to is rebuilt from the lightmap settings at
 * every step, so the index is fitted to the new length each time. RenderOverlays advances the
 * cycle when due, resolves the id, refreshes the cached texture and hands the drawing to the
 * functions of OverlayDrawing. InitializeClass must have hooked it into the render loop before
 * anything appears.
 */
#include "Runtime/GI/OverlayManager.h"

#include "Runtime/Cameras/BaseRenderer.h"
#include "Runtime/Cameras/RenderLoopStages.h"
#include "Runtime/Core/Math/AABB.h"
#include "Runtime/Core/Memory/MemoryMacros.h"
#include "Runtime/Core/Modules/Interfaces/ITerrainManager.h"
#include "Runtime/Core/Modules/ModuleInterfaces.h"
#include "Runtime/Core/Startup/RegisterRuntimeInitializeAndCleanup.h"
#include "Runtime/Core/Threads/TimeSinceStartup.h"
#include "Runtime/GI/Enlighten/EnlightenRuntimeManager.h"
#include "Runtime/GI/EnlightenHelpers.h"
#include "Runtime/GI/OverlayDrawing.h"
#include "Runtime/Lighting/LightmapSettings.h"
#include "Runtime/Objects/BaseObject.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Renderers/MeshRenderer.h"
#include "Runtime/Terrain/Terrain.h"
#include "Runtime/Textures/Texture.h"

OverlayManager* gOverlayManagerPtr = nullptr;

namespace
{
// The manager the runtime made; a test's own installed one is never freed here.
OverlayManager* s_OwnedOverlayManager = nullptr;

RegisterRuntimeInitializeAndCleanup s_OverlayManagerRegistration(&OverlayManager::InitializeClass,
                                                                 &OverlayManager::CleanupClass, 0);

// The object table first, then loading.
Object* ResolveObject(int instanceID)
{
    return instanceID != 0 ? PPtr<Object>(instanceID).GetPtr() : nullptr;
}

// Every camera's post-render step: the overlays of whichever manager is in place.
void RenderCameraGIOverlays(Camera&)
{
    if (OverlayManager::IsAvailable())
        OverlayManager::Get().RenderOverlays();
}
} // namespace

OverlayManager::OverlayManager() : m_Time(&GetTimeSinceStartup)
{
}

// The cached texture belongs to the manager, which destroys it here and whenever DropTexture runs.
OverlayManager::~OverlayManager()
{
    DropTexture();
}

bool OverlayManager::IsAvailable()
{
    return gOverlayManagerPtr != nullptr;
}

// Dereferences without a check, so IsAvailable has to be asked first.
OverlayManager& OverlayManager::Get()
{
    return *gOverlayManagerPtr;
}

// Takes no ownership: the manager replaced here is not freed, and CleanupClass deletes only the
// one InitializeClass made.
void OverlayManager::Install(OverlayManager* manager)
{
    gOverlayManagerPtr = manager;
}

void OverlayManager::InitializeClass(void*)
{
    if (s_OwnedOverlayManager == nullptr)
        s_OwnedOverlayManager = TAVLO_NEW_ALIGNED(OverlayManager, kMemGI, 16)();
    gOverlayManagerPtr = s_OwnedOverlayManager;
    // The whole set is read, changed in one place and written back, so hooks of other stages stay
    // as they were.
    RenderLoopStageHooks hooks = GetRenderLoopStageHooks();
    hooks.postRenderOverlays = &RenderCameraGIOverlays;
    SetRenderLoopStageHooks(hooks);
}

void OverlayManager::CleanupClass(void*)
{
    // The hook and the global pointer go before the manager is deleted, so no camera can reach a
    // freed one. Each is cleared only if it is still ours; a hook or manager that someone else put
    // in place stays.
    RenderLoopStageHooks hooks = GetRenderLoopStageHooks();
    if (hooks.postRenderOverlays == &RenderCameraGIOverlays)
    {
        hooks.postRenderOverlays = nullptr;
        SetRenderLoopStageHooks(hooks);
    }
    if (gOverlayManagerPtr == s_OwnedOverlayManager)
        gOverlayManagerPtr = nullptr;
    if (s_OwnedOverlayManager != nullptr)
        TAVLO_DELETE(s_OwnedOverlayManager, kMemGI);
    s_OwnedOverlayManager = nullptr;
}

void OverlayManager::SetTimeSource(TimeSource source)
{
    m_Time = source != nullptr ? source : &GetTimeSinceStartup;
}

Texture2D* OverlayManager::GetCachedTexture() const
{
    return m_CachedTexture != 0 ? dynamic_pptr_cast<Texture2D>(Object::IDToPointer(m_CachedTexture)) : nullptr;
}

void OverlayManager::DropTexture()
{
    // The hash goes with the texture; if it stayed, UpdateCachedTexture would take the destroyed
    // texture for current and not make another.
    m_CachedTextureHash = Hash128();
    if (Texture2D* texture = GetCachedTexture())
        DestroySingleObject(texture);
    m_CachedTexture = 0;
}

void OverlayManager::Clear()
{
    m_CurrentIndex = 0;
    m_InstanceID = 0;
    DropTexture();
    m_SystemHash = Hash128();
}

// Keeps the selection, so the next RenderOverlays makes the texture afresh, whereas Clear also
// hides the overlay until something is selected.
void OverlayManager::ResetTextures()
{
    DropTexture();
}

// Wraps once, then clamps. With a count of 5, 7 becomes 2 and -1 becomes 4, but 12 becomes 7 and
// is clamped to 4. The count must be above 0, or the result can be -1.
int OverlayManager::Normalise(int index, int count)
{
    if (index >= count)
        index -= count;
    else if (index < 0)
        index += count;
    return index < 0 ? 0 : (index >= count ? count - 1 : index);
}

void OverlayManager::Select(const std::vector<Instance>& instances, int index)
{
    m_CurrentIndex = index;
    const Instance& entry = instances[size_t(index)];
    // The index has moved on although the object did not resolve: the former object stays on show,
    // and the next step continues from here.
    if (entry.first == nullptr)
        return;
    m_InstanceID = entry.first->GetInstanceID();
    m_SystemHash = entry.second;
}

void OverlayManager::GetLightmapInstances(std::vector<Instance>& instances)
{
    instances.clear();
    const LightmapSettings* settings = GetLightmapSettingsPtr();
    if (settings == nullptr)
        return;
    const EnlightenSceneMapping& mapping = settings->GetEnlightenSceneMapping();
    const std::vector<EnlightenRendererInformation>& renderers = mapping.GetRenderers();
    const std::vector<EnlightenSystemInformation>& systems = mapping.GetSystems();
    instances.reserve(renderers.size());
    for (size_t i = 0; i < renderers.size(); ++i)
    {
        const EnlightenRendererInformation& info = renderers[i];
        const int32_t id = info.renderer.GetInstanceID();
        int mainSystem = 0;
        // A terrain has a record per chunk; it is listed once, at its main system's first record.
        if (GetTerrainFromInstanceId(id) != nullptr && mapping.GetTerrainMainChunkSystemId(mainSystem, id))
        {
            // If records 4 to 7 belong to one terrain and its main system's rendererIndex is 5,
            // only record 5 passes. A main system outside the list drops the terrain altogether.
            if (mainSystem < 0 || size_t(mainSystem) >= systems.size() ||
                systems[size_t(mainSystem)].rendererIndex != i)
                continue;
        }
        // A record without a valid system is still listed, with a default hash.
        const Hash128 hash = info.systemId >= 0 && size_t(info.systemId) < systems.size()
                                 ? systems[size_t(info.systemId)].inputSystemHash
                                 : Hash128();
        instances.emplace_back(ResolveObject(id), hash);
    }
}

void OverlayManager::SetCycleMode(bool on)
{
    // Either change of mode starts over: switching on begins at index 0, and switching off leaves
    // nothing selected. Switching on again while already on only restarts the timer and selects
    // the current index anew.
    if (on != m_CycleMode)
        Clear();
    m_CycleMode = on;
    if (!on)
        return;
    m_NextCycleTime = m_Time() + double(m_CycleInterval);
    std::vector<Instance> instances;
    GetLightmapInstances(instances);
    const int count = int(instances.size());
    if (count > 0)
        Select(instances, Normalise(m_CurrentIndex, count));
}

void OverlayManager::DoCycleSkipInstances(int count)
{
    std::vector<Instance> instances;
    GetLightmapInstances(instances);
    const int n = int(instances.size());
    // The remainder keeps the sum within reach of the single wrap. With 4 entries, index 3 and a
    // count of 6, it is 2 + 3 = 5, which wraps to 1.
    if (n > 0)
        Select(instances, Normalise(count % n + m_CurrentIndex, n));
}

// One step walks to the nearest entry whose hash differs from the current one. With hashes A A B B
// and index 0, a step of 1 lands on index 2 and a step of -1 on index 3.
void OverlayManager::DoCycleSkipSystems(int count)
{
    std::vector<Instance> instances;
    GetLightmapInstances(instances);
    const int n = int(instances.size());
    if (n == 0 || count == 0)
        return;
    const int step = count > 0 ? 1 : -1;
    // |count| steps; a count of INT_MIN still takes its magnitude.
    for (int64_t left = count > 0 ? int64_t(count) : -int64_t(count); left > 0; --left)
    {
        const int start = Normalise(m_CurrentIndex, n);
        int at = start;
        bool found = false;
        // The starting entry is tested last, after a full round, so the walk ends even when all
        // entries share one hash; in that case the remaining steps are dropped as well.
        do
        {
            at = at + step == n ? 0 : (at + step < 0 ? n - 1 : at + step);
            found = instances[size_t(at)].second != m_SystemHash;
        } while (!found && at != start);
        if (!found)
            return;
        m_CurrentIndex = at;
        Object* object = instances[size_t(at)].first;
        // Unlike in Select, an object that does not resolve clears the id; the hash still moves
        // on, so the next step has something to compare with.
        m_InstanceID = object != nullptr ? object->GetInstanceID() : 0;
        m_SystemHash = instances[size_t(at)].second;
    }
}

void OverlayManager::UpdateCachedTexture()
{
    if (!EnlightenRuntimeManager::IsAvailable())
        return;
    EnlightenRuntimeManager& manager = EnlightenRuntimeManager::Get();
    const Hash128 hash = manager.GetRuntimeTextureHash(m_SystemHash, m_TexType);
    // Also when the last attempt for this hash made nothing: not retried until the hash changes.
    if (hash == m_CachedTextureHash)
        return;
    DropTexture();
    Texture2D* texture = manager.CreateRuntimeTexture(m_SystemHash, m_TexType);
    m_CachedTexture = texture != nullptr ? texture->GetInstanceID() : 0;
    // Stored after DropTexture, which resets it.
    m_CachedTextureHash = hash;
}

void OverlayManager::RenderOverlays()
{
    if (!IsWorldPlaying() || !EnlightenRuntimeManager::IsAvailable())
        return;
    if (m_CycleMode && !m_PauseCycleMode)
    {
        const double now = m_Time();
        // Runs for each camera, but the clock decides, so several cameras do not speed up the
        // cycle. The next time counts from now: due at 10 with an interval of 2 but first drawn at
        // 17, it takes one step and waits until 19. While paused the due time stands, so a step
        // may follow at once on resuming.
        if (now > m_NextCycleTime)
        {
            m_NextCycleTime = now + double(m_CycleInterval);
            DoCycleSkipInstances(1);
        }
    }
    if (m_InstanceID == 0)
        return;
    Object* object = ResolveObject(m_InstanceID);
    if (object == nullptr)
    {
        // The shown object was destroyed: nothing of it may be used again, nor its texture shown.
        m_InstanceID = 0;
        DropTexture();
        return;
    }
    UpdateCachedTexture();
    Texture2D* texture = GetCachedTexture();
    if (texture == nullptr)
        return;
    // The chosen filter applies only while drawing. There must be no return between here and the
    // last line, or the texture would keep it.
    const int savedFilter = texture->GetSettings().m_FilterMode;
    texture->SetFilterMode(m_FilterMode);
    if (MeshRenderer* renderer = GetRendererFromInstanceId(m_InstanceID))
        DoRenderBoundingBox(renderer->GetWorldAABB());
    if (Terrain* terrain = GetTerrainFromInstanceId(m_InstanceID))
    {
        if (ITerrainManager* terrains = GetITerrainManager())
            DoRenderBoundingBox(terrains->GetWorldAABB(terrain));
    }
    // A scale of 1 fits the texture to the screen and, being above 0, also turns on the UV
    // wireframe.
    DoRenderUVOverlay(texture, kDynamicLightmap, object, m_TexType, 1.0F);
    texture->SetFilterMode(savedFilter);
}
