// The ClusterRenderer module: with "-server" or "-client" on the command line the player becomes a
// cluster master or slave, and the Initialization slot SynchronizeState exchanges the frame's shared
// state. Without those options the module stays inert. Main thread.
#include "Runtime/ClusterRenderer/ClusterNode.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Memory/MemoryMacros.h"
#include "Runtime/Core/Modules/Interfaces/IClusterRenderer.h"
#include "Runtime/Core/Modules/ModuleInterfaces.h"
#include "Runtime/Core/Modules/ModuleRegistration.h"
#include "Runtime/Core/Utilities/Argv.h"
#include "Runtime/Mono/InternalCallRegistration.h"
#include "Runtime/Objects/GlobalCallbacks.h"
#include "Runtime/Player/PlayerLoopCallbacks.h"
#include "Runtime/Player/PlayerPause.h"

namespace
{
class ClusterRendererModule : public IClusterRenderer
{
public:
    ~ClusterRendererModule() override { ShutdownCluster(); }

    void InitCluster() override
    {
        if (HasARGV("server"))
            m_Node = ProcessServerArgs(GetValuesForARGV("server"));
        else if (HasARGV("client"))
            m_Node = ProcessClientArgs(GetValuesForARGV("client"));
        else
            return;
        printf_console("Cluster Renderer Log : ARG list\n");
        PrintARGV();
        SetPlayerSettingsRunInBackground(true);
    }
    void SynchronizeCluster() override
    {
        if (m_Node != nullptr)
            m_Node->Sync();
    }
    bool IsMasterOfCluster() override { return m_Node == nullptr || m_Node->IsMaster(); }
    bool IsDisconnected() override { return m_Node == nullptr || m_Node->IsDisconnected(); }
    void ShutdownCluster() override
    {
        if (m_Node != nullptr)
            TAVLO_DELETE(m_Node, kMemClusterRenderer);
        m_Node = nullptr;
    }
    int GetNodeIndex() override { return m_Node != nullptr ? m_Node->GetNodeIndex() : -1; }
    void SetNodeIndex(int index) override
    {
        if (m_Node != nullptr)
            m_Node->SetNodeIndex(index);
    }

private:
    ClusterNode* m_Node = nullptr;
};

void SynchronizeClusterState()
{
    if (IClusterRenderer* cluster = GetIClusterRenderer())
        cluster->SynchronizeCluster();
}

void InitClusterRenderer()
{
    gPlayerLoopCallbacks.InitializationSynchronizeState = &SynchronizeClusterState;
    if (GetIClusterRenderer() != nullptr)
        return;
    IClusterRenderer* module = TAVLO_NEW(ClusterRendererModule, kMemClusterRenderer);
    SetIClusterRenderer(module);
    module->InitCluster();
}

void CleanupClusterRenderer()
{
    if (IClusterRenderer* cluster = GetIClusterRenderer())
        cluster->ShutdownCluster();
}

bool ClusterNetwork_Get_Custom_PropIsMasterOfCluster()
{
    IClusterRenderer* cluster = GetIClusterRenderer();
    return cluster != nullptr && cluster->IsMasterOfCluster();
}
bool ClusterNetwork_Get_Custom_PropIsDisconnected()
{
    IClusterRenderer* cluster = GetIClusterRenderer();
    return cluster == nullptr || cluster->IsDisconnected();
}
int ClusterNetwork_Get_Custom_PropNodeIndex()
{
    IClusterRenderer* cluster = GetIClusterRenderer();
    return cluster != nullptr ? cluster->GetNodeIndex() : -1;
}
void ClusterNetwork_Set_Custom_PropNodeIndex(int index)
{
    if (IClusterRenderer* cluster = GetIClusterRenderer())
        cluster->SetNodeIndex(index);
}
} // namespace

void ExportClusterRendererBindings()
{
    scripting_add_internal_call("TavloEngine.ClusterNetwork::get_isMasterOfCluster",
                                reinterpret_cast<const void*>(&ClusterNetwork_Get_Custom_PropIsMasterOfCluster));
    scripting_add_internal_call("TavloEngine.ClusterNetwork::get_isDisconnected",
                                reinterpret_cast<const void*>(&ClusterNetwork_Get_Custom_PropIsDisconnected));
    scripting_add_internal_call("TavloEngine.ClusterNetwork::get_nodeIndex",
                                reinterpret_cast<const void*>(&ClusterNetwork_Get_Custom_PropNodeIndex));
    scripting_add_internal_call("TavloEngine.ClusterNetwork::set_nodeIndex",
                                reinterpret_cast<const void*>(&ClusterNetwork_Set_Custom_PropNodeIndex));
}

void RegisterModuleICalls_ClusterRenderer()
{
    ExportClusterRendererBindings();
}

void InitializeModule_ClusterRenderer()
{
    GlobalCallbacks& callbacks = GlobalCallbacks::Get();
    if (!callbacks.initializedEngineGraphics.IsRegistered(&InitClusterRenderer))
        callbacks.initializedEngineGraphics.Register(&InitClusterRenderer);
    if (!callbacks.playerQuit.IsRegistered(&CleanupClusterRenderer))
        callbacks.playerQuit.Register(&CleanupClusterRenderer);
}

void CleanupModule_ClusterRenderer()
{
    GlobalCallbacks& callbacks = GlobalCallbacks::Get();
    callbacks.initializedEngineGraphics.Unregister(&InitClusterRenderer);
    callbacks.playerQuit.Unregister(&CleanupClusterRenderer);
    if (gPlayerLoopCallbacks.InitializationSynchronizeState == &SynchronizeClusterState)
        gPlayerLoopCallbacks.InitializationSynchronizeState = nullptr;
    if (IClusterRenderer* cluster = GetIClusterRenderer())
    {
        SetIClusterRenderer(nullptr);
        TAVLO_DELETE(cluster, kMemClusterRenderer);
    }
}

void RegisterModule_ClusterRenderer()
{
    RegisterModuleEntryPoints(&RegisterModuleICalls_ClusterRenderer, &InitializeModule_ClusterRenderer,
                              &CleanupModule_ClusterRenderer);
}
