// The transport's script calls on the real runtime: the per-frame update slot is filled while the
// library is started and emptied by its shutdown; a call before the start raises its
// null-reference exception.
#include <string>

#include "Runtime/Bindings/Tests/BindingCallSupport.h"
#include "Runtime/Mono/Tests/ManagedRuntimeTestSupport.h"
#include "Runtime/Player/PlayerLoopCallbacks.h"
#include "Runtime/Transport/SKIVManager.h"

namespace
{
class NetworkTransportBindingsTest : public ManagedObjectsRuntimeTest
{
protected:
    void TearDown() override
    {
        Call("Shutdown");
        ManagedObjectsRuntimeTest::TearDown();
    }
    StaticCallResult Call(const char* method, int count = 0, void** arguments = nullptr)
    {
        return CallEngineStatic(m_EngineImage, "TavloEngine.Networking", "NetworkTransport", method, count, arguments);
    }
};

TEST_F(NetworkTransportBindingsTest, TheUpdateSlotRunsFromInitToShutdownAndCallsBeforeInitRaise)
{
    gPlayerLoopCallbacks.PreLateUpdateSkivUpdate = nullptr;
    EXPECT_EQ("NullReferenceException: Before using the library you should call Init() and do not forget to call "
              "Shutdown() afterwards",
              Call("GetNetIOTimeuS").exception);
    EXPECT_EQ(nullptr, gPlayerLoopCallbacks.PreLateUpdateSkivUpdate);
    EXPECT_EQ("", Call("Init").exception);
    EXPECT_TRUE(SKIV::SKIVManager::IsStarted());
    ASSERT_NE(nullptr, gPlayerLoopCallbacks.PreLateUpdateSkivUpdate);
    // Without the networking scripts' assembly the slot runs and does nothing.
    gPlayerLoopCallbacks.PreLateUpdateSkivUpdate();
    EXPECT_EQ("", Call("GetNetIOTimeuS").exception);
    EXPECT_EQ("", Call("Shutdown").exception);
    EXPECT_FALSE(SKIV::SKIVManager::IsStarted());
    EXPECT_EQ(nullptr, gPlayerLoopCallbacks.PreLateUpdateSkivUpdate);
}

TEST_F(NetworkTransportBindingsTest, WebSocketHostWithoutTopologyRaisesAndAddsNothing)
{
    ASSERT_EQ("", Call("Init").exception);
    int port = 0;
    void* arguments[] = {nullptr, &port};
    // Through the scripts' method and through the internal call scripts may call directly.
    EXPECT_EQ("NullReferenceException: topology is not defined", Call("AddWebsocketHost", 2, arguments).exception);
    EXPECT_EQ("NullReferenceException: topology is not defined",
              Call("AddWsHostWrapperWithoutIp", 2, arguments).exception);
    void* withIp[] = {nullptr, nullptr, &port};
    EXPECT_EQ("NullReferenceException: topology is not defined", Call("AddWsHostWrapper", 3, withIp).exception);
    EXPECT_EQ(nullptr, SKIV::SKIVManager::Find()->GetWsHost());
}
} // namespace
