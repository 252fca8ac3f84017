/*
 * Answers occlusion calls without holding any state or allocating anything. The calls that load or
 * create return null, so the matching release calls have nothing to free and are empty. The
 * filters for dynamic objects and bounding spheres leave their list and flags as they were given.
 */
#pragma once
// The part of an occlusion module that a test module leaves alone: it loads no tomes and makes no
// visibilities, so a cull through it goes by its planes.
#include "Runtime/Lighting/IUmbra.h"

class PlaneCullingUmbra : public IUmbra
{
public:
    Umbra::Tome* LoadUmbraTome(const uint8_t*, size_t) override { return nullptr; }
    void CleanupUmbraTomeData(Umbra::Tome*) override {}
    int GetTomeSize(const Umbra::Tome*) const override { return 0; }
    Umbra::ShadowCuller* CreateShadowCuller() override { return nullptr; }
    void DeleteShadowCuller(Umbra::ShadowCuller*) override {}
    const Umbra::OcclusionBuffer* GetUmbraVisibilityOutputBuffer(const UmbraVisibility*) const override
    {
        return nullptr;
    }
    UmbraVisibility* AllocateVisibility(const Umbra::Tome*, int*, MemLabelId) override { return nullptr; }
    void FreeVisibility(UmbraVisibility*, bool, MemLabelId) override {}
    // Zero is the number of casters kept, so a caller that goes by this count finds none in the
    // range.
    int CullShadowCastersWithUmbraThreaded(const ShadowCasterOcclusionBlock&, const BlockRange&, int,
                                           int) const override
    {
        return 0;
    }
    void RemoveDuplicatesFromMultipleIndexLists(CullingOutput&, const Umbra::Tome*, UmbraVisibility* const*,
                                                int) override
    {
    }
    // True is also what UmbraModule answers when it has no tome or no visibility to query.
    bool QueryPortalVisibility(UmbraVisibility*, const SceneCullingParameters&, int, int, int) const override
    {
        return true;
    }
    int BuildMaskShadowCuller(Umbra::ShadowCuller*, const UmbraVisibility*, const SceneCullingParameters&,
                              const Vector3f&, const Vector3f*, int) const override
    {
        return 0;
    }
    // Leaving the list alone matches UmbraModule when it is given a null buffer: no object is
    // dropped.
    void CullDynamicObjectsUmbra(const AABB*, const Umbra::OcclusionBuffer*, IndexList&) const override {}
    void CullBoundingSpheresUmbra(const Vector4f*, const Umbra::OcclusionBuffer*, int, int, uint8_t*, uint8_t,
                                  bool) const override
    {
    }
};
