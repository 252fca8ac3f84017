#pragma once
// The part of an occlusion module that a test module leaves alone: it loads no tomes and its
// query finds nothing, so a cull through it goes by its planes.
#include "Runtime/Lighting/IUmbra.h"

class PlaneCullingUmbra : public IUmbra
{
public:
    Umbra::Tome* LoadUmbraTome(const uint8_t*, size_t) override { return nullptr; }
    void CleanupUmbraTomeData(Umbra::Tome*) override {}
    int GetTomeSize(const Umbra::Tome*) const override { return 0; }
    UmbraVisibility* QueryPortalVisibility(const Umbra::Tome*, const uint8_t*, const SceneCullingParameters&) override
    {
        return nullptr;
    }
    void FreeVisibility(UmbraVisibility*) override {}
    bool IsObjectVisible(const UmbraVisibility*, int) const override { return true; }
    bool TestAABBVisibility(const UmbraVisibility*, const AABB&) const override { return true; }
    void CullDynamicObjectsUmbra(const AABB*, const UmbraVisibility*, IndexList&) const override {}
    bool IsShadowCasterActive(const UmbraVisibility*, const AABB&, const Vector3f&) const override { return true; }
    void CullBoundingSpheresUmbra(const Vector4f*, const UmbraVisibility*, int, int, uint8_t*, uint8_t,
                                  bool) const override
    {
    }
};
