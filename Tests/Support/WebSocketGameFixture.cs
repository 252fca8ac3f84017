// The WebSocket game's script: a server for browsers on the port the test names. Every message a
// browser sends is said with its channel and answered on the same channel with "echo:" before it;
// when the browser leaves, the library is shut down and the game quits.
using System;
using System.Text;
using TavloEngine;
using TavloEngine.Networking;

namespace PlayerScripts
{
    public class WebSocketEchoServer : MonoBehaviour
    {
        int ws = -1;
        bool finished;

        void Start()
        {
            NetworkTransport.Init();
            ConnectionConfig config = new ConnectionConfig();
            config.AddChannel(QosType.Reliable);
            HostTopology topology = new HostTopology(config, 4);
            int port = int.Parse(Environment.GetEnvironmentVariable("WEBSOCKET_GAME_PORT"));
            ws = NetworkTransport.AddWebsocketHost(topology, port, "127.0.0.1");
            int second = NetworkTransport.AddWebsocketHost(topology, port, "127.0.0.1");
            Debug.Log("WebSocket host [" + ws + "] second [" + second + "]");
        }

        void Update()
        {
            if (finished || ws < 0)
                return;
            byte[] buffer = new byte[256];
            int connection, channel, received;
            byte error;
            for (int events = 0; events < 16; ++events)
            {
                NetworkEventType kind = NetworkTransport.ReceiveFromHost(ws, out connection, out channel, buffer, buffer.Length, out received, out error);
                if (kind == NetworkEventType.Nothing)
                    return;
                if (kind == NetworkEventType.ConnectEvent)
                    Debug.Log("Browser joined [" + connection + "]");
                else if (kind == NetworkEventType.DataEvent)
                {
                    string text = Encoding.ASCII.GetString(buffer, 0, received);
                    Debug.Log("Browser said [" + text + "] on channel " + channel);
                    byte[] answer = Encoding.ASCII.GetBytes("echo:" + text);
                    NetworkTransport.Send(ws, connection, channel, answer, answer.Length, out error);
                }
                else if (kind == NetworkEventType.DisconnectEvent)
                {
                    Debug.Log("Browser left [" + connection + "] removed [" + NetworkTransport.RemoveHost(ws) + "]");
                    NetworkTransport.Shutdown();
                    finished = true;
                    Application.Quit();
                    return;
                }
            }
        }
    }
}
