// The networked cube game's script, by the role its environment names. The server starts on a port,
// paints the cube with a buffered call for everyone, moves it while a player is in the session (one
// step a frame for 60 frames) and quits when two players have come and gone. A client connects, and
// once the cube stands at the end of its path and is painted, says where it stands and its paint and
// leaves. Each says how long ago, by its own clock, the paint call was made.
using System;
using TavloEngine;

namespace PlayerScripts
{
    public class NetCubeDriver : MonoBehaviour
    {
        bool server;
        int steps;
        int left;
        int painted = -1;
        bool reported;

        void Start()
        {
            server = Environment.GetEnvironmentVariable("NETCUBE_ROLE") == "server";
            string text = Environment.GetEnvironmentVariable("NETCUBE_PORT");
            int port = text != null ? int.Parse(text) : 0;
            NetworkConnectionError result = server ? Network.InitializeServer(4, port, false)
                                                   : Network.Connect("127.0.0.1", port);
            Debug.Log((server ? "Server start [" : "Connect [") + (int)result + "]");
        }

        void OnServerInitialized(NetworkPlayer player)
        {
            GetComponent<NetworkView>().RPC("Paint", RPCMode.AllBuffered, 10, 20, 30);
        }

        [RPC] void Paint(int r, int g, int b, NetworkMessageInfo info)
        {
            painted = (r * 1000 + g) * 1000 + b;
            Debug.Log("Painted " + r + "," + g + "," + b + " by player " + info.sender);
            // The call's stamp is in this player's clock, whoever sent it: how long ago it was made.
            Debug.Log("Paint made " + (long)Math.Round((Network.time - info.timestamp) * 1000) + " ms ago");
        }

        void OnPlayerDisconnected(NetworkPlayer player)
        {
            if (++left == 2)
                Application.Quit();
        }

        void OnFailedToConnect(NetworkConnectionError error)
        {
            Debug.Log("OnFailedToConnect [" + (int)error + "]");
            Application.Quit();
        }

        static bool Near(float value, float wanted) { return Math.Abs(value - wanted) < 0.00001f; }

        void Update()
        {
            if (server)
            {
                if (Network.connections.Length > 0 && steps < 60)
                {
                    ++steps;
                    transform.localPosition = new Vector3 { x = steps * 0.1f, y = steps * 0.05f, z = 0 };
                }
                return;
            }
            if (!Network.isClient || reported)
                return;
            Vector3 at = transform.localPosition;
            if (painted < 0 || !Near(at.x, 6.0f) || !Near(at.y, 3.0f))
                return;
            reported = true;
            Debug.Log("Cube at " + (int)Math.Round(at.x * 10) + "," + (int)Math.Round(at.y * 10) + " tenths, painted " + painted);
            Network.Disconnect(200);
            Application.Quit();
        }
    }
}
