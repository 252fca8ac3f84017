using System;
using System.Runtime.CompilerServices;

namespace TavloEngine
{
    // Values set on the server for this game, from the last configuration that carried them.
    // Updated is raised on the main thread each time a new set has arrived.
    public static class RemoteSettings
    {
        public delegate void UpdatedEventHandler();

        public static event UpdatedEventHandler Updated;

        // Called by the engine on the main thread.
        private static void CallOnUpdate()
        {
            UpdatedEventHandler handler = Updated;
            if (handler != null)
                handler();
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern int GetInt(string key, int defaultValue);
        public static int GetInt(string key) { return GetInt(key, 0); }

        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern float GetFloat(string key, float defaultValue);
        public static float GetFloat(string key) { return GetFloat(key, 0.0f); }

        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern string GetString(string key, string defaultValue);
        public static string GetString(string key) { return GetString(key, ""); }

        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern bool GetBool(string key, bool defaultValue);
        public static bool GetBool(string key) { return GetBool(key, false); }

        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern bool HasKey(string key);

        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern int GetCount();
    }
}
