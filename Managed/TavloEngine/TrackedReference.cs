using System;
using System.Runtime.InteropServices;

namespace TavloEngine
{
    // A managed object standing for a native value the engine tracks (an animation state). The
    // native address is the first field; the engine clears it when the native value goes, after
    // which the object compares equal to null.
    [StructLayout(LayoutKind.Sequential)]
    public class TrackedReference
    {
        internal IntPtr m_Ptr;

        protected TrackedReference() {}

        public static bool operator==(TrackedReference x, TrackedReference y)
        {
            object xo = x;
            object yo = y;
            if (yo == null && xo == null)
                return true;
            if (yo == null)
                return x.m_Ptr == IntPtr.Zero;
            if (xo == null)
                return y.m_Ptr == IntPtr.Zero;
            return x.m_Ptr == y.m_Ptr;
        }

        public static bool operator!=(TrackedReference x, TrackedReference y) { return !(x == y); }

        public override bool Equals(object o) { return (o as TrackedReference) == this; }

        public override int GetHashCode() { return m_Ptr.GetHashCode(); }

        public static implicit operator bool(TrackedReference exists) { return exists != null; }
    }
}
