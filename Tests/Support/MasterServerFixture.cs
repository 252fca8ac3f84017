// The master-server game's script: by the environment, a server that registers with the master
// server on this machine and waits for one player, or a client that asks the master server for the
// game's hosts until one is listed and joins it. Each side says what it heard; the client leaves
// once it is in, and the server unregisters and quits when its player has left.
using System;
using TavloEngine;

namespace PlayerScripts
{
    public class MasterServerProbe : MonoBehaviour
    {
        const string GameType = "lumbrel-master-test";
        bool server;
        bool joining;
        float lastRequest = -10;

        void Start()
        {
            server = Environment.GetEnvironmentVariable("MASTER_ROLE") == "server";
            MasterServer.ipAddress = "127.0.0.1";
            MasterServer.port = int.Parse(Environment.GetEnvironmentVariable("MASTER_PORT"));
            if (server)
            {
                int port = int.Parse(Environment.GetEnvironmentVariable("MASTER_GAME_PORT"));
                Debug.Log("Server start [" + (int)Network.InitializeServer(4, port, false) + "]");
            }
        }

        void OnServerInitialized(NetworkPlayer player)
        {
            MasterServer.RegisterHost(GameType, "Lumbrel test game", "made by the end-to-end test");
        }

        void OnMasterServerEvent(MasterServerEvent e)
        {
            Debug.Log("OnMasterServerEvent [" + (int)e + "]");
            if (server || joining || e != MasterServerEvent.HostListReceived)
                return;
            foreach (HostData host in MasterServer.PollHostList())
            {
                Debug.Log("Listed [" + host.gameType + "] [" + host.gameName + "] [" + host.connectedPlayers + "/" +
                          host.playerLimit + "] [" + host.comment + "] [" + host.ip.Length + " address(es)]");
                joining = true;
                // The listed addresses are the host's interfaces; on this machine loopback reaches it too.
                Debug.Log("Connect [" + (int)Network.Connect("127.0.0.1", host.port) + "]");
                return;
            }
        }

        void OnFailedToConnectToMasterServer(NetworkConnectionError error)
        {
            Debug.Log("OnFailedToConnectToMasterServer [" + (int)error + "]");
            Application.Quit();
        }

        void OnPlayerConnected(NetworkPlayer player)
        {
            Debug.Log("OnPlayerConnected [" + player + "]");
        }

        void OnPlayerDisconnected(NetworkPlayer player)
        {
            Debug.Log("OnPlayerDisconnected [" + player + "]");
            MasterServer.UnregisterHost();
            Application.Quit();
        }

        void OnConnectedToServer()
        {
            Debug.Log("OnConnectedToServer");
            Network.Disconnect(200);
            Application.Quit();
        }

        void Update()
        {
            // The client asks again until the server's row is listed.
            if (server || joining || Time.realtimeSinceStartup - lastRequest < 0.5f)
                return;
            lastRequest = Time.realtimeSinceStartup;
            MasterServer.RequestHostList(GameType);
        }
    }
}
