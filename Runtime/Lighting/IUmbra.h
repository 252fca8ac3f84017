#pragma once
// The occlusion module's interface as the renderer scene uses it: the baked objects of a tome (the
// occlusion kit's data of one bake) and their user identifiers (positions in the bake's combined
// renderer list), and the portal gate states. The module registers itself with SetIUmbra when it
// initialises; every caller tests GetIUmbra for null first. Main thread, but for the local-light
// test, which the local-light culling jobs call on their threads.
#include <cstdint>

struct LocalLightOcclusionBlock;

namespace Umbra
{
class Tome;
}

class IUmbra
{
public:
    virtual ~IUmbra() = default;

    virtual int GetObjectCount(const Umbra::Tome* tome) const = 0;
    virtual int GetObjectUserID(const Umbra::Tome* tome, int objectIndex) const = 0;
    // The tome's gate states, allocated under the Culling label (freed by the caller with it); null
    // for a tome without portals.
    virtual uint8_t* SetupPortals(const Umbra::Tome* tome) = 0;
    virtual void SetOcclusionPortalEnabled(const Umbra::Tome* tome, uint8_t* gateStates, unsigned portalIndex,
                                           bool enabled) = 0;
    // Drops the block's visible local lights that the camera's occlusion data hides (nothing
    // without occlusion culling in the cull's output).
    virtual void OcclusionCullLocalLights(LocalLightOcclusionBlock& block) const = 0;
};
