// Internal calls of the transport's script classes: the configuration wrappers
// (ConnectionConfigInternal, HostTopologyInternal, GlobalConfigInternal, ConnectionSimulatorConfig),
// each holding its native record in its first field, and NetworkTransport, which forwards to the
// process-wide library manager. Main thread.
//
// Scripts may call these directly, so a byte array's size is the script's word only up to the
// array's length: it is clamped to it (and to the 16-bit receive size), and a negative size is
// refused with error 5. Raising unwinds past this frame: managers and records are resolved before
// any text is converted.
#include <algorithm>
#include <climits>
#include <cstring>
#include <string>

#include "Runtime/Bindings/BindingThis.h"
#include "Runtime/Mono/CommonScriptingClasses.h"
#include "Runtime/Mono/InternalCallRegistration.h"
#include "Runtime/Mono/MonoStrings.h"
#include "Runtime/Mono/ScriptingBackend.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Mono/ScriptingInvocation.h"
#include "Runtime/Player/PlayerLoopCallbacks.h"
#include "Runtime/Transport/ConnectionConfig.h"
#include "Runtime/Transport/NetLibraryManager.h"
#include "Runtime/Transport/SKIVManager.h"
#include "Runtime/Transport/TransportBindings.h"

// A named namespace: binding sources are compiled together and their helpers share names.
namespace transportbindings
{
using SKIV::NetLibraryManager;
using SKIV::SKIVManager;

// Writes the native pointer into the wrapper's first field, straight after the object header. It
// neither tests self for null nor frees a record already stored there, so callers check self and
// run Dispose first; a bare second store would leak the earlier record. T matters only for the
// pointer type: the bytes copied are the pointer's own, not the record's.
template<class T>
void StoreNative(MonoObject* self, T* native)
{
    memcpy(reinterpret_cast<char*>(self) + kScriptingObjectHeaderSize, &native, sizeof(native));
}

// Turns a wrapper into a reference to its native record, raising into the script when there is
// none to give. The reference points at the record itself, so it is good only until the wrapper is
// disposed or initialised again; nothing here should keep one past its call.
template<class T>
T& Ref(MonoObject* self)
{
    if (self == nullptr)
        Scripting::RaiseNullException("GetRef");
    return ResolveNativeValueOrRaise<T>(self, "GetRef");
}

// Frees the wrapper's record and leaves the field null, so a second Dispose finds nothing and
// returns. The init calls lean on this as well: they run it before storing a new record, which
// makes initialising the same wrapper twice a replacement rather than a leak.
template<class T>
void Dispose(MonoObject* self)
{
    T* native = NativeValueOf<T>(self);
    if (native == nullptr)
        return;
    // The field is cleared before the delete, so the wrapper never holds a pointer to a freed
    // record.
    StoreNative<T>(self, nullptr);
    delete native;
}

// Gives the process-wide manager or raises, so callers can use the result without a test. Because
// it may raise, each function that also converts text calls it first, while its frame holds
// nothing that needs a destructor.
NetLibraryManager& Manager()
{
    NetLibraryManager* manager = SKIVManager::Find();
    // The message goes in as an argument of "%s" rather than as the format itself, so a percent
    // sign in it would be printed and not interpreted.
    if (manager == nullptr)
        Scripting::RaiseNullException("%s", SKIVManager::kNotInitialized);
    return *manager;
}

// Writes the error only when the caller gave a place for it. ArrayBytes uses it for a refused size
// alone: on success the slot is left as it was, and the manager call that follows is handed the
// same pointer.
void SetError(uint8_t* error, uint8_t value)
{
    if (error != nullptr)
        *error = value;
}

// The array's bytes and the size the call may use: at most its length. A negative size gives
// false with error 5.
bool ArrayBytes(MonoArray* array, int size, uint8_t*& bytes, int& usable, uint8_t* error)
{
    // Both results are reset before the first test, so a refused call leaves a null pointer and a
    // size of 0 rather than the caller's earlier values.
    bytes = nullptr;
    usable = 0;
    if (size < 0)
    {
        SetError(error, SKIV::kErrorMalformedMessage);
        return false;
    }
    // A null array counts as one of length 0. A script passing null with size 10 therefore gets
    // true, null bytes and a usable size of 0, not an error.
    const uint32_t length = array != nullptr ? scripting_array_length_safe(array) : 0;
    // Compared in 64 bits because the size is signed and the length unsigned. The result never
    // exceeds size, so it fits an int again. With an array of 64 bytes, size 100 gives 64 and size
    // 10 gives 10.
    usable = int(std::min<int64_t>(int64_t(size), int64_t(length)));
    // An empty array has no element 0 to point at, so bytes stays null for it. A filled array with
    // size 0 still gives a real pointer, so callers must go by usable and not by the pointer. The
    // element size of 1 holds for byte arrays only.
    if (length > 0)
        bytes = static_cast<uint8_t*>(scripting_array_element_ptr(array, 0, 1));
    return true;
}

// ---- The per-frame update: while the library is started, the networking scripts' static
// NetworkIdentity.SkivStaticUpdate runs once a frame in PreLateUpdate (when their assembly has it;
// it is looked up again whenever the runtime sets its classes up).
ScriptingMethodMono g_UpdateMethod;
// Set by the first initialisation and not cleared on shutdown, because the class callbacks
// registered along with it stay registered.
bool g_UpdaterRegistered = false;

// Looks the script method up and keeps it for the frame slot. It runs once directly and is also
// handed over as the set-up callback, so it must be repeatable: each run simply overwrites the
// earlier handle.
void SetUpdatePointer()
{
    g_UpdateMethod =
        OptionalMethod("TavloEngine.Networking.dll", "TavloEngine.Networking", "NetworkIdentity", "SkivStaticUpdate");
}

// The counterpart of SetUpdatePointer, handed over as the clean-up callback. An empty handle makes
// SkivUpdateSlot return early, so the slot may stay installed while no method is known.
void ClearUpdatePointer()
{
    g_UpdateMethod = ScriptingMethodMono();
}

// The function the player loop calls while the slot is installed. The target is static and takes
// no arguments, so the invocation is built from the method alone.
void SkivUpdateSlot()
{
    // No method means either that the scripts' assembly does not have it or that the handle has
    // been cleared; both are ordinary states in which the frame goes on without the update.
    if (g_UpdateMethod.method == nullptr)
        return;
    ScriptingInvocation invocation(g_UpdateMethod);
    MonoObject* exception = nullptr;
    invocation.InvokeChecked(&exception);
}

// Has a part done once per process and a part done on each initialisation. For Init, Shutdown,
// Init, the first call looks the method up, registers the callbacks and fills the slot; the second
// only fills the slot, which the shutdown had emptied.
void InitScriptingUpdater()
{
    if (!g_UpdaterRegistered)
    {
        g_UpdaterRegistered = true;
        // Looked up directly here, besides the registration below, so that the handle is in place
        // by the time the slot is installed.
        SetUpdatePointer();
        SetupModuleScriptingClasses(&SetUpdatePointer, &ClearUpdatePointer);
    }
    // Stays outside the test above, since CleanupScriptingUpdater empties the slot while
    // g_UpdaterRegistered remains true. Inside it, the update would not run again after a shutdown
    // and restart.
    gPlayerLoopCallbacks.PreLateUpdateSkivUpdate = &SkivUpdateSlot;
}

// Takes only the frame slot away. The method handle and the class callbacks stay, so a later
// initialisation has nothing to look up or register again.
void CleanupScriptingUpdater()
{
    gPlayerLoopCallbacks.PreLateUpdateSkivUpdate = nullptr;
}

// ---- ConnectionSimulatorConfig

void ConnectionSimulatorConfig_ctor(MonoObject* self, int outMinDelay, int outAvgDelay, int inMinDelay, int inAvgDelay,
                                    float loss)
{
    // Tested before Dispose and StoreNative, which both work on the object's memory. In a newly
    // allocated object the field is zero, so the Dispose does nothing; it matters when a script
    // runs the constructor again on the same object.
    if (self == nullptr)
        Scripting::RaiseNullException("GetRef");
    Dispose<SKIVConnectionSimulatorConfig>(self);
    StoreNative(self, new SKIVConnectionSimulatorConfig(outMinDelay, outAvgDelay, inMinDelay, inAvgDelay, loss));
}
void ConnectionSimulatorConfig_Dispose(MonoObject* self)
{
    Dispose<SKIVConnectionSimulatorConfig>(self);
}

// ---- ConnectionConfigInternal

void ConnectionConfigInternal_InitWrapper(MonoObject* self)
{
    if (self == nullptr)
        Scripting::RaiseNullException("GetRef");
    // A repeated call swaps the old record for a default one, so the settings and channels made on
    // the wrapper before it are gone.
    Dispose<SKIVConnectionConfig>(self);
    StoreNative(self, new SKIVConnectionConfig());
}
uint8_t ConnectionConfigInternal_AddChannel(MonoObject* self, int type)
{
    return Ref<SKIVConnectionConfig>(self).AddChannel(uint8_t(type));
}
int ConnectionConfigInternal_GetChannel(MonoObject* self, int index)
{
    SKIVConnectionConfig& config = Ref<SKIVConnectionConfig>(self);
    // With 3 channels, indices 0 to 2 pass while -1 and 3 raise; a configuration without channels
    // refuses every index. The size is cast to int so that the comparison with the script's index
    // is a signed one.
    if (index < 0 || index >= int(config.GetChannelSize()))
        Scripting::RaiseOutOfRangeException("requested channel greater than channel size");
    // Narrowing to a byte has to come after the range test: taken alone, it would turn -1 into
    // 255.
    return config.GetChannel(uint8_t(index));
}
int ConnectionConfigInternal_get_ChannelSize(MonoObject* self)
{
    return Ref<SKIVConnectionConfig>(self).GetChannelSize();
}
// Unlike the generated setters, this one goes through the record's own method, which can refuse
// the size. A refusal reaches the script as an out-of-range exception instead of passing silently.
void ConnectionConfigInternal_InitPacketSize(MonoObject* self, uint16_t size)
{
    SKIVConnectionConfig& config = Ref<SKIVConnectionConfig>(self);
    if (!config.SetPacketSize(size))
        Scripting::RaiseOutOfRangeException("PacketSize is too small");
}

// Generates one setter that stores the script's value in the field of the same name. The wrapper's
// name is pasted into one of the aliases below to reach the record type:
// CONFIG_SETTER(GlobalConfigInternal, MaxPacketSize, uint16_t) makes
// GlobalConfigInternal_InitMaxPacketSize, which writes SKIVGlobalProfile's MaxPacketSize. Type is
// the type of the argument the script call passes, so it has to agree with the script's
// declaration.
#define CONFIG_SETTER(Record, field, Type)                                                                             \
    void Record##_Init##field(MonoObject* self, Type value)                                                            \
    {                                                                                                                  \
        Ref<SKIV##Record##Native>(self).field = value;                                                                 \
    }
using SKIVConnectionConfigInternalNative = SKIVConnectionConfig;
using SKIVHostTopologyInternalNative = SKIVHostTopology;
using SKIVGlobalConfigInternalNative = SKIVGlobalProfile;
void ConnectionConfigInternal_InitFragmentSize(MonoObject* self, uint16_t value)
{
    Ref<SKIVConnectionConfig>(self).FragmentSize = value;
}
// Each line here defines a function that RegisterCalls names through INIT with the same two words.
// A new setting needs both, the setter here and the entry in the table.
CONFIG_SETTER(ConnectionConfigInternal, ResendTimeout, uint32_t)
CONFIG_SETTER(ConnectionConfigInternal, DisconnectTimeout, uint32_t)
CONFIG_SETTER(ConnectionConfigInternal, ConnectTimeout, uint32_t)
CONFIG_SETTER(ConnectionConfigInternal, MinUpdateTimeout, uint32_t)
CONFIG_SETTER(ConnectionConfigInternal, PingTimeout, uint32_t)
CONFIG_SETTER(ConnectionConfigInternal, ReducedPingTimeout, uint32_t)
CONFIG_SETTER(ConnectionConfigInternal, AllCostTimeout, uint32_t)
CONFIG_SETTER(ConnectionConfigInternal, NetworkDropThreshold, uint8_t)
CONFIG_SETTER(ConnectionConfigInternal, OverflowDropThreshold, uint8_t)
CONFIG_SETTER(ConnectionConfigInternal, MaxConnectionAttempt, uint8_t)
CONFIG_SETTER(ConnectionConfigInternal, AckDelay, uint32_t)
CONFIG_SETTER(ConnectionConfigInternal, MaxCombinedReliableMessageSize, uint16_t)
CONFIG_SETTER(ConnectionConfigInternal, MaxCombinedReliableMessageCount, uint16_t)
CONFIG_SETTER(ConnectionConfigInternal, MaxSentMessageQueueSize, uint16_t)
CONFIG_SETTER(ConnectionConfigInternal, WebSocketReceiveBufferMaxSize, uint16_t)
void ConnectionConfigInternal_InitIsAcksLong(MonoObject* self, uint8_t value)
{
    // The script's bool arrives as a byte, and any value other than 0 counts as true. The choice
    // goes through SetAcks instead of a plain field store.
    Ref<SKIVConnectionConfig>(self).SetAcks(value != 0);
}
void ConnectionConfigInternal_InitUsePlatformSpecificProtocols(MonoObject* self, uint8_t value)
{
    Ref<SKIVConnectionConfig>(self).UsePlatformSpecificProtocols = value != 0;
}
void ConnectionConfigInternal_Dispose(MonoObject* self)
{
    Dispose<SKIVConnectionConfig>(self);
}

// ---- HostTopologyInternal

void HostTopologyInternal_InitWrapper(MonoObject* self, MonoObject* config, int maxDefaultConnections)
{
    if (self == nullptr)
        Scripting::RaiseNullException("GetRef");
    // Resolved before the Dispose below because it may raise: a bad configuration then leaves the
    // topology already in the wrapper untouched. A null configuration is not an error here and
    // goes to the constructor as a null pointer.
    const SKIVConnectionConfig* native = config != nullptr ? &Ref<SKIVConnectionConfig>(config) : nullptr;
    Dispose<SKIVHostTopology>(self);
    // Clamped before the narrowing to 16 bits, so 70000 becomes 65535 and -5 becomes 0. A bare
    // cast would turn 70000 into 4464 and -1 into 65535.
    StoreNative(self, new SKIVHostTopology(native, uint16_t(std::clamp(maxDefaultConnections, 0, 0xFFFF))));
}
int HostTopologyInternal_AddSpecialConnectionConfigWrapper(MonoObject* self, MonoObject* config)
{
    // Both wrappers must hold a record: either one without it raises before the topology is
    // changed.
    SKIVHostTopology& topology = Ref<SKIVHostTopology>(self);
    return topology.AddSpecialConnectionConfig(Ref<SKIVConnectionConfig>(config));
}
CONFIG_SETTER(HostTopologyInternal, ReceivedPoolSize, uint16_t)
CONFIG_SETTER(HostTopologyInternal, SentMessagePoolSize, uint16_t)
void HostTopologyInternal_InitMessagePoolSizeGrowthFactor(MonoObject* self, float value)
{
    // NaN is the one float that is not equal to itself, so the self-comparison below picks out
    // exactly that case and stores 0.75 for it. Any other value, 0 included, is stored as given.
    SKIVHostTopology& topology = Ref<SKIVHostTopology>(self);
    // A NaN from a script never reaches the pools' growth.
    topology.MessagePoolSizeGrowthFactor = value == value ? value : 0.75f;
}
void HostTopologyInternal_Dispose(MonoObject* self)
{
    Dispose<SKIVHostTopology>(self);
}

// ---- GlobalConfigInternal

void GlobalConfigInternal_InitWrapper(MonoObject* self)
{
    if (self == nullptr)
        Scripting::RaiseNullException("GetRef");
    // As with the other wrappers, a repeated call frees the earlier profile and begins again from
    // the record's defaults.
    Dispose<SKIVGlobalProfile>(self);
    StoreNative(self, new SKIVGlobalProfile());
}
CONFIG_SETTER(GlobalConfigInternal, ThreadAwakeTimeout, uint32_t)
CONFIG_SETTER(GlobalConfigInternal, ReactorModel, uint8_t)
CONFIG_SETTER(GlobalConfigInternal, ReactorMaximumReceivedMessages, uint16_t)
CONFIG_SETTER(GlobalConfigInternal, ReactorMaximumSentMessages, uint16_t)
CONFIG_SETTER(GlobalConfigInternal, MaxPacketSize, uint16_t)
#undef CONFIG_SETTER
void GlobalConfigInternal_Dispose(MonoObject* self)
{
    Dispose<SKIVGlobalProfile>(self);
}

// ---- NetworkTransport

void NetworkTransport_InitWithNoParameters()
{
    // The library is initialised first and the frame slot filled after it, so the script update is
    // not put into the loop ahead of the library it serves.
    SKIVManager::InitializeClass(nullptr);
    InitScriptingUpdater();
}
void NetworkTransport_InitWithParameters(MonoObject* config)
{
    // The profile is resolved before anything is started, so a wrapper without a record raises
    // with the library and the player loop unchanged. A null config gives a null profile and so
    // does the same as NetworkTransport_InitWithNoParameters.
    const SKIVGlobalProfile* profile = config != nullptr ? &Ref<SKIVGlobalProfile>(config) : nullptr;
    SKIVManager::InitializeClass(profile);
    InitScriptingUpdater();
}
void NetworkTransport_Shutdown()
{
    // The reverse order of initialisation: the script update leaves the player loop before the
    // library is cleaned up.
    CleanupScriptingUpdater();
    SKIVManager::Cleanup();
}
MonoString* NetworkTransport_GetAssetId(MonoObject*)
{
    return MonoStringNew("");
}
void NetworkTransport_AddSceneId(int id)
{
    // Scene ids do not go through Manager(), so this call and GetNextSceneId do not raise when the
    // library is not initialised.
    SKIV::AddSceneId(id);
}
int NetworkTransport_GetNextSceneId()
{
    return SKIV::GetNextSceneId();
}
uint8_t NetworkTransport_get_IsStarted()
{
    // Asks SKIVManager directly, because Manager() would raise in the very state a script wants to
    // ask about. The answer is a byte of 1 or 0, the form these calls use for a script's bool.
    return SKIVManager::IsStarted() ? 1 : 0;
}
int NetworkTransport_GetMaxPacketSize()
{
    return Manager().GetGlobalConfig().MaxPacketSize;
}
int NetworkTransport_AddWsHostWrapper(MonoObject* topology, MonoString* ip, int port)
{
    NetLibraryManager& manager = Manager();
    // Tested here so that the exception names the topology; Ref would raise for null as well, but
    // with its own "GetRef" text. The two AddHost wrappers rely on Ref alone.
    if (topology == nullptr)
        Scripting::RaiseNullException("topology is not defined");
    const SKIVHostTopology& native = Ref<SKIVHostTopology>(topology);
    // The first object in this function with a destructor. A raise after it would skip that
    // destructor and leak the text's buffer, which is why the manager and the topology are
    // resolved above it.
    const std::string address = ip != nullptr ? MonoStringToCpp(ip) : std::string();
    // A null ip is passed on as null and not as an empty text, which makes it the same call as the
    // variant without an ip. The pointer from c_str() lasts only as long as address does, that is,
    // until this function returns.
    return manager.AddWsHost(native, ip != nullptr ? address.c_str() : nullptr, port);
}
int NetworkTransport_AddWsHostWrapperWithoutIp(MonoObject* topology, int port)
{
    NetLibraryManager& manager = Manager();
    if (topology == nullptr)
        Scripting::RaiseNullException("topology is not defined");
    return manager.AddWsHost(Ref<SKIVHostTopology>(topology), nullptr, port);
}
int NetworkTransport_AddHostWrapper(MonoObject* topology, MonoString* ip, int port, int minTimeout, int maxTimeout)
{
    NetLibraryManager& manager = Manager();
    // Must stay above the text conversion, since Ref raises for a null or empty wrapper.
    const SKIVHostTopology& native = Ref<SKIVHostTopology>(topology);
    const std::string address = ip != nullptr ? MonoStringToCpp(ip) : std::string();
    return manager.AddHost(native, ip != nullptr ? address.c_str() : nullptr, port, minTimeout, maxTimeout);
}
int NetworkTransport_AddHostWrapperWithoutIp(MonoObject* topology, int port, int minTimeout, int maxTimeout)
{
    NetLibraryManager& manager = Manager();
    return manager.AddHost(Ref<SKIVHostTopology>(topology), nullptr, port, minTimeout, maxTimeout);
}
uint8_t NetworkTransport_RemoveHost(int host)
{
    return Manager().RemoveHost(host) ? 1 : 0;
}
int NetworkTransport_Connect(int host, MonoString* ip, int port, int special, uint8_t* error)
{
    NetLibraryManager& manager = Manager();
    // Nothing below this line raises through Manager() or Ref, so the string is destroyed
    // normally. The test for null is repeated at the call because address alone cannot tell a null
    // ip from an empty one.
    const std::string address = ip != nullptr ? MonoStringToCpp(ip) : std::string();
    return manager.Connect(host, ip != nullptr ? address.c_str() : nullptr, port, special, error);
}
uint8_t NetworkTransport_Disconnect(int host, int connection, uint8_t* error)
{
    return Manager().Disconnect(host, connection, error) ? 1 : 0;
}
uint8_t NetworkTransport_SendWrapper(int host, int connection, int channel, MonoArray* buffer, int size, uint8_t* error)
{
    NetLibraryManager& manager = Manager();
    uint8_t* bytes = nullptr;
    int usable = 0;
    // A negative size ends the call with 0 and the error set, and the manager is not asked. A size
    // beyond the array is not refused but cut: 100 with an array of 64 bytes goes on as 64.
    if (!ArrayBytes(buffer, size, bytes, usable, error))
        return 0;
    return manager.Send(host, connection, channel, bytes, usable, error) ? 1 : 0;
}
int NetworkTransport_Receive(int* host, int* connection, int* channel, MonoArray* buffer, int size, int* received,
                             uint8_t* error)
{
    NetLibraryManager& manager = Manager();
    uint8_t* bytes = nullptr;
    int usable = 0;
    // On a refused size only the error is written; host, connection, channel and received keep
    // whatever the script had in them, so the script has to look at the error first.
    if (!ArrayBytes(buffer, size, bytes, usable, error))
        return SKIV::kHostNothing;
    // The limit is applied before the cast. For a buffer of 65536 bytes the manager is told 65535,
    // while the cast alone would make it 0.
    return manager.PopData(host, connection, channel, bytes, uint16_t(std::min(usable, 0xFFFF)), received, error);
}
int NetworkTransport_ReceiveFromHost(int host, int* connection, int* channel, MonoArray* buffer, int size,
                                     int* received, uint8_t* error)
{
    // Works as NetworkTransport_Receive does, with the same clamping and the same answer for a
    // negative size, except that the host is chosen by the script instead of being reported back.
    NetLibraryManager& manager = Manager();
    uint8_t* bytes = nullptr;
    int usable = 0;
    if (!ArrayBytes(buffer, size, bytes, usable, error))
        return SKIV::kHostNothing;
    return manager.PopDataFromHost(host, connection, channel, bytes, uint16_t(std::min(usable, 0xFFFF)), received,
                                   error);
}
uint8_t NetworkTransport_StartSendMulticast(int host, int channel, MonoArray* buffer, int size, uint8_t* error)
{
    // Of the three multicast calls this is the one that carries the payload:
    // NetworkTransport_SendMulticast passes only a host and a connection, and
    // NetworkTransport_FinishSendMulticast only the host.
    NetLibraryManager& manager = Manager();
    uint8_t* bytes = nullptr;
    int usable = 0;
    if (!ArrayBytes(buffer, size, bytes, usable, error))
        return 0;
    return manager.StartSendMulticast(host, channel, bytes, usable, error) ? 1 : 0;
}
uint8_t NetworkTransport_SendMulticast(int host, int connection, uint8_t* error)
{
    return Manager().SendMulticast(host, connection, error) ? 1 : 0;
}
uint8_t NetworkTransport_FinishSendMulticast(int host, uint8_t* error)
{
    return Manager().FinishSendMulticast(host, error) ? 1 : 0;
}
uint8_t NetworkTransport_ConnectAsNetworkHost(int host, MonoString* ip, int port, uint64_t network, uint64_t source,
                                              int node, uint8_t* error)
{
    NetLibraryManager& manager = Manager();
    const std::string address = ip != nullptr ? MonoStringToCpp(ip) : std::string();
    return manager.ConnectAsNetworkHost(host, ip != nullptr ? address.c_str() : nullptr, port, network, source,
                                        uint16_t(node), error)
               ? 1
               : 0;
}
void NetworkTransport_DisconnectNetworkHost(int host, uint8_t* error)
{
    // The call returns nothing, so the error slot is the script's only word on the outcome. A
    // library that is not initialised shows up as an exception instead.
    Manager().DisconnectNetworkHost(host, error);
}
int NetworkTransport_ReceiveRelayEventFromHost(int host, uint8_t* error)
{
    return Manager().PopRelayHostData(host, error);
}
int NetworkTransport_ConnectToNetworkPeer(int host, MonoString* ip, int port, int special, int relaySlot,
                                          uint64_t network, uint64_t source, int node, int bytesPerSecond,
                                          float bucketSizeFactor, uint8_t* error)
{
    NetLibraryManager& manager = Manager();
    const std::string address = ip != nullptr ? MonoStringToCpp(ip) : std::string();
    // A NaN bucketSizeFactor is replaced by 1.0, found by the same self-comparison as for the
    // pools' growth factor. Doing it here keeps NaN from reaching the manager's arithmetic.
    return manager.ConnectToNetworkPeer(host, ip != nullptr ? address.c_str() : nullptr, port, special, relaySlot,
                                        network, source, uint16_t(node), bytesPerSecond,
                                        bucketSizeFactor == bucketSizeFactor ? bucketSizeFactor : 1.0f, error);
}
int NetworkTransport_GetCurrentIncomingMessageAmount()
{
    return int(Manager().GetCurrentIncomingMessageAmount());
}
int NetworkTransport_GetCurrentOutgoingMessageAmount()
{
    return int(Manager().GetCurrentOutgoingMessageAmount());
}
// Has two ways to fail: a library that is not initialised raises, and anything about the host or
// the connection is left to the manager and the error slot. The other per-connection getters below
// follow the same pattern.
int NetworkTransport_GetCurrentRtt(int host, int connection, uint8_t* error)
{
    return Manager().GetCurrentRtt(host, connection, error);
}
int NetworkTransport_GetNetworkLostPacketNum(int host, int connection, uint8_t* error)
{
    return Manager().GetNetworkLostPacketNum(host, connection, error);
}
int NetworkTransport_GetPacketSentRate(int host, int connection, uint8_t* error)
{
    return Manager().GetPacketSentRate(host, connection, error);
}
int NetworkTransport_GetPacketReceivedRate(int host, int connection, uint8_t* error)
{
    return Manager().GetPacketReceivedRate(host, connection, error);
}
int NetworkTransport_GetRemotePacketReceivedRate(int host, int connection, uint8_t* error)
{
    return Manager().GetRemotePacketReceivedRate(host, connection, error);
}
int NetworkTransport_GetRemoteDelayTimeMS(int host, int connection, int remoteTime, uint8_t* error)
{
    return Manager().GetRemoteDelayTimeMS(host, connection, remoteTime, error);
}
MonoString* NetworkTransport_GetConnectionInfo(int host, int connection, int* port, uint64_t* network, uint16_t* node,
                                               uint8_t* error)
{
    NetLibraryManager& manager = Manager();
    // Zeroed so that it is a valid, empty text even if the manager writes nothing into it;
    // MonoStringNew reads up to the terminating zero.
    char address[256] = {};
    // The manager writes the node as an int, whereas the script's slot holds 16 bits. Passing the
    // slot directly would overwrite the memory beside it, so the value is taken here and narrowed
    // below.
    int peerNode = 0;
    manager.GetConnectionInfo(host, connection, address, sizeof address, port, network, &peerNode, error);
    // The node slot may be null. When the manager leaves peerNode alone, the script reads 0.
    if (node != nullptr)
        *node = uint16_t(peerNode);
    return MonoStringNew(address);
}
int NetworkTransport_Internal_ConnectEndPoint(int host, MonoArray* address, int length, int special, uint8_t* error)
{
    NetLibraryManager& manager = Manager();
    uint8_t* bytes = nullptr;
    int usable = 0;
    // The socket address comes as raw bytes and is clamped like any other buffer. The 0 returned
    // for a negative length stands in the place of a connection number, so the error slot is what
    // marks the failure.
    if (!ArrayBytes(address, length, bytes, usable, error))
        return 0;
    return manager.ConnectSockAddr(host, bytes, usable, special, error);
}
int NetworkTransport_ConnectWithSimulator(int, MonoString*, int, int, uint8_t* error, MonoObject*)
{
    return Manager().ConnectWithSimulator(error);
}
int NetworkTransport_GetNetIOTimeuS()
{
    return Manager().GetNetIOTimeuS();
}
int NetworkTransport_GetNetworkTimestamp()
{
    // A static function of the manager's class, so no instance is needed and the call works
    // without an initialised library, unlike NetworkTransport_GetNetIOTimeuS just above.
    return int(NetLibraryManager::GetNetworkTimestamp());
}
void NetworkTransport_SetPacketStat(int direction, int id, int count, int bytes)
{
    Manager().SetPacketStat(direction, id, count, bytes);
}

uint8_t NetworkTransport_StartBroadcastDiscoveryWithoutData(int host, int port, int key, int version, int subversion,
                                                            int interval, uint8_t* error)
{
    // Uses the same manager call as the variant with data, passing null and a length of 0 for the
    // message.
    return Manager().StartBroadcastDiscovery(host, port, key, version, subversion, nullptr, 0, interval, error) ? 1 : 0;
}
uint8_t NetworkTransport_StartBroadcastDiscoveryWithData(int host, int port, int key, int version, int subversion,
                                                         MonoArray* buffer, int size, int interval, uint8_t* error)
{
    NetLibraryManager& manager = Manager();
    uint8_t* bytes = nullptr;
    int usable = 0;
    // A negative size returns 0 before any broadcast is begun. A null buffer passes with null
    // bytes and a size of 0, which makes the call below equal to the one without data.
    if (!ArrayBytes(buffer, size, bytes, usable, error))
        return 0;
    return manager.StartBroadcastDiscovery(host, port, key, version, subversion, bytes, usable, interval, error) ? 1
                                                                                                                 : 0;
}
void NetworkTransport_StopBroadcastDiscovery()
{
    Manager().StopBroadcastDiscovery();
}
uint8_t NetworkTransport_IsBroadcastDiscoveryRunning()
{
    return Manager().IsBroadcastDiscoveryRunning() ? 1 : 0;
}
void NetworkTransport_SetBroadcastCredentials(int host, int key, int version, int subversion, uint8_t* error)
{
    Manager().SetBroadcastCredentials(host, key, version, subversion, error);
}
MonoString* NetworkTransport_GetBroadcastConnectionInfo(int host, int* port, uint8_t* error)
{
    NetLibraryManager& manager = Manager();
    // Zeroed for the same reason as in NetworkTransport_GetConnectionInfo: an address that was not
    // filled in becomes an empty string.
    char address[256] = {};
    manager.GetBroadcastConnectionInfo(host, address, sizeof address, port, error);
    return MonoStringNew(address);
}
void NetworkTransport_GetBroadcastConnectionMessage(int host, MonoArray* buffer, int size, int* received,
                                                    uint8_t* error)
{
    NetLibraryManager& manager = Manager();
    uint8_t* bytes = nullptr;
    int usable = 0;
    // Cleared ahead of the size test, so that after a refused size the script reads 0 received
    // bytes and not a count left from an earlier call.
    if (received != nullptr)
        *received = 0;
    if (!ArrayBytes(buffer, size, bytes, usable, error))
        return;
    // The size goes on as a full int; the cut to 16 bits belongs to the two receive calls, whose
    // manager functions take a 16-bit size.
    manager.GetBroadcastConnectionMessage(host, bytes, usable, received, error);
}

// Brings functions of any signature to the one pointer type the table holds; a function pointer
// does not convert to a data pointer without the cast. The signature is lost on the way, so the
// compiler cannot notice a native function whose parameters differ from the script's declaration:
// the two must be changed together.
template<class F>
const void* F_(F* function)
{
    return reinterpret_cast<const void*>(function);
}

// Builds a table entry from one pair of words, so the script name and the function cannot drift
// apart. CALL(NetworkTransport, Connect) gives "TavloEngine.Networking.NetworkTransport::Connect"
// with NetworkTransport_Connect, and a name without a function does not compile.
#define CALL(Class, name)                                                                                              \
    {                                                                                                                  \
        "TavloEngine.Networking." #Class "::" #name, F_(&Class##_##name)                                               \
    }
// The same for setters, with Init added on both sides: INIT(ConnectionConfigInternal, PacketSize)
// gives "TavloEngine.Networking.ConnectionConfigInternal::InitPacketSize" with
// ConnectionConfigInternal_InitPacketSize. InitWrapper goes through CALL, as its name is already
// whole.
#define INIT(Class, name)                                                                                              \
    {                                                                                                                  \
        "TavloEngine.Networking." #Class "::Init" #name, F_(&Class##_Init##name)                                       \
    }

void RegisterCalls()
{
    // The constructor's entry is written out by hand: its script name is ".ctor", and the dot
    // cannot be part of a C++ function name, so CALL could not paste it.
    static const struct
    {
        const char* name;
        const void* function;
    } calls[] = {
        {"TavloEngine.Networking.ConnectionSimulatorConfig::.ctor", F_(&ConnectionSimulatorConfig_ctor)},
        CALL(ConnectionSimulatorConfig, Dispose),
        CALL(ConnectionConfigInternal, InitWrapper),
        CALL(ConnectionConfigInternal, AddChannel),
        CALL(ConnectionConfigInternal, GetChannel),
        CALL(ConnectionConfigInternal, get_ChannelSize),
        INIT(ConnectionConfigInternal, PacketSize),
        INIT(ConnectionConfigInternal, FragmentSize),
        INIT(ConnectionConfigInternal, ResendTimeout),
        INIT(ConnectionConfigInternal, DisconnectTimeout),
        INIT(ConnectionConfigInternal, ConnectTimeout),
        INIT(ConnectionConfigInternal, MinUpdateTimeout),
        INIT(ConnectionConfigInternal, PingTimeout),
        INIT(ConnectionConfigInternal, ReducedPingTimeout),
        INIT(ConnectionConfigInternal, AllCostTimeout),
        INIT(ConnectionConfigInternal, NetworkDropThreshold),
        INIT(ConnectionConfigInternal, OverflowDropThreshold),
        INIT(ConnectionConfigInternal, MaxConnectionAttempt),
        INIT(ConnectionConfigInternal, AckDelay),
        INIT(ConnectionConfigInternal, MaxCombinedReliableMessageSize),
        INIT(ConnectionConfigInternal, MaxCombinedReliableMessageCount),
        INIT(ConnectionConfigInternal, MaxSentMessageQueueSize),
        INIT(ConnectionConfigInternal, IsAcksLong),
        INIT(ConnectionConfigInternal, UsePlatformSpecificProtocols),
        INIT(ConnectionConfigInternal, WebSocketReceiveBufferMaxSize),
        CALL(ConnectionConfigInternal, Dispose),
        CALL(HostTopologyInternal, InitWrapper),
        CALL(HostTopologyInternal, AddSpecialConnectionConfigWrapper),
        INIT(HostTopologyInternal, ReceivedPoolSize),
        INIT(HostTopologyInternal, SentMessagePoolSize),
        INIT(HostTopologyInternal, MessagePoolSizeGrowthFactor),
        CALL(HostTopologyInternal, Dispose),
        CALL(GlobalConfigInternal, InitWrapper),
        INIT(GlobalConfigInternal, ThreadAwakeTimeout),
        INIT(GlobalConfigInternal, ReactorModel),
        INIT(GlobalConfigInternal, ReactorMaximumReceivedMessages),
        INIT(GlobalConfigInternal, ReactorMaximumSentMessages),
        INIT(GlobalConfigInternal, MaxPacketSize),
        CALL(GlobalConfigInternal, Dispose),
        CALL(NetworkTransport, InitWithNoParameters),
        CALL(NetworkTransport, InitWithParameters),
        CALL(NetworkTransport, Shutdown),
        CALL(NetworkTransport, GetAssetId),
        CALL(NetworkTransport, AddSceneId),
        CALL(NetworkTransport, GetNextSceneId),
        CALL(NetworkTransport, ConnectAsNetworkHost),
        CALL(NetworkTransport, DisconnectNetworkHost),
        CALL(NetworkTransport, ReceiveRelayEventFromHost),
        CALL(NetworkTransport, ConnectToNetworkPeer),
        CALL(NetworkTransport, GetCurrentIncomingMessageAmount),
        CALL(NetworkTransport, GetCurrentOutgoingMessageAmount),
        CALL(NetworkTransport, GetCurrentRtt),
        CALL(NetworkTransport, GetNetworkLostPacketNum),
        CALL(NetworkTransport, GetPacketSentRate),
        CALL(NetworkTransport, GetPacketReceivedRate),
        CALL(NetworkTransport, GetRemotePacketReceivedRate),
        CALL(NetworkTransport, GetRemoteDelayTimeMS),
        CALL(NetworkTransport, GetConnectionInfo),
        CALL(NetworkTransport, ConnectWithSimulator),
        CALL(NetworkTransport, Internal_ConnectEndPoint),
        CALL(NetworkTransport, GetNetIOTimeuS),
        CALL(NetworkTransport, GetNetworkTimestamp),
        CALL(NetworkTransport, StartSendMulticast),
        CALL(NetworkTransport, SendMulticast),
        CALL(NetworkTransport, FinishSendMulticast),
        CALL(NetworkTransport, GetMaxPacketSize),
        CALL(NetworkTransport, AddWsHostWrapper),
        CALL(NetworkTransport, AddWsHostWrapperWithoutIp),
        CALL(NetworkTransport, AddHostWrapper),
        CALL(NetworkTransport, AddHostWrapperWithoutIp),
        CALL(NetworkTransport, RemoveHost),
        CALL(NetworkTransport, get_IsStarted),
        CALL(NetworkTransport, Connect),
        CALL(NetworkTransport, Disconnect),
        CALL(NetworkTransport, SendWrapper),
        CALL(NetworkTransport, Receive),
        CALL(NetworkTransport, ReceiveFromHost),
        CALL(NetworkTransport, SetPacketStat),
        CALL(NetworkTransport, StartBroadcastDiscoveryWithoutData),
        CALL(NetworkTransport, StartBroadcastDiscoveryWithData),
        CALL(NetworkTransport, StopBroadcastDiscovery),
        CALL(NetworkTransport, IsBroadcastDiscoveryRunning),
        CALL(NetworkTransport, SetBroadcastCredentials),
        CALL(NetworkTransport, GetBroadcastConnectionInfo),
        CALL(NetworkTransport, GetBroadcastConnectionMessage),
    };
    // Only what stands in the table is bound, so a function added above without an entry compiles
    // but is not reachable under a script name.
    for (const auto& call : calls)
        scripting_add_internal_call(call.name, call.function);
}
#undef CALL
#undef INIT
} // namespace transportbindings

// The way in from outside the namespace. It only binds names to functions; the library is started
// later, when a script calls one of the NetworkTransport init functions.
void ExportSKIVworkingBindings()
{
    transportbindings::RegisterCalls();
}
