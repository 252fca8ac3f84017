// The transport's script calls on the real runtime: the per-frame update slot is filled while the
// library is started and emptied by its shutdown; a call before the start raises its
// null-reference exception.
#include <string>

#include "Runtime/Bindings/Tests/BindingCallSupport.h"
#include "Runtime/Mono/MonoStrings.h"
#include "Runtime/Mono/ScriptingBackend.h"
#include "Runtime/Mono/Tests/ManagedRuntimeTestSupport.h"
#include "Runtime/Player/PlayerLoopCallbacks.h"
#include "Runtime/Transport/SKIVManager.h"

namespace
{
// Calls static methods of the managed transport class by name and checks what comes back: the
// exception text, the boxed return value and whatever was written through the argument pointers.
// The transport manager and the player loop callbacks are global, so a test starts the library
// itself with Init, and TearDown ends it to keep its state out of the next test.
class NetworkTransportBindingsTest : public ManagedObjectsRuntimeTest
{
protected:
    void TearDown() override
    {
        // This is itself a script call, so it has to run before the base class takes the managed
        // runtime down. The result is dropped, so a test that has already called Shutdown can pass
        // through here again.
        Call("Shutdown");
        ManagedObjectsRuntimeTest::TearDown();
    }
    // Takes one pointer per parameter: the address of a variable for a number or an out value, the
    // object or null for a reference. The count must match the entries in the array.
    StaticCallResult Call(const char* method, int count = 0, void** arguments = nullptr)
    {
        return CallEngineStatic(m_EngineImage, "TavloEngine.Networking", "NetworkTransport", method, count, arguments);
    }
};

TEST_F(NetworkTransportBindingsTest, TheUpdateSlotRunsFromInitToShutdownAndCallsBeforeInitRaise)
{
    // The slot is global, so a value left by earlier code would spoil the null check that follows
    // the refused call.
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
    // Both references are null here, and the complaint still names the topology.
    void* withIp[] = {nullptr, nullptr, &port};
    EXPECT_EQ("NullReferenceException: topology is not defined", Call("AddWsHostWrapper", 3, withIp).exception);
    EXPECT_EQ(nullptr, SKIV::SKIVManager::Find()->GetWsHost());
}

TEST_F(NetworkTransportBindingsTest, ConnectionFiguresAnswerScriptsWithTheirErrorBytes)
{
    ASSERT_EQ("", Call("Init").exception);
    // Port, network and node start at 7, 5 and 3, so the zeros checked below prove that the call
    // wrote them even though it refused host 0xFFFE.
    int host = 0xFFFE, connection = 1, port = 7;
    uint64_t network = 5;
    uint16_t node = 3;
    uint8_t error = 0;
    void* info[] = {&host, &connection, &port, &network, &node, &error};
    const StaticCallResult text = Call("GetConnectionInfo", 6, info);
    ASSERT_EQ("", text.exception);
    EXPECT_EQ("", MonoStringToCpp(reinterpret_cast<MonoString*>(text.value)));
    EXPECT_EQ(8, error);
    EXPECT_EQ(0, port);
    EXPECT_EQ(0u, network);
    EXPECT_EQ(0, node);

    // Host 7 fails with error 1 in the getters below, where 0xFFFE gave 8, so the two kinds of
    // failure stay distinct.
    host = 7;
    int stamp = 0;
    for (const char* getter : {"GetNetworkLostPacketNum", "GetPacketSentRate", "GetPacketReceivedRate",
                               "GetRemotePacketReceivedRate", "GetRemoteDelayTimeMS"})
    {
        SCOPED_TRACE(getter);
        error = 0;
        // The delay getter takes one more argument, the stamp ahead of the error byte, so it is
        // called with four pointers and the others with three.
        const bool delay = std::string(getter) == "GetRemoteDelayTimeMS";
        void* two[] = {&host, &connection, &error};
        void* three[] = {&host, &connection, &stamp, &error};
        const StaticCallResult result = delay ? Call(getter, 4, three) : Call(getter, 3, two);
        ASSERT_EQ("", result.exception);
        EXPECT_EQ(0, *static_cast<int*>(scripting_object_unbox(result.value)));
        EXPECT_EQ(1, error);
    }

    // Reached by scripts: an unknown host answers error 1.
    int length = 16, special = 0;
    error = 0;
    void* endPoint[] = {&host, nullptr, &length, &special, &error};
    // The array holds the address of host, so this later change still reaches the call, which sees
    // 0 and not 7.
    host = 0;
    const StaticCallResult noAddress = Call("Internal_ConnectEndPoint", 5, endPoint);
    ASSERT_EQ("", noAddress.exception);
    EXPECT_EQ(0, *static_cast<int*>(scripting_object_unbox(noAddress.value)));
    EXPECT_EQ(1, error) << "no host 0 yet";

    error = 0;
    // Host is still 0 and port was zeroed by GetConnectionInfo. The answer is error 8, not the 1
    // that the plain connect gave for the same host number.
    void* simulated[] = {&host, nullptr, &port, &special, &error, nullptr};
    const StaticCallResult refused = Call("ConnectWithSimulator", 6, simulated);
    ASSERT_EQ("", refused.exception);
    EXPECT_EQ(0, *static_cast<int*>(scripting_object_unbox(refused.value)));
    EXPECT_EQ(8, error);
}
} // namespace
