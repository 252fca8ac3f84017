using System;
using TavloEngine;

// A script whose remote calls record what arrived (floats as whole numbers, which print without the
// runtime's native formatting library), and scenarios that call through a network view.
public class NetworkCallScript : MonoBehaviour
{
    static string s_Received = "";

    [RPC] void Hit(int amount, string text, Vector3 where, int[] counts, NetworkMessageInfo info)
    {
        s_Received += amount + "|" + (text == null ? "null" : text) + "|" + (int)where.x + "," + (int)where.y + "," + (int)where.z +
                      "|" + counts.Length + ":" + string.Join(",", Array.ConvertAll(counts, c => c.ToString())) +
                      "|" + info.sender + ";";
    }
    [RPC] void Turn(bool on, Quaternion rotation) { s_Received += "Turn " + on + " " + (int)rotation.w + ";"; }
    [RPC] void Odd(double value) {}
    [RPC] void Ping(bool on, NetworkMessageInfo info) {}
    [RPC] void Throws() { throw new InvalidOperationException("thrown by the call"); }
    // Its body runs only when the returned enumerator is started as a coroutine.
    [RPC] System.Collections.IEnumerator Later(int value)
    {
        s_Received += "Later " + value + ";";
        yield break;
    }
    void Plain(int value) {}
    // What the receiver filled the info with: the time in milliseconds, the sender and the view.
    [RPC] void Stamp(int value, NetworkMessageInfo info)
    {
        object id = typeof(NetworkMessageInfo).GetField("m_ViewID", System.Reflection.BindingFlags.NonPublic |
                                                        System.Reflection.BindingFlags.Instance).GetValue(info);
        s_Received += value + "|" + (long)(info.timestamp * 1000) + "|" + info.sender + "|" + id + ";";
    }
    // Every type a call may carry, described alike by the sender and here.
    [RPC] void Every(int number, float real, string text, NetworkPlayer player, NetworkViewID id, byte[] bytes,
                     bool[] flags, int[] numbers, float[] reals, NetworkPlayer[] players, NetworkViewID[] ids,
                     Vector3[] points, Quaternion[] turns)
    {
        s_Received += "Every " + Describe(number, real, text, player, id, bytes, flags, numbers, reals, players, ids,
                                          points, turns) + ";";
    }

    static string Bits(float value) { return BitConverter.ToInt32(BitConverter.GetBytes(value), 0).ToString(); }

    public static string Describe(int number, float real, string text, NetworkPlayer player, NetworkViewID id,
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
        d += string.Join(",", Array.ConvertAll(turns, v => Bits(v.x) + " " + Bits(v.y) + " " + Bits(v.z) + " " + Bits(v.w)));
        return d;
    }

    public static string Take()
    {
        string received = s_Received;
        s_Received = "";
        return received;
    }
}

// Tells each network instantiation it takes part in.
public class InstantiatedScript : MonoBehaviour
{
    static string s_Told = "";
    void OnNetworkInstantiate(NetworkMessageInfo info) { s_Told += info.sender + ";"; }

    public static string Take()
    {
        string told = s_Told;
        s_Told = "";
        return told;
    }
}

// Keeps one number in step through its network view, and the stream it was last given; notes each
// state it reads with its time stamp (whole milliseconds) and sender.
public class StateScript : MonoBehaviour
{
    public int m_Value;
    static BitStream s_Kept;
    static string s_Heard = "";

    void OnSerializeNetworkView(BitStream stream, NetworkMessageInfo info)
    {
        s_Kept = stream;
        int value = m_Value;
        stream.Serialize(ref value);
        if (stream.isReading)
        {
            m_Value = value;
            s_Heard += value + "@" + (long)Math.Round(info.timestamp * 1000.0) + " from " + info.sender + ";";
        }
    }

    public static string Heard() { return s_Heard; }

    public static string SetTo42(StateScript script) { script.m_Value = 42; return ""; }
    public static string Value(StateScript script) { return script.m_Value.ToString(); }
    public static string UseKept()
    {
        try { int value = 0; s_Kept.Serialize(ref value); return "used"; }
        catch (Exception) { return "cleared"; }
    }
}

public static class NetworkCallApi
{
    public static string Send(NetworkView view)
    {
        view.RPC("Hit", RPCMode.Server, 5, "text", new Vector3 { x = 1, y = 2, z = 3 }, new int[] { 7, 8, 9 });
        view.RPC("Turn", RPCMode.Server, true, new Quaternion { x = 0, y = 0, z = 0, w = 1 });
        return "";
    }

    // Sends one call of every type to the server; what was sent, as the receiver describes it.
    public static string SendEvery(NetworkView view)
    {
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
        view.RPC("Every", RPCMode.Server, number, real, text, player, id, bytes, flags, numbers, reals, players, ids,
                 points, turns);
        return NetworkCallScript.Describe(number, real, text, player, id, bytes, flags, numbers, reals, players, ids,
                                          points, turns);
    }

    public static string Refused(NetworkView view)
    {
        view.RPC("Hit", RPCMode.Server, 5);
        view.RPC("Hit", RPCMode.Server, 5f, "text", new Vector3(), new int[0]);
        view.RPC("Hit", RPCMode.Server, 5, null, new Vector3(), new int[0]);
        view.RPC("Odd", RPCMode.Server, 1.0);
        view.RPC("Plain", RPCMode.Server, 1);
        view.RPC("Missing", RPCMode.Server);
        view.RPC("Ping", RPCMode.Server, true, new NetworkMessageInfo());
        return "";
    }
}
