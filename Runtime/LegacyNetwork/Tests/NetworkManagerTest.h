#pragma once
// The legacy network manager tests' fixture: a manager that records its events, pumping until a
// condition holds, recorded calls, views and the two-manager fixture.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "Runtime/Core/Startup/RegisterRuntimeInitializeAndCleanup.h"
#include "Runtime/LegacyNetwork/BitstreamPacker.h"
#include "Runtime/LegacyNetwork/NetworkManager.h"
#include "Runtime/LegacyNetwork/NetworkView.h"
#include "Runtime/Objects/BaseObject.h"
#include "Runtime/Objects/ClassRegistration.h"
#include "Runtime/Objects/CloneObject.h"
#include "Runtime/Objects/DelayedCallManager.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Objects/MessageIdentifier.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Objects/Type.h"
#include "Runtime/Objects/TypeManager.h"
#include "Runtime/Player/RuntimeInitialize.h"
#include "Tests/Support/AddressSpaceCeiling.h"
#include "Tests/Support/LogCapture.h"

namespace legacynettests
{
// Where the state begins in a state message of a view whose identifier takes two bytes: after the
// sender's time stamp, the message identifier and the view identifier.
const size_t kStateHeader = kStateTimestampHeaderSize + 1 + 2;

// Records the connection events that a manager tells every object of.
class EventRecordingManager : public NetworkManager
{
public:
    std::vector<std::string> events;
    bool Heard(const std::string& event) const
    {
        return std::find(events.begin(), events.end(), event) != events.end();
    }

protected:
    void SendToAllNetworkViews(const MessageIdentifier& message, int argument) override
    {
        events.push_back(std::string(message.messageName) + " " + std::to_string(argument));
    }
};

// Pumps every manager until the condition holds; false after a generous bound.
// The bound is for a hang, not a time to meet: every caller expects the condition to come, and a
// loaded machine under the race detector has taken more than ten seconds to join a server.
inline bool PumpUntil(const std::vector<NetworkManager*>& managers, const std::function<bool()>& done,
                      int boundMs = 60000)
{
    const uint64_t deadline = GetRakTime() + uint64_t(boundMs);
    for (;;)
    {
        for (NetworkManager* manager : managers)
            manager->NetworkUpdate();
        if (done())
            return true;
        if (GetRakTime() > deadline)
            return false;
        managers.front()->GetPeer().WaitForDatagram(2);
    }
}

struct Call
{
    const NetworkView* view;
    std::string name;
    std::vector<uint8_t> parameters;
    int sender;
    NetworkViewID viewID;
    double timestamp;
};

inline std::vector<Call> s_Calls;

inline bool RecordCall(NetworkView& view, const std::string& name, const uint8_t* parameters, size_t size,
                       const NetworkMessageInfo& info)
{
    s_Calls.push_back(
        {&view, name, std::vector<uint8_t>(parameters, parameters + size), info.sender, info.viewID, info.timestamp});
    return true;
}

inline std::vector<std::string> CallsOn(const NetworkView& view)
{
    std::vector<std::string> names;
    for (const Call& call : s_Calls)
        if (call.view == &view)
            names.push_back(call.name);
    return names;
}

template<class T>
inline T* Produce()
{
    return static_cast<T*>(Object::Produce(TypeOf<T>(), 0, kMemBaseObject, kCreateObjectDefault));
}

inline NetworkView* MakeView(NetworkManager& manager, NetworkViewID id, Transform* observed = nullptr)
{
    NetworkView* view = Produce<NetworkView>();
    view->SetViewID(id);
    view->SetObserved(observed);
    manager.AddNetworkView(*view);
    return view;
}

class NetworkManagerTest : public testing::Test
{
protected:
    void SetUp() override
    {
        s_Calls.clear();
        // The names the tests' calls use, as the scripts of a game declare theirs: a peer runs only
        // calls of declared names.
        for (const char* name : {"Hit", "ToServer", "ToAll", "ToB", "Buffered", "NotBuffered", "Marker", "Nowhere", "A",
                                 "B", "C", "Last", "ServerFirst", "Spam", "Done"})
            NetworkManager::RegisterScriptRPC(name);
        RPCScriptLayer layer;
        layer.invoke = &RecordCall;
        SetRPCScriptLayer(layer);
    }
    void TearDown() override
    {
        for (Object* object : m_Objects)
            DestroySingleObject(object);
        for (GameObject* go : m_GameObjects)
            DestroyObjectHighLevel(go);
        for (int id : m_NetworkedObjects)
            if (Object* go = Object::IDToPointer(id))
                DestroyObjectHighLevel(go);
        SetRPCScriptLayer(RPCScriptLayer());
    }
    template<class T>
    T* Keep(T* object)
    {
        m_Objects.push_back(object);
        return object;
    }
    void StartServer(EventRecordingManager& server, int connections = 8)
    {
        ASSERT_EQ(kNoError, server.InitializeServer(connections, 0, false));
        ASSERT_NE(0, server.GetPort());
    }
    void Join(EventRecordingManager& client, EventRecordingManager& server, const std::string& password = "")
    {
        const int before = server.GetConnectionCount();
        ASSERT_EQ(kNoError, client.Connect("127.0.0.1", server.GetPort(), 0, password));
        ASSERT_TRUE(PumpUntil({&client, &server},
                              [&] { return client.IsClient() && server.GetConnectionCount() == before + 1; }));
    }
    // The Transform of a new inactive game object.
    Transform* NewTransform()
    {
        GameObject& go = CreateGameObjectWithHideFlags("Observed", false, 0, "Transform", nullptr);
        m_GameObjects.push_back(&go);
        return go.QueryComponent<Transform>();
    }
    // An inactive game object whose network view has the identifier and is known to the manager;
    // the game object's instance ID, so that a test can see whether it still exists.
    int NetworkedObject(NetworkManager& manager, NetworkViewID id)
    {
        GameObject& go = CreateGameObjectWithHideFlags("Networked", false, 0, "Transform", "NetworkView", nullptr);
        m_NetworkedObjects.push_back(go.GetInstanceID());
        NetworkView* view = go.QueryComponent<NetworkView>();
        view->SetViewID(id);
        manager.AddNetworkView(*view);
        return go.GetInstanceID();
    }
    static bool Exists(int instanceID) { return Object::IDToPointer(instanceID) != nullptr; }
    std::vector<Object*> m_Objects;
    std::vector<GameObject*> m_GameObjects;
    std::vector<int> m_NetworkedObjects;
};

// A message of identifier and bytes.
inline std::vector<uint8_t> Bytes(std::initializer_list<uint8_t> bytes)
{
    return std::vector<uint8_t>(bytes);
}

// Whether the manager's peer has measured the clock of every player it knows (on a client, the
// server's), so that stamps from them reach it in its own clock.
inline bool KnowsEveryClock(NetworkManager& manager)
{
    const std::vector<PlayerTable> players = manager.GetPlayerAddresses();
    int64_t differential = 0;
    for (const PlayerTable& player : players)
        if (!manager.GetPeer().GetClockDifferential(player.address, differential))
            return false;
    return !players.empty();
}
// Half the round trip (rounded up) of the ping the peer's differential for the address came from, in
// ms: how far a stamp from there may be off in this peer's clock. -1 when none is known.
inline int64_t StampSlackMs(NetworkManager& manager, const SystemAddress& from)
{
    int64_t differential = 0;
    uint64_t roundTrip = 0;
    if (!manager.GetPeer().GetClockDifferential(from, differential, &roundTrip))
        return -1;
    return int64_t(roundTrip + 1) / 2;
}

// Takes the next packet of a peer used as a stand-in service, pumping the managers meanwhile.
inline bool NextPacket(RakPeer& peer, const std::vector<NetworkManager*>& managers, Packet& out)
{
    Packet* packet = nullptr;
    const bool arrived = PumpUntil(managers, [&] { return (packet = peer.Receive()) != nullptr; });
    if (!arrived)
        return false;
    out = *packet;
    peer.DeallocatePacket(packet);
    return true;
}
} // namespace legacynettests
