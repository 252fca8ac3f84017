using System.Runtime.CompilerServices;

namespace TavloEngine
{
    // The base of the controller assets an Animator plays.
    public class RuntimeAnimatorController : Object
    {
        // The clips the controller plays, in its order.
        public extern AnimationClip[] animationClips { [MethodImpl(MethodImplOptions.InternalCall)] get; }
    }
}
