/*
 * Keeps a terrain's stored tree prototypes, its placed instances and the runtime analysis of each
 * prefab in step with one another. Adding, removing and repositioning trees run through
 * ValidateTrees, which clamps positions and closes gaps in the instance list, before the users of
 * the owning TerrainData are told. Runtime prototypes sit at the same index as the stored ones, so
 * an instance's index picks both, and a prefab that fails its analysis keeps its slot with kind
 * none. The material copies are objects of their own, so MainThreadCleanup has to run before the
 * database goes.
 */
#include "Runtime/Terrain/TreeDatabase.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <set>

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Strings/StringFormat.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Objects/Type.h"
#include "Runtime/Renderers/BillboardRenderer.h"
#include "Runtime/Renderers/LODGroup.h"
#include "Runtime/Renderers/MeshFilter.h"
#include "Runtime/Renderers/MeshRenderer.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Terrain/TerrainData.h"

namespace
{
constexpr int kTreeMaterialHideFlags = 61;

// The format must hold exactly one %s, which takes the prefab's name.
void WarnTree(const char* format, GameObject& prefab)
{
    WarningStringObject(Format(format, prefab.GetName()).c_str(), prefab.GetInstanceID());
}

// False, with the warning, when the list is empty or holds a material that does not load.
bool CheckMaterialsNotNull(const dynamic_array<PPtr<Material>>& materials, GameObject& prefab)
{
    if (materials.empty())
    {
        WarnTree("The tree %s couldn't be instanced because it has no material.", prefab);
        return false;
    }
    for (const PPtr<Material>& material : materials)
    {
        // The zero identifier is tested first, so an unset reference is refused without being
        // resolved; the cast catches one that is set but leads to no object.
        if (material.GetInstanceID() == 0 || static_cast<Material*>(material) == nullptr)
        {
            WarnTree("The tree %s couldn't be instanced because one of the materials is missing.", prefab);
            return false;
        }
    }
    return true;
}

// Into 0 ... 1; a value that is not a number (a stored one may be) becomes 0 rather than pass.
float ClampTreeCoordinate(float value)
{
    // Every comparison with a NaN is false, so the outer test sends it to 0. Otherwise -0.2 gives
    // 0, 0.4 stays and 7 gives 1.
    return value > 0.0F ? (value < 1.0F ? value : 1.0F) : 0.0F;
}

void DestroyCopy(PPtr<Material>& material)
{
    if (material.GetInstanceID() != 0)
        DestroySingleObject(Object::IDToPointer(material.GetInstanceID()));
    // Clearing the reference makes a second call harmless: it finds identifier 0 and destroys
    // nothing.
    material = PPtr<Material>();
}

// The list keeps its length and ends up full of empty references.
void DestroyMaterials(std::vector<PPtr<Material>>& materials)
{
    for (PPtr<Material>& material : materials)
        DestroyCopy(material);
}
} // namespace

// Kind stays none until the prefab has passed the checks of its branch, so an early return leaves
// the prototype marked as unusable. A LOD group takes precedence over a mesh on the same object.
// Only the mesh branch makes material copies and sets the tree's measures and bend factor.
void TreeDatabase::Prototype::Set(const PPtr<GameObject>& prefabReference, float bend, bool ignorePrefabScale)
{
    kind = kTreeKindNone;
    prefab = prefabReference;
    GameObject* go = prefab;
    if (go == nullptr)
        return;
    MeshFilter* filter = go->QueryComponent<MeshFilter>();
    Renderer* renderer = go->QueryComponent<Renderer>();
    LODGroup* group = go->QueryComponent<LODGroup>();
    if (group != nullptr)
    {
        const std::vector<LODGroup::LOD>& lods = group->GetLODs();
        for (size_t l = 0; l < lods.size(); ++l)
        {
            for (const LODGroup::LODRenderer& entry : lods[l].renderers)
            {
                Renderer* lodRenderer = entry.renderer;
                if (lodRenderer != nullptr && lodRenderer->Is<MeshRenderer>())
                {
                    // Checked but not copied: LODTreeInstanceRenderer reads the materials of the
                    // source renderer itself.
                    if (!CheckMaterialsNotNull(lodRenderer->GetMaterialArray(), *go))
                        return;
                }
                else if (lodRenderer != nullptr && lodRenderer->Is<BillboardRenderer>())
                {
                    billboardRenderer = static_cast<BillboardRenderer*>(lodRenderer);
                    // With three LODs a billboard at l = 2 passes (3 equals 3), while one at l = 1
                    // is refused.
                    if (l + 1 != lods.size())
                    {
                        WarnTree("The tree %s couldn't be instanced because billboard can only appear as the last LOD.",
                                 *go);
                        return;
                    }
                }
                else
                {
                    // An entry whose renderer is null ends here too, with the same message as one
                    // of a wrong type.
                    WarnTree("The tree %s couldn't be instanced because one of its LODs contains renderer of type "
                             "other than MeshRenderer and BillboardRenderer.",
                             *go);
                    return;
                }
            }
        }
        // The box starts inside out, a state no real bounds can have, so finding it unchanged
        // after the call means that the group yielded none.
        const float inf = std::numeric_limits<float>::infinity();
        MinMaxAABB box(Vector3f(inf, inf, inf), Vector3f(-inf, -inf, -inf));
        GetLODGroupAABBUnawaken(box, *group);
        if (box.m_Min.x == inf && box.m_Min.y == inf && box.m_Min.z == inf && box.m_Max.x == -inf &&
            box.m_Max.y == -inf && box.m_Max.z == -inf)
        {
            WarnTree("The tree %s couldn't be instanced because bounds could not be determined.", *go);
            return;
        }
        // From corners to centre and half size: x from -1 to 3 gives centre 1 and extent 2.
        bounds = AABB((box.m_Min + box.m_Max) * 0.5F, (box.m_Max - box.m_Min) * 0.5F);
        kind = kTreeKindLOD;
        lodGroup = group;
    }
    else
    {
        Mesh* shared = filter != nullptr && filter->GetSharedMesh().GetInstanceID() != 0
                           ? static_cast<Mesh*>(filter->GetSharedMesh())
                           : nullptr;
        if (shared == nullptr || renderer == nullptr)
        {
            WarnTree("The tree %s couldn't be instanced because the prefab contains no valid mesh renderer.", *go);
            return;
        }
        const dynamic_array<PPtr<Material>>& source = renderer->GetMaterialArray();
        if (!CheckMaterialsNotNull(source, *go))
            return;
        kind = kTreeKindMesh;
        mesh = shared;
        // The old copies go before the lists are reassigned, since assign would drop the
        // references needed to destroy them.
        DestroyMaterials(imposterMaterials);
        DestroyMaterials(materials);
        imposterMaterials.assign(source.size(), PPtr<Material>());
        materials.assign(source.size(), PPtr<Material>());
        materialColors.assign(source.size(), ColorRGBAf(1.0F, 1.0F, 1.0F, 1.0F));
        inverseAlphaCutoff.assign(source.size(), 1.0F);
        // SetMaterial ignores an index beyond the lists, so they had to be sized first. A false
        // result only warns: the kind stays mesh, and the slot holds both copies, the imposter
        // still with the source's shader.
        for (size_t i = 0; i < source.size(); ++i)
            if (!SetMaterial(int(i), source[i]))
                WarnTree("The tree %s must use the Nature/Soft Occlusion shader. Otherwise billboarding/lighting will "
                         "not work correctly.",
                         *go);
        bounds = shared->GetBounds();
        const Vector3f c = bounds.m_Center;
        const Vector3f e = bounds.m_Extent;
        // These measures come from the unscaled bounds. With centre y 4 and extent y 5 the height
        // is 10 but the visible height 9, the part above the pivot. The width takes the farthest
        // horizontal reach from the pivot: centre x 0.5 and extent x 2 reach 2.5, which gives 4.75
        // if z reaches less.
        treeHeight = 2.0F * e.y;
        treeVisibleHeight = c.y + e.y;
        treeWidth = 1.9F * std::max(std::max(std::fabs(c.x + e.x), std::fabs(c.x - e.x)),
                                    std::max(std::fabs(c.z + e.z), std::fabs(c.z - e.z)));
        treeAspectRatio = treeWidth / treeHeight;
        bendFactor = bend;
    }
    Transform* root = go->QueryComponentTransform();
    // The condition reads as (ignorePrefabScale or no root), so either gives a scale of one. Both
    // kinds then have their bounds scaled here, once; the instance matrices apply the same scale
    // to the mesh.
    scale = ignorePrefabScale || root == nullptr ? Vector3f(1.0F, 1.0F, 1.0F) : root->GetWorldScaleLossy();
    bounds = AABB(Scale(bounds.m_Center, scale), Scale(bounds.m_Extent, scale));
}

// Fills one slot of the parallel lists from a source material: its colour and cutoff factor, a
// render copy with the same shader, and an imposter copy moved to the billboard shader. The range
// test on materials covers the other lists, as Set gives them one length.
bool TreeDatabase::Prototype::SetMaterial(int index, Material* material)
{
    if (index < 0 || size_t(index) >= materials.size())
        return true;
    static const char* const kColor = "_Color";
    static const char* const kCutoff = "_Cutoff";
    materialColors[size_t(index)] =
        material->HasProperty(Lumivex::FastPropertyName(kColor)) ? material->GetColor(Lumivex::FastPropertyName(kColor))
                                                        : ColorRGBAf(1.0F, 1.0F, 1.0F, 1.0F);
    // A cutoff of 0.25 gives 2 and one of 0.5 gives 1, which is also the value for a material
    // without the property.
    inverseAlphaCutoff[size_t(index)] =
        material->HasProperty(Lumivex::FastPropertyName(kCutoff)) ? 0.5F / material->GetFloat(Lumivex::FastPropertyName(kCutoff)) : 1.0F;
    // The slot holds the reference by which the former copy can be destroyed, so that happens
    // before it is overwritten.
    DestroyCopy(materials[size_t(index)]);
    materials[size_t(index)] = Material::CreateMaterial(*material, kTreeMaterialHideFlags);
    DestroyCopy(imposterMaterials[size_t(index)]);
    Material* imposter = Material::CreateMaterial(*material, kTreeMaterialHideFlags);
    imposterMaterials[size_t(index)] = imposter;
    Shader* shader = imposter->GetShader();
    Shader* billboard = shader != nullptr ? shader->GetDependency("BillboardShader") : nullptr;
    if (billboard == nullptr)
        return false;
    imposter->SetShader(billboard);
    imposter->SetColor(Lumivex::FastPropertyName("_Color"), materialColors[size_t(index)]);
    imposter->SetFloat(Lumivex::FastPropertyName("_HalfOverCutoff"), inverseAlphaCutoff[size_t(index)]);
    Matrix4x4f identity;
    identity.SetIdentity();
    imposter->SetMatrix(Lumivex::FastPropertyName("_TerrainEngineBendTree"), identity);
    return true;
}

// Width scales both x and z. Only a LOD tree is turned here, by a quaternion about y built from
// the half angle: a rotation of pi gives (0, 1, 0, 0) up to rounding. A mesh tree gets the same
// matrix as from GetTreeInstanceMatrixNoRotation.
void TreeDatabase::Prototype::GetTreeInstanceMatrix(Matrix4x4f& out, const Vector3f& position,
                                                    const TreeInstance& instance) const
{
    const Vector3f size(scale.x * instance.widthScale, scale.y * instance.heightScale, scale.z * instance.widthScale);
    const Quaternionf rotation = kind == kTreeKindLOD ? Quaternionf(0.0F, std::sin(instance.rotation * 0.5F), 0.0F, std::cos(instance.rotation * 0.5F))
                                                      : Quaternionf::identity();
    out.SetTRS(position, rotation, size);
}

void TreeDatabase::Prototype::GetTreeInstanceMatrixNoRotation(Matrix4x4f& out, const Vector3f& position,
                                                              const TreeInstance& instance) const
{
    const Vector3f size(scale.x * instance.widthScale, scale.y * instance.heightScale, scale.z * instance.widthScale);
    out.SetTRS(position, Quaternionf::identity(), size);
}

void TreeDatabase::Prototype::MainThreadCleanup()
{
    DestroyMaterials(imposterMaterials);
    DestroyMaterials(materials);
}

TreeDatabase::~TreeDatabase()
{
    // The copies are objects of the table: destroyed on the main thread by MainThreadCleanup.
}

int TreeDatabase::GetOwnerID() const
{
    return m_Owner != nullptr ? m_Owner->GetInstanceID() : 0;
}

// Prototype has no destructor that destroys its copies, so clearing the list without the cleanup
// would leave them behind.
void TreeDatabase::DiscardPrototypes()
{
    for (Prototype& prototype : m_Prototypes)
        prototype.MainThreadCleanup();
    m_Prototypes.clear();
}

void TreeDatabase::RefreshPrototypes()
{
    DiscardPrototypes();
    // Sized in full before the analysis, so a missing prefab leaves a default entry with kind none
    // and later prototypes keep their index.
    m_Prototypes.resize(m_TreePrototypes.size());
    for (size_t i = 0; i < m_TreePrototypes.size(); ++i)
    {
        const TreePrototype& stored = m_TreePrototypes[i];
        if (stored.prefab.GetInstanceID() != 0 && static_cast<GameObject*>(stored.prefab) != nullptr)
            m_Prototypes[i].Set(stored.prefab, stored.bendFactor, m_IgnorePrefabScale);
        else
            ErrorStringObject("A tree couldn't be loaded because the prefab is missing.", GetOwnerID());
    }
    // Told last, when the new table is complete, because users may read it in response.
    if (m_Owner != nullptr)
        m_Owner->NotifyUsers(TerrainData::kFlushAllRenderers);
}

// Compacts in place and keeps the order: kept never passes i, so no unread tree is overwritten.
// With two prototypes, trees of index 0, 5, 5, 1 become 0, 1 and index 5 is reported once.
void TreeDatabase::ValidateTrees()
{
    const int n = int(m_TreePrototypes.size());
    std::set<int> removed;
    size_t kept = 0;
    for (size_t i = 0; i < m_TreeInstances.size(); ++i)
    {
        TreeInstance& tree = m_TreeInstances[i];
        tree.position.x = ClampTreeCoordinate(tree.position.x);
        tree.position.y = ClampTreeCoordinate(tree.position.y);
        tree.position.z = ClampTreeCoordinate(tree.position.z);
        if (tree.index < 0 || tree.index >= n)
        {
            removed.insert(tree.index);
            continue;
        }
        m_TreeInstances[kept++] = tree;
    }
    m_TreeInstances.resize(kept);
    for (int index : removed)
        ErrorStringObject(Format("Tree removed: invalid prototype %d", index).c_str(), GetOwnerID());
}

// Validation comes before the notice, so users see the cleaned list. It can shift trees to lower
// positions, so an instance index held from before may name another tree.
void TreeDatabase::UpdateTreeInstances()
{
    ValidateTrees();
    if (m_Owner != nullptr)
        m_Owner->NotifyUsers(TerrainData::kTreesChanged);
}

// Stores the height as a fraction of the terrain's: a surface at 50 on a terrain 200 high gives
// 0.25. Without an owner y is left as it was.
void TreeDatabase::PlaceOnSurface(TreeInstance& instance) const
{
    if (m_Owner == nullptr)
        return;
    const Heightmap& heightmap = m_Owner->GetHeightmap();
    const float height = heightmap.GetSize().y;
    // A terrain of no height has no surface to stand on but its floor.
    instance.position.y =
        height != 0.0F ? heightmap.GetInterpolatedHeight(instance.position.x, instance.position.z) / height : 0.0F;
}

void TreeDatabase::RecalculateTreePositions()
{
    for (TreeInstance& tree : m_TreeInstances)
        PlaceOnSurface(tree);
    UpdateTreeInstances();
}

bool TreeDatabase::AddTree(const TreeInstance& instance)
{
    // Checked before the push, since ValidateTrees would otherwise drop the new tree again while
    // the caller was told true.
    if (instance.index < 0 || instance.index >= int(m_TreePrototypes.size()))
    {
        ErrorString(Format("Cannot add tree instance: invalid prototype index %d", instance.index).c_str());
        return false;
    }
    // Appended at the end, where TreeBinaryTreeBuilder::AddLastTree expects a new tree.
    m_TreeInstances.push_back(instance);
    PlaceOnSurface(m_TreeInstances.back());
    UpdateTreeInstances();
    return true;
}

// The y of position is compared with the tree's z. Squared distances avoid a root, and a tree
// exactly on the edge goes: radius 0.5 with dx 0.5 and dz 0 compares 0.25 with 0.25, which is not
// outside. As coordinates are normalised, the circle is an ellipse on a terrain that is not
// square.
int TreeDatabase::RemoveTrees(const Vector2f& position, float radius, int prototype)
{
    std::vector<TreeInstance> kept;
    kept.reserve(m_TreeInstances.size());
    for (const TreeInstance& tree : m_TreeInstances)
    {
        const float dx = tree.position.x - position.x;
        const float dz = tree.position.z - position.y;
        const bool outside = radius * radius < dx * dx + dz * dz;
        if (outside || (prototype != -1 && tree.index != prototype))
            kept.push_back(tree);
    }
    const int removed = int(m_TreeInstances.size() - kept.size());
    // Leaving here spares the users a rebuild when nothing changed.
    if (removed == 0)
        return 0;
    m_TreeInstances.swap(kept);
    UpdateTreeInstances();
    return removed;
}

// The index must name an existing instance. The tree is stored as given, neither clamped nor put
// on the surface, and users hear of this one tree instead of a change to all.
void TreeDatabase::SetTree(int index, const TreeInstance& instance)
{
    m_TreeInstances[size_t(index)] = instance;
    if (m_Owner != nullptr)
        m_Owner->NotifyUsersOnTreeUpdated(index);
}

void TreeDatabase::SetTreePrototypes(const std::vector<TreePrototype>& prototypes)
{
    m_TreePrototypes = prototypes;
    // Trees are checked against the new count before RefreshPrototypes notifies, so users do not
    // meet an index beyond the new table.
    ValidateTrees();
    RefreshPrototypes();
}

void TreeDatabase::RemoveTreePrototype(int)
{
    ErrorString("only implemented in editor");
}

// True when ignoring the prefab scale changes the size of at least one tree. The squared
// difference is compared with the squared tolerance: a root scale of (1, 1.5, 1) gives 0.25 and
// counts. Prefabs that are missing or have no transform are passed over.
bool TreeDatabase::NeedUpgradeScaledPrototypes() const
{
    if (!m_IgnorePrefabScale)
        return false;
    for (const TreePrototype& stored : m_TreePrototypes)
    {
        GameObject* go = stored.prefab.GetInstanceID() != 0 ? static_cast<GameObject*>(stored.prefab) : nullptr;
        Transform* root = go != nullptr ? go->QueryComponentTransform() : nullptr;
        if (root == nullptr)
            continue;
        const Vector3f d = root->GetWorldScaleLossy() - Vector3f(1.0F, 1.0F, 1.0F);
        if (d.x * d.x + d.y * d.y + d.z * d.z > 1e-5F * 1e-5F)
            return true;
    }
    return false;
}

// Stored prototypes and instances stay, so RefreshPrototypes can build the table again.
void TreeDatabase::MainThreadCleanup()
{
    DiscardPrototypes();
}
