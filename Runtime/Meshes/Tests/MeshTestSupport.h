#pragma once
// Meshes made and destroyed as objects, and a component that records the mesh messages it hears.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Objects/Component.h"
#include "Tests/Support/LogCapture.h"

// Hears "OnDidModifyMesh", "OnDidModifyMeshBounds" and "OnDidModifyMeshDelete" into a journal; may
// leave the mesh's user list while it is told.
class MeshUserProbe : public Tavlo::Component
{
    TAVLO_DECLARE_OBJECT(MeshUserProbe, Tavlo::Component)
public:
    MeshUserProbe(MemLabelIdentifier label, ObjectCreationMode mode) : Tavlo::Component(label, mode), m_Node(this) {}
    ~MeshUserProbe() override { ThreadedCleanup(); }
    static void InitializeClass();

    UserListNode m_Node;
    std::vector<std::string> m_Heard;
    bool m_UnlinkWhenTold = false;
};

class MeshTest : public testing::Test
{
protected:
    void TearDown() override;
    Mesh& NewMesh(uint32_t vertexCount = 0);
    MeshUserProbe& NewUser(Mesh& mesh);
    // The message of captured line i, without the origin the log appends.
    std::string MessageOf(size_t i = 0) const;

    LogCapture m_Log;
    std::vector<Object*> m_Objects;
};
