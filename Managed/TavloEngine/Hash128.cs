using System;
using System.Runtime.CompilerServices;
using System.Runtime.InteropServices;

namespace TavloEngine
{
    // A 128-bit content hash, its 16 bytes in the engine's order.
    [StructLayout(LayoutKind.Sequential)]
    public struct Hash128
    {
        uint m_u32_0;
        uint m_u32_1;
        uint m_u32_2;
        uint m_u32_3;

        public Hash128(uint u32_0, uint u32_1, uint u32_2, uint u32_3)
        {
            m_u32_0 = u32_0;
            m_u32_1 = u32_1;
            m_u32_2 = u32_2;
            m_u32_3 = u32_3;
        }

        public bool isValid { get { return m_u32_0 != 0 || m_u32_1 != 0 || m_u32_2 != 0 || m_u32_3 != 0; } }

        public override string ToString() { return Internal_Hash128ToString(m_u32_0, m_u32_1, m_u32_2, m_u32_3); }

        public static Hash128 Parse(string hashString)
        {
            Hash128 value;
            INTERNAL_CALL_Parse(hashString, out value);
            return value;
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_Parse(string hashString, out Hash128 value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern string Internal_Hash128ToString(uint d0, uint d1, uint d2, uint d3);
    }

    // The sink through which the managed console writer reaches the player's log.
    public sealed class TavloLogWriter : System.IO.TextWriter
    {
        public override System.Text.Encoding Encoding { get { return System.Text.Encoding.UTF8; } }
        public override void Write(char value) { WriteStringToTavloLog(value.ToString()); }
        public override void Write(string s) { WriteStringToTavloLog(s); }

        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void WriteStringToTavloLog(string s);
    }

    // The player has no global event queue.
    public sealed class TavloEventQueueSystem
    {
        public static IntPtr GetGlobalEventQueue()
        {
            IntPtr value;
            INTERNAL_CALL_GetGlobalEventQueue(out value);
            return value;
        }
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_GetGlobalEventQueue(out IntPtr value);
    }
}
