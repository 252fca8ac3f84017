// Script calls of network views between a server and a client over loopback: script arguments
// arrive as the receiving method declares them, calls that do not match the declaration are
// refused with the reason, and arriving parameter blocks that lie about their contents run nothing.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "Runtime/Bindings/NetworkScriptCalls.h"
#include "Runtime/Bindings/Tests/ObjectApiTestSupport.h"
#include "Runtime/LegacyNetwork/BitstreamPacker.h"
#include "Runtime/LegacyNetwork/NetworkManager.h"
#include "Runtime/LegacyNetwork/NetworkView.h"
#include "Runtime/LegacyNetwork/StringCompressor.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Mono/MonoStrings.h"
#include "Runtime/Mono/ScriptComponentAddition.h"
#include "Runtime/Mono/ScriptingWrapper.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/Transform.h"
#include "Tests/Support/LogCapture.h"

namespace
{
class NetworkScriptCallsTest : public ObjectApiScriptTest
{
protected:
    void SetUp() override
    {
        ObjectApiScriptTest::SetUp();
        InstallNetworkScriptCalls();
    }
    void TearDown() override
    {
        for (GameObject* go : m_GameObjects)
            DestroyObjectHighLevel(go);
        for (MonoScript* asset : m_ScriptAssets)
            DestroySingleObject(asset);
        SetRPCScriptLayer(RPCScriptLayer());
    }
    MonoBehaviour& AddScript(GameObject& go, const char* className)
    {
        return AddFixtureScript(go, className, m_ScriptAssets);
    }
    // A game object with a network view known to the manager and a script of the class.
    NetworkView& Ship(NetworkManager& manager, const char* className = "NetworkCallScript")
    {
        GameObject* go = MonoCreateGameObject("Ship");
        m_GameObjects.push_back(go);
        NetworkView* view =
            static_cast<NetworkView*>(Object::Produce(TypeOf<NetworkView>(), 0, kMemBaseObject, kCreateObjectDefault));
        GameObject::AddComponentInternal(*go, *view);
        view->SetViewID({0, 1, NetworkViewID::kSceneID});
        manager.AddNetworkView(*view);
        AddScript(*go, className);
        return *view;
    }
    static bool PumpUntil(NetworkManager& a, NetworkManager& b, const std::function<bool()>& done)
    {
        const uint64_t deadline = GetRakTime() + 10000;
        while (!done())
        {
            if (GetRakTime() > deadline)
                return false;
            a.NetworkUpdate();
            b.NetworkUpdate();
            a.GetPeer().WaitForDatagram(2);
        }
        return true;
    }
    std::vector<GameObject*> m_GameObjects;
    std::vector<MonoScript*> m_ScriptAssets;
};

// Ints, floats, players and vector components were packed in host byte order, not the wire's
// network order, and texts went as a length and bytes, not through the string compressor.
TEST_F(NetworkScriptCallsTest, ArgumentsArriveAsDeclaredAndCallsThatDoNotMatchAreRefused)
{
    NetworkManager server, client;
    ASSERT_EQ(kNoError, server.InitializeServer(4, 0, false));
    ASSERT_EQ(kNoError, client.Connect("127.0.0.1", server.GetPort(), 0, ""));
    ASSERT_TRUE(PumpUntil(server, client, [&] { return client.IsClient() && server.GetConnectionCount() == 1; }));
    NetworkView& onServer = Ship(server);
    NetworkView& onClient = Ship(client);

    // The info parameter is filled in by the receiver; the others travel in declaration order.
    RunScenario("NetworkCallApi", "Send", Scripting::ScriptingWrapperFor(&onClient));
    std::string received;
    ASSERT_TRUE(PumpUntil(server, client,
                          [&]
                          {
                              received += RunScenario("NetworkCallScript", "Take");
                              return received.find("Turn") != std::string::npos;
                          }));
    EXPECT_EQ("5|text|1,2,3|3:7,8,9|1;Turn True 1;", received);

    // Every type a call may carry, each array's elements whole.
    const std::string sent = RunScenario("NetworkCallApi", "SendEvery", Scripting::ScriptingWrapperFor(&onClient));
    ASSERT_NE("", sent);
    received.clear();
    ASSERT_TRUE(PumpUntil(server, client,
                          [&]
                          {
                              received += RunScenario("NetworkCallScript", "Take");
                              return received.find(";") != std::string::npos;
                          }));
    EXPECT_EQ("Every " + sent + ";", received);

    LogCapture log;
    RunScenario("NetworkCallApi", "Refused", Scripting::ScriptingWrapperFor(&onClient));
    const std::string text = log.Text();
    for (const char* reason : {
             "Sending RPC 'Hit' failed because the number of supplied parameters doesn't match the rpc declaration. "
             "Expected 5 but got 1 parameters.",
             "Sending RPC failed because 'Hit' parameter 0 didn't match the RPC declaration. Expected 'System.Int32' "
             "but got 'System.Single'",
             "Sending RPC failed because 'Hit' parameter 1 was null",
             "Sending RPC failed because 'Odd' parameter 0 (System.Double) is not supported.",
             "RPC call failed because the function 'Plain' in 'NetworkCallScript' does not have the RPC attribute.",
             "RPC call failed because the function 'Missing' does not exist in the any script attached to'Ship'",
             "Sending RPC failed because 'Ping' parameter 1 (TavloEngine.NetworkMessageInfo) is not supported.",
         })
        EXPECT_NE(std::string::npos, text.find(reason)) << reason;

    // Arriving blocks, made by hand in the wire's form: ints and floats in network byte order, the
    // text through the string compressor. A script's exception is logged, and a block that lies
    // about a string or an array runs nothing (the array would otherwise be made with the claimed
    // billion elements).
    const auto hit = [](uint32_t textBits, uint32_t count, size_t elementBytes)
    {
        std::vector<uint8_t> block;
        BitstreamPacker out(block);
        unsigned amount = 5;
        out.Serialize(amount);
        if (textBits == 0)
            StringCompressor::Instance().EncodeString("text", 4096, out);
        else
        {
            out.Serialize(textBits);
            out.WriteBits('t', 8);
        }
        for (float value : {1.0f, 2.0f, 3.0f})
            out.Serialize(value, 0);
        out.Serialize(count);
        for (size_t i = 0; i < elementBytes; ++i)
            out.WriteBits(i % 4 == 0 ? 7 : 0, 8);
        return block;
    };
    struct Case
    {
        const char* name;
        std::vector<uint8_t> block;
        const char* error;
    };
    const std::vector<Case> cases = {
        {"Hit", hit(0, 1000000000, 8), "didn't match the function declaration. 'Hit'"},
        {"Hit", hit(0x7FFFFFFF, 0, 0), "didn't match the function declaration. 'Hit'"},
        {"Hit", hit(0, 1, 3), "didn't match the function declaration. 'Hit'"},
        {"Throws", {}, "thrown by the call"},
    };
    for (const Case& c : cases)
    {
        LogCapture arriving;
        NetworkMessageInfo info;
        EXPECT_FALSE(onServer.InvokeRPC(c.name, c.block.data(), c.block.size(), info));
        EXPECT_NE(std::string::npos, arriving.Text().find(c.error)) << c.error;
    }
    EXPECT_EQ("", RunScenario("NetworkCallScript", "Take"));
    // The same block with an honest array arrives whole: the values were read in their wire order.
    const std::vector<uint8_t> honest = hit(0, 2, 8);
    NetworkMessageInfo info;
    info.sender = 3;
    EXPECT_TRUE(onServer.InvokeRPC("Hit", honest.data(), honest.size(), info));
    EXPECT_EQ("5|text|1,2,3|2:7,7|3;", RunScenario("NetworkCallScript", "Take"));
}
TEST_F(NetworkScriptCallsTest, ACoroutineCallStartsAndACallOnAThreadTheRuntimeDoesNotKnowRunsNothing)
{
    NetworkManager server;
    NetworkView& onServer = Ship(server);
    NetworkMessageInfo info;
    // The int in network byte order.
    const std::vector<uint8_t> three = {0, 0, 0, 3};
    RunScenario("NetworkCallScript", "Take");

    // Arriving on a thread the runtime does not know, nothing of the script is reached.
    bool ran = true;
    {
        LogCapture log;
        std::thread plain([&] { ran = onServer.InvokeRPC("Later", three.data(), three.size(), info); });
        plain.join();
        EXPECT_FALSE(ran);
        EXPECT_NE(std::string::npos, log.Text().find("Thread is not attached to scripting runtime")) << log.Text();
    }
    EXPECT_EQ("", RunScenario("NetworkCallScript", "Take"));

    // On the main thread the returned enumerator is started, so its body runs.
    EXPECT_TRUE(onServer.InvokeRPC("Later", three.data(), three.size(), info));
    EXPECT_EQ("Later 3;", RunScenario("NetworkCallScript", "Take"));

    // The script's call names were handed to the network layer as its class was cached; a method
    // without the attribute was not.
    EXPECT_TRUE(NetworkManager::IsScriptRPCRegistered("Hit"));
    EXPECT_TRUE(NetworkManager::IsScriptRPCRegistered("Later"));
    EXPECT_FALSE(NetworkManager::IsScriptRPCRegistered("Plain"));
    server.NetworkUpdate();
    EXPECT_TRUE(server.GetPeer().IsRemoteProcedureCallRegistered("Turn"));
}
TEST_F(NetworkScriptCallsTest, EveryScriptOfAnInstantiatedHierarchyIsToldAndAMissingScriptIsNamed)
{
    NetworkManager server;
    ASSERT_EQ(kNoError, server.InitializeServer(4, 0, false));
    SetNetworkManager(&server);
    GameObject* prefab = MonoCreateGameObject("Ship");
    GameObject* turret = MonoCreateGameObject("Turret");
    m_GameObjects.push_back(prefab);
    turret->QueryComponent<Transform>()->SetParent(prefab->QueryComponent<Transform>());
    AddScript(*prefab, "InstantiatedScript");
    AddScript(*turret, "InstantiatedScript");
    AddScript(*turret, nullptr);
    server.SetAssetToPrefab({{TavloGUID(9, 9, 9, 9), prefab->GetInstanceID()}});
    RunScenario("InstantiatedScript", "Take");

    LogCapture log;
    Object* copy = server.Instantiate(*prefab, Vector3f(), Quaternionf::identity(), 0);
    SetNetworkManager(nullptr);
    ASSERT_NE(nullptr, copy);
    m_GameObjects.push_back(static_cast<GameObject*>(copy));
    // The copy's root and child scripts are told once each; the script-less component is named.
    EXPECT_EQ("0;0;", RunScenario("InstantiatedScript", "Take"));
    EXPECT_NE(std::string::npos,
              log.Text().find("Network instantiated object, Turret, has a missing script component attached"));
}
TEST_F(NetworkScriptCallsTest, AClientsInstantiationTellsTheScriptsOfBothCopiesThatTheClientSentIt)
{
    NetworkManager server, client;
    ASSERT_EQ(kNoError, server.InitializeServer(4, 0, false));
    ASSERT_EQ(kNoError, client.Connect("127.0.0.1", server.GetPort(), 0, ""));
    ASSERT_TRUE(PumpUntil(server, client, [&] { return client.IsClient() && server.GetConnectionCount() == 1; }));
    GameObject* prefab = MonoCreateGameObject("Ship");
    m_GameObjects.push_back(prefab);
    GameObject::AddComponentInternal(*prefab, *static_cast<NetworkView*>(Object::Produce(
                                                  TypeOf<NetworkView>(), 0, kMemBaseObject, kCreateObjectDefault)));
    AddScript(*prefab, "InstantiatedScript");
    for (NetworkManager* manager : {&server, &client})
        manager->SetAssetToPrefab({{TavloGUID(9, 9, 9, 9), prefab->GetInstanceID()}});
    RunScenario("InstantiatedScript", "Take");

    Object* copy = client.Instantiate(*prefab, Vector3f(), Quaternionf::identity(), 0);
    ASSERT_NE(nullptr, copy);
    m_GameObjects.push_back(static_cast<GameObject*>(copy));
    const NetworkViewID id = static_cast<GameObject*>(copy)->QueryComponent<NetworkView>()->GetViewID();
    // The client's own copy, then the server's, both from player 1.
    std::string told = RunScenario("InstantiatedScript", "Take");
    ASSERT_TRUE(PumpUntil(server, client,
                          [&]
                          {
                              told += RunScenario("InstantiatedScript", "Take");
                              return server.ViewIDToNetworkView(id) != nullptr && told.size() >= 4;
                          }));
    m_GameObjects.push_back(server.ViewIDToNetworkView(id)->GetGameObjectPtr());
    EXPECT_EQ("1;1;", told);
}
// Stamps its state messages with the time it is told.
class StampingManager : public NetworkManager
{
public:
    uint64_t stamp = 0;
    uint64_t GetTimestamp() override { return stamp; }
};

TEST_F(NetworkScriptCallsTest, AnObservedScriptKeepsItsOwnStateInStepAndAKeptStreamIsCutOff)
{
    StampingManager server, client;
    server.stamp = 1234567;
    // The server's clock runs five seconds ahead of the client's.
    server.GetPeer().SetClockOffset(5000);
    ASSERT_EQ(kNoError, server.InitializeServer(4, 0, false));
    ASSERT_EQ(kNoError, client.Connect("127.0.0.1", server.GetPort(), 0, ""));
    ASSERT_TRUE(PumpUntil(server, client, [&] { return client.IsClient() && server.GetConnectionCount() == 1; }));
    // The client turns the server's stamps into its own clock by the differential it measured; with
    // no more pings that stays as it is.
    SystemAddress serverAddress;
    serverAddress.SetBinaryAddress("127.0.0.1");
    serverAddress.port = uint16_t(server.GetPort());
    int64_t serverAhead = 0;
    ASSERT_TRUE(
        PumpUntil(server, client, [&] { return client.GetPeer().GetClockDifferential(serverAddress, serverAhead); }));
    client.GetPeer().SetOccasionalPing(false);
    server.m_Sendrate = 1000;
    client.m_Sendrate = 1000;
    const auto observedShip = [&](NetworkManager& manager) -> MonoBehaviour&
    {
        NetworkView& view = Ship(manager, "StateScript");
        MonoBehaviour* script = view.GetGameObjectPtr()->QueryComponent<MonoBehaviour>();
        view.SetObserved(script);
        return *script;
    };
    MonoBehaviour& onServer = observedShip(server);
    MonoBehaviour& onClient = observedShip(client);
    RunScenario("StateScript", "SetTo42", onServer.GetInstance());
    ASSERT_TRUE(PumpUntil(server, client, [&] { return RunScenario("StateScript", "Value", onClient.GetInstance()) == "42"; }));
    EXPECT_EQ("cleared", RunScenario("StateScript", "UseKept"));
    // The script read the state with the time the server took it (in the client's clock), and from
    // the server.
    ASSERT_TRUE(client.GetPeer().GetClockDifferential(serverAddress, serverAhead));
    EXPECT_NEAR(5000, serverAhead, 1000);
    const std::string heard = "42@" + std::to_string(1234567 - serverAhead) + " from 0;";
    EXPECT_NE(std::string::npos, RunScenario("StateScript", "Heard").find(heard))
        << heard << " in " << RunScenario("StateScript", "Heard");
}

// Refusals that do not depend on the arguments came after the arguments were packed, so a call on
// a disabled group, or to a player the server does not have, was refused for its arguments instead.
TEST_F(NetworkScriptCallsTest, ACallThatCannotGoIsRefusedForThatBeforeItsArgumentsAreJudged)
{
    NetworkManager server, client;
    ASSERT_EQ(kNoError, server.InitializeServer(4, 0, false));
    ASSERT_EQ(kNoError, client.Connect("127.0.0.1", server.GetPort(), 0, ""));
    ASSERT_TRUE(PumpUntil(server, client, [&] { return client.IsClient() && server.GetConnectionCount() == 1; }));
    NetworkView& onServer = Ship(server);
    NetworkView& onClient = Ship(client);
    client.SetSendingGroupEnabled(0, false);
    // Informational texts are logged from this level.
    client.SetDebugLevel(1);
    struct Case
    {
        std::function<void()> call;
        const char* text;
    };
    const std::vector<Case> cases = {
        {[&] { onClient.RPCCall("Missing", 0, nullptr); },
         "RPC Missing is ignored since the group of its network view is disabled."},
        {[&] { onClient.RPCCallSpecificTarget("Missing", 0, nullptr); },
         "RPC Missing is ignored since the group of its network view is disabled."},
        {[&] { onServer.RPCCallSpecificTarget("Missing", 7, nullptr); },
         "Can't send RPC function because the target is not connected to the server."},
    };
    for (const Case& c : cases)
    {
        LogCapture log;
        c.call();
        EXPECT_NE(std::string::npos, log.Text().find(c.text)) << c.text;
        EXPECT_EQ(std::string::npos, log.Text().find("does not exist")) << log.Text();
    }
}

TEST_F(NetworkScriptCallsTest, OnlyTheFirstScriptWhoseCallSucceedsRunsItAndAnInfoGetsTheCallsTimeSenderAndView)
{
    NetworkManager server;
    NetworkView& view = Ship(server);
    AddScript(*view.GetGameObjectPtr(), "NetworkCallScript");
    RunScenario("NetworkCallScript", "Take");
    std::vector<uint8_t> block;
    {
        BitstreamPacker out(block);
        unsigned value = 4;
        out.Serialize(value);
    }
    NetworkMessageInfo info;
    EXPECT_TRUE(view.InvokeRPC("Later", block.data(), block.size(), info));
    EXPECT_EQ("Later 4;", RunScenario("NetworkCallScript", "Take"));
    // A declared info parameter reads nothing and gets the call's time, sender and view.
    info.timestamp = 2.5;
    info.sender = 4;
    info.viewID = {0, 7, NetworkViewID::kSceneID};
    const std::vector<uint8_t> nine = {0, 0, 0, 9};
    EXPECT_TRUE(view.InvokeRPC("Stamp", nine.data(), nine.size(), info));
    EXPECT_EQ("9|2500|4|" + info.viewID.ToString() + ";", RunScenario("NetworkCallScript", "Take"));
    // A call that throws fails, so the next script that declares it is tried.
    LogCapture log;
    EXPECT_FALSE(view.InvokeRPC("Throws", nullptr, 0, info));
    const std::string text = log.Text();
    const size_t first = text.find("thrown by the call");
    ASSERT_NE(std::string::npos, first);
    EXPECT_NE(std::string::npos, text.find("thrown by the call", first + 1));
}

TEST_F(NetworkScriptCallsTest, TextsTravelThroughTheCompressorAndALongOneIsLoggedAndCutToWholeCharacters)
{
    NetworkManager server;
    ASSERT_EQ(kNoError, server.InitializeServer(4, 0, false));
    NetworkView& view = Ship(server);
    struct Case
    {
        std::string sent;
        std::string arrived;
        bool logged;
    };
    // 2500 two-byte characters: the cut falls within one at byte 4095, so it is left out whole.
    std::string accents;
    for (int i = 0; i < 2500; ++i)
        accents += "\xC3\xA9";
    const std::vector<Case> cases = {
        {"", "", false},
        {"Hello, peer", "Hello, peer", false},
        {"gr\xC3\xBC\xC3\x9F \xE2\x82\xAC", "gr\xC3\xBC\xC3\x9F \xE2\x82\xAC", false},
        {std::string(4095, 'a'), std::string(4095, 'a'), false},
        {std::string(5000, 'a'), std::string(4095, 'a'), true},
        {accents, accents.substr(0, 4094), true},
    };
    for (const Case& c : cases)
    {
        LogCapture log;
        std::vector<uint8_t> block;
        BitstreamPacker out(block);
        PackString(out, MonoStringNew(c.sent), &view);
        EXPECT_EQ(c.logged, log.Text().find("Strings sent via RPC calls may not be larger than 4096 UTF8 "
                                            "characters") != std::string::npos)
            << c.sent.size();
        BitstreamPacker in(block.data(), block.size());
        MonoString* arrived = UnpackString(in);
        ASSERT_NE(nullptr, arrived);
        EXPECT_EQ(c.arrived, MonoStringToCpp(arrived)) << c.sent.size();
    }
    // A peer's text that is no UTF-8 makes no string of it, and nothing breaks.
    {
        std::vector<uint8_t> block;
        BitstreamPacker out(block);
        StringCompressor::Instance().EncodeString("ok\xFF\xC3", 4096, out);
        BitstreamPacker in(block.data(), block.size());
        MonoString* arrived = UnpackString(in);
        EXPECT_EQ("", arrived != nullptr ? MonoStringToCpp(arrived) : std::string("null"));
    }
    // A block cut within the text reads as null.
    std::vector<uint8_t> block;
    BitstreamPacker out(block);
    PackString(out, MonoStringNew("Hello, peer"), &view);
    block.resize(block.size() - 2);
    BitstreamPacker in(block.data(), block.size());
    EXPECT_EQ(nullptr, UnpackString(in));
}
} // namespace
