// The connection test game's script: points the connection tester at the local service whose port
// the environment names, asks for the test each frame until it reports, and says the result and
// the player's own address once.
using System;
using TavloEngine;

namespace PlayerScripts
{
    public class ConnectionTestProbe : MonoBehaviour
    {
        bool reported;
        int frames;

        void Start()
        {
            string port = Environment.GetEnvironmentVariable("CONNECTION_TESTER_PORT");
            Network.connectionTesterIP = "127.0.0.1";
            Network.connectionTesterPort = port != null ? int.Parse(port) : 0;
            Debug.Log("Connection tester at [" + Network.connectionTesterIP + ":" + Network.connectionTesterPort + "]");
        }

        void Update()
        {
            if (reported)
                return;
            ++frames;
            ConnectionTesterStatus status = Network.TestConnection(false);
            if (status == ConnectionTesterStatus.Undetermined)
                return;
            reported = true;
            Debug.Log("Connection test [" + (int)status + "] after " + (frames > 1 ? "several frames" : "one frame"));
            Debug.Log("Player address [" + Network.player.ipAddress + "]");
        }
    }
}
