#pragma once
// The trees of a TerrainData: the stored tree prototypes (a prefab and a bend factor each) and the
// placed tree instances. Loaded and kept as stored; no tree is drawn yet. Its fields are stored
// inside the detail database's record. Main thread.
#include <vector>

#include "Runtime/Core/Math/Color.h"
#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Persistence/Transfer/TransferFlags.h"

struct TreeInstance
{
    Vector3f position = Vector3f(0.0F, 0.0F, 0.0F); // normalised terrain coordinates
    float widthScale = 0.0F;
    float heightScale = 0.0F;
    float rotation = 0.0F; // radians about the up axis
    ColorRGBA32 color;
    ColorRGBA32 lightmapColor;
    int index = 0; // the tree prototype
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

class TreeDatabase
{
public:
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
    std::vector<TreePrototype> m_TreePrototypes;
    std::vector<TreeInstance> m_TreeInstances;
};
