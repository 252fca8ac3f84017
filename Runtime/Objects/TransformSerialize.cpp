// The stored form of Transform, the repair of loaded links and pose, and subtree broadcasts.
#include <cmath>
#include <cstring>
#include <unordered_map>

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Strings/StringFormat.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/ObjectSerialize.h"
#include "Runtime/Objects/Transform.h"

namespace
{
// The pose nodes carry a flag the player does not interpret.
const TransferMetaFlags kPoseFlags = TransferMetaFlags(0x00200000);
const TransferMetaFlags kChildrenFlags =
    TransferMetaFlags(uint32_t(kMetaStrongReference) | uint32_t(kHideInEditorMetaFlag));

const char* kChildCantBeLoaded = "CheckConsistency: Transform child can't be loaded";
const char* kChildHasAnotherParent = "CheckConsistency: Transform child has another parent";
const char* kChildLinkedMultipleTimes =
    "CheckConsistency: Transform child is linked multiple times to parent; removed extraneous links from parent";

// An infinity or a NaN (all exponent bits set) becomes 0.
inline void ZeroIfNotFinite(float& value)
{
    uint32_t bits;
    memcpy(&bits, &value, 4);
    if ((bits & 0x7F800000u) == 0x7F800000u)
        value = 0.0F;
}
} // namespace

template<class TransferFunction>
void Transform::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_LocalRotation, "m_LocalRotation", kPoseFlags);
    transfer.Transfer(m_LocalPosition, "m_LocalPosition", kPoseFlags);
    transfer.Transfer(m_LocalScale, "m_LocalScale", kPoseFlags);
    CompleteTransformTransfer(transfer);
}

template<class TransferFunction>
void Transform::CompleteTransformTransfer(TransferFunction& transfer)
{
    if (transfer.HasFlags(kTransferCloning))
        return;
    transfer.Transfer(m_Children, "m_Children", kChildrenFlags);
    transfer.Transfer(m_Father, "m_Father", TransferMetaFlags(kHideInEditorMetaFlag));
}

void Transform::VirtualRedirectTransfer(StreamedBinaryWrite<false>& transfer)
{
    // The block's pose is the current one; the stored fields may be stale.
    ApplyRuntimeToSerializedData();
    Transfer(transfer);
}

void Transform::VirtualRedirectTransfer(StreamedBinaryRead<false>& transfer)
{
    Transfer(transfer);
}

void Transform::VirtualRedirectTransfer(StreamedBinaryRead<true>& transfer)
{
    Transfer(transfer);
}

void Transform::VirtualRedirectTransfer(RemapPPtrTransfer& transfer)
{
    Tavlo::Component::Transfer(transfer);
    CompleteTransformTransfer(transfer);
}

void Transform::VirtualRedirectTransfer(GenerateTypeTreeTransfer& transfer)
{
    transfer.BeginTransfer(kTransferNameIdentifierBase, GetTypeString(), this, kNoTransferFlags);
    Transfer(transfer);
    transfer.EndTransfer();
}

void Transform::VirtualRedirectTransfer(SafeBinaryRead& transfer)
{
    transfer.BeginTransfer(kTransferNameIdentifierBase, GetTypeString(), nullptr, true);
    Transfer(transfer);
    transfer.EndTransfer();
}

void Transform::ApplySerializedToRuntimeData()
{
    if (m_TransformAccess.hierarchy != nullptr)
        TransformInternal::InitLocalTRS(m_TransformAccess, Vector4f(m_LocalPosition, 0.0F), m_LocalRotation,
                                        Vector4f(m_LocalScale, 0.0F));
}

void Transform::ApplyRuntimeToSerializedData()
{
    if (m_TransformAccess.hierarchy == nullptr)
        return;
    const TransformTRS& trs = m_TransformAccess.hierarchy->localTransforms[m_TransformAccess.index];
    m_LocalPosition = Vector3f(trs.localPosition.x, trs.localPosition.y, trs.localPosition.z);
    m_LocalRotation = trs.localRotation;
    m_LocalScale = Vector3f(trs.localScale.x, trs.localScale.y, trs.localScale.z);
}

void Transform::CheckConsistency()
{
    Tavlo::Component::CheckConsistency();
    float* parts[] = {&m_LocalRotation.x, &m_LocalRotation.y, &m_LocalRotation.z, &m_LocalRotation.w,
                      &m_LocalPosition.x, &m_LocalPosition.y, &m_LocalPosition.z, &m_LocalScale.x,
                      &m_LocalScale.y,    &m_LocalScale.z};
    for (float* part : parts)
        ZeroIfNotFinite(*part);

    Quaternionf& q = m_LocalRotation;
    // In double: the squares of large finite components overflow a float, and (1e30, 0, 0, 0) would
    // be divided by infinity.
    const double x = q.x, y = q.y, z = q.z, w = q.w;
    const double length = std::sqrt(x * x + y * y + z * z + w * w);
    if (length < 1e-5)
        q = Quaternionf(0.0F, 0.0F, 0.0F, 1.0F);
    else
        q = Quaternionf(float(x / length), float(y / length), float(z / length), float(w / length));

    if (m_Father != nullptr && m_Father->Find(this) == m_Father->m_Children.end())
        m_Father->m_Children.push_back(this);
    RepairChildrenList();
}

void Transform::RepairChildrenList()
{
    // A list read from a file can name tens of thousands of entries (null ones, say): a long list
    // is repaired in one pass, with the same result and messages as the walk below.
    constexpr size_t kLongList = 32;
    if (m_Children.size() > kLongList)
    {
        std::unordered_map<Transform*, size_t> occurrences;
        for (Transform* child : m_Children)
            if (child != nullptr && child->m_Father == this)
                ++occurrences[child];
        size_t kept = 0;
        for (size_t i = 0; i < m_Children.size(); ++i)
        {
            Transform* child = m_Children[i];
            if (child == nullptr)
            {
                ErrorStringObject(kChildCantBeLoaded, GetInstanceID());
                continue;
            }
            if (child->m_Father != this)
            {
                ErrorStringObject(kChildHasAnotherParent, child->GetInstanceID());
                continue;
            }
            size_t& count = occurrences[child];
            if (count == 0)
                continue; // a later entry of a child kept already
            if (count > 1)
                ErrorStringObject(kChildLinkedMultipleTimes, child->GetInstanceID());
            count = 0;
            m_Children[kept++] = m_Children[i];
        }
        m_Children.erase(m_Children.begin() + kept, m_Children.end());
        return;
    }
    // After a removal the walk stays at the same position.
    for (size_t i = 0; i < m_Children.size();)
    {
        Transform* child = m_Children[i];
        if (child == nullptr)
        {
            ErrorStringObject(kChildCantBeLoaded, GetInstanceID());
            m_Children.erase(m_Children.begin() + i);
            continue;
        }
        if (child->m_Father != this)
        {
            ErrorStringObject(kChildHasAnotherParent, child->GetInstanceID());
            m_Children.erase(m_Children.begin() + i);
            continue;
        }
        bool removed = false;
        for (size_t j = i + 1; j < m_Children.size();)
        {
            if (m_Children[j] == child)
            {
                m_Children.erase(m_Children.begin() + j);
                removed = true;
            }
            else
                ++j;
        }
        if (removed)
            ErrorStringObject(kChildLinkedMultipleTimes, child->GetInstanceID());
        ++i;
    }
}

void Transform::RepairLoadedLinksForBlock()
{
    // Brent's cycle search over the parent links: no memory, linear in the chain's length.
    Transform* tortoise = this;
    Transform* hare = m_Father;
    uint32_t power = 1;
    uint32_t length = 1;
    while (hare != nullptr && hare != tortoise)
    {
        if (power == length)
        {
            tortoise = hare;
            power *= 2;
            length = 0;
        }
        hare = hare->m_Father;
        ++length;
    }
    if (hare != nullptr)
    {
        // The first transform on the cycle (this one when it is on it) becomes a root.
        Transform* entry = this;
        Transform* ahead = this;
        for (uint32_t n = 0; n < length; ++n)
            ahead = ahead->m_Father;
        while (entry != ahead)
        {
            entry = entry->m_Father;
            ahead = ahead->m_Father;
        }
        ErrorStringObject("Transform parents form a cycle; the transform was made a root", entry->GetInstanceID());
        Transform* father = entry->m_Father;
        entry->m_Father = nullptr;
        TransformInternal::CountHierarchyChange();
        TransformComList& siblings = father->m_Children;
        for (size_t i = 0; i < siblings.size();)
        {
            if (siblings[i] == entry)
                siblings.erase(siblings.begin() + i);
            else
                ++i;
        }
    }

    // A child is kept only by the transform it names as its parent, and once, so every node is
    // reached once from the root and a cycle of child links cannot be followed.
    dynamic_array<Transform*> stack(kMemTempAlloc);
    stack.push_back(&GetRoot());
    while (!stack.empty())
    {
        Transform* t = stack.back();
        stack.pop_back();
        t->RepairChildrenList();
        for (Transform* child : t->m_Children)
            stack.push_back(child);
    }
}

void Transform::BroadcastMessageAny(const MessageIdentifier& message, MessageData& data)
{
    if (m_TransformAccess.hierarchy == nullptr)
    {
        if (GameObject* go = GetGameObjectPtr())
            go->SendMessageAny(message, data);
        return;
    }
    const TransformHierarchy& h = *m_TransformAccess.hierarchy;
    dynamic_array<Transform*> receivers(kMemTempAlloc);
    int32_t node = int32_t(m_TransformAccess.index);
    for (uint32_t n = h.deepChildCount[m_TransformAccess.index]; n > 0 && node != -1; --n)
    {
        receivers.push_back(h.transforms[node]);
        node = h.nextIndices[node];
    }
    for (Transform* t : receivers)
        if (GameObject* go = t->GetGameObjectPtr())
            go->SendMessageAny(message, data);
}

// The rect transform appends its fields to these.
template void Transform::Transfer(StreamedBinaryWrite<false>&);
template void Transform::Transfer(StreamedBinaryRead<false>&);
template void Transform::Transfer(StreamedBinaryRead<true>&);
template void Transform::Transfer(GenerateTypeTreeTransfer&);
template void Transform::Transfer(SafeBinaryRead&);
