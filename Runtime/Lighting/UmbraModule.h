#pragma once
// The occlusion module: IUmbra over the occlusion kit of Kits/Umbra. It holds no state of its
// own; the tomes, visibilities and gate-state buffers it makes are its callers'.
#include "Runtime/Lighting/IUmbra.h"

class UmbraModule : public IUmbra
{
public:
    // The portal query splits the baked objects over this many jobs when the job queue has three
    // threads or more; it runs as one job otherwise.
    static constexpr int kMaxPortalQueryJobs = 6;
    static int GetPortalQueryJobCount();

    Umbra::Tome* LoadUmbraTome(const uint8_t* bytes, size_t length) override;
    void CleanupUmbraTomeData(Umbra::Tome* tome) override;
    int GetTomeSize(const Umbra::Tome* tome) const override;
    int GetObjectCount(const Umbra::Tome* tome) const override;
    int GetObjectUserID(const Umbra::Tome* tome, int objectIndex) const override;
    uint8_t* SetupPortals(const Umbra::Tome* tome) override;
    void SetOcclusionPortalEnabled(const Umbra::Tome* tome, uint8_t* gateStates, unsigned portalIndex,
                                   bool enabled) override;
    UmbraVisibility* QueryPortalVisibility(const Umbra::Tome* tome, const uint8_t* gateStates,
                                           const SceneCullingParameters& parameters) override;
    void FreeVisibility(UmbraVisibility* visibility) override;
    bool IsObjectVisible(const UmbraVisibility* visibility, int objectIndex) const override;
    bool TestAABBVisibility(const UmbraVisibility* visibility, const AABB& bounds) const override;
    void CullDynamicObjectsUmbra(const AABB* bounds, const UmbraVisibility* visibility, IndexList& list) const override;
    void CullBoundingSpheresUmbra(const Vector4f* spheres, const UmbraVisibility* visibility, int begin, int end,
                                  uint8_t* flags, uint8_t mask, bool clearOutside) const override;
    bool IsShadowCasterActive(const UmbraVisibility* visibility, const AABB& bounds,
                              const Vector3f& sweep) const override;
    void OcclusionCullLocalLights(LocalLightOcclusionBlock& block) const override;
};
