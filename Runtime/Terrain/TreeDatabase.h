#pragma once
// The trees of a TerrainData: the stored tree prototypes (a prefab and a bend factor each), the
// placed tree instances, and one runtime prototype per stored one (the analysis of its prefab: a
// single mesh or a LOD group, bounds, scale and hidden copies of its materials). No tree is drawn
// yet. Its fields are stored inside the detail database's record. Main thread.
#include <vector>

#include "Runtime/Core/Math/AABB.h"
#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/Core/Math/Vector2.h"

#include "Runtime/Core/Math/Color.h"
#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Persistence/Transfer/TransferFlags.h"
#include "Runtime/Shaders/Material.h"

struct TreeInstance
{
    Vector3f position = Vector3f(0.0F, 0.0F, 0.0F); // normalised terrain coordinates
    float widthScale = 0.0F;
    float heightScale = 0.0F;
    float rotation = 0.0F; // radians about the up axis
    ColorRGBA32 color;
    ColorRGBA32 lightmapColor;
    int index = 0;             // the tree prototype
    float sortDistance = 0.0F; // the tree renderer's scratch; not stored

    static const char* GetTypeString() { return "TreeInstance"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(position, "position", TransferMetaFlags(1 << 21));
        transfer.Transfer(widthScale, "widthScale");
        transfer.Transfer(heightScale, "heightScale");
        transfer.Transfer(rotation, "rotation");
        transfer.Transfer(color, "color");
        transfer.Transfer(lightmapColor, "lightmapColor");
        transfer.Transfer(index, "index");
    }
};

struct TreePrototype
{
    PPtr<GameObject> prefab;
    float bendFactor = 1.0F;

    static const char* GetTypeString() { return "TreePrototype"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(prefab, "prefab");
        transfer.Transfer(bendFactor, "bendFactor");
    }
};

class BillboardRenderer;
class LODGroup;
class Material;
class Mesh;
class TerrainData;

class TreeDatabase
{
public:
    enum TreeKind
    {
        kTreeKindNone = 0,
        kTreeKindMesh = 1,
        kTreeKindLOD = 2
    };

    // The analysis of one stored prototype's prefab. Owns its material copies (MainThreadCleanup).
    struct Prototype
    {
        PPtr<GameObject> prefab;
        int kind = kTreeKindNone;
        PPtr<LODGroup> lodGroup;
        PPtr<BillboardRenderer> billboardRenderer;
        PPtr<Mesh> mesh;
        AABB bounds = AABB(Vector3f(0.0F, 0.0F, 0.0F), Vector3f(0.0F, 0.0F, 0.0F)); // already scaled
        Vector3f scale = Vector3f(1.0F, 1.0F, 1.0F);
        std::vector<float> inverseAlphaCutoff;
        std::vector<PPtr<Material>> materials; // hidden copies, by identifier (an unload of
        // every object may take them first)
        std::vector<ColorRGBAf> materialColors;
        std::vector<PPtr<Material>> imposterMaterials;
        float treeHeight = 1.0F;
        float treeVisibleHeight = 1.0F;
        float treeWidth = 1.0F;
        float treeAspectRatio = 1.0F;
        float bendFactor = 0.0F;

        // Analyses the prefab; a prefab that cannot be a tree is warned of and leaves kind none.
        void Set(const PPtr<GameObject>& prefab, float bendFactor, bool ignorePrefabScale);
        // False when the material's shader names no "BillboardShader"; true for an index out of range.
        bool SetMaterial(int index, Material* material);
        void GetTreeInstanceMatrix(Matrix4x4f& out, const Vector3f& position, const TreeInstance& instance) const;
        void GetTreeInstanceMatrixNoRotation(Matrix4x4f& out, const Vector3f& position,
                                             const TreeInstance& instance) const;
        // Destroys the imposter copies, then the render copies.
        void MainThreadCleanup();
    };

    explicit TreeDatabase(TerrainData* owner) : m_Owner(owner) {}
    TreeDatabase(const TreeDatabase&) = delete;
    TreeDatabase& operator=(const TreeDatabase&) = delete;
    ~TreeDatabase();

    // Discards the runtime prototypes and analyses every stored one again, then tells the users
    // kFlushAllRenderers.
    void RefreshPrototypes();
    // Positions clamped into 0 ... 1; instances of a prototype that does not exist removed, one error
    // per such index. Tells nobody.
    void ValidateTrees();
    void UpdateTreeInstances();
    // Every tree put on the heightmap's surface.
    void RecalculateTreePositions();
    bool AddTree(const TreeInstance& instance);
    // position and radius normalised across the terrain; prototype -1 for any. Returns the removed.
    int RemoveTrees(const Vector2f& position, float radius, int prototype);
    void SetTree(int index, const TreeInstance& instance);
    void SetTreePrototypes(const std::vector<TreePrototype>& prototypes);
    void RemoveTreePrototype(int index);
    bool NeedUpgradeScaledPrototypes() const;
    void SetIgnorePrefabScale(bool value) { m_IgnorePrefabScale = value; }
    bool GetIgnorePrefabScale() const { return m_IgnorePrefabScale; }
    const std::vector<Prototype>& GetPrototypes() const { return m_Prototypes; }
    TerrainData* GetOwner() const { return m_Owner; }
    void MainThreadCleanup();

    const std::vector<TreeInstance>& GetInstances() const { return m_TreeInstances; }
    std::vector<TreeInstance>& GetInstances() { return m_TreeInstances; }
    const std::vector<TreePrototype>& GetTreePrototypes() const { return m_TreePrototypes; }
    std::vector<TreePrototype>& GetTreePrototypes() { return m_TreePrototypes; }

    // The two stored fields, transferred by the detail database inside its own record.
    template<class TransferFunction>
    void TransferStoredFields(TransferFunction& transfer)
    {
        transfer.Transfer(m_TreeInstances, "m_TreeInstances");
        transfer.Transfer(m_TreePrototypes, "m_TreePrototypes");
    }

private:
    int GetOwnerID() const;
    void PlaceOnSurface(TreeInstance& instance) const;
    void DiscardPrototypes();

    TerrainData* m_Owner;
    std::vector<TreePrototype> m_TreePrototypes;
    std::vector<TreeInstance> m_TreeInstances;
    std::vector<Prototype> m_Prototypes;
    bool m_IgnorePrefabScale = false;
};
