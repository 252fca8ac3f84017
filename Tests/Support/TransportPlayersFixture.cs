// Two players of one game on the transport, the role named by TRANSPORT_ROLE. The server announces
// itself on the local network (key 4242, a payload naming it) from a host on any address and counts
// what arrives; the client listens on TRANSPORT_BROADCAST_PORT with the same key, connects to the
// sender it finds and sends 100 messages on a reliable sequenced channel, then 100 of 3000 bytes on
// a fragmented one. Each side says every message it sent or took, so the test can lay the two logs
// side by side; the server answers once all have arrived, the client leaves and both quit.
using System;
using System.Text;
using TavloEngine;
using TavloEngine.Networking;

namespace PlayerScripts
{
    public class TransportPlayersProbe : MonoBehaviour
    {
        const int kKey = 4242;
        const int kMessages = 100;
        const int kFragmentedSize = 3000;
        const float kGiveUpSeconds = 60;

        bool server, finished, connecting;
        int host = -1, peer = -1, sentReliable, sentFragmented, arrived;
        float started;

        static HostTopology Topology()
        {
            ConnectionConfig config = new ConnectionConfig();
            config.AddChannel(QosType.ReliableSequenced);
            config.AddChannel(QosType.ReliableFragmented);
            return new HostTopology(config, 4);
        }

        // Message n of the fragmented channel: its number in front, then bytes that follow from it.
        static byte[] Fragmented(int n)
        {
            byte[] bytes = new byte[kFragmentedSize];
            for (int i = 0; i < bytes.Length; ++i)
                bytes[i] = (byte)(n * 31 + i * 7);
            bytes[0] = (byte)n;
            return bytes;
        }

        static string Describe(int channel, byte[] buffer, int size)
        {
            if (channel == 0)
                return "[channel 0] [" + Encoding.ASCII.GetString(buffer, 0, size) + "]";
            int sum = 0;
            for (int i = 0; i < size; ++i)
                sum = (sum * 131 + buffer[i]) & 0xFFFFFF;
            return "[channel 1] [f" + buffer[0] + " " + size + " bytes " + sum + "]";
        }

        void Start()
        {
            started = Time.realtimeSinceStartup;
            server = Environment.GetEnvironmentVariable("TRANSPORT_ROLE") == "server";
            int broadcastPort = int.Parse(Environment.GetEnvironmentVariable("TRANSPORT_BROADCAST_PORT"));
            NetworkTransport.Init();
            byte error;
            if (server)
            {
                host = NetworkTransport.AddHost(Topology(), 0);
                byte[] payload = Encoding.ASCII.GetBytes("harbour game");
                bool announced = NetworkTransport.StartBroadcastDiscovery(host, broadcastPort, kKey, 1, 1, payload,
                                                                          payload.Length, 100, out error);
                Debug.Log("Server announcing [" + announced + " " + error + "]");
                return;
            }
            host = NetworkTransport.AddHost(Topology(), broadcastPort);
            NetworkTransport.SetBroadcastCredentials(host, kKey, 1, 1, out error);
            Debug.Log("Client listening [" + (host >= 0) + " " + error + "]");
            // This player never simulates a connection's delay and loss: the call is refused.
            using (ConnectionSimulatorConfig simulated = new ConnectionSimulatorConfig(100, 100, 100, 100, 10))
            {
                int connection = NetworkTransport.ConnectWithSimulator(host, "127.0.0.1", broadcastPort, 0, out error,
                                                                       simulated);
                Debug.Log("Simulated connection [" + connection + "]");
            }
        }

        void Finish(string why)
        {
            Debug.Log(why);
            finished = true;
            NetworkTransport.Shutdown();
            Application.Quit();
        }

        void Update()
        {
            if (finished)
                return;
            if (Time.realtimeSinceStartup - started > kGiveUpSeconds)
            {
                Finish("Gave up [" + arrived + " arrived, " + sentReliable + " + " + sentFragmented + " sent]");
                return;
            }
            if (!server && peer > 0)
                SendSome();
            byte[] buffer = new byte[4096];
            for (;;)
            {
                int from, connection, channel, received;
                byte error;
                NetworkEventType kind = NetworkTransport.ReceiveFromHost(host, out connection, out channel, buffer,
                                                                         buffer.Length, out received, out error);
                if (kind == NetworkEventType.Nothing)
                    return;
                from = connection;
                if (kind == NetworkEventType.BroadcastEvent && !server && !connecting)
                {
                    int port;
                    string address = NetworkTransport.GetBroadcastConnectionInfo(host, out port, out error);
                    NetworkTransport.GetBroadcastConnectionMessage(host, buffer, buffer.Length, out received, out error);
                    Debug.Log("Found [" + address + "] [" + Encoding.ASCII.GetString(buffer, 0, received) + "]");
                    NetworkTransport.Connect(host, address, port, 0, out error);
                    connecting = true;
                }
                else if (kind == NetworkEventType.ConnectEvent)
                {
                    Debug.Log((server ? "Server" : "Client") + " connected");
                    peer = from;
                    if (server)
                        NetworkTransport.StopBroadcastDiscovery();
                }
                else if (kind == NetworkEventType.DataEvent && server)
                {
                    Debug.Log("Arrived " + Describe(channel, buffer, received));
                    if (++arrived == 2 * kMessages)
                    {
                        byte[] answer = Encoding.ASCII.GetBytes("all " + arrived);
                        NetworkTransport.Send(host, peer, 0, answer, answer.Length, out error);
                    }
                }
                else if (kind == NetworkEventType.DataEvent)
                {
                    Debug.Log("Client heard [" + Encoding.ASCII.GetString(buffer, 0, received) + "]");
                    NetworkTransport.Disconnect(host, peer, out error);
                    Finish("Client left");
                    return;
                }
                else if (kind == NetworkEventType.DisconnectEvent && server && peer > 0)
                {
                    Finish("Server saw the client leave");
                    return;
                }
            }
        }

        // A few messages a frame; one the host has no room for yet is sent again next frame.
        void SendSome()
        {
            byte error;
            for (int budget = 10; budget > 0 && sentFragmented < kMessages; --budget)
            {
                byte[] message = sentReliable < kMessages ? Encoding.ASCII.GetBytes("m" + sentReliable)
                                                          : Fragmented(sentFragmented);
                int channel = sentReliable < kMessages ? 0 : 1;
                if (!NetworkTransport.Send(host, peer, channel, message, message.Length, out error))
                {
                    if (error != (byte)NetworkError.NoResources)
                        Debug.Log("Send refused [" + error + "]");
                    return;
                }
                Debug.Log("Sent " + Describe(channel, message, message.Length));
                if (channel == 0)
                    ++sentReliable;
                else
                    ++sentFragmented;
            }
        }
    }
}
