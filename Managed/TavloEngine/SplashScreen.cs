using System;
using System.Runtime.CompilerServices;

namespace TavloEngine.Rendering
{
    public sealed class SplashScreen
    {
        public static extern bool isFinished { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void Begin();
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void Draw();
    }
}

namespace TavloEngine.Diagnostics
{
    // The player offers no development connection.
    public sealed class PlayerConnection
    {
        public static extern bool connected { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void SendFile(string remoteFilePath, byte[] data);
    }
}
