/*
 * Keeps the mesh reference of a game object's mesh renderer in step with the one stored here, and
 * announces it with a message. Loading and an added component both go through
 * AssignMeshToRenderer, which writes to the renderer only on a difference, while SetSharedMesh
 * writes to it every time. Without a game object just the field is set, and a later awake or
 * component-added message passes it on.
 */
#include "Runtime/Renderers/MeshFilter.h"

#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Objects/ClassRegistration.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Objects/ObjectSerialize.h"
#include "Runtime/Persistence/Transfer/TransferNameConversions.h"
#include "Runtime/Renderers/MeshRenderer.h"

TAVLO_IMPLEMENT_CLASS_WITH_HOOKS(MeshFilter, "MeshFilter", "", 33, kClassNone, &MeshFilter::InitializeClass, nullptr,
                                 nullptr);
TAVLO_IMPLEMENT_OBJECT_SERIALIZE(MeshFilter)

namespace
{
void OnComponentAdded(void* receiver, int, MessageData&)
{
    static_cast<MeshFilter*>(receiver)->AssignMeshToRenderer();
}
// Hosts that bring the classes up before the messages are numbered register the handlers again once
// they are (the engine numbers them first).
void RegisterIfNumbered(const MessageIdentifier& message, MessageForwarder::MessagePtr handler)
{
    if (message.messageID >= 0)
        MessageHandler::Get().RegisterMessageCallback(TypeOf<MeshFilter>(), message, handler, message.parameterType);
}
} // namespace

void MeshFilter::InitializeClass()
{
    // Data that stored the reference as m_LodMesh still loads into m_Mesh.
    RegisterAllowNameConversion("MeshFilter", "m_LodMesh", "m_Mesh");
    RegisterIfNumbered(MessageIdentifier::kDidAddComponent, &OnComponentAdded);
}

MeshRenderer* MeshFilter::FindRenderer() const
{
    GameObject* go = GetGameObjectPtr();
    return go != nullptr ? go->QueryComponent<MeshRenderer>() : nullptr;
}

void MeshFilter::NotifyFilterChanged()
{
    MessageData data;
    SendMessageAny(MessageIdentifier::kMeshFilterChanged, data);
}

void MeshFilter::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Tavlo::Component::AwakeFromLoad(mode);
    AssignMeshToRenderer();
}

void MeshFilter::AssignMeshToRenderer()
{
    if (GetGameObjectPtr() == nullptr)
        return;
    MeshRenderer* renderer = FindRenderer();
    // An equal reference is not set again, but the message below is sent either way.
    if (renderer != nullptr && renderer->GetSharedMesh() != m_Mesh)
        renderer->SetSharedMesh(m_Mesh);
    NotifyFilterChanged();
}

void MeshFilter::WillDestroyComponent()
{
    if (GetGameObjectPtr() == nullptr)
        return;
    // Without this the renderer would go on drawing the mesh of a filter that is gone. m_Mesh
    // itself is left as it is.
    MeshRenderer* renderer = FindRenderer();
    if (renderer != nullptr && !renderer->GetSharedMesh().IsNull())
        renderer->SetSharedMesh(PPtr<Mesh>());
    NotifyFilterChanged();
}

void MeshFilter::SetSharedMesh(PPtr<Mesh> mesh)
{
    m_Mesh = mesh;
    if (GetGameObjectPtr() == nullptr)
        return;
    if (MeshRenderer* renderer = FindRenderer())
        renderer->SetSharedMesh(m_Mesh);
    NotifyFilterChanged();
}

void MeshFilter::SetInstantiatedMesh(Mesh* mesh)
{
    SetSharedMesh(PPtr<Mesh>(mesh));
}

Mesh* MeshFilter::GetInstantiatedMesh()
{
    Mesh* shared = m_Mesh.IsNull() ? nullptr : static_cast<Mesh*>(m_Mesh);
    Mesh* own = Mesh::GetInstantiatedMesh(shared, *this);
    // The mesh already referenced needs no second assignment or message. A new copy goes through
    // SetSharedMesh, so that the renderer switches to it too.
    if (own == nullptr || own->GetInstanceID() == m_Mesh.GetInstanceID())
        return own;
    SetSharedMesh(PPtr<Mesh>(own));
    return own;
}
