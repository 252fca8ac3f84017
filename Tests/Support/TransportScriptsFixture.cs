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
}
