// The legacy network calls on the real runtime, over a recording network manager where the call is
// a forward and over the manager without a transport otherwise; bit streams over a packer of
// received or written bytes; host lists from the master-server interface.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "Runtime/Bindings/Tests/EngineMethodCall.h"
#include "Runtime/LegacyNetwork/BitstreamPacker.h"
#include "Runtime/LegacyNetwork/MasterServerInterface.h"
#include "Runtime/LegacyNetwork/NetworkManager.h"
#include "Runtime/LegacyNetwork/NetworkView.h"
#include "Runtime/Mono/CommonScriptingClasses.h"
#include "Runtime/Mono/CoreScriptingClasses.h"
#include "Runtime/Mono/MonoStrings.h"
#include "Runtime/Mono/ScriptingHandles.h"
#include "Runtime/Mono/ScriptingManager.h"
#include "Runtime/Mono/ScriptingWrapper.h"
#include "Runtime/Mono/Tests/ManagedRuntimeTestSupport.h"
#include "Runtime/Objects/BaseObject.h"

namespace
{
// Stands in for the real manager and turns each forwarded call into one line of text, its
// arguments parted by spaces, so a test can compare names, values and order in a single list.
// Nothing is sent or opened. The fixed return values let a test see that the manager's answer
// travels back to the script, and the connections list is filled by the test.
class RecordingNetworkManager : public NetworkManager
{
public:
    int InitializeServer(int connections, unsigned short port, bool useNat) override
    {
        // Flags print as 1 or 0. The port is already an unsigned short on arrival, so the recorded
        // number shows what the binding's narrowing left of it.
        calls.push_back("InitializeServer " + std::to_string(connections) + " " + std::to_string(port) + " " +
                        std::to_string(useNat));
        return 16;
    }
    int Connect(const std::vector<std::string>& ips, int remotePort, int listenPort,
                const std::string& password) override
    {
        // An empty address list adds nothing after the name, and an empty password leaves a
        // trailing space, as in "ConnectList 25000 0 ".
        std::string call = "ConnectList";
        for (const std::string& ip : ips)
            call += " " + ip;
        calls.push_back(call + " " + std::to_string(remotePort) + " " + std::to_string(listenPort) + " " + password);
        return 0;
    }
    int Connect(RakNetGUID guid, int listenPort, const std::string& password) override
    {
        // Records the system index as well, so the test can tell that the binding filled in no
        // index: it prints as 65535.
        calls.push_back("ConnectGuid " + std::to_string(guid.g) + " " + std::to_string(guid.systemIndex) + " " +
                        std::to_string(listenPort) + " " + password);
        return 0;
    }
    void Disconnect(int timeout, bool reset) override
    {
        calls.push_back("Disconnect " + std::to_string(timeout) + " " + std::to_string(reset));
    }
    int TestConnection(bool nat, bool force) override
    {
        calls.push_back("TestConnection " + std::to_string(nat) + " " + std::to_string(force));
        return 7;
    }
    int GetConnectionCount() override { return int(connections.size()); }
    // Writes as many entries as GetConnectionCount reports, so the caller has to size the buffer
    // from that count first.
    void GetConnections(int32_t* out) override
    {
        for (size_t i = 0; i < connections.size(); ++i)
            out[i] = connections[i];
    }
    std::vector<std::string> calls;
    std::vector<int32_t> connections;
};

class NetworkingBindingsTest : public ManagedObjectsRuntimeTest
{
protected:
    // A recording manager is a local variable of its test, so the global pointer to it must not
    // remain for the next test.
    void TearDown() override { SetNetworkManager(nullptr); }

    // The target object is null because these are static methods. Arguments follow the runtime's
    // convention: addresses for values and out parameters, the reference itself for strings and
    // arrays.
    StaticCallResult Network(const char* method, std::vector<void*> arguments = {})
    {
        return CallEngineMember(m_EngineImage, "Network", nullptr, method, std::move(arguments));
    }
    // An exception marks the test as failed but does not stop it, so the conversion still runs on
    // whatever value came back.
    std::string Text(const StaticCallResult& result)
    {
        EXPECT_EQ("", result.exception);
        return MonoStringToCpp(reinterpret_cast<MonoString*>(result.value));
    }
    // The id is taken by value, so the address handed to the script call is that of a private copy
    // and the caller's id cannot change.
    std::string ViewIDText(NetworkViewID id)
    {
        return Text(
            CallEngineMember(m_EngineImage, "NetworkViewID", nullptr, "INTERNAL_CALL_Internal_GetString", {&id}));
    }
    // Builds a managed stream without running a constructor and stores the packer's address in the
    // first field after the object header. The stream doesn't own the packer, so the packer must
    // outlive every call made on it. A null packer gives the state of a stream whose callback has
    // ended.
    MonoObject* NewBitStream(BitstreamPacker* packer)
    {
        MonoObject* stream = scripting_object_new(GetCoreScriptingClasses().bitStream);
        memcpy(reinterpret_cast<char*>(stream) + kScriptingObjectHeaderSize, &packer, sizeof(packer));
        return stream;
    }
    StaticCallResult Stream(MonoObject* stream, const char* method, std::vector<void*> arguments = {})
    {
        return CallEngineMember(m_EngineImage, "BitStream", stream, method, std::move(arguments));
    }
};

TEST_F(NetworkingBindingsTest, ViewIDsPrintTheirIdentifierBeforeTheirPrefixAndCompareEveryField)
{
    // Starts with all three fields set, so the comparison with a default id fails unless the call
    // overwrites each of them.
    NetworkViewID unassigned{1, 2, 1};
    EXPECT_EQ(
        "",
        CallEngineMember(m_EngineImage, "NetworkViewID", nullptr, "INTERNAL_get_unassigned", {&unassigned}).exception);
    EXPECT_EQ(NetworkViewID(), unassigned);
    EXPECT_EQ("AllocatedID: 0", ViewIDText(unassigned));
    // The last field picks the wording: 1 prints a scene id with its level prefix, 0 prints an
    // allocated id and leaves the prefix out, as {3, 9, 0} shows.
    EXPECT_EQ("SceneID: 5 Level Prefix: 2", ViewIDText(NetworkViewID{2, 5, 1}));
    EXPECT_EQ("AllocatedID: 9", ViewIDText(NetworkViewID{3, 9, 0}));

    const NetworkViewID base{2, 5, 1};
    // The first entry equals the base and each of the others differs from it in one field, so a
    // comparison that skipped a field would give the wrong answer for one of them.
    const NetworkViewID others[] = {{2, 5, 1}, {3, 5, 1}, {2, 6, 1}, {2, 5, 0}};
    for (const NetworkViewID& other : others)
    {
        NetworkViewID a = base, b = other;
        EXPECT_EQ(base == other, UnboxedResult<bool>(CallEngineMember(m_EngineImage, "NetworkViewID", nullptr,
                                                                      "INTERNAL_CALL_Internal_Compare", {&a, &b})))
            << other.m_LevelPrefix << " " << other.m_ID << " " << other.m_Type;
    }

    // Allocated identifiers are the running server's own.
    int connections = 2, anyPort = 0;
    bool nat = false;
    // Port 0 lets the system choose a free port, so the start doesn't depend on what else is
    // running on the machine.
    ASSERT_EQ(kNoError, UnboxedResult<int>(Network("InitializeServer", {&connections, &anyPort, &nat})));
    NetworkViewID allocated;
    Network("Internal_AllocateViewID", {&allocated});
    EXPECT_NE(0u, allocated.m_ID);
    EXPECT_TRUE(UnboxedResult<bool>(
        CallEngineMember(m_EngineImage, "NetworkViewID", nullptr, "INTERNAL_CALL_Internal_IsMine", {&allocated})));
    int timeout = 0;
    // The server runs in the global manager, so it is stopped here, and the peer type confirms it.
    Network("Disconnect", {&timeout});
    EXPECT_EQ(kDisconnected, UnboxedResult<int>(Network("get_peerType")));
}

TEST_F(NetworkingBindingsTest, ForwardsReachTheManagerWithPortsCutToSixteenBitsAndGuidsUnindexed)
{
    RecordingNetworkManager manager;
    SetNetworkManager(&manager);
    // 70000 does not fit sixteen bits: 70000 - 65536 = 4464, the port expected in the recorded
    // calls.
    int connections = 32, port = 70000;
    bool nat = true;
    EXPECT_EQ(16, UnboxedResult<int>(Network("InitializeServer", {&connections, &port, &nat})));
    // This form has no NAT argument, and the manager receives it as 0.
    EXPECT_EQ(16, UnboxedResult<int>(Network("Internal_InitializeServerDeprecated", {&connections, &port})));
    Network("Internal_ConnectToGuid", {MonoStringNew("1234567890123"), MonoStringNew("pw")});
    // Text that is no number becomes guid 0 instead of raising, and a null password arrives as an
    // empty one.
    Network("Internal_ConnectToGuid", {MonoStringNew("not a number"), nullptr});
    int remote = 25000, local = 0;
    // A null array reaches the manager as an empty list, not as an exception.
    Network("Internal_ConnectToIPs", {nullptr, &remote, &local, nullptr});
    MonoArray* ips = scripting_array_new(GetScriptingManager().GetCommonClasses().string, sizeof(void*), 2);
    Scripting::SetScriptingArrayStringElementImpl(ips, 0, MonoStringNew("10.0.0.1"));
    Scripting::SetScriptingArrayStringElementImpl(ips, 1, MonoStringNew("10.0.0.2"));
    Network("Internal_ConnectToIPs", {ips, &remote, &local, MonoStringNew("secret")});
    int timeout = 200;
    // The script passes the timeout alone; the manager's second argument arrives as 1.
    Network("Disconnect", {&timeout});
    bool force = true;
    EXPECT_EQ(7, UnboxedResult<int>(Network("TestConnection", {&force})));
    EXPECT_EQ(7, UnboxedResult<int>(Network("TestConnectionNAT", {&force})));
    // The whole list is compared, so a missing, extra or reordered call fails as well as a wrong
    // value. The two connection tests differ in the first flag, which is 0 for the plain method
    // and 1 for the NAT one.
    const std::vector<std::string> expected = {
        "InitializeServer 32 4464 1", "InitializeServer 32 4464 0", "ConnectGuid 1234567890123 65535 0 pw",
        "ConnectGuid 0 65535 0 ",     "ConnectList 25000 0 ",       "ConnectList 10.0.0.1 10.0.0.2 25000 0 secret",
        "Disconnect 200 1",           "TestConnection 0 1",         "TestConnection 1 1"};
    EXPECT_EQ(expected, manager.calls);

    // No connections is an empty array, not null; connections come in the manager's order.
    MonoObject* none = Network("get_connections").value;
    ASSERT_NE(nullptr, none);
    EXPECT_TRUE(ArrayResult<int32_t>(none).empty());
    // The numbers are deliberately unsorted, so a binding that sorted them would fail.
    manager.connections = {4, 2, 9};
    EXPECT_EQ(manager.connections, ArrayResult<int32_t>(Network("get_connections").value));
}

TEST_F(NetworkingBindingsTest, AddressSettingsKeepTheLowPortBitsAndOnlyTheFacilitatorShowsItsPort)
{
    // 70001 keeps its low sixteen bits: 70001 - 65536 = 4465, which all three port settings must
    // give back.
    int port = 70000 + 1;
    Network("set_natFacilitatorIP", {MonoStringNew("192.0.2.7")});
    Network("set_natFacilitatorPort", {&port});
    EXPECT_EQ("192.0.2.7:4465", Text(Network("get_natFacilitatorIP")));
    EXPECT_EQ(4465, UnboxedResult<int>(Network("get_natFacilitatorPort")));
    Network("set_connectionTesterIP", {MonoStringNew("198.51.100.3")});
    Network("set_connectionTesterPort", {&port});
    EXPECT_EQ("198.51.100.3", Text(Network("get_connectionTesterIP")));
    EXPECT_EQ(4465, UnboxedResult<int>(Network("get_connectionTesterPort")));
    Network("set_proxyIP", {MonoStringNew("203.0.113.9")});
    Network("set_proxyPort", {&port});
    EXPECT_EQ("203.0.113.9", Text(Network("get_proxyIP")));
    EXPECT_EQ(4465, UnboxedResult<int>(Network("get_proxyPort")));
    // A text that gives no address (a name that is not found) leaves the address unassigned (all ones).
    Network("set_proxyIP", {MonoStringNew("proxy.invalid")});
    // Names under "invalid" are reserved and do not resolve, so the lookup fails. The failed
    // lookup also replaces the address set just before, rather than keeping it.
    EXPECT_EQ("255.255.255.255", Text(Network("get_proxyIP")));
    EXPECT_EQ("UNASSIGNED_SYSTEM_ADDRESS", SystemAddress().ToString(true));

    int minimum = 37;
    Network("set_minimumAllocatableViewIDs", {&minimum});
    EXPECT_EQ(37, UnboxedResult<int>(Network("get_minimumAllocatableViewIDs")));
    // Reads the native field too, so a value held only on the script side would not pass.
    EXPECT_EQ(37, GetNetworkManager().m_ViewIDAllocator.GetMinimumViewIDs());
    float rate = 30.5f;
    Network("set_sendRate", {&rate});
    EXPECT_EQ(30.5f, UnboxedResult<float>(Network("get_sendRate")));
    EXPECT_EQ(30.5f, GetNetworkManager().m_Sendrate);
}

TEST_F(NetworkingBindingsTest, PasswordsAreNeverLoggedAndTheOldTextIsWipedWhenReplaced)
{
    // Capture starts before the first password is set, so the setters are covered along with the
    // server start and the connect.
    LogCapture log;
    Network("set_proxyPassword", {MonoStringNew("hunter2-proxy")});
    Network("set_incomingPassword", {MonoStringNew("hunter2-in")});
    EXPECT_EQ("hunter2-proxy", Text(Network("get_proxyPassword")));
    EXPECT_EQ("hunter2-in", Text(Network("get_incomingPassword")));
    int connections = 4, port = 1;
    bool nat = false;
    // The outcome of this call and the next is ignored; they run for the log lines they may write.
    Network("InitializeServer", {&connections, &port, &nat});
    Network("Internal_ConnectToSingleIP", {MonoStringNew("127.0.0.1"), &port, &port, MonoStringNew("hunter2-c")});
    // The passwords used here share the same beginning, so one search finds any of them.
    EXPECT_EQ(std::string::npos, log.Text().find("hunter2")) << log.Text();

    SecretText secret;
    secret.Set("hunter2-long");
    const char* buffer = secret.Get().data();
    secret.Set("x");
    // The pointer was taken before the second Set, so it may be read only if the buffer was
    // reused. This check ends the test before the reads below if it was not.
    ASSERT_EQ(buffer, secret.Get().data()) << "the new text fits the old buffer";
    EXPECT_EQ('x', buffer[0]);
    // Index 0 holds the new letter and index 1 its terminator, so the remains of the old text
    // would lie from index 2 to 11.
    for (size_t i = 2; i < strlen("hunter2-long"); ++i)
        EXPECT_EQ(0, buffer[i]) << i;
}

TEST_F(NetworkingBindingsTest, ServersOnATakenPortAndRPCsWithoutAConnectionFailAndSayWhy)
{
    LogCapture log;
    // Another socket holds the port.
    const int holder = socket(AF_INET, SOCK_DGRAM, 0);
    // Zeroed fields mean any local address and port 0, so the system picks a free port;
    // getsockname then tells which one it was.
    sockaddr_in local{};
    local.sin_family = AF_INET;
    socklen_t length = sizeof(local);
    ASSERT_EQ(0, bind(holder, reinterpret_cast<const sockaddr*>(&local), sizeof(local)));
    ASSERT_EQ(0, getsockname(holder, reinterpret_cast<sockaddr*>(&local), &length));
    int connections = 4, port = ntohs(local.sin_port);
    bool nat = false;
    // The holder must stay open until this call has returned, because closing it sooner would free
    // the port and let the server start.
    EXPECT_EQ(kCreateSocketOrThreadFailure,
              UnboxedResult<int>(Network("InitializeServer", {&connections, &port, &nat})));
    close(holder);
    EXPECT_EQ(std::vector<std::string>{"Failed to initialize network interface. Is the listen port already in use?"},
              LoggedMessages(log));
    EXPECT_EQ(kDisconnected, UnboxedResult<int>(Network("get_peerType")));
    EXPECT_FALSE(UnboxedResult<bool>(Network("get_isServer")));

    NetworkView* view =
        static_cast<NetworkView*>(Object::Produce(TypeOf<NetworkView>(), 0, kMemBaseObject, kCreateObjectDefault));
    MonoObject* wrapper = Scripting::ScriptingWrapperFor(view);
    ASSERT_NE(nullptr, wrapper);
    // Drops the message of the failed server start, so the exact list below holds what the RPC
    // logged and nothing else.
    log.Clear();
    int mode = 2;
    // An RPC without a connection raises no exception in the script; the log line is the one sign
    // of failure.
    EXPECT_EQ("", CallEngineMember(m_EngineImage, "NetworkView", nullptr, "Internal_RPC",
                                   {wrapper, MonoStringNew("Hit"), &mode, nullptr})
                      .exception);
    EXPECT_EQ(std::vector<std::string>{"Can't send RPC function since no connection was started."},
              LoggedMessages(log));

    NetworkViewID id{1, 42, 0};
    // The setter is static and takes the view as its first argument, while the getter below is
    // called on the view and fills an out parameter.
    CallEngineMember(m_EngineImage, "NetworkView", nullptr, "INTERNAL_CALL_Internal_SetViewID", {wrapper, &id});
    NetworkViewID back;
    CallEngineMember(m_EngineImage, "NetworkView", wrapper, "Internal_GetViewID", {&back});
    EXPECT_EQ(id, back);
    int group = 3;
    CallEngineMember(m_EngineImage, "NetworkView", wrapper, "set_group", {&group});
    EXPECT_EQ(3u, view->m_Group);

    // The null view is the scripting layer's null object, which in this player is the null reference.
    const StaticCallResult null = CallEngineMember(m_EngineImage, "NetworkMessageInfo", nullptr, "NullNetworkView");
    EXPECT_EQ("", null.exception);
    EXPECT_EQ(nullptr, null.value);

    // A destroyed prefab raises the empty null reference.
    Vector3f position;
    Quaternionf rotation;
    // The bare type name, with no colon or message after it, is the full text expected.
    EXPECT_EQ("NullReferenceException",
              Network("INTERNAL_CALL_Instantiate", {nullptr, &position, &rotation, &group}).exception);
}

TEST_F(NetworkingBindingsTest, BitStreamsWriteAndReadEachValueAndADeadStreamRaises)
{
    std::vector<uint8_t> bytes;
    BitstreamPacker writer(bytes);
    MonoObject* out = NewBitStream(&writer);
    EXPECT_TRUE(UnboxedResult<bool>(Stream(out, "get_isWriting")));
    int32_t flag = 5;
    uint16_t character = 0x4142;
    int16_t shortValue = -3;
    int32_t intValue = -123456;
    float floatValue = 2.5f, delta = 0.0f;
    Vector3f vector(1, 2, 3);
    NetworkViewID id{7, 8, 1};
    // Writing also changes the caller's variable: the 5 comes back as 1, because the stream
    // carries a single bit for it.
    Stream(out, "Serializeb", {&flag});
    EXPECT_EQ(1, flag);
    Stream(out, "Serializec", {&character});
    EXPECT_EQ(0x4142, character);
    // The stream holds no type marks or field names, as the byte count below shows, so the reader
    // has to ask for the same values in this same order.
    Stream(out, "Serializes", {&shortValue});
    Stream(out, "Serializei", {&intValue});
    Stream(out, "Serializef", {&floatValue, &delta});
    CallEngineMember(m_EngineImage, "BitStream", nullptr, "INTERNAL_CALL_Serializev", {out, &vector, &delta});
    CallEngineMember(m_EngineImage, "BitStream", nullptr, "INTERNAL_CALL_Serializen", {out, &id});
    // A null text is written as a length of 0 and takes four bytes, so a reader cannot tell it
    // from an empty one.
    MonoString* nullText = nullptr;
    MonoString* text = MonoStringNew("hello");
    Stream(out, "Serialize", {&nullText});
    EXPECT_EQ(nullptr, nullText) << "a written reference is left alone";
    Stream(out, "Serialize", {&text});
    // The view ID in its compact form (a scene ID below 1024 with a prefix below 16: 2 bytes).
    ASSERT_EQ(1u + 1 + 2 + 4 + 4 + 12 + 2 + 4 + 4 + 5, bytes.size());
    // Bit 1 (true), the character's low byte 0x42, then the short's first bits (-3 is FF FD).
    EXPECT_EQ(0xA1, bytes[0]) << "true, then the character's high bits";
    // 0x7F is 0111 1111: the 0 is the last bit of 0x42, and the seven ones begin the short's high
    // byte 0xFF. With the low byte 0xFD first, this would be 0x7E.
    EXPECT_EQ(0x7F, bytes[1]) << "only the low byte of the character";

    BitstreamPacker reader(bytes.data(), bytes.size());
    MonoObject* in = NewBitStream(&reader);
    EXPECT_TRUE(UnboxedResult<bool>(Stream(in, "get_isReading")));
    // The variables are reset because they still hold the written values, which would pass the
    // checks even if nothing were read.
    flag = 0;
    character = 0x4100 | 'Z';
    shortValue = 0;
    intValue = 0;
    floatValue = 0;
    vector = Vector3f();
    id = NetworkViewID();
    Stream(in, "Serializeb", {&flag});
    Stream(in, "Serializec", {&character});
    Stream(in, "Serializes", {&shortValue});
    Stream(in, "Serializei", {&intValue});
    Stream(in, "Serializef", {&floatValue, &delta});
    CallEngineMember(m_EngineImage, "BitStream", nullptr, "INTERNAL_CALL_Serializev", {in, &vector, &delta});
    CallEngineMember(m_EngineImage, "BitStream", nullptr, "INTERNAL_CALL_Serializen", {in, &id});
    MonoString* first = MonoStringNew("old");
    MonoString* second = nullptr;
    Stream(in, "Serialize", {&first});
    Stream(in, "Serialize", {&second});
    EXPECT_EQ(1, flag);
    // The character read is the byte alone: the old high byte does not survive.
    EXPECT_EQ(0x0042, character);
    EXPECT_EQ(-3, shortValue);
    EXPECT_EQ(-123456, intValue);
    EXPECT_EQ(2.5f, floatValue);
    EXPECT_EQ(2.0f, vector.y);
    EXPECT_EQ((NetworkViewID{7, 8, 1}), id);
    // The null written first comes back as an empty text and replaces "old".
    EXPECT_EQ("", MonoStringToCpp(first));
    EXPECT_EQ("hello", MonoStringToCpp(second));
    // The reads took no more bits than were written, so the two sides agree on the size of each
    // value.
    EXPECT_FALSE(reader.HasReadPastEnd());

    // A stream kept past its callback has no packer.
    MonoObject* dead = NewBitStream(nullptr);
    for (const char* property : {"get_isReading", "get_isWriting"})
        EXPECT_EQ("NullReferenceException: CHECK_PTR", Stream(dead, property).exception) << property;
    EXPECT_EQ("NullReferenceException: CHECK_PTR", Stream(dead, "Serializeb", {&flag}).exception);
    EXPECT_EQ("NullReferenceException: CHECK_PTR", Stream(dead, "Serialize", {&first}).exception);
}

TEST_F(NetworkingBindingsTest, ReceivedBytesThatLieAboutATextsLengthReadNothingPastTheirEnd)
{
    // One received message with the text it must give and whether the read ran over the end. The
    // bad lengths are one byte too many (4 for 3 bytes), the largest 32-bit value, 0x00800000 with
    // no text behind it, and a length field cut short or absent.
    struct Case
    {
        std::vector<uint8_t> bytes;
        const char* text;
        bool pastEnd;
    } cases[] = {
        // The length in network byte order.
        {{0, 0, 0, 3, 'a', 'b', 'c'}, "abc", false},
        {{0, 0, 0, 4, 'a', 'b', 'c'}, "", true},
        {{0xff, 0xff, 0xff, 0xff, 'a'}, "", true},
        {{0, 0x80, 0, 0}, "", true},
        {{1, 0}, "", true},
        {{}, "", true},
    };
    for (const Case& c : cases)
    {
        BitstreamPacker reader(c.bytes.data(), c.bytes.size());
        MonoObject* in = NewBitStream(&reader);
        // The old text has to be replaced in each case: a refused read gives an empty string and
        // does not leave "before" in place.
        MonoString* text = MonoStringNew("before");
        EXPECT_EQ("", Stream(in, "Serialize", {&text}).exception);
        EXPECT_EQ(c.text, MonoStringToCpp(text)) << c.bytes.size();
        EXPECT_EQ(c.pastEnd, reader.HasReadPastEnd()) << c.bytes.size();
        // No case leaves four bytes behind its length field, so this read cannot be met and must
        // give 0, not the 9 or a partial number. It also sets the past-end mark in the one case
        // that was well formed.
        int32_t after = 9;
        Stream(in, "Serializei", {&after});
        EXPECT_EQ(0, after) << "nothing is left to read";
        EXPECT_TRUE(reader.HasReadPastEnd());
    }
}

TEST_F(NetworkingBindingsTest, HostListsArriveInOrderWithEveryFieldAndEmptyBeforeAnyList)
{
    // Asks the script side anew on each use, so the same lambda shows the state before a list,
    // with one and after clearing.
    auto poll = [this] { return CallEngineMember(m_EngineImage, "MasterServer", nullptr, "PollHostList").value; };
    MonoObject* empty = poll();
    ASSERT_NE(nullptr, empty);
    EXPECT_EQ(0u, scripting_array_length(reinterpret_cast<MonoArray*>(empty)));

    HostData first;
    first.useNat = 1;
    first.gameType = "type";
    first.gameName = "first";
    first.connectedPlayers = 2;
    first.playerLimit = 8;
    first.IP = {"10.0.0.1", "192.0.2.1"};
    first.port = 25000;
    first.passwordProtected = true;
    first.comment = "hi";
    first.guid = "42";
    // Fields other than the name keep their defaults; this entry is there to show that the order
    // is kept.
    HostData second;
    second.gameName = "second";
    // Puts the list in place directly, so no master server has to answer.
    GetMasterServerInterface().SetHostList({first, second});

    MonoArray* hosts = reinterpret_cast<MonoArray*>(poll());
    ASSERT_EQ(2u, scripting_array_length(hosts));
    // The array holds references, so the element address points to a reference and has to be read
    // once more to reach the object.
    MonoObject* host = *static_cast<MonoObject**>(scripting_array_element_ptr(hosts, 0, sizeof(void*)));
    auto property = [&](MonoObject* self, const char* name)
    { return CallEngineMember(m_EngineImage, "HostData", self, name); };
    EXPECT_TRUE(UnboxedResult<bool>(property(host, "get_useNat")));
    EXPECT_EQ("type", Text(property(host, "get_gameType")));
    EXPECT_EQ("first", Text(property(host, "get_gameName")));
    EXPECT_EQ(2, UnboxedResult<int>(property(host, "get_connectedPlayers")));
    EXPECT_EQ(8, UnboxedResult<int>(property(host, "get_playerLimit")));
    MonoArray* ips = reinterpret_cast<MonoArray*>(property(host, "get_ip").value);
    ASSERT_EQ(2u, scripting_array_length(ips));
    EXPECT_EQ("192.0.2.1",
              MonoStringToCpp(*static_cast<MonoString**>(scripting_array_element_ptr(ips, 1, sizeof(void*)))));
    EXPECT_EQ(25000, UnboxedResult<int>(property(host, "get_port")));
    EXPECT_TRUE(UnboxedResult<bool>(property(host, "get_passwordProtected")));
    EXPECT_EQ("hi", Text(property(host, "get_comment")));
    EXPECT_EQ("42", Text(property(host, "get_guid")));
    MonoObject* next = *static_cast<MonoObject**>(scripting_array_element_ptr(hosts, 1, sizeof(void*)));
    EXPECT_EQ("second", Text(property(next, "get_gameName")));

    CallEngineMember(m_EngineImage, "MasterServer", nullptr, "RequestHostList", {MonoStringNew("type")});
    // The request leaves the asked game type in the interface, where it can be checked without
    // waiting for a reply.
    EXPECT_EQ("type", GetMasterServerInterface().GetQueriedGameType());
    CallEngineMember(m_EngineImage, "MasterServer", nullptr, "ClearHostList");
    EXPECT_EQ(0u, scripting_array_length(reinterpret_cast<MonoArray*>(poll())));
    // 65536 + 23466 = 89002, whose low sixteen bits are 23466, so the port is cut here just as in
    // the network settings.
    int port = 65536 + 23466;
    CallEngineMember(m_EngineImage, "MasterServer", nullptr, "set_port", {&port});
    EXPECT_EQ(23466, UnboxedResult<int>(CallEngineMember(m_EngineImage, "MasterServer", nullptr, "get_port")));
}
} // namespace
