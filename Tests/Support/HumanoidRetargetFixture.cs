// The humanoid game's clip on a second rig: the probe builds a humanoid of other proportions (every
// body bone but the toes, eyes and jaw, a T pose facing +z with its left along -x), sets up its
// avatar through the avatar builder, and plays the stored controller on it beside the stored one.
using TavloEngine;

namespace PlayerScripts
{
    public class HumanoidRetargetProbe : MonoBehaviour
    {
        // name, parent, human bone, local position
        static readonly string[] s_Figure = {
            "rHips", "", "Hips", "0", "0.8", "0",
            "rSpine", "rHips", "Spine", "0", "0.12", "0.01",
            "rChest", "rSpine", "Chest", "0", "0.18", "0",
            "rNeck", "rChest", "Neck", "0", "0.22", "-0.01",
            "rHead", "rNeck", "Head", "0", "0.1", "0.02",
            "rLeftShoulder", "rChest", "LeftShoulder", "-0.04", "0.17", "0",
            "rLeftUpperArm", "rLeftShoulder", "LeftUpperArm", "-0.12", "0", "0",
            "rLeftLowerArm", "rLeftUpperArm", "LeftLowerArm", "-0.33", "0", "-0.01",
            "rLeftHand", "rLeftLowerArm", "LeftHand", "-0.3", "0", "0",
            "rRightShoulder", "rChest", "RightShoulder", "0.04", "0.17", "0",
            "rRightUpperArm", "rRightShoulder", "RightUpperArm", "0.12", "0", "0",
            "rRightLowerArm", "rRightUpperArm", "RightLowerArm", "0.33", "0", "-0.01",
            "rRightHand", "rRightLowerArm", "RightHand", "0.3", "0", "0",
            "rLeftUpperLeg", "rHips", "LeftUpperLeg", "-0.09", "-0.04", "0",
            "rLeftLowerLeg", "rLeftUpperLeg", "LeftLowerLeg", "0", "-0.36", "0.01",
            "rLeftFoot", "rLeftLowerLeg", "LeftFoot", "0", "-0.34", "0",
            "rRightUpperLeg", "rHips", "RightUpperLeg", "0.09", "-0.04", "0",
            "rRightLowerLeg", "rRightUpperLeg", "RightLowerLeg", "0", "-0.36", "0.01",
            "rRightFoot", "rRightLowerLeg", "RightFoot", "0", "-0.34", "0",
        };

        readonly System.Collections.Generic.Dictionary<string, Transform> m_Bones =
            new System.Collections.Generic.Dictionary<string, Transform>();
        Avatar m_Avatar;
        int m_Frames;

        static float Number(string text) { return float.Parse(text, System.Globalization.CultureInfo.InvariantCulture); }
        static string Text(float value) { return value.ToString("R", System.Globalization.CultureInfo.InvariantCulture); }
        static string Text(Quaternion q) { return Text(q.x) + " " + Text(q.y) + " " + Text(q.z) + " " + Text(q.w); }

        static object Internal(Avatar avatar, string name, params object[] arguments)
        {
            return typeof(Avatar).GetMethod(name, System.Reflection.BindingFlags.NonPublic | System.Reflection.BindingFlags.Instance).Invoke(avatar, arguments);
        }

        void Start()
        {
            var figure = new GameObject("Second");
            figure.transform.position = new Vector3(2.0f, 0.0f, 0.0f);
            var human = new System.Collections.Generic.List<HumanBone>();
            var skeleton = new System.Collections.Generic.List<SkeletonBone>();
            skeleton.Add(new SkeletonBone { name = "Second", rotation = new Quaternion { w = 1 }, scale = Vector3.one });
            var made = new System.Collections.Generic.Dictionary<string, Transform>();
            for (int i = 0; i < s_Figure.Length; i += 6)
            {
                var bone = new GameObject(s_Figure[i]).transform;
                bone.parent = s_Figure[i + 1] == "" ? figure.transform : made[s_Figure[i + 1]];
                made[s_Figure[i]] = bone;
                bone.localPosition = new Vector3(Number(s_Figure[i + 3]), Number(s_Figure[i + 4]), Number(s_Figure[i + 5]));
                m_Bones[s_Figure[i + 2]] = bone;
                var mapped = new HumanBone { boneName = s_Figure[i], humanName = s_Figure[i + 2] };
                mapped.limit.useDefaultValues = true;
                human.Add(mapped);
                skeleton.Add(new SkeletonBone { name = s_Figure[i], position = bone.localPosition, rotation = new Quaternion { w = 1 }, scale = Vector3.one });
            }
            // Limbs keep their own twist, so that every bone turns as its own muscles say.
            var description = new HumanDescription { human = human.ToArray(), skeleton = skeleton.ToArray() };
            description.upperArmTwist = 1.0f;
            description.lowerArmTwist = 1.0f;
            description.upperLegTwist = 1.0f;
            description.lowerLegTwist = 1.0f;
            m_Avatar = AvatarBuilder.BuildHumanAvatar(figure, description);
            var animator = figure.AddComponent<Animator>();
            animator.avatar = m_Avatar;
            animator.runtimeAnimatorController = GetComponent<Animator>().runtimeAnimatorController;
            Debug.Log("HumanoidRetargetProbe second human " + m_Avatar.isHuman + " scale " + Text(animator.humanScale));
            // Each bone's axes frame as the builder set it up.
            var names = new System.Collections.Generic.List<string>(HumanTrait.BoneName);
            foreach (var entry in m_Bones)
            {
                int id = names.IndexOf(entry.Key);
                var pre = (Quaternion)Internal(m_Avatar, "GetPreRotation", id);
                var post = (Quaternion)Internal(m_Avatar, "GetPostRotation", id);
                var sign = (Vector3)Internal(m_Avatar, "GetLimitSign", id);
                Debug.Log("HumanoidRetargetProbe axes " + entry.Key + " pre " + Text(pre) + " post " + Text(post) + " sign " +
                          Text(sign.x) + " " + Text(sign.y) + " " + Text(sign.z));
            }
        }

        void LateUpdate()
        {
            ++m_Frames;

            foreach (var entry in m_Bones)
                Debug.Log("HumanoidRetargetProbe frame " + m_Frames + " bone " + entry.Key + " turn " + Text(entry.Value.localRotation));
        }
    }
}
