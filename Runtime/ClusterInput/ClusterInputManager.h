#pragma once
// ClusterInputManager (persistent class 236, manager slot 18): the cluster-input entries the project
// declares, and those scripts add at run time (never stored). Main thread.
#include <vector>

#include "Runtime/ClusterInput/ClusterInput.h"
#include "Runtime/Objects/GameManager.h"

class ClusterInputManager : public GlobalGameManager
{
    TAVLO_DECLARE_OBJECT(ClusterInputManager, GlobalGameManager)
    TAVLO_DECLARE_OBJECT_SERIALIZE()
public:
    ClusterInputManager(MemLabelIdentifier label, ObjectCreationMode mode) : GlobalGameManager(label, mode) {}
    ~ClusterInputManager() override {}

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
    void VirtualTransferState(StreamedBinaryWrite<false>& transfer) override;
    // Reads one state for each entry this node has; false when the bytes ran out first.
    bool ReadState(StreamedBinaryRead<false>& transfer);
    void VirtualTransferState(StreamedBinaryRead<false>& transfer) override { ReadState(transfer); }
    // The bytes ReadState takes: one state for each declared and added entry.
    size_t GetStateSize() const { return (m_Inputs.size() + m_AddedInputs.size()) * kClusterInputStateSize; }

    bool AddInput(const core::string& name, const core::string& deviceName, const core::string& serverUrl, int index,
                  int type);
    bool EditInput(const core::string& name, const core::string& deviceName, const core::string& serverUrl, int index,
                   int type);
    ClusterInput* GetInput(const core::string& name);
    static ClusterInput* GetInputFromArray(const core::string& name, std::vector<ClusterInput>& inputs);
    void Update();
    bool CheckConnectionToServer(const core::string& name);

    std::vector<ClusterInput> m_Inputs;
    std::vector<ClusterInput> m_AddedInputs;
};

ClusterInputManager& GetClusterInputManager();
ClusterInputManager* GetClusterInputManagerPtr();
