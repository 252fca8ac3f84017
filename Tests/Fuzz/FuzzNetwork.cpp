// What the peers of a multiplayer session can send. For each input a server and a client network
// manager join over loopback, each with four network views: a scene view and one of the server's
// whose scripts declare remote calls, one of the client's whose observed component is a script
// that packs its own state, and one of the client's that observes a legacy Animation of three
// states; a listed prefab's scripts are told of each network instantiation, and the managed
// runtime runs all of them as the player does. Every record of the input then goes to one side:
// as an engine message dispatched as if it had arrived from the other side, as a datagram of the
// peer's wire form sent from the other side's socket, as a datagram from an address without a
// connection, or as a server's answer to a connection attempt of a third peer; a record may also
// pump both sides, so that what the messages caused (acknowledgements, state, relayed and buffered
// calls) travels. The server runs behind a proxy server and the client knows a facilitator, so
// that a record may also come to the server from the proxy's address or to the client from the
// facilitator's. A record is a kind byte, a 16-bit little-endian length and that many bytes.
// Objects the input made are destroyed after it.
#include "Kits/RakNet/RakPeer.h"
#include "Runtime/Animation/Animation.h"
#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Bindings/NetworkScriptCalls.h"
#include "Runtime/LegacyNetwork/NetworkManager.h"
#include "Runtime/LegacyNetwork/NetworkView.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Mono/ScriptComponentAddition.h"
#include "Runtime/Mono/ScriptingInvocation.h"
#include "Runtime/Objects/BaseObject.h"
#include "Runtime/Objects/ComponentAddition.h"
#include "Runtime/Objects/DelayedCallManager.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Objects/TagManager.h"
#include "Runtime/Objects/Transform.h"
#include "Tests/Fuzz/FuzzNetworkProxySeeds.h"
#include "Tests/Fuzz/FuzzNetworkRPCSeeds.h"
#include "Tests/Fuzz/FuzzNetworkScriptCallSeeds.h"
#include "Tests/Fuzz/FuzzScripting.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <set>

namespace
{
enum RecordKind : uint8_t
{
    kMessageToServer = 0,
    kMessageToClient = 1,
    kDatagramToServer = 2,
    kDatagramToClient = 3,
    kStrangerDatagram = 4,
    kPumpBoth = 5,
    kAnswerToAttempt = 6,
    kMessageFromProxy = 7,
    kMessageFromFacilitator = 8,
    kRecordKindCount = 9
};
// Services nobody answers at: the messages from them are dispatched as if they had arrived.
const SystemAddress kProxy(0x0200007Fu, 10746);
const SystemAddress kFacilitator(0x0300007Fu, 50005);

const TavloGUID kPrefabGUID(1, 2, 3, 4);
// The largest payload a UDP datagram over IPv4 can carry.
const size_t kLargestDatagram = 65507;

fuzz::Bytes AsDatagram(const fuzz::Bytes& bytes)
{
    return fuzz::Bytes(bytes.begin(), bytes.begin() + ptrdiff_t(std::min(bytes.size(), kLargestDatagram)));
}

GameObject* s_Prefab = nullptr;
AnimationClip* s_Clips[3] = {};
std::set<int> s_KeptGameObjects;
int s_Stranger = -1;
sockaddr_in s_StrangerAddress{};

// One script asset per fixture class, made once, so that copies of an object keep their scripts.
MonoScript* ScriptAsset(const char* className)
{
    static std::map<std::string, MonoScript*> s_Assets;
    MonoScript*& asset = s_Assets[className];
    if (asset == nullptr)
        asset = CreateMonoScriptFromScriptingType(fuzz::FixtureClass(className));
    return asset;
}

MonoBehaviour& AddScript(GameObject& go, const char* className)
{
    MonoBehaviour* script =
        static_cast<MonoBehaviour*>(Object::Produce(TypeOf<MonoBehaviour>(), 0, kMemBaseObject, kCreateObjectDefault));
    script->Reset();
    GameObject::AddComponentInternal(go, *script);
    script->SetScript(PPtr<MonoScript>(ScriptAsset(className)));
    script->AwakeFromLoad(kDefaultAwakeFromLoad);
    return *script;
}

// A fixture scenario the seeds are made with; a scenario that throws makes no seeds.
void RunScenario(const char* className, const char* name, MonoObject* argument)
{
    ScriptingInvocation invocation(fuzz::FixtureClass(className), name);
    invocation.AddObject(argument);
    MonoObject* exception = nullptr;
    invocation.Invoke<MonoString*>(&exception);
    if (exception != nullptr)
    {
        fprintf(stderr, "fuzz: the scenario %s.%s threw\n", className, name);
        exit(1);
    }
}

void StartNetworking()
{
    fuzz::StartScriptingWithFixture();
    InstallNetworkScriptCalls();
    // What coroutines (a remote call may start one) and tags need.
    if (GetManagerPtrFromContext(ManagerContext::kTagManager) == nullptr)
    {
        Object* tags = Object::Produce(TypeOf<TagManager>(), 0, kMemBaseObject, kCreateObjectDefault);
        tags->Reset();
        SetManagerPtrInContext(ManagerContext::kTagManager, tags);
    }
    if (GetManagerPtrFromContext(ManagerContext::kDelayedCallManager) == nullptr)
        SetManagerPtrInContext(ManagerContext::kDelayedCallManager,
                               Object::Produce(TypeOf<DelayedCallManager>(), 0, kMemBaseObject, kCreateObjectDefault));
    SetIsWorldPlaying(true);
    // An inactive prefab with a network view on its root and on a child, both with a script that
    // is told of the instantiation.
    s_Prefab = &CreateGameObjectWithHideFlags("Ship", false, 0, "Transform", "NetworkView", nullptr);
    GameObject& turret = CreateGameObjectWithHideFlags("Turret", false, 0, "Transform", "NetworkView", nullptr);
    turret.QueryComponent<Transform>()->SetParent(s_Prefab->QueryComponent<Transform>());
    AddScript(*s_Prefab, "InstantiatedScript");
    AddScript(turret, "InstantiatedScript");
    // The three clips of the animated views (kept, like the prefab).
    for (int i = 0; i < 3; ++i)
    {
        s_Clips[i] = static_cast<AnimationClip*>(
            Object::Produce(TypeOf<AnimationClip>(), 0, kMemBaseObject, kCreateObjectDefault));
        s_Clips[i]->SetName(i == 0 ? "A" : i == 1 ? "B" : "C");
        s_Clips[i]->SetLegacy(true);
        AnimationCurveVec3 curve;
        curve.AddKey(KeyframeTpl<Vector3f>(0.0f, Vector3f(0.0f, 0.0f, 0.0f)));
        curve.AddKey(KeyframeTpl<Vector3f>(1.0f + float(i), Vector3f(1.0f, float(i), 0.0f)));
        s_Clips[i]->AddPositionCurve(curve, std::string());
    }
    dynamic_array<Object*> existing(kMemTempAlloc);
    Object::FindObjectsOfType(TypeOf<GameObject>(), existing);
    for (Object* object : existing)
        s_KeptGameObjects.insert(object->GetInstanceID());

    s_Stranger = socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK, 0);
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof(s_StrangerAddress);
    if (s_Stranger < 0 || bind(s_Stranger, reinterpret_cast<const sockaddr*>(&local), sizeof(local)) != 0 ||
        getsockname(s_Stranger, reinterpret_cast<sockaddr*>(&s_StrangerAddress), &length) != 0)
    {
        fprintf(stderr, "fuzz: no loopback socket\n");
        abort();
    }
}

void DestroyObjectsOfTheInput()
{
    dynamic_array<Object*> gameObjects(kMemTempAlloc);
    Object::FindObjectsOfType(TypeOf<GameObject>(), gameObjects);
    std::vector<int> made;
    for (Object* object : gameObjects)
        if (s_KeptGameObjects.count(object->GetInstanceID()) == 0)
            made.push_back(object->GetInstanceID());
    fuzz::DestroyObjectsOf(made);
}

// A server and a client joined over loopback, with their views.
class Session
{
public:
    Session()
    {
        const std::map<TavloGUID, int> prefabs = {{kPrefabGUID, s_Prefab->GetInstanceID()}};
        for (NetworkManager* manager : {&server, &client})
        {
            manager->SetAssetToPrefab(prefabs);
            manager->m_Sendrate = 1000;
        }
        if (server.InitializeServer(4, 0, false) != kNoError ||
            client.Connect("127.0.0.1", server.GetPort(), 0, "") != kNoError)
            return;
        // Loopback answers at once; the bound is for a machine under heavy load.
        const uint64_t deadline = GetRakTime() + 10000;
        while (!(client.IsClient() && server.GetConnectionCount() == 1) && GetRakTime() < deadline)
        {
            server.NetworkUpdate();
            client.NetworkUpdate();
            server.GetPeer().WaitForDatagram(1);
        }
        if (!client.IsClient() || server.GetConnectionCount() != 1)
            return;
        clientAddress = client.GetPeer().GetInternalID();
        serverAddress = client.GetServerAddress();
        server.m_UseProxy = true;
        server.m_ProxyAddress = kProxy;
        client.GetFacilitatorAddress(false) = kFacilitator;
        const NetworkViewID scene{0, 1, NetworkViewID::kSceneID};
        const NetworkViewID clientOwned = client.AllocateViewID();
        const NetworkViewID serverOwned = server.AllocateViewID();
        for (NetworkManager* manager : {&server, &client})
        {
            AddView(*manager, scene, "NetworkCallScript", false);
            AddView(*manager, clientOwned, "StateScript", true);
            AddView(*manager, serverOwned, "NetworkCallScript", false);
        }
        const NetworkViewID animated = client.AllocateViewID();
        for (NetworkManager* manager : {&server, &client})
            AddAnimatedView(*manager, animated);
        joined = true;
    }

    // An active game object whose view has the identifier and observes the script, or the transform.
    void AddView(NetworkManager& manager, const NetworkViewID& id, const char* script, bool observeScript)
    {
        GameObject& go = CreateGameObjectWithHideFlags("Networked", true, 0, "Transform", "NetworkView", nullptr);
        MonoBehaviour& behaviour = AddScript(go, script);
        NetworkView* view = go.QueryComponent<NetworkView>();
        view->SetViewID(id);
        view->SetObserved(observeScript ? static_cast<Tavlo::Component*>(&behaviour) : go.QueryComponent<Transform>());
        manager.AddNetworkView(*view);
        views.push_back(view);
    }

    // An active game object whose view observes its Animation of the three clips.
    void AddAnimatedView(NetworkManager& manager, const NetworkViewID& id)
    {
        GameObject& go = CreateGameObjectWithHideFlags("Animated", true, 0, "Transform", "NetworkView", nullptr);
        auto* animation = static_cast<Animation*>(AddComponent(go, "Animation"));
        animation->SetClips(
            {PPtr<AnimationClip>(s_Clips[0]), PPtr<AnimationClip>(s_Clips[1]), PPtr<AnimationClip>(s_Clips[2])});
        NetworkView* view = go.QueryComponent<NetworkView>();
        view->SetViewID(id);
        view->SetObserved(animation);
        manager.AddNetworkView(*view);
        views.push_back(view);
    }

    // Sends bytes as one datagram from the side's socket to the other side, and lets that side read it.
    void SendDatagram(NetworkManager& from, NetworkManager& to, const fuzz::Bytes& bytes)
    {
        const fuzz::Bytes datagram = AsDatagram(bytes);
        from.GetPeer().SetSendFilter(
            [&datagram](std::vector<uint8_t>& out)
            {
                out = datagram;
                return 1;
            });
        from.GetPeer().Ping("127.0.0.1", uint16_t(to.GetPort()));
        from.GetPeer().SetSendFilter(nullptr);
        to.GetPeer().WaitForDatagram(50);
        to.NetworkUpdate();
    }

    void SendFromStranger(const fuzz::Bytes& bytes)
    {
        sockaddr_in target{};
        target.sin_family = AF_INET;
        target.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        target.sin_port = htons(uint16_t(server.GetPort()));
        const fuzz::Bytes datagram = AsDatagram(bytes);
        if (sendto(s_Stranger, datagram.data(), datagram.size(), 0, reinterpret_cast<const sockaddr*>(&target),
                   sizeof(target)) >= 0)
            server.GetPeer().WaitForDatagram(50);
        server.NetworkUpdate();
        DropWhatTheStrangerHeard();
    }

    // A peer of the input's own tries to connect to the stranger's address, which answers each such
    // record with its bytes as a server would; a challenge gets the attempt's own nonce put in, so
    // that the steps after it can be reached.
    void AnswerAttempt(const fuzz::Bytes& bytes)
    {
        if (!attempting)
        {
            attempting = true;
            DropWhatTheStrangerHeard();
            char host[INET_ADDRSTRLEN] = {};
            inet_ntop(AF_INET, &s_StrangerAddress.sin_addr, host, sizeof(host));
            if (!attempt.Startup(1, 0) || !attempt.Connect(host, ntohs(s_StrangerAddress.sin_port), "", 0))
                return;
            // The attempt's request: magic, kind, GUID, nonce.
            uint8_t request[64];
            socklen_t length = sizeof(attemptAddress);
            pollfd entry{s_Stranger, POLLIN, 0};
            if (poll(&entry, 1, 1000) != 1 || recvfrom(s_Stranger, request, sizeof(request), 0,
                                                       reinterpret_cast<sockaddr*>(&attemptAddress), &length) != 26)
                return;
            memcpy(attemptNonce, request + 10, sizeof(attemptNonce));
            attemptHeard = true;
        }
        if (!attemptHeard)
            return;
        fuzz::Bytes datagram = AsDatagram(bytes);
        if (datagram.size() >= 2 + sizeof(attemptNonce) && datagram[1] == 2)
            memcpy(datagram.data() + 2, attemptNonce, sizeof(attemptNonce));
        if (sendto(s_Stranger, datagram.data(), datagram.size(), 0, reinterpret_cast<const sockaddr*>(&attemptAddress),
                   sizeof(attemptAddress)) >= 0)
            attempt.WaitForDatagram(50);
        while (Packet* packet = attempt.Receive())
            attempt.DeallocatePacket(packet);
        DropWhatTheStrangerHeard();
    }

    static void DropWhatTheStrangerHeard()
    {
        uint8_t answer[256];
        while (recv(s_Stranger, answer, sizeof(answer), 0) >= 0)
        {
        }
    }

    void Pump()
    {
        for (int i = 0; i < 3; ++i)
        {
            server.NetworkUpdate();
            client.NetworkUpdate();
        }
    }

    NetworkManager server;
    NetworkManager client;
    SystemAddress clientAddress;
    SystemAddress serverAddress;
    std::vector<NetworkView*> views;
    bool joined = false;
    RakPeer attempt;
    bool attempting = false;
    bool attemptHeard = false;
    sockaddr_in attemptAddress{};
    uint8_t attemptNonce[16] = {};
};

void AppendRecord(fuzz::Bytes& seed, uint8_t kind, const fuzz::Bytes& bytes)
{
    seed.push_back(kind);
    fuzz::Append(seed, uint16_t(bytes.size()));
    fuzz::Append(seed, bytes);
}

// The datagrams both sides send while they call, instantiate, destroy, synchronise state and ask
// for identifiers, made by the peers themselves; each becomes a record to the other side (the
// message it carries, and the datagram whole).
void WriteSeeds(const std::string& folder)
{
    StartNetworking();
    std::vector<std::pair<uint8_t, fuzz::Bytes>> sent; // record kind of the message to the receiver
    {
        Session session;
        if (!session.joined)
        {
            fprintf(stderr, "fuzz: the seed session did not join\n");
            exit(1);
        }
        const auto capture = [&sent](uint8_t toKind)
        {
            return [&sent, toKind](std::vector<uint8_t>& datagram)
            {
                sent.emplace_back(toKind, datagram);
                return 1;
            };
        };
        session.client.GetPeer().SetSendFilter(capture(kMessageToServer));
        session.server.GetPeer().SetSendFilter(capture(kMessageToClient));
        NetworkView* sceneOnClient = session.views[3];
        NetworkView* clientOwnedOnClient = session.views[4];
        NetworkView* serverOwnedOnServer = session.views[2];
        // Calls packed by the script layer from script arguments, and a script's own state.
        RunScenario("NetworkCallApi", "Send", Scripting::ScriptingWrapperFor(sceneOnClient));
        RunScenario("StateScript", "SetTo42",
                    clientOwnedOnClient->GetGameObjectPtr()->QueryComponent<MonoBehaviour>()->GetInstance());
        sceneOnClient->SendRPC("Hit", 0, {1, 2, 3});
        sceneOnClient->SendRPC("Other", 2 | 4, {4});
        serverOwnedOnServer->SendRPC("Hit", 1 | 4, {5, 6});
        clientOwnedOnClient->SendRPCToPlayer("Hit", 0, {7});
        session.Pump();
        for (NetworkView* view : session.views)
            view->GetGameObjectPtr()->QueryComponent<Transform>()->SetLocalPosition(Vector3f(1, 2, 3));
        session.Pump();
        // The animated view's three states as its owner plays and blends them.
        Animation* animated = session.views[7]->GetGameObjectPtr()->QueryComponent<Animation>();
        animated->Play("A", 4);
        animated->Blend("B", 0.5f, 0.0f);
        animated->UpdateAnimation(0.25);
        session.Pump();
        animated->CrossFade("C", 0.0f, 4);
        animated->UpdateAnimation(0.5);
        session.Pump();
        serverOwnedOnServer->SetStateSynchronization(2);
        serverOwnedOnServer->GetGameObjectPtr()->QueryComponent<Transform>()->SetLocalPosition(Vector3f(4, 5, 6));
        session.Pump();
        Object* made = session.client.Instantiate(*s_Prefab, Vector3f(1, 0, 0), Quaternionf::identity(), 0);
        session.Pump();
        if (GameObject* copy = dynamic_cast<GameObject*>(made))
            session.client.DestroyDelayed(copy->QueryComponent<NetworkView>()->GetViewID());
        session.Pump();
        session.client.RemoveRPCs(-1, NetworkViewID::GetUnassignedViewID(), ~0u);
        for (int i = 0; i < 120; ++i)
            session.client.AllocateViewID();
        session.Pump();
        session.Pump();
        session.client.GetPeer().SetSendFilter(nullptr);
        session.server.GetPeer().SetSendFilter(nullptr);
        for (const auto& [name, seed] :
             fuzznetworkrpc::Seeds(kMessageToServer, kMessageToClient, kPumpBoth,
                                   {session.views[0]->GetViewID(), session.views[1]->GetViewID(),
                                    session.views[2]->GetViewID(), session.views[6]->GetViewID()}))
            fuzz::WriteSeed(folder, name, seed);
        for (const auto& [name, seed] :
             fuzznetworkscriptcall::Seeds(kMessageToServer, kPumpBoth, session.views[0]->GetViewID()))
            fuzz::WriteSeed(folder, name, seed);
    }
    DestroyObjectsOfTheInput();

    // Each messages datagram whole, and each message it packs on its own.
    fuzz::Bytes all;
    int n = 0;
    std::vector<RakPeer::MessageRecord> records;
    const fuzz::Bytes* packed = nullptr; // the first datagram of more than one message
    uint8_t packedKind = kDatagramToServer;
    for (const auto& [toKind, datagram] : sent)
    {
        const uint8_t datagramKind = toKind == kMessageToServer ? kDatagramToServer : kDatagramToClient;
        fuzz::Bytes whole;
        AppendRecord(whole, datagramKind, datagram);
        fuzz::WriteSeed(folder, "datagram" + std::to_string(n), whole);
        RakPeer::ReadMessageRecords(datagram.data(), datagram.size(), records);
        size_t messages = 0;
        for (const RakPeer::MessageRecord& record : records)
        {
            if (record.type == RakPeer::MessageRecord::kAcknowledgement)
                continue;
            const fuzz::Bytes message(record.message, record.message + record.length);
            fuzz::Bytes seed;
            AppendRecord(seed, toKind, message);
            AppendRecord(seed, kPumpBoth, {});
            fuzz::WriteSeed(folder, "message" + std::to_string(n) + "-" + std::to_string(messages++), seed);
            AppendRecord(all, toKind, message);
        }
        if (packed == nullptr && messages > 1)
        {
            packed = &datagram;
            packedKind = datagramKind;
        }
        ++n;
    }
    AppendRecord(all, kPumpBoth, {});
    fuzz::WriteSeed(folder, "all-messages", all);
    // A datagram of several messages whose lengths lie: the first runs past the end, is zero, or
    // overlaps the next record's header; the last one's runs past the end. Then the honest one.
    if (packed == nullptr || !RakPeer::ReadMessageRecords(packed->data(), packed->size(), records))
    {
        fprintf(stderr, "fuzz: the seed session sent no datagram of several messages\n");
        exit(1);
    }
    // Where the first and the last message's length (u16, just before its bytes) stand.
    std::vector<const RakPeer::MessageRecord*> messages;
    for (const RakPeer::MessageRecord& record : records)
        if (record.type != RakPeer::MessageRecord::kAcknowledgement)
            messages.push_back(&record);
    const size_t firstLength = size_t(messages.front()->message - packed->data()) - 2;
    const size_t lastLength = size_t(messages.back()->message - packed->data()) - 2;
    fuzz::Bytes lies;
    for (const std::pair<size_t, uint16_t>& lie : {std::pair<size_t, uint16_t>(firstLength, 0xFFFF),
                                                   {firstLength, 0},
                                                   {firstLength, uint16_t(messages.front()->length + 3)},
                                                   {lastLength, uint16_t(messages.back()->length + 1)}})
    {
        fuzz::Bytes lying = *packed;
        lying[lie.first] = uint8_t(lie.second >> 8);
        lying[lie.first + 1] = uint8_t(lie.second);
        AppendRecord(lies, packedKind, lying);
        AppendRecord(lies, kPumpBoth, {});
    }
    AppendRecord(lies, packedKind, *packed);
    AppendRecord(lies, kPumpBoth, {});
    fuzz::WriteSeed(folder, "lying-lengths", lies);
    // Hand-shake steps a stranger may send: a request and a proof of no challenge.
    fuzz::Bytes request{0xA7, 1};
    request.resize(2 + 8 + 16, 0x11);
    fuzz::Bytes proof{0xA7, 3};
    proof.resize(2 + 8 + 32 + 32, 0x22);
    fuzz::Bytes stranger;
    AppendRecord(stranger, kStrangerDatagram, request);
    AppendRecord(stranger, kStrangerDatagram, proof);
    fuzz::WriteSeed(folder, "stranger", stranger);
    // Clock pings each way and a stranger's, and answers that echo no ping of the receiver's, around
    // a time-stamped message whose stamp the receiver turns into its own clock.
    const fuzz::Bytes clockPing{0xA7, 13, 0, 0, 0, 0, 0, 0, 0x10, 0};
    const fuzz::Bytes clockAnswer{0xA7, 14, 0, 0, 0, 0, 0, 0, 0x10, 0, 0xFF, 0, 0, 0, 0, 0, 0, 1};
    fuzz::Bytes clock;
    AppendRecord(clock, kDatagramToServer, clockPing);
    AppendRecord(clock, kDatagramToClient, clockPing);
    AppendRecord(clock, kStrangerDatagram, clockPing);
    AppendRecord(clock, kDatagramToServer, clockAnswer);
    AppendRecord(clock, kDatagramToClient, clockAnswer);
    AppendRecord(clock, kPumpBoth, {});
    // (An unreliable state message of the session's, numbered past any the receiver has seen, alone
    // in its datagram.)
    bool stamped = false;
    for (const auto& [toKind, datagram] : sent)
    {
        RakPeer::ReadMessageRecords(datagram.data(), datagram.size(), records);
        for (const RakPeer::MessageRecord& record : records)
            if (!stamped && record.type == RakPeer::MessageRecord::kUnreliable && record.length > 9 &&
                record.message[0] == ID_TIMESTAMP)
            {
                fuzz::Bytes later{0xA7,
                                  6,
                                  RakPeer::MessageRecord::kUnreliable,
                                  0x40,
                                  0,
                                  0,
                                  0,
                                  uint8_t(record.length >> 8),
                                  uint8_t(record.length)};
                later.insert(later.end(), record.message, record.message + record.length);
                AppendRecord(clock, toKind == kMessageToServer ? kDatagramToServer : kDatagramToClient, later);
                stamped = true;
            }
    }
    AppendRecord(clock, kPumpBoth, {});
    fuzz::WriteSeed(folder, "clock", clock);
    for (const auto& [name, seed] : fuzznetworkproxy::Seeds(kMessageFromProxy, kMessageFromFacilitator, kPumpBoth))
        fuzz::WriteSeed(folder, name, seed);
    // A server's answers to an attempt: a challenge (the nonce is put in), then acceptance or refusal.
    fuzz::Bytes challenge{0xA7, 2};
    challenge.resize(2 + 2 * 16, 0x33);
    fuzz::Bytes accepted{0xA7, 4, 0, 0, 0, 0, 0, 0, 0, 9, 127, 0, 0, 1, 0x1F, 0x90};
    const fuzz::Bytes refused{0xA7, 5, 23};
    for (const fuzz::Bytes& last : {accepted, refused})
    {
        fuzz::Bytes answers;
        AppendRecord(answers, kAnswerToAttempt, challenge);
        AppendRecord(answers, kAnswerToAttempt, last);
        fuzz::WriteSeed(folder, last.size() == accepted.size() ? "attempt-accepted" : "attempt-refused", answers);
    }
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    fuzz::HandleSeedWriting(*argc, *argv, &WriteSeeds);
    StartNetworking();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    {
        Session session;
        if (!session.joined)
        {
            fprintf(stderr, "fuzz: the server and the client did not join over loopback\n");
            abort();
        }
        fuzz::Input input(data, size);
        while (input.Remaining() > 0)
        {
            const uint8_t kind = input.Byte() % kRecordKindCount;
            size_t length = input.Byte();
            length |= size_t(input.Byte()) << 8;
            length = std::min(length, input.Remaining());
            const fuzz::Bytes bytes(input.Cursor(), input.Cursor() + length);
            input.Skip(length);
            Packet packet;
            packet.data = bytes;
            switch (kind)
            {
            case kMessageToServer:
                packet.systemAddress = session.clientAddress;
                session.server.ProcessPacket(packet);
                break;
            case kMessageToClient:
                packet.systemAddress = session.serverAddress;
                session.client.ProcessPacket(packet);
                break;
            case kDatagramToServer:
                session.SendDatagram(session.client, session.server, bytes);
                break;
            case kDatagramToClient:
                session.SendDatagram(session.server, session.client, bytes);
                break;
            case kStrangerDatagram:
                session.SendFromStranger(bytes);
                break;
            case kAnswerToAttempt:
                session.AnswerAttempt(bytes);
                break;
            case kMessageFromProxy:
                packet.systemAddress = kProxy;
                session.server.ProcessPacket(packet);
                break;
            case kMessageFromFacilitator:
                packet.systemAddress = kFacilitator;
                session.client.ProcessPacket(packet);
                break;
            default:
                session.Pump();
                break;
            }
        }
        DestroyObjectsOfTheInput();
    }
    return 0;
}
