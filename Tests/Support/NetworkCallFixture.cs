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

// Keeps one number in step through its network view, and the stream it was last given.
public class StateScript : MonoBehaviour
{
    public int m_Value;
    static BitStream s_Kept;

    void OnSerializeNetworkView(BitStream stream, NetworkMessageInfo info)
    {
        s_Kept = stream;
        int value = m_Value;
        stream.Serialize(ref value);
        if (stream.isReading)
            m_Value = value;
    }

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
