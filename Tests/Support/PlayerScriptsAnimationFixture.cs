// Player scripts of the animation games: animators, avatars and humanoids, root motion, legacy clips, playables and mixers.
using TavloEngine;
using TavloEngine.AI;

namespace PlayerScripts
{
    // Reaches the Animator beside it: its stored culling mode, a name's hash, a parameter it lacks
    // (0), and on frame 3 the speed it set at the start, in hundredths.
    // Builds avatars from script: the humanoid vocabulary's sizes, a generic build without an object
    // and one whose root-motion transform is missing, then a humanoid of a figure made here, whose
    // pose it sets and reads back through a pose handler, with muscle arrays too short, null and
    // right, before and after the handler is disposed.
    // Optimises an animated rig's hierarchy from script and restores it: the exposed hand stays,
    // flattened under the rig where it stood; the bones that held nothing go and come back.
    public class HierarchyOptimizerProbe : MonoBehaviour
    {
        static string Children(Transform t)
        {
            var names = new System.Collections.Generic.List<string>();
            foreach (Transform child in t)
                names.Add(child.name);
            names.Sort(System.StringComparer.Ordinal);
            return string.Join(",", names.ToArray());
        }
        static int Units(float v) { return (int)System.Math.Round(v * 10000.0f); }
        static string At(Transform t) { return t == null ? "none" : Units(t.position.x) + " " + Units(t.position.y) + " " + Units(t.position.z); }

        void Start()
        {
            var rig = new GameObject("Rig");
            rig.transform.position = new Vector3(1.0f, 0.0f, 0.0f);
            var root = new GameObject("Root").transform;
            root.parent = rig.transform;
            root.localPosition = new Vector3(0.0f, 1.0f, 0.0f);
            var arm = new GameObject("Arm").transform;
            arm.parent = root;
            arm.localPosition = new Vector3(0.5f, 0.0f, 0.0f);
            var hand = new GameObject("Hand").transform;
            hand.parent = arm;
            hand.localPosition = new Vector3(0.25f, 0.0f, 0.0f);
            var leg = new GameObject("Leg").transform;
            leg.parent = root;
            leg.localPosition = new Vector3(0.0f, -0.5f, 0.0f);
            Animator animator = rig.AddComponent<Animator>();
            animator.avatar = AvatarBuilder.BuildGenericAvatar(rig, "Root");
            string handBefore = At(hand);
            try
            {
                AnimatorUtility.OptimizeTransformHierarchy(null, null);
                Debug.Log("HierarchyOptimizerProbe null object optimised");
            }
            catch (System.NullReferenceException)
            {
                Debug.Log("HierarchyOptimizerProbe null object raised");
            }
            AnimatorUtility.OptimizeTransformHierarchy(rig, new string[] { "Root/Arm/Hand", null });
            Debug.Log("HierarchyOptimizerProbe optimised " + Children(rig.transform) + " hand " + At(rig.transform.Find("Hand")) +
                      " before " + handBefore + " root gone " + !root);
            AnimatorUtility.DeoptimizeTransformHierarchy(rig);
            Debug.Log("HierarchyOptimizerProbe restored " + Children(rig.transform) + " " + Children(rig.transform.Find("Root")) +
                      " hand " + At(rig.transform.Find("Root/Arm/Hand")) + " leg " + At(rig.transform.Find("Root/Leg")));
        }
    }

    public class AvatarScriptProbe : MonoBehaviour
    {
        static readonly string[] s_Figure = {
            "bHips", "", "Hips", "0", "1", "0",
            "bSpine", "bHips", "Spine", "0", "0.1", "0",
            "bChest", "bSpine", "Chest", "0", "0.15", "0",
            "bNeck", "bChest", "Neck", "0", "0.2", "0",
            "bHead", "bNeck", "Head", "0", "0.1", "0",
            "bLeftShoulder", "bChest", "LeftShoulder", "-0.05", "0.15", "0",
            "bLeftUpperArm", "bLeftShoulder", "LeftUpperArm", "-0.1", "0", "0",
            "bLeftLowerArm", "bLeftUpperArm", "LeftLowerArm", "-0.25", "0", "0",
            "bLeftHand", "bLeftLowerArm", "LeftHand", "-0.25", "0", "0",
            "bRightShoulder", "bChest", "RightShoulder", "0.05", "0.15", "0",
            "bRightUpperArm", "bRightShoulder", "RightUpperArm", "0.1", "0", "0",
            "bRightLowerArm", "bRightUpperArm", "RightLowerArm", "0.25", "0", "0",
            "bRightHand", "bRightLowerArm", "RightHand", "0.25", "0", "0",
            "bLeftUpperLeg", "bHips", "LeftUpperLeg", "-0.1", "-0.05", "0",
            "bLeftLowerLeg", "bLeftUpperLeg", "LeftLowerLeg", "0", "-0.45", "0",
            "bLeftFoot", "bLeftLowerLeg", "LeftFoot", "0", "-0.45", "0",
            "bRightUpperLeg", "bHips", "RightUpperLeg", "0.1", "-0.05", "0",
            "bRightLowerLeg", "bRightUpperLeg", "RightLowerLeg", "0", "-0.45", "0",
            "bRightFoot", "bRightLowerLeg", "RightFoot", "0", "-0.45", "0",
        };

        static float Number(string text) { return float.Parse(text, System.Globalization.CultureInfo.InvariantCulture); }

        // The raw pose call with a muscle array of any length: what it returned or raised, and
        // whether the array kept the values it held.
        static string RawPose(HumanPoseHandler handler, string call, float[] muscles)
        {
            if (muscles != null)
                for (int i = 0; i < muscles.Length; ++i)
                    muscles[i] = 7.0f;
            var method = typeof(HumanPoseHandler).GetMethod("INTERNAL_CALL_Internal_" + call + "HumanPose",
                System.Reflection.BindingFlags.NonPublic | System.Reflection.BindingFlags.Static);
            string result;
            try
            {
                result = method.Invoke(null, new object[] { handler, Vector3.zero, new Quaternion { w = 1 }, muscles }).ToString();
            }
            catch (System.Reflection.TargetInvocationException e)
            {
                result = e.InnerException.GetType().Name;
            }
            bool kept = true;
            if (muscles != null)
                for (int i = 0; i < muscles.Length; ++i)
                    kept &= muscles[i] == 7.0f;
            return result + " kept " + kept;
        }

        static Quaternion Mul(Quaternion a, Quaternion b)
        {
            return new Quaternion { x = a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y, y = a.w * b.y - a.x * b.z + a.y * b.w + a.z * b.x,
                                    z = a.w * b.z + a.x * b.y - a.y * b.x + a.z * b.w, w = a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z };
        }
        static Quaternion Conj(Quaternion q) { return new Quaternion { x = -q.x, y = -q.y, z = -q.z, w = q.w }; }
        static bool Same(Quaternion a, Quaternion b) { return System.Math.Abs(a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w) > 0.99999f; }
        static object Internal(Avatar avatar, string name, params object[] arguments)
        {
            return typeof(Avatar).GetMethod(name, System.Reflection.BindingFlags.NonPublic | System.Reflection.BindingFlags.Instance).Invoke(avatar, arguments);
        }

        // The spine's muscle rotations: none is the identity, a bone the figure lacks answers the
        // identity, and taking the twist out keeps a swing and drops a twist.
        static string AxesCalls(Avatar avatar)
        {
            var identity = new Quaternion { w = 1 };
            var parent = new Quaternion { x = 0.1f, y = 0.5f, z = -0.2f, w = 0.8f };
            float length = (float)System.Math.Sqrt(0.94f);
            parent.x /= length; parent.y /= length; parent.z /= length; parent.w /= length;
            var pre = (Quaternion)Internal(avatar, "GetPreRotation", 7);
            var post = (Quaternion)Internal(avatar, "GetPostRotation", 7);
            var swing = (Quaternion)Internal(avatar, "GetZYRoll", 7, new Vector3(0.0f, 0.4f, -0.3f));
            var twist = (Quaternion)Internal(avatar, "GetZYRoll", 7, new Vector3(0.6f, 0.0f, 0.0f));
            var swingKept = (Quaternion)Internal(avatar, "GetZYPostQ", 7, parent, Mul(parent, Mul(Mul(pre, swing), Conj(post))));
            var twistGone = (Quaternion)Internal(avatar, "GetZYPostQ", 7, parent, Mul(parent, Mul(Mul(pre, twist), Conj(post))));
            return "zero " + Same(identity, (Quaternion)Internal(avatar, "GetZYRoll", 7, Vector3.zero)) +
                   " turned " + !Same(identity, swing) + " lacked " + Same(identity, (Quaternion)Internal(avatar, "GetZYRoll", 30, Vector3.one)) +
                   " " + Same(identity, (Quaternion)Internal(avatar, "GetZYPostQ", 30, parent, identity)) +
                   " swing kept " + Same(Mul(parent, Mul(pre, swing)), swingKept) + " twist gone " + Same(Mul(parent, pre), twistGone);
        }

        void Start()
        {
            Debug.Log("AvatarScriptProbe muscles " + HumanTrait.MuscleCount + " " + HumanTrait.MuscleName.Length +
                      " bones " + HumanTrait.BoneCount + " " + HumanTrait.BoneName.Length + " first " + HumanTrait.BoneName[0] +
                      " required " + HumanTrait.RequiredBoneCount + " parent of 1 " + HumanTrait.GetParentBone(1));
            try
            {
                AvatarBuilder.BuildGenericAvatar(null, "");
                Debug.Log("AvatarScriptProbe null object built");
            }
            catch (System.NullReferenceException e)
            {
                Debug.Log("AvatarScriptProbe null object raised " + e.Message);
            }

            var figure = new GameObject("Figure");
            var made = new System.Collections.Generic.Dictionary<string, Transform>();
            var human = new System.Collections.Generic.List<HumanBone>();
            var skeleton = new System.Collections.Generic.List<SkeletonBone>();
            skeleton.Add(new SkeletonBone { name = "Figure", rotation = new Quaternion { w = 1 }, scale = Vector3.one });
            for (int i = 0; i < s_Figure.Length; i += 6)
            {
                var bone = new GameObject(s_Figure[i]).transform;
                bone.parent = s_Figure[i + 1] == "" ? figure.transform : made[s_Figure[i + 1]];
                bone.localPosition = new Vector3(Number(s_Figure[i + 3]), Number(s_Figure[i + 4]), Number(s_Figure[i + 5]));
                made[s_Figure[i]] = bone;
                var mapped = new HumanBone { boneName = s_Figure[i], humanName = s_Figure[i + 2] };
                mapped.limit.useDefaultValues = true;
                human.Add(mapped);
                skeleton.Add(new SkeletonBone { name = s_Figure[i], position = bone.localPosition, rotation = new Quaternion { w = 1 }, scale = Vector3.one });
            }

            Avatar generic = AvatarBuilder.BuildGenericAvatar(figure, "Nowhere");
            Debug.Log("AvatarScriptProbe generic missing root valid " + generic.isValid + " human " + generic.isHuman);
            generic = AvatarBuilder.BuildGenericAvatar(figure, "bHips");
            Debug.Log("AvatarScriptProbe generic valid " + generic.isValid + " human " + generic.isHuman);

            var description = new HumanDescription { human = human.ToArray(), skeleton = skeleton.ToArray() };
            // Limbs keep their own twist, so that a pose set reads back as set.
            description.upperArmTwist = 1.0f;
            description.lowerArmTwist = 1.0f;
            description.upperLegTwist = 1.0f;
            description.lowerLegTwist = 1.0f;
            description.armStretch = 0.05f;
            description.legStretch = 0.05f;
            Avatar avatar = AvatarBuilder.BuildHumanAvatar(figure, description);
            Debug.Log("AvatarScriptProbe humanoid valid " + avatar.isValid + " human " + avatar.isHuman +
                      "");

            Debug.Log("AvatarScriptProbe axes " + AxesCalls(avatar));

            // A second transform of the hips' name, last and outside the hips: the build takes it as
            // the hips, whose subtree then lacks the required bones, and refuses the human (its text
            // logged once); the game goes on.
            var secondHips = new GameObject("bHips");
            secondHips.transform.parent = figure.transform;
            Avatar refused = AvatarBuilder.BuildHumanAvatar(figure, description);
            Debug.Log("AvatarScriptProbe second hips valid " + refused.isValid + " human " + refused.isHuman);
            Object.DestroyImmediate(secondHips);

            var handler = new HumanPoseHandler(avatar, figure.transform);
            var pose = new HumanPose();
            pose.bodyPosition = new Vector3(0.05f, 0.97f, -0.1f);
            pose.bodyRotation = new Quaternion { w = 1 };
            pose.muscles = new float[HumanTrait.MuscleCount];
            for (int m = 0; m < pose.muscles.Length; ++m)
                pose.muscles[m] = 0.3f * (float)System.Math.Sin(m * 0.7f);
            handler.SetHumanPose(ref pose);
            var read = new HumanPose();
            handler.GetHumanPose(ref read);
            // The muscles of the bones the figure maps read back as set, the others as 0.
            var names = new System.Collections.Generic.List<string>(HumanTrait.BoneName);
            var mappedBones = new System.Collections.Generic.List<int>();
            foreach (HumanBone bone in human)
                mappedBones.Add(names.IndexOf(bone.humanName));
            int mappedMuscles = 0, same = 0, zero = 0;
            for (int m = 0; m < read.muscles.Length; ++m)
            {
                if (mappedBones.Contains(HumanTrait.BoneFromMuscle(m)))
                {
                    ++mappedMuscles;
                    if (System.Math.Abs(read.muscles[m] - pose.muscles[m]) < 1e-4f)
                        ++same;
                }
                else if (read.muscles[m] == 0.0f)
                    ++zero;
            }
            Debug.Log("AvatarScriptProbe pose read " + read.muscles.Length + " mapped " + mappedMuscles + " same " + same + " others zero " + zero + " body off " +
                      (int)((read.bodyPosition - pose.bodyPosition).magnitude * 100000.0f) + " hips y " +
                      (int)System.Math.Round(made["bHips"].position.y * 100000.0f));
            // The body raised by 0.1 raises the whole figure by 0.1 times the human's scale.
            float hipsBefore = made["bHips"].position.y;
            pose.bodyPosition = new Vector3(0.05f, 1.07f, -0.1f);
            handler.SetHumanPose(ref pose);
            Debug.Log("AvatarScriptProbe raised hips " + (int)System.Math.Round((made["bHips"].position.y - hipsBefore) * 100000.0f));
            pose.bodyPosition = new Vector3(0.05f, 0.97f, -0.1f);
            handler.SetHumanPose(ref pose);

            Debug.Log("AvatarScriptProbe get 91 " + RawPose(handler, "Get", new float[91]) + " set 91 " + RawPose(handler, "Set", new float[91]) +
                      " get null " + RawPose(handler, "Get", null) + " get 92 " + RawPose(handler, "Get", new float[92]));
            handler.Dispose();
            handler.Dispose();
            Debug.Log("AvatarScriptProbe disposed get " + RawPose(handler, "Get", new float[92]));
            handler.GetHumanPose(ref read);
            handler.SetHumanPose(ref read);

            // Optimised with the head exposed: only the head answers for its bone, until destroyed.
            var animator = figure.AddComponent<Animator>();
            animator.avatar = avatar;
            AnimatorUtility.OptimizeTransformHierarchy(figure, new string[] { "bHips/bSpine/bChest/bNeck/bHead" });
            animator.Rebind();
            Debug.Log("AvatarScriptProbe human scale " + (int)System.Math.Round(animator.humanScale * 100000.0f));
            Transform head = figure.transform.Find("bHead");
            Debug.Log("AvatarScriptProbe optimised hierarchy " + animator.hasTransformHierarchy + " initialized " + animator.isInitialized +
                      " head " + (head != null && animator.GetBoneTransform(HumanBodyBones.Head) == head) + " hips " +
                      (animator.GetBoneTransform(HumanBodyBones.Hips) == null) + " is bone " + animator.IsBoneTransform(head) +
                      " root " + animator.IsBoneTransform(figure.transform));
            Object.DestroyImmediate(head.gameObject);
            Debug.Log("AvatarScriptProbe destroyed head " + (animator.GetBoneTransform(HumanBodyBones.Head) == null));
        }
    }

    public class AnimatorProbe : MonoBehaviour
    {
        Animator m_Animator;
        int m_Frames;

        void Start()
        {
            m_Animator = gameObject.GetComponent<Animator>();
            Debug.Log("AnimatorProbe culling " + (int)m_Animator.cullingMode + " initialized " + m_Animator.isInitialized +
                      " hash " + Animator.StringToHash("Speed") + " missing " + (int)(m_Animator.GetFloat("Missing") * 100.0f));
            m_Animator.speed = 1.5f;
            m_Animator.SetTrigger("Jump");
        }

        void Update()
        {
            if (++m_Frames == 3)
                Debug.Log("AnimatorProbe frame 3 speed hundredths " + (int)(m_Animator.speed * 100.0f));
        }
    }

    // Logs where its object stands each frame (hundred-thousandths of x), as its Animator moves it,
    // and after frame 10 sets its controller's trigger "Open"; logs when layer 0 enters and leaves
    // its transition, its layers then, and each animation event it gets.
    public class AnimatedPositionProbe : MonoBehaviour
    {
        int m_Frames;
        bool m_InTransition;

        void LateUpdate()
        {
            ++m_Frames;
            Debug.Log("AnimatedPositionProbe frame " + m_Frames + " x " + (int)System.Math.Round(transform.position.x * 100000.0));
            Animator self = GetComponent<Animator>();
            if (self.IsInTransition(0) != m_InTransition)
            {
                m_InTransition = !m_InTransition;
                Debug.Log("AnimatedPositionProbe transition " + m_InTransition + " at frame " + m_Frames);
            }
            if (m_Frames == 10)
            {
                Animator animator = GetComponent<Animator>();
                animator.SetTrigger("Open");
                Debug.Log("AnimatedPositionProbe speed hundredths " + (int)(animator.GetFloat("Speed") * 100.0f) +
                          " missing " + (int)(animator.GetFloat("Missing") * 100.0f));
                Debug.Log("AnimatedPositionProbe layers " + animator.layerCount + " weight hundredths " +
                          (int)(animator.GetLayerWeight(0) * 100.0f) + " layer 1 in transition " + animator.IsInTransition(1));
            }
        }

        public enum Door { Shut, Ajar, Open }

        // The clips' events: each logs the frame it came in (the frames LateUpdate counted before
        // it) and its argument.
        void Event(string what) { Debug.Log("AnimatedPositionProbe event " + what + " after frame " + m_Frames); }
        void SlideStarted() { Event("SlideStarted"); }
        void SlideFloat(float value) { Event("SlideFloat " + (int)(value * 100.0f)); }
        void SlideString(string value) { Event("SlideString " + value); }
        void SlideInt(int value) { Event("SlideInt " + value); }
        void SlideEnum(Door value) { Event("SlideEnum " + value); }
        void SlideObject(Material value) { Event("SlideObject " + (value == null ? "null" : value.name)); }
        void SlideBool(bool value) { Event("SlideBool " + value); }
        void SlideAfterItsFade() { Event("SlideAfterItsFade"); }
        void RestStarted() { Event("RestStarted"); }
    }

    // Drives the blend game's cube: mixes its walk a quarter up, fades to rest on frame 10 and
    // interrupts that with a spin on frame 15, then fades back to the walk, plays the rest and the
    // walk half way in; logs the cube's pose each frame and what the Animator reports of its states.
    public class BlendedAnimatorProbe : MonoBehaviour
    {
        int m_Frames;

        static int H(float value) { return (int)System.Math.Round(value * 100000.0); }

        void Start() { GetComponent<Animator>().SetFloat("Mix", 0.25f); }

        void LogState(string what, AnimatorStateInfo info)
        {
            Debug.Log("BlendedAnimatorProbe " + what + " walk " + info.IsName("Walk") + " rest " + info.IsName("Rest") +
                      " path " + (info.fullPathHash == Animator.StringToHash("Base Layer." + (info.IsName("Walk") ? "Walk" : "Rest"))) +
                      " time " + H(info.normalizedTime) + " length " + H(info.length) + " speed " + H(info.speed) +
                      " loop " + info.loop + " at frame " + m_Frames);
        }

        void LogTransition(AnimatorTransitionInfo info)
        {
            Debug.Log("BlendedAnimatorProbe transition path " + info.fullPathHash + " any " + info.anyState +
                      " time " + H(info.normalizedTime) + " at frame " + m_Frames);
        }

        void LateUpdate()
        {
            ++m_Frames;
            Transform t = transform;
            Debug.Log("BlendedAnimatorProbe frame " + m_Frames + " x " + H(t.position.x) + " y " + H(t.position.y) +
                      " qy " + H(t.rotation.y) + " qw " + H(t.rotation.w));
            Animator animator = GetComponent<Animator>();
            switch (m_Frames)
            {
            case 5:
                LogState("current", animator.GetCurrentAnimatorStateInfo(0));
                LogState("next", animator.GetNextAnimatorStateInfo(0));
                break;
            case 10: animator.SetTrigger("Rest"); break;
            case 12:
                LogState("next", animator.GetNextAnimatorStateInfo(0));
                LogTransition(animator.GetAnimatorTransitionInfo(0));
                break;
            case 15: animator.SetTrigger("Spin"); break;
            case 30: animator.CrossFade("Walk", 0.1f); break;
            case 31: LogTransition(animator.GetAnimatorTransitionInfo(0)); break;
            case 40: animator.Play("Rest", 0, 0.0f); break;
            case 45: animator.PlayInFixedTime("Walk", 0, 0.5f); break;
            case 47: animator.Play("Nowhere"); break;
            }
        }
    }

    // Ramps the blended game's "Mix" from 0 to 1 over its first 100 frames (set in Update, before
    // the Animator evaluates the frame) and logs the mix with the cube's pose each frame.
    public class RampedBlendProbe : MonoBehaviour
    {
        int m_Frames;

        static int H(float value) { return (int)System.Math.Round(value * 100000.0); }

        void Update()
        {
            ++m_Frames;
            GetComponent<Animator>().SetFloat("Mix", System.Math.Min(1.0f, m_Frames * 0.01f));
        }

        void LateUpdate()
        {
            Transform t = transform;
            Debug.Log("RampedBlendProbe frame " + m_Frames + " mix " + H(GetComponent<Animator>().GetFloat("Mix")) +
                      " x " + H(t.position.x) + " y " + H(t.position.y) + " qy " + H(t.rotation.y) +
                      " qw " + H(t.rotation.w));
        }
    }

    // Counts the frames its LateUpdate saw and sets the animated game's trigger "Open" after the
    // tenth.
    // After frame 5 it stops the clips' events; after frames 10 and 12 it logs what the Animator
    // tells of its layer, states, clips and behaviours.
    // Plays a graph of its own on the cube's Animator in the place of its controller: the
    // controller's first clip at twice its speed under a mixer. Logs the clip node's duration after
    // trying to set it, then every frame the node's time and the cube's x (in ten-thousandths);
    // pauses the clip node after frame 20.
    public class ClipGraphProbe : MonoBehaviour
    {
        TavloEngine.Experimental.Director.AnimationClipPlayable m_Clip;
        int m_Frames;

        void Start()
        {
            Animator animator = GetComponent<Animator>();
            AnimationClip clip = animator.runtimeAnimatorController.animationClips[0];
            m_Clip = TavloEngine.Experimental.Director.AnimationClipPlayable.Create(clip);
            m_Clip.speed = 2.0f;
            TavloEngine.Experimental.Director.Playable node = m_Clip.playable;
            node.duration = 5.0;
            var mixer = TavloEngine.Experimental.Director.AnimationMixerPlayable.Create();
            TavloEngine.Experimental.Director.Playables.Connect(node, mixer.playable, 0, 0);
            mixer.playable.SetInputWeight(0, 1.0f);
            animator.Play(mixer.playable);
            Debug.Log("ClipGraphProbe plays " + clip.name + " duration thousandths " + (int)System.Math.Round(node.duration * 1000.0) +
                      " can change inputs " + node.CanChangeInputs());
        }

        void LateUpdate()
        {
            ++m_Frames;
            Debug.Log("ClipGraphProbe frame " + m_Frames + " time " + (long)System.Math.Round(m_Clip.playable.time * 10000.0) +
                      " x " + (long)System.Math.Round(transform.localPosition.x * 10000.0f));
            if (m_Frames == 20)
            {
                TavloEngine.Experimental.Director.Playable node = m_Clip.playable;
                node.playState = 0;
            }
        }

        // The clip's events: each logs the clip node's time (ten-thousandths) when it came.
        void Event(string what)
        {
            Debug.Log("ClipGraphProbe event " + what + " at " + (long)System.Math.Round(m_Clip.playable.time * 10000.0));
        }
        void SlideStarted() { Event("SlideStarted"); }
        void SlideFloat(float value) { Event("SlideFloat " + (int)(value * 100.0f)); }
        void SlideString(string value) { Event("SlideString " + value); }
        void SlideInt(int value) { Event("SlideInt " + value); }
        void SlideEnum(int value) { Event("SlideEnum " + value); }
        void SlideObject(Object value) { Event("SlideObject " + (value == null ? "null" : value.name)); }
        void SlideBool(float value) { Event("SlideBool"); }
        void SlideAfterItsFade() { Event("SlideAfterItsFade"); }
    }

    // Plays on the cube's Animator the controller's "Slide" as layer 0 and its "Rest" as layer 1 at
    // weight 0.5 of a layer mixer, under an offset node; logs the offset's position and its rotation
    // set to zero length, what a destroyed and a default offset raise, then every frame the slide node's time and the cube's x (ten-thousandths).
    public class LayerGraphProbe : MonoBehaviour
    {
        TavloEngine.Experimental.Director.AnimationClipPlayable m_Slide;
        int m_Frames;

        void Start()
        {
            Animator animator = GetComponent<Animator>();
            AnimationClip slide = null, rest = null;
            foreach (AnimationClip clip in animator.runtimeAnimatorController.animationClips)
            {
                if (clip.name == "Slide") slide = clip;
                if (clip.name == "Rest") rest = clip;
            }
            m_Slide = TavloEngine.Experimental.Director.AnimationClipPlayable.Create(slide);
            var still = TavloEngine.Experimental.Director.AnimationClipPlayable.Create(rest);
            var layers = TavloEngine.Experimental.Director.AnimationLayerMixerPlayable.Create();
            TavloEngine.Experimental.Director.Playables.Connect(m_Slide.playable, layers.playable, 0, 0);
            TavloEngine.Experimental.Director.Playables.Connect(still.playable, layers.playable, 0, 1);
            layers.playable.SetInputWeight(0, 1.0f);
            layers.playable.SetInputWeight(1, 0.5f);
            var offset = TavloEngine.Experimental.Director.AnimationOffsetPlayable.Create();
            TavloEngine.Experimental.Director.Playables.Connect(layers.playable, offset.playable, 0, 0);
            offset.playable.SetInputWeight(0, 1.0f);
            offset.position = new Vector3(1.0f, 2.0f, 3.0f);
            offset.rotation = new Quaternion(); // all four zero
            Vector3 p = offset.position;
            Quaternion q = offset.rotation;
            Debug.Log("LayerGraphProbe offset " + p.x + " " + p.y + " " + p.z + " rotation " + q.x + " " + q.y + " " + q.z + " " + q.w);
            animator.Play(offset.playable);
            var spare = TavloEngine.Experimental.Director.AnimationOffsetPlayable.Create();
            spare.Destroy();
            try
            {
                Vector3 gone = spare.position;
                Debug.Log("LayerGraphProbe destroyed offset read " + gone.x);
            }
            catch (System.InvalidOperationException e)
            {
                Debug.Log("LayerGraphProbe destroyed offset: " + e.Message);
            }
            try
            {
                Vector3 none = new TavloEngine.Experimental.Director.AnimationOffsetPlayable().position;
                Debug.Log("LayerGraphProbe default offset read " + none.x);
            }
            catch (System.InvalidOperationException e)
            {
                Debug.Log("LayerGraphProbe default offset: " + e.Message);
            }
        }

        void LateUpdate()
        {
            ++m_Frames;
            Debug.Log("LayerGraphProbe frame " + m_Frames + " time " + (long)System.Math.Round(m_Slide.playable.time * 10000.0) +
                      " x " + (long)System.Math.Round(transform.localPosition.x * 10000.0f));
        }
    }

    public class BehaviourAnimatedProbe : MonoBehaviour
    {
        public static int Frames;

        void LateUpdate()
        {
            Animator animator = GetComponent<Animator>();
            ++Frames;
            if (Frames == 5)
                animator.fireEvents = false;
            if (Frames == 10)
            {
                animator.SetTrigger("Open");
                string parameters = "";
                foreach (AnimatorControllerParameter p in animator.parameters)
                    parameters += " " + p.name + " " + (int)p.type + " " + (p.nameHash == Animator.StringToHash(p.name)) + " " +
                                  (int)System.Math.Round(p.defaultFloat * 100.0f) + " " + p.defaultInt + " " + p.defaultBool;
                Debug.Log("BehaviourAnimatedProbe parameters " + animator.parameterCount + parameters);
            }
            if (Frames != 10 && Frames != 12 && Frames != 24)
                return;
            string clips = "";
            foreach (AnimatorClipInfo info in animator.GetCurrentAnimatorClipInfo(0))
                clips += " " + info.clip.name + " " + (int)System.Math.Round(info.weight * 100.0f);
            var next = new System.Collections.Generic.List<AnimatorClipInfo>();
            animator.GetNextAnimatorClipInfo(0, next);
            foreach (AnimatorClipInfo info in next)
                clips += " next " + info.clip.name;
            Debug.Log("BehaviourAnimatedProbe frame " + Frames + " layer " + animator.GetLayerName(0) + " index " +
                      animator.GetLayerIndex("Base Layer") + " missing " + animator.GetLayerIndex("Missing") +
                      " has Rest " + animator.HasState(0, Animator.StringToHash("Rest")) + " has Missing " +
                      animator.HasState(0, Animator.StringToHash("Missing")) + " behaviours " +
                      animator.GetBehaviours<StateLogger>().Length + " first " + (animator.GetBehaviour<StateLogger>() != null) +
                      " clips " + animator.GetCurrentAnimatorClipInfoCount(0) + "/" + animator.GetNextAnimatorClipInfoCount(0) + clips +
                      " fire " + animator.fireEvents);
        }

        void SlideStarted() { Debug.Log("BehaviourAnimatedProbe event SlideStarted after frame " + Frames); }
        void SlideFloat(float value) { Debug.Log("BehaviourAnimatedProbe event SlideFloat after frame " + Frames); }
        void RestStarted() { Debug.Log("BehaviourAnimatedProbe event RestStarted after frame " + Frames); }
    }

    // A state machine behaviour that logs its Awake and every state message it gets, with the state,
    // the layer, the Animator's object, the frames BehaviourAnimatedProbe had counted by then and
    // its own instance identifier.
    public class StateLogger : StateMachineBehaviour
    {
        void Awake() { Debug.Log("StateLogger awake " + GetInstanceID() + " " + name); }
        void OnStateEnter(Animator animator, AnimatorStateInfo info, int layer) { Log("enter", animator, info, layer); }
        void OnStateUpdate(Animator animator, AnimatorStateInfo info, int layer) { Log("update", animator, info, layer); }
        void OnStateExit(Animator animator, AnimatorStateInfo info, int layer) { Log("exit", animator, info, layer); }
        void OnStateMove(Animator animator, AnimatorStateInfo info, int layer) { Log("move", animator, info, layer); }

        void Log(string what, Animator animator, AnimatorStateInfo info, int layer)
        {
            string state = info.IsName("Slide") ? "Slide" : info.IsName("Rest") ? "Rest" : "unknown";
            Debug.Log("StateLogger " + what + " " + state + " layer " + layer + " on " + animator.name + " after frame " +
                      BehaviourAnimatedProbe.Frames + " by " + GetInstanceID());
        }
    }

    // Sets the animated game's trigger "Open" in its first Update and logs, after each frame's
    // animation, whether the layer is in its transition.
    public class FirstFrameTriggerProbe : MonoBehaviour
    {
        int m_Updates;
        int m_LateUpdates;

        void Update()
        {
            if (++m_Updates == 1)
                GetComponent<Animator>().SetTrigger("Open");
        }

        void LateUpdate()
        {
            Debug.Log("FirstFrameTriggerProbe frame " + ++m_LateUpdates + " updates " + m_Updates + " transition " +
                      GetComponent<Animator>().IsInTransition(0));
        }
    }

    // Logs the animated object's position after each frame's animation, in hundred-thousandths.
    public class AnimatedLiftProbe : MonoBehaviour
    {
        int m_Frames;

        void LateUpdate()
        {
            ++m_Frames;
            Debug.Log("AnimatedLiftProbe frame " + m_Frames + " x " + (int)System.Math.Round(transform.position.x * 100000.0) +
                      " y " + (int)System.Math.Round(transform.position.y * 100000.0));
        }
    }

    // After frame 5 it makes an override controller of its Animator's controller that plays "Rest"
    // in the place of "Slide" and gives the Animator that; it logs its object's x after each frame.
    // As OverrideScriptProbe, by the clips themselves: after frame 5 it names the controller's clips,
    // makes an override controller whose clip pairs put the resting clip in the sliding one's place,
    // and names the override controller's lists before giving it to the Animator.
    public class OverrideClipsProbe : MonoBehaviour
    {
        int m_Frames;

        static string Names(AnimationClip[] clips)
        {
            string names = "";
            foreach (AnimationClip clip in clips)
                names += (names == "" ? "" : ",") + (clip == null ? "null" : clip.name);
            return names;
        }

        void LateUpdate()
        {
            ++m_Frames;
            Debug.Log("OverrideClipsProbe frame " + m_Frames + " x " + (int)System.Math.Round(transform.position.x * 100000.0));
            if (m_Frames != 5)
                return;
            Animator animator = GetComponent<Animator>();
            AnimationClip[] clips = animator.runtimeAnimatorController.animationClips;
            AnimationClip slide = null, rest = null;
            foreach (AnimationClip clip in clips)
            {
                if (clip.name == "Slide")
                    slide = clip;
                else if (clip.name == "Rest")
                    rest = clip;
            }
            var over = new AnimatorOverrideController(animator.runtimeAnimatorController);
            AnimationClipPair[] pairs = over.clips;
            string before = "";
            foreach (AnimationClipPair pair in pairs)
            {
                before += (before == "" ? "" : ",") + pair.originalClip.name + (pair.overrideClip == null ? "-none" : "-" + pair.overrideClip.name);
                if (pair.originalClip == slide)
                    pair.overrideClip = rest;
            }
            over.clips = pairs;
            animator.runtimeAnimatorController = over;
            Debug.Log("OverrideClipsProbe controller " + Names(clips) + " pairs " + before + " slide plays " + over[slide].name +
                      " rest plays " + over[rest].name + " override clips " + Names(over.animationClips) +
                      " a clip it lacks " + (over[(AnimationClip)null] == null));
        }
    }

    public class OverrideScriptProbe : MonoBehaviour
    {
        int m_Frames;

        void LateUpdate()
        {
            ++m_Frames;
            Debug.Log("OverrideScriptProbe frame " + m_Frames + " x " + (int)System.Math.Round(transform.position.x * 100000.0));
            if (m_Frames != 5)
                return;
            Animator animator = GetComponent<Animator>();
            var over = new AnimatorOverrideController(animator.runtimeAnimatorController);
            over["Slide"] = over["Rest"];
            over["Missing"] = over["Rest"];
            animator.runtimeAnimatorController = over;
            Debug.Log("OverrideScriptProbe over " + over.runtimeAnimatorController.name + ": Slide plays " + over["Slide"].name +
                      ", Missing " + (over["Missing"] == null) + ", the Animator's " +
                      (animator.runtimeAnimatorController == over));
        }
    }

    // Logs its cube's position and its Animator's root motion each frame (hundred-thousandths); sets
    // the trigger "Open" after frame 60.
    public class RootMotionProbe : MonoBehaviour
    {
        int m_Frames;

        static int Units(float value) { return (int)System.Math.Round(value * 100000.0); }

        void LateUpdate()
        {
            ++m_Frames;
            Animator animator = GetComponent<Animator>();
            Debug.Log("RootMotionProbe frame " + m_Frames + " x " + Units(transform.position.x) + " z " + Units(transform.position.z) +
                      " dx " + Units(animator.deltaPosition.x) + " dz " + Units(animator.deltaPosition.z) +
                      " vx " + Units(animator.velocity.x) + " root " + Units(animator.rootPosition.x));
            if (m_Frames == 10)
                Debug.Log("RootMotionProbe human " + animator.isHuman + " avatar motion " + animator.hasRootMotion +
                          " scale " + Units(animator.humanScale) + " gravity " + Units(animator.gravityWeight) +
                          " turn " + Units(animator.deltaRotation.w) + " blending " + animator.linearVelocityBlending +
                          " curves " + animator.isRootPositionOrRotationControlledByCurves + " root " + (animator.avatarRoot == transform) +
                          " controlled " + animator.IsControlled(transform) + " ik " + animator.isInIKPass +
                          " pivot " + Units(animator.pivotWeight) + " speed curve " + animator.IsParameterControlledByCurve("Speed") +
                          " missing curve " + animator.IsParameterControlledByCurve(Animator.StringToHash("Missing")) +
                          " avatar " + (animator.avatar == null));
            if (m_Frames == 11)
            {
                // No avatar where it has none changes nothing: the Animator walks on.
                animator.avatar = null;
                Debug.Log("RootMotionProbe avatar after " + (animator.avatar == null) + " initialized " + animator.isInitialized);
            }
            if (m_Frames == 60)
                animator.SetTrigger("Open");
        }
    }

    // Logs where its cube and the cube's "Hips" stand each frame (in units of 1e-5), and once the
    // gravity weight and whether the avatar has a root-motion bone.
    public class RootMotionBoneProbe : MonoBehaviour
    {
        int m_Frames;

        static int Units(float value) { return (int)System.Math.Round(value * 100000.0); }

        void LateUpdate()
        {
            ++m_Frames;
            Animator animator = GetComponent<Animator>();
            Transform hips = transform.Find("Hips");
            Debug.Log("RootMotionBoneProbe frame " + m_Frames + " x " + Units(transform.position.x) + " z " + Units(transform.position.z) +
                      " hipsx " + Units(hips.localPosition.x) + " hipsz " + Units(hips.localPosition.z) +
                      " worldx " + Units(hips.position.x) + " worldz " + Units(hips.position.z));
            if (m_Frames == 10)
                Debug.Log("RootMotionBoneProbe avatar motion " + animator.hasRootMotion + " gravity " + Units(animator.gravityWeight));
        }
    }

    // Takes its Animator's move: each frame it moves its cube by twice the root motion itself,
    // except in frame 20, where it hands the move to the built-in path.
    public class RootMotionMover : MonoBehaviour
    {
        int m_Frames;

        void OnAnimatorMove()
        {
            Animator animator = GetComponent<Animator>();
            if (m_Frames == 19)
                animator.ApplyBuiltinRootMotion();
            else
                transform.position = transform.position + animator.deltaPosition * 2.0f;
        }

        void LateUpdate()
        {
            ++m_Frames;
            Debug.Log("RootMotionMover frame " + m_Frames + " x " + (int)System.Math.Round(transform.position.x * 100000.0) +
                      " dx " + (int)System.Math.Round(GetComponent<Animator>().deltaPosition.x * 100000.0));
        }
    }

    // Logs, each frame, where the humanoid's bones stand (world positions in 1e-5 units), named by
    // their paths below the Animator's object, and once what the Animator says of its avatar.
    public class HumanoidProbe : MonoBehaviour
    {
        int m_Frames;

        static int Units(float value) { return (int)System.Math.Round(value * 100000.0); }

        static readonly string[] s_Bones = {
            "Armature/Hips", "Armature/Hips/Spine/Head", "Armature/Hips/LeftUpperLeg/LeftLowerLeg/LeftFoot",
            "Armature/Hips/RightUpperLeg/RightLowerLeg", "Armature/Hips/Spine/RightUpperArm/RightLowerArm/RightHand",
            "Armature/Hips/Spine/LeftUpperArm/LeftLowerArm/LeftHand"};

        void LateUpdate()
        {
            ++m_Frames;
            foreach (string path in s_Bones)
            {
                Transform bone = transform.Find(path);
                if (bone == null)
                {
                    Debug.Log("HumanoidProbe frame " + m_Frames + " missing " + path);
                    continue;
                }
                Vector3 p = bone.position;
                Debug.Log("HumanoidProbe frame " + m_Frames + " bone " + path + " at " + Units(p.x) + " " + Units(p.y) + " " + Units(p.z));
            }
            if (m_Frames == 2)
            {
                Animator animator = GetComponent<Animator>();
                Debug.Log("HumanoidProbe human " + animator.isHuman + " scale " + Units(animator.humanScale));
                Transform hand = animator.GetBoneTransform(HumanBodyBones.RightHand);
                Debug.Log("HumanoidProbe bones " + (hand == transform.Find(s_Bones[4])) + " " + animator.IsBoneTransform(hand) +
                          " chest " + (animator.GetBoneTransform(HumanBodyBones.Chest) == null) + " finger " +
                          (animator.GetBoneTransform(HumanBodyBones.LeftThumbDistal) == null) + " past " +
                          (animator.GetBoneTransform(HumanBodyBones.LastBone) == null) + " camera " +
                          animator.IsBoneTransform(Camera.main.transform) + " none " + animator.IsBoneTransform(null));
            }
        }
    }

    // Reaches with the humanoid's right hand in the IK pass: a goal below and in front of the right
    // shoulder, weight 1, set each frame in "OnAnimatorIK"; logs (in 1e-5 units) the goal and, each
    // LateUpdate, where the hand stands, and once the goal calls' answers and whether the pass is on.
    public class HumanoidReacher : MonoBehaviour
    {
        int m_Frames;
        Vector3 m_Goal;
        int m_Callbacks;

        static int Units(float value) { return (int)System.Math.Round(value * 100000.0); }
        static string At(Vector3 p) { return Units(p.x) + " " + Units(p.y) + " " + Units(p.z); }

        void OnAnimatorIK(int layer)
        {
            Animator animator = GetComponent<Animator>();
            ++m_Callbacks;
            Transform shoulder = animator.GetBoneTransform(HumanBodyBones.RightUpperArm);
            m_Goal = shoulder.position + new Vector3(0.1f, -0.25f, 0.15f);
            float before = animator.GetIKPositionWeight(AvatarIKGoal.RightHand);
            animator.SetIKPosition(AvatarIKGoal.RightHand, m_Goal);
            animator.SetIKPositionWeight(AvatarIKGoal.RightHand, 1.0f);
            if (m_Callbacks == 2)
            {
                Quaternion turn;
                turn.x = 0.187317f;
                turn.y = 0.280976f;
                turn.z = 0.093659f;
                turn.w = 0.936586f;
                animator.SetIKRotation(AvatarIKGoal.LeftFoot, turn);
                Quaternion back = animator.GetIKRotation(AvatarIKGoal.LeftFoot);
                animator.SetIKHintPosition(AvatarIKHint.RightElbow, new Vector3(1.0f, 2.0f, 3.0f));
                animator.SetIKPosition((AvatarIKGoal)7, m_Goal);
                Debug.Log("HumanoidReacher layer " + layer + " in pass " + animator.isInIKPass + " weight before " + before +
                          " after " + animator.GetIKPositionWeight(AvatarIKGoal.RightHand) + " goal " +
                          (animator.GetIKPosition(AvatarIKGoal.RightHand) == m_Goal) + " rotation back " +
                          (System.Math.Abs(turn.x * back.x + turn.y * back.y + turn.z * back.z + turn.w * back.w) > 0.99999f) + " hint " + At(animator.GetIKHintPosition(AvatarIKHint.RightElbow)) +
                          " out of range " + animator.GetIKPosition((AvatarIKGoal)7));
            }
        }

        void LateUpdate()
        {
            ++m_Frames;
            Transform hand = GetComponent<Animator>().GetBoneTransform(HumanBodyBones.RightHand);
            Debug.Log("HumanoidReacher frame " + m_Frames + " callbacks " + m_Callbacks + " in pass " +
                      GetComponent<Animator>().isInIKPass + " goal " + At(m_Goal) + " hand " + At(hand.position));
        }
    }

    // On the legacy animated game's "Root": logs each frame its child "Arm"'s local position
    // (hundred-thousandths), the playing states' times and weights, and the clip's event; at frame 16
    // cross-fades from "Swing" to "Rise" in 0.3 s and at the end how the states stand.
    // Poses a copy of the arm's hierarchy, which no animation runs, with the Swing clip at 0.5 s and
    // logs the copy's arm x (in hundred-thousandths); a null game object raises.
    public class LegacyClipSampleProbe : MonoBehaviour
    {
        void Start()
        {
            AnimationClip swing = GetComponent<Animation>()["Swing"].clip;
            GameObject copy = new GameObject("Copy");
            GameObject arm = new GameObject("Arm");
            arm.transform.parent = copy.transform;
            swing.SampleAnimation(copy, 0.5f);
            Vector3 p = arm.transform.localPosition;
            Debug.Log("LegacyClipSampleProbe arm x " + (int)System.Math.Round(p.x * 100000.0) + " y " + (int)System.Math.Round(p.y * 100000.0));
            try
            {
                swing.SampleAnimation(null, 0.5f);
            }
            catch (System.NullReferenceException e)
            {
                Debug.Log("LegacyClipSampleProbe null raised '" + e.Message + "'");
            }
        }
    }

    // On the animated game's cube: poses a new object carrying an Animator with the controller's
    // "Slide" (held only in its runtime form) at 0.25 s, a bare object with it too, and logs both
    // objects' x (hundred-thousandths).
    public class AnimatorClipSampleProbe : MonoBehaviour
    {
        void Start()
        {
            AnimationClip slide = null;
            foreach (AnimationClip clip in GetComponent<Animator>().runtimeAnimatorController.animationClips)
                if (clip.name == "Slide") slide = clip;
            GameObject posed = new GameObject("Posed");
            posed.AddComponent<Animator>();
            GameObject bare = new GameObject("Bare");
            slide.SampleAnimation(posed, 0.25f);
            slide.SampleAnimation(bare, 0.25f);
            Debug.Log("AnimatorClipSampleProbe animator x " + (int)System.Math.Round(posed.transform.localPosition.x * 100000.0) + " bare x " + (int)System.Math.Round(bare.transform.localPosition.x * 100000.0));
        }
    }

    // Makes a legacy clip from script (x = 2 t over 1.5 s along its arm's stored field, an event at
    // 0.5 s), plays it through an Animation it adds to its own object, samples it, asks for states
    // out of range, and logs the arm and the state each frame.
    public class LegacyScriptClipProbe : MonoBehaviour
    {
        int m_Frames;
        Animation m_Animation;
        Transform m_Arm;

        static int Units(float v) { return (int)System.Math.Round(v * 100000.0); }

        void Start()
        {
            m_Arm = new GameObject("Arm").transform;
            m_Arm.parent = transform;
            m_Arm.localPosition = Vector3.zero;
            var clip = new AnimationClip();
            clip.legacy = true;
            clip.wrapMode = WrapMode.Loop;
            clip.SetCurve("Arm", typeof(Transform), "m_LocalPosition.x",
                          new AnimationCurve(new Keyframe { m_Time = 0.0f, m_Value = 0.0f, m_InTangent = 2.0f, m_OutTangent = 2.0f },
                                             new Keyframe { m_Time = 1.5f, m_Value = 3.0f, m_InTangent = 2.0f, m_OutTangent = 2.0f }));
            var half = new AnimationEvent();
            half.time = 0.5f;
            half.functionName = "Half";
            half.floatParameter = 0.5f;
            clip.AddEvent(half);
            m_Animation = gameObject.AddComponent<Animation>();
            m_Animation.AddClip(clip, "Move");
            Debug.Log("LegacyScriptClipProbe clip length " + Units(clip.length) + " events " + clip.events.Length + " states " +
                      m_Animation.GetClipCount());
            var states = m_Animation.GetEnumerator();
            foreach (int index in new int[] { -1, 1 })
            {
                states.Reset();
                for (int i = -1; i < index; ++i)
                    states.MoveNext();
                try
                {
                    object state = states.Current;
                    Debug.Log("LegacyScriptClipProbe state " + index + " handed out");
                }
                catch (TavloException e)
                {
                    Debug.Log("LegacyScriptClipProbe state " + index + " raised " + e.Message);
                }
            }
            AnimationState move = m_Animation["Move"];
            m_Animation.Play("Move");
            move.time = 0.25f;
            m_Animation.Sample();
            Debug.Log("LegacyScriptClipProbe sampled x " + Units(m_Arm.localPosition.x));
            move.time = 0.0f;
            m_Animation.SyncLayer(3);
            m_Animation.SyncLayer(1);
            m_Animation.SyncLayer(3);
            m_Animation.SyncLayer(2);
        }

        void Half(float value)
        {
            Debug.Log("LegacyScriptClipProbe event Half " + Units(value) + " at frame " + m_Frames);
        }

        void LateUpdate()
        {
            ++m_Frames;
            AnimationState move = m_Animation["Move"];
            Debug.Log("LegacyScriptClipProbe frame " + m_Frames + " time " + Units(move.time) + " x " + Units(m_Arm.localPosition.x) +
                      " playing " + m_Animation.isPlaying);
        }
    }

    public class LegacyAnimationProbe : MonoBehaviour
    {
        int m_Frames;
        Animation m_Animation;
        Transform m_Arm;

        void Start()
        {
            m_Animation = GetComponent<Animation>();
            m_Arm = transform.Find("Arm");
            Debug.Log("LegacyAnimationProbe start clips " + m_Animation.GetClipCount() + " playing " + m_Animation.isPlaying +
                      " swing " + m_Animation.IsPlaying("Swing") + " wrap " + (int)m_Animation["Swing"].wrapMode);
        }

        void SwingHalf(float value)
        {
            Debug.Log("LegacyAnimationProbe event SwingHalf " + (int)(value * 100.0f) + " at frame " + m_Frames);
        }

        void LateUpdate()
        {
            ++m_Frames;
            AnimationState swing = m_Animation["Swing"];
            AnimationState rise = m_Animation["Rise"];
            Vector3 p = m_Arm.localPosition;
            Debug.Log("LegacyAnimationProbe frame " + m_Frames + " x " + (int)System.Math.Round(p.x * 100000.0) + " y " +
                      (int)System.Math.Round(p.y * 100000.0) + " swing " + swing.enabled + " " +
                      (int)System.Math.Round(swing.time * 100000.0) + " " + (int)System.Math.Round(swing.weight * 100000.0) +
                      " rise " + rise.enabled + " " + (int)System.Math.Round(rise.weight * 100000.0));
            if (m_Frames == 16)
                m_Animation.CrossFade("Rise", 0.3f);
            if (m_Frames == 25)
            {
                int states = 0;
                foreach (AnimationState state in m_Animation)
                    ++states;
                Debug.Log("LegacyAnimationProbe end states " + states + " swing " + m_Animation.IsPlaying("Swing") +
                          " rise " + m_Animation.IsPlaying("Rise") + " missing " + (m_Animation["Missing"] == null));
            }
        }
    }

    // On the legacy fields game's "Root": its fields are animated by the clip "Fields"; logs each
    // frame (hundred-thousandths) the state's time, "level", "lit", Arm's own active flag and how
    // often animation told it of applied values since the last frame.
    public class AnimatedFieldsProbe : MonoBehaviour
    {
        public float level;
        public bool lit;
        int m_Frames;
        int m_Applied;
        Animation m_Animation;
        GameObject m_Arm;

        void Start()
        {
            m_Animation = GetComponent<Animation>();
            m_Arm = transform.Find("Arm").gameObject;
        }

        void OnDidApplyAnimationProperties()
        {
            ++m_Applied;
        }

        void LateUpdate()
        {
            ++m_Frames;
            AnimationState state = m_Animation["Fields"];
            Debug.Log("AnimatedFieldsProbe frame " + m_Frames + " time " + (int)System.Math.Round(state.time * 100000.0) +
                      " level " + (int)System.Math.Round(level * 100000.0) + " lit " + lit + " arm " + m_Arm.activeSelf +
                      " applied " + m_Applied);
            m_Applied = 0;
        }
    }

    // On the animated fields game's cube: logs each frame the rigid body's mass (hundred-thousandths)
    // and whether it uses gravity, both driven by the Animator's clip.
    // Logs the material the cube's renderer draws with, frame by frame.
    public class AnimatedLooksProbe : MonoBehaviour
    {
        int m_Frames;

        void LateUpdate()
        {
            ++m_Frames;
            Material material = GetComponent<Renderer>().sharedMaterial;
            Debug.Log("AnimatedLooksProbe frame " + m_Frames + " material " +
                      (material != null ? material.name : "none"));
        }
    }

    public class AnimatedBodyProbe : MonoBehaviour
    {
        int m_Frames;

        void LateUpdate()
        {
            ++m_Frames;
            Rigidbody body = GetComponent<Rigidbody>();
            Debug.Log("AnimatedBodyProbe frame " + m_Frames + " mass " + (int)System.Math.Round(body.mass * 100000.0) +
                      " gravity " + body.useGravity);
        }
    }

    // Makes a clip playable and a mixer, drives the clip node's speed and flags and feeds it to the
    // mixer, then calls on a destroyed and a never-made clip playable; then sets a parameter on a
    // controller playable made without a controller; logs each step.
    public class AnimationPlayableProbe : MonoBehaviour
    {
        static string Flags(TavloEngine.Experimental.Director.AnimationClipPlayable clip)
        {
            return "speed hundredths " + (int)(clip.speed * 100.0f) + " foot " + clip.applyFootIK + " offset " +
                   clip.removeStartOffset;
        }

        static void Refused(string what, System.Action call)
        {
            try
            {
                call();
                Debug.Log("AnimationPlayableProbe " + what + " was not refused");
            }
            catch (System.InvalidOperationException e)
            {
                Debug.Log("AnimationPlayableProbe " + what + " refused: " + e.Message);
            }
        }

        void Start()
        {
            var clip = TavloEngine.Experimental.Director.AnimationClipPlayable.Create(null);
            Debug.Log("AnimationPlayableProbe made valid " + clip.IsValid() + " clip null " + (clip.clip == null) + " " +
                      Flags(clip));
            clip.speed = 0.5f;
            clip.applyFootIK = false;
            clip.removeStartOffset = true;
            Debug.Log("AnimationPlayableProbe set " + Flags(clip));
            var mixer = TavloEngine.Experimental.Director.AnimationMixerPlayable.Create();
            bool connected = TavloEngine.Experimental.Director.Playables.Connect(clip.playable, mixer.playable, 0, 0);
            Debug.Log("AnimationPlayableProbe mixer connected " + connected + " inputs " + mixer.playable.inputCount);
            clip.Destroy();
            Refused("destroyed", () => { clip.speed = 2.0f; });
            var never = new TavloEngine.Experimental.Director.AnimationClipPlayable();
            Refused("never made", () => { Debug.Log(never.applyFootIK); });
            mixer.Destroy();
            var controller = TavloEngine.Experimental.Director.AnimatorControllerPlayable.Create(null);
            Debug.Log("AnimationPlayableProbe controller valid " + controller.IsValid() + " layers " + controller.layerCount +
                      " hash " + TavloEngine.Experimental.Director.AnimatorControllerPlayable.StringToHash("Speed"));
            controller.SetFloat("Speed", 1.0f);
            controller.Destroy();
        }
    }

    // Plays one clip node on its own Animator and on a second one it adds: the second is left out
    // while the first plays it, and binds it once the first stops on frame 3.
    public class SharedGraphProbe : MonoBehaviour
    {
        TavloEngine.Experimental.Director.AnimationClipPlayable m_Clip;
        Animator m_First, m_Second;
        int m_Frames;

        void Start()
        {
            m_First = gameObject.GetComponent<Animator>();
            m_Second = new GameObject("Second").AddComponent<Animator>();
            m_Clip = TavloEngine.Experimental.Director.AnimationClipPlayable.Create(null);
            m_First.Play(m_Clip.playable);
            m_Second.Play(m_Clip.playable);
        }

        void Update()
        {
            ++m_Frames;
            if (m_Frames == 2 || m_Frames == 5)
                Debug.Log("SharedGraphProbe frame " + m_Frames + " first " + m_First.isInitialized + " second " +
                          m_Second.isInitialized);
            if (m_Frames == 3)
                m_First.Stop();
        }
    }

    // Reaches the game's two mixers on its first frame: lists the main mixer's groups, looks up
    // snapshots, makes the three mistakes a weighted transition refuses, and after a second of game
    // time turns the exposed "MusicVolume" down to -18 dB.
    public class MixerScripter : MonoBehaviour
    {
        int m_Frames;
        TavloEngine.Audio.AudioMixer m_Mixer;

        static string Names(Object[] objects)
        {
            string text = "";
            foreach (Object item in objects)
                text += (text.Length == 0 ? "" : ",") + item.name;
            return text;
        }

        static TavloEngine.Audio.AudioMixer Find(string name)
        {
            foreach (Object item in Resources.FindObjectsOfTypeAll(typeof(TavloEngine.Audio.AudioMixer)))
                if (item.name == name)
                    return (TavloEngine.Audio.AudioMixer)item;
            return null;
        }

        static void Refused(TavloEngine.Audio.AudioMixer mixer, TavloEngine.Audio.AudioMixerSnapshot[] snapshots,
                            float[] weights)
        {
            try
            {
                mixer.TransitionToSnapshots(snapshots, weights, 0.0f);
                Debug.Log("MixerScripter refused nothing");
            }
            catch (System.ArgumentException e)
            {
                Debug.Log("MixerScripter refused: " + e.Message);
            }
        }

        void Update()
        {
            ++m_Frames;
            if (m_Frames == 1)
            {
                m_Mixer = Find("GameMixer");
                TavloEngine.Audio.AudioMixer other = Find("SubMixer");
                TavloEngine.Audio.AudioMixerGroup[] all = m_Mixer.FindMatchingGroups("");
                Debug.Log("MixerScripter groups " + Names(all) + " music " + Names(m_Mixer.FindMatchingGroups("Music")) +
                          " none " + m_Mixer.FindMatchingGroups("Nothing").Length);
                Debug.Log("MixerScripter group of " + all[1].audioMixer.name + " sub output " +
                          other.outputAudioMixerGroup.name + " of " + other.outputAudioMixerGroup.audioMixer.name);
                TavloEngine.Audio.AudioMixerSnapshot quiet = m_Mixer.FindSnapshot("Quiet");
                Debug.Log("MixerScripter unknown snapshot " + (m_Mixer.FindSnapshot("Nope") == null) + " quiet of " +
                          quiet.audioMixer.name);
                Refused(m_Mixer, new TavloEngine.Audio.AudioMixerSnapshot[] {null}, new float[] {1.0f});
                Refused(m_Mixer, new TavloEngine.Audio.AudioMixerSnapshot[] {quiet, other.FindSnapshot("Quiet")},
                        new float[] {1.0f});
                Refused(m_Mixer, new TavloEngine.Audio.AudioMixerSnapshot[] {quiet, m_Mixer.FindSnapshot("Snapshot")},
                        new float[] {1.0f, 0.0f, 0.0f});
                float volume;
                bool known = m_Mixer.GetFloat("MusicVolume", out volume);
                m_Mixer.updateMode = TavloEngine.Audio.AudioMixerUpdateMode.UnscaledTime;
                Debug.Log("MixerScripter volume " + known + " " + (int)System.Math.Round(volume) + " mode " +
                          (int)m_Mixer.updateMode);
                m_Mixer.updateMode = TavloEngine.Audio.AudioMixerUpdateMode.Normal;
            }
            else if (m_Frames == 50)
            {
                bool set = m_Mixer.SetFloat("MusicVolume", -18.0f);
                float volume;
                m_Mixer.GetFloat("MusicVolume", out volume);
                Debug.Log("MixerScripter set " + set + " " + (int)System.Math.Round(volume) + " unknown " +
                          m_Mixer.SetFloat("Nope", 0.0f));
            }
        }
    }

    // Moves its own source into the game mixer's "Music" group after a second of game time and back
    // to the default output after two, logging what the source says its output is each time.
    public class MixerRouter : MonoBehaviour
    {
        int m_Frames;

        static string Output(AudioSource source)
        {
            TavloEngine.Audio.AudioMixerGroup group = source.outputAudioMixerGroup;
            return group == null ? "none" : group.name + " of " + group.audioMixer.name;
        }

        void Update()
        {
            ++m_Frames;
            AudioSource source = GetComponent<AudioSource>();
            if (m_Frames == 1)
                Debug.Log("MixerRouter starts into " + Output(source));
            else if (m_Frames == 50)
            {
                foreach (Object item in Resources.FindObjectsOfTypeAll(typeof(TavloEngine.Audio.AudioMixer)))
                    if (item.name == "GameMixer")
                        source.outputAudioMixerGroup = ((TavloEngine.Audio.AudioMixer)item).FindMatchingGroups("Music")[0];
                Debug.Log("MixerRouter routed into " + Output(source));
            }
            else if (m_Frames == 100)
            {
                source.outputAudioMixerGroup = null;
                Debug.Log("MixerRouter back into " + Output(source));
            }
        }
    }

    // Each frame sets its controller's "Speed" towards 3 with a damp time of 0.5 s, the frame's
    // delta time negated on even frames, and logs the value before and after and the delta time
    // (round-trip digits).
    public class DampedSpeedProbe : MonoBehaviour
    {
        int m_Frames;

        void Update()
        {
            ++m_Frames;
            Animator animator = GetComponent<Animator>();
            float before = animator.GetFloat("Speed");
            float dt = m_Frames % 2 == 0 ? -Time.deltaTime : Time.deltaTime;
            animator.SetFloat("Speed", 3.0f, 0.5f, dt);
            float after = animator.GetFloat("Speed");
            Debug.Log("DampedSpeedProbe frame " + m_Frames + " before " + before.ToString("R") + " dt " + dt.ToString("R") +
                      " after " + after.ToString("R"));
        }
    }
}
