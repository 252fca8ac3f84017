#pragma once
// The occlusion module's interface as the renderer scene uses it: the baked objects of a tome (the
// occlusion kit's data of one bake) and their user identifiers (positions in the bake's combined
// renderer list), and the portal gate states. The module registers itself with SetIUmbra when it
// initialises; every caller tests GetIUmbra for null first. Main thread, but for the local-light
// test, which the local-light culling jobs call on their threads.
#include <cstddef>
#include <cstdint>

class AABB;
struct IndexList;
struct LocalLightOcclusionBlock;
struct Vector3f;
struct Vector4f;
struct SceneCullingParameters;
// One camera's answer from the occlusion data: the baked objects it sees and the occlusion buffer
// that later boxes are tested against. Made and freed by the module.
struct UmbraVisibility;

namespace Umbra
{
class Tome;
}

class IUmbra
{
public:
    virtual ~IUmbra() = default;

    // A tome loaded from baked bytes; null for no bytes and, after a logged message, for bytes that
    // are no usable tome. Any thread (assets are read on the loading thread).
    virtual Umbra::Tome* LoadUmbraTome(const uint8_t* bytes, size_t length) = 0;
    virtual void CleanupUmbraTomeData(Umbra::Tome* tome) = 0;
    // The tome's bytes, starting at the handle.
    virtual int GetTomeSize(const Umbra::Tome* tome) const = 0;
    virtual int GetObjectCount(const Umbra::Tome* tome) const = 0;
    virtual int GetObjectUserID(const Umbra::Tome* tome, int objectIndex) const = 0;
    // The tome's gate states, allocated under the Culling label (freed by the caller with it); null
    // for a tome without portals.
    virtual uint8_t* SetupPortals(const Umbra::Tome* tome) = 0;
    virtual void SetOcclusionPortalEnabled(const Umbra::Tome* tome, uint8_t* gateStates, unsigned portalIndex,
                                           bool enabled) = 0;
    // What the camera of the parameters sees through the open portals; null when it stands outside
    // the baked cells (the cull then goes by its planes alone). Main thread.
    virtual UmbraVisibility* QueryPortalVisibility(const Umbra::Tome* tome, const uint8_t* gateStates,
                                                   const SceneCullingParameters& parameters) = 0;
    virtual void FreeVisibility(UmbraVisibility* visibility) = 0;
    // Whether the baked object the visibility lists is seen (any thread).
    virtual bool IsObjectVisible(const UmbraVisibility* visibility, int objectIndex) const = 0;
    // Whether the box meets what the visibility sees (any thread).
    virtual bool TestAABBVisibility(const UmbraVisibility* visibility, const AABB& bounds) const = 0;
    // Keeps, in order, the list's indices whose bounds meet what the visibility sees (any thread).
    virtual void CullDynamicObjectsUmbra(const AABB* bounds, const UmbraVisibility* visibility,
                                         IndexList& list) const = 0;
    // For each sphere (centre, radius) in [begin, end): its box meeting what the visibility sees
    // sets the mask's bits in its flag byte; one that does not clears them when clearOutside is
    // true and leaves the byte alone otherwise (any thread).
    virtual void CullBoundingSpheresUmbra(const Vector4f* spheres, const UmbraVisibility* visibility, int begin,
                                          int end, uint8_t* flags, uint8_t mask, bool clearOutside) const = 0;
    // Whether a shadow caster's box, swept along sweep (the light's direction times the shadow
    // distance), meets a cell the visibility sees: one that does not can shade nothing seen (any
    // thread).
    virtual bool IsShadowCasterActive(const UmbraVisibility* visibility, const AABB& bounds,
                                      const Vector3f& sweep) const = 0;
    // Drops the block's visible local lights that the camera's occlusion data hides (nothing
    // without occlusion culling in the cull's output).
    virtual void OcclusionCullLocalLights(LocalLightOcclusionBlock& block) const = 0;
};
