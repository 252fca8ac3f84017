/*
 * Draws one terrain as a quadtree of fixed-size patches whose detail follows the camera. The steps
 * run in order: step 1 marks nodes as leaf, split or not drawn, step 2 splits further where
 * adjacent leaves differ by more than one level, and step 3 queues a node renderer per material
 * for the leaves. Step 2 reads and changes the trees of linked neighbours, so their step 1 must be
 * done by then. Vertex buffers move between the nodes and a free list, while index buffers sit in
 * a table with one slot per edge mask. The last part copies full-detail patches out as meshes or
 * shared mesh data.
 */
#include "Runtime/Terrain/TerrainRenderer.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "Runtime/Cameras/Camera.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Memory/MemoryMacros.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Meshes/Geometry/Intersection.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/MeshVertexFormat.h"
#include "Runtime/Meshes/TriStripper.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/Geometry/BoxDistance.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Objects/Type.h"
#include "Runtime/Renderers/SharedGfxBuffer.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Terrain/Heightmap.h"
#include "Runtime/Terrain/QuadTreeNodeRenderer.h"
#include "Runtime/Terrain/TerrainData.h"
#include "Runtime/Terrain/TerrainIndexGenerator.h"

namespace
{
// Every live renderer, so that one going can be taken out of its neighbours' slots.
dynamic_array<TerrainRenderer*>& LiveRenderers()
{
    // Built on the first call, so a renderer created during static initialisation would still find
    // a constructed list.
    static dynamic_array<TerrainRenderer*> s_Live(kMemTerrain);
    return s_Live;
}

// Direction d of the edge mask: 0 -X, 1 +X, 2 +Z, 3 -Z.
const int kDirectionX[4] = {-1, 1, 0, 0};
const int kDirectionY[4] = {0, 0, 1, -1};
} // namespace

// Brings the node's buffers in line with its flags. A refill swaps the vertex buffer for one from
// the pool instead of writing in place; a changed edge mask replaces just the index buffer.
void QuadTreeNode::PrepareBuffers(TerrainRenderer& renderer)
{
    if ((flags & kRefillVertices) != 0 && vertexBuffer != nullptr)
    {
        // Draws already queued keep their own references to the old contents.
        renderer.ReclaimPatchVertexBuffer(vertexBuffer);
        vertexBuffer = nullptr;
    }
    // A failed fill leaves this pointer null, so the next call tries again even though the refill
    // flag has been cleared by then.
    if (vertexBuffer == nullptr)
        renderer.GetPatchVertexStream(x, y, level, &vertexBuffer);
    flags = uint8_t(flags & ~kRefillVertices);
    if ((flags & kRechooseIndices) != 0 || indexBuffer == nullptr)
    {
        // Borrowed from the renderer's table of index buffers, so the old pointer is overwritten
        // without a release.
        indexBuffer = renderer.GetPatchIndexBuffer(edgeMask);
        flags = uint8_t(flags & ~kRechooseIndices);
    }
}

TerrainRenderer::TerrainRenderer(int, PPtr<TerrainData> data, const Vector3f& position)
    : m_Position(position), m_TerrainData(data)
{
    LiveRenderers().push_back(this);
    const Heightmap* heightmap = GetHeightmap();
    // Must be set before RebuildNodes, which treats a heightmap with a different level count as
    // unusable.
    m_Levels = heightmap != nullptr && heightmap->IsConsistent() ? heightmap->GetLevels() : 0;
    RebuildNodes();
}

// Undoes every link to this renderer before the nodes go: queued node renderers are detached, then
// neighbour slots that point here are nulled.
TerrainRenderer::~TerrainRenderer()
{
    // Node renderers queued from this renderer in the current frame draw nothing once it is gone.
    for (QuadTreeNodeRenderer* renderer : m_NodeRenderers)
        renderer->Detach();
    m_NodeRenderers.clear();
    dynamic_array<TerrainRenderer*>& live = LiveRenderers();
    // The index advances only when nothing was erased, since erasing moves the next entry into the
    // current position.
    for (size_t i = 0; i < live.size();)
    {
        TerrainRenderer* other = live[i];
        for (TerrainRenderer*& neighbor : other->m_Neighbors)
            if (neighbor == this)
                neighbor = nullptr;
        if (other == this)
            live.erase(live.begin() + i);
        else
            ++i;
    }
    // RemoveMesh puts the vertex buffers on the free list and ReleaseSharedBuffers releases that
    // list. In the opposite order the nodes' buffers would stay on the list unreleased.
    for (QuadTreeNode& node : m_Nodes)
        RemoveMesh(node);
    ReleaseSharedBuffers();
}

// Releases the pooled vertex buffers and the index buffers. Vertex buffers still held by nodes are
// not on the free list, so callers run RemoveMesh on the nodes first.
void TerrainRenderer::ReleaseSharedBuffers()
{
    for (SharedGfxBuffer* buffer : m_FreeVertexBuffers)
        buffer->Release();
    m_FreeVertexBuffers.clear();
    for (SharedGfxBuffer*& buffer : m_IndexBuffers)
    {
        if (buffer != nullptr)
            buffer->Release();
        buffer = nullptr;
    }
    for (uint32_t& count : m_IndexCounts)
        count = 0;
}

TerrainData* TerrainRenderer::GetTerrainData() const
{
    return m_TerrainData;
}

// The address points into the TerrainData and is looked up again at each use, so it is null once
// the data no longer resolves.
const Heightmap* TerrainRenderer::GetHeightmap() const
{
    TerrainData* data = m_TerrainData;
    return data != nullptr ? &data->GetHeightmap() : nullptr;
}

// Lets the destructor and RebuildNodes reach node renderers that still point at this renderer and
// its nodes.
void TerrainRenderer::TrackNodeRenderer(QuadTreeNodeRenderer* renderer)
{
    m_NodeRenderers.push_back(renderer);
}

// Searches from the newest entry and fills the gap with the last one, so the list's order is not
// kept. A renderer that is not listed is ignored.
void TerrainRenderer::ForgetNodeRenderer(QuadTreeNodeRenderer* renderer)
{
    for (size_t i = m_NodeRenderers.size(); i-- > 0;)
        if (m_NodeRenderers[i] == renderer)
        {
            m_NodeRenderers[i] = m_NodeRenderers.back();
            m_NodeRenderers.pop_back();
            return;
        }
}

// Sets this side of the links only; the neighbours need their own call. The pointers are not
// owned, null means a free border, and a renderer's destructor clears itself from these slots.
void TerrainRenderer::SetNeighboringRenderers(TerrainRenderer* left, TerrainRenderer* top, TerrainRenderer* right,
                                              TerrainRenderer* bottom)
{
    m_Neighbors[kLeft] = left;
    m_Neighbors[kTop] = top;
    m_Neighbors[kRight] = right;
    m_Neighbors[kBottom] = bottom;
}

// Level 0 is the finest and is stored first, row by row, with the root last. With m_Levels 2,
// level 0 takes indices 0 to 15, level 1 takes 16 to 19 and the root is 20, so (1, 1) at level 1
// is 1 + 16 + 1 * 2 = 19. The level must not exceed m_Levels, or the shift count turns negative.
int TerrainRenderer::GetIndex(int x, int y, int level) const
{
    int offset = 0;
    if (level >= 0 && level <= m_Levels && m_Levels < kLevelSlots)
        offset = m_LevelOffsets[level];
    else
        for (int k = 0; k < level; ++k)
            offset += 1 << (2 * (m_Levels - k));
    return x + offset + y * (1 << (m_Levels - level));
}

// Lays out the nodes for the current m_Levels and takes their errors and bounds from the
// heightmap. Nodes that remain after the resize keep their buffers and states; an unusable
// heightmap leaves the array empty, which the render steps take as nothing to do.
void TerrainRenderer::RebuildNodes()
{
    // Node renderers still queued point into the node array about to change.
    for (QuadTreeNodeRenderer* renderer : m_NodeRenderers)
        renderer->Detach();
    m_NodeRenderers.clear();
    const Heightmap* heightmap = GetHeightmap();
    // A heightmap whose grid does not match its levels (unloaded or refused) has no patches to draw.
    const bool usable = heightmap != nullptr && heightmap->GetWidth() > 0 && heightmap->IsConsistent() &&
                        heightmap->GetLevels() == m_Levels;
    if (!usable)
    {
        for (QuadTreeNode& node : m_Nodes)
            RemoveMesh(node);
        m_Nodes.clear();
        return;
    }
    // The offsets have to be filled before the first GetIndex call below, which reads them.
    int offset = 0;
    for (int level = 0; level <= m_Levels; ++level)
    {
        m_LevelOffsets[level] = offset;
        offset += 1 << (2 * (m_Levels - level));
    }
    // The root has the highest index, so the count is one more: 20 + 1 = 21 nodes for m_Levels 2.
    const size_t count = size_t(GetIndex(0, 0, m_Levels) + 1);
    // Nodes about to be cut off return their vertex buffers first, as the resize would drop the
    // pointers.
    for (size_t i = count; i < m_Nodes.size(); ++i)
        RemoveMesh(m_Nodes[i]);
    m_Nodes.resize_initialized(count, QuadTreeNode());
    for (int level = 0; level <= m_Levels; ++level)
    {
        const int n = 1 << (m_Levels - level);
        for (int y = 0; y < n; ++y)
            for (int x = 0; x < n; ++x)
            {
                QuadTreeNode& node = m_Nodes[size_t(GetIndex(x, y, level))];
                node.x = x;
                node.y = y;
                node.level = level;
                node.error = heightmap->GetMaximumHeightError(x, y, level);
                node.bounds = heightmap->CalculateBounds(x, y, level);
                // The heightmap's bounds are relative to the terrain; moving them by its position
                // lets step 1 measure straight to the camera position.
                node.bounds.m_Center += m_Position;
            }
    }
}

// Turns the allowed pixel error into a distance per unit of height error. The near plane's size
// cancels out, leaving pixelHeight / (2 * pixelError * tan(halfFov)). A field of view of 90
// degrees, 1000 pixels and an error of 5 give 100, so a node with error 0.5 is split up to a
// distance of 50.
void TerrainRenderer::RenderStep1(const Camera* camera, int maximumLod, float pixelError, float baseMapDistance)
{
    const float nearPlane = camera->GetNear();
    const float halfFov = camera->GetFov() * 0.5F / 360.0F * 2.0F * 3.14159265358979F;
    const float pixelHeight = camera->GetCameraRect(true).height;
    const float k = (nearPlane / std::fabs(nearPlane * std::tan(halfFov))) / (2.0F * pixelError / pixelHeight);
    // A camera without a game object or transform is measured from the origin.
    Vector3f position(0, 0, 0);
    if (GameObject* go = camera->GetGameObjectPtr())
        if (Transform* transform = go->QueryComponentTransform())
            position = transform->GetPosition();
    RenderStep1(position, k, maximumLod, baseMapDistance);
}

void TerrainRenderer::RenderStep1(const Vector3f& cameraPosition, float lodScale, int maximumLod, float baseMapDistance)
{
    // Both clamps matter to the recursion, which stops at exactly this level: a value below 0 or
    // above the root's level would never be met, and the walk would run past level 0.
    m_MaximumLod = std::min(std::max(maximumLod, 0), m_Levels);
    m_LodScale = lodScale;
    m_CameraPosition = cameraPosition;
    // Squared once here, because SetLeaf compares it with squared distances.
    m_BaseMapDistanceSqr = baseMapDistance * baseMapDistance;
    if (!m_Nodes.empty())
        RecursiveCalculateLod(m_Nodes.back());
}

// Makes the node a leaf and picks its material set from d2, the squared camera distance. The test
// is strict, so a base map distance of 0 leaves no node near. The old state is read before it is
// overwritten, as it tells whether descendants need clearing.
void TerrainRenderer::SetLeaf(QuadTreeNode& node, float d2)
{
    // Below a node drawn whole or not drawn every node is already not drawn: only a split node has
    // descendants to mark.
    const bool wasSplit = node.state == QuadTreeNode::kSplit;
    node.state = QuadTreeNode::kLeaf;
    node.flags =
        uint8_t(d2 < m_BaseMapDistanceSqr ? (node.flags | QuadTreeNode::kNear) : (node.flags & ~QuadTreeNode::kNear));
    if (wasSplit)
        MarkChildVisibilityRecurse(node, QuadTreeNode::kNotDrawn);
}

// Works down from the node and stops where its height error is small enough for the distance. A
// camera inside the bounds gives distance 0, which never exceeds the allowance, so the node splits
// down to the maximum level. An infinite error has the same effect at any distance, given a
// positive LOD scale.
void TerrainRenderer::RecursiveCalculateLod(QuadTreeNode& node)
{
    const float d2 = CalculateSqrDistance(m_CameraPosition, node.bounds);
    const float allowed = m_LodScale * node.error;
    if (d2 > allowed * allowed || node.level == m_MaximumLod)
    {
        SetLeaf(node, d2);
        return;
    }
    node.state = QuadTreeNode::kSplit;
    // Below the maximum level, so the node has children.
    for (int c = 0; c < 4; ++c)
        RecursiveCalculateLod(ChildOf(node, c));
}

// Sets the state on the descendants. A child that already has it is skipped with its whole
// subtree, which for kNotDrawn relies on nothing being drawn below an undrawn node.
void TerrainRenderer::MarkChildVisibilityRecurse(QuadTreeNode& node, int state)
{
    if (node.level <= 0)
        return;
    for (int c = 0; c < 4; ++c)
    {
        QuadTreeNode& child = ChildOf(node, c);
        if (child.state == state)
            continue;
        // A leaf's descendants are all not drawn already.
        const bool descend = state != QuadTreeNode::kNotDrawn || child.state == QuadTreeNode::kSplit;
        child.state = state;
        if (descend)
            MarkChildVisibilityRecurse(child, state);
    }
}

// Finds a node from coordinates that may lie one step outside this grid on either axis or both.
// With 4 nodes a side, (-1, 4) first becomes the left neighbour's last column, then row 0 of that
// neighbour's top neighbour; the third pass returns the node.
QuadTreeNode* TerrainRenderer::GetNode(int x, int y, int level)
{
    TerrainRenderer* renderer = this;
    // Each border crossed moves to that neighbour; a diagonal crosses two.
    for (int steps = 0; steps < 3 && renderer != nullptr; ++steps)
    {
        // Checked again after each border, since a neighbour can have fewer levels or no nodes.
        if (level < 0 || renderer->m_Levels < level || renderer->m_Nodes.empty())
            return nullptr;
        const int n = 1 << (renderer->m_Levels - level);
        if (x >= 0 && x < n && y >= 0 && y < n)
            return &renderer->m_Nodes[size_t(renderer->GetIndex(x, y, level))];
        if (x == -1)
        {
            renderer = renderer->m_Neighbors[kLeft];
            x = renderer != nullptr ? (1 << (renderer->m_Levels - level)) - 1 : x;
        }
        else if (x == n)
        {
            renderer = renderer->m_Neighbors[kRight];
            x = 0;
        }
        else if (y == n)
        {
            renderer = renderer->m_Neighbors[kTop];
            y = 0;
        }
        else if (y == -1)
        {
            renderer = renderer->m_Neighbors[kBottom];
            y = renderer != nullptr ? (1 << (renderer->m_Levels - level)) - 1 : y;
        }
        else
            return nullptr;
    }
    return nullptr;
}

// Like GetNode but for a single border, and it also reports whose tree the node is in. Stepping
// over a corner yields null. The renderer can be set even when the result is null, so callers must
// test the node itself.
QuadTreeNode* TerrainRenderer::GetNodeAndRenderer(int x, int y, int level, TerrainRenderer*& renderer)
{
    renderer = this;
    if (level < 0 || m_Levels < level || m_Nodes.empty())
        return nullptr;
    const int n = 1 << (m_Levels - level);
    if (x >= 0 && x < n && y >= 0 && y < n)
        return &m_Nodes[size_t(GetIndex(x, y, level))];
    TerrainRenderer* next = nullptr;
    if (x == -1 && y >= 0 && y < n)
    {
        next = m_Neighbors[kLeft];
        x = next != nullptr ? (1 << (next->m_Levels - level)) - 1 : x;
    }
    else if (x == n && y >= 0 && y < n)
    {
        next = m_Neighbors[kRight];
        x = 0;
    }
    else if (y == n && x >= 0 && x < n)
    {
        next = m_Neighbors[kTop];
        y = 0;
    }
    else if (y == -1 && x >= 0 && x < n)
    {
        next = m_Neighbors[kBottom];
        y = next != nullptr ? (1 << (next->m_Levels - level)) - 1 : y;
    }
    renderer = next;
    if (next == nullptr || level > next->m_Levels || next->m_Nodes.empty())
        return nullptr;
    const int m = 1 << (next->m_Levels - level);
    // A neighbour with fewer levels has a smaller grid at the same level. Going left from row 6 of
    // 8 into a neighbour with 4 rows finds no node.
    if (x < 0 || x >= m || y < 0 || y >= m)
        return nullptr;
    return &next->m_Nodes[size_t(next->GetIndex(x, y, level))];
}

QuadTreeNode* TerrainRenderer::FindNeighborAndRenderer(const QuadTreeNode& node, int direction,
                                                       TerrainRenderer*& renderer)
{
    const int x = node.x + kDirectionX[direction];
    const int y = node.y + kDirectionY[direction];
    // A step that stays inside this renderer's own level is one index away.
    if (node.level >= 0 && node.level <= m_Levels && Owns(node))
    {
        const int n = 1 << (m_Levels - node.level);
        if (x >= 0 && x < n && y >= 0 && y < n)
        {
            renderer = this;
            // Nodes of a level are stored by rows, so X steps move by 1 and Y steps by n. A
            // negative step wraps when cast to size_t, and the unsigned addition wraps it back to
            // the lower index.
            return &m_Nodes[size_t(&node - m_Nodes.begin()) +
                            size_t(kDirectionX[direction] + kDirectionY[direction] * n)];
        }
    }
    return GetNodeAndRenderer(x, y, node.level, renderer);
}

// Bit 0 of child selects the X half and bit 1 the Y half: child 2 of (3, 1) at level 1 is (6, 3)
// at level 0. Level 0 has no children and gives null.
QuadTreeNode* TerrainRenderer::FindChild(const QuadTreeNode& node, int child)
{
    if (node.level <= 0)
        return nullptr;
    // A node of this tree has its children in it; anything else goes through the checked lookup.
    if (node.level <= m_Levels && Owns(node))
        return &ChildOf(node, child);
    return GetNode(2 * node.x + (child & 1), 2 * node.y + (child >> 1), node.level - 1);
}

// Halving the coordinates reverses FindChild, so (7, 2) leads to (3, 1) one level up. The root
// gives null.
QuadTreeNode* TerrainRenderer::FindParent(const QuadTreeNode& node)
{
    if (node.level >= m_Levels)
        return nullptr;
    if (node.level >= 0 && Owns(node))
        return &ParentOf(node);
    return GetNode(node.x / 2, node.y / 2, node.level + 1);
}

// Needs finished step 1 states here and in the linked neighbours, because it compares leaves
// across terrain borders and may split nodes there.
void TerrainRenderer::RenderStep2()
{
    if (!m_Nodes.empty())
        EnforceLodTransitions(m_Nodes.back());
}

// For each leaf, checks that the area next to it is drawn at most one level coarser. Say a level 0
// leaf lies beside a level 2 leaf: the level 0 neighbour and its level 1 parent are both undrawn,
// so the level 2 node is split and level 1 patches meet the leaf.
void TerrainRenderer::EnforceLodTransitions(QuadTreeNode& node)
{
    if (node.state == QuadTreeNode::kNotDrawn)
        return;
    if (node.state == QuadTreeNode::kSplit)
    {
        if (node.level > 0)
            for (int c = 0; c < 4; ++c)
                EnforceLodTransitions(ChildOf(node, c));
        return;
    }
    // The node is this tree's own: a same-level neighbour inside it is one index away.
    const size_t index = size_t(&node - m_Nodes.begin());
    const int n = 1 << (m_Levels - node.level);
    for (int direction = 0; direction < 4; ++direction)
    {
        const int x = node.x + kDirectionX[direction];
        const int y = node.y + kDirectionY[direction];
        TerrainRenderer* owner = this;
        QuadTreeNode* neighbor = x >= 0 && x < n && y >= 0 && y < n
                                     ? &m_Nodes[index + size_t(kDirectionX[direction] + kDirectionY[direction] * n)]
                                     : GetNodeAndRenderer(x, y, node.level, owner);
        // A neighbour that is itself a leaf or split is at least as fine, and its own leaves do
        // their own check. A neighbour that is a root has no parent to test.
        if (neighbor == nullptr || owner == nullptr || neighbor->state != QuadTreeNode::kNotDrawn ||
            neighbor->level >= owner->m_Levels)
            continue;
        QuadTreeNode& parent = owner->ParentOf(*neighbor);
        if (parent.state == QuadTreeNode::kNotDrawn)
            owner->ForceSplitParent(parent);
    }
}

// Gets the given undrawn node drawn by splitting the leaf above it, one level at a time. If the
// drawn leaf is at level 3 and the node at level 1, the recursion first splits level 3 into level
// 2 leaves, then the level 2 parent is split and the node becomes a leaf.
void TerrainRenderer::ForceSplitParent(QuadTreeNode& node)
{
    QuadTreeNode* parent = FindParent(node);
    if (parent == nullptr)
        return;
    if (parent->state == QuadTreeNode::kNotDrawn)
        ForceSplitParent(*parent);
    // Read after the recursion, which may have changed it. A parent that is already split needs no
    // work.
    if (parent->state != QuadTreeNode::kLeaf)
        return;
    // The four children become leaves before any is checked against its neighbours, so those
    // checks see a complete set. Their near flags use this renderer's camera position, which step
    // 1 has to have set.
    QuadTreeNode* children[4] = {};
    for (int c = 0; c < 4; ++c)
        if ((children[c] = FindChild(*parent, c)) != nullptr)
            SetLeaf(*children[c], CalculateSqrDistance(m_CameraPosition, children[c]->bounds));
    parent->state = QuadTreeNode::kSplit;
    // The new leaves are finer than the old one and may now be two levels away from something
    // else, so the rule is applied to them in turn. This ends because splitting only moves towards
    // level 0.
    for (QuadTreeNode* child : children)
        if (child != nullptr)
            EnforceLodTransitions(*child);
}

// Sets a direction's bit unless the neighbour at this level exists but is undrawn, which after
// step 2 means a coarser patch lies there. A leaf with a coarser patch only on its +X side gets 1
// + 4 + 8 = 13; a border without a neighbour counts as equal detail.
int TerrainRenderer::CalculateEdgeMask(const QuadTreeNode& node)
{
    int mask = 0;
    for (int direction = 0; direction < 4; ++direction)
    {
        TerrainRenderer* owner = nullptr;
        const QuadTreeNode* neighbor = FindNeighborAndRenderer(node, direction, owner);
        if (neighbor == nullptr || neighbor->state != QuadTreeNode::kNotDrawn)
            mask |= 1 << direction;
    }
    return mask;
}

// Queues what steps 1 and 2 decided; running it earlier would give edge masks that no longer match
// the neighbours. The matrix only translates, as patch vertices are relative to the terrain.
void TerrainRenderer::RenderStep3(Camera* camera, int layer, bool castShadows, int reflectionProbeUsage,
                                  Transform* probeAnchor, const dynamic_array<Material*>& splatMaterials,
                                  Material* baseMapMaterial)
{
    if (m_Nodes.empty())
        return;
    // Asked of the format manager once; the node renderers read the cached format.
    GetPatchMeshVertexFormat();
    Matrix4x4f matrix;
    matrix.SetTranslate(m_Position);
    RecursiveRenderMeshes(m_Nodes.back(), matrix, camera, layer, castShadows, reflectionProbeUsage, probeAnchor,
                          splatMaterials, baseMapMaterial);
}

// Compares each node's state with previousState, what step 3 last did with it, to return buffers
// no longer needed while it queues the leaves. previousState is therefore updated only after the
// comparisons.
void TerrainRenderer::RecursiveRenderMeshes(QuadTreeNode& node, const Matrix4x4f& matrix, Camera* camera, int layer,
                                            bool castShadows, int reflectionProbeUsage, Transform* probeAnchor,
                                            const dynamic_array<Material*>& splatMaterials, Material* baseMapMaterial)
{
    if (node.state == QuadTreeNode::kLeaf)
    {
        // Out-of-date patches (error +inf) are refilled every frame until they are recomputed.
        const bool refill =
            node.previousState != QuadTreeNode::kLeaf || node.error == std::numeric_limits<float>::infinity();
        if (refill)
            node.flags |= QuadTreeNode::kRefillVertices;
        // The mask can change while the node stays a leaf, when just a neighbour was split or
        // merged. Then only the indices are chosen again and the vertices are kept.
        const int mask = CalculateEdgeMask(node);
        if (mask != node.edgeMask)
        {
            node.edgeMask = mask;
            node.flags |= QuadTreeNode::kRechooseIndices;
        }
        // A near patch is queued once per splat material, so an empty list queues nothing for it.
        // A far patch is queued once with the base map material.
        if ((node.flags & QuadTreeNode::kNear) != 0)
        {
            for (Material* material : splatMaterials)
                CreateQuadTreeNodeRenderer(node, matrix, material, camera, layer, castShadows, reflectionProbeUsage,
                                           probeAnchor);
        }
        else
            CreateQuadTreeNodeRenderer(node, matrix, baseMapMaterial, camera, layer, castShadows, reflectionProbeUsage,
                                       probeAnchor);
        // The node took over from finer patches. The children are already marked undrawn, so the
        // walk below follows their previousState to find the buffers to return.
        if (node.previousState == QuadTreeNode::kSplit)
            for (int c = 0; c < 4; ++c)
                if (QuadTreeNode* child = FindChild(node, c))
                    RecursiveRemoveMeshes(*child);
        node.previousState = QuadTreeNode::kLeaf;
        return;
    }
    if (node.state == QuadTreeNode::kSplit)
    {
        // The children now cover this area, so the node's own vertex buffer can go back to the
        // pool before they are visited.
        if (node.previousState == QuadTreeNode::kLeaf)
            RemoveMesh(node);
        for (int c = 0; c < 4; ++c)
            if (QuadTreeNode* child = FindChild(node, c))
                RecursiveRenderMeshes(*child, matrix, camera, layer, castShadows, reflectionProbeUsage, probeAnchor,
                                      splatMaterials, baseMapMaterial);
        node.previousState = QuadTreeNode::kSplit;
        return;
    }
    if (node.previousState == QuadTreeNode::kLeaf)
        RemoveMesh(node);
    else if (node.previousState == QuadTreeNode::kSplit)
        for (int c = 0; c < 4; ++c)
            if (QuadTreeNode* child = FindChild(node, c))
                RecursiveRemoveMeshes(*child);
    node.previousState = QuadTreeNode::kNotDrawn;
}

// Returns the buffers of a subtree drawn by the last step 3, following previousState because the
// current states no longer show which nodes were leaves.
void TerrainRenderer::RecursiveRemoveMeshes(QuadTreeNode& node)
{
    if (node.previousState == QuadTreeNode::kLeaf)
        RemoveMesh(node);
    else if (node.previousState == QuadTreeNode::kSplit)
        for (int c = 0; c < 4; ++c)
            if (QuadTreeNode* child = FindChild(node, c))
                RecursiveRemoveMeshes(*child);
    node.previousState = QuadTreeNode::kNotDrawn;
}

// Queues one draw of the patch with one material. If no node renderer can be created the patch is
// left out for this pass, and a null material is passed on as instance ID 0.
void TerrainRenderer::CreateQuadTreeNodeRenderer(QuadTreeNode& node, const Matrix4x4f& matrix, Material* material,
                                                 Camera* camera, int layer, bool castShadows, int reflectionProbeUsage,
                                                 Transform* probeAnchor)
{
    QuadTreeNodeRenderer* renderer = QuadTreeNodeRenderer::Create();
    if (renderer == nullptr)
        return;
    // Node bounds include the terrain position, and so does the matrix; taking it off here keeps
    // it from being applied twice.
    AABB local = node.bounds;
    local.m_Center -= m_Position;
    renderer->Initialize(matrix, local, material != nullptr ? material->GetInstanceID() : 0, layer, castShadows ? 2 : 0,
                         true);
    renderer->Setup(this, &node, reflectionProbeUsage, probeAnchor);
    renderer->SetLightmapParams(m_LightmapIndex, m_LightmapST, kStaticLightmap);
    renderer->SetLightmapParams(m_DynamicLightmapIndex, m_DynamicLightmapST, kDynamicLightmap);
    renderer->AssignExternalCustomProperties(m_CustomProperties);
    // The renderer now points at a node in m_Nodes, so it has to be listed for detaching before
    // that array changes.
    TrackNodeRenderer(renderer);
    AddIntermediateRenderer(renderer, camera);
}

// Pools the vertex buffer and merely forgets the index buffer, which belongs to the table. The
// flags can be cleared because PrepareBuffers rebuilds null buffers without them.
void TerrainRenderer::RemoveMesh(QuadTreeNode& node)
{
    if (node.vertexBuffer != nullptr)
        ReclaimPatchVertexBuffer(node.vertexBuffer);
    node.vertexBuffer = nullptr;
    node.indexBuffer = nullptr;
    node.flags = uint8_t(node.flags & ~(QuadTreeNode::kRefillVertices | QuadTreeNode::kRechooseIndices));
}

// Hands the caller's reference to the free list without releasing it. The caller must drop its own
// pointer, or two patches could end up with the same buffer.
void TerrainRenderer::ReclaimPatchVertexBuffer(SharedGfxBuffer* buffer)
{
    m_FreeVertexBuffers.push_back(buffer);
}

// One interleaved stream: position at byte 0, normal at 12 and UV at 24, 32 bytes in all. Both
// texture coordinate channels read the same UV. The offsets must match those GetPatchVertexStream
// writes to.
void TerrainRenderer::BuildPatchMeshStreams(VertexChannelsInfo& channels)
{
    channels = VertexChannelsInfo();
    channels.channels[kShaderChannelVertex] = {0, 0, kChannelFormatFloat, 3};
    channels.channels[kShaderChannelNormal] = {0, 12, kChannelFormatFloat, 3};
    channels.channels[kShaderChannelTexCoord0] = {0, 24, kChannelFormatFloat, 2};
    channels.channels[kShaderChannelTexCoord1] = {0, 24, kChannelFormatFloat, 2};
}

// Fetched on first use and kept until UnloadFromGfxDevice clears it.
MeshVertexFormat* TerrainRenderer::GetPatchMeshVertexFormat()
{
    if (m_VertexFormat == nullptr)
    {
        VertexChannelsInfo channels;
        BuildPatchMeshStreams(channels);
        m_VertexFormat = GetMeshVertexFormatManager().GetMeshVertexFormat(channels);
    }
    return m_VertexFormat;
}

// Hands over a vertex buffer filled for the patch, or null if none could be made. The caller holds
// it until it gives it back through ReclaimPatchVertexBuffer.
void TerrainRenderer::GetPatchVertexStream(int x, int y, int level, SharedGfxBuffer** out)
{
    *out = nullptr;
    GfxDevice& device = GetGfxDevice();
    SharedGfxBuffer* buffer = nullptr;
    if (!m_FreeVertexBuffers.empty())
    {
        // Takes the buffer that has waited longest. Queued draws may still refer to its contents,
        // so it is unshared before it is written.
        buffer = m_FreeVertexBuffers.front();
        m_FreeVertexBuffers.erase(m_FreeVertexBuffers.begin());
        buffer = buffer->Unshare(device);
    }
    else
    {
        GfxBuffer* created = device.CreateVertexBuffer();
        buffer = TAVLO_NEW(SharedGfxBuffer, kMemTerrain)(kMemTerrain, created);
    }
    if (buffer == nullptr)
        return;
    const Heightmap* heightmap = GetHeightmap();
    const size_t bytes = size_t(kVertexStride) * kPatchVertexCount;
    uint8_t* block = static_cast<uint8_t*>(TAVLO_MALLOC_ALIGNED(kMemTempAlloc, bytes, 32));
    if (block == nullptr)
    {
        // Without scratch memory the buffer returns to the pool and the output stays null, so the
        // node asks again at its next PrepareBuffers.
        ReclaimPatchVertexBuffer(buffer);
        return;
    }
    // With no heightmap nothing fills the block, and these zeros are what gets uploaded.
    memset(block, 0, bytes);
    if (heightmap != nullptr)
        heightmap->FillPatchVertices(StridedOut<Vector3f>{block, kVertexStride},
                                     StridedOut<Vector3f>{block + 12, kVertexStride},
                                     StridedOut<Vector2f>{block + 24, kVertexStride}, x, y, level, this);
    if (buffer->GetGfxBuffer() != nullptr)
        device.UpdateBuffer(buffer->GetGfxBuffer(), 1, 0, bytes, block, 0);
    TAVLO_FREE(kMemTempAlloc, block);
    *out = buffer;
}

// Builds the index buffer for a mask on first request and shares it among the patches with that
// mask. The table owns it, so callers must not release it. At most 16 exist per renderer.
SharedGfxBuffer* TerrainRenderer::GetPatchIndexBuffer(int edgeMask)
{
    const int mask = edgeMask & 15;
    if (m_IndexBuffers[mask] != nullptr)
        return m_IndexBuffers[mask];
    unsigned int count = 0;
    const uint16_t* strip = TerrainIndexGenerator::GetOptimizedIndexStrip(mask, count);
    if (strip == nullptr)
        return nullptr;
    TempIndices16 triangles;
    // The strip is expanded to a triangle list: 5 strip indices describe 3 triangles, up to 9 list
    // indices. The count stored below is that of the list, not of the strip.
    Destripify(strip, count, triangles);
    GfxDevice& device = GetGfxDevice();
    SharedGfxBuffer* buffer = TAVLO_NEW(SharedGfxBuffer, kMemTerrain)(kMemTerrain, device.CreateIndexBuffer());
    if (buffer->GetGfxBuffer() != nullptr)
        device.UpdateBuffer(buffer->GetGfxBuffer(), 0, 0, triangles.size() * sizeof(uint16_t), triangles.data(), 0);
    m_IndexBuffers[mask] = buffer;
    m_IndexCounts[mask] = uint32_t(triangles.size());
    return buffer;
}

// Starts over after the heightmap changed. Buffers are returned while the old nodes still exist,
// then the level count is read again, and only then can RebuildNodes accept the new grid.
void TerrainRenderer::ReloadAll()
{
    CleanupMeshes();
    const Heightmap* heightmap = GetHeightmap();
    m_Levels = heightmap != nullptr && heightmap->IsConsistent() ? heightmap->GetLevels() : 0;
    RebuildNodes();
}

// Takes new height errors without rebuilding the tree. The patches are flagged for a refill, while
// the new errors affect the choice of detail from the next step 1 on.
void TerrainRenderer::ReloadPrecomputedError()
{
    const Heightmap* heightmap = GetHeightmap();
    if (heightmap == nullptr)
        return;
    for (QuadTreeNode& node : m_Nodes)
    {
        node.error = heightmap->GetMaximumHeightError(node.x, node.y, node.level);
        node.flags |= QuadTreeNode::kRefillVertices;
    }
}

// Applies the same move by the terrain position as RebuildNodes; without it, distances would be
// measured to a terrain at the origin. Vertices are not refilled.
void TerrainRenderer::ReloadBounds()
{
    const Heightmap* heightmap = GetHeightmap();
    if (heightmap == nullptr)
        return;
    for (QuadTreeNode& node : m_Nodes)
    {
        node.bounds = heightmap->CalculateBounds(node.x, node.y, node.level);
        node.bounds.m_Center += m_Position;
    }
}

// Drops the device buffers but keeps the tree and its states, so drawing can resume by filling new
// ones.
void TerrainRenderer::UnloadFromGfxDevice()
{
    for (QuadTreeNode& node : m_Nodes)
    {
        RemoveMesh(node);
        // Set after RemoveMesh, which clears these same flags.
        node.flags |= QuadTreeNode::kRefillVertices | QuadTreeNode::kRechooseIndices;
    }
    // Comes after the loop, so that the vertex buffers the nodes just gave up are released too.
    ReleaseSharedBuffers();
    m_VertexFormat = nullptr;
}

// Returns the buffers of the patches last drawn and resets both states, so the next step 3 treats
// its leaves as new and refills them.
void TerrainRenderer::CleanupMeshes()
{
    for (QuadTreeNode& node : m_Nodes)
    {
        if (node.previousState == QuadTreeNode::kLeaf)
            RemoveMesh(node);
        node.state = QuadTreeNode::kNotDrawn;
        node.previousState = QuadTreeNode::kNotDrawn;
    }
}

// Gives null when the object cannot be produced, which callers have to check.
Mesh* CreateHiddenTerrainMesh()
{
    Mesh* mesh = static_cast<Mesh*>(Object::Produce(TypeOf<Mesh>(), 0, kMemBaseObject, kCreateObjectDefault));
    if (mesh == nullptr)
        return nullptr;
    mesh->Reset();
    mesh->AwakeFromLoad(AwakeFromLoadMode(4));
    mesh->SetHideFlags(61);
    return mesh;
}

// Builds a standalone mesh for one patch. The attributes are filled into separate packed arrays,
// so each stride is just the element size, unlike the interleaved block of GetPatchVertexStream.
Mesh* GetMeshForPatch(int x, int y, int level, const Heightmap& heightmap, const TerrainRenderer* renderer)
{
    Mesh* mesh = CreateHiddenTerrainMesh();
    if (mesh == nullptr)
        return nullptr;
    Vector3f positions[TerrainRenderer::kPatchVertexCount];
    Vector3f normals[TerrainRenderer::kPatchVertexCount];
    Vector2f uvs[TerrainRenderer::kPatchVertexCount];
    heightmap.FillPatchVertices(StridedOut<Vector3f>{reinterpret_cast<uint8_t*>(positions), int(sizeof(Vector3f))},
                                StridedOut<Vector3f>{reinterpret_cast<uint8_t*>(normals), int(sizeof(Vector3f))},
                                StridedOut<Vector2f>{reinterpret_cast<uint8_t*>(uvs), int(sizeof(Vector2f))}, x, y,
                                level, renderer);
    mesh->SetVertices(positions, TerrainRenderer::kPatchVertexCount);
    mesh->SetNormals(normals, TerrainRenderer::kPatchVertexCount);
    mesh->SetUv(0, uvs, TerrainRenderer::kPatchVertexCount);
    unsigned int count = 0;
    // Mask 15 is the case with no coarser neighbour. It suits meshes that are all made at one
    // level, as CreateMeshPatches does. Without a strip the mesh is still returned, but gets no
    // indices here.
    if (const uint16_t* strip = TerrainIndexGenerator::GetOptimizedIndexStrip(15, count))
        mesh->SetIndicesComplex(strip, count, 0, kPrimitiveTriangleStrip, kIndices16Bit | kIndicesWholeRange);
    mesh->RecalculateBounds();
    return mesh;
}

// Makes a mesh for each level 0 patch, whatever the camera sees. Entries are stored by rows: with
// m_Levels 2 there are 16, and patch (1, 2) is at 2 * 4 + 1 = 9. An entry stays null if its mesh
// could not be made. The old entries of out are dropped, not destroyed.
void TerrainRenderer::CreateMeshPatches(dynamic_array<Mesh*>& out)
{
    out.clear();
    const Heightmap* heightmap = GetHeightmap();
    if (heightmap == nullptr || !heightmap->IsConsistent())
        return;
    const int n = 1 << m_Levels;
    out.resize_initialized(size_t(n) * size_t(n), nullptr);
    const TerrainData* data = GetTerrainData();
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x)
        {
            Mesh* mesh = GetMeshForPatch(x, y, 0, *heightmap, this);
            if (mesh != nullptr)
            {
                char name[256];
                // The data cannot be null here, since the heightmap was obtained through it. Names
                // longer than 255 characters are cut.
                snprintf(name, sizeof(name), "%s[%i][%i]", data->GetName(), x, y);
                mesh->SetName(name);
            }
            out[size_t(y) * size_t(n) + size_t(x)] = mesh;
        }
}

// Copies the level 0 patches that touch the given bounds. Having no usable heightmap or strip
// counts as success with an empty list; false means an allocation failed. The caller receives a
// reference to each entry and has to release it.
bool TerrainRenderer::CreateSharedMeshDataPatches(dynamic_array<SharedMeshData*>& out, const AABB& bounds)
{
    out.clear();
    const Heightmap* heightmap = GetHeightmap();
    unsigned int stripCount = 0;
    const uint16_t* strip = TerrainIndexGenerator::GetOptimizedIndexStrip(15, stripCount);
    if (heightmap == nullptr || !heightmap->IsConsistent() || strip == nullptr)
        return true;
    const int n = 1 << m_Levels;
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x)
        {
            AABB box = heightmap->CalculateBounds(x, y, 0);
            // The bounds passed in are compared in world space, so the patch's box is moved there
            // first. Patches outside are skipped, which means a position in out does not tell the
            // patch's coordinates.
            box.m_Center += m_Position;
            if (!IntersectAABBAABB(box, bounds))
                continue;
            SharedMeshData* data = TAVLO_NEW(SharedMeshData, kMemTerrain)(kMemTerrain);
            VertexData& vertices = data->m_VertexData;
            // Only positions are stored; normals and UVs are left out.
            vertices.Resize(kPatchVertexCount, 1u << kShaderChannelVertex, 0, VertexLayouts::kVertexStreamsDefault,
                            VertexLayouts::kVertexChannelsDefault);
            uint8_t* positions = vertices.GetChannelDataPtr(kShaderChannelVertex);
            data->m_IndexBuffer.resize_uninitialized(size_t(stripCount) * sizeof(uint16_t));
            if (positions == nullptr || data->m_IndexBuffer.size() != size_t(stripCount) * sizeof(uint16_t))
            {
                ErrorString("Terrain patch geometry could not be allocated");
                // This record is not in the list yet, so it is released on its own before the
                // finished ones. The caller gets all patches or none.
                data->Release();
                for (SharedMeshData* made : out)
                    made->Release();
                out.clear();
                return false;
            }
            heightmap->FillPatchVertices(
                StridedOut<Vector3f>{positions, int(vertices.GetChannelStride(kShaderChannelVertex))}, x, y, 0);
            memcpy(data->m_IndexBuffer.data(), strip, size_t(stripCount) * sizeof(uint16_t));
            // A new record starts with one empty sub-mesh: it becomes the patch's.
            data->m_SubMeshes.resize_initialized(1, SubMesh());
            SubMesh& subMesh = data->m_SubMeshes[0];
            // The single sub-mesh spans the whole index buffer, kept as a strip, unlike the
            // triangle lists made for drawing.
            subMesh.firstByte = 0;
            subMesh.indexCount = stripCount;
            subMesh.topology = kPrimitiveTriangleStrip;
            subMesh.firstVertex = 0;
            subMesh.vertexCount = kPatchVertexCount;
            subMesh.localAABB = box;
            out.push_back(data);
        }
    return true;
}
