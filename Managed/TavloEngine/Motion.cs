using System.Runtime.CompilerServices;

namespace TavloEngine
{
    // The base of animation clips and blend trees. This player registers none of these calls.
    public class Motion : Object
    {
        public extern float averageDuration { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public extern float averageAngularSpeed { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public Vector3 averageSpeed { get { Vector3 value; INTERNAL_get_averageSpeed(out value); return value; } }
        [MethodImpl(MethodImplOptions.InternalCall)] extern void INTERNAL_get_averageSpeed(out Vector3 value);
        public extern float apparentSpeed { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public extern bool isLooping { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public extern bool legacy { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public extern bool isHumanMotion { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        [MethodImpl(MethodImplOptions.InternalCall)] public extern bool ValidateIfRetargetable(bool val);
        public extern bool isAnimatorMotion { [MethodImpl(MethodImplOptions.InternalCall)] get; }
    }
}
