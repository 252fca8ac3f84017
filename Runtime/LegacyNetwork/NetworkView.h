#pragma once
// NetworkView (persistent class 148): a game object's synchronised, RPC-capable view on the legacy
// network. It keeps its view identifier, observed component, synchronisation mode, group and
// per-player scope, sends its calls through its network manager and packs the observed
// component's state (a Transform's local position, rotation and scale) for state
// synchronisation.
//
// State synchronisation: mode 1 sends reliably and delta compressed (after a full initial state to
// each player, only what changed against the last state sent; a receiver decodes against the last
// state it received), mode 2 unreliably and whole, 0 not at all.
//
// A call's data block, bit packed: the view identifier (its compact form, 16 or 32 bits), the mode
// (3 bits; for mode 3 a relay bit and, when it is set, the target player in 32 bits) and the
// parameter block's bytes (the block ends on whole bytes of parameters). Turning script
// arguments into a parameter block and back into a script method's arguments is the script
// layer's: it installs an RPCScriptLayer. Without one a call with arguments is refused, and an
// arriving call is reported as not found.
#include <map>
#include <string>
#include <vector>

#include "Kits/RakNet/RakNetTypes.h"
#include "Runtime/LegacyNetwork/NetworkViewID.h"
#include "Runtime/Mono/MonoTypes.h"
#include "Runtime/Objects/Behaviour.h"
#include "Runtime/Objects/PPtr.h"

class BitstreamPacker;
class NetworkManager;
class NetworkView;
class Transform;
struct NetworkMessageInfo;
struct PlayerTable;
enum PacketReliability : uint8_t;

struct RPCScriptLayer
{
    // Writes the script arguments of a call into block; false (after logging why) refuses the call.
    bool (*pack)(NetworkView& view, const std::string& name, MonoArray* arguments,
                 std::vector<uint8_t>& block) = nullptr;
    // Runs the view's script method with the arguments read from the parameter block; false when it
    // did not run (and was logged).
    bool (*invoke)(NetworkView& view, const std::string& name, const uint8_t* parameters, size_t size,
                   const NetworkMessageInfo& info) = nullptr;
    // Tells the scripts of a hierarchy made by a network instantiation (the root's game object first,
    // then each child's, depth first).
    void (*instantiated)(Transform& root, const NetworkMessageInfo& info) = nullptr;
    // Packs or reads a script's own state of an observed script component; whether anything changed.
    bool (*serialize)(Tavlo::Component& script, BitstreamPacker& packer, const NetworkMessageInfo& info) = nullptr;
};
void SetRPCScriptLayer(const RPCScriptLayer& layer);
const RPCScriptLayer& GetRPCScriptLayer();

class NetworkView : public Behaviour
{
    TAVLO_DECLARE_OBJECT(NetworkView, Behaviour)
    TAVLO_DECLARE_OBJECT_SERIALIZE()
public:
    NetworkView(MemLabelIdentifier label, ObjectCreationMode mode) : Behaviour(label, mode) {}
    // Hands the scripting runtime the function that registers script call names
    // (NetworkManager::RegisterScriptRPC); cleaning up takes it back.
    static void InitializeClass();
    static void CleanupClass();

    ~NetworkView() override;
    // Leaves its manager's list: on the main thread, where the manager walks its views (the
    // destructor may run on the deletion thread).
    void MainThreadCleanup() override;

    // Loaded from a scene (bit 0 of the mode), a scene identifier takes the game's level prefix; outside
    // play an active view gets a usable scene identifier.
    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    // Outside play: a new view gets the next scene identifier, another keeps its own when it is usable.
    void SetupSceneViewID();
    void AddToManager() override;
    void RemoveFromManager() override;
    // The manager this view sends through: the one it was added to, else the installed one.
    NetworkManager& GetManager() const;
    void SetManager(NetworkManager* manager) { m_Manager = manager; }
    // The manager the view was added to; null when none.
    NetworkManager* GetAddedManager() const { return m_Manager; }

    // With no connection started: logs "Can't send RPC function since no connection was started."
    // and sends nothing. Mode: 0 server, 1 others, 2 all (runs here first), 3 one player; +4 buffered.
    virtual void RPCCall(const std::string& function, int mode, MonoArray* arguments);
    virtual void RPCCallSpecificTarget(const std::string& function, int player, MonoArray* arguments);
    // The same with a parameter block already packed.
    void SendRPC(const std::string& function, int mode, const std::vector<uint8_t>& parameters);
    void SendRPCToPlayer(const std::string& function, int player, const std::vector<uint8_t>& parameters);
    // Runs an arriving call's parameter block on this view's scripts.
    bool InvokeRPC(const std::string& function, const uint8_t* parameters, size_t size, const NetworkMessageInfo& info);

    // The observed component's state, written or read: a Transform's placement (applied only when
    // complete), or what an observed script writes and reads itself through the script layer.
    // Packing answers whether there is state to send.
    bool PackState(BitstreamPacker& packer);
    void UnpackState(BitstreamPacker& packer, const NetworkMessageInfo& info);
    // Builds one state message: the time-stamp header (ID_TIMESTAMP and the manager's GetTimestamp,
    // 64 bits, most significant byte first), the identifier (initial state or update), the view
    // identifier and the state, in mode 1 delta compressed against the last state sent (an initial
    // state against none). Whether the state changed. CommitSentState makes the state just packed
    // the last sent.
    bool PackStateMessage(uint8_t messageID, std::vector<uint8_t>& message);
    void CommitSentState() { m_LastSentState.swap(m_PackedState); }
    // Applies a received state message's state (the bytes after its view identifier); info carries
    // the sender's time stamp (seconds, -1 when the message had none) to an observed script. An initial
    // state starts decoding afresh; in mode 1 an update before any initial state is refused.
    void UnpackStateMessage(uint8_t messageID, const uint8_t* state, size_t size, const NetworkMessageInfo& info);
    bool HasReceivedInitialState() const { return m_HasReceivedInitialState; }
    // Sends the state to the players at the target address, or (except target) to all others, in
    // player-table order: players in scope without the initial state get it whole (and are marked),
    // the others an update when something changed. A client sends to whoever it is given.
    void Send(const SystemAddress& target, bool exceptTarget);
    // The server's send: to every player but the view's owner.
    void SendToAllButOwner();
    const SystemAddress& GetOwnerAddress() const { return m_OwnerAddress; }
    bool GetInitStateStatus(int initIndex) const;
    // On disconnection: every connection needs its initial state again and the owner is unknown.
    void ClearInitStateAndOwner();
    // Whether the player of an init index has had this view's initial state.
    bool HasInitState(int initIndex) const;
    void SetInitState(int initIndex, bool sent);
    void ClearInitState()
    {
        m_InitState.clear();
        m_HasReceivedInitialState = false;
    }

    Tavlo::Component* GetObserved() const;
    void SetObserved(Tavlo::Component* component);
    void SetStateSynchronization(int mode) { m_StateSynchronization = mode; }
    const NetworkViewID& GetViewID() const { return m_ViewID; }
    // Also takes the owner's address: this peer's own for an identifier it allocated, on a server the
    // owning player's, else none.
    void SetViewID(const NetworkViewID& id);
    // Groups 0 to 31; another is refused (logged) and the group stays.
    void SetGroup(unsigned group);
    // Whether the player of an init index gets this view's state; a player the view has not seen
    // yet is in scope.
    void SetScope(int initIndex, bool inScope);
    bool CheckScope(int initIndex);
    // A new player takes the init index: it is in scope again.
    void ResetScope(int initIndex);
    // SetScope for a connected player; false (logged) for one that is not connected.
    bool SetPlayerScope(int player, bool inScope);

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        Super::Transfer(transfer);
        transfer.Transfer(m_StateSynchronization, "m_StateSynchronization");
        transfer.Transfer(m_Observed, "m_Observed");
        transfer.Transfer(m_ViewID, "m_ViewID", TransferMetaFlags(16));
    }

    int32_t m_StateSynchronization = 1;
    uint32_t m_Group = 0;

protected:
    void ThreadedCleanup() {}

private:
    // Through the script layer; true with nothing packed while disconnected or without arguments.
    bool PackScriptArguments(const std::string& function, MonoArray* arguments, std::vector<uint8_t>& parameters);
    // Whether a call may go at all (a connection, the group sendable); logs why not.
    bool MaySendRPC(const std::string& function) const;

    void SendState(NetworkManager& manager, const std::vector<uint8_t>& message, const PlayerTable& player,
                   PacketReliability reliability, const char* relayedLog, const char* failure);

    NetworkManager* m_Manager = nullptr;
    SystemAddress m_OwnerAddress{0, 0xFFFF};
    std::vector<bool> m_InitState;
    NetworkViewID m_ViewID;
    PPtr<Tavlo::Component> m_Observed;
    std::vector<bool> m_Scope;
    std::vector<uint8_t> m_LastSentState;
    std::vector<uint8_t> m_PackedState;
    std::vector<uint8_t> m_LastReceivedState;
    bool m_HasReceivedInitialState = false;
};

// The observed components' state, written or read through one packer; each answers the packer's
// changed flag. A read cut short applies nothing. A rigid body goes through the physics module
// (nothing without one); a script through the script layer's OnSerializeNetworkView.
bool PackTransform(Transform& transform, BitstreamPacker& packer);
bool UnpackTransform(Transform& transform, BitstreamPacker& packer);
bool SerializeRigidbody(Tavlo::Component& body, BitstreamPacker& packer);
bool SerializeMono(Tavlo::Component& script, BitstreamPacker& packer, const NetworkMessageInfo& info);
