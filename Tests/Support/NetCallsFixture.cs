// The network calls game's script, by the role its environment names. The server starts on a port
// and quits when its player has left. A client connects, makes two calls the declaration refuses,
// then calls the server's method with an argument of every type a call may carry; the server
// describes what arrived and calls the description back to that player alone, and the client says
// whether it matches what it sent, and leaves.
using System;
using TavloEngine;

namespace PlayerScripts
{
    public class NetCallsDriver : MonoBehaviour
    {
        bool server;
        string sent;

        void Start()
        {
            server = Environment.GetEnvironmentVariable("NETCALLS_ROLE") == "server";
            string text = Environment.GetEnvironmentVariable("NETCALLS_PORT");
            int port = text != null ? int.Parse(text) : 0;
            NetworkConnectionError result = server ? Network.InitializeServer(4, port, false)
                                                   : Network.Connect("127.0.0.1", port);
            Debug.Log((server ? "Server start [" : "Connect [") + (int)result + "]");
        }

        void OnConnectedToServer()
        {
            NetworkView view = GetComponent<NetworkView>();
            view.RPC("Every", RPCMode.Server, 1, 2);
            view.RPC("Nowhere", RPCMode.Server);
            int number = -7;
            float real = -2.5f;
            string text = "gr\u00fc\u00df \u20ac";
            NetworkPlayer player = new NetworkPlayer(3);
            NetworkViewID id = view.viewID;
            byte[] bytes = { 0, 200, 255 };
            bool[] flags = { true, false, true };
            int[] numbers = { int.MinValue, 0, int.MaxValue };
            float[] reals = { 1.5f, -0.0f, float.MaxValue };
            NetworkPlayer[] players = { new NetworkPlayer(1), new NetworkPlayer(-1) };
            NetworkViewID[] ids = { view.viewID, NetworkViewID.unassigned };
            Vector3[] points = { new Vector3 { x = 1, y = 2, z = 3 }, new Vector3 { x = 4, y = 5, z = 6 },
                                 new Vector3 { x = 7, y = 8, z = 0.25f } };
            Quaternion[] turns = { new Quaternion { x = 0, y = 0.5f, z = 0, w = 1 } };
            sent = Describe(number, real, text, player, id, bytes, flags, numbers, reals, players, ids, points, turns);
            view.RPC("Every", RPCMode.Server, number, real, text, player, id, bytes, flags, numbers, reals, players, ids,
                     points, turns);
        }

        [RPC] void Every(int number, float real, string text, NetworkPlayer player, NetworkViewID id, byte[] bytes,
                         bool[] flags, int[] numbers, float[] reals, NetworkPlayer[] players, NetworkViewID[] ids,
                         Vector3[] points, Quaternion[] turns, NetworkMessageInfo info)
        {
            string arrived =
                Describe(number, real, text, player, id, bytes, flags, numbers, reals, players, ids, points, turns);
            Debug.Log("Every arrived from player " + info.sender);
            GetComponent<NetworkView>().RPC("Seen", info.sender, arrived);
        }

        [RPC] void Seen(string arrived)
        {
            Debug.Log("Seen, the same as sent: " + (arrived == sent));
            Network.Disconnect(200);
            Application.Quit();
        }

        void OnPlayerDisconnected(NetworkPlayer player) { Application.Quit(); }

        void OnFailedToConnect(NetworkConnectionError error)
        {
            Debug.Log("OnFailedToConnect [" + (int)error + "]");
            Application.Quit();
        }

        static string Bits(float value) { return BitConverter.ToInt32(BitConverter.GetBytes(value), 0).ToString(); }

        static string Describe(int number, float real, string text, NetworkPlayer player, NetworkViewID id,
                               byte[] bytes, bool[] flags, int[] numbers, float[] reals, NetworkPlayer[] players,
                               NetworkViewID[] ids, Vector3[] points, Quaternion[] turns)
        {
            string d = number + "|" + Bits(real) + "|" + (text == null ? "null" : text) + "|" + player + "|" + id + "|";
            d += string.Join(",", Array.ConvertAll(bytes, v => v.ToString())) + "|";
            d += string.Join(",", Array.ConvertAll(flags, v => v.ToString())) + "|";
            d += string.Join(",", Array.ConvertAll(numbers, v => v.ToString())) + "|";
            d += string.Join(",", Array.ConvertAll(reals, v => Bits(v))) + "|";
            d += string.Join(",", Array.ConvertAll(players, v => v.ToString())) + "|";
            d += string.Join(",", Array.ConvertAll(ids, v => v.ToString())) + "|";
            d += string.Join(",", Array.ConvertAll(points, v => Bits(v.x) + " " + Bits(v.y) + " " + Bits(v.z))) + "|";
            d += string.Join(",",
                             Array.ConvertAll(turns, v => Bits(v.x) + " " + Bits(v.y) + " " + Bits(v.z) + " " + Bits(v.w)));
            return d;
        }
    }
}
