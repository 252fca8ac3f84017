/*
 * Keeps one observed component in step across a connection and carries script calls addressed by
 * view ID. Send sorts the manager's players into those due a whole initial state and those due an
 * update, has PackStateMessage build each message once and hands it to the manager; on arrival
 * UnpackStateMessage sets up the reader and UnpackState applies the values. In synchronization
 * mode 1 both ends keep the last state as the base for the next update, so the two records must
 * advance together. Script calls go from RPCCall or RPCCallSpecificTarget through argument packing
 * to the manager.
 */
#include "Runtime/LegacyNetwork/NetworkView.h"

#include <cstring>

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Modules/IPhysics.h"
#include "Runtime/Core/Modules/ModuleInterfaces.h"
#include "Runtime/Core/Strings/StringFormat.h"
#include "Runtime/LegacyNetwork/BitstreamPacker.h"
#include "Runtime/LegacyNetwork/NetworkManager.h"
#include "Runtime/LegacyNetwork/SerializeAnimation.h"
#include "Runtime/Mono/MonoScriptCache.h"
#include "Runtime/Mono/ScriptingBackend.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectTransfer.h"
#include "Runtime/Objects/ObjectSerialize.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Objects/Type.h"
#include "Runtime/Objects/TypeManager.h"

// InitializeClass passes the same 148 to MarkDeprecated, so the two numbers must change together.
TAVLO_IMPLEMENT_CLASS_WITH_HOOKS(NetworkView, "NetworkView", "", 148, kClassSealed, &NetworkView::InitializeClass, nullptr,
                                 &NetworkView::CleanupClass);
TAVLO_IMPLEMENT_OBJECT_SERIALIZE(NetworkView)

namespace
{
// Shared by all views. Each entry is tested for null before it is called, so a player without
// scripting can leave the table unfilled.
RPCScriptLayer s_RPCScriptLayer;
}

void SetRPCScriptLayer(const RPCScriptLayer& layer)
{
    s_RPCScriptLayer = layer;
}

const RPCScriptLayer& GetRPCScriptLayer()
{
    return s_RPCScriptLayer;
}

void NetworkView::InitializeClass()
{
    // The component is kept for older games only: its type says so to whoever asks.
    TypeManager::Get().MarkDeprecated(148);
    // CleanupClass registers null in its place, so the handler is not left registered after the
    // class is gone.
    RegisterMonoRPC(&NetworkManager::RegisterScriptRPC);
}

void NetworkView::CleanupClass()
{
    RegisterMonoRPC(nullptr);
}

NetworkView::~NetworkView()
{
    ThreadedCleanup();
}

void NetworkView::MainThreadCleanup()
{
    if (m_Manager != nullptr)
    {
        // Held in a local, so the second removal does not depend on m_Manager still being set
        // after the first. Both calls are needed: one undoes AddToManager, the other the
        // AddAllNetworkView of AwakeFromLoad.
        NetworkManager* manager = m_Manager;
        manager->RemoveNetworkView(*this);
        manager->RemoveAllNetworkView(*this);
    }
    Super::MainThreadCleanup();
}

void NetworkView::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Super::AwakeFromLoad(mode);
    GetManager().AddAllNetworkView(*this);
    if (GetGameObjectPtr() != nullptr && GetGameObjectPtr()->IsActive())
        SetupSceneViewID();
    // Comes after SetupSceneViewID, so that a scene ID allocated or replaced there also gets the
    // current level prefix.
    if ((mode & 1) != 0 && m_ViewID.m_Type == NetworkViewID::kSceneID)
        m_ViewID.m_LevelPrefix = uint32_t(GetManager().m_LevelPrefix);
}

// Hands out scene IDs only while the world is not playing; during play the ID stays as loaded or
// assigned. An ID that is already set is replaced by whatever ValidateSceneViewID answers, which
// may be a different one.
void NetworkView::SetupSceneViewID()
{
    if (IsWorldPlaying())
        return;
    NetworkManager& manager = GetManager();
    if (m_ViewID == NetworkViewID::GetUnassignedViewID())
    {
        if (manager.GetDebugLevel() > 0)
            LogString("Allocating scene view ID to new object");
        m_ViewID = manager.AllocateSceneViewID();
    }
    else
        m_ViewID = manager.ValidateSceneViewID(*this, m_ViewID);
}

void NetworkView::AddToManager()
{
    // The list is chosen here only: a later change of mode does not move the view.
    NetworkManager& manager = GetNetworkManager();
    // Mode 0 sends no state, so such a view goes into a list of its own.
    if (m_StateSynchronization != 0)
        manager.AddNetworkView(*this);
    else
        manager.AddNonSyncNetworkView(*this);
}

// Takes back only what AddToManager did; the entry made by AddAllNetworkView is removed in
// MainThreadCleanup.
void NetworkView::RemoveFromManager()
{
    if (m_Manager != nullptr)
        m_Manager->RemoveNetworkView(*this);
}

// Falls back to the global manager while the view has none of its own, so callers get a reference
// and need no null test.
NetworkManager& NetworkView::GetManager() const
{
    return m_Manager != nullptr ? *m_Manager : GetNetworkManager();
}

// True means that the caller should go on to the send, not that anything was packed: when
// disconnected, the parameters stay empty and SendRPC reports the error. False means that the call
// must be dropped.
bool NetworkView::PackScriptArguments(const std::string& function, MonoArray* arguments,
                                      std::vector<uint8_t>& parameters)
{
    // Without a connection the send itself says why nothing goes.
    if (GetManager().GetPeerType() == kDisconnected)
        return true;
    if (s_RPCScriptLayer.pack == nullptr)
    {
        // A call without arguments needs no packer: its empty parameter block is already complete.
        if (scripting_array_length_safe(arguments) == 0)
            return true;
        GetManager().NetworkError(
            GetInstanceID(), Format("Sending RPC '%s' failed because script arguments cannot be packed in this player.",
                                    function.c_str()));
        return false;
    }
    return s_RPCScriptLayer.pack(*this, function, arguments, parameters);
}

// The refusals that do not depend on the arguments come first: a call that could not be sent is
// not packed, so its arguments are not judged.
bool NetworkView::MaySendRPC(const std::string& function) const
{
    // SendRPC and SendRPCToPlayer repeat these two tests, so a change here has to be made there as
    // well.
    NetworkManager& manager = GetManager();
    if (manager.GetPeerType() != kServer && manager.GetPeerType() != kClient)
    {
        manager.NetworkError(GetInstanceID(), "Can't send RPC function since no connection was started.");
        return false;
    }
    if (!manager.MaySend(m_Group))
    {
        manager.NetworkInfo(
            GetInstanceID(),
            Format("RPC %s is ignored since the group of its network view is disabled.", function.c_str()));
        return false;
    }
    return true;
}

void NetworkView::RPCCall(const std::string& function, int mode, MonoArray* arguments)
{
    if (!MaySendRPC(function))
        return;
    std::vector<uint8_t> parameters;
    if (PackScriptArguments(function, arguments, parameters))
        SendRPC(function, mode, parameters);
}

void NetworkView::RPCCallSpecificTarget(const std::string& function, int player, MonoArray* arguments)
{
    if (!MaySendRPC(function))
        return;
    NetworkManager& manager = GetManager();
    // The server has an entry for each player it can reach, so a missing one ends the call. A
    // client goes on, because SendRPCToPlayer can ask the server to pass the call along.
    if (manager.IsServer() && manager.GetPlayerEntry(player) == nullptr)
        return manager.NetworkError(GetInstanceID(),
                                    "Can't send RPC function because the target is not connected to the server.");
    std::vector<uint8_t> parameters;
    if (PackScriptArguments(function, arguments, parameters))
        SendRPCToPlayer(function, player, parameters);
}

namespace
{
void AppendViewID(std::vector<uint8_t>& block, NetworkViewID id)
{
    BitstreamPacker packer(block);
    packer.Serialize(id);
}

// Tests the ID before anything is written. The limits in the text are the largest 15-bit and
// 14-bit numbers, 32767 and 16383.
bool CheckSendable(const NetworkView& view, NetworkManager& manager)
{
    if (view.GetViewID().FitsCompactForm())
        return true;
    manager.NetworkError(view.GetInstanceID(), Format("View ID '%s' cannot be sent: a scene view ID's level prefix must "
                                                      "stay at or below 32767 and its number at or below 16383.",
                                                      view.GetViewID().ToString().c_str()));
    return false;
}
} // namespace

// Builds a block of view ID, three mode bits, a relay bit for some modes and then the arguments.
// Depending on the mode the call also runs on this machine before the manager distributes it.
void NetworkView::SendRPC(const std::string& function, int mode, const std::vector<uint8_t>& parameters)
{
    NetworkManager& manager = GetManager();
    if (manager.GetPeerType() != kServer && manager.GetPeerType() != kClient)
        return manager.NetworkError(GetInstanceID(), "Can't send RPC function since no connection was started.");
    if (!manager.MaySend(m_Group))
        return manager.NetworkInfo(
            GetInstanceID(),
            Format("RPC %s is ignored since the group of its network view is disabled.", function.c_str()));
    if (!CheckSendable(*this, manager))
        return;
    // Only three bits are written, so only three are kept. The low two choose the kind of target
    // and the third travels along: mode 6 is sent as 6, but 6 & 3 is 2, so it is treated like mode
    // 2 below.
    mode &= 7;
    std::vector<uint8_t> block;
    {
        BitstreamPacker out(block);
        // Serialize is the same call that fills a variable when reading, so it gets a local copy
        // and not the member.
        NetworkViewID id = m_ViewID;
        out.Serialize(id);
        out.WriteBits(uint32_t(mode), 3);
        // Modes 3 and 7 have one more bit after them, as in SendRPCToPlayer, where 0 means direct
        // delivery and 1 announces a player number. Leaving it out would shift the arguments by a
        // bit for whoever reads the block.
        if ((mode & 3) == 3)
            out.WriteBits(0, 1);
        std::vector<uint8_t> copy = parameters;
        out.SerializeBytes(copy.data(), copy.size());
    }
    // Modes 2 and 6 include the sender, which runs the call at once with its own time and player
    // ID. The result is not looked at: the call goes out even when no local script takes it.
    if ((mode & 3) == 2)
    {
        NetworkMessageInfo info;
        info.timestamp = manager.GetTime();
        info.sender = manager.GetPlayerID();
        info.viewID = m_ViewID;
        InvokeRPC(function, parameters.data(), parameters.size(), info);
    }
    manager.PerformRPC(function, mode, block, m_ViewID, m_Group);
}

// Writes the same block as SendRPC with the mode fixed at 3, followed by the relay bit and, for a
// relayed call, the number of the final player. The target that is handed to the manager is then
// the server and not that player.
void NetworkView::SendRPCToPlayer(const std::string& function, int player, const std::vector<uint8_t>& parameters)
{
    NetworkManager& manager = GetManager();
    if (manager.GetPeerType() != kServer && manager.GetPeerType() != kClient)
        return manager.NetworkError(GetInstanceID(), "Can't send RPC function since no connection was started.");
    if (!manager.MaySend(m_Group))
        return manager.NetworkInfo(
            GetInstanceID(),
            Format("RPC %s is ignored since the group of its network view is disabled.", function.c_str()));
    if (!CheckSendable(*this, manager))
        return;
    std::vector<uint8_t> block;
    BitstreamPacker out(block);
    NetworkViewID id = m_ViewID;
    out.Serialize(id);
    out.WriteBits(3, 3);
    // With an entry the block goes straight to the player. If a client without an entry for player
    // 4 calls it, the block carries bit 1 and the number 4 and is sent to entry 0.
    const PlayerTable* target = manager.GetPlayerEntry(player);
    if (target != nullptr)
        out.WriteBits(0, 1);
    else if (manager.IsServer())
        return manager.NetworkError(GetInstanceID(),
                                    "Can't send RPC function because the target is not connected to the server.");
    else
    {
        // A client reaches another client through the server, which passes the call on.
        out.WriteBits(1, 1);
        uint32_t targetPlayer = uint32_t(player);
        out.Serialize(targetPlayer);
        // Entry 0 is the server; without it there is no way to relay, and the call ends without a
        // message.
        target = manager.GetPlayerEntry(0);
        if (target == nullptr)
            return;
    }
    std::vector<uint8_t> copy = parameters;
    out.SerializeBytes(copy.data(), copy.size());
    manager.PerformRPCSpecificTarget(function, *target, block, m_Group);
}

// Runs a call on this view's scripts, for a local call from SendRPC just as for any other caller.
// Without a script layer no function can be found, so that case is reported as a missing function
// and answered with false.
bool NetworkView::InvokeRPC(const std::string& function, const uint8_t* parameters, size_t size,
                            const NetworkMessageInfo& info)
{
    if (s_RPCScriptLayer.invoke != nullptr)
        return s_RPCScriptLayer.invoke(*this, function, parameters, size, info);
    GetManager().NetworkError(GetInstanceID(),
                              Format("RPC call failed because the function '%s' does not exist in any script "
                                     "attached to'%s'",
                                     function.c_str(), GetGameObjectPtr() != nullptr ? GetName() : ""));
    return false;
}

namespace
{
// The largest changes that are not sent (delta compression).
const float kPositionDelta = 0.00001f;
const float kRotationDelta = 0.0001f;

bool IsScript(const Tavlo::Component& component)
{
    // Looked up by name once, at the first call, and kept from then on, even when the result is
    // null. The type therefore has to be registered before the first state is packed or unpacked.
    static const Tavlo::Type* const script = Tavlo::Type::FindTypeByName("MonoBehaviour");
    return script != nullptr && component.GetType()->IsDerivedFrom(script);
}

bool IsRigidbody(const Tavlo::Component& component)
{
    // Kept in the same way; if the type is not there, no component counts as a rigidbody.
    static const Tavlo::Type* const body = Tavlo::Type::FindTypeByName("Rigidbody");
    return body != nullptr && component.GetType()->IsDerivedFrom(body);
}
} // namespace

// Writes local, not world, values in an order that UnpackTransform must repeat exactly. The answer
// says whether the packer found a change, which decides whether Send lets an update go out.
bool PackTransform(Transform& transform, BitstreamPacker& packer)
{
    Vector3f position = transform.GetLocalPosition();
    Quaternionf rotation = transform.GetLocalRotation();
    Vector3f scale = transform.GetLocalScale();
    packer.Serialize(position, kPositionDelta);
    packer.Serialize(rotation, kRotationDelta);
    packer.Serialize(scale, kPositionDelta);
    return packer.HasChanged();
}

bool UnpackTransform(Transform& transform, BitstreamPacker& packer)
{
    // The variables start from the present placement, so a value the packer does not fill stays as
    // it is.
    Vector3f position = transform.GetLocalPosition();
    Quaternionf rotation = transform.GetLocalRotation();
    Vector3f scale = transform.GetLocalScale();
    packer.Serialize(position, kPositionDelta);
    packer.Serialize(rotation, kRotationDelta);
    packer.Serialize(scale, kPositionDelta);
    // A state cut short is not applied at all: half a placement is worse than the last whole one.
    if (!packer.HasReadPastEnd())
        transform.SetLocalTRS(position, rotation, scale);
    return packer.HasChanged();
}

// Handles both directions, so the order of the fields cannot differ between sender and receiver.
// Without a physics module it still writes or reads all four fields, to keep the stream's layout,
// but uses a default state and applies nothing.
bool SerializeRigidbody(Tavlo::Component& body, BitstreamPacker& packer)
{
    IPhysics* physics = GetIPhysics();
    IPhysics::RigidBodyState state;
    if (packer.IsWriting() && physics != nullptr)
        physics->GetRigidBodyState(body, state);
    packer.Serialize(state.position, kPositionDelta);
    packer.Serialize(state.rotation, kRotationDelta);
    packer.Serialize(state.velocity, kPositionDelta);
    packer.Serialize(state.angularVelocity, kPositionDelta);
    // As for a transform: a state cut short is not applied.
    if (packer.IsReading() && !packer.HasReadPastEnd() && physics != nullptr)
        physics->SetRigidBodyState(body, state);
    return packer.HasChanged();
}

bool SerializeMono(Tavlo::Component& script, BitstreamPacker& packer, const NetworkMessageInfo& info)
{
    // Without a script layer nothing is written or read, and the answer is whatever the packer
    // already holds.
    if (s_RPCScriptLayer.serialize == nullptr)
        return packer.HasChanged();
    return s_RPCScriptLayer.serialize(script, packer, info);
}

// The first matching kind decides the format, and UnpackState has to test in the same order. False
// covers several cases: nothing observed, an unsupported type or no change.
bool NetworkView::PackState(BitstreamPacker& packer)
{
    Tavlo::Component* observed = GetObserved();
    if (observed == nullptr)
        return false;
    if (IsRigidbody(*observed))
        return SerializeRigidbody(*observed, packer);
    if (Transform* transform = dynamic_cast<Transform*>(observed))
        return PackTransform(*transform, packer);
    if (IsLegacyAnimation(*observed))
        return SerializeAnimation(*observed, packer);
    if (IsScript(*observed))
    {
        NetworkMessageInfo info;
        // No message has arrived on the packing side, so time and sender are both given as -1.
        info.timestamp = -1.0;
        info.sender = -1;
        info.viewID = m_ViewID;
        return SerializeMono(*observed, packer, info);
    }
    GetManager().NetworkError(GetInstanceID(), Format("Network View synchronization of  %s is not supported. Pack the "
                                                      "state manually from a script.",
                                                      observed->GetType()->GetName()));
    return false;
}

// The message is ID_TIMESTAMP, the eight clock bytes, the message ID, the view ID and then the
// state. Returns what PackState answers; the header is complete either way, so an initial state
// can be sent even when nothing changed.
bool NetworkView::PackStateMessage(uint8_t messageID, std::vector<uint8_t>& message)
{
    // The sender's clock goes first, so that the receiver's script knows when the state was taken.
    const uint64_t timestamp = GetManager().GetTimestamp();
    message.assign(kStateTimestampHeaderSize + 1, 0);
    message[0] = ID_TIMESTAMP;
    // Highest byte first, whatever the machine's own order: the shift runs from 56 down to 0, so a
    // timestamp of 0x0102 puts 0x01 in message[7] and 0x02 in message[8].
    for (size_t byte = 0; byte < 8; ++byte)
        message[1 + byte] = uint8_t(timestamp >> (56 - 8 * byte));
    message[kStateTimestampHeaderSize] = messageID;
    AppendViewID(message, m_ViewID);
    // Outside mode 1 no record is kept, and each message holds the state without reference to an
    // earlier one.
    if (m_StateSynchronization != 1)
    {
        BitstreamPacker packer(message);
        return PackState(packer);
    }
    // An initial state is packed against no base, since its receiver has none; an update is packed
    // against the last state sent.
    const bool initial = messageID == kInitialState;
    m_PackedState.clear();
    // The new record is collected in m_PackedState because m_LastSentState is still being read as
    // the base. It becomes the base only through CommitSentState, so unsent changes add up: a
    // drift of 0.000004 per frame stays under the 0.00001 limit for two frames and is sent in the
    // third, at 0.000012.
    BitstreamPacker packer(message, &m_PackedState, initial ? nullptr : m_LastSentState.data(),
                           initial ? 0 : m_LastSentState.size());
    return PackState(packer);
}

void NetworkView::UnpackStateMessage(uint8_t messageID, const uint8_t* state, size_t size,
                                     const NetworkMessageInfo& info)
{
    NetworkManager& manager = GetManager();
    if (messageID == kInitialState)
    {
        // The empty record matches the sender, which packs an initial state without a base.
        m_HasReceivedInitialState = true;
        m_LastReceivedState.clear();
    }
    else if (!m_HasReceivedInitialState && m_StateSynchronization == 1)
        return manager.NetworkError(GetInstanceID(), Format("Received state update for view ID %s but no initial state "
                                                            "has ever been sent. Ignoring message.\n",
                                                            m_ViewID.ToString().c_str()));
    if (m_StateSynchronization == 1)
    {
        // Collected apart from m_LastReceivedState, which the packer reads as its base at the same
        // time.
        std::vector<uint8_t> received;
        received.reserve(m_LastReceivedState.size());
        BitstreamPacker packer(state, size, &received, m_LastReceivedState.data(), m_LastReceivedState.size());
        UnpackState(packer, info);
        // A state cut short leaves the record as it was: the values in it are still what the sender holds.
        if (!packer.HasReadPastEnd())
            m_LastReceivedState.swap(received);
    }
    else
    {
        BitstreamPacker packer(state, size);
        UnpackState(packer, info);
    }
    // A state arrives for every view every frame: its text is made only when it is logged.
    if (manager.GetDebugLevel() >= 2)
        manager.NetworkLog(GetInstanceID(),
                           Format("Received state update for view ID %s\n", m_ViewID.ToString().c_str()));
}

// Picks the reader by the type of the observed component here, as the message does not name one.
// Both ends must therefore observe the same kind of component.
void NetworkView::UnpackState(BitstreamPacker& packer, const NetworkMessageInfo& info)
{
    Tavlo::Component* observed = GetObserved();
    if (observed == nullptr)
        return LogString(Format("Receiving state for an object whose network view exists but the observed object no "
                                "longer exists (%s)",
                                m_ViewID.ToString().c_str())
                             .c_str());
    if (IsRigidbody(*observed))
        SerializeRigidbody(*observed, packer);
    else if (Transform* transform = dynamic_cast<Transform*>(observed))
        UnpackTransform(*transform, packer);
    else if (IsLegacyAnimation(*observed))
        SerializeAnimation(*observed, packer);
    else if (IsScript(*observed))
        SerializeMono(*observed, packer, info);
    else
        return GetManager().NetworkError(GetInstanceID(), "Network View synchronization error. Received packet but the "
                                                          "observed class is not supported as a synchronization type");
    if (packer.HasReadPastEnd())
        GetManager().NetworkError(GetInstanceID(),
                                  Format("State update for view '%s' was cut short.", m_ViewID.ToString().c_str()));
}

// With exceptTarget set the state goes to everyone but the target, otherwise to the target alone.
// Each player falls into one of two lists or is left out, and the state is packed at most once per
// list, however many players there are.
void NetworkView::Send(const SystemAddress& target, bool exceptTarget)
{
    NetworkManager& manager = GetManager();
    const bool client = manager.IsClient();
    const int owner = manager.GetNetworkViewIDOwner(m_ViewID);
    // Sending leaves the player table as it is: its entries can be pointed at.
    std::vector<const PlayerTable*> updated, initial;
    updated.reserve(manager.GetPlayers().size());
    for (const PlayerTable& player : manager.GetPlayers())
    {
        const bool selected = exceptTarget ? player.address != target : player.address == target;
        if (!selected || player.disconnected)
            continue;
        // The owner never gets its own state back, also while its address is not yet known here.
        if (exceptTarget && !client && player.playerID == owner)
            continue;
        if (!client && !manager.MaySendToPlayer(player.address, m_Group))
        {
            // A player left out misses the changes sent meanwhile, against which later updates are
            // packed: it gets a whole initial state again once it is sent to.
            SetInitState(player.initIndex, false);
            continue;
        }
        if (!CheckScope(player.initIndex))
        {
            // As with a closed group, the player starts over with a whole state once it is back in
            // scope.
            SetInitState(player.initIndex, false);
            continue;
        }
        if (GetInitStateStatus(player.initIndex))
            updated.push_back(&player);
        else
        {
            initial.push_back(&player);
            // Marked right away, so that the next call finds the player among those due an update.
            SetInitState(player.initIndex, true);
        }
    }
    const char* broadcast = exceptTarget ? "on" : "off";
    // Every view sends every frame: the texts are made only when they are logged.
    const bool logged = manager.GetDebugLevel() >= 2;
    std::vector<uint8_t> message;
    // Players that have the initial state get an update only when something changed: in mode 1
    // against the last state sent, reliably; otherwise whole and unreliably.
    if (!updated.empty() && PackStateMessage(kViewStateUpdate, message))
    {
        const PacketReliability reliability = m_StateSynchronization == 1 ? RELIABLE_ORDERED : UNRELIABLE_SEQUENCED;
        for (const PlayerTable* player : updated)
            SendState(manager, message, *player, reliability,
                      "Sending state update relay message through proxy, destination is %s",
                      player->relayed ? "Failed to send relayed state update" : "Failed to send state update");
        // Committed once after the loop, because all these players got the same bytes and share
        // one base.
        CommitSentState();
        if (logged)
            manager.NetworkLog(GetInstanceID(), Format("Sending generic state update, broadcast %s, view ID '%s'\n",
                                                       broadcast, m_ViewID.ToString().c_str()));
    }
    // The others get the whole state, reliably, whether it changed or not.
    if (!initial.empty())
    {
        // Has to follow the updates. Committing the initial state first would make the present
        // state the base, and the update would then find no change and leave its players without
        // the latest values.
        PackStateMessage(kInitialState, message);
        for (const PlayerTable* player : initial)
            SendState(manager, message, *player, RELIABLE_ORDERED,
                      "Sending initial state relay message through proxy, destination is %s",
                      player->relayed ? "Failed to send relayed initial update" : "Failed to send initial update");
        CommitSentState();
        if (logged)
            manager.NetworkLog(GetInstanceID(),
                               Format("Sending generic initial state update, broadcast %s, view ID '%s'\n", broadcast,
                                      m_ViewID.ToString().c_str()));
    }
}

// The relayedLog text is a format with one %s for the address, while failure is logged as it
// stands. A failed send is only reported, so the caller's loop goes on to the next player.
void NetworkView::SendState(NetworkManager& manager, const std::vector<uint8_t>& message, const PlayerTable& player,
                            PacketReliability reliability, const char* relayedLog, const char* failure)
{
    if (player.relayed)
        manager.NetworkLog(GetInstanceID(), Format(relayedLog, player.address.ToString().c_str()));
    if (!manager.SendEngineMessage(message, player.address, reliability))
        manager.NetworkError(GetInstanceID(), failure);
}

void NetworkView::SendToAllButOwner()
{
    Send(m_OwnerAddress, true);
}

void NetworkView::SetViewID(const NetworkViewID& id)
{
    NetworkManager& manager = GetManager();
    manager.NetworkLog(GetInstanceID(), Format("Assigning a view ID: old view ID '%s', new view ID '%s'\n",
                                               m_ViewID.ToString().c_str(), id.ToString().c_str()));
    // Three cases: an ID allocated here belongs to this machine, the server can look up the
    // owner's address, and a client marks any other owner as unknown with 0.
    if (manager.WasViewIdAllocatedByMe(id))
        m_OwnerAddress = manager.GetPlayerAddress();
    else if (manager.IsServer())
        m_OwnerAddress = manager.GetSystemAddressFromIndex(manager.GetNetworkViewIDOwner(id));
    else
        m_OwnerAddress.binaryAddress = 0;
    // Every connection known now is in scope; a count of 0 frees the set.
    const size_t connections = manager.GetInitIndexCount();
    // Swapping with an empty vector gives the memory back, which resizing to 0 need not do. The
    // resize in the other branch sets only added entries to true: a set of {false} grown to three
    // becomes {false, true, true}, so an earlier exclusion holds.
    if (connections == 0)
        std::vector<bool>().swap(m_Scope);
    else
        m_Scope.resize(connections, true);
    m_ViewID = id;
}

bool NetworkView::GetInitStateStatus(int initIndex) const
{
    return HasInitState(initIndex);
}

// Makes the view start afresh: without initial-state marks the next Send treats each player it
// selects as new, and 0 is the same mark for an unknown owner that SetViewID uses.
void NetworkView::ClearInitStateAndOwner()
{
    ClearInitState();
    m_OwnerAddress.binaryAddress = 0;
}

// An index outside the vector counts as not sent yet, so a new connection needs no entry
// beforehand.
bool NetworkView::HasInitState(int initIndex) const
{
    return initIndex >= 0 && size_t(initIndex) < m_InitState.size() && m_InitState[size_t(initIndex)];
}

void NetworkView::SetInitState(int initIndex, bool sent)
{
    // Refuses negative indices, such as the -1 of a player without one, and caps the vector at
    // 65536 entries.
    if (initIndex < 0 || initIndex > 65535)
        return;
    // The gap is filled with false, which reads the same as having no entry: setting index 3 in an
    // empty set leaves 0 to 2 still due an initial state.
    if (size_t(initIndex) >= m_InitState.size())
        m_InitState.resize(size_t(initIndex) + 1, false);
    m_InitState[size_t(initIndex)] = sent;
}

Tavlo::Component* NetworkView::GetObserved() const
{
    return m_Observed;
}

void NetworkView::SetObserved(Tavlo::Component* component)
{
    m_Observed = component;
}

void NetworkView::SetGroup(unsigned group)
{
    // The parameter is unsigned, so a negative number arrives as a very large one and is refused
    // too. The old group then stays.
    if (group >= 32)
        return ErrorStringObject("Groups must be between 0 and 31.", GetInstanceID());
    m_Group = group;
}

void NetworkView::SetScope(int initIndex, bool inScope)
{
    if (initIndex < 0 || initIndex > 65535)
        return;
    // Taken before the resize, after which the index would always count as known and the text for
    // a new one would never be chosen.
    const bool known = size_t(initIndex) < m_Scope.size();
    if (!known)
        m_Scope.resize(size_t(initIndex) + 1, false);
    m_Scope[size_t(initIndex)] = inScope;
    GetManager().NetworkInfo(GetInstanceID(), Format(known ? "Scope index %d is now %s scope for %s"
                                                           : "New scope index %d is now %s scope for %s",
                                                     initIndex, inScope ? "in" : "out of",
                                                     m_ViewID.ToString().c_str()));
}

// Not a pure query: an index seen for the first time is stored as in scope, with a log entry from
// SetScope. A player that connects after SetViewID is thus sent to unless it is excluded.
bool NetworkView::CheckScope(int initIndex)
{
    if (initIndex < 0)
        return false;
    if (size_t(initIndex) >= m_Scope.size())
    {
        SetScope(initIndex, true);
        return true;
    }
    return m_Scope[size_t(initIndex)];
}

// Puts an index back in scope without growing the set; one beyond the end needs nothing, as
// CheckScope adds it in scope on first use.
void NetworkView::ResetScope(int initIndex)
{
    if (initIndex >= 0 && size_t(initIndex) < m_Scope.size())
        m_Scope[size_t(initIndex)] = true;
}

// Scope is stored by initIndex and not by player number, so the number is translated through the
// player table first. An entry whose index is still -1 has no place in the set and is reported
// like an unknown player.
bool NetworkView::SetPlayerScope(int player, bool inScope)
{
    NetworkManager& manager = GetManager();
    const PlayerTable* entry = manager.GetPlayerEntry(player);
    if (entry == nullptr || entry->initIndex == -1)
    {
        manager.NetworkError(GetInstanceID(), Format("Player index %d not found when setting scope in network view %s",
                                                     player, m_ViewID.ToString().c_str()));
        return false;
    }
    SetScope(entry->initIndex, inScope);
    return true;
}
