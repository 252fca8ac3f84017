#pragma once
// The legacy curve binder: resolves the curves of legacy clips to the values they drive below one
// game object (transform position, rotation, scale and Euler rotation, a game object's active flag,
// material properties of a renderer's own materials, and every other class through the generic
// binding cache) and writes float results to them.
//
// A CurveID names one animated property; a lookup gives every distinct CurveID a dense slot index in
// insertion order, and BindCurves fills one BoundCurveDeprecated per slot (unbound ones keep their
// slot with kind 0). Binding failures are silent. Main thread only.
#include <cstdint>
#include <vector>

#include "Runtime/Animation/AnimationBinding.h"
#include "Runtime/Objects/DenseHashMap.h"

class Transform;
class GameObject;

// The identity of one animated property. The strings are borrowed from the clip's curve records.
struct CurveID
{
    const char* path = "";
    int32_t classID = 0;
    const char* attribute = "";
    int32_t script = 0; // the script's instance identifier, 0 for none
    uint32_t hash = 0;

    CurveID() = default;
    CurveID(const char* curvePath, int32_t curveClassID, const char* curveAttribute, int32_t curveScript,
            uint32_t curveHash)
        : path(curvePath), classID(curveClassID), attribute(curveAttribute), script(curveScript), hash(curveHash)
    {
    }
    // The ELF hash of the path and of the attribute, combined; never 0 or 1.
    void CalculateHash();
    bool operator==(const CurveID& other) const;
};

// Kinds only this binder makes, packed into a material binding word with the property index (bits
// 4-27) and the component (bits 28-31).
enum LegacyBindKind : uint32_t
{
    kBindNone = 0,
    kBindFloatField = 5,
    kBindBoolField = 6,
    kBindActiveState = 7,
    kBindMaterialFloat = 10,
    kBindMaterialVectorComponent = 11,
    kBindMaterialTextureScaleOffset = 12
};

// One slot of a bound-curve table. Its first fields are a BoundCurve's, so the generic cache fills
// it in place.
struct BoundCurveDeprecated : BoundCurve
{
    int32_t targetInstanceID = 0;
    uint32_t stateMask = 0; // bit i: the owner's active state i has a curve in this slot
};

struct HashCurveID
{
    size_t operator()(const CurveID& id) const { return id.hash; }
};
using CurveIDLookup = labelled_dense_hash_map<CurveID, unsigned, HashCurveID, std::equal_to<CurveID>, kMemTempAlloc>;

class AnimationBinder
{
public:
    static void InitCurveIDLookup(CurveIDLookup& lookup);
    // The slot of the identifier: its existing one, or the next index.
    static unsigned InsertCurveIDIntoLookup(CurveIDLookup& lookup, const CurveID& id);
    // Binds every identifier into its slot below root; the transform roots the transform curves
    // drive (top-most first, in hierarchy order) and the change kinds (1 position, 2 rotation, 8
    // scale) they produce.
    void BindCurves(const CurveIDLookup& lookup, Transform& root, std::vector<BoundCurveDeprecated>& bound,
                    std::vector<Transform*>& transformRoots, int& changeMask);
    void BindCurves(const CurveIDLookup& lookup, GameObject& gameObject, std::vector<BoundCurveDeprecated>& bound);
    // Drops unbound slots unless the table matches the lookup one for one (the legacy sequence).
    static void RemoveUnboundCurves(CurveIDLookup& lookup, std::vector<BoundCurveDeprecated>& bound);
    bool BindCurve(const CurveID& id, BoundCurveDeprecated& bound, Transform& root);
    // Classes 1, 4 and 21; false with a null address and kind 0 when the attribute names nothing.
    static bool CalculateTargetPtr(int classID, Object* target, const char* attribute, void*& valueAddress,
                                   uint32_t& kind);
    // Writes one float; false when no write happened (a material slot out of range or empty).
    static bool SetFloatValue(const BoundCurveDeprecated& bound, float value);
    // Wakes a written field's object (kinds 5 and 6).
    static void SetValueAwakeGeneric(const BoundCurveDeprecated& bound);
};

AnimationBinder& GetAnimationBinder();
