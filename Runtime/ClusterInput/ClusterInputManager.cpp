/*
 * Keeps two lists of entries, the declared ones that are stored with the project and the ones
 * added at run time, and treats them as one set of names. Lookups, updates and state transfer all
 * go through the declared list first and the added list second. That order is also the only thing
 * that ties a state in the cluster message to its entry, so both nodes must hold the same entries
 * in the same order.
 */
#include "Runtime/ClusterInput/ClusterInputManager.h"

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Objects/ClassRegistration.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Objects/ObjectSerialize.h"
#include "Runtime/Objects/Type.h"
#include "Runtime/Persistence/Transfer/StreamedBinaryRead.h"
#include "Runtime/Persistence/Transfer/StreamedBinaryWrite.h"

TAVLO_IMPLEMENT_CLASS(ClusterInputManager, "ClusterInputManager", "", 236, kClassNone);
TAVLO_IMPLEMENT_OBJECT_SERIALIZE(ClusterInputManager)

template<class TransferFunction>
void ClusterInputManager::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    // Only the declared list is stored; added entries have to be added again in the next run.
    transfer.Transfer(m_Inputs, "m_Inputs");
}

// Writes neither a count nor names, just 33 bytes per entry, so two declared entries and one added
// entry make 99 bytes.
void ClusterInputManager::VirtualTransferState(StreamedBinaryWrite<false>& transfer)
{
    for (ClusterInput& input : m_Inputs)
        input.TransferState(transfer);
    for (ClusterInput& input : m_AddedInputs)
        input.TransferState(transfer);
}

// Stops at the first entry that finds too few bytes. With two entries and 40 bytes, the first
// takes 33 and keeps its new values, while the second sees 7 left and stays as it was.
bool ClusterInputManager::ReadState(StreamedBinaryRead<false>& transfer)
{
    for (ClusterInput& input : m_Inputs)
        if (!input.TransferState(transfer))
            return false;
    for (ClusterInput& input : m_AddedInputs)
        if (!input.TransferState(transfer))
            return false;
    return true;
}

// Compares whole names in list order, so the first of two equal names wins. The pointer holds only
// until the vector is changed.
ClusterInput* ClusterInputManager::GetInputFromArray(const core::string& name, std::vector<ClusterInput>& inputs)
{
    for (ClusterInput& input : inputs)
        if (input.m_Name == name)
            return &input;
    return nullptr;
}

ClusterInput* ClusterInputManager::GetInput(const core::string& name)
{
    if (ClusterInput* declared = GetInputFromArray(name, m_Inputs))
        return declared;
    return GetInputFromArray(name, m_AddedInputs);
}

bool ClusterInputManager::AddInput(const core::string& name, const core::string& deviceName,
                                   const core::string& serverUrl, int index, int type)
{
    // Both lists are searched before adding, since a second entry under a taken name could not be
    // reached through GetInput.
    if (GetInputFromArray(name, m_Inputs) != nullptr)
    {
        printf_console("Cluster Input : Cannot add input %s. It existed in serialized Cluster Input. Check Project "
                       "Settings > Cluster Input.\n",
                       name.c_str());
        return false;
    }
    if (GetInputFromArray(name, m_AddedInputs) != nullptr)
    {
        printf_console("Cluster Input : Cannot add input %s. It was added before. Use EditInput if you like to edit "
                       "added input.\n",
                       name.c_str());
        return false;
    }
    // May reallocate the vector, after which pointers from earlier GetInput calls to added entries
    // are invalid. The type is cast without a range check; a number outside the enum reads no
    // device in Update.
    m_AddedInputs.emplace_back(name, deviceName, serverUrl, index, ClusterInputType(type));
    return true;
}

bool ClusterInputManager::EditInput(const core::string& name, const core::string& deviceName,
                                    const core::string& serverUrl, int index, int type)
{
    if (GetInputFromArray(name, m_Inputs) != nullptr)
    {
        printf_console("Cluster Input : Cannot Edit input %s. It existed in serialized Cluster Input. Edit at Project "
                       "Settings > Cluster Input.\n",
                       name.c_str());
        return false;
    }
    ClusterInput* added = GetInputFromArray(name, m_AddedInputs);
    if (added == nullptr)
    {
        printf_console("Cluster Input : Cannot find input %s. Use AddInput if you like to add a new input entry.\n",
                       name.c_str());
        return false;
    }
    // Name, current values and device key stay as they are. The new index and type count from the
    // next Update.
    added->m_DeviceName = deviceName;
    added->m_ServerUrl = serverUrl;
    added->m_Index = index;
    added->m_Type = ClusterInputType(type);
    return true;
}

// When two entries share a device key, the first one reached that has a server address makes the
// device, so declared entries come before added ones here too.
void ClusterInputManager::Update()
{
    for (ClusterInput& input : m_Inputs)
        input.Update();
    for (ClusterInput& input : m_AddedInputs)
        input.Update();
}

bool ClusterInputManager::CheckConnectionToServer(const core::string& name)
{
    const ClusterInput* input = GetInput(name);
    return input != nullptr && input->ConnectedToServer();
}

ClusterInputManager& GetClusterInputManager()
{
    return static_cast<ClusterInputManager&>(GetManagerFromContext(ManagerContext::kClusterInputManager));
}

// For callers that can run without a manager and test for null, as the bindings and the module's
// Update do.
ClusterInputManager* GetClusterInputManagerPtr()
{
    return static_cast<ClusterInputManager*>(GetManagerPtrFromContext(ManagerContext::kClusterInputManager));
}
