/*
 * Holds a billboard's dimensions, texture coordinates, vertices and indices in reference-counted
 * data that is copied before a write if someone else holds it. Holders from AcquireBillboardData
 * therefore keep the values they took. Renderers link themselves into a listener list and are told
 * when the bounds change or the asset goes away. Changing vertices or indices rechecks whether the
 * mesh can be drawn.
 */
#include "Runtime/Renderers/BillboardAsset.h"

#include <cmath>
#include <string>

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Objects/ClassRegistration.h"
#include "Runtime/Objects/ObjectSerialize.h"
#include "Runtime/Shaders/Material.h"

TAVLO_IMPLEMENT_CLASS(BillboardAsset, "BillboardAsset", "", 226, kClassSealed);
TAVLO_IMPLEMENT_OBJECT_SERIALIZE(BillboardAsset)

SharedBillboardData* SharedBillboardData::Clone() const
{
    SharedBillboardData* copy = TAVLO_NEW(SharedBillboardData, GetMemoryLabel())(GetMemoryLabel());
    copy->width = width;
    copy->height = height;
    copy->bottom = bottom;
    copy->imageTexCoords.assign(imageTexCoords.begin(), imageTexCoords.end());
    copy->vertices.assign(vertices.begin(), vertices.end());
    copy->indices.assign(indices.begin(), indices.end());
    copy->drawable = drawable;
    return copy;
}

void BillboardListenerNode::Unlink()
{
    // A null prev marks a node that is in no list, so unlinking twice is harmless.
    if (prev == nullptr)
        return;
    prev->next = next;
    next->prev = prev;
    prev = next = nullptr;
}

BillboardAsset::BillboardAsset(MemLabelIdentifier label, ObjectCreationMode mode) : NamedObject(label, mode)
{
    m_Data = TAVLO_NEW(SharedBillboardData, label)(label);
    // The list is a ring with this member as its head. Empty means the head points at itself, so
    // linking and unlinking need no null checks at the ends.
    m_Listeners.prev = m_Listeners.next = &m_Listeners;
}

BillboardAsset::~BillboardAsset()
{
    ThreadedCleanup();
}

void BillboardAsset::ThreadedCleanup()
{
    if (m_Data != nullptr)
        m_Data->Release();
    // MainThreadCleanup and the destructor both come through here; the null keeps the reference
    // from being released twice.
    m_Data = nullptr;
}

void BillboardAsset::AwakeFromLoad(AwakeFromLoadMode mode)
{
    NamedObject::AwakeFromLoad(mode);
    NotifyBoundsChanged();
}

void BillboardAsset::MainThreadCleanup()
{
    // Each renderer forgets the asset; the list is emptied as it goes.
    while (m_Listeners.next != &m_Listeners)
    {
        BillboardListenerNode* node = m_Listeners.next;
        // Unlinked before the callback, so the loop advances whatever the owner does, and the node
        // is not touched afterwards.
        node->Unlink();
        node->owner->OnAssetDeleted();
    }
    ThreadedCleanup();
    NamedObject::MainThreadCleanup();
}

void BillboardAsset::Reset()
{
    NamedObject::Reset();
    UnshareData();
    m_Data->width = m_Data->height = m_Data->bottom = 0.0F;
    m_Data->imageTexCoords.clear_dealloc();
    m_Data->vertices.clear_dealloc();
    m_Data->indices.clear_dealloc();
    // An empty index list counts as drawable, as it does in ValidateIndices: 0 % 3 is 0.
    m_Data->drawable = true;
}

void BillboardAsset::UnshareData()
{
    if (m_Data->GetRefCount() == 1)
        return;
    // Cloned before the release, since other holders could drop the old data as soon as this
    // reference is gone.
    SharedBillboardData* copy = m_Data->Clone();
    m_Data->Release();
    m_Data = copy;
}

SharedBillboardData* BillboardAsset::AcquireBillboardData() const
{
    // The reference is taken for the caller, who must release it.
    m_Data->Retain();
    return m_Data;
}

AABB BillboardAsset::GetBounds() const
{
    const SharedBillboardData& d = *m_Data;
    // Centre and half sizes: width 2, height 4 and bottom -1 give centre y 1 and half sizes 1, 2,
    // 1, so y runs from -1 to 3. Depth uses the width too, so the box holds the card however it is
    // turned about the y axis.
    return AABB(Vector3f(0, d.bottom + d.height * 0.5F, 0), Vector3f(d.width * 0.5F, d.height * 0.5F, d.width * 0.5F));
}

void BillboardAsset::NotifyBoundsChanged()
{
    for (BillboardListenerNode* node = m_Listeners.next; node != &m_Listeners;)
    {
        // Read before the callback, so a listener may unlink its own node from inside it.
        BillboardListenerNode* next = node->next;
        node->owner->OnBoundsChanged();
        node = next;
    }
}

void BillboardAsset::SetBoundsValue(float SharedBillboardData::*field, float value)
{
    const float current = m_Data->*field;
    // An unchanged value returns before any copy or notification.
    if (current == value)
        return;
    UnshareData();
    m_Data->*field = value;
    NotifyBoundsChanged();
}

void BillboardAsset::SetWidth(float width)
{
    SetBoundsValue(&SharedBillboardData::width, width);
}

void BillboardAsset::SetHeight(float height)
{
    SetBoundsValue(&SharedBillboardData::height, height);
}

void BillboardAsset::SetBottom(float bottom)
{
    SetBoundsValue(&SharedBillboardData::bottom, bottom);
}

void BillboardAsset::SetImages(const Vector4f* images, size_t count)
{
    // Texture coordinates affect neither the bounds nor the index check, so nothing else is run.
    UnshareData();
    m_Data->imageTexCoords.assign(images, images + count);
}

void BillboardAsset::SetVertices(const Vector2f* vertices, size_t count)
{
    UnshareData();
    m_Data->vertices.assign(vertices, vertices + count);
    // Fewer vertices can leave indices out of range, and more can make them valid again: indices
    // 0, 1, 5 fail with 4 vertices and pass with 6.
    ValidateIndices();
}

void BillboardAsset::SetIndices(const uint16_t* indices, size_t count)
{
    UnshareData();
    m_Data->indices.assign(indices, indices + count);
    ValidateIndices();
}

// Writes the drawable flag into the data, so callers must unshare it first. The error is raised
// only on the change from drawable to not, so repeated bad updates do not repeat it.
void BillboardAsset::ValidateIndices()
{
    SharedBillboardData& data = *m_Data;
    const bool wasDrawable = data.drawable;
    bool drawable = data.indices.size() % 3 == 0;
    for (size_t i = 0; drawable && i < data.indices.size(); ++i)
        drawable = data.indices[i] < data.vertices.size();
    data.drawable = drawable;
    if (!drawable && wasDrawable)
    {
        const std::string message = std::string("BillboardAsset '") + GetName() +
                                    "' has indices that name no vertex or do not make whole triangles; it is not "
                                    "drawn.";
        ErrorStringObject(message.c_str(), GetInstanceID());
    }
}

void BillboardAsset::AddListener(BillboardListenerNode& node)
{
    // A node already linked is moved to the tail, not entered twice.
    node.Unlink();
    node.prev = m_Listeners.prev;
    node.next = &m_Listeners;
    m_Listeners.prev->next = &node;
    m_Listeners.prev = &node;
}

size_t BillboardAsset::GetListenerCount() const
{
    size_t count = 0;
    for (const BillboardListenerNode* node = m_Listeners.next; node != &m_Listeners; node = node->next)
        ++count;
    return count;
}
