/*
 * Marks a mesh dynamic twice and checks that its registered user hears of it once, and that the
 * vertex and index change bits are raised with the dynamic bit while kBufferLabel stays clear.
 */
#include <gtest/gtest.h>

#include "Runtime/Meshes/Tests/MeshTestSupport.h"

using MeshDynamicTest = MeshTest;

TEST_F(MeshDynamicTest, MarkDynamicTellsUsersOnce)
{
    Mesh& mesh = NewMesh(3);
    MeshUserProbe& user = NewUser(mesh);
    EXPECT_EQ(0, mesh.GetStateBits() & Mesh::kDynamic);
    mesh.MarkDynamic();
    mesh.MarkDynamic();
    EXPECT_EQ((std::vector<std::string>{"mesh"}), user.m_Heard);
    const uint8_t bits = mesh.GetStateBits();
    EXPECT_EQ(Mesh::kDynamic | Mesh::kVerticesChanged | Mesh::kIndicesChanged,
              bits & (Mesh::kDynamic | Mesh::kVerticesChanged | Mesh::kIndicesChanged));
    EXPECT_EQ(0, bits & Mesh::kBufferLabel);
}
