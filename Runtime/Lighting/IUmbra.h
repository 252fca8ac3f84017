#pragma once
// The occlusion module's interface: the baked objects of a tome (the occlusion kit's data of one
// bake) and their user identifiers (positions in the bake's combined renderer list), the portal
// gate states, the camera's portal query with its visibility (the visible baked objects, the
// visible cells and an occlusion buffer that later boxes are tested against), and the shadow
// culler that tells which casters can shade what the camera sees. The module registers itself with
// SetIUmbra when it initialises; every caller tests GetIUmbra for null first.
//
// Threads: loading, portal set-up and gate changes run on the main thread (loading also on the
// loading thread); the query, the box and sphere tests, the local-light test, the shadow culler's
// build and the caster tests run on job threads, each call on objects of its own or read-only ones.
#include <cstddef>
#include <cstdint>

#include "Runtime/Core/Memory/MemoryMacros.h"

class AABB;
struct IndexList;
struct CullingOutput;
struct LocalLightOcclusionBlock;
struct RendererCullGroup;
struct Vector3f;
struct Vector4f;
struct SceneCullingParameters;
struct BlockRange;
// One camera's answer from the occlusion data. Made and freed by the module.
struct UmbraVisibility;

namespace Umbra
{
class Tome;
class OcclusionBuffer;
class ShadowCuller;
} // namespace Umbra

// What the caster test of one block needs: the light's culling parameters, the renderer list and
// its bounds, the light's shadow culler and the list the block writes into.
struct ShadowCasterOcclusionBlock
{
    const SceneCullingParameters* parameters;
    int rendererListIndex;
    const RendererCullGroup* group;
    const Umbra::ShadowCuller* shadowCuller;
    IndexList* visibleList;
};

// Flags of the portal query.
enum
{
    kUmbraQueryFlagSplit = 2
};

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
    virtual int GetUmbraObjectCount(const Umbra::Tome* tome) const = 0;
    virtual int GetObjectUserID(const Umbra::Tome* tome, int objectIndex) const = 0;
    // An empty shadow culler (TempAlloc), freed with DeleteShadowCuller; null when there is no memory.
    virtual Umbra::ShadowCuller* CreateShadowCuller() = 0;
    virtual void DeleteShadowCuller(Umbra::ShadowCuller* culler) = 0;
    virtual const Umbra::OcclusionBuffer* GetUmbraVisibilityOutputBuffer(const UmbraVisibility* visibility) const = 0;
    // Room for the answer of one query over the tome: the object indices go to objectIndices (room
    // for every baked object) or, when null, to an array of the visibility's own; null when the
    // memory cannot be had.
    virtual UmbraVisibility* AllocateVisibility(const Umbra::Tome* tome, int* objectIndices, MemLabelId label) = 0;
    // freeObjectIndices: the object array was the visibility's own. Null is ignored.
    virtual void FreeVisibility(UmbraVisibility* visibility, bool freeObjectIndices, MemLabelId label) = 0;
    virtual void SetOcclusionPortalEnabled(const Umbra::Tome* tome, uint8_t* gateStates, unsigned portalIndex,
                                           bool enabled) = 0;
    // The tome's gate states, allocated under the Culling label (freed by the caller with it); null
    // for a tome without portals.
    virtual uint8_t* SetupPortals(const Umbra::Tome* tome) = 0;
    // Drops the block's visible local lights that the camera's occlusion data hides (nothing
    // without occlusion culling in the cull's output).
    virtual void OcclusionCullLocalLights(LocalLightOcclusionBlock& block) const = 0;
    // Writes from the block's first index the block's casters the shadow culler finds active; returns
    // their number.
    virtual int CullShadowCastersWithUmbraThreaded(const ShadowCasterOcclusionBlock& block, const BlockRange& range,
                                                   int jobIndex, int jobCount) const = 0;
    // Merges the shares of a split query: the output's static list and the first visibility get
    // every object and cell of all of them once, first seen first; the first occlusion buffer
    // becomes the union.
    virtual void RemoveDuplicatesFromMultipleIndexLists(CullingOutput& output, const Umbra::Tome* tome,
                                                        UmbraVisibility* const* visibilities, int count) = 0;
    // One share of the query for the camera of the parameters (their tome and gate states) into
    // visibility; true when it failed (a camera outside the baked cells: the cull goes by planes).
    virtual bool QueryPortalVisibility(UmbraVisibility* visibility, const SceneCullingParameters& parameters,
                                       int flags, int jobIndex, int jobCount) const = 0;
    // Builds the culler of a light travelling along lightDirection from the camera's visibility
    // and pairCount (min, max) pairs of further receivers; 0 when it is usable.
    virtual int BuildMaskShadowCuller(Umbra::ShadowCuller* culler, const UmbraVisibility* visibility,
                                      const SceneCullingParameters& parameters, const Vector3f& lightDirection,
                                      const Vector3f* points, int pairCount) const = 0;
    // Keeps, in order, the list's indices whose bounds meet what the buffer sees.
    virtual void CullDynamicObjectsUmbra(const AABB* bounds, const Umbra::OcclusionBuffer* buffer,
                                         IndexList& list) const = 0;
    // For each sphere (centre, radius) in [begin, end): its box meeting what the buffer sees sets
    // the mask's bits in its flag byte; one that does not clears them when clearOutside is true and
    // leaves the byte alone otherwise.
    virtual void CullBoundingSpheresUmbra(const Vector4f* spheres, const Umbra::OcclusionBuffer* buffer, int begin,
                                          int end, uint8_t* flags, uint8_t mask, bool clearOutside) const = 0;
};
