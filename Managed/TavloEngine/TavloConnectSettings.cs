using System.Runtime.CompilerServices;

namespace TavloEngine.Connect
{
    // The project's cloud settings as the game's scripts see them: the connect switch with its test
    // mode and test URLs. Without the settings loaded every value reads as its default.
    internal class TavloConnectSettings
    {
        public static extern bool enabled { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public static extern bool testMode { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public static extern string testEventUrl { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public static extern string testConfigUrl { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
    }

    // The ads settings: the switch, the platforms it is on for (one bit per runtime platform) and
    // the game identifiers of the two phone platforms.
    internal class TavloAdsSettings
    {
        public static extern bool enabled { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern bool IsPlatformEnabled(int platform);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void SetPlatformEnabled(int platform, bool value);
        public static extern bool initializeOnStartup { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public static extern bool testMode { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern string GetGameId(int platform);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void SetGameId(int platform, string gameId);
    }
}
