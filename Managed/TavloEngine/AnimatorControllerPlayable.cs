using System;
using System.Runtime.CompilerServices;
using System.Runtime.InteropServices;

namespace TavloEngine.Experimental.Director
{
    // A node that runs a controller: scripts make one for a controller, or receive the one that runs
    // an Animator's controller (state machine behaviours that declare it), and ask it of its layers,
    // states and parameters and to change state at its next update.
    [StructLayout(LayoutKind.Sequential)]
    public struct AnimatorControllerPlayable
    {
        internal IntPtr m_Handle;
        internal int m_Version;

        public static AnimatorControllerPlayable Create(RuntimeAnimatorController controller)
        {
            AnimatorControllerPlayable playable;
            InternalCreate(controller, out playable);
            return playable;
        }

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
        public void Destroy() { playable.Destroy(); }

        public RuntimeAnimatorController animatorController { get { return GetAnimatorControllerInternal(ref this); } }
        public int layerCount { get { return GetLayerCountInternal(ref this); } }
        public string GetLayerName(int layerIndex) { return GetLayerNameInternal(ref this, layerIndex); }
        public int GetLayerIndex(string layerName) { return GetLayerIndexInternal(ref this, layerName); }
        public float GetLayerWeight(int layerIndex) { return GetLayerWeightInternal(ref this, layerIndex); }
        public void SetLayerWeight(int layerIndex, float weight) { SetLayerWeightInternal(ref this, layerIndex, weight); }
        public AnimatorStateInfo GetCurrentAnimatorStateInfo(int layerIndex)
        {
            return GetCurrentAnimatorStateInfoInternal(ref this, layerIndex);
        }
        public AnimatorStateInfo GetNextAnimatorStateInfo(int layerIndex)
        {
            return GetNextAnimatorStateInfoInternal(ref this, layerIndex);
        }
        public AnimatorTransitionInfo GetAnimatorTransitionInfo(int layerIndex)
        {
            return GetAnimatorTransitionInfoInternal(ref this, layerIndex);
        }
        public int GetCurrentAnimatorClipInfoCount(int layerIndex)
        {
            return GetAnimatorClipInfoCountInternal(this, ref this, layerIndex, true);
        }
        public int GetNextAnimatorClipInfoCount(int layerIndex)
        {
            return GetAnimatorClipInfoCountInternal(this, ref this, layerIndex, false);
        }
        public AnimatorClipInfo[] GetCurrentAnimatorClipInfo(int layerIndex)
        {
            return GetCurrentAnimatorClipInfoInternal(ref this, layerIndex);
        }
        public AnimatorClipInfo[] GetNextAnimatorClipInfo(int layerIndex) { return GetNextAnimatorClipInfoInternal(ref this, layerIndex); }
        public void GetCurrentAnimatorClipInfo(int layerIndex, System.Collections.Generic.List<AnimatorClipInfo> clips)
        {
            GetAnimatorClipInfoInternal(this, ref this, layerIndex, true, clips);
        }
        public void GetNextAnimatorClipInfo(int layerIndex, System.Collections.Generic.List<AnimatorClipInfo> clips)
        {
            GetAnimatorClipInfoInternal(this, ref this, layerIndex, false, clips);
        }
        public AnimatorControllerParameter[] parameters { get { return GetParametersArrayInternal(ref this); } }
        internal string ResolveHash(int hash) { return ResolveHashInternal(ref this, hash); }
        public bool IsInTransition(int layerIndex) { return IsInTransitionInternal(ref this, layerIndex); }
        public int parameterCount { get { return GetParameterCountInternal(ref this); } }
        public bool HasState(int layerIndex, int stateID) { return HasStateInternal(this, ref this, layerIndex, stateID); }

        public void CrossFadeInFixedTime(int stateNameHash, float transitionDuration, int layer = -1, float fixedTime = 0.0f)
        {
            CrossFadeInFixedTimeInternal(ref this, stateNameHash, transitionDuration, layer, fixedTime);
        }
        public void CrossFadeInFixedTime(string stateName, float transitionDuration, int layer = -1, float fixedTime = 0.0f)
        {
            CrossFadeInFixedTime(StringToHash(stateName), transitionDuration, layer, fixedTime);
        }
        public void CrossFade(int stateNameHash, float transitionDuration, int layer = -1,
                              float normalizedTime = float.NegativeInfinity)
        {
            CrossFadeInternal(ref this, stateNameHash, transitionDuration, layer, normalizedTime);
        }
        public void CrossFade(string stateName, float transitionDuration, int layer = -1,
                              float normalizedTime = float.NegativeInfinity)
        {
            CrossFade(StringToHash(stateName), transitionDuration, layer, normalizedTime);
        }
        public void PlayInFixedTime(int stateNameHash, int layer = -1, float fixedTime = float.NegativeInfinity)
        {
            PlayInFixedTimeInternal(ref this, stateNameHash, layer, fixedTime);
        }
        public void PlayInFixedTime(string stateName, int layer = -1, float fixedTime = float.NegativeInfinity)
        {
            PlayInFixedTime(StringToHash(stateName), layer, fixedTime);
        }
        public void Play(int stateNameHash, int layer = -1, float normalizedTime = float.NegativeInfinity)
        {
            PlayInternal(this, ref this, stateNameHash, layer, normalizedTime);
        }
        public void Play(string stateName, int layer = -1, float normalizedTime = float.NegativeInfinity)
        {
            Play(StringToHash(stateName), layer, normalizedTime);
        }

        public float GetFloat(string name) { return GetFloatString(ref this, name); }
        public float GetFloat(int id) { return GetFloatID(ref this, id); }
        public void SetFloat(string name, float value) { SetFloatString(ref this, name, value); }
        public void SetFloat(int id, float value) { SetFloatID(ref this, id, value); }
        public bool GetBool(string name) { return GetBoolString(ref this, name); }
        public bool GetBool(int id) { return GetBoolID(ref this, id); }
        public void SetBool(string name, bool value) { SetBoolString(ref this, name, value); }
        public void SetBool(int id, bool value) { SetBoolID(ref this, id, value); }
        public int GetInteger(string name) { return GetIntegerString(ref this, name); }
        public int GetInteger(int id) { return GetIntegerID(ref this, id); }
        public void SetInteger(string name, int value) { SetIntegerString(ref this, name, value); }
        public void SetInteger(int id, int value) { SetIntegerID(ref this, id, value); }
        public void SetTrigger(string name) { SetTriggerString(ref this, name); }
        public void SetTrigger(int id) { SetTriggerID(ref this, id); }
        public void ResetTrigger(string name) { ResetTriggerString(ref this, name); }
        public void ResetTrigger(int id) { ResetTriggerID(ref this, id); }
        public bool IsParameterControlledByCurve(string name) { return IsParameterControlledByCurveString(ref this, name); }
        public bool IsParameterControlledByCurve(int id) { return IsParameterControlledByCurveID(ref this, id); }

        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern int StringToHash(string name);

        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void InternalCreate(RuntimeAnimatorController controller, out AnimatorControllerPlayable handle);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern RuntimeAnimatorController GetAnimatorControllerInternal(ref AnimatorControllerPlayable handle);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern int GetLayerCountInternal(ref AnimatorControllerPlayable handle);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern string GetLayerNameInternal(ref AnimatorControllerPlayable handle, int layerIndex);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern int GetLayerIndexInternal(ref AnimatorControllerPlayable handle, string layerName);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern float GetLayerWeightInternal(ref AnimatorControllerPlayable handle, int layerIndex);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void SetLayerWeightInternal(ref AnimatorControllerPlayable handle, int layerIndex, float weight);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern AnimatorStateInfo GetCurrentAnimatorStateInfoInternal(ref AnimatorControllerPlayable handle, int layerIndex);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern AnimatorStateInfo GetNextAnimatorStateInfoInternal(ref AnimatorControllerPlayable handle, int layerIndex);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern AnimatorTransitionInfo GetAnimatorTransitionInfoInternal(ref AnimatorControllerPlayable handle, int layerIndex);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern AnimatorClipInfo[] GetCurrentAnimatorClipInfoInternal(ref AnimatorControllerPlayable handle, int layerIndex);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern AnimatorClipInfo[] GetNextAnimatorClipInfoInternal(ref AnimatorControllerPlayable handle, int layerIndex);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void GetAnimatorClipInfoInternal(AnimatorControllerPlayable copy, ref AnimatorControllerPlayable handle,
                                                       int layerIndex, bool current, object clips);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern AnimatorControllerParameter[] GetParametersArrayInternal(ref AnimatorControllerPlayable handle);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern int GetAnimatorClipInfoCountInternal(AnimatorControllerPlayable copy, ref AnimatorControllerPlayable handle,
                                                           int layerIndex, bool current);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern string ResolveHashInternal(ref AnimatorControllerPlayable handle, int hash);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern bool IsInTransitionInternal(ref AnimatorControllerPlayable handle, int layerIndex);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern int GetParameterCountInternal(ref AnimatorControllerPlayable handle);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void CrossFadeInFixedTimeInternal(ref AnimatorControllerPlayable handle, int stateNameHash,
                                                        float transitionDuration, int layer, float fixedTime);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void CrossFadeInternal(ref AnimatorControllerPlayable handle, int stateNameHash, float transitionDuration,
                                             int layer, float normalizedTime);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void PlayInFixedTimeInternal(ref AnimatorControllerPlayable handle, int stateNameHash, int layer,
                                                   float fixedTime);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void PlayInternal(AnimatorControllerPlayable copy, ref AnimatorControllerPlayable handle, int stateNameHash,
                                        int layer, float normalizedTime);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern bool HasStateInternal(AnimatorControllerPlayable copy, ref AnimatorControllerPlayable handle, int layerIndex,
                                            int stateID);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void SetFloatString(ref AnimatorControllerPlayable handle, string name, float value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void SetFloatID(ref AnimatorControllerPlayable handle, int id, float value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern float GetFloatString(ref AnimatorControllerPlayable handle, string name);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern float GetFloatID(ref AnimatorControllerPlayable handle, int id);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void SetBoolString(ref AnimatorControllerPlayable handle, string name, bool value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void SetBoolID(ref AnimatorControllerPlayable handle, int id, bool value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern bool GetBoolString(ref AnimatorControllerPlayable handle, string name);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern bool GetBoolID(ref AnimatorControllerPlayable handle, int id);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void SetIntegerString(ref AnimatorControllerPlayable handle, string name, int value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void SetIntegerID(ref AnimatorControllerPlayable handle, int id, int value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern int GetIntegerString(ref AnimatorControllerPlayable handle, string name);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern int GetIntegerID(ref AnimatorControllerPlayable handle, int id);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void SetTriggerString(ref AnimatorControllerPlayable handle, string name);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void SetTriggerID(ref AnimatorControllerPlayable handle, int id);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void ResetTriggerString(ref AnimatorControllerPlayable handle, string name);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void ResetTriggerID(ref AnimatorControllerPlayable handle, int id);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern bool IsParameterControlledByCurveString(ref AnimatorControllerPlayable handle, string name);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern bool IsParameterControlledByCurveID(ref AnimatorControllerPlayable handle, int id);
    }
}
