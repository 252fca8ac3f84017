/*
 * Builds meshes and listening components for tests and records which mesh messages reach the
 * listeners. Class initialisation registers one callback for three messages, and that callback
 * appends an entry to the receiving probe's journal. The fixture keeps what its factory methods
 * produce in one list, which teardown walks to destroy them.
 */
#include "Runtime/Meshes/Tests/MeshTestSupport.h"

#include "Runtime/Core/Startup/RegisterRuntimeInitializeAndCleanup.h"
#include "Runtime/Objects/ClassRegistration.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Objects/MessageIdentifier.h"
#include "Runtime/Objects/TypeManager.h"
#include "Runtime/Player/RuntimeInitialize.h"
#include "Runtime/Player/Tests/TestRuntimeStartup.h"

namespace
{
void Heard(void* receiver, int messageID, MessageData& data)
{
    MeshUserProbe& probe = *static_cast<MeshUserProbe*>(receiver);
    // Only three messages are registered with this callback, so whatever is neither mesh nor
    // bounds must be the delete one.
    const char* name = messageID == MessageIdentifier::kDidModifyMesh.messageID     ? "mesh"
                       : messageID == MessageIdentifier::kDidModifyBounds.messageID ? "bounds"
                                                                                    : "delete";
    // The payload's type is checked before it is read as a mesh; a mismatch or a null pointer is
    // journalled as, for example, "bounds(no mesh)".
    const Mesh* sender = data.type == TypeOf<Mesh>() ? data.GetData<Mesh*>() : nullptr;
    probe.m_Heard.push_back(std::string(name) + (sender != nullptr ? "" : "(no mesh)"));
    // Unlinking comes after the journal entry and happens inside the callback, so the user list
    // changes during delivery.
    if (probe.m_UnlinkWhenTold)
        probe.m_Node.Clear();
}

// Registered during static initialisation, before the tests run; GoogleTest takes ownership of the
// environment.
const testing::Environment* const s_Environment =
    testing::AddGlobalTestEnvironment(new TestRuntimeEnvironment(TestMessages::kResolved));
} // namespace

void MeshUserProbe::InitializeClass()
{
    MessageHandler& handler = MessageHandler::Get();
    for (const MessageIdentifier* message :
         {&MessageIdentifier::kDidModifyMesh, &MessageIdentifier::kDidModifyBounds, &MessageIdentifier::kDidDeleteMesh})
        handler.RegisterMessageCallback(TypeOf<MeshUserProbe>(), *message, &Heard, message->parameterType);
}
TAVLO_IMPLEMENT_CLASS_WITH_HOOKS(MeshUserProbe, "MeshUserProbe", "", 1190, kClassNone, &MeshUserProbe::InitializeClass,
                                 nullptr, nullptr);

void MeshTest::TearDown()
{
    // Newest first, so a probe goes before the mesh it was linked to.
    for (auto it = m_Objects.rbegin(); it != m_Objects.rend(); ++it)
        DestroySingleObject(*it);
}

Mesh& MeshTest::NewMesh(uint32_t vertexCount)
{
    Mesh* mesh = static_cast<Mesh*>(Object::Produce(TypeOf<Mesh>(), 0, kMemBaseObject, kCreateObjectDefault));
    m_Objects.push_back(mesh);
    if (vertexCount != 0)
    {
        std::vector<Vector3f> positions;
        // Vertex 2 lands at (2, 4, -2), so each position is distinct.
        for (uint32_t i = 0; i < vertexCount; ++i)
            positions.push_back(Vector3f(float(i), float(i) * 2.0F, -float(i)));
        mesh->SetVertices(positions.data(), vertexCount);
    }
    return *mesh;
}

MeshUserProbe& MeshTest::NewUser(Mesh& mesh)
{
    MeshUserProbe* probe =
        static_cast<MeshUserProbe*>(Object::Produce(TypeOf<MeshUserProbe>(), 0, kMemBaseObject, kCreateObjectDefault));
    m_Objects.push_back(probe);
    mesh.GetObjectUsers().AddUser(probe->m_Node);
    return *probe;
}

std::string MeshTest::MessageOf(size_t i) const
{
    const std::string text = m_Log.Lines().at(i).text;
    // Without a newline, find gives npos and the whole text is returned.
    return text.substr(0, text.find('\n'));
}
