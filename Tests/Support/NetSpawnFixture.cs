// The network spawn game's script, by the role its environment names. The server starts on a port;
// when its first player connects it instantiates the "ship" prefab from the game's resources over
// the network and moves it for 50 frames; it quits when that player has left. The client connects
// and instantiates a ship of its own, waits for the server's ship (each copy's script says who sent
// it) to stand at the end of its path, says where it stands and how many copies it has, and leaves.
using System;
using TavloEngine;

namespace PlayerScripts
{
    public class NetSpawnDriver : MonoBehaviour
    {
        bool server;
        GameObject ship;
        int steps;
        bool reported;

        void Start()
        {
            server = Environment.GetEnvironmentVariable("NETSPAWN_ROLE") == "server";
            string text = Environment.GetEnvironmentVariable("NETSPAWN_PORT");
            int port = text != null ? int.Parse(text) : 0;
            NetworkConnectionError result = server ? Network.InitializeServer(4, port, false)
                                                   : Network.Connect("127.0.0.1", port);
            Debug.Log((server ? "Server start [" : "Connect [") + (int)result + "]");
        }

        void OnPlayerConnected(NetworkPlayer player)
        {
            if (ship == null)
                ship = Spawn(new Vector3 { x = 1, y = 0.5f, z = 0 });
        }

        // The client's own ship, which the server's copy follows.
        void OnConnectedToServer()
        {
            Spawn(new Vector3 { x = -1, y = -2, z = 0 });
        }

        static GameObject Spawn(Vector3 at)
        {
            GameObject prefab = Resources.Load("ship", typeof(GameObject)) as GameObject;
            Debug.Log("Prefab " + (prefab != null ? prefab.name : "missing"));
            GameObject made = Network.Instantiate(prefab, at, Quaternion.identity, 0) as GameObject;
            Debug.Log("Spawned " + (made != null ? made.name : "nothing"));
            return made;
        }

        void OnPlayerDisconnected(NetworkPlayer player)
        {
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
                if (ship != null && steps < 50)
                {
                    ++steps;
                    ship.transform.position = new Vector3 { x = 1 + steps * 0.1f, y = 0.5f + steps * 0.05f, z = 0 };
                }
                return;
            }
            if (!Network.isClient || reported)
                return;
            // The server's ship: the copy the server owns.
            GameObject copy = null;
            int copies = 0;
            foreach (NetworkView view in FindObjectsOfType(typeof(NetworkView)))
            {
                if (view.gameObject.name != "Ship(Clone)")
                    continue;
                ++copies;
                if (view.viewID.owner.ToString() == "0")
                    copy = view.gameObject;
            }
            if (copy == null)
                return;
            Vector3 at = copy.transform.position;
            if (!Near(at.x, 6.0f) || !Near(at.y, 3.0f))
                return;
            reported = true;
            Debug.Log("Ship at " + (int)Math.Round(at.x * 10) + "," + (int)Math.Round(at.y * 10) + " tenths, copies " + copies);
            Network.Disconnect(200);
            Application.Quit();
        }
    }

    // On the ship prefab: each copy the network makes is told who sent it.
    public class NetSpawnShip : MonoBehaviour
    {
        void OnNetworkInstantiate(NetworkMessageInfo info)
        {
            Debug.Log((Network.isServer ? "Server" : "Client") + " copy instantiated by player " + info.sender);
        }
    }
}
