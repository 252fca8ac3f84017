#pragma once
// The occlusion module: IUmbra over the occlusion kit of Kits/Umbra. It holds no state of its
// own; the tomes, visibilities and gate-state buffers it makes are its callers'.
#include "Runtime/Lighting/IUmbra.h"

struct CullingParameters;
namespace Umbra
{
struct Camera;
}

class UmbraModule : public IUmbra
{
public:
    Umbra::Tome* LoadUmbraTome(const uint8_t* bytes, size_t length) override;
    void CleanupUmbraTomeData(Umbra::Tome* tome) override;
    int GetTomeSize(const Umbra::Tome* tome) const override;
    int GetUmbraObjectCount(const Umbra::Tome* tome) const override;
    int GetObjectUserID(const Umbra::Tome* tome, int objectIndex) const override;
    Umbra::ShadowCuller* CreateShadowCuller() override;
    void DeleteShadowCuller(Umbra::ShadowCuller* culler) override;
    const Umbra::OcclusionBuffer* GetUmbraVisibilityOutputBuffer(const UmbraVisibility* visibility) const override;
    UmbraVisibility* AllocateVisibility(const Umbra::Tome* tome, int* objectIndices, MemLabelId label) override;
    void FreeVisibility(UmbraVisibility* visibility, bool freeObjectIndices, MemLabelId label) override;
    void SetOcclusionPortalEnabled(const Umbra::Tome* tome, uint8_t* gateStates, unsigned portalIndex,
                                   bool enabled) override;
    uint8_t* SetupPortals(const Umbra::Tome* tome) override;
    void OcclusionCullLocalLights(LocalLightOcclusionBlock& block) const override;
    int CullShadowCastersWithUmbraThreaded(const ShadowCasterOcclusionBlock& block, const BlockRange& range,
                                           int jobIndex, int jobCount) const override;
    void RemoveDuplicatesFromMultipleIndexLists(CullingOutput& output, const Umbra::Tome* tome,
                                                UmbraVisibility* const* visibilities, int count) override;
    bool QueryPortalVisibility(UmbraVisibility* visibility, const SceneCullingParameters& parameters, int flags,
                               int jobIndex, int jobCount) const override;
    int BuildMaskShadowCuller(Umbra::ShadowCuller* culler, const UmbraVisibility* visibility,
                              const SceneCullingParameters& parameters, const Vector3f& lightDirection,
                              const Vector3f* points, int pairCount) const override;
    void CullDynamicObjectsUmbra(const AABB* bounds, const Umbra::OcclusionBuffer* buffer,
                                 IndexList& list) const override;
    void CullBoundingSpheresUmbra(const Vector4f* spheres, const Umbra::OcclusionBuffer* buffer, int begin, int end,
                                  uint8_t* flags, uint8_t mask, bool clearOutside) const override;

    // Whether the buffer reports the box visible (any thread).
    static bool TestAABBVisibility(const Umbra::OcclusionBuffer* buffer, const Vector3f& min, const Vector3f& max);
    // The kit's camera of a cull: the view position and the culling planes (the frustum's, then the
    // user clip planes past the sixth), at most kMaxCullingPlanes of them.
    static void ExtractUmbraCameraTransformFromCullingParameters(const CullingParameters& parameters,
                                                                 Umbra::Camera& camera);
};
