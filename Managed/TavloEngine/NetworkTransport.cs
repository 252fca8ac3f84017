using System;
using System.Collections.Generic;
using System.Runtime.CompilerServices;
using System.Runtime.InteropServices;

namespace TavloEngine.Networking
{
    public enum QosType
    {
        Unreliable = 0,
        UnreliableFragmented = 1,
        UnreliableSequenced = 2,
        Reliable = 3,
        ReliableFragmented = 4,
        ReliableSequenced = 5,
        StateUpdate = 6,
        ReliableStateUpdate = 7,
        AllCostDelivery = 8,
    }

    public enum NetworkEventType
    {
        DataEvent = 0,
        ConnectEvent = 1,
        DisconnectEvent = 2,
        Nothing = 3,
        BroadcastEvent = 4,
    }

    public enum NetworkError
    {
        Ok = 0,
        WrongHost = 1,
        WrongConnection = 2,
        WrongChannel = 3,
        NoResources = 4,
        BadMessage = 5,
        Timeout = 6,
        MessageToLong = 7,
        WrongOperation = 8,
        VersionMismatch = 9,
        CRCMismatch = 10,
    }

    public enum ReactorModel
    {
        SelectReactor = 0,
        FixRateReactor = 1,
    }

    public class ChannelQOS
    {
        internal QosType m_Type;
        public ChannelQOS(QosType value) { m_Type = value; }
        public ChannelQOS() { m_Type = QosType.Unreliable; }
        public ChannelQOS(ChannelQOS channel) { m_Type = channel.m_Type; }
        public QosType QOS { get { return m_Type; } }
    }

    // A connection's settings as a script fills them; the transport copies them when a host is added.
    public class ConnectionConfig
    {
        public ushort PacketSize = 1500;
        public ushort FragmentSize = 500;
        public uint ResendTimeout = 1200;
        public uint DisconnectTimeout = 2000;
        public uint ConnectTimeout = 2000;
        public uint MinUpdateTimeout = 10;
        public uint PingTimeout = 500;
        public uint ReducedPingTimeout = 100;
        public uint AllCostTimeout = 20;
        public byte NetworkDropThreshold = 5;
        public byte OverflowDropThreshold = 5;
        public byte MaxConnectionAttempt = 10;
        public uint AckDelay = 33;
        public ushort MaxCombinedReliableMessageSize = 100;
        public ushort MaxCombinedReliableMessageCount = 10;
        public ushort MaxSentMessageQueueSize = 128;
        public bool IsAcksLong;
        public bool UsePlatformSpecificProtocols;
        public ushort WebSocketReceiveBufferMaxSize;
        internal List<ChannelQOS> m_Channels = new List<ChannelQOS>();

        public ConnectionConfig() {}
        public ConnectionConfig(ConnectionConfig config)
        {
            if (config == null)
                throw new NullReferenceException("config is not defined");
            PacketSize = config.PacketSize; FragmentSize = config.FragmentSize;
            ResendTimeout = config.ResendTimeout; DisconnectTimeout = config.DisconnectTimeout;
            ConnectTimeout = config.ConnectTimeout; MinUpdateTimeout = config.MinUpdateTimeout;
            PingTimeout = config.PingTimeout; ReducedPingTimeout = config.ReducedPingTimeout;
            AllCostTimeout = config.AllCostTimeout; NetworkDropThreshold = config.NetworkDropThreshold;
            OverflowDropThreshold = config.OverflowDropThreshold; MaxConnectionAttempt = config.MaxConnectionAttempt;
            AckDelay = config.AckDelay; MaxCombinedReliableMessageSize = config.MaxCombinedReliableMessageSize;
            MaxCombinedReliableMessageCount = config.MaxCombinedReliableMessageCount;
            MaxSentMessageQueueSize = config.MaxSentMessageQueueSize; IsAcksLong = config.IsAcksLong;
            UsePlatformSpecificProtocols = config.UsePlatformSpecificProtocols;
            WebSocketReceiveBufferMaxSize = config.WebSocketReceiveBufferMaxSize;
            foreach (ChannelQOS channel in config.m_Channels)
                m_Channels.Add(new ChannelQOS(channel));
        }

        public byte AddChannel(QosType value)
        {
            if (m_Channels.Count > 255)
                throw new ArgumentOutOfRangeException("Channels Count should be less than 256");
            m_Channels.Add(new ChannelQOS(value));
            return (byte)(m_Channels.Count - 1);
        }
        public QosType GetChannel(byte idx)
        {
            if (idx >= m_Channels.Count)
                throw new ArgumentOutOfRangeException("requested index greater than maximum channels count");
            return m_Channels[idx].QOS;
        }
        public int ChannelCount { get { return m_Channels.Count; } }
    }

    public class HostTopology
    {
        ConnectionConfig m_DefConfig;
        int m_MaxDefConnections;
        List<ConnectionConfig> m_SpecialConnections = new List<ConnectionConfig>();
        public ushort ReceivedMessagePoolSize = 1024;
        public ushort SentMessagePoolSize = 1024;
        public float MessagePoolSizeGrowthFactor = 0.75f;

        public HostTopology(ConnectionConfig defaultConfig, int maxDefaultConnections)
        {
            if (defaultConfig == null)
                throw new NullReferenceException("config is not defined");
            if (maxDefaultConnections <= 0 || maxDefaultConnections >= 65535)
                throw new ArgumentOutOfRangeException("maxDefaultConnections", "number of connections should be > 0 and < 65535");
            m_DefConfig = new ConnectionConfig(defaultConfig);
            m_MaxDefConnections = maxDefaultConnections;
        }
        public ConnectionConfig DefaultConfig { get { return m_DefConfig; } }
        public int MaxDefaultConnections { get { return m_MaxDefConnections; } }
        public int SpecialConnectionConfigsCount { get { return m_SpecialConnections.Count; } }
        public List<ConnectionConfig> SpecialConnectionConfigs { get { return m_SpecialConnections; } }
        public int AddSpecialConnectionConfig(ConnectionConfig config)
        {
            m_SpecialConnections.Add(new ConnectionConfig(config));
            return m_SpecialConnections.Count;
        }
    }

    public class GlobalConfig
    {
        public uint ThreadAwakeTimeout = 1;
        public ReactorModel ReactorModel = ReactorModel.SelectReactor;
        public ushort ReactorMaximumReceivedMessages = 1024;
        public ushort ReactorMaximumSentMessages = 1024;
        public ushort MaxPacketSize = 2000;
    }

    [StructLayout(LayoutKind.Sequential)]
    public sealed class ConnectionSimulatorConfig : IDisposable
    {
        internal IntPtr m_Ptr;
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern ConnectionSimulatorConfig(int outMinDelay, int outAvgDelay, int inMinDelay, int inAvgDelay, float packetLossPercentage);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void Dispose();
        ~ConnectionSimulatorConfig() { Dispose(); }
    }

    // The native records behind the script's configurations, made for one call and disposed after it.
    [StructLayout(LayoutKind.Sequential)]
    internal sealed class ConnectionConfigInternal : IDisposable
    {
        internal IntPtr m_Ptr;
        public ConnectionConfigInternal(ConnectionConfig config)
        {
            if (config == null)
                throw new NullReferenceException("config is not defined");
            InitWrapper();
            InitPacketSize(config.PacketSize);
            InitFragmentSize(config.FragmentSize);
            InitResendTimeout(config.ResendTimeout);
            InitDisconnectTimeout(config.DisconnectTimeout);
            InitConnectTimeout(config.ConnectTimeout);
            InitMinUpdateTimeout(config.MinUpdateTimeout);
            InitPingTimeout(config.PingTimeout);
            InitReducedPingTimeout(config.ReducedPingTimeout);
            InitAllCostTimeout(config.AllCostTimeout);
            InitNetworkDropThreshold(config.NetworkDropThreshold);
            InitOverflowDropThreshold(config.OverflowDropThreshold);
            InitMaxConnectionAttempt(config.MaxConnectionAttempt);
            InitAckDelay(config.AckDelay);
            InitMaxCombinedReliableMessageSize(config.MaxCombinedReliableMessageSize);
            InitMaxCombinedReliableMessageCount(config.MaxCombinedReliableMessageCount);
            InitMaxSentMessageQueueSize(config.MaxSentMessageQueueSize);
            InitIsAcksLong(config.IsAcksLong);
            InitUsePlatformSpecificProtocols(config.UsePlatformSpecificProtocols);
            InitWebSocketReceiveBufferMaxSize(config.WebSocketReceiveBufferMaxSize);
            for (int i = 0; i < config.ChannelCount; ++i)
                AddChannel(config.GetChannel((byte)i));
        }
        ~ConnectionConfigInternal() { Dispose(); }

        [MethodImpl(MethodImplOptions.InternalCall)] public extern void InitWrapper();
        [MethodImpl(MethodImplOptions.InternalCall)] public extern byte AddChannel(QosType value);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern QosType GetChannel(int i);
        public extern int ChannelSize { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void InitPacketSize(ushort value);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void InitFragmentSize(ushort value);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void InitResendTimeout(uint value);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void InitDisconnectTimeout(uint value);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void InitConnectTimeout(uint value);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void InitMinUpdateTimeout(uint value);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void InitPingTimeout(uint value);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void InitReducedPingTimeout(uint value);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void InitAllCostTimeout(uint value);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void InitNetworkDropThreshold(byte value);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void InitOverflowDropThreshold(byte value);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void InitMaxConnectionAttempt(byte value);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void InitAckDelay(uint value);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void InitMaxCombinedReliableMessageSize(ushort value);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void InitMaxCombinedReliableMessageCount(ushort value);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void InitMaxSentMessageQueueSize(ushort value);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void InitIsAcksLong(bool value);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void InitUsePlatformSpecificProtocols(bool value);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void InitWebSocketReceiveBufferMaxSize(ushort value);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void Dispose();
    }

    [StructLayout(LayoutKind.Sequential)]
    internal sealed class HostTopologyInternal : IDisposable
    {
        internal IntPtr m_Ptr;
        public HostTopologyInternal(HostTopology topology)
        {
            using (ConnectionConfigInternal config = new ConnectionConfigInternal(topology.DefaultConfig))
                InitWrapper(config, topology.MaxDefaultConnections);
            foreach (ConnectionConfig special in topology.SpecialConnectionConfigs)
                using (ConnectionConfigInternal config = new ConnectionConfigInternal(special))
                    AddSpecialConnectionConfigWrapper(config);
            InitReceivedPoolSize(topology.ReceivedMessagePoolSize);
            InitSentMessagePoolSize(topology.SentMessagePoolSize);
            InitMessagePoolSizeGrowthFactor(topology.MessagePoolSizeGrowthFactor);
        }
        ~HostTopologyInternal() { Dispose(); }

        [MethodImpl(MethodImplOptions.InternalCall)] public extern void InitWrapper(ConnectionConfigInternal config, int maxDefaultConnections);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern int AddSpecialConnectionConfigWrapper(ConnectionConfigInternal config);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void InitReceivedPoolSize(ushort pool);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void InitSentMessagePoolSize(ushort pool);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void InitMessagePoolSizeGrowthFactor(float factor);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void Dispose();
    }

    [StructLayout(LayoutKind.Sequential)]
    internal sealed class GlobalConfigInternal : IDisposable
    {
        internal IntPtr m_Ptr;
        public GlobalConfigInternal(GlobalConfig config)
        {
            InitWrapper();
            InitThreadAwakeTimeout(config.ThreadAwakeTimeout);
            InitReactorModel((byte)config.ReactorModel);
            InitReactorMaximumReceivedMessages(config.ReactorMaximumReceivedMessages);
            InitReactorMaximumSentMessages(config.ReactorMaximumSentMessages);
            InitMaxPacketSize(config.MaxPacketSize);
        }
        ~GlobalConfigInternal() { Dispose(); }

        [MethodImpl(MethodImplOptions.InternalCall)] public extern void InitWrapper();
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void InitThreadAwakeTimeout(uint ms);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void InitReactorModel(byte model);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void InitReactorMaximumReceivedMessages(ushort size);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void InitReactorMaximumSentMessages(ushort size);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void InitMaxPacketSize(ushort size);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void Dispose();
    }

    // The transport for game scripts: hosts by identifier, connections by slot, every call answering
    // with an error byte (NetworkError).
    public sealed class NetworkTransport
    {
        NetworkTransport() {}

        public static void Init() { InitWithNoParameters(); }
        public static void Init(GlobalConfig config)
        {
            using (GlobalConfigInternal native = new GlobalConfigInternal(config))
                InitWithParameters(native);
        }
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void InitWithNoParameters();
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void InitWithParameters(GlobalConfigInternal config);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void Shutdown();
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern string GetAssetId(GameObject go);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void AddSceneId(int id);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern int GetNextSceneId();
        public static extern bool IsStarted { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern int GetMaxPacketSize();

        // The one WebSocket server host for browser clients (sub-protocol "tavlogame"); its id is 0xFFFE.
        public static int AddWebsocketHost(HostTopology topology, int port, string ip)
        {
            if (topology == null)
                throw new NullReferenceException("topology is not defined");
            using (HostTopologyInternal native = new HostTopologyInternal(topology))
                return ip == null ? AddWsHostWrapperWithoutIp(native, port) : AddWsHostWrapper(native, ip, port);
        }
        public static int AddWebsocketHost(HostTopology topology, int port) { return AddWebsocketHost(topology, port, null); }
        [MethodImpl(MethodImplOptions.InternalCall)] static extern int AddWsHostWrapper(HostTopologyInternal topology, string ip, int port);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern int AddWsHostWrapperWithoutIp(HostTopologyInternal topology, int port);

        public static int AddHost(HostTopology topology, int port, string ip)
        {
            using (HostTopologyInternal native = new HostTopologyInternal(topology))
                return ip == null ? AddHostWrapperWithoutIp(native, port, 0, 0) : AddHostWrapper(native, ip, port, 0, 0);
        }
        public static int AddHost(HostTopology topology, int port) { return AddHost(topology, port, null); }
        public static int AddHost(HostTopology topology) { return AddHost(topology, 0, null); }
        [MethodImpl(MethodImplOptions.InternalCall)] static extern int AddHostWrapper(HostTopologyInternal topology, string ip, int port, int minTimeout, int maxTimeout);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern int AddHostWrapperWithoutIp(HostTopologyInternal topology, int port, int minTimeout, int maxTimeout);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern bool RemoveHost(int hostId);

        [MethodImpl(MethodImplOptions.InternalCall)] public static extern int Connect(int hostId, string address, int port, int exeptionConnectionId, out byte error);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern bool Disconnect(int hostId, int connectionId, out byte error);
        public static bool Send(int hostId, int connectionId, int channelId, byte[] buffer, int size, out byte error)
        {
            if (buffer == null)
                throw new NullReferenceException("send buffer is not initialized");
            return SendWrapper(hostId, connectionId, channelId, buffer, size, out error);
        }
        [MethodImpl(MethodImplOptions.InternalCall)] static extern bool SendWrapper(int hostId, int connectionId, int channelId, byte[] buffer, int size, out byte error);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern NetworkEventType Receive(out int hostId, out int connectionId, out int channelId, byte[] buffer, int bufferSize, out int receivedSize, out byte error);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern NetworkEventType ReceiveFromHost(int hostId, out int connectionId, out int channelId, byte[] buffer, int bufferSize, out int receivedSize, out byte error);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern bool StartSendMulticast(int hostId, int channelId, byte[] buffer, int size, out byte error);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern bool SendMulticast(int hostId, int connectionId, out byte error);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern bool FinishSendMulticast(int hostId, out byte error);

        [MethodImpl(MethodImplOptions.InternalCall)] public static extern bool ConnectAsNetworkHost(int hostId, string address, int port, ulong network, ulong source, int node, out byte error);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void DisconnectNetworkHost(int hostId, out byte error);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern NetworkEventType ReceiveRelayEventFromHost(int hostId, out byte error);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern int ConnectToNetworkPeer(int hostId, string address, int port, int exceptionConnectionId, int relaySlotId, ulong network, ulong source, int node, int bytesPerSec, float bucketSizeFactor, out byte error);

        [MethodImpl(MethodImplOptions.InternalCall)] public static extern int GetCurrentIncomingMessageAmount();
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern int GetCurrentOutgoingMessageAmount();
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern int GetCurrentRtt(int hostId, int connectionId, out byte error);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern int GetNetworkLostPacketNum(int hostId, int connectionId, out byte error);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern int GetPacketSentRate(int hostId, int connectionId, out byte error);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern int GetPacketReceivedRate(int hostId, int connectionId, out byte error);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern int GetRemotePacketReceivedRate(int hostId, int connectionId, out byte error);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern int GetRemoteDelayTimeMS(int hostId, int connectionId, int remoteTime, out byte error);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern string GetConnectionInfo(int hostId, int connectionId, out int port, out ulong network, out ushort dstNode, out byte error);
        // A serialized socket address (family, port, address as the system lays them out).
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern int Internal_ConnectEndPoint(int hostId, byte[] sockAddrStorage, int sockAddrStorageLen, int exceptionConnectionId, out byte error);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern int ConnectWithSimulator(int hostId, string address, int port, int exeptionConnectionId, out byte error, ConnectionSimulatorConfig conf);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern int GetNetIOTimeuS();
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern int GetNetworkTimestamp();
        public static bool StartBroadcastDiscovery(int hostId, int broadcastPort, int key, int version, int subversion, byte[] buffer, int size, int timeout, out byte error)
        {
            if (buffer == null)
                return StartBroadcastDiscoveryWithoutData(hostId, broadcastPort, key, version, subversion, timeout, out error);
            return StartBroadcastDiscoveryWithData(hostId, broadcastPort, key, version, subversion, buffer, size, timeout, out error);
        }
        [MethodImpl(MethodImplOptions.InternalCall)] static extern bool StartBroadcastDiscoveryWithoutData(int hostId, int broadcastPort, int key, int version, int subversion, int timeout, out byte error);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern bool StartBroadcastDiscoveryWithData(int hostId, int broadcastPort, int key, int version, int subversion, byte[] buffer, int size, int timeout, out byte error);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void StopBroadcastDiscovery();
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern bool IsBroadcastDiscoveryRunning();
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void SetBroadcastCredentials(int hostId, int key, int version, int subversion, out byte error);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern string GetBroadcastConnectionInfo(int hostId, out int port, out byte error);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void GetBroadcastConnectionMessage(int hostId, byte[] buffer, int bufferSize, out int receivedSize, out byte error);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void SetPacketStat(int direction, int packetStatId, int numMsgs, int numBytes);
    }
}
