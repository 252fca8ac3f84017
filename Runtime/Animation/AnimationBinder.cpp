/*
 * Turns named animation curves into write targets and writes sampled floats through them. A lookup
 * first numbers the distinct curves, then BindCurves resolves each one under a root transform into
 * the slot with that number, taking kind and address from CalculateTargetPtr or from the generic
 * binding cache. SetFloatValue later works from the slot alone, with no name lookup, and
 * SetValueAwakeGeneric serves the fields that were written straight into an object.
 * InitCurveIDLookup has to come before the first insert, and the inserts before BindCurves,
 * because lookup numbers and slot positions must agree.
 */
#include "Runtime/Animation/AnimationBinder.h"

#include <cstdlib>
#include <cstring>
#include <map>

#include "Runtime/Animation/GenericAnimationBindingCache.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/ObjectSerialize.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Objects/TransformPath.h"
#include "Runtime/Persistence/Transfer/TypeTree.h"
#include "Runtime/Renderers/Renderer.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/Material.h"

namespace
{
// The temporary mark BindCurves leaves on transforms driven by transform curves (object flag 0x1000).
constexpr uint32_t kBoundTransformMark = 2u;

// Shifts in four bits per character, folds whatever reaches the top four bits back into the low
// ones and clears them, so the result stays below 2^28. For "ab", 97 becomes 97 * 16 + 98 = 1650.
uint32_t ElfHash(const char* text)
{
    uint32_t h = 0;
    for (const char* c = text; *c != '\0'; ++c)
    {
        // The explicit signed char makes bytes from 0x80 up count as negative on every platform,
        // whatever the sign of plain char there.
        h = (h << 4) + uint32_t(int32_t(static_cast<signed char>(*c)));
        const uint32_t g = h & 0xF0000000u;
        if (g != 0)
            h ^= g >> 24;
        h &= ~g;
    }
    return h;
}

bool HasPrefix(const char* text, const char* prefix)
{
    return std::strncmp(text, prefix, std::strlen(prefix)) == 0;
}

// Clears the mark in the whole subtree and keeps the other temporary bits. A mark left by an
// earlier binding would otherwise be collected as a root.
void ClearTransformTemporaryFlag(Transform& transform)
{
    transform.SetTemporaryFlags(transform.GetTemporaryFlags() & ~kBoundTransformMark);
    for (int i = 0; i < transform.GetChildrenCount(); ++i)
        ClearTransformTemporaryFlag(transform.GetChild(i));
}

// Collects the topmost marked transforms, depth first. The descent ends at a marked one, so no
// collected root lies below another: with a hip and its knee both marked, only the hip is listed.
void CalculateTransformRoots(Transform& transform, std::vector<Transform*>& roots)
{
    if ((transform.GetTemporaryFlags() & kBoundTransformMark) != 0)
    {
        roots.push_back(&transform);
        return;
    }
    for (int i = 0; i < transform.GetChildrenCount(); ++i)
        CalculateTransformRoots(transform.GetChild(i), roots);
}

// A material property expression: "[slot]." in front picks a renderer slot (0 without), then a
// float property, or "name.x/y/z/w", "name.r/g/b/a" or a texture's "name.scale.x/y" and
// "name.offset.x/y".
// A float or boolean field of the game object or transform named by a dotted path, found in the
// class's stored layout (generated once per class and kept): kind 5 or 6 at its address in the object.
bool BindStoredField(int classID, Object& target, const char* attribute, void*& valueAddress, uint32_t& kind)
{
    // Keyed by class alone: offsets generated from the first target serve later objects too, so
    // the target must really be of classID. Nothing locks the map, which keeps binding on one
    // thread.
    static std::map<int, TypeTree> s_TypeTrees;
    auto found = s_TypeTrees.find(classID);
    if (found == s_TypeTrees.end())
    {
        found = s_TypeTrees.emplace(classID, TypeTree()).first;
        GenerateTypeTree(target, found->second, kNoTransferInstructionFlags);
    }
    const TypeTreeIterator node = FindAttributeInTypeTreeNoArrays(found->second.Root(), attribute);
    if (!node || node.ByteOffset() == TypeTree::kNoByteOffset)
        return false;
    const char* type = node.Type();
    if (type == nullptr)
        return false;
    // Only these types are accepted. Any other field is refused before kind or valueAddress has
    // been touched.
    if (std::strcmp(type, "float") == 0)
        kind = kBindFloatField;
    else if (std::strcmp(type, "bool") == 0 ||
             (std::strcmp(type, "UInt8") == 0 && (node.GetNode()->m_MetaFlag & 0x100u) != 0))
        kind = kBindBoolField;
    else
        return false;
    // The address lies inside this one object, so the slot must not be written once the object is
    // gone.
    valueAddress = reinterpret_cast<char*>(&target) + node.ByteOffset();
    return true;
}

// A transform's stored fields only mirror its pose: bring them up to date, write the one value and
// put the pose back through the setter so that its change reaches the hierarchy's listeners.
void WriteTransformStoredField(Transform& transform, float* field, float value)
{
    const Vector3f position = transform.GetLocalPosition();
    const Quaternionf rotation = transform.GetLocalRotation();
    const Vector3f scale = transform.GetLocalScale();
    // Without this refresh, the stored fields that are not being written could carry old values
    // back into the pose below.
    transform.ApplyRuntimeToSerializedData();
    *field = value;
    transform.ApplySerializedToRuntimeData();
    const Vector3f newPosition = transform.GetLocalPosition();
    const Quaternionf newRotation = transform.GetLocalRotation();
    const Vector3f newScale = transform.GetLocalScale();
    // The old pose returns silently first, so that SetLocalTRS starts from the state before the
    // write and covers the whole step from old to new.
    transform.SetLocalPositionWithoutNotification(position);
    transform.SetLocalRotationWithoutNotification(rotation);
    transform.SetLocalScaleWithoutNotification(scale);
    transform.SetLocalTRS(newPosition, newRotation, newScale);
}

// Packs everything a later write needs into kind and valueAddress, so no string is kept. The slot
// number is not checked against a renderer here; SetFloatValue does that at each write. On failure
// both outputs stay as they were.
bool BindMaterialExpression(const char* attribute, void*& valueAddress, uint32_t& kind)
{
    int slot = 0;
    const char* expression = attribute;
    if (attribute[0] == '[')
    {
        // atoi stops at the bracket, so "[2]._Color.g" gives slot 2 and leaves "_Color.g" as the
        // expression.
        slot = std::atoi(attribute + 1);
        const char* dot = std::strchr(attribute, '.');
        if (dot == nullptr)
            return false;
        expression = dot + 1;
    }
    const char* dot = std::strchr(expression, '.');
    uint32_t materialKind = kBindMaterialFloat;
    uint32_t component = 0;
    std::string name(expression);
    if (dot != nullptr)
    {
        name.assign(expression, size_t(dot - expression));
        const char c = dot[1];
        const size_t length = std::strlen(attribute);
        const char last = length > 0 ? attribute[length - 1] : '\0';
        materialKind = kBindMaterialVectorComponent;
        // An r counts only when it is the whole suffix, while the other letters are judged by the
        // first character alone.
        if (c == 'x' || (c == 'r' && dot[2] == '\0'))
            component = 0;
        else if (c == 'g' || c == 'y')
            component = 1;
        else if (c == 'b' || c == 'z')
            component = 2;
        else if (c == 'a' || c == 'w')
            component = 3;
        else if (c == 's')
        {
            // Scale and offset share one four-part value: scale x and y are components 0 and 1,
            // offset x and y are 2 and 3. The axis is read from the last character of the
            // attribute.
            materialKind = kBindMaterialTextureScaleOffset;
            component = last == 'x' ? 0 : 1;
        }
        else if (c == 'o')
        {
            materialKind = kBindMaterialTextureScaleOffset;
            component = last == 'x' ? 2 : 3;
        }
        else
            return false;
    }
    const uint32_t index = uint32_t(Lumivex::GetFastPropertyIndexByName(name.c_str()));
    // Bits 0 to 3 hold the material kind, 4 to 27 the property index and 28 up the component.
    // Index 5 with component 1 adds 0x10000050 to the kind, and SetFloatValue shifts the same
    // parts out again.
    kind = materialKind | ((index & 0xFFFFFFu) << 4) | (component << 28);
    // For material kinds this is the slot number carried in a pointer, never an address to
    // dereference.
    valueAddress = reinterpret_cast<void*>(intptr_t(slot));
    return true;
}

bool BindGenericFloatCurve(const CurveID& id, Transform& transform, BoundCurveDeprecated& bound)
{
    // Names go through the cache, so the handlers other modules register serve their classes.
    GenericBinding binding;
    TavloEngine::Animation::GenericAnimationBindingCache::Get().CreateGenericBinding(id.path, id.classID, id.script,
                                                                                     id.attribute, false, binding);
    // Resets the base part of the slot first, so nothing from an earlier binding survives in it.
    BoundCurve& curve = bound;
    curve = BoundCurve();
    if (TavloEngine::Animation::BindGeneric(binding, transform, curve) == -1 || curve.targetObject == nullptr)
        return false;
    return true;
}
} // namespace

// Mixes path and attribute only; curves that differ just in class or script share a hash and are
// told apart by operator==. Path "a" with attribute "b" gives 97 ^ 4 ^ 98 = 7.
void CurveID::CalculateHash()
{
    hash = ElfHash(path) ^ 4u ^ ElfHash(attribute);
    // 0 and 1 are kept for the lookup's empty and deleted keys. Path "a" with attribute "e" would
    // give 97 ^ 4 ^ 101 = 0 and is moved to 2.
    if (hash == 0 || hash == 1)
        hash = 2;
}

bool CurveID::operator==(const CurveID& other) const
{
    // The cheap comparisons come first, so the strings are compared only when hash and class
    // already match.
    return hash == other.hash && classID == other.classID && std::strcmp(path, other.path) == 0 &&
           std::strcmp(attribute, other.attribute) == 0 && script == other.script;
}

void AnimationBinder::InitCurveIDLookup(CurveIDLookup& lookup)
{
    CurveID empty("", -1, "", 0, 0);
    // The hash map needs its empty key before any other use, and its deleted key before
    // RemoveUnboundCurves may erase. Neither key may be inserted as a curve.
    lookup.set_empty_key(empty);
    lookup.clear();
    CurveID deleted("", -1, "", 0, 1);
    lookup.set_deleted_key(deleted);
    // This makes room for entries without adding any: size() stays 0, so the first inserted curve
    // still gets number 0.
    if (lookup.size() < 1024)
        lookup.resize(1024);
}

// Returns the curve's number, new or existing. Inserting A, B and A again gives 0, 1 and 0, so the
// numbers stay dense as long as nothing is erased in between.
unsigned AnimationBinder::InsertCurveIDIntoLookup(CurveIDLookup& lookup, const CurveID& id)
{
    const unsigned next = unsigned(lookup.size());
    return lookup.insert(std::make_pair(id, next)).first->second;
}

bool AnimationBinder::CalculateTargetPtr(int classID, Object* target, const char* attribute, void*& valueAddress,
                                         uint32_t& kind)
{
    valueAddress = nullptr;
    kind = kBindNone;
    if (target == nullptr)
        return false;
    // Caught before the stored field lookup, so that activation goes through SetSelfActive and not
    // through a raw write to the field.
    if (classID == 1 && std::strcmp(attribute, "m_IsActive") == 0)
    {
        kind = kBindActiveState;
        valueAddress = target;
        return true;
    }
    if (classID == 4)
    {
        // Whole names only, giving kinds 1 to 4 in this order with a null address. A dotted name
        // such as "m_LocalPosition.x" does not match and goes on to the stored fields.
        static const char* const kTransformAttributes[] = {"m_LocalPosition", "m_LocalRotation", "m_LocalScale",
                                                           "m_LocalEuler"};
        for (uint32_t i = 0; i < 4; ++i)
            if (std::strcmp(attribute, kTransformAttributes[i]) == 0)
            {
                kind = i + 1;
                return true;
            }
    }
    if (classID == 1 || classID == 4)
    {
        if (!BindStoredField(classID, *target, attribute, valueAddress, kind))
        {
            valueAddress = nullptr;
            kind = kBindNone;
            return false;
        }
        return true;
    }
    if (classID == 21)
    {
        if (!BindMaterialExpression(attribute, valueAddress, kind))
        {
            valueAddress = nullptr;
            kind = kBindNone;
            return false;
        }
        return true;
    }
    return false;
}

// Resolves one curve into its slot. A false return may leave old or partly reset contents in the
// slot, so the caller has to mark it unbound, as BindCurves does.
bool AnimationBinder::BindCurve(const CurveID& id, BoundCurveDeprecated& bound, Transform& root)
{
    Transform* transform = id.path[0] == '\0' ? &root : FindRelativeTransformWithPath(root, id.path, false);
    if (transform == nullptr)
        return false;
    Object* target = nullptr;
    void* address = nullptr;
    uint32_t kind = kBindNone;
    switch (id.classID)
    {
    case 21:
        // Material curves are bound to the renderer, not to a material; the material is fetched
        // from it at each write.
        target = GetComponentWithScript(transform->GetGameObject(), 25, nullptr);
        if (target == nullptr || !CalculateTargetPtr(21, target, id.attribute, address, kind))
            return false;
        break;
    case 4:
        target = transform;
        if (!CalculateTargetPtr(4, target, id.attribute, address, kind))
            return false;
        break;
    case 1:
        target = &transform->GetGameObject();
        if (!CalculateTargetPtr(1, target, id.attribute, address, kind))
            return false;
        break;
    default:
        if (!BindGenericFloatCurve(id, *transform, bound))
            return false;
        bound.targetInstanceID = bound.targetObject->GetInstanceID();
        return true;
    }
    bound.valueAddress = address;
    bound.kind = kind;
    // Slots are reused between bindings and SetFloatValue looks at customBinding first, so a
    // leftover pointer would take over this curve.
    bound.customBinding = nullptr;
    bound.targetObject = target;
    bound.targetInstanceID = target->GetInstanceID();
    return true;
}

// Fills one slot per lookup entry and reports the topmost transforms driven by transform curves,
// with a mask of what those curves change. Position and scale curves together give 1 | 8 = 9.
void AnimationBinder::BindCurves(const CurveIDLookup& lookup, Transform& root, std::vector<BoundCurveDeprecated>& bound,
                                 std::vector<Transform*>& transformRoots, int& changeMask)
{
    // Lookup numbers index this array directly, so they have to run from 0 to size - 1 without
    // gaps.
    bound.resize(lookup.size());
    transformRoots.clear();
    changeMask = 0;
    ClearTransformTemporaryFlag(root);
    for (const auto& entry : lookup)
    {
        BoundCurveDeprecated& slot = bound[entry.second];
        if (!BindCurve(entry.first, slot, root))
        {
            // Failed curves keep their slot, which leaves the numbers of the others valid.
            slot.kind = kBindNone;
            continue;
        }
        if (entry.first.classID == 4)
        {
            Transform& target = *static_cast<Transform*>(slot.targetObject);
            target.SetTemporaryFlags(target.GetTemporaryFlags() | kBoundTransformMark);
            const char* attribute = entry.first.attribute;
            // Prefixes are compared so that single components count as well: "m_LocalPosition.x"
            // sets the position bit.
            if (HasPrefix(attribute, "m_LocalRotation") || HasPrefix(attribute, "m_LocalEuler"))
                changeMask |= 2;
            else if (HasPrefix(attribute, "m_LocalPosition"))
                changeMask |= 1;
            else if (HasPrefix(attribute, "m_LocalScale"))
                changeMask |= 8;
        }
    }
    // Has to wait for the whole loop: the lookup has no hierarchy order, so a parent may be marked
    // after its child.
    CalculateTransformRoots(root, transformRoots);
}

// For callers that need only the slots; roots and mask are dropped, though the marks are still set
// on the hierarchy. Without a Transform, bound is left unchanged.
void AnimationBinder::BindCurves(const CurveIDLookup& lookup, GameObject& gameObject,
                                 std::vector<BoundCurveDeprecated>& bound)
{
    Transform* root = gameObject.QueryComponent<Transform>();
    if (root == nullptr)
        return;
    std::vector<Transform*> roots;
    int mask = 0;
    BindCurves(lookup, *root, bound, roots, mask);
}

void AnimationBinder::RemoveUnboundCurves(CurveIDLookup& lookup, std::vector<BoundCurveDeprecated>& bound)
{
    if (bound.size() == lookup.size())
        return;
    if (lookup.empty())
    {
        // Swapping with an empty temporary also releases the memory, which clear() would keep.
        std::vector<BoundCurveDeprecated>().swap(bound);
        return;
    }
    std::vector<BoundCurveDeprecated> kept;
    kept.reserve(lookup.size());
    // Maps old slot positions to packed ones, -1 for a dropped slot. With four slots and the
    // second unbound it holds 0, -1, 1, 2, so a curve numbered 3 becomes 2.
    std::vector<int> newIndex(bound.size(), -1);
    for (size_t i = 0; i < bound.size(); ++i)
        if (bound[i].kind != kBindNone)
        {
            newIndex[i] = int(kept.size());
            kept.push_back(bound[i]);
        }
    // Erasing only puts the deleted key in the entry's place, so the iterator, already moved on,
    // stays valid.
    for (auto it = lookup.begin(); it != lookup.end();)
    {
        const unsigned old = it->second;
        if (old < newIndex.size() && newIndex[old] >= 0)
        {
            it->second = unsigned(newIndex[old]);
            ++it;
        }
        else
            lookup.erase(it++);
    }
    bound.swap(kept);
}

// Writes one value by the slot's kind and returns false when nothing could be written. Bound
// objects are used through raw pointers, so the caller must know that they are still alive.
bool AnimationBinder::SetFloatValue(const BoundCurveDeprecated& bound, float value)
{
    if (bound.customBinding != nullptr)
    {
        bound.customBinding->SetFloatValue(bound, value);
        return true;
    }
    const uint32_t low = bound.kind & 0xFu;
    // Kinds below 10 are plain values; larger ones carry a packed property index and component and
    // are taken apart further down.
    if (bound.kind < 10)
    {
        if (bound.targetObject == nullptr)
            return false;
        switch (bound.kind)
        {
        case kBindFloatField:
            if (Transform* transform = dynamic_pptr_cast<Transform>(bound.targetObject))
                WriteTransformStoredField(*transform, static_cast<float*>(bound.valueAddress), value);
            else
                *static_cast<float*>(bound.valueAddress) = value;
            return true;
        // Values within 0.001 of zero count as false and all larger ones, negative too, as true:
        // 0.0005 gives 0, -0.5 gives 1.
        case kBindBoolField:
            *static_cast<uint8_t*>(bound.valueAddress) = (value < -0.001f || value > 0.001f) ? 1 : 0;
            return true;
        case kBindActiveState:
            static_cast<GameObject*>(bound.targetObject)->SetSelfActive(value < -0.001f || value > 0.001f);
            return true;
        // The whole-transform kinds 1 to 4 end here, as a single float cannot hold them.
        default:
            return false;
        }
    }
    auto* renderer = static_cast<Renderer*>(bound.targetObject);
    const intptr_t slot = reinterpret_cast<intptr_t>(bound.valueAddress);
    // Checked at every write, since binding accepts any number and the material count can change
    // afterwards.
    if (renderer == nullptr || slot < 0 || slot >= renderer->GetMaterialCount())
        return false;
    Material* material = renderer->GetAndAssignInstantiatedMaterial(int(slot), true);
    if (material == nullptr)
        return false;
    Lumivex::FastPropertyName name;
    name.index = int((bound.kind >> 4) & 0xFFFFFFu);
    const int component = int(bound.kind >> 28);
    switch (low)
    {
    case kBindMaterialTextureScaleOffset:
        material->SetTextureScaleAndOffsetIndexed(name, component, value);
        return true;
    case kBindMaterialVectorComponent:
        material->SetColorIndexed(name, component, value);
        return true;
    case kBindMaterialFloat:
        material->SetFloat(name, value);
        return true;
    default:
        return false;
    }
}

// Field kinds are written straight into memory, so the object has not noticed the new value; this
// gives it the chance to react. It belongs after the writes. Active state and material kinds go
// through setters and are passed over.
void AnimationBinder::SetValueAwakeGeneric(const BoundCurveDeprecated& bound)
{
    if ((bound.kind == kBindFloatField || bound.kind == kBindBoolField) && bound.targetObject != nullptr)
        bound.targetObject->AwakeFromLoad(AwakeFromLoadMode(16));
}

AnimationBinder& GetAnimationBinder()
{
    // Built on the first call and shared by all callers.
    static AnimationBinder s_Binder;
    return s_Binder;
}
