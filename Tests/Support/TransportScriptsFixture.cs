// The transport game's script: the scene identifiers, the calls before the library is started and
// on a disposed configuration, then two hosts of one library that connect and exchange a message
// through NetworkTransport, with sizes past the array and negative; each result is said once.
using System;
using System.Reflection;
using System.Text;
using TavloEngine;
using TavloEngine.Networking;

namespace PlayerScripts
{
    public class TransportScriptsProbe : MonoBehaviour
    {
        int server = -1, client = -1, frames;
        bool sent, finished;

        static string Raised(Action call)
        {
            try { call(); return "nothing"; }
            catch (TargetInvocationException e) { return e.InnerException.GetType().Name + ": " + e.InnerException.Message; }
            catch (Exception e) { return e.GetType().Name + ": " + e.Message; }
        }

        void Start()
        {
            Debug.Log("Scene ids [" + NetworkTransport.GetNextSceneId() + " " + NetworkTransport.GetNextSceneId() + " " +
                      NetworkTransport.GetNextSceneId() + "]");
            NetworkTransport.AddSceneId(10);
            int afterTen = NetworkTransport.GetNextSceneId();
            NetworkTransport.AddSceneId(5);
            Debug.Log("Scene ids after 10 [" + afterTen + " " + NetworkTransport.GetNextSceneId() + "]");
            byte error;
            Debug.Log("Before init [" + NetworkTransport.IsStarted + "] [" +
                      Raised(() => NetworkTransport.Send(0, 1, 0, new byte[1], 1, out error)) + "]");

            Type internalConfig = typeof(NetworkTransport).Assembly.GetType("TavloEngine.Networking.ConnectionConfigInternal");
            object record = Activator.CreateInstance(internalConfig, BindingFlags.Public | BindingFlags.Instance, null,
                                                     new object[] { new ConnectionConfig() }, null);
            MethodInfo dispose = internalConfig.GetMethod("Dispose");
            dispose.Invoke(record, null);
            dispose.Invoke(record, null);
            Debug.Log("Disposed setter [" +
                      Raised(() => internalConfig.GetMethod("InitPacketSize").Invoke(record, new object[] { (ushort)100 })) + "]");

            GlobalConfig global = new GlobalConfig();
            NetworkTransport.Init(global);
            ConnectionConfig config = new ConnectionConfig();
            config.AddChannel(QosType.ReliableFragmented);
            HostTopology topology = new HostTopology(config, 4);
            server = NetworkTransport.AddHost(topology, 0, "127.0.0.1");
            int port = int.Parse(Environment.GetEnvironmentVariable("TRANSPORT_SERVER_PORT"));
            bool removed = NetworkTransport.RemoveHost(server);
            server = NetworkTransport.AddHost(topology, port, "127.0.0.1");
            client = NetworkTransport.AddHost(topology, 0, "127.0.0.1");
            NetworkTransport.Connect(client, "127.0.0.1", port, 0, out error);
            Debug.Log("Removed [" + removed + "]");
            Debug.Log("Started [" + NetworkTransport.IsStarted + "] hosts [" + server + " " + client + "] connect error [" + error + "]");
        }

        void Update()
        {
            if (finished)
                return;
            ++frames;
            byte[] buffer = new byte[64];
            int host, connection, channel, received;
            byte error;
            NetworkEventType kind = NetworkTransport.Receive(out host, out connection, out channel, buffer, 1000, out received, out error);
            if (kind == NetworkEventType.ConnectEvent && host == client && !sent)
            {
                byte[] hello = Encoding.ASCII.GetBytes("hello");
                // The size is the script's word only up to the array's length.
                bool ok = NetworkTransport.Send(client, connection, 0, hello, 1000, out error);
                Debug.Log("Send past the array [" + ok + " " + error + "]");
                ok = NetworkTransport.Send(client, connection, 0, hello, -1, out error);
                Debug.Log("Send negative [" + ok + " " + error + "]");
                kind = NetworkTransport.ReceiveFromHost(server, out connection, out channel, buffer, -5, out received, out error);
                Debug.Log("Receive negative [" + kind + " " + error + "]");
                sent = true;
            }
            else if (kind == NetworkEventType.DataEvent && host == server)
            {
                Debug.Log("Server got [" + Encoding.ASCII.GetString(buffer, 0, received) + "] on channel " + channel);
                NetworkTransport.Shutdown();
                Debug.Log("After shutdown [" + NetworkTransport.IsStarted + "]");
                finished = true;
            }
            if (frames == 400 && !finished)
            {
                Debug.Log("No message after 400 frames");
                finished = true;
            }
        }
    }

    // A host whose connection configuration is built from the channel types named in
    // TRANSPORT_CHANNELS ("3,0,5": quality-of-service numbers) connects to TRANSPORT_PEER_PORT; the
    // peer there never answers but reads the configuration's checksum off the connect request. Two
    // attempts, that is one request (the count is not part of the checksum): when it times out the
    // game quits.
    public class TransportChecksumProbe : MonoBehaviour
    {
        bool done;

        void Start()
        {
            NetworkTransport.Init();
            ConnectionConfig config = new ConnectionConfig();
            foreach (string type in Environment.GetEnvironmentVariable("TRANSPORT_CHANNELS").Split(','))
                config.AddChannel((QosType)int.Parse(type));
            config.MaxConnectionAttempt = 2;
            int host = NetworkTransport.AddHost(new HostTopology(config, 2), 0, "127.0.0.1");
            int port = int.Parse(Environment.GetEnvironmentVariable("TRANSPORT_PEER_PORT"));
            byte error;
            int connection = NetworkTransport.Connect(host, "127.0.0.1", port, 0, out error);
            Debug.Log("Checksum probe [" + config.ChannelCount + " channels] host [" + host + "] connection [" +
                      connection + "] error [" + error + "]");
        }

        void Update()
        {
            if (done)
                return;
            int host, connection, channel, received;
            byte error;
            byte[] buffer = new byte[16];
            NetworkEventType kind = NetworkTransport.Receive(out host, out connection, out channel, buffer, buffer.Length,
                                                             out received, out error);
            if (kind == NetworkEventType.DisconnectEvent)
            {
                Debug.Log("Checksum probe gave up [" + error + "]");
                done = true;
                NetworkTransport.Shutdown();
                Application.Quit();
            }
        }
    }
}
