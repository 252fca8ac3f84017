using System;
using System.Runtime.CompilerServices;
using System.Runtime.InteropServices;

namespace TavloEngine.Experimental.Director
{
    // A node that plays one clip at the node's time times its speed.
    [StructLayout(LayoutKind.Sequential)]
    public struct AnimationClipPlayable
    {
        internal Playable handle;

        public static AnimationClipPlayable Create(AnimationClip clip)
        {
            AnimationClipPlayable playable;
            InternalCreate(clip, out playable.handle);
            return playable;
        }
        public Playable playable { get { return handle; } }
        public bool IsValid() { return handle.IsValid(); }
        public void Destroy() { handle.Destroy(); }

        public AnimationClip clip { get { return GetAnimationClip(ref handle); } }
        public float speed
        {
            get { return GetSpeed(ref handle); }
            set { SetSpeed(ref handle, value); }
        }
        public bool applyFootIK
        {
            get { return GetApplyFootIK(ref handle); }
            set { SetApplyFootIK(ref handle, value); }
        }
        public bool removeStartOffset
        {
            get { return GetRemoveStartOffset(ref handle); }
            set { SetRemoveStartOffset(ref handle, value); }
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void InternalCreate(AnimationClip clip, out Playable handle);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern AnimationClip GetAnimationClip(ref Playable handle);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern float GetSpeed(ref Playable handle);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void SetSpeed(ref Playable handle, float value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern bool GetApplyFootIK(ref Playable handle);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void SetApplyFootIK(ref Playable handle, bool value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern bool GetRemoveStartOffset(ref Playable handle);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void SetRemoveStartOffset(ref Playable handle, bool value);
    }

    // A node that blends the poses of its inputs by their weights.
    [StructLayout(LayoutKind.Sequential)]
    public struct AnimationMixerPlayable
    {
        internal Playable handle;

        public static AnimationMixerPlayable Create()
        {
            AnimationMixerPlayable mixer;
            InternalCreate(out mixer.handle);
            return mixer;
        }
        public Playable playable { get { return handle; } }
        public bool IsValid() { return handle.IsValid(); }
        public void Destroy() { handle.Destroy(); }

        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void InternalCreate(out Playable handle);
    }

    // A node that stacks its inputs as layers, each laid over the ones before it by its weight.
    [StructLayout(LayoutKind.Sequential)]
    public struct AnimationLayerMixerPlayable
    {
        internal Playable handle;

        public static AnimationLayerMixerPlayable Create()
        {
            AnimationLayerMixerPlayable mixer;
            InternalCreate(out mixer.handle);
            return mixer;
        }
        public Playable playable { get { return handle; } }
        public bool IsValid() { return handle.IsValid(); }
        public void Destroy() { handle.Destroy(); }

        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void InternalCreate(out Playable handle);
    }

    // A node that places its inputs' root motion behind a fixed position and rotation.
    [StructLayout(LayoutKind.Sequential)]
    public struct AnimationOffsetPlayable
    {
        internal Playable handle;

        public static AnimationOffsetPlayable Create()
        {
            AnimationOffsetPlayable offset;
            InternalCreate(out offset.handle);
            return offset;
        }
        public Playable playable { get { return handle; } }
        public bool IsValid() { return handle.IsValid(); }
        public void Destroy() { handle.Destroy(); }

        public Vector3 position
        {
            get { Vector3 value; INTERNAL_CALL_GetPosition(ref handle, out value); return value; }
            set { INTERNAL_CALL_SetPosition(ref handle, ref value); }
        }
        public Quaternion rotation
        {
            get { Quaternion value; INTERNAL_CALL_GetRotation(ref handle, out value); return value; }
            set { INTERNAL_CALL_SetRotation(ref handle, ref value); }
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void InternalCreate(out Playable handle);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_GetPosition(ref Playable handle, out Vector3 value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_SetPosition(ref Playable handle, ref Vector3 value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_GetRotation(ref Playable handle, out Quaternion value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_SetRotation(ref Playable handle, ref Quaternion value);
    }

    // A playable of the animation graph whose behaviour a script writes (its frame callbacks as a
    // ScriptPlayable's).
    public class CustomAnimationPlayable : ScriptPlayable
    {
    }
}
