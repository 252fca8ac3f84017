using System.Runtime.CompilerServices;

namespace TavloEngine
{
    public enum ClusterInputType
    {
        Button = 0,
        Axis = 1,
        Tracker = 2,
        CustomProvidedInput = 3
    }

    // Input shared by the players of a cluster: read from device servers on the master, or set by
    // scripts (custom entries), and the same on every node each frame.
    public sealed class ClusterInput
    {
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern float GetAxis(string inputName);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern bool GetButton(string inputName);
        public static Vector3 GetTrackerPosition(string inputName) { Vector3 value; INTERNAL_CALL_GetTrackerPosition(inputName, out value); return value; }
        public static Quaternion GetTrackerRotation(string inputName) { Quaternion value; INTERNAL_CALL_GetTrackerRotation(inputName, out value); return value; }
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void SetAxis(string inputName, float value);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void SetButton(string inputName, bool value);
        public static void SetTrackerPosition(string inputName, Vector3 value) { INTERNAL_CALL_SetTrackerPosition(inputName, ref value); }
        public static void SetTrackerRotation(string inputName, Quaternion value) { INTERNAL_CALL_SetTrackerRotation(inputName, ref value); }
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern bool AddInput(string name, string deviceName, string serverUrl, int index, ClusterInputType type);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern bool EditInput(string name, string deviceName, string serverUrl, int index, ClusterInputType type);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern bool CheckConnectionToServer(string name);

        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_CALL_GetTrackerPosition(string inputName, out Vector3 value);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_CALL_GetTrackerRotation(string inputName, out Quaternion value);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_CALL_SetTrackerPosition(string inputName, ref Vector3 value);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_CALL_SetTrackerRotation(string inputName, ref Quaternion value);
    }
}
