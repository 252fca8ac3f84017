using System;
using System.Runtime.CompilerServices;
using System.Runtime.InteropServices;

namespace TavloEngine
{
    public enum RPCMode { Server = 0, Others = 1, OthersBuffered = 5, All = 2, AllBuffered = 6 }
    public enum NetworkPeerType { Disconnected = 0, Server = 1, Client = 2, Connecting = 3 }
    public enum NetworkLogLevel { Off = 0, Informational = 1, Full = 3 }
    public enum NetworkStateSynchronization { Off = 0, ReliableDeltaCompressed = 1, Unreliable = 2 }
    public enum NetworkConnectionError
    {
        NoError = 0, RSAPublicKeyMismatch = 21, InvalidPassword = 23, ConnectionFailed = 15,
        TooManyConnectedPlayers = 18, ConnectionBanned = 22, AlreadyConnectedToServer = 16,
        AlreadyConnectedToAnotherServer = -1, CreateSocketOrThreadFailure = -2, IncorrectParameters = -3,
        EmptyConnectTarget = -4, InternalDirectConnectFailed = -5, NATTargetNotConnected = 69,
        NATTargetConnectionLost = 71, NATPunchthroughFailed = 73
    }
    public enum ConnectionTesterStatus
    {
        Error = -2, Undetermined = -1, PrivateIPNoNATPunchthrough = 0, PrivateIPHasNATPunchThrough = 1,
        PublicIPIsConnectable = 2, PublicIPPortBlocked = 3, PublicIPNoServerStarted = 4, LimitedNATPunchthroughPortRestricted = 5,
        LimitedNATPunchthroughSymmetric = 6, NATpunchthroughFullCone = 7, NATpunchthroughAddressRestrictedCone = 8
    }

    // A peer on the legacy network, carried as its player index.
    [StructLayout(LayoutKind.Sequential)]
    public struct NetworkPlayer
    {
        internal int index;
        public NetworkPlayer(int index) { this.index = index; }

        public string ipAddress { get { return index == Internal_GetPlayerIndex() ? Internal_GetLocalIP() : Internal_GetIPAddress(index); } }
        public int port { get { return index == Internal_GetPlayerIndex() ? Internal_GetLocalPort() : Internal_GetPort(index); } }
        public string guid { get { return index == Internal_GetPlayerIndex() ? Internal_GetLocalGUID() : Internal_GetGUID(index); } }
        public string externalIP { get { return Internal_GetExternalIP(); } }
        public int externalPort { get { return Internal_GetExternalPort(); } }
        public override string ToString() { return index.ToString(); }

        [MethodImpl(MethodImplOptions.InternalCall)] static extern string Internal_GetIPAddress(int index);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern int Internal_GetPort(int index);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern string Internal_GetExternalIP();
        [MethodImpl(MethodImplOptions.InternalCall)] static extern int Internal_GetExternalPort();
        [MethodImpl(MethodImplOptions.InternalCall)] static extern string Internal_GetLocalIP();
        [MethodImpl(MethodImplOptions.InternalCall)] static extern int Internal_GetLocalPort();
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern int Internal_GetPlayerIndex();
        [MethodImpl(MethodImplOptions.InternalCall)] static extern string Internal_GetGUID(int index);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern string Internal_GetLocalGUID();
    }

    // The identifier of a network view: level prefix, identifier and kind (1 for a scene view).
    [StructLayout(LayoutKind.Sequential)]
    public struct NetworkViewID
    {
        internal int a, b, c;

        public static NetworkViewID unassigned { get { NetworkViewID value; INTERNAL_get_unassigned(out value); return value; } }
        public bool isMine { get { return INTERNAL_CALL_Internal_IsMine(ref this); } }
        public NetworkPlayer owner { get { NetworkPlayer player; INTERNAL_CALL_Internal_GetOwner(ref this, out player); return player; } }
        public override string ToString() { return INTERNAL_CALL_Internal_GetString(ref this); }
        public static bool operator ==(NetworkViewID lhs, NetworkViewID rhs) { return INTERNAL_CALL_Internal_Compare(ref lhs, ref rhs); }
        public static bool operator !=(NetworkViewID lhs, NetworkViewID rhs) { return !(lhs == rhs); }
        public override bool Equals(object other) { return other is NetworkViewID && this == (NetworkViewID)other; }
        public override int GetHashCode() { return a ^ b ^ c; }

        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_get_unassigned(out NetworkViewID value);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern bool INTERNAL_CALL_Internal_IsMine(ref NetworkViewID value);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_CALL_Internal_GetOwner(ref NetworkViewID value, out NetworkPlayer player);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern string INTERNAL_CALL_Internal_GetString(ref NetworkViewID value);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern bool INTERNAL_CALL_Internal_Compare(ref NetworkViewID lhs, ref NetworkViewID rhs);
    }

    [StructLayout(LayoutKind.Sequential)]
    public struct NetworkMessageInfo
    {
        internal double m_TimeStamp;
        internal NetworkPlayer m_Sender;
        internal NetworkViewID m_ViewID;

        public double timestamp { get { return m_TimeStamp; } }
        public NetworkPlayer sender { get { return m_Sender; } }
        public NetworkView networkView { get { return m_ViewID == NetworkViewID.unassigned ? NullNetworkView() : NetworkView.Find(m_ViewID); } }

        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern NetworkView NullNetworkView();
    }

    // A synchronised, RPC-capable view of a game object.
    public sealed class NetworkView : Behaviour
    {
        public void RPC(string name, RPCMode mode, params object[] args) { Internal_RPC(this, name, mode, args); }
        public void RPC(string name, NetworkPlayer target, params object[] args) { INTERNAL_CALL_Internal_RPC_Target(this, name, ref target, args); }
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void Internal_RPC(NetworkView view, string name, RPCMode mode, object[] args);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_CALL_Internal_RPC_Target(NetworkView view, string name, ref NetworkPlayer target, object[] args);

        public extern Component observed { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern NetworkStateSynchronization stateSynchronization { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public NetworkViewID viewID
        {
            get { NetworkViewID value; Internal_GetViewID(out value); return value; }
            set { INTERNAL_CALL_Internal_SetViewID(this, ref value); }
        }
        [MethodImpl(MethodImplOptions.InternalCall)] extern void Internal_GetViewID(out NetworkViewID viewID);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_CALL_Internal_SetViewID(NetworkView self, ref NetworkViewID viewID);
        public extern int group { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public bool SetScope(NetworkPlayer player, bool relevancy) { return INTERNAL_CALL_SetScope(this, ref player, relevancy); }
        [MethodImpl(MethodImplOptions.InternalCall)] static extern bool INTERNAL_CALL_SetScope(NetworkView self, ref NetworkPlayer player, bool relevancy);
        public static NetworkView Find(NetworkViewID viewID) { return INTERNAL_CALL_Find(ref viewID); }
        [MethodImpl(MethodImplOptions.InternalCall)] static extern NetworkView INTERNAL_CALL_Find(ref NetworkViewID viewID);
    }

    // The legacy peer-to-peer network.
    public sealed class Network
    {
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern NetworkConnectionError InitializeServer(int connections, int listenPort, bool useNat);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern NetworkConnectionError Internal_InitializeServerDeprecated(int connections, int listenPort);
        public static extern string incomingPassword { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public static extern NetworkLogLevel logLevel { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void InitializeSecurity();
        [MethodImpl(MethodImplOptions.InternalCall)] static extern NetworkConnectionError Internal_ConnectToSingleIP(string IP, int remotePort, int localPort, string password);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern NetworkConnectionError Internal_ConnectToGuid(string guid, string password);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern NetworkConnectionError Internal_ConnectToIPs(string[] IP, int remotePort, int localPort, string password);
        public static NetworkConnectionError Connect(string IP, int remotePort) { return Internal_ConnectToSingleIP(IP, remotePort, 0, ""); }
        public static NetworkConnectionError Connect(string IP, int remotePort, string password) { return Internal_ConnectToSingleIP(IP, remotePort, 0, password); }
        public static NetworkConnectionError Connect(string[] IPs, int remotePort) { return Internal_ConnectToIPs(IPs, remotePort, 0, ""); }
        public static NetworkConnectionError Connect(string GUID) { return Internal_ConnectToGuid(GUID, ""); }
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void Disconnect(int timeout);
        public static void CloseConnection(NetworkPlayer target, bool sendDisconnectionNotification) { INTERNAL_CALL_CloseConnection(ref target, sendDisconnectionNotification); }
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_CALL_CloseConnection(ref NetworkPlayer target, bool sendDisconnectionNotification);
        public static extern NetworkPlayer[] connections { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        [MethodImpl(MethodImplOptions.InternalCall)] static extern int Internal_GetPlayer();
        public static NetworkPlayer player { get { return new NetworkPlayer(Internal_GetPlayer()); } }
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void Internal_AllocateViewID(out NetworkViewID viewID);
        public static NetworkViewID AllocateViewID() { NetworkViewID value; Internal_AllocateViewID(out value); return value; }
        public static Object Instantiate(Object prefab, Vector3 position, Quaternion rotation, int group) { return INTERNAL_CALL_Instantiate(prefab, ref position, ref rotation, group); }
        [MethodImpl(MethodImplOptions.InternalCall)] static extern Object INTERNAL_CALL_Instantiate(Object prefab, ref Vector3 position, ref Quaternion rotation, int group);
        public static void Destroy(NetworkViewID viewID) { INTERNAL_CALL_Destroy(ref viewID); }
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_CALL_Destroy(ref NetworkViewID viewID);
        public static void DestroyPlayerObjects(NetworkPlayer playerID) { INTERNAL_CALL_DestroyPlayerObjects(ref playerID); }
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_CALL_DestroyPlayerObjects(ref NetworkPlayer playerID);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_CALL_Internal_RemoveRPCs(ref NetworkPlayer playerID, ref NetworkViewID viewID, uint channelMask);
        public static extern bool isClient { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public static extern bool isServer { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public static extern NetworkPeerType peerType { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void SetLevelPrefix(int prefix);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern int INTERNAL_CALL_GetLastPing(ref NetworkPlayer player);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern int INTERNAL_CALL_GetAveragePing(ref NetworkPlayer player);
        public static int GetLastPing(NetworkPlayer player) { return INTERNAL_CALL_GetLastPing(ref player); }
        public static int GetAveragePing(NetworkPlayer player) { return INTERNAL_CALL_GetAveragePing(ref player); }
        public static extern float sendRate { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public static extern bool isMessageQueueRunning { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_CALL_SetReceivingEnabled(ref NetworkPlayer player, int group, bool enabled);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void Internal_SetSendingGlobal(int group, bool enabled);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_CALL_Internal_SetSendingSpecific(ref NetworkPlayer player, int group, bool enabled);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void Internal_GetTime(out double t);
        public static double time { get { double t; Internal_GetTime(out t); return t; } }
        public static extern int minimumAllocatableViewIDs { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public static extern bool useNat { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public static extern string natFacilitatorIP { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public static extern int natFacilitatorPort { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern ConnectionTesterStatus TestConnection(bool forceTest);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern ConnectionTesterStatus TestConnectionNAT(bool forceTest);
        public static extern string connectionTesterIP { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public static extern int connectionTesterPort { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern bool HavePublicAddress();
        public static extern int maxConnections { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public static extern string proxyIP { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public static extern int proxyPort { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public static extern bool useProxy { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public static extern string proxyPassword { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
    }

    // The stream of one state synchronisation; dead once its callback has returned.
    [StructLayout(LayoutKind.Sequential)]
    public sealed class BitStream
    {
        internal IntPtr m_Ptr;

        [MethodImpl(MethodImplOptions.InternalCall)] extern void Serializeb(ref int value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void Serializec(ref char value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void Serializes(ref short value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void Serializei(ref int value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void Serializef(ref float value, float maximumDelta);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_CALL_Serializeq(BitStream self, ref Quaternion value, float maximumDelta);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_CALL_Serializev(BitStream self, ref Vector3 value, float maximumDelta);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_CALL_Serializen(BitStream self, ref NetworkViewID viewID);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void Serialize(ref string value);
        public void Serialize(ref bool value) { int i = value ? 1 : 0; Serializeb(ref i); value = i != 0; }
        public void Serialize(ref char value) { Serializec(ref value); }
        public void Serialize(ref short value) { Serializes(ref value); }
        public void Serialize(ref int value) { Serializei(ref value); }
        public void Serialize(ref float value, float maxDelta) { Serializef(ref value, maxDelta); }
        public void Serialize(ref Quaternion value, float maxDelta) { INTERNAL_CALL_Serializeq(this, ref value, maxDelta); }
        public void Serialize(ref Vector3 value, float maxDelta) { INTERNAL_CALL_Serializev(this, ref value, maxDelta); }
        public void Serialize(ref NetworkViewID viewID) { INTERNAL_CALL_Serializen(this, ref viewID); }
        public extern bool isReading { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public extern bool isWriting { [MethodImpl(MethodImplOptions.InternalCall)] get; }
    }

    // What OnMasterServerEvent and OnDisconnectedFromMasterServer carry.
    public enum MasterServerEvent
    {
        RegistrationFailedGameType = 0, RegistrationFailedGameName = 1, RegistrationFailedNoServer = 2,
        RegistrationSucceeded = 3, HostListReceived = 4
    }
    public enum NetworkDisconnection { LostConnection = 20, Disconnected = 19 }

    // One host of a master-server host list.
    [StructLayout(LayoutKind.Sequential)]
    public sealed class HostData
    {
        internal int m_Nat;
        internal string m_GameType, m_GameName;
        internal int m_ConnectedPlayers, m_PlayerLimit;
        internal string[] m_IP;
        internal int m_Port, m_PasswordProtected;
        internal string m_Comment, m_GUID;

        public bool useNat { get { return m_Nat != 0; } }
        public string gameType { get { return m_GameType; } }
        public string gameName { get { return m_GameName; } }
        public int connectedPlayers { get { return m_ConnectedPlayers; } }
        public int playerLimit { get { return m_PlayerLimit; } }
        public string[] ip { get { return m_IP; } }
        public int port { get { return m_Port; } }
        public bool passwordProtected { get { return m_PasswordProtected != 0; } }
        public string comment { get { return m_Comment; } }
        public string guid { get { return m_GUID; } }
    }

    // The master server: host registration and host lists.
    public sealed class MasterServer
    {
        public static extern string ipAddress { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public static extern int port { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void RequestHostList(string gameTypeName);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern HostData[] PollHostList();
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void RegisterHost(string gameTypeName, string gameName, string comment);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void UnregisterHost();
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void ClearHostList();
        public static extern int updateRate { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public static extern bool dedicatedServer { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
    }
}
