using System;
using System.Runtime.CompilerServices;

namespace TavloEngine
{
    // The asset that describes an animated character's hierarchy to its Animator.
    public class Avatar : Object
    {
        private Avatar() { }

        public extern bool isValid { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public extern bool isHuman { [MethodImpl(MethodImplOptions.InternalCall)] get; }

        [MethodImpl(MethodImplOptions.InternalCall)] internal extern void SetMuscleMinMax(int muscleId, float min, float max);
        [MethodImpl(MethodImplOptions.InternalCall)] internal extern void SetParameter(int parameterId, float value);
        [MethodImpl(MethodImplOptions.InternalCall)] internal extern float GetAxisLength(int humanId);
        internal Quaternion GetPreRotation(int humanId) { Quaternion value; INTERNAL_CALL_GetPreRotation(this, humanId, out value); return value; }
        internal Quaternion GetPostRotation(int humanId) { Quaternion value; INTERNAL_CALL_GetPostRotation(this, humanId, out value); return value; }
        internal Quaternion GetZYPostQ(int humanId, Quaternion parentQ, Quaternion q) { Quaternion value; INTERNAL_CALL_GetZYPostQ(this, humanId, ref parentQ, ref q, out value); return value; }
        internal Quaternion GetZYRoll(int humanId, Vector3 uvw) { Quaternion value; INTERNAL_CALL_GetZYRoll(this, humanId, ref uvw, out value); return value; }
        internal Vector3 GetLimitSign(int humanId) { Vector3 value; INTERNAL_CALL_GetLimitSign(this, humanId, out value); return value; }

        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_CALL_GetPreRotation(Avatar self, int humanId, out Quaternion value);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_CALL_GetPostRotation(Avatar self, int humanId, out Quaternion value);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_CALL_GetZYPostQ(Avatar self, int humanId, ref Quaternion parentQ, ref Quaternion q, out Quaternion value);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_CALL_GetZYRoll(Avatar self, int humanId, ref Vector3 uvw, out Quaternion value);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_CALL_GetLimitSign(Avatar self, int humanId, out Vector3 value);
    }

    // The humanoid's fixed vocabulary: its bones, its muscles and how they relate.
    public sealed class HumanTrait
    {
        public static extern int MuscleCount { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public static extern string[] MuscleName { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public static extern int BoneCount { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public static extern string[] BoneName { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public static extern int RequiredBoneCount { [MethodImpl(MethodImplOptions.InternalCall)] get; }

        [MethodImpl(MethodImplOptions.InternalCall)] public static extern int MuscleFromBone(int i, int dofIndex);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern int BoneFromMuscle(int i);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern bool RequiredBone(int i);
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern bool HasCollider(Avatar avatar, int i);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern float GetMuscleDefaultMin(int i);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern float GetMuscleDefaultMax(int i);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern int GetParentBone(int i);
    }

    // A humanoid pose: where the body's centre stands and faces, and the 92 muscle values.
    public struct HumanPose
    {
        public Vector3 bodyPosition;
        public Quaternion bodyRotation;
        public float[] muscles;

        internal void Init()
        {
            if (muscles == null || muscles.Length != HumanTrait.MuscleCount)
                muscles = new float[HumanTrait.MuscleCount];
        }
    }

    // Reads and writes the pose of the hierarchy under a root through a humanoid avatar.
    public class HumanPoseHandler : IDisposable
    {
        internal IntPtr m_Ptr;
        bool m_ReportedUnusable;

        public HumanPoseHandler(Avatar avatar, Transform root) { Internal_HumanPoseHandler(avatar, root); }

        [MethodImpl(MethodImplOptions.InternalCall)] public extern void Dispose();

        public void GetHumanPose(ref HumanPose humanPose)
        {
            humanPose.Init();
            if (!INTERNAL_CALL_Internal_GetHumanPose(this, ref humanPose.bodyPosition, ref humanPose.bodyRotation, humanPose.muscles))
                ReportUnusable();
        }

        public void SetHumanPose(ref HumanPose humanPose)
        {
            humanPose.Init();
            if (!INTERNAL_CALL_Internal_SetHumanPose(this, ref humanPose.bodyPosition, ref humanPose.bodyRotation, humanPose.muscles))
                ReportUnusable();
        }

        // Once per handler: a handler without a humanoid avatar or a root, or disposed, does nothing.
        void ReportUnusable()
        {
            if (m_ReportedUnusable)
                return;
            m_ReportedUnusable = true;
            Debug.LogWarning("HumanPoseHandler is not initialized properly");
        }

        [MethodImpl(MethodImplOptions.InternalCall)] extern void Internal_HumanPoseHandler(Avatar avatar, Transform root);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern bool INTERNAL_CALL_Internal_GetHumanPose(HumanPoseHandler self, ref Vector3 bodyPosition, ref Quaternion bodyRotation, float[] muscles);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern bool INTERNAL_CALL_Internal_SetHumanPose(HumanPoseHandler self, ref Vector3 bodyPosition, ref Quaternion bodyRotation, float[] muscles);
    }

    // Builds avatars at run time from a game object's hierarchy.
    public class AvatarBuilder
    {
        public static Avatar BuildHumanAvatar(GameObject go, HumanDescription monoHumanDescription)
        {
            return INTERNAL_CALL_BuildHumanAvatarMono(go, ref monoHumanDescription);
        }

        [MethodImpl(MethodImplOptions.InternalCall)] public static extern Avatar BuildGenericAvatar(GameObject go, string rootMotionTransformName);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern Avatar INTERNAL_CALL_BuildHumanAvatarMono(GameObject go, ref HumanDescription monoHumanDescription);
    }
}
