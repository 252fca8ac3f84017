/*
 * Checks how lists of option values become cluster nodes and how a node behaves when its addresses
 * are unusable. ProcessServerArgs and ProcessClientArgs build the nodes, NodePtr owns them, and a
 * LogCapture in each scope collects the messages the checks compare. Listen port 0 leaves the
 * choice of port to the system.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/ClusterRenderer/ClusterNode.h"
#include "Runtime/Core/Memory/MemoryMacros.h"
#include "Tests/Support/LogCapture.h"

namespace
{
// Nodes go back under the memory label kMemClusterRenderer, which the default deleter of
// unique_ptr would not pass on.
struct NodeDeleter
{
    void operator()(ClusterNode* node) const { TAVLO_DELETE(node, kMemClusterRenderer); }
};
using NodePtr = std::unique_ptr<ClusterNode, NodeDeleter>;

TEST(ClusterNodeOptions, ValuesAreReadByPositionWithTheirDefaults)
{
    LogCapture log;
    // The time-out is the fourth value; the third is text that must have no effect on it.
    NodePtr master(ProcessServerArgs({"2", "127.0.0.1:0", "ignored", "250"}));
    ASSERT_NE(nullptr, master);
    EXPECT_TRUE(master->IsMaster());
    EXPECT_EQ(-1, master->GetNodeIndex());
    EXPECT_FALSE(master->IsDisconnected());
    EXPECT_EQ(250, static_cast<MasterNode&>(*master).GetAckTimeout());
    // The temporary NodePtr lives until the end of the whole statement, so the reference taken
    // from it is still valid when the time-out is read.
    EXPECT_EQ(1000, static_cast<MasterNode&>(*NodePtr(ProcessServerArgs({"1", "127.0.0.1:0"}))).GetAckTimeout());

    NodePtr slave(ProcessClientArgs({"1", "127.0.0.1:7000", "127.0.0.1:0"}));
    ASSERT_NE(nullptr, slave);
    EXPECT_FALSE(slave->IsMaster());
    EXPECT_EQ(1, slave->GetNodeIndex());
    EXPECT_FALSE(slave->IsDisconnected());
    EXPECT_EQ(1000, static_cast<SlaveNode&>(*slave).GetReceiveTimeout());
    // Text that is no number reads as 0.
    NodePtr lettered(ProcessClientArgs({"three", "127.0.0.1:7000", "127.0.0.1:0", "x"}));
    EXPECT_EQ(0, lettered->GetNodeIndex());
    // A fourth value that is present replaces the default even when it is no number: "x" gives 0,
    // not 1000.
    EXPECT_EQ(0, static_cast<SlaveNode&>(*lettered).GetReceiveTimeout());
    EXPECT_EQ(0u, log.Count()) << log.Text();
}

TEST(ClusterNodeOptions, TooFewValuesMakeNoNode)
{
    const std::vector<std::vector<std::string>> serverValues = {{}, {"2"}};
    for (const auto& values : serverValues)
    {
        LogCapture log;
        EXPECT_EQ(nullptr, ProcessServerArgs(values));
        // Position 0 means that the captured text begins with this message; a missing message
        // gives npos and fails as well.
        EXPECT_EQ(0u, log.Text().find("The -server option needs the slave count and the listen address (IP:port)."))
            << log.Text();
    }
    const std::vector<std::vector<std::string>> clientValues = {{}, {"1"}, {"1", "127.0.0.1:7000"}};
    for (const auto& values : clientValues)
    {
        LogCapture log;
        EXPECT_EQ(nullptr, ProcessClientArgs(values));
        EXPECT_EQ(0u, log.Text().find("The -client option needs the node index, the master's address and the listen "
                                      "address."))
            << log.Text();
    }
}

TEST(ClusterNodeOptions, ANodeThatCannotJoinRunsAlone)
{
    LogCapture log;
    // The master's host does not open: its frames go on without waiting for slaves.
    NodePtr master(ProcessServerArgs({"2", "10.0.0.1.5:70000"}));
    master->Sync();
    EXPECT_FALSE(master->IsDisconnected());
    // The slave's master address does not split: it leaves the cluster at its first frame.
    NodePtr slave(ProcessClientArgs({"1", "no-colon", "127.0.0.1:0"}));
    slave->Sync();
    EXPECT_TRUE(slave->IsDisconnected());
    // A node that has already left must get through a further Sync too.
    slave->Sync();
    // Both nodes write to the same capture, so the messages are searched for anywhere in the text.
    EXPECT_NE(std::string::npos, log.Text().find("Master : Failed to open socket.")) << log.Text();
    EXPECT_NE(std::string::npos, log.Text().find("Invalid IP format")) << log.Text();
}
} // namespace
