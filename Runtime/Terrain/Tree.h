#pragma once
// Tree (persistent class 193): the component of a tree prefab or a placed tree object. Before one of
// its game object's renderers is drawn it fills that renderer's shader properties with the wind:
// the full tree wind from its wind asset (computed once a frame for a whole LOD group, the other
// levels copying it), or, without an asset, a "_Wind" vector from the wind zones. Main thread only.
#include "Runtime/Objects/Component.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Wind/SpeedTreeWind.h"

class MonoBehaviour;

class Tree : public Tavlo::Component
{
    TAVLO_DECLARE_OBJECT(Tree, Tavlo::Component)
    TAVLO_DECLARE_OBJECT_SERIALIZE()
public:
    Tree(MemLabelIdentifier label, ObjectCreationMode mode) : Tavlo::Component(label, mode) {}
    ~Tree() override { ThreadedCleanup(); }

    static void InitializeClass();
    static void CleanupClass() {}

    // Asks renderers for the will-render-object message.
    uint32_t CalculateSupportedMessages() override { return 16; }
    // Clears the mesh renderer's wind and gives the local wind back.
    void WillDestroyComponent() override;

    void OnWillRenderObject();
    // True when the filled "_WindEnabled" is 1.
    bool ComputeSpeedTreeWindProperties(SpeedTreeWindAsset& asset);

    PPtr<SpeedTreeWindAsset> GetSpeedTreeWindAsset() const { return m_SpeedTreeWindAsset; }
    void SetSpeedTreeWindAsset(PPtr<SpeedTreeWindAsset> asset) { m_SpeedTreeWindAsset = asset; }
    void SetTreeData(PPtr<MonoBehaviour>) {}
    PPtr<MonoBehaviour> GetTreeData() const { return PPtr<MonoBehaviour>(); }

    float GetLastWindTime() const { return m_LastWindTime; }
    const SpeedTreeWindTimes& GetWindTimes() const { return m_WindTimes; }
    SpeedTreeLocalWind* GetLocalWind() const { return m_LocalWind; }

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        Super::Transfer(transfer);
        transfer.Transfer(m_SpeedTreeWindAsset, "m_SpeedTreeWindAsset");
    }

protected:
    void ThreadedCleanup() {}

private:
    PPtr<SpeedTreeWindAsset> m_SpeedTreeWindAsset;
    float m_LastWindTime = -1.0F; // -1 forces the next computation
    SpeedTreeLocalWind* m_LocalWind = nullptr;
    SpeedTreeWindTimes m_WindTimes;
};
