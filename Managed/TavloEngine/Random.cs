using System.Runtime.CompilerServices;
using System.Runtime.InteropServices;

namespace TavloEngine
{
    // The generator scripts share.
    public sealed class Random
    {
        [StructLayout(LayoutKind.Sequential)]
        public struct State { internal uint s0, s1, s2, s3; }

        public static extern int seed
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void InitState(int seed);
        public static State state
        {
            get { State value; INTERNAL_get_state(out value); return value; }
            set { INTERNAL_set_state(ref value); }
        }
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_get_state(out State value);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_set_state(ref State value);
        public static extern float value { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern float Range(float min, float max);
        public static int Range(int min, int max) { return RandomRangeInt(min, max); }
        [MethodImpl(MethodImplOptions.InternalCall)] static extern int RandomRangeInt(int min, int max);

        public static Vector3 insideUnitSphere { get { Vector3 value; INTERNAL_get_insideUnitSphere(out value); return value; } }
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_get_insideUnitSphere(out Vector3 value);
        public static Vector2 insideUnitCircle { get { Vector2 value; GetRandomUnitCircle(out value); return value; } }
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void GetRandomUnitCircle(out Vector2 output);
        public static Vector3 onUnitSphere { get { Vector3 value; INTERNAL_get_onUnitSphere(out value); return value; } }
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_get_onUnitSphere(out Vector3 value);
        public static Quaternion rotation { get { Quaternion value; INTERNAL_get_rotation(out value); return value; } }
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_get_rotation(out Quaternion value);
        public static Quaternion rotationUniform { get { Quaternion value; INTERNAL_get_rotationUniform(out value); return value; } }
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_get_rotationUniform(out Quaternion value);
    }
}
