using System.Runtime.CompilerServices;

namespace TavloEngine
{
    // This player's place in a cluster of players that run in lockstep.
    public sealed class ClusterNetwork
    {
        public static extern bool isMasterOfCluster { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public static extern bool isDisconnected { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public static extern int nodeIndex
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
    }
}
