// The multiplayer game's script: by the environment, starts a server on a port and waits for one
// player, or connects to that port on this machine; says each connection event it hears with its
// argument. The client leaves once it is in, and the server quits when its player has left.
using System;
using TavloEngine;

namespace PlayerScripts
{
    public class MultiplayerProbe : MonoBehaviour
    {
        bool server;

        void Start()
        {
            server = Environment.GetEnvironmentVariable("MULTIPLAYER_ROLE") == "server";
            string text = Environment.GetEnvironmentVariable("MULTIPLAYER_PORT");
            int port = text != null ? int.Parse(text) : 0;
            NetworkConnectionError result = server ? Network.InitializeServer(4, port, false)
                                                   : Network.Connect("127.0.0.1", port);
            Debug.Log((server ? "Server start [" : "Connect [") + (int)result + "]");
        }

        void OnServerInitialized(NetworkPlayer player)
        {
            Debug.Log("OnServerInitialized [" + player + "]");
        }

        void OnPlayerConnected(NetworkPlayer player)
        {
            Debug.Log("OnPlayerConnected [" + player + "]");
        }

        void OnConnectedToServer()
        {
            Debug.Log("OnConnectedToServer: player ID [" + Network.player + "]");
        }

        void OnPlayerDisconnected(NetworkPlayer player)
        {
            Debug.Log("OnPlayerDisconnected [" + player + "]");
            Application.Quit();
        }

        void OnFailedToConnect(NetworkConnectionError error)
        {
            Debug.Log("OnFailedToConnect [" + (int)error + "]");
            Application.Quit();
        }

        void Update()
        {
            if (server || !Network.isClient)
                return;
            Debug.Log("In the session with " + Network.connections.Length + " connection(s)");
            Network.Disconnect(200);
            Application.Quit();
        }
    }
}
