// The cluster state message as a slave takes it over: random words, input state, time state and
// the states of a declared and an added cluster-input entry. A
// message that parses is applied whole; one that does not leaves the node's state byte for byte as
// it was, which the harness checks by writing the state again.
#include <cstdlib>

#include "Runtime/ClusterInput/ClusterInputManager.h"
#include "Runtime/ClusterRenderer/ClusterTransfer.h"
#include "Runtime/Input/InputManager.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Objects/ObjectSerialize.h"
#include "Runtime/Player/TimeManager.h"
#include "Tests/Fuzz/FuzzSupport.h"
#include "Tests/Support/ProducedManager.h"

namespace
{
struct Node
{
    Node()
        : input(ProduceManagerInSlot<InputManager>(ManagerContext::kInputManager)),
          time(ProduceManagerInSlot<TimeManager>(ManagerContext::kTimeManager)),
          clusterInput(ProduceManagerInSlot<ClusterInputManager>(ManagerContext::kClusterInputManager))
    {
        clusterInput->m_Inputs.emplace_back("Wand", "Wand", "", 3, kClusterInputAxis);
        clusterInput->AddInput("Shared", "", "", 0, kClusterInputCustom);
    }
    ~Node()
    {
        SetManagerPtrInContext(ManagerContext::kInputManager, nullptr);
        SetManagerPtrInContext(ManagerContext::kTimeManager, nullptr);
        SetManagerPtrInContext(ManagerContext::kClusterInputManager, nullptr);
        DestroySingleObject(input);
        DestroySingleObject(time);
        DestroySingleObject(clusterInput);
    }
    InputManager* input;
    TimeManager* time;
    ClusterInputManager* clusterInput;
};

fuzz::Bytes Message()
{
    dynamic_array<uint8_t> message;
    ClusterTransfer().TransferToBuffer(message);
    return fuzz::Bytes(message.begin(), message.end());
}

void WriteSeeds(const std::string& folder)
{
    fuzz::StartRuntime();
    Node node;
    fuzz::WriteSeed(folder, "default", Message());
    node.input->SetKeyState(13, true);
    node.input->SetJoystickPosition(3, 5, 0.5f);
    node.time->ResetTime(true);
    node.time->Update();
    node.clusterInput->GetInput("Shared")->SetAxis(4.0f);
    node.clusterInput->GetInput("Wand")->SetButton(true);
    fuzz::Bytes pressed = Message();
    fuzz::WriteSeed(folder, "pressed", pressed);
    pressed.resize(pressed.size() - 1);
    fuzz::WriteSeed(folder, "cut", pressed);
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    fuzz::HandleSeedWriting(*argc, *argv, &WriteSeeds);
    fuzz::StartRuntime();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Node node;
    const fuzz::Bytes before = Message();
    dynamic_array<uint8_t> received;
    received.assign(data, data + size);
    if (!ClusterTransfer().TransferFromBuffer(received) && Message() != before)
        abort();
    node.input->ProcessInput(0.1f);
    node.input->GetAxis("Horizontal");
    node.time->Update();
    return 0;
}
