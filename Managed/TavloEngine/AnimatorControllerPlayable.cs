using System;
using System.Runtime.InteropServices;

namespace TavloEngine.Experimental.Director
{
    // A handle to the node that runs an Animator's controller, as state machine behaviours that
    // declare it receive it.
    [StructLayout(LayoutKind.Sequential)]
    public struct AnimatorControllerPlayable
    {
        internal IntPtr m_Handle;
        internal int m_Version;

        public Playable playable
        {
            get
            {
                Playable handle;
                handle.m_Handle = m_Handle;
                handle.m_Version = m_Version;
                return handle;
            }
        }

        public bool IsValid() { return playable.IsValid(); }
    }
}
