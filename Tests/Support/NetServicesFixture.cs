// The network services game's script: by the environment, a server that is reached through a
// relay proxy server or by NAT punch-through through a facilitator, or a client that joins it the
// same way (through the proxy to this machine's server port, or by the server's GUID). Each side
// says the connection events it hears with their arguments; the client leaves once it is in, and
// the server quits when its player has left or its start failed.
using System;
using TavloEngine;

namespace PlayerScripts
{
    public class NetServicesProbe : MonoBehaviour
    {
        bool server;

        static int Number(string name)
        {
            string text = Environment.GetEnvironmentVariable(name);
            return text != null ? int.Parse(text) : 0;
        }

        void Start()
        {
            server = Environment.GetEnvironmentVariable("NET_ROLE") == "server";
            string way = Environment.GetEnvironmentVariable("NET_WAY");
            int port = Number("NET_PORT");
            NetworkConnectionError result;
            if (way == "proxy")
            {
                Network.useProxy = true;
                Network.proxyIP = "127.0.0.1";
                Network.proxyPort = Number("NET_SERVICE_PORT");
                Network.proxyPassword = Environment.GetEnvironmentVariable("NET_PROXY_PASSWORD");
                result = server ? Network.InitializeServer(4, port, false) : Network.Connect("127.0.0.1", port);
            }
            else
            {
                Network.natFacilitatorIP = "127.0.0.1";
                Network.natFacilitatorPort = Number("NET_SERVICE_PORT");
                result = server ? Network.InitializeServer(4, port, true)
                                : Network.Connect(Environment.GetEnvironmentVariable("NET_TARGET_GUID"));
            }
            Debug.Log((server ? "Server start [" : "Connect [") + (int)result + "]");
        }

        void OnServerInitialized(NetworkPlayer player)
        {
            Debug.Log("OnServerInitialized [" + player + "]");
            if (player.ToString() == "-1")
                Application.Quit();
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
