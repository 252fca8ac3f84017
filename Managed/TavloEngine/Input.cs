using System.Runtime.CompilerServices;

namespace TavloEngine
{
    // Input queries the player answers.
    public sealed class Input
    {
        // Whether the joystick of that name is read as a mapped game controller (Linux player).
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern bool IsJoystickPreconfigured(string joystickName);
    }
}
