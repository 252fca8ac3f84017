/*
 * Turns a terrain's heightmap into one height field shape and, while the world plays, its trees
 * into shapes on a grid of static actors. Create() tears everything down, rebuilds the height
 * field, links the collider to the heightmap and then calls CreateTrees(), which copies its
 * settings from the finished shape. Through the link come HeightFieldRebuilt() and
 * HeightmapDestroyed(), which rebuild or remove the shape. Terrain and tree actors follow the same
 * position, so moving the terrain moves the trees without a rebuild. Cleanup() undoes shape, trees
 * and link together.
 */
#include "Runtime/Physics/TerrainCollider.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Modules/Interfaces/ITerrainManager.h"
#include "Runtime/Core/Modules/ModuleInterfaces.h"
#include "Runtime/Objects/ClassRegistration.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Objects/MessageIdentifier.h"
#include "Runtime/Objects/ObjectSerialize.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Persistence/Transfer/TransferNameConversions.h"
#include "Runtime/Physics/BoxCollider.h"
#include "Runtime/Physics/CapsuleCollider.h"
#include "Runtime/Physics/SphereCollider.h"
#include "Runtime/Terrain/TerrainData.h"
#include "Runtime/Terrain/TreeDatabase.h"

TAVLO_IMPLEMENT_CLASS(TerrainCollider, "TerrainCollider", "", 154, kClassNone);
TAVLO_IMPLEMENT_OBJECT_SERIALIZE(TerrainCollider)

namespace
{
const char* const kTreeActorFailed =
    "Could not create tree colliders. Maybe there are more trees than PhysX can handle?";
const char* const kTreeShapeFailed =
    "Could not create tree colliders. Maybe there are more Trees than PhysX can handle?";

// A tree prefab's collider, posed in the prefab root's space.
struct TreePrototypeCollider
{
    const Tavlo::Type* type = nullptr;
    Collider* collider = nullptr;
    physx::PxTransform pose;
    uint32_t layer = 0;
};

// Other changes are ignored here; a rebuilt height field arrives through HeightFieldRebuilt()
// instead.
void OnTerrainColliderTerrainChanged(void* receiver, int, MessageData& data)
{
    if (data.GetData<int>() == TerrainData::kDataDestroyed)
        static_cast<TerrainCollider*>(receiver)->Cleanup();
}

float InverseOrZero(float size)
{
    // A flat or empty axis keeps texture coordinates finite.
    return size != 0.0f && std::isfinite(size) ? 1.0f / size : 0.0f;
}

physx::PxTransform PoseAtPosition(const Transform& transform)
{
    const Vector3f position = transform.GetPosition();
    return physx::PxTransform(physx::PxVec3(position.x, position.y, position.z), physx::PxQuat(0.0f, 0.0f, 0.0f, 1.0f));
}

// The colliders of the prefab and of its children that are active below it (its own activity
// ignored) and enabled.
void CollectPrefabColliders(const Transform& transform, bool isRoot, std::vector<Collider*>& out)
{
    const GameObject& go = transform.GetGameObject();
    // Returning before the recursion drops the whole subtree of an inactive child.
    if (!isRoot && !go.IsSelfActive())
        return;
    for (int i = 0; i < go.GetComponentCount(); ++i)
    {
        Tavlo::Component* component = go.GetComponentPtrAtIndex(i);
        if (component != nullptr && component->Is<Collider>() && static_cast<Collider*>(component)->GetEnabled())
            out.push_back(static_cast<Collider*>(component));
    }
    for (int i = 0; i < transform.GetChildrenCount(); ++i)
        CollectPrefabColliders(transform.GetChild(i), false, out);
}

bool IsFinitePose(const physx::PxTransform& pose)
{
    return std::isfinite(pose.p.x) && std::isfinite(pose.p.y) && std::isfinite(pose.p.z);
}
} // namespace

TerrainCollider::TerrainCollider(MemLabelIdentifier label, ObjectCreationMode mode) : Collider(label, mode)
{
}

TerrainCollider::~TerrainCollider()
{
    // The tree actors are held by raw pointer, and a heightmap still linked would keep a pointer
    // to a destroyed user.
    ReleaseTrees();
    UnlinkFromHeightmap();
}

void TerrainCollider::InitializeClass()
{
    // Lets data stored under m_CreateTreeColliders load into m_EnableTreeColliders.
    RegisterAllowNameConversion("TerrainCollider", "m_CreateTreeColliders", "m_EnableTreeColliders");
    if (MessageIdentifier::kTerrainChanged.messageID >= 0)
        MessageHandler::Get().RegisterMessageCallback(TypeOf<TerrainCollider>(), MessageIdentifier::kTerrainChanged,
                                                      &OnTerrainColliderTerrainChanged,
                                                      MessageIdentifier::kTerrainChanged.parameterType);
}

void TerrainCollider::MainThreadCleanup()
{
    UnlinkFromHeightmap();
    Collider::MainThreadCleanup();
}

void TerrainCollider::SetIsTrigger(bool trigger)
{
    if (trigger)
        WarningStringObject("TerrainColliders can no longer act as triggers since Tavlo 5.0", GetInstanceID());
}

void TerrainCollider::SetTerrainData(PPtr<TerrainData> data)
{
    if (data == m_TerrainData)
        return;
    m_TerrainData = data;
    // Runs for a null reference too: the cleanup inside removes the old shape, and the build then
    // stops for want of data.
    Create(nullptr);
}

TerrainData* TerrainCollider::GetTerrainData() const
{
    return m_TerrainData.IsNull() ? nullptr : m_TerrainData.GetPtr();
}

// The factor 0.015625 is 1/64. For 64 trees 1 + 0.99999994 truncates to 1; for 65 the sum is about
// 2.0078 and gives 2; no trees give 0.
int TerrainCollider::TreeGridSize(size_t treeCount)
{
    // The sum is taken in double: in single precision it rounds up for every perfect square (64 trees
    // would get a 2 × 2 grid).
    return int(double(std::sqrt(float(treeCount) * 0.015625f)) + double(0.99999994f));
}

int TerrainCollider::TreeCell(int gridSize, float x, float z)
{
    // A stored position that is not finite has no cell; a finite one far outside is clamped
    // before it becomes an integer.
    if (!std::isfinite(x) || !std::isfinite(z))
        return -1;
    const float gx = std::clamp(float(gridSize) * x, -1e9f, 1e9f);
    const float gz = std::clamp(float(gridSize) * z, -1e9f, 1e9f);
    // Cells run along x first, then z. In a grid of 4, (0.3, 0.6) scales to (1.2, 2.4) and gives 1
    // + 4 * 2 = 9. The clamp below acts on the final index: (1, 1) gives 4 + 16 = 20, held to 15.
    // The sum is 64-bit because values near the 1e9 limits would overflow an int.
    const int64_t cell = int64_t(int(gx)) + int64_t(gridSize) * int64_t(int(gz));
    const int64_t last = int64_t(gridSize) * int64_t(gridSize) - 1;
    return int(std::clamp<int64_t>(cell, 0, std::max<int64_t>(last, 0)));
}

void TerrainCollider::Create(const Rigidbody* ignore)
{
    // Comes before the tests, so a collider that is disabled, inactive or without data ends up
    // with no shape, trees or link.
    Cleanup();
    TerrainData* data = GetTerrainData();
    if (data == nullptr || GetGameObjectPtr() == nullptr || !GetGameObject().IsActive() || !GetEnabled())
        return;
    ITerrainManager* terrains = GetITerrainManager();
    if (terrains == nullptr)
        return;
    Heightmap& heightmap = data->GetHeightmap();
    physx::PxHeightField* field = terrains->Heightmap_GetPxHeightField(heightmap);
    if (field == nullptr)
        return;
    const Vector3f size = terrains->Heightmap_GetSize(heightmap);
    m_InverseTerrainSize = Vector3f(InverseOrZero(size.x), InverseOrZero(size.y), InverseOrZero(size.z));
    const Vector3f& scale = heightmap.GetScale();
    // The height scale is per sample step: with scale.y at 600, sample 16383 stands 300 high.
    FinalizeCreate(physx::PxGeometry::heightFieldGeometry(field, scale.y / 32766.0f, scale.x, scale.z), ignore);
    if (m_Shape == nullptr)
        return;
    UnlinkFromHeightmap();
    // Linked only once a shape exists, so the early returns above leave no link behind.
    heightmap.AddPhysicsUser(this);
    m_LinkedHeightmap = &heightmap;
    if (m_EnableTreeColliders && IsWorldPlaying())
        CreateTrees();
}

// Works in two passes. The first collects the usable colliders of each prototype's prefab, with
// poses relative to the prefab root; the second turns them into shapes for the tree instances. If
// an actor or a shape cannot be made, all tree actors are released, so no partial set stays, while
// the terrain's own shape remains.
void TerrainCollider::CreateTrees()
{
    TerrainData* data = GetTerrainData();
    physx::PxPhysics* sdk = GetDynamicsSDK();
    physx::PxScene* scene = GetDynamicsScene();
    ITerrainManager* terrains = GetITerrainManager();
    if (data == nullptr || sdk == nullptr || terrains == nullptr || m_Shape == nullptr)
        return;
    const std::vector<TreePrototype>& prototypes = data->GetTreeDatabase().GetTreePrototypes();
    const std::vector<TreeInstance>& instances = data->GetTreeDatabase().GetInstances();
    const Vector3f size = terrains->Heightmap_GetSize(data->GetHeightmap());

    // Indexed like the prototypes. One without a usable prefab keeps an empty entry, so tree.index
    // still finds the right records.
    std::vector<std::vector<TreePrototypeCollider>> records(prototypes.size());
    bool any = false;
    for (size_t p = 0; p < prototypes.size(); ++p)
    {
        GameObject* prefab = prototypes[p].prefab;
        Transform* root = prefab != nullptr ? prefab->QueryComponentTransform() : nullptr;
        if (root == nullptr)
            continue;
        std::vector<Collider*> colliders;
        CollectPrefabColliders(*root, true, colliders);
        for (Collider* collider : colliders)
        {
            const Tavlo::Type* type = collider->GetType();
            // The exact type is compared, and the shape branches below rely on it: what is neither
            // box nor capsule there is cast to a sphere.
            if (type != TypeOf<SphereCollider>() && type != TypeOf<BoxCollider>() && type != TypeOf<CapsuleCollider>())
            {
                char message[256];
                snprintf(message, sizeof(message), "TerrainCollider: %s is not supported on terrain at the moment.",
                         collider->GetClassName());
                WarningStringObject(message, prefab->GetInstanceID());
                continue;
            }
            TreePrototypeCollider record;
            record.type = type;
            record.collider = collider;
            if (!collider->GetRelativePositionAndRotation(*root, record.pose))
                continue;
            record.layer = collider->GetGameObject().GetLayer();
            records[p].push_back(record);
            any = true;
        }
    }
    if (!any)
        return;

    const int grid = TreeGridSize(instances.size());
    // One flat slot per cell, null until its first tree. 1000 trees give a side of 4, so 16 cells
    // of about 62 trees if spread evenly.
    m_TreeActors.assign(size_t(grid) * size_t(grid), nullptr);
    const physx::PxTransform actorPose = PoseAtPosition(*GetGameObject().QueryComponentTransform());
    physx::PxMaterial* material = GetPxMaterial();
    // Shapes need a material, so a collider without one borrows the first the SDK holds.
    if (material == nullptr)
        sdk->getMaterials(&material, 1);
    if (material == nullptr)
    {
        ReleaseTrees();
        return;
    }
    const physx::PxFilterData simulation = m_Shape->getSimulationFilterData();
    const physx::PxFilterData query = m_Shape->getQueryFilterData();
    for (const TreeInstance& tree : instances)
    {
        const int cell = TreeCell(grid, tree.position.x, tree.position.z);
        if (cell < 0 || !std::isfinite(tree.position.y) || !std::isfinite(tree.widthScale) ||
            !std::isfinite(tree.heightScale))
            continue;
        // A reference into the vector: a new actor is recorded at once, so ReleaseTrees() finds it
        // if a later step fails.
        physx::PxRigidStatic*& actor = m_TreeActors[size_t(cell)];
        if (actor == nullptr)
        {
            actor = sdk->createRigidStatic(actorPose);
            if (actor == nullptr)
            {
                ErrorStringObject(kTreeActorFailed, GetInstanceID());
                ReleaseTrees();
                return;
            }
            actor->userData = nullptr;
            if (scene != nullptr)
                scene->addActor(*actor);
        }
        if (tree.index < 0 || size_t(tree.index) >= records.size())
            continue;
        // Tree positions are fractions of the terrain size: x 0.25 on a terrain 1000 wide is 250.
        // A collider 0.5 from the prefab root with width scale 2 then lands at 0.5 * 2 + 250 =
        // 251, relative to the actor at the terrain's position.
        const Vector3f place(tree.position.x * size.x, tree.position.y * size.y, tree.position.z * size.z);
        const Vector3f scale(tree.widthScale, tree.heightScale, tree.widthScale);
        for (const TreePrototypeCollider& record : records[size_t(tree.index)])
        {
            physx::PxTransform local = record.pose;
            local.p = physx::PxVec3(local.p.x * tree.widthScale + place.x, local.p.y * tree.heightScale + place.y,
                                    local.p.z * tree.widthScale + place.z);
            physx::PxGeometry geometry;
            if (record.type == TypeOf<BoxCollider>())
            {
                const Vector3f half = static_cast<BoxCollider*>(record.collider)->GetGlobalExtents(scale);
                geometry = physx::PxGeometry::box(physx::PxVec3(half.x, half.y, half.z));
            }
            else if (record.type == TypeOf<CapsuleCollider>())
            {
                float radius = 0.0f, length = 0.0f;
                static_cast<CapsuleCollider*>(record.collider)->GetGlobalExtents(scale, radius, length);
                geometry = physx::PxGeometry::capsule(radius, length * 0.5f);
            }
            else
                geometry =
                    physx::PxGeometry::sphere(static_cast<SphereCollider*>(record.collider)->GetScaledRadius(scale));
            physx::PxShape* shape =
                IsFinitePose(local) ? sdk->createShape(geometry, *material, true, physx::PxShapeFlags(11)) : nullptr;
            if (shape == nullptr || !actor->attachShape(*shape))
            {
                if (shape != nullptr)
                    shape->release();
                ErrorString(kTreeShapeFailed);
                ReleaseTrees();
                return;
            }
            shape->setLocalPose(local);
            shape->setFlags(m_Shape->getFlags());
            shape->setContactOffset(m_Shape->getContactOffset());
            shape->setRestOffset(m_Shape->getRestOffset());
            // Tree shapes carry the terrain shape's user data, so a hit on either yields the same
            // value.
            shape->userData = m_Shape->userData;
            physx::PxFilterData treeSimulation = simulation;
            // Just the low byte changes, to the layer of the prefab's collider: a word0 of 0x0304
            // with layer 8 becomes 0x0308. The other bits stay the terrain's.
            treeSimulation.word0 = (treeSimulation.word0 & ~0xFFu) | (record.layer & 0xFFu);
            physx::PxFilterData treeQuery = query;
            treeQuery.word0 = (treeQuery.word0 & ~0xFFu) | (record.layer & 0xFFu);
            shape->setSimulationFilterData(treeSimulation);
            shape->setQueryFilterData(treeQuery);
        }
    }
}

void TerrainCollider::ReleaseTrees()
{
    // Releasing an actor also takes it out of its scene.
    for (physx::PxRigidStatic* actor : m_TreeActors)
        if (actor != nullptr)
            actor->release();
    m_TreeActors.clear();
    m_TreeActors.shrink_to_fit();
}

void TerrainCollider::HeightmapDestroyed()
{
    // Cleared before Cleanup(), which would otherwise call RemovePhysicsUser() on a heightmap that
    // is going away.
    m_LinkedHeightmap = nullptr;
    Cleanup();
}

void TerrainCollider::UnlinkFromHeightmap()
{
    // A repeated call does nothing, so the several teardown paths can each make it.
    if (m_LinkedHeightmap != nullptr)
        m_LinkedHeightmap->RemovePhysicsUser(this);
    m_LinkedHeightmap = nullptr;
}

void TerrainCollider::Cleanup()
{
    Collider::Cleanup();
    ReleaseTrees();
    UnlinkFromHeightmap();
}

void TerrainCollider::TransformChanged(int mask)
{
    Collider::TransformChanged(mask);
    if (m_Shape != nullptr)
        FetchPoseFromTransform();
}

void TerrainCollider::FetchPoseFromTransform()
{
    if (GetGameObjectPtr() == nullptr)
        return;
    const physx::PxTransform pose = PoseAtPosition(*GetGameObject().QueryComponentTransform());
    if (m_Shape != nullptr && m_Shape->getActor() != nullptr)
        m_Shape->getActor()->setGlobalPose(pose, true);
    // Tree shapes are posed relative to their actors, so moving the actors is enough.
    for (physx::PxRigidStatic* actor : m_TreeActors)
        if (actor != nullptr)
            actor->setGlobalPose(pose, true);
}

template<class TransferFunction>
void TerrainCollider::Transfer(TransferFunction& transfer)
{
    // Beyond the base's data only the reference and the switch are stored; shapes, tree actors and
    // the link come from Create().
    Super::Transfer(transfer);
    transfer.Align();
    transfer.Transfer(m_TerrainData, "m_TerrainData");
    transfer.Transfer(m_EnableTreeColliders, "m_EnableTreeColliders");
}
