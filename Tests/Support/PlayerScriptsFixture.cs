using TavloEngine;
using TavloEngine.AI;

namespace PlayerScripts
{
    // Receives the messages that MessageSender sends to its game object; each call says what it got.
    // Refuses the first quit it is told of, and says so; the next one goes through.
    public class QuitRefuser : MonoBehaviour
    {
        int refusals;
        bool toldRunning;
        void OnApplicationQuit()
        {
            if (refusals++ > 0)
                return;
            Debug.Log("QuitRefuser refused the quit");
            Application.CancelQuit();
        }
        void Update()
        {
            if (refusals != 1 || toldRunning)
                return;
            toldRunning = true;
            Debug.Log("QuitRefuser still running");
        }
    }

    public class MessageReceiver : MonoBehaviour
    {
        void TakesInt(int value) { Debug.Log("TakesInt got " + value); }
        void TakesFloat(float value) { Debug.Log("TakesFloat got hundredths " + (int)(value * 100.0f)); }
    }

    // Sends arguments that do not fit the receiver's parameter (a string and a game object to an int and
    // to a float) between arguments that do, then says it went on.
    public class MessageSender : MonoBehaviour
    {
        void Start()
        {
            gameObject.SendMessage("TakesInt", 2.75f);
            gameObject.SendMessage("TakesInt", "text");
            gameObject.SendMessage("TakesInt", gameObject);
            gameObject.SendMessage("TakesFloat", "text");
            gameObject.SendMessage("TakesFloat", gameObject);
            gameObject.SendMessage("TakesFloat", 3);
            Debug.Log("MessageSender went on after every call");
        }
    }

    // Serialized fields with class defaults; a data folder that stores the behaviour without them
    // must leave the defaults in place.
    public class FieldDefaults : MonoBehaviour
    {
        public int count = 7;
        public string label = "seven";
        public int[] values = new int[] { 1, 2, 3 };
        public int after = 11;

        void Start()
        {
            Debug.Log("FieldDefaults count " + count + " label " + label + " values " + values.Length + " after " + after);
        }
    }

    // Says when its object's 3D body meets or leaves another collider (with the first contact's normal
    // as the receiver sees it) and, on fixed steps 100 and 200, where the body is and whether it sleeps.
    public class BodyCollisionReporter : MonoBehaviour
    {
        int m_Steps;

        void OnCollisionEnter(Collision collision)
        {
            ContactPoint[] contacts = collision.contacts;
            Debug.Log(name + " OnCollisionEnter " + collision.gameObject.name + " at " + Time.fixedTime.ToString("F2") +
                      " contacts " + contacts.Length + " normal y " + (contacts.Length > 0 ? contacts[0].normal.y : 0.0f).ToString("F2") +
                      " this " + (contacts.Length > 0 ? contacts[0].thisCollider.name : "none"));
        }

        void OnCollisionExit(Collision collision)
        {
            Debug.Log(name + " OnCollisionExit " + collision.gameObject.name);
        }

        void FixedUpdate()
        {
            ++m_Steps;
            if (m_Steps == 100 || m_Steps == 200)
            {
                Rigidbody body = GetComponent<Rigidbody>();
                Debug.Log(name + " step " + m_Steps + " y " + transform.position.y.ToString("F3") + " sleeping " + body.IsSleeping());
            }
        }
    }

    // A trigger zone that tells its enter and exit, counts its stays and, at step 150, says in
    // which steps they came.
    public class TriggerStayReporter : MonoBehaviour
    {
        int m_Steps;
        int m_Stays;
        int m_EnterStep = -1;
        int m_ExitStep = -1;
        int m_FirstStay = -1;
        int m_LastStay = -1;

        void FixedUpdate()
        {
            ++m_Steps;
            if (m_Steps == 150)
                Debug.Log(name + " enter " + m_EnterStep + " exit " + m_ExitStep + " stays " + m_Stays +
                          " first " + m_FirstStay + " last " + m_LastStay);
        }

        void OnTriggerEnter(Collider other)
        {
            m_EnterStep = m_Steps;
            Debug.Log(name + " OnTriggerEnter " + other.name);
        }

        void OnTriggerStay(Collider other)
        {
            ++m_Stays;
            if (m_FirstStay < 0)
                m_FirstStay = m_Steps;
            m_LastStay = m_Steps;
        }

        void OnTriggerExit(Collider other)
        {
            m_ExitStep = m_Steps;
            Debug.Log(name + " OnTriggerExit " + other.name);
        }
    }

    // At step 120 casts rays straight down from its object and says what they met.
    public class RayProbe : MonoBehaviour
    {
        int m_Steps;

        static string Describe(bool found, RaycastHit hit)
        {
            if (!found)
                return "nothing";
            return hit.collider.name + " at " + hit.distance.ToString("F3") + " normal y " + hit.normal.y.ToString("F2") +
                   " body " + (hit.rigidbody != null ? hit.rigidbody.name : "none");
        }

        void FixedUpdate()
        {
            if (++m_Steps != 120)
                return;
            Vector3 origin = transform.position;
            Vector3 down;
            down.x = 0.0f;
            down.y = -1.0f;
            down.z = 0.0f;
            RaycastHit hit;
            bool found = Physics.Raycast(origin, down, out hit);
            Debug.Log("RayProbe nearest " + Describe(found, hit));
            found = Physics.Raycast(origin, down, out hit, float.PositiveInfinity, Physics.DefaultRaycastLayers, QueryTriggerInteraction.Ignore);
            Debug.Log("RayProbe solid " + Describe(found, hit));
            Debug.Log("RayProbe short " + Physics.Raycast(origin, down, 1.0f));
            RaycastHit[] all = Physics.RaycastAll(origin, down, 100.0f, Physics.AllLayers, QueryTriggerInteraction.Collide);
            string names = "";
            foreach (RaycastHit each in all)
                names += " " + each.collider.name;
            Debug.Log("RayProbe all" + names);
        }
    }

    // Drives its body through the script calls, one a step, and says what each did a step later:
    // a velocity change, an impulse, a kinematic spell that an impulse does not move, then gravity.
    public class BodyDriver : MonoBehaviour
    {
        int m_Steps;
        Rigidbody m_Body;

        static Vector3 V(float x, float y, float z) { return ProbeMath.V(x, y, z); }

        void Tell()
        {
            Debug.Log(name + " step " + m_Steps + " velocity " + m_Body.velocity.x.ToString("F2") + " " + m_Body.velocity.y.ToString("F2") +
                      " x " + transform.position.x.ToString("F3") + " y " + transform.position.y.ToString("F3") +
                      " kinematic " + m_Body.isKinematic + " gravity " + m_Body.useGravity);
        }

        void FixedUpdate()
        {
            if (m_Body == null)
            {
                m_Body = GetComponent<Rigidbody>();
                m_Body.mass = 2.0f;
            }
            ++m_Steps;
            if (m_Steps == 1)
                m_Body.AddForce(V(2.0f, 0.0f, 0.0f), ForceMode.VelocityChange);
            else if (m_Steps == 2)
            {
                Tell();
                m_Body.velocity = V(0.0f, 0.0f, 0.0f);
                m_Body.AddForce(V(1.0f, 0.0f, 0.0f), ForceMode.Impulse);
            }
            else if (m_Steps == 3)
            {
                Tell();
                m_Body.isKinematic = true;
                m_Body.AddForce(V(50.0f, 0.0f, 0.0f), ForceMode.Impulse);
            }
            else if (m_Steps == 10)
            {
                Tell();
                m_Body.isKinematic = false;
                m_Body.velocity = V(0.0f, 0.0f, 0.0f);
                m_Body.useGravity = true;
            }
            else if (m_Steps == 20)
                Tell();
        }
    }

    // Says at step 200 where its body rests and whether it sleeps.
    public class RestReporter : MonoBehaviour
    {
        int m_Steps;

        void FixedUpdate()
        {
            if (++m_Steps == 200)
                Debug.Log(name + " step 200 y " + transform.position.y.ToString("F3") + " sleeping " + GetComponent<Rigidbody>().IsSleeping());
        }
    }

    // Adds a particle system to its object, empties it, emits a burst of 30 and says what scripts
    // read of it on frames 5 and 300 (its particles live 5 s); then stops it with clearing.
    public class ParticleCountLogger : MonoBehaviour
    {
        ParticleSystem m_System;
        int m_Frames;

        void Start()
        {
            m_System = gameObject.AddComponent<ParticleSystem>();
            m_System.Stop(ParticleSystemStopBehavior.StopEmittingAndClear);
            m_System.Play();
            m_System.Stop();
            m_System.Emit(30);
        }

        void Update()
        {
            ++m_Frames;
            if (m_Frames == 5 || m_Frames == 300)
                Debug.Log("ParticleCountLogger frame " + m_Frames + ": " + m_System.particleCount + " particles, playing " + m_System.isPlaying);
        }
    }

    // Says how many particles the particle system on its object holds once game time has passed
    // 0.5, 1.5 and 2.5 seconds.
    public class ParticleCountAtTimes : MonoBehaviour
    {
        static readonly float[] s_Times = { 0.5f, 1.5f, 2.5f };
        ParticleSystem m_System;
        int m_Next;

        void Start()
        {
            m_System = GetComponent<ParticleSystem>();
        }

        void Update()
        {
            if (m_Next < s_Times.Length && Time.time >= s_Times[m_Next])
            {
                Debug.Log("ParticleCountAtTimes " + s_Times[m_Next].ToString("F1") + " s: " + m_System.particleCount + " particles");
                ++m_Next;
            }
        }
    }

    // Logs its height in the first fixed steps and frames, with the times they ran at.
    public class HeightReporter : MonoBehaviour
    {
        int fixedSteps;
        int frames;

        void FixedUpdate()
        {
            if (++fixedSteps <= 10)
                Debug.Log(name + " fixed " + fixedSteps + " y " + transform.position.y.ToString("F6"));
        }

        void Update()
        {
            if (++frames <= 40)
                Debug.Log(name + " frame " + Time.time.ToString("F4") + " y " + transform.position.y.ToString("F6"));
        }
    }

    // Says in which frame its renderer became visible and invisible, and how often it was about to
    // be drawn (OnWillRenderObject) by frame 40.
    public class VisibilityNoticeLogger : MonoBehaviour
    {
        int m_WillRender;

        void OnBecameVisible() { Debug.Log(name + " became visible in frame " + Time.frameCount); }
        void OnBecameInvisible() { Debug.Log(name + " became invisible in frame " + Time.frameCount); }
        void OnWillRenderObject() { ++m_WillRender; }

        void Update()
        {
            if (Time.frameCount == 40)
                Debug.Log(name + " was about to be drawn " + m_WillRender + " times by frame 40");
        }
    }

    // Says which game object its particles first hit, and in which frame.
    public class ParticleCollisionLogger : MonoBehaviour
    {
        bool m_Told;

        void OnParticleCollision(GameObject other)
        {
            if (m_Told)
                return;
            m_Told = true;
            Debug.Log(name + " particles hit " + other.name + " in frame " + Time.frameCount);
        }
    }

    // Says how many of its particles entered a trigger, where along the emitter's axis the first one
    // was, and in which frame, the first time any do.
    public class ParticleTriggerLogger : MonoBehaviour
    {
        readonly System.Collections.Generic.List<ParticleSystem.Particle> m_Entered =
            new System.Collections.Generic.List<ParticleSystem.Particle>();
        bool m_Told;

        void OnParticleTrigger()
        {
            ParticleSystem system = GetComponent<ParticleSystem>();
            int entered = system.GetTriggerParticles(ParticleSystemTriggerEventType.Enter, m_Entered);
            if (m_Told || entered == 0)
                return;
            m_Told = true;
            Debug.Log(name + " particles entered a trigger: " + entered + " (" + m_Entered.Count + " listed, at z " +
                      m_Entered[0].position.z.ToString("0.0") + ") in frame " + Time.frameCount);
        }
    }

    // Steps out of every camera's view (behind the camera) in frame 10 and back in frame 20.
    public class ViewLeaver : MonoBehaviour
    {
        Vector3 m_Home;

        void Start() { m_Home = transform.position; }

        void Update()
        {
            if (Time.frameCount == 10)
            {
                Vector3 away = m_Home;
                away.z = -50.0f;
                transform.position = away;
            }
            else if (Time.frameCount == 20)
                transform.position = m_Home;
        }
    }

    // The renderer of the game object with this name, or null.
    public static class RendererLookup
    {
        public static Renderer Named(string name)
        {
            foreach (Object found in Object.FindObjectsOfType(typeof(MeshRenderer)))
            {
                Renderer renderer = found as Renderer;
                if (renderer != null && renderer.gameObject.name == name)
                    return renderer;
            }
            return null;
        }
    }

    // While its own renderer is about to be drawn for the first time, enables the disabled renderer
    // of "Disabled Cube": a renderer cannot join the scene during rendering.
    public class RendererEnablerWhileRendering : MonoBehaviour
    {
        bool m_Done;

        void OnWillRenderObject()
        {
            if (m_Done)
                return;
            m_Done = true;
            Renderer other = RendererLookup.Named("Disabled Cube");
            Debug.Log("Enabling Disabled Cube while rendering: " + (other != null));
            if (other != null)
                other.enabled = true;
        }
    }

    // Destroys the renderers of the game objects with these names, saying whether each was there.
    public static class RendererDestroyer
    {
        public static void DestroyNamed(string caller, params string[] names)
        {
            foreach (string name in names)
            {
                Renderer renderer = RendererLookup.Named(name);
                Debug.Log(caller + " destroys the renderer of " + name + ": " + (renderer != null));
                if (renderer != null)
                    Object.DestroyImmediate(renderer);
            }
        }
    }

    // When its renderer first becomes visible, destroys the renderers of "Seen Victim A" and "Seen
    // Victim B", one before it in the renderer scene and one after, both due the same notice.
    public class RendererDestroyerWhenVisible : MonoBehaviour
    {
        void OnBecameVisible() { RendererDestroyer.DestroyNamed(name, "Seen Victim A", "Seen Victim B"); }
    }

    // While its renderer is about to be drawn for the first time, destroys the renderers of "Drawn
    // Victim A" and "Drawn Victim B", one before it in the list being called and one after.
    public class RendererDestroyerWhileRendering : MonoBehaviour
    {
        bool m_Done;

        void OnWillRenderObject()
        {
            if (m_Done)
                return;
            m_Done = true;
            RendererDestroyer.DestroyNamed(name, "Drawn Victim A", "Drawn Victim B");
        }
    }

    // Says what its 2D collisions bring: each enter and exit with the contacts, the normal and the
    // other side, how many stays came, and where the object stands.
    public class CollisionReporter : MonoBehaviour
    {
        int stays;
        int frames;
        int lastStayFrame = -1;

        void OnCollisionEnter2D(Collision2D collision)
        {
            ContactPoint2D[] contacts = collision.contacts;
            Vector2 n = contacts.Length > 0 ? contacts[0].normal : new Vector2();
            Debug.Log(name + " enter " + collision.gameObject.name + " contacts " + contacts.Length + " normal " +
                      n.x.ToString("F3") + " " + n.y.ToString("F3") + " receiver " + contacts[0].otherCollider.name +
                      " enabled " + collision.enabled);
        }

        void OnCollisionStay2D(Collision2D collision)
        {
            ++stays;
            lastStayFrame = frames;
        }

        void OnCollisionExit2D(Collision2D collision)
        {
            Debug.Log(name + " exit " + collision.gameObject.name);
        }

        void Update()
        {
            ++frames;
            if (frames % 50 == 0)
                Debug.Log(name + " frame " + frames + " y " + transform.position.y.ToString("F4") + " stays " + stays +
                          " last stay frame " + lastStayFrame);
        }
    }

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

    // Reaches the real-time GI module of the player: synchronous mode sticks only when one runs.
    // Asks the player's shell whether two controllers are mapped ones, a named one and a null name,
    // on its third frame; a call the player does not register raises, and the script says which.
    public class JoystickMappingProbe : MonoBehaviour
    {
        int m_Frames;

        static string Ask(string name)
        {
            try
            {
                return Input.IsJoystickPreconfigured(name).ToString();
            }
            catch (System.Exception e)
            {
                return "raised " + e.GetType().Name;
            }
        }

        void Update()
        {
            if (++m_Frames == 3)
                Debug.Log("JoystickMappingProbe named " + Ask("No Such Pad") + " null " + Ask(null));
        }
    }

    // Asks the player's shell on its second frame whether the game service has a signed-in user and
    // who, through the service's calls the engine's assembly declares (internal, so reached by
    // reflection), and whether a mouse is present; a call the player does not register raises, and
    // the script says which.
    public class GameServiceProbe : MonoBehaviour
    {
        int m_Frames;

        static string Ask(string call)
        {
            try
            {
                var method = typeof(TavloEngine.SocialPlatforms.GameCenter.GameCenterPlatform).GetMethod(
                    call, System.Reflection.BindingFlags.NonPublic | System.Reflection.BindingFlags.Static);
                return "'" + method.Invoke(null, null) + "'";
            }
            catch (System.Reflection.TargetInvocationException e)
            {
                return "raised " + e.InnerException.GetType().Name;
            }
            catch (System.Exception e)
            {
                return "raised " + e.GetType().Name;
            }
        }

        void Update()
        {
            if (++m_Frames == 2)
                Debug.Log("GameServiceProbe authenticated " + Ask("Internal_Authenticated") + " user " +
                          Ask("Internal_UserName") + " mouse " + Input.mousePresent);
        }
    }

    public class RealtimeGIProbe : MonoBehaviour
    {
        int m_Frames;

        void Start()
        {
            DynamicGI.synchronousMode = true;
            DynamicGI.indirectScale = 2.0f;
        }

        void Update()
        {
            if (++m_Frames == 3)
                Debug.Log("RealtimeGIProbe synchronous " + DynamicGI.synchronousMode + " scale hundredths " +
                          (int)(DynamicGI.indirectScale * 100.0f));
        }
    }

    // Asks the 2D world on its third frame: a ray down onto the ground, a ray across every collider
    // in a row, a ray into the empty side, a 3D ray from the camera's side, and the collider under a
    // point; each answer on a line.
    public class Raycaster2D : MonoBehaviour
    {
        int frames;

        static Vector2 V(float x, float y) { Vector2 v; v.x = x; v.y = y; return v; }
        static string F(float value) { return value.ToString("F3"); }

        void Update()
        {
            if (++frames != 3)
                return;
            RaycastHit2D down = Physics2D.Raycast(V(0.0f, 5.0f), V(0.0f, -1.0f), 10.0f);
            Debug.Log("Raycaster2D down " + (down ? down.collider.name : "none") + " point " + F(down.point.x) + " " +
                      F(down.point.y) + " normal " + F(down.normal.x) + " " + F(down.normal.y) + " distance " +
                      F(down.distance) + " fraction " + F(down.fraction));
            RaycastHit2D[] across = Physics2D.RaycastAll(V(-8.0f, 0.0f), V(1.0f, 0.0f), 20.0f);
            string names = "";
            foreach (RaycastHit2D hit in across)
                names += " " + hit.collider.name + " " + F(hit.distance);
            Debug.Log("Raycaster2D across " + across.Length + names);
            RaycastHit2D miss = Physics2D.Raycast(V(0.0f, 5.0f), V(0.0f, 1.0f));
            Debug.Log("Raycaster2D up hit " + (bool)miss + " collider null " + (miss.collider == null));
            Ray ray;
            ray.m_Origin.x = 0.0f; ray.m_Origin.y = 0.0f; ray.m_Origin.z = -10.0f;
            ray.m_Direction.x = 0.0f; ray.m_Direction.y = 0.0f; ray.m_Direction.z = 1.0f;
            RaycastHit2D picked = Physics2D.GetRayIntersection(ray);
            Debug.Log("Raycaster2D picked " + (picked ? picked.collider.name : "none") + " distance " + F(picked.distance));
            Collider2D under = Physics2D.OverlapPoint(V(7.0f, 0.2f));
            Collider2D[] around = Physics2D.OverlapCircleAll(V(6.0f, 0.0f), 1.2f, Physics2D.AllLayers,
                                                             float.NegativeInfinity, float.PositiveInfinity);
            Debug.Log("Raycaster2D under " + (under != null ? under.name : "none") + " around " + around.Length);
            RaycastHit2D swept = Physics2D.CircleCast(V(0.0f, 3.0f), 0.5f, V(0.0f, -1.0f), 10.0f);
            Debug.Log("Raycaster2D circle cast " + (swept ? swept.collider.name : "none") + " centroid y " +
                      swept.centroid.y.ToString("F1") + " point y " + swept.point.y.ToString("F2") + " normal y " +
                      swept.normal.y.ToString("F2"));
            RaycastHit2D[] boxes = Physics2D.BoxCastAll(V(-8.0f, 0.0f), V(0.5f, 0.5f), 0.0f, V(1.0f, 0.0f), 20.0f,
                                                        Physics2D.AllLayers, float.NegativeInfinity, float.PositiveInfinity);
            Debug.Log("Raycaster2D box cast " + boxes.Length + " first " + boxes[0].collider.name);
        }
    }

    // On its third frame casts its own collider and body right and down, runs a ray from its collider,
    // and asks the NonAlloc forms with arrays too short and null, saying what each found.
    public class ColliderCaster2D : MonoBehaviour
    {
        int frames;

        static Vector2 V(float x, float y) { Vector2 v; v.x = x; v.y = y; return v; }
        static string F(float value) { return value.ToString("F3"); }
        static string Names(RaycastHit2D[] hits, int count)
        {
            string names = "";
            for (int i = 0; i < count; ++i)
                names += " " + hits[i].collider.name + " " + F(hits[i].distance);
            return names;
        }

        void Update()
        {
            if (++frames != 3)
                return;
            Collider2D own = GetComponent<Collider2D>();
            RaycastHit2D[] hits = new RaycastHit2D[4];
            int count = own.Cast(V(1.0f, 0.0f), hits, 20.0f);
            Debug.Log("ColliderCaster2D collider cast " + count + Names(hits, count));
            count = GetComponent<Rigidbody2D>().Cast(V(0.0f, -1.0f), hits, 20.0f);
            Debug.Log("ColliderCaster2D body cast " + count + Names(hits, count));
            count = own.Raycast(V(1.0f, 0.0f), hits, 20.0f);
            Debug.Log("ColliderCaster2D collider ray " + count + Names(hits, count));
            RaycastHit2D[] one = new RaycastHit2D[1];
            count = Physics2D.RaycastNonAlloc(V(-8.0f, 0.0f), V(1.0f, 0.0f), one, 20.0f, Physics2D.AllLayers,
                                              float.NegativeInfinity, float.PositiveInfinity);
            Debug.Log("ColliderCaster2D ray into one " + count + Names(one, count) + " into none " +
                      Physics2D.RaycastNonAlloc(V(-8.0f, 0.0f), V(1.0f, 0.0f), null));
            Collider2D[] three = new Collider2D[3];
            three[2] = own;
            count = Physics2D.OverlapCircleNonAlloc(V(7.0f, 0.0f), 0.2f, three, Physics2D.AllLayers,
                                                    float.NegativeInfinity, float.PositiveInfinity);
            Debug.Log("ColliderCaster2D overlap into three " + count + " " + three[0].name + " " +
                      (three[1] == null) + " " + three[2].name);
        }
    }

    // Says what its body met and, on its 50th frame, where it is.
    public class FallReporter2D : MonoBehaviour
    {
        int frames;

        void OnCollisionEnter2D(Collision2D collision)
        {
            Debug.Log("FallReporter2D " + name + " enter " + collision.gameObject.name);
        }

        void Update()
        {
            if (++frames == 50)
                Debug.Log("FallReporter2D " + name + " frame 50 y " + transform.position.y.ToString("F3"));
        }
    }

    // On its 50th frame says where its object stands and its turn about z, in degrees.
    public class JointReporter2D : MonoBehaviour
    {
        int frames;

        void Update()
        {
            if (++frames != 50)
                return;
            Vector3 p = transform.position;
            Quaternion q = transform.rotation;
            double angle = 2.0 * System.Math.Atan2(q.z, q.w) * 180.0 / System.Math.PI;
            Debug.Log("JointReporter2D " + name + " x " + p.x.ToString("F3") + " y " + p.y.ToString("F3") + " angle " +
                      angle.ToString("F1"));
        }
    }

    // Drives the 2D joint on its object through the joint scripting interface, by its kind: a hinge
    // gets a break force of 0, a slider a motor up at one unit per second, a wheel a motor of 90
    // degrees per second, a target joint a target 2 to the right; "Welded" gets a fixed joint added.
    // It says what break it hears and, on its 50th frame, where its object is and what its joint reads.
    // On the timeline's objects ("Spinner", "Snapper", "Lift", "Seeker") it instead changes their
    // joints at set frames: hinge motors on at frame 20 (90 degrees per second, "Snapper" the other
    // way), the slider's lower limit from 1.5 to 0.5 at frame 40, the target to (8, -2) at frame 60;
    // it logs every tenth frame where the object is and what its joint reads, and the first break.
    public class JointDriver2D : MonoBehaviour
    {
        int frames;
        bool heard;

        static string F(float value) { return value.ToString("F3"); }

        bool OnTimeline() { return name == "Spinner" || name == "Snapper" || name == "Lift" || name == "Seeker"; }

        void Timeline()
        {
            HingeJoint2D hinge = GetComponent<HingeJoint2D>();
            SliderJoint2D slider = GetComponent<SliderJoint2D>();
            TargetJoint2D target = GetComponent<TargetJoint2D>();
            if (frames == 20 && hinge != null)
            {
                JointMotor2D motor = hinge.motor;
                motor.motorSpeed = name == "Snapper" ? -90.0f : 90.0f;
                motor.maxMotorTorque = 1000.0f;
                hinge.motor = motor;
            }
            if (frames == 40 && slider != null)
            {
                JointTranslationLimits2D limits = slider.limits;
                limits.min = 0.5f;
                slider.limits = limits;
            }
            if (frames == 60 && target != null)
            {
                Vector2 moved = target.target;
                moved.x = 8.0f;
                moved.y = -2.0f;
                target.target = moved;
            }
            if (frames % 10 != 0)
                return;
            Vector3 p = transform.position;
            string line = "JointTimeline2D " + name + " frame " + frames + " x " + F(p.x) + " y " + F(p.y);
            if (hinge != null)
                line += " angle " + F(hinge.jointAngle) + " speed " + F(hinge.jointSpeed);
            else if (name == "Snapper")
                line += " hinge gone";
            if (slider != null)
                line += " translation " + F(slider.jointTranslation) + " speed " + F(slider.jointSpeed);
            if (target != null)
                line += " target " + F(target.target.x) + " " + F(target.target.y);
            Debug.Log(line);
        }

        void Start()
        {
            if (OnTimeline())
                return;
            HingeJoint2D hinge = GetComponent<HingeJoint2D>();
            if (hinge != null)
                hinge.breakForce = -1.0f; // stored as 0
            SliderJoint2D slider = GetComponent<SliderJoint2D>();
            if (slider != null)
            {
                JointMotor2D motor = slider.motor;
                motor.motorSpeed = -1.0f;
                motor.maxMotorTorque = 1000.0f;
                slider.motor = motor;
            }
            WheelJoint2D wheel = GetComponent<WheelJoint2D>();
            if (wheel != null)
            {
                JointMotor2D motor = wheel.motor;
                motor.motorSpeed = 90.0f;
                motor.maxMotorTorque = 1000.0f;
                wheel.motor = motor;
            }
            TargetJoint2D target = GetComponent<TargetJoint2D>();
            if (target != null)
            {
                Vector2 t = target.target;
                t.x += 2.0f;
                target.target = t;
            }
            if (name == "Welded")
                Debug.Log("JointDriver2D Welded added " + (gameObject.AddComponent<FixedJoint2D>() != null));
        }

        void OnJointBreak2D(Joint2D joint)
        {
            Debug.Log("JointDriver2D " + name + " heard break of " + joint.GetType().Name + " force " + F(joint.breakForce));
            if (OnTimeline() && !heard)
                Debug.Log("JointTimeline2D " + name + " first break of " + joint.GetType().Name + " after frame " + frames +
                          " torque " + F(joint.breakTorque));
            heard = true;
        }

        void Update()
        {
            ++frames;
            if (OnTimeline())
            {
                Timeline();
                return;
            }
            if (frames != 50)
                return;
            Vector3 p = transform.position;
            string line = "JointDriver2D " + name + " x " + F(p.x) + " y " + F(p.y);
            if (name == "Breaker")
                line += " hinge " + (GetComponent<HingeJoint2D>() == null ? "gone" : "kept");
            DistanceJoint2D rope = GetComponent<DistanceJoint2D>();
            if (rope != null)
                line += " rope " + rope.maxDistanceOnly + " distance " + F(rope.distance);
            SliderJoint2D slider = GetComponent<SliderJoint2D>();
            if (slider != null)
                line += " angle " + F(slider.angle) + " speed " + F(slider.jointSpeed);
            WheelJoint2D wheel = GetComponent<WheelJoint2D>();
            if (wheel != null)
                line += " wheel " + (wheel.connectedBody != null ? wheel.connectedBody.name : "none") + " speed " +
                        F(wheel.jointSpeed);
            FixedJoint2D weld = GetComponent<FixedJoint2D>();
            if (weld != null)
                line += " weld reference " + F(weld.referenceAngle);
            Debug.Log(line);
        }
    }
}

namespace PlayerScripts
{
    // An orange label in the built-in font at 32 pixels whose text follows a counter: "Count: 0",
    // and one more every fourth update; each change is logged with its frame.
    public class CounterLabel : MonoBehaviour
    {
        CanvasLabel m_Label;
        int m_Updates, m_Count;

        void Start()
        {
            Font font = Resources.GetBuiltinResource<Font>("Arial.ttf");
            m_Label = new CanvasLabel(GetComponent<CanvasRenderer>(), font, 32);
            Color orange; orange.r = 1; orange.g = 0.6f; orange.b = 0; orange.a = 1;
            m_Label.color = orange;
            Show();
        }

        void Update()
        {
            if (++m_Updates % 4 != 0)
                return;
            ++m_Count;
            Show();
        }

        void Show()
        {
            m_Label.text = "Count: " + m_Count;
            Debug.Log("CounterLabel shows " + m_Label.text + " at frame " + Time.frameCount);
        }
    }
}

namespace PlayerScripts
{
    // On its fifth update asks the built-in font for some 280 characters at 48 pixels, more than
    // its atlas holds: the atlas grows and is rebuilt, which it logs with the frame.
    public class AtlasFiller : MonoBehaviour
    {
        int m_Updates;

        void Start() { Font.textureRebuilt += OnRebuilt; }
        void OnDestroy() { Font.textureRebuilt -= OnRebuilt; }
        void OnRebuilt(Font font) { Debug.Log("AtlasFiller saw " + font.name + " rebuilt at frame " + Time.frameCount); }

        void Update()
        {
            if (++m_Updates != 5)
                return;
            System.Text.StringBuilder text = new System.Text.StringBuilder();
            for (char c = '!'; c <= '~'; ++c)
                text.Append(c);
            for (char c = (char)0xC0; c <= (char)0x17F; ++c)
                text.Append(c);
            Resources.GetBuiltinResource<Font>("Arial.ttf").RequestCharactersInTexture(text.ToString(), 48);
            Debug.Log("AtlasFiller asked for " + text.Length + " characters at frame " + Time.frameCount);
        }
    }

    // Plays its source's clip once more as a one-shot (at 0.8 of the source's volume, set to 0.5)
    // as soon as the source's own playing of it has ended, and quits once the one-shot has ended
    // too. On the way it makes two mistakes a script may make: a one-shot of no clip and a pitch
    // that is not a number; both are passed over.
    public class OneShotAfterClip : MonoBehaviour
    {
        AudioSource m_Source;
        int m_Stage;

        void Start()
        {
            m_Source = GetComponent<AudioSource>();
            AudioClip clip = m_Source.clip;
            Debug.Log("OneShotAfterClip clip " + clip.name + " " + clip.length.ToString("F2") + " s " + clip.samples +
                      " samples " + clip.channels + " channel " + clip.frequency + " Hz, playing " + m_Source.isPlaying);
            m_Source.PlayOneShot(null);
            m_Source.pitch = float.NaN;
            Debug.Log("OneShotAfterClip pitch " + m_Source.pitch.ToString("F2"));
        }

        void Update()
        {
            if (m_Stage == 0 && !m_Source.isPlaying)
            {
                m_Source.volume = 0.5f;
                m_Source.PlayOneShot(m_Source.clip, 0.8f);
                Debug.Log("OneShotAfterClip one-shot, playing " + m_Source.isPlaying + " volume " + m_Source.volume.ToString("F2"));
                m_Stage = 1;
            }
            else if (m_Stage == 1 && !m_Source.isPlaying)
            {
                Debug.Log("OneShotAfterClip one-shot ended");
                m_Stage = 2;
                Application.Quit();
            }
        }
    }

    // Writes a 500 Hz tone over its clip's first half (the 1 kHz one stays in the second) and plays
    // the clip backwards from its last sample: 1 kHz is heard for half a second, then 500 Hz. Says
    // on which clock of the audio output it started.
    public class BackwardsPlayer : MonoBehaviour
    {
        AudioSource m_Source;
        int m_Frames;

        void Start()
        {
            m_Source = GetComponent<AudioSource>();
            m_Source.Stop();
            m_Source.spatialBlend = 0;
            m_Source.loop = false;
            AudioClip clip = m_Source.clip;
            float[] low = new float[clip.samples / 2];
            for (int i = 0; i < low.Length; ++i)
                low[i] = 0.5f * (float)System.Math.Sin(2 * System.Math.PI * 500 * i / clip.frequency);
            clip.SetData(low, 0);
            m_Source.pitch = -1;
            m_Source.timeSamples = clip.samples - 1;
            string set = " pitch " + m_Source.pitch.ToString("F2") + " from " + m_Source.timeSamples;
            m_Source.Play();
            Debug.Log("BackwardsPlayer started at " + AudioSettings.dspTime.ToString("R") + set);
        }

        void Update()
        {
            if (++m_Frames > 5 && !m_Source.isPlaying)
            {
                Debug.Log("BackwardsPlayer ended");
                Application.Quit();
            }
        }
    }

    // Plays its clip as 2D fully to the left after writing silence over the clip's second half, and
    // reads back what the listener hears on each side; a channel the output lacks is refused.
    public class PannedClipWriter : MonoBehaviour
    {
        AudioSource m_Source;
        int m_Frames;

        void Start()
        {
            m_Source = GetComponent<AudioSource>();
            m_Source.spatialBlend = 0;
            m_Source.panStereo = -7;
            AudioClip clip = m_Source.clip;
            bool written = clip.SetData(new float[clip.samples - clip.samples / 2], clip.samples / 2);
            float[] read = new float[2];
            clip.GetData(read, clip.samples / 2);
            Debug.Log("PannedClipWriter wrote " + written + " read " + read[0] + " " + read[1] + " pan " +
                      m_Source.panStereo.ToString("F2") + " blend " + m_Source.spatialBlend.ToString("F2"));
            // From here on the kit keeps what the listener hears.
            AudioListener.GetOutputData(new float[16], 0);
            try
            {
                AudioListener.GetOutputData(new float[16], 2);
            }
            catch (System.ArgumentException e)
            {
                Debug.Log("PannedClipWriter " + e.Message);
            }
        }

        void Update()
        {
            if (++m_Frames == 10)
            {
                float[] left = new float[1024], right = new float[1024];
                AudioListener.GetOutputData(left, 0);
                AudioListener.GetOutputData(right, 1);
                float leftPeak = 0, rightPeak = 0;
                for (int i = 0; i < 1024; ++i)
                {
                    leftPeak = System.Math.Max(leftPeak, System.Math.Abs(left[i]));
                    rightPeak = System.Math.Max(rightPeak, System.Math.Abs(right[i]));
                }
                Debug.Log("PannedClipWriter heard left " + (leftPeak > 0.3f) + " right " + rightPeak.ToString("F4"));
            }
            if (m_Frames > 10 && !m_Source.isPlaying)
            {
                Debug.Log("PannedClipWriter ended");
                Application.Quit();
            }
        }
    }

    // Writes NaN and infinities over every fiftieth sample of its clip and plays it as 2D; reads
    // back what it stored and, some frames on, whether the listener's output is all finite.
    public class NaNClipWriter : MonoBehaviour
    {
        AudioSource m_Source;
        int m_Frames;

        void Start()
        {
            m_Source = GetComponent<AudioSource>();
            m_Source.spatialBlend = 0;
            AudioClip clip = m_Source.clip;
            float[] samples = new float[clip.samples];
            clip.GetData(samples, 0);
            float[] bad = {float.NaN, float.PositiveInfinity, float.NegativeInfinity};
            for (int i = 0; i < samples.Length; i += 50)
                samples[i] = bad[(i / 50) % 3];
            bool written = clip.SetData(samples, 0);
            float[] read = new float[1];
            clip.GetData(read, 50);
            Debug.Log("NaNClipWriter wrote " + written + " read " + read[0]);
            m_Source.Play();
        }

        void Update()
        {
            if (++m_Frames == 10)
            {
                float[] heard = new float[1024];
                AudioListener.GetOutputData(heard, 0);
                int finite = 0;
                foreach (float sample in heard)
                    finite += float.IsNaN(sample) || float.IsInfinity(sample) ? 0 : 1;
                Debug.Log("NaNClipWriter heard " + finite + " finite of 1024");
            }
            if (m_Frames > 10 && !m_Source.isPlaying)
            {
                Debug.Log("NaNClipWriter ended");
                Application.Quit();
            }
        }
    }

    // Plays its clip looping from half a second on on the audio clock, to end three seconds after;
    // a second in it pauses the listener for at least 0.4 s: the end moves on by the pause, so
    // three seconds are heard in all. Quits once the source has ended.
    public class ScheduledEndAcrossAPause : MonoBehaviour
    {
        AudioSource m_Source;
        double m_Start;
        int m_State;
        System.DateTime m_Paused;

        void Start()
        {
            m_Source = GetComponent<AudioSource>();
            m_Source.Stop();
            m_Source.loop = true;
            // Far enough ahead that the voice is set up before its start on a busy machine (the
            // first frames are the slowest).
            m_Start = AudioSettings.dspTime + 1.5;
            m_Source.PlayScheduled(m_Start);
            m_Source.SetScheduledEndTime(m_Start + 3);
            Debug.Log("ScheduledEndAcrossAPause starts at frame " +
                      System.Math.Floor(m_Start * AudioSettings.outputSampleRate).ToString("F0") + " of " +
                      AudioSettings.outputSampleRate + " Hz");
        }

        void Update()
        {
            if (m_State == 0 && AudioSettings.dspTime >= m_Start + 1)
            {
                AudioListener.pause = true;
                m_Paused = System.DateTime.UtcNow;
                m_State = 1;
                Debug.Log("ScheduledEndAcrossAPause paused the listener, playing " + m_Source.isPlaying);
            }
            else if (m_State == 1 && (System.DateTime.UtcNow - m_Paused).TotalMilliseconds >= 400)
            {
                AudioListener.pause = false;
                m_State = 2;
            }
            else if (m_State == 2 && !m_Source.isPlaying)
            {
                Debug.Log("ScheduledEndAcrossAPause ended");
                m_State = 3;
                Application.Quit();
            }
        }
    }

    // Calls its audio source after destroying it: the call raises, the game goes on.
    public class DestroyedAudioSourceCaller : MonoBehaviour
    {
        void Start()
        {
            AudioSource source = GetComponent<AudioSource>();
            AudioClip clip = source.clip;
            DestroyImmediate(source);
            source.PlayOneShot(clip);
            Debug.Log("DestroyedAudioSourceCaller played on a destroyed source");
        }
    }

    // Walks its agent to the mirror image of its start across the wall of the navigation game (one
    // unit thick about x = 10.5, a door where z is within 1 of 5). Says once what its agent was loaded with, once when it
    // stands within the stopping distance of its target (the frame and the distance), and each time
    // it steps into the wall. The first walker pauses the game (time scale 0) from its frame 20 to
    // its frame 30 and says where it stood at both.
    public class NavWalker : MonoBehaviour
    {
        NavMeshAgent m_Agent;
        Vector3 m_Target;
        int m_Frames;
        bool m_Arrived;
        bool m_InWall;

        void Start()
        {
            m_Agent = GetComponent<NavMeshAgent>();
            m_Target = transform.position;
            m_Target.x = 21.0f - m_Target.x;
            bool accepted = m_Agent.SetDestination(m_Target);
            Debug.Log(name + " agent speed " + m_Agent.speed.ToString("F2") + " stopping " + m_Agent.stoppingDistance.ToString("F2") + " accepted " + accepted);
        }

        void Update()
        {
            ++m_Frames;
            Vector3 p = transform.position;
            float dx = p.x - m_Target.x, dz = p.z - m_Target.z;
            float distance = (float)System.Math.Sqrt(dx * dx + dz * dz);
            if (!m_Arrived && distance <= m_Agent.stoppingDistance + 0.02f)
            {
                m_Arrived = true;
                Debug.Log(name + " arrived at frame " + m_Frames + " distance " + distance.ToString("F3") + " stopping " + m_Agent.stoppingDistance.ToString("F2"));
            }
            bool inWall = p.x > 10.01f && p.x < 10.99f && (p.z < 3.99f || p.z > 6.01f);
            if (inWall && !m_InWall)
                Debug.Log(name + " stepped into the wall at " + p.x.ToString("F2") + " " + p.z.ToString("F2"));
            m_InWall = inWall;
            if (name == "Walker0" && (m_Frames == 20 || m_Frames == 30))
            {
                Debug.Log(name + " paused at frame " + m_Frames + " at " + p.x.ToString("F4") + " " + p.z.ToString("F4"));
                Time.timeScale = m_Frames == 20 ? 0.0f : 1.0f;
            }
            if (m_Frames == 100 || m_Frames == 400)
            {
                Vector3 v = m_Agent.velocity;
                float speed = (float)System.Math.Sqrt(v.x * v.x + v.z * v.z);
                Debug.Log(name + " frame " + m_Frames + " at " + p.x.ToString("F2") + " " + p.y.ToString("F2") + " " + p.z.ToString("F2") + " speed " + speed.ToString("F2"));
            }
        }
    }
    // Plays one part of the navigation path game by its object's name (mud: area 3 over x 8-13,
    // z 0-8). "Wader" and "Avoider" set their own mud cost (1 and 10), calculate a path across the
    // field and hand it to their agents; "Planner" makes mud dear for the whole project and hands over
    // the path the navigation mesh calculates; the walkers say whether they set foot in the mud and
    // when they arrive. "Copier" reads its agent's path and drops it; "Mover" moves by offsets, east
    // then far west; "Warper" warps onto the mesh, off it and back. Everyone turns quickly.
    public class NavPathWalker : MonoBehaviour
    {
        NavMeshAgent m_Agent;
        Vector3 m_Target;
        int m_Frames;
        bool m_Walking;
        bool m_InMud;

        static Vector3 V(float x, float y, float z)
        {
            Vector3 v;
            v.x = x;
            v.y = y;
            v.z = z;
            return v;
        }

        static string Describe(Vector3 p) { return p.x.ToString("F2") + " " + p.y.ToString("F2") + " " + p.z.ToString("F2"); }

        string DescribePath(NavMeshPath path)
        {
            Vector3[] corners = path.corners;
            float highest = 0.0f;
            foreach (Vector3 corner in corners)
                highest = System.Math.Max(highest, corner.z);
            return "status " + path.status + " corners " + corners.Length + " last " +
                   (corners.Length > 0 ? Describe(corners[corners.Length - 1]) : "none") + " highest z " + highest.ToString("F2");
        }

        void Start()
        {
            m_Agent = GetComponent<NavMeshAgent>();
            m_Target = transform.position;
            m_Target.x = 19.0f;
            // Quick to turn: an agent overshoots a corner by speed squared over twice its acceleration.
            m_Agent.acceleration = 100.0f;
            if (name == "Wader" || name == "Avoider")
            {
                m_Agent.SetAreaCost(3, name == "Wader" ? 1.0f : 10.0f);
                NavMeshPath path = new NavMeshPath();
                bool found = m_Agent.CalculatePath(m_Target, path);
                Debug.Log(name + " found " + found + " " + DescribePath(path) + " mud cost " + m_Agent.GetAreaCost(3).ToString("F1"));
                Debug.Log(name + " set path " + m_Agent.SetPath(path));
                m_Walking = true;
            }
            else if (name == "Planner")
            {
                NavMesh.SetAreaCost(3, 10.0f);
                Debug.Log(name + " project mud cost " + NavMesh.GetAreaCost(3).ToString("F1") + " agent mud cost " +
                          m_Agent.GetAreaCost(3).ToString("F1") + " areas Walkable " + NavMesh.GetAreaFromName("Walkable") +
                          " Jump " + NavMesh.GetAreaFromName("Jump") + " Sand " + NavMesh.GetAreaFromName("Sand"));
                NavMeshPath path = new NavMeshPath();
                bool found = NavMesh.CalculatePath(transform.position, m_Target, NavMesh.AllAreas, path);
                Debug.Log(name + " found " + found + " " + DescribePath(path));
                m_Agent.path = path;
                Debug.Log(name + " has path " + m_Agent.hasPath + " status " + m_Agent.pathStatus);
                m_Walking = true;
            }
            else if (name == "Copier")
            {
                m_Target.x = 8.0f;
                m_Agent.SetDestination(m_Target);
            }
        }

        void Update()
        {
            ++m_Frames;
            Vector3 p = transform.position;
            if (m_Walking)
            {
                bool inMud = p.x > 8.3f && p.x < 12.7f && p.z < 7.7f; // a radius clear of the mud's edge
                if (inMud && !m_InMud)
                    Debug.Log(name + " set foot in the mud at " + Describe(p));
                m_InMud = inMud;
                float dx = p.x - m_Target.x, dz = p.z - m_Target.z;
                if (System.Math.Sqrt(dx * dx + dz * dz) < 0.1)
                {
                    Debug.Log(name + " arrived at frame " + m_Frames);
                    m_Walking = false;
                }
            }
            if (name == "Copier" && m_Frames == 5)
            {
                NavMeshPath path = m_Agent.path;
                Debug.Log(name + " copied " + DescribePath(path) + " has path " + m_Agent.hasPath);
                m_Agent.ResetPath();
                Debug.Log(name + " reset: has path " + m_Agent.hasPath + " status " + m_Agent.pathStatus + " path " + m_Agent.path.status);
            }
            if (name == "Copier" && (m_Frames == 10 || m_Frames == 100))
                Debug.Log(name + " frame " + m_Frames + " at " + Describe(p));
            if (name == "Mover")
            {
                if (m_Frames <= 60)
                    m_Agent.Move(V(0.05f, 0.0f, 0.0f));
                else if (m_Frames <= 200)
                    m_Agent.Move(V(-0.1f, 0.0f, 0.0f));
                if (m_Frames == 60 || m_Frames == 200)
                    Debug.Log(name + " frame " + m_Frames + " at " + Describe(transform.position));
            }
            if (name == "Warper" && m_Frames == 5)
            {
                Debug.Log(name + " warp on " + m_Agent.Warp(V(15.0f, 0.0f, 10.5f)) + " at " + Describe(transform.position) + " on mesh " + m_Agent.isOnNavMesh);
                Debug.Log(name + " warp off " + m_Agent.Warp(V(100.0f, 0.0f, 100.0f)) + " at " + Describe(transform.position) + " on mesh " + m_Agent.isOnNavMesh);
                Debug.Log(name + " warp back " + m_Agent.Warp(V(18.0f, 0.0f, 14.5f)) + " at " + Describe(transform.position) + " on mesh " + m_Agent.isOnNavMesh);
            }
        }
    }
    // Plays one part of the navigation obstacle game by its object's name. An obstacle says what it
    // was loaded with and, in frame 400, moves far away. Agents walk east to x = 18 and say when they
    // arrive, and if they ever stand inside the block (x 10-11, z 2.5-8.5) while it is there; "Late"
    // sets off only in frame 450 and says where it crosses the block's line.
    public class NavObstacleWalker : MonoBehaviour
    {
        NavMeshAgent m_Agent;
        NavMeshObstacle m_Obstacle;
        Vector3 m_Target;
        int m_Frames;
        bool m_Walking;
        bool m_Inside;
        bool m_Crossed;

        static string Describe(Vector3 p) { return p.x.ToString("F2") + " " + p.y.ToString("F2") + " " + p.z.ToString("F2"); }

        void Start()
        {
            m_Obstacle = GetComponent<NavMeshObstacle>();
            if (m_Obstacle != null)
            {
                Debug.Log(name + " obstacle carving " + m_Obstacle.carving + " shape " + m_Obstacle.shape + " size " +
                          Describe(m_Obstacle.size) + " centre " + Describe(m_Obstacle.center) + " only stationary " +
                          m_Obstacle.carveOnlyStationary);
                return;
            }
            m_Agent = GetComponent<NavMeshAgent>();
            m_Target = transform.position;
            m_Target.x = 18.0f;
            if (name != "Late")
                m_Walking = m_Agent.SetDestination(m_Target);
        }

        void Update()
        {
            ++m_Frames;
            if (m_Obstacle != null)
            {
                if (m_Frames == 400)
                {
                    Vector3 away = transform.position;
                    away.z = 40.0f;
                    transform.position = away;
                    Debug.Log(name + " moved away");
                }
                return;
            }
            if (name == "Late" && m_Frames == 450)
                m_Walking = m_Agent.SetDestination(m_Target);
            if (!m_Walking)
                return;
            Vector3 p = transform.position;
            bool inside = p.x > 10.0f && p.x < 11.0f && p.z > 2.5f && p.z < 8.5f;
            if (inside && !m_Inside && m_Frames <= 400)
                Debug.Log(name + " entered the block at " + Describe(p) + " in frame " + m_Frames);
            m_Inside = inside;
            if (name == "Late" && !m_Crossed && p.x > 10.5f)
            {
                m_Crossed = true;
                Debug.Log(name + " crossed the block's line at z " + p.z.ToString("F2"));
            }
            float dx = p.x - m_Target.x, dz = p.z - m_Target.z;
            if (System.Math.Sqrt(dx * dx + dz * dz) < 0.1)
            {
                Debug.Log(name + " arrived at frame " + m_Frames);
                m_Walking = false;
            }
        }
    }
    // In the off-mesh link game: a link says once what it was loaded with and in which frames it is
    // occupied; an agent walks to the mirror image of its start across the gap (x 10-11) and says in
    // which frames it is on the link, when it arrives, and if it ever stands over the gap off the link.
    public class NavJumper : MonoBehaviour
    {
        NavMeshAgent m_Agent;
        OffMeshLink m_Link;
        Vector3 m_Target;
        int m_Frames;
        int m_FirstOn = -1;
        int m_LastOn = -1;
        bool m_Arrived;

        void Start()
        {
            m_Link = GetComponent<OffMeshLink>();
            if (m_Link != null)
            {
                Debug.Log(name + " link from " + m_Link.startTransform.name + " to " + m_Link.endTransform.name +
                          " activated " + m_Link.activated + " both ways " + m_Link.biDirectional + " area " + m_Link.area);
                return;
            }
            m_Agent = GetComponent<NavMeshAgent>();
            if (m_Agent == null)
                return;
            m_Target = transform.position;
            m_Target.x = 21.0f - m_Target.x;
            Debug.Log(name + " accepted " + m_Agent.SetDestination(m_Target));
        }

        void Update()
        {
            ++m_Frames;
            if (m_Link != null)
            {
                if (m_Link.occupied)
                {
                    m_FirstOn = m_FirstOn < 0 ? m_Frames : m_FirstOn;
                    m_LastOn = m_Frames;
                }
                if (m_Frames == 500)
                    Debug.Log(name + " occupied from frame " + m_FirstOn + " to " + m_LastOn);
                return;
            }
            if (m_Agent == null)
                return;
            Vector3 p = transform.position;
            bool onLink = m_Agent.isOnOffMeshLink;
            if (onLink)
            {
                m_FirstOn = m_FirstOn < 0 ? m_Frames : m_FirstOn;
                m_LastOn = m_Frames;
            }
            else if (p.x > 10.01f && p.x < 10.99f)
                Debug.Log(name + " stood over the gap off the link at " + p.x.ToString("F2"));
            float dx = p.x - m_Target.x, dz = p.z - m_Target.z;
            if (!m_Arrived && System.Math.Sqrt(dx * dx + dz * dz) < 0.1)
            {
                m_Arrived = true;
                Debug.Log(name + " arrived at frame " + m_Frames + " on the link from frame " + m_FirstOn + " to " + m_LastOn);
            }
        }
    }
    // Downloads the text at the URL in WEB_PROBE_URL while frames go on, then posts a form to the
    // same server's "/form" and quits once both are done; each finished transfer says what it got.
    public class WebDownloadProbe : MonoBehaviour
    {
        WWW m_Download;
        int m_Stage;

        void Start()
        {
            m_Download = new WWW(System.Environment.GetEnvironmentVariable("WEB_PROBE_URL"));
        }

        void Update()
        {
            if (m_Download == null || !m_Download.isDone)
                return;
            string error = m_Download.error;
            string headers = m_Download.responseHeadersString;
            Debug.Log("WebDownloadProbe " + (m_Stage == 0 ? "get" : "post") + " done error " + (error == null ? "none" : error) +
                      " text [" + m_Download.text + "] headers [" + (headers == null ? "" : headers.Replace("\r\n", "|")) + "]");
            m_Download.Dispose();
            m_Download = null;
            if (m_Stage++ == 0)
            {
                string url = System.Environment.GetEnvironmentVariable("WEB_PROBE_URL");
                m_Download = new WWW(url.Substring(0, url.LastIndexOf('/')) + "/form",
                                     System.Text.Encoding.UTF8.GetBytes("name=probe&score=7"));
            }
            else
                Application.Quit();
        }
    }
    // Downloads "/tone.wav" from the server of WEB_PROBE_URL and, once it is done, takes an audio
    // clip of it: says what the clip holds (its format and the peak and zero crossings of its
    // samples, read back) and plays it from an audio source of its own; then asks for a clip of
    // "/song.mp3" (refused) and quits.
    public class WebClipProbe : MonoBehaviour
    {
        WWW m_Download;
        AudioSource m_Source;
        int m_Frames;

        void Start()
        {
            string url = System.Environment.GetEnvironmentVariable("WEB_PROBE_URL");
            m_Download = new WWW(url.Substring(0, url.LastIndexOf('/')) + "/tone.wav");
        }

        void Update()
        {
            if (m_Source != null)
            {
                if (++m_Frames == 1)
                    Debug.Log("WebClipProbe playing " + m_Source.isPlaying);
                if (m_Frames == 40)
                {
                    string url = System.Environment.GetEnvironmentVariable("WEB_PROBE_URL");
                    WWW song = new WWW(url.Substring(0, url.LastIndexOf('/')) + "/song.mp3");
                    Debug.Log("WebClipProbe mp3 clip " + (song.GetAudioClip(false, false, 0) == null ? "refused" : "made"));
                    Application.Quit();
                }
                return;
            }
            if (m_Download == null || !m_Download.isDone)
                return;
            AudioClip clip = m_Download.GetAudioClip(false, false, 0) as AudioClip;
            if (clip == null)
            {
                Debug.Log("WebClipProbe no clip");
                Application.Quit();
                return;
            }
            bool ready = clip.isReadyToPlay;
            float[] data = new float[clip.samples * clip.channels];
            bool read = clip.GetData(data, 0);
            float peak = 0;
            int crossings = 0;
            for (int i = 0; i < data.Length; ++i)
            {
                peak = System.Math.Max(peak, System.Math.Abs(data[i]));
                if (i > 0 && (data[i - 1] < 0) != (data[i] < 0))
                    ++crossings;
            }
            Debug.Log("WebClipProbe clip ready " + ready + " channels " + clip.channels + " frequency " + clip.frequency +
                      " samples " + clip.samples + " read " + read + " peak " + (int)System.Math.Round(peak * 100) +
                      " crossings " + crossings);
            m_Source = gameObject.AddComponent<AudioSource>();
            m_Source.clip = clip;
            m_Source.Play();
        }
    }
    // Streams WEB_PROBE_SONG ("/long.ogg", say) from the server of WEB_PROBE_URL in realtime: takes its clip at once, and
    // says when the clip is ready (and whether the download was done by then), then plays it and
    // says whether it plays; quits after that (or after 1000 frames).
    public class WebStreamClipProbe : MonoBehaviour
    {
        WWW m_Download;
        AudioClip m_Clip;
        AudioSource m_Source;
        int m_Frames;
        int m_Played;

        void Start()
        {
            string url = System.Environment.GetEnvironmentVariable("WEB_PROBE_URL");
            m_Download = new WWW(url.Substring(0, url.LastIndexOf('/')) + System.Environment.GetEnvironmentVariable("WEB_PROBE_SONG"));
            m_Clip = m_Download.GetAudioClip(false, true, 0) as AudioClip;
            Debug.Log("WebStreamClipProbe clip " + (m_Clip == null ? "none" : "made"));
        }

        void Update()
        {
            if (m_Clip == null || ++m_Frames > 1000)
            {
                Application.Quit();
                return;
            }
            if (m_Source == null)
            {
                if (!m_Clip.isReadyToPlay)
                    return;
                Debug.Log("WebStreamClipProbe ready, done " + m_Download.isDone + ", channels " + m_Clip.channels +
                          " frequency " + m_Clip.frequency);
                m_Source = gameObject.AddComponent<AudioSource>();
                m_Source.clip = m_Clip;
                m_Source.Play();
                return;
            }
            if (++m_Played == 20)
            {
                Debug.Log("WebStreamClipProbe playing " + m_Source.isPlaying + ", done " + m_Download.isDone);
                Application.Quit();
            }
        }
    }
    // Streams WEB_PROBE_SONG in realtime, plays its clip once ready, then asks for "/release" (the
    // server lets the rest of the song go); says when the download is done and the voice has stopped
    // and quits, or says it still plays after 20 s of real time.
    public class WebStreamEndProbe : MonoBehaviour
    {
        WWW m_Download;
        WWW m_Release;
        AudioClip m_Clip;
        AudioSource m_Source;
        float m_Started;

        void Start()
        {
            string url = System.Environment.GetEnvironmentVariable("WEB_PROBE_URL");
            string server = url.Substring(0, url.LastIndexOf('/'));
            m_Download = new WWW(server + System.Environment.GetEnvironmentVariable("WEB_PROBE_SONG"));
            m_Clip = m_Download.GetAudioClip(false, true, 0) as AudioClip;
            m_Started = Time.realtimeSinceStartup;
        }

        void Update()
        {
            if (m_Clip == null || Time.realtimeSinceStartup - m_Started > 20.0f)
            {
                Debug.Log("WebStreamEndProbe still playing " + (m_Source != null && m_Source.isPlaying) + ", done " +
                          m_Download.isDone);
                Application.Quit();
                return;
            }
            if (m_Source == null)
            {
                if (!m_Clip.isReadyToPlay)
                    return;
                Debug.Log("WebStreamEndProbe ready, done " + m_Download.isDone);
                m_Source = gameObject.AddComponent<AudioSource>();
                m_Source.clip = m_Clip;
                m_Source.Play();
                string url = System.Environment.GetEnvironmentVariable("WEB_PROBE_URL");
                m_Release = new WWW(url.Substring(0, url.LastIndexOf('/')) + "/release");
                return;
            }
            if (m_Release != null && m_Download.isDone && !m_Source.isPlaying)
            {
                Debug.Log("WebStreamEndProbe ended, done True");
                Application.Quit();
            }
        }
    }
    // Asks for "/song.xm" from the server of WEB_PROBE_URL as a realtime stream (refused: a tracker
    // module must be downloaded whole), then downloads it, takes its clip once done, says its
    // format, plays it and says whether it plays; quits after that (or after 1000 frames).
    public class WebTrackerClipProbe : MonoBehaviour
    {
        WWW m_Download;
        AudioSource m_Source;
        int m_Frames;
        int m_Played;

        void Start()
        {
            string url = System.Environment.GetEnvironmentVariable("WEB_PROBE_URL");
            string song = url.Substring(0, url.LastIndexOf('/')) + "/song.xm";
            WWW realtime = new WWW(song);
            Debug.Log("WebTrackerClipProbe realtime clip " + (realtime.GetAudioClip(false, true, 0) == null ? "refused" : "made"));
            m_Download = new WWW(song);
        }

        void Update()
        {
            if (++m_Frames > 1000)
            {
                Application.Quit();
                return;
            }
            if (m_Source == null)
            {
                if (!m_Download.isDone)
                    return;
                AudioClip clip = m_Download.GetAudioClip(false, false, 0) as AudioClip;
                if (clip == null || !clip.isReadyToPlay)
                {
                    Debug.Log("WebTrackerClipProbe no clip");
                    Application.Quit();
                    return;
                }
                Debug.Log("WebTrackerClipProbe clip channels " + clip.channels + " frequency " + clip.frequency +
                          " length " + clip.length.ToString("F1"));
                m_Source = gameObject.AddComponent<AudioSource>();
                m_Source.clip = clip;
                m_Source.Play();
                return;
            }
            if (++m_Played == 40)
            {
                Debug.Log("WebTrackerClipProbe playing " + m_Source.isPlaying);
                Application.Quit();
            }
        }
    }
    // Sends web requests from a coroutine that waits on their operations: a GET of the URL in
    // WEB_PROBE_URL into a buffer, a header the system sets refused, then a POST of a form to the
    // same server's "/form"; says what each one got, then quits.
    public class WebRequestProbe : MonoBehaviour
    {
        int m_Frames;

        void Start() { StartCoroutine(Run()); }
        void Update() { ++m_Frames; }

        System.Collections.IEnumerator Run()
        {
            string url = System.Environment.GetEnvironmentVariable("WEB_PROBE_URL");
            TavloEngine.Networking.TavloWebRequest get = TavloEngine.Networking.TavloWebRequest.Get(url);
            get.SetRequestHeader("X-Probe", "from the script");
            try
            {
                get.SetRequestHeader("Host", "elsewhere");
            }
            catch (System.InvalidOperationException e)
            {
                Debug.Log("WebRequestProbe refused: " + e.Message);
            }
            try
            {
                get.redirectLimit = 129;
            }
            catch (System.ArgumentException e)
            {
                Debug.Log("WebRequestProbe refused: " + e.Message);
            }
            get.redirectLimit = -5;
            Debug.Log("WebRequestProbe redirect limit " + get.redirectLimit + " upload progress " + get.uploadProgress);
            try
            {
                new TavloEngine.Networking.UploadHandlerRaw(new byte[0]);
            }
            catch (System.ArgumentException e)
            {
                Debug.Log("WebRequestProbe refused: " + e.Message);
            }
            TavloEngine.Networking.DownloadHandlerBuffer disposed = new TavloEngine.Networking.DownloadHandlerBuffer();
            disposed.Dispose();
            try
            {
                Debug.Log("WebRequestProbe disposed handler done " + disposed.isDone);
            }
            catch (System.NullReferenceException e)
            {
                Debug.Log("WebRequestProbe refused: " + e.Message);
            }
            int sentAt = m_Frames;
            AsyncOperation operation = get.Send();
            try
            {
                get.url = "http://elsewhere/";
            }
            catch (System.InvalidOperationException)
            {
                Debug.Log("WebRequestProbe refused a new URL once sent");
            }
            yield return operation;
            Debug.Log("WebRequestProbe get " + get.responseCode + " done " + get.isDone + " operation " +
                      operation.isDone + " error " + (get.isError ? get.error : "none") + " text [" +
                      get.downloadHandler.text + "] header [" + get.GetResponseHeader("X-Probe") + "] later frame " +
                      (m_Frames > sentAt));
            get.Dispose();

            TavloEngine.Networking.TavloWebRequest post = TavloEngine.Networking.TavloWebRequest.Post(
                url.Substring(0, url.LastIndexOf('/')) + "/form", System.Text.Encoding.UTF8.GetBytes("name=probe&score=7"),
                "application/x-www-form-urlencoded");
            yield return post.Send();
            Debug.Log("WebRequestProbe post " + post.responseCode + " text [" + post.downloadHandler.text + "]");
            post.Dispose();

            CountingDownloadHandler counting = new CountingDownloadHandler(new byte[16]);
            TavloEngine.Networking.TavloWebRequest streamed =
                new TavloEngine.Networking.TavloWebRequest(url, "GET", counting, null);
            yield return streamed.Send();
            Debug.Log("WebRequestProbe script handler " + streamed.responseCode + " text [" + counting.text +
                      "] announced " + counting.announced + " largest chunk " + counting.largestChunk +
                      " completed " + counting.completed + " progress " + streamed.downloadProgress +
                      " bytes " + streamed.downloadedBytes);
            streamed.Dispose();
            counting.Dispose();

            RefusingDownloadHandler refusing = new RefusingDownloadHandler();
            TavloEngine.Networking.TavloWebRequest refused = new TavloEngine.Networking.TavloWebRequest(
                url.Substring(0, url.LastIndexOf('/')) + "/big", "GET", refusing, null);
            yield return refused.Send();
            Debug.Log("WebRequestProbe refusing handler calls " + refusing.calls + " error " + refused.error);
            refused.Dispose();
            refusing.Dispose();

            TavloEngine.Networking.TavloWebRequest closed = TavloEngine.Networking.TavloWebRequest.Get("http://[");
            yield return closed.Send();
            Debug.Log("WebRequestProbe bad url error " + closed.error);
            closed.Dispose();
            Application.Quit();
        }
    }
    // Web handlers only a request holds, and handlers nobody holds, through full collections: reads
    // the body of a request whose handlers it dropped before sending; says whether a thousand of each
    // handler it made and dropped gave the engine's bytes back (nineteen in twenty at least: the
    // collector scans native stacks conservatively); disposes a script handler twice while its
    // request runs ("/big" takes frames through its 16-byte chunks) and says how the request ended.
    public class WebHandlerCollectionProbe : MonoBehaviour
    {
        void Start() { StartCoroutine(Run()); }

        static void Collect()
        {
            System.GC.Collect();
            System.GC.WaitForPendingFinalizers();
            System.GC.Collect();
        }

        static void MakeAndDrop()
        {
            for (int i = 0; i < 1000; ++i)
            {
                new TavloEngine.Networking.DownloadHandlerBuffer();
                new CountingDownloadHandler(new byte[16]);
                new TavloEngine.Networking.UploadHandlerRaw(new byte[8]);
            }
        }

        System.Collections.IEnumerator Run()
        {
            string url = System.Environment.GetEnvironmentVariable("WEB_PROBE_URL");
            string server = url.Substring(0, url.LastIndexOf('/'));
            TavloEngine.Networking.TavloWebRequest held = new TavloEngine.Networking.TavloWebRequest(server + "/form", "POST");
            held.downloadHandler = new TavloEngine.Networking.DownloadHandlerBuffer();
            held.uploadHandler = new TavloEngine.Networking.UploadHandlerRaw(System.Text.Encoding.UTF8.GetBytes("x=1"));
            Collect();
            AsyncOperation operation = held.Send();
            Collect();
            yield return operation;
            Collect();
            yield return null;
            Debug.Log("WebHandlerCollectionProbe held text [" + held.downloadHandler.text + "] upload " +
                      (held.uploadHandler != null));
            held.Dispose();

            MakeAndDrop();
            Collect();
            yield return null;
            uint before = TavloEngine.Profiling.Profiler.GetTotalAllocatedMemory();
            MakeAndDrop();
            uint made = TavloEngine.Profiling.Profiler.GetTotalAllocatedMemory();
            Collect();
            yield return null; // the finalizers' unbinds run on the main thread, in the frame
            uint after = TavloEngine.Profiling.Profiler.GetTotalAllocatedMemory();
            Debug.Log("WebHandlerCollectionProbe dropped handlers given back " +
                      (made > before && (long)after - before <= ((long)made - before) / 20));

            CountingDownloadHandler running = new CountingDownloadHandler(new byte[16]);
            TavloEngine.Networking.TavloWebRequest big =
                new TavloEngine.Networking.TavloWebRequest(server + "/big", "GET", running, null);
            AsyncOperation bigOperation = big.Send();
            yield return null;
            running.Dispose();
            running.Dispose();
            Collect();
            yield return bigOperation;
            Debug.Log("WebHandlerCollectionProbe disposed while running: done " + big.isDone + " error " +
                      (big.error == null ? "none" : big.error));
            big.Dispose();
            Collect();
            Application.Quit();
        }
    }
    // Collects what a script download handler is given.
    public class CountingDownloadHandler : TavloEngine.Networking.DownloadHandlerScript
    {
        System.Text.StringBuilder m_Text = new System.Text.StringBuilder();
        public int announced = -1;
        public int largestChunk;
        public bool completed;

        public CountingDownloadHandler(byte[] buffer) : base(buffer) {}

        public new string text { get { return m_Text.ToString(); } }

        protected override bool ReceiveData(byte[] data, int dataLength)
        {
            m_Text.Append(System.Text.Encoding.ASCII.GetString(data, 0, dataLength));
            if (dataLength > largestChunk)
                largestChunk = dataLength;
            return true;
        }

        protected override void ReceiveContentLength(int contentLength) { announced = contentLength; }
        protected override void CompleteContent() { completed = true; }
    }
    // Refuses the first bytes it is handed.
    public class RefusingDownloadHandler : TavloEngine.Networking.DownloadHandlerScript
    {
        public int calls;

        protected override bool ReceiveData(byte[] data, int dataLength)
        {
            ++calls;
            return false;
        }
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
}

namespace PlayerScripts
{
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
}

namespace PlayerScripts
{
    // Closes the occlusion portal of its game object in frame 10 and opens it again in frame 20.
    public class PortalToggler : MonoBehaviour
    {
        void Update()
        {
            if (Time.frameCount != 10 && Time.frameCount != 20)
                return;
            OcclusionPortal portal = GetComponent<OcclusionPortal>();
            portal.open = Time.frameCount == 20;
            Debug.Log(name + (portal.open ? " opened" : " closed") + " in frame " + Time.frameCount);
        }
    }

    // Sets the real-time GI's indirect scale (once in range, once beyond it) and synchronous mode,
    // logging what it reads back; a frame later it logs the values again.
    public class DynamicGIProbe : MonoBehaviour
    {
        void Start()
        {
            Debug.Log("DynamicGIProbe synchronousMode " + DynamicGI.synchronousMode + " indirectScale " + DynamicGI.indirectScale.ToString("F2"));
            DynamicGI.indirectScale = 2.5f;
            DynamicGI.synchronousMode = true;
            Debug.Log("DynamicGIProbe set synchronousMode " + DynamicGI.synchronousMode + " indirectScale " + DynamicGI.indirectScale.ToString("F2"));
            DynamicGI.indirectScale = 7.0f;
            Debug.Log("DynamicGIProbe clamped indirectScale " + DynamicGI.indirectScale.ToString("F2"));
        }

        void Update()
        {
            if (Time.frameCount == 10)
                Debug.Log("DynamicGIProbe frame 10 synchronousMode " + DynamicGI.synchronousMode + " indirectScale " + DynamicGI.indirectScale.ToString("F2"));
        }
    }
}

namespace PlayerScripts
{
    // Shows its game object's name as rich text in the built-in font at 24 pixels, white.
    public class MarkupLabel : MonoBehaviour
    {
        CanvasLabel m_Label;

        void Start()
        {
            Font font = Resources.GetBuiltinResource<Font>("Arial.ttf");
            m_Label = new CanvasLabel(GetComponent<CanvasRenderer>(), font, 24);
            m_Label.richText = true;
            m_Label.text = name;
            Debug.Log("MarkupLabel shows " + name + " at frame " + Time.frameCount);
        }
    }

    // Asks the scene of ground, wall and zone its shape queries at the second step and says what
    // each found: casts with their distances, the array forms with their counts, overlaps by name.
    public class QueryProbe : MonoBehaviour
    {
        int m_Steps;

        static Vector3 V(float x, float y, float z) { return ProbeMath.V(x, y, z); }

        static string Hits(RaycastHit[] hits, int count)
        {
            string text = "";
            for (int i = 0; i < count; ++i)
                text += " " + hits[i].collider.name + " " + hits[i].distance.ToString("F3");
            return text;
        }

        static string Names(Collider[] colliders, int count)
        {
            string[] names = new string[count];
            for (int i = 0; i < count; ++i)
                names[i] = colliders[i].name;
            System.Array.Sort(names);
            return string.Join(" ", names);
        }

        void FixedUpdate()
        {
            if (++m_Steps != 2)
                return;
            Vector3 right = V(1.0f, 0.0f, 0.0f);
            RaycastHit hit;
            bool found = Physics.SphereCast(V(0.0f, 1.0f, 0.0f), 0.5f, right, out hit, 100.0f, Physics.DefaultRaycastLayers, QueryTriggerInteraction.Ignore);
            Debug.Log("QueryProbe sphere " + found + Hits(new RaycastHit[] { hit }, found ? 1 : 0) + " point x " + hit.point.x.ToString("F2"));
            Vector3 bottom = V(0.0f, 0.4f, 0.0f), top = V(0.0f, 1.5f, 0.0f);
            RaycastHit[] all = Physics.CapsuleCastAll(bottom, top, 0.5f, right, 100.0f, Physics.AllLayers, QueryTriggerInteraction.Collide);
            Debug.Log("QueryProbe capsule all" + Hits(all, all.Length) + " first point " + all[0].point.x.ToString("F1") + " " + all[0].point.y.ToString("F1"));
            found = Physics.CapsuleCast(bottom, top, 0.5f, right, out hit);
            Debug.Log("QueryProbe capsule " + found + Hits(new RaycastHit[] { hit }, found ? 1 : 0));
            Quaternion identity;
            identity.x = 0.0f;
            identity.y = 0.0f;
            identity.z = 0.0f;
            identity.w = 1.0f;
            found = Physics.BoxCast(V(0.0f, 1.2f, 0.0f), V(0.5f, 0.5f, 0.5f), right, out hit, identity, 100.0f);
            Debug.Log("QueryProbe box " + found + Hits(new RaycastHit[] { hit }, found ? 1 : 0));
            RaycastHit[] one = new RaycastHit[1];
            int count = Physics.BoxCastNonAlloc(V(0.0f, 1.2f, 0.0f), V(0.5f, 0.5f, 0.5f), right, one, identity, 100.0f, Physics.AllLayers, QueryTriggerInteraction.Collide);
            Debug.Log("QueryProbe box into 1:" + count + Hits(one, count));
            RaycastHit[] two = new RaycastHit[2];
            count = Physics.RaycastNonAlloc(V(-1.0f, 1.0f, 0.0f), right, two, 100.0f, Physics.AllLayers, QueryTriggerInteraction.Collide);
            Debug.Log("QueryProbe ray into 2:" + count + Hits(two, count));
            Debug.Log("QueryProbe sphere into none: " + Physics.SphereCastNonAlloc(V(0.0f, 1.0f, 0.0f), 0.5f, right, null));

            Vector3 corner = V(6.2f, 4.0f, 0.0f);
            Collider[] around = Physics.OverlapSphere(corner, 1.0f, Physics.AllLayers, QueryTriggerInteraction.Collide);
            Debug.Log("QueryProbe around corner: " + Names(around, around.Length));
            around = Physics.OverlapSphere(corner, 1.0f, Physics.AllLayers, QueryTriggerInteraction.Ignore);
            Debug.Log("QueryProbe around corner, no triggers: " + Names(around, around.Length));
            Collider[] room = new Collider[1];
            count = Physics.OverlapSphereNonAlloc(corner, 1.0f, room, Physics.AllLayers, QueryTriggerInteraction.Collide);
            Debug.Log("QueryProbe around corner into 1: " + count);
            Collider[] under = Physics.OverlapBox(V(5.0f, 0.05f, 0.0f), V(0.6f, 0.1f, 0.1f), identity);
            Debug.Log("QueryProbe under the wall: " + Names(under, under.Length));
            Collider[] along = Physics.OverlapCapsule(V(3.0f, 1.0f, 0.0f), V(7.5f, 1.0f, 0.0f), 0.25f);
            Debug.Log("QueryProbe along: " + Names(along, along.Length));
            Debug.Log("QueryProbe checks " + Physics.CheckSphere(V(0.0f, 0.99f, 0.0f), 1.0f) + " " + Physics.CheckSphere(V(0.0f, 1.05f, 0.0f), 1.0f) +
                      " " + Physics.CheckBox(V(3.6f, 2.0f, 0.0f), V(1.0f, 1.0f, 1.0f)) + " " + Physics.CheckBox(V(3.4f, 2.0f, 0.0f), V(1.0f, 1.0f, 1.0f)) +
                      " " + Physics.CheckCapsule(V(1.0f, 2.0f, 0.0f), V(4.3f, 2.0f, 0.0f), 0.25f) + " " + Physics.CheckCapsule(V(1.0f, 2.0f, 0.0f), V(4.0f, 2.0f, 0.0f), 0.25f));
            // An array of one collider kind cannot take the others: refused, and the game goes on.
            Physics.OverlapSphereNonAlloc(corner, 1.0f, new BoxCollider[4]);
        }
    }

    // Pushes its body of 2 kg (no gravity, no angular drag) off its centre, then with an explosion,
    // then moves it kinematically, one a step, and says what each did a step later.
    public class PushProbe : MonoBehaviour
    {
        int m_Steps;
        Rigidbody m_Body;

        static Vector3 V(float x, float y, float z) { return ProbeMath.V(x, y, z); }

        void FixedUpdate()
        {
            if (m_Body == null)
            {
                m_Body = GetComponent<Rigidbody>();
                m_Body.mass = 2.0f;
                m_Body.angularDrag = 0.0f;
            }
            ++m_Steps;
            Vector3 p = m_Body.position;
            if (m_Steps == 1)
                m_Body.AddForceAtPosition(V(0.0f, 0.0f, 1.0f), V(p.x + 1.0f, p.y, p.z), ForceMode.Impulse);
            else if (m_Steps == 2)
            {
                Debug.Log("PushProbe pushed vz " + m_Body.velocity.z.ToString("F2") + " wy " + m_Body.angularVelocity.y.ToString("F2") +
                          " point vx " + m_Body.GetPointVelocity(V(p.x, p.y, p.z + 1.0f)).x.ToString("F2") +
                          " relative vx " + m_Body.GetRelativePointVelocity(V(0.0f, 0.0f, 1.0f)).x.ToString("F2"));
                m_Body.velocity = V(0.0f, 0.0f, 0.0f);
                m_Body.angularVelocity = V(0.0f, 0.0f, 0.0f);
                m_Body.AddExplosionForce(10.0f, V(p.x, p.y - 3.0f, p.z), 10.0f, 0.0f, ForceMode.Impulse);
            }
            else if (m_Steps == 3)
            {
                Debug.Log("PushProbe exploded vy " + m_Body.velocity.y.ToString("F2"));
                m_Body.velocity = V(0.0f, 0.0f, 0.0f);
                m_Body.AddExplosionForce(10.0f, V(p.x, p.y - 3.0f, p.z), 2.0f, 0.0f, ForceMode.Impulse);
            }
            else if (m_Steps == 4)
            {
                Debug.Log("PushProbe beyond the radius vy " + m_Body.velocity.y.ToString("F2"));
                m_Body.isKinematic = true;
                m_Body.MovePosition(V(p.x + 1.0f, p.y, p.z));
                Debug.Log("PushProbe moving from x " + transform.position.x.ToString("F3"));
            }
            else if (m_Steps == 5)
            {
                Debug.Log("PushProbe moved to x " + transform.position.x.ToString("F3"));
                Quaternion bad;
                bad.x = 0.0f;
                bad.y = 0.0f;
                bad.z = 0.0f;
                bad.w = 1.02f;
                m_Body.MoveRotation(bad);
            }
            else if (m_Steps == 6)
                Debug.Log("PushProbe rotation w " + m_Body.rotation.w.ToString("F2"));
        }
    }

    // Hangs by a fixed joint: says the joint's force at step 5, pulls down hard at step 10, hears the
    // break, and at step 20 says whether the joint is gone and the body fell.
    public class JointProbe : MonoBehaviour
    {
        int m_Steps;

        void FixedUpdate()
        {
            ++m_Steps;
            FixedJoint joint = GetComponent<FixedJoint>();
            if (m_Steps == 5)
                Debug.Log(name + " joint force " + joint.currentForce.magnitude.ToString("F1") + " breaks above " + joint.breakForce.ToString("F0") +
                          " connected " + (joint.connectedBody != null ? joint.connectedBody.name : "none"));
            else if (m_Steps == 10)
            {
                Vector3 down;
                down.x = 0.0f;
                down.y = -100.0f;
                down.z = 0.0f;
                GetComponent<Rigidbody>().AddForce(down, ForceMode.Impulse);
            }
            else if (m_Steps == 20)
                Debug.Log(name + " step 20 joint gone " + (joint == null) + " fell " + (transform.position.y < 4.9f));
        }

        void OnJointBreak(float breakForce)
        {
            Debug.Log(name + " OnJointBreak at step " + m_Steps + " force above 30 " + (breakForce > 30.0f));
        }
    }

    // Swings on a hinge and says its angle and height at step 100.
    public class HingeProbe : MonoBehaviour
    {
        int m_Steps;

        void FixedUpdate()
        {
            if (++m_Steps != 100)
                return;
            HingeJoint hinge = GetComponent<HingeJoint>();
            Debug.Log(name + " hinge angle " + hinge.angle.ToString("F2") + " y " + transform.position.y.ToString("F3") +
                      " limits " + hinge.limits.min.ToString("F0") + " " + hinge.limits.max.ToString("F0") + " use " + hinge.useLimits);
        }
    }

    // The vector of three numbers, for the physics probes.
    static class ProbeMath
    {
        public static Vector3 V(float x, float y, float z)
        {
            Vector3 v;
            v.x = x;
            v.y = y;
            v.z = z;
            return v;
        }
    }

    // Reads the events of its particles' first collision from inside the message: how many of them
    // the floor took, where and at what speed the first landed and what it hit.
    public class ParticleCollisionEventReader : MonoBehaviour
    {
        bool m_Told;

        void OnParticleCollision(GameObject other)
        {
            if (m_Told)
                return;
            m_Told = true;
            ParticleSystem ps = GetComponent<ParticleSystem>();
            var events = new System.Collections.Generic.List<ParticleCollisionEvent>();
            int n = ps.GetCollisionEvents(other, events);
            ParticleCollisionEvent[] array = new ParticleCollisionEvent[2];
            int m = ps.GetCollisionEvents(other, array);
            Debug.Log("Events " + n + " of " + ps.GetSafeCollisionEventSize() + " listed " + events.Count + " array " + m +
                      " at y " + events[0].intersection.y.ToString("F2") + " normal y " + events[0].normal.y.ToString("F2") +
                      " falling " + (events[0].velocity.y < 0.0f) + " hit " + events[0].colliderComponent.name +
                      " collider " + (events[0].collider == null ? "none" : events[0].collider.name));
        }
    }

    // Moves its object along +x at 2 units a second.
    public class SteadyMover : MonoBehaviour
    {
        void Update() { transform.position = transform.position + new Vector3(2.0f * Time.deltaTime, 0.0f, 0.0f); }
    }

    // Sweeps its body (no gravity) along +x at its second step: the nearest hit beyond the start,
    // every hit with and without triggers, a sweep too short to arrive and a direction too short
    // to sweep along.
    public class SweepProbe : MonoBehaviour
    {
        int m_Steps;

        static string Hits(RaycastHit[] hits)
        {
            string text = "";
            for (int i = 0; i < hits.Length; ++i)
                text += " " + hits[i].collider.name + " " + hits[i].distance.ToString("F3");
            return text;
        }

        void FixedUpdate()
        {
            if (++m_Steps != 2)
                return;
            Rigidbody body = GetComponent<Rigidbody>();
            Vector3 right = ProbeMath.V(1.0f, 0.0f, 0.0f);
            RaycastHit hit;
            bool found = body.SweepTest(right, out hit, 100.0f, QueryTriggerInteraction.Ignore);
            Debug.Log("SweepProbe nearest " + found + (found ? " " + hit.collider.name + " " + hit.distance.ToString("F3") : "") + " point x " + hit.point.x.ToString("F2"));
            Debug.Log("SweepProbe all" + Hits(body.SweepTestAll(right, 100.0f, QueryTriggerInteraction.Collide)));
            Debug.Log("SweepProbe all, no triggers" + Hits(body.SweepTestAll(right, 100.0f, QueryTriggerInteraction.Ignore)));
            Debug.Log("SweepProbe short " + body.SweepTest(right, out hit, 3.0f) + " still " + body.SweepTest(ProbeMath.V(0.0f, 0.0f, 0.0f), out hit) + " none" + Hits(body.SweepTestAll(ProbeMath.V(0.0f, 0.0f, 0.0f))));
        }
    }

    // Tells what its joint holds at its first step and where its body is at its 150th: a spring
    // joint's settings (a tolerance of 0 is held above 0); a character joint's twist and swing
    // limits, spinning its body about x; a configurable joint it makes a slider on a soft limit
    // along y.
    public class SoftJointProbe : MonoBehaviour
    {
        int m_Steps;

        void FixedUpdate()
        {
            ++m_Steps;
            SpringJoint spring = GetComponent<SpringJoint>();
            CharacterJoint character = GetComponent<CharacterJoint>();
            ConfigurableJoint configurable = GetComponent<ConfigurableJoint>();
            if (m_Steps == 1)
            {
                if (spring != null)
                {
                    spring.tolerance = 0.0f;
                    Debug.Log(name + " spring " + spring.spring.ToString("F1") + " damper " + spring.damper.ToString("F1") + " tolerance above 0 " + (spring.tolerance > 0.0f));
                    spring.tolerance = 0.025f;
                }
                if (character != null)
                {
                    Debug.Log(name + " twist " + character.lowTwistLimit.limit.ToString("F0") + " " + character.highTwistLimit.limit.ToString("F0") + " swing " + character.swing1Limit.limit.ToString("F0") + " " + character.swing2Limit.limit.ToString("F0"));
                    GetComponent<Rigidbody>().angularVelocity = ProbeMath.V(-4.0f, 0.0f, 0.0f);
                }
                if (configurable != null)
                {
                    configurable.xMotion = ConfigurableJointMotion.Locked;
                    configurable.zMotion = ConfigurableJointMotion.Locked;
                    configurable.angularXMotion = ConfigurableJointMotion.Locked;
                    configurable.angularYMotion = ConfigurableJointMotion.Locked;
                    configurable.angularZMotion = ConfigurableJointMotion.Locked;
                    configurable.yMotion = ConfigurableJointMotion.Limited;
                    SoftJointLimit limit = configurable.linearLimit;
                    limit.limit = 0.0005f;
                    configurable.linearLimit = limit;
                    float held = configurable.linearLimit.limit;
                    limit.limit = 0.5f;
                    configurable.linearLimit = limit;
                    SoftJointLimitSpring soft = new SoftJointLimitSpring();
                    soft.spring = 50.0f;
                    soft.damper = 10.0f;
                    configurable.linearLimitSpring = soft;
                    Debug.Log(name + " slider " + configurable.yMotion + " limit " + configurable.linearLimit.limit.ToString("F2") + " spring " + configurable.linearLimitSpring.spring.ToString("F0") + " smallest " + held.ToString("F3"));
                }
            }
            if (m_Steps == 150)
            {
                Quaternion q = transform.rotation;
                double turn = 2.0 * System.Math.Atan2(q.x, q.w) * 180.0 / System.Math.PI;
                Debug.Log(name + " rests at y " + transform.position.y.ToString("F3") + " turned x " + turn.ToString("F1"));
            }
        }
    }
}

namespace PlayerScripts
{
    // Moves 2D bodies by their transforms: "Shelf" (a static body) drops 5 units away in its 60th
    // fixed step, from under the crate resting asleep on it; "Pillar" (its x frozen) is moved 2 to
    // the right as it starts. Each says what collisions it hears and, on its 130th frame, where it is.
    public class Teleporter2D : MonoBehaviour
    {
        int steps, frames;

        static string F(float value) { return value.ToString("F3"); }

        void Start()
        {
            if (name == "Pillar")
                transform.position = new Vector3(8.0f, 3.0f, 0.0f);
        }

        void FixedUpdate()
        {
            if (name == "Shelf" && ++steps == 60)
            {
                transform.position = new Vector3(0.0f, -5.0f, 0.0f);
                Debug.Log("Teleporter2D Shelf moved");
            }
        }

        void OnCollisionEnter2D(Collision2D collision) { Debug.Log("Teleporter2D " + name + " enter " + collision.collider.name); }
        void OnCollisionExit2D(Collision2D collision) { Debug.Log("Teleporter2D " + name + " exit " + collision.collider.name); }

        void Update()
        {
            if (++frames != 130)
                return;
            Vector3 p = transform.position;
            Debug.Log("Teleporter2D " + name + " at x " + F(p.x) + " y " + F(p.y));
        }
    }
}

namespace PlayerScripts
{
    // A canvas element filled through the canvas renderer's calls: a white square over its
    // rectangle, its four corners joined into two triangles' vertices (CreateUIVertexStream) and split
    // into the mesh's streams (SplitUIVertexStreams). By its name: "Faded" sits under a canvas group
    // of alpha 0.5; "Doubled" has alpha 0.5 and is drawn a second time after its children; "Clipped"
    // is red and clipped to its left half until its third update; "Hidden" is red and culled. Each
    // says its places in the canvas on its second update.
    public class CanvasCallsElement : MonoBehaviour
    {
        CanvasRenderer m_Renderer;
        int m_Updates;

        static UIVertex Corner(float x, float y)
        {
            UIVertex v = new UIVertex();
            v.position = new Vector3(x, y, 0);
            v.color.r = 255; v.color.g = 255; v.color.b = 255; v.color.a = 255;
            return v;
        }

        static Color Colour(float r, float g, float b, float a) { Color c; c.r = r; c.g = g; c.b = b; c.a = a; return c; }

        void Start()
        {
            m_Renderer = GetComponent<CanvasRenderer>();
            RectTransform rect = GetComponent<RectTransform>();
            float hw = rect.rect.m_Width * 0.5f, hh = rect.rect.m_Height * 0.5f;
            System.Collections.Generic.List<UIVertex> corners = new System.Collections.Generic.List<UIVertex>();
            corners.Add(Corner(-hw, -hh)); corners.Add(Corner(-hw, hh)); corners.Add(Corner(hw, hh)); corners.Add(Corner(hw, -hh));
            System.Collections.Generic.List<Vector3> positions = new System.Collections.Generic.List<Vector3>();
            System.Collections.Generic.List<Color32> colors = new System.Collections.Generic.List<Color32>();
            System.Collections.Generic.List<Vector2> uv0 = new System.Collections.Generic.List<Vector2>();
            System.Collections.Generic.List<Vector2> uv1 = new System.Collections.Generic.List<Vector2>();
            System.Collections.Generic.List<Vector3> normals = new System.Collections.Generic.List<Vector3>();
            System.Collections.Generic.List<Vector4> tangents = new System.Collections.Generic.List<Vector4>();
            System.Collections.Generic.List<int> indices = new System.Collections.Generic.List<int>();
            CanvasRenderer.SplitUIVertexStreams(corners, positions, colors, uv0, uv1, normals, tangents, indices);
            System.Collections.Generic.List<UIVertex> triangles = new System.Collections.Generic.List<UIVertex>();
            CanvasRenderer.CreateUIVertexStream(triangles, positions, colors, uv0, uv1, normals, tangents,
                new System.Collections.Generic.List<int>(new int[] { 0, 1, 2, 2, 3, 0 }));
            CanvasRenderer.SplitUIVertexStreams(triangles, positions, colors, uv0, uv1, normals, tangents, indices);
            Mesh mesh = new Mesh();
            mesh.SetVertices(positions);
            mesh.SetColors(colors);
            mesh.triangles = indices.ToArray();
            m_Renderer.SetMesh(mesh);
            m_Renderer.materialCount = 1;
            m_Renderer.SetMaterial(Canvas.GetDefaultCanvasMaterial(), 0);
            if (name == "Faded")
            {
                m_Renderer.SetColor(Colour(1, 1, 1, 1));
                gameObject.AddComponent<CanvasGroup>().alpha = 0.5f;
            }
            else if (name == "Doubled")
            {
                m_Renderer.SetColor(Colour(1, 1, 1, 1));
                m_Renderer.SetAlpha(0.5f);
                m_Renderer.hasPopInstruction = true;
                m_Renderer.popMaterialCount = 1;
                m_Renderer.SetPopMaterial(Canvas.GetDefaultCanvasMaterial(), 0);
            }
            else
            {
                m_Renderer.SetColor(Colour(1, 0, 0, 1));
                if (name == "Clipped")
                {
                    Vector3 p = transform.localPosition;
                    Rect left; left.m_XMin = p.x - hw; left.m_YMin = p.y - hh; left.m_Width = hw; left.m_Height = 2 * hh;
                    m_Renderer.EnableRectClipping(left);
                }
                if (name == "Hidden")
                    m_Renderer.cull = true;
            }
        }

        void Update()
        {
            ++m_Updates;
            if (m_Updates == 2)
                Debug.Log("CanvasCalls " + name + " relative " + m_Renderer.relativeDepth + " absolute " + m_Renderer.absoluteDepth
                    + " alpha " + m_Renderer.GetAlpha() + " clipping " + m_Renderer.hasRectClipping + " culled " + m_Renderer.cull
                    + " second draw " + m_Renderer.hasPopInstruction + " moved " + m_Renderer.hasMoved);
            if (m_Updates == 3 && name == "Clipped")
            {
                m_Renderer.DisableRectClipping();
                Debug.Log("CanvasCalls Clipped stops clipping at frame " + Time.frameCount);
            }
        }
    }

    // Says what its canvas reports to scripts on its second update.
    public class CanvasCallsCanvas : MonoBehaviour
    {
        int m_Updates;

        void Update()
        {
            if (++m_Updates != 2)
                return;
            Canvas canvas = GetComponent<Canvas>();
            Rect pixels = canvas.pixelRect;
            Debug.Log("CanvasCalls canvas mode " + (int)canvas.renderMode + " root " + canvas.isRootCanvas + " order " + canvas.renderOrder
                + " pixels " + pixels.m_Width + "x" + pixels.m_Height + " scale " + canvas.scaleFactor + " layer " + canvas.sortingLayerName
                + " same root " + (canvas.rootCanvas == canvas));
        }
    }
}

namespace PlayerScripts
{
    // Shows its game object's name at 24 pixels, white: in a dynamic font of the machine's
    // monospaced family made by the script when the name starts with "Mono", else in the built-in
    // font.
    public class OSFontLabel : MonoBehaviour
    {
        CanvasLabel m_Label;

        void Start()
        {
            Font font = name.StartsWith("Mono") ? Font.CreateDynamicFontFromOSFont("DejaVu Sans Mono", 24)
                                                : Resources.GetBuiltinResource<Font>("Arial.ttf");
            m_Label = new CanvasLabel(GetComponent<CanvasRenderer>(), font, 24);
            m_Label.text = "iiiiii";
            Debug.Log("OSFontLabel " + name + " in " + font.name + " dynamic " + font.dynamic + " size " + font.fontSize);
        }
    }
}

namespace PlayerScripts
{
    // Asks its agent the navigation queries of a mud field (mud is area 3 from x 8): its base offset
    // in frame 2, a ray that may not enter the mud and the closest edge in frame 3, then, bound
    // across the mud, where its path first enters the mud in frame 6.
    public class NavQueryProbe : MonoBehaviour
    {
        NavMeshAgent m_Agent;
        int m_Frames;

        void Start()
        {
            m_Agent = GetComponent<NavMeshAgent>();
            m_Agent.baseOffset = 1.5f;
        }

        static string Describe(bool result, NavMeshHit hit)
        {
            return result + " hit " + hit.hit + " at " + hit.position.x.ToString("F2") + " " + hit.position.z.ToString("F2") +
                   " distance " + hit.distance.ToString("F2") + " mask " + hit.mask;
        }

        void Update()
        {
            ++m_Frames;
            Vector3 p = transform.position;
            Vector3 target = p;
            target.x = 19.0f;
            target.y = 0.0f;
            if (m_Frames == 2)
                Debug.Log(name + " offset " + m_Agent.baseOffset.ToString("F2") + " height " + p.y.ToString("F2"));
            if (m_Frames == 3)
            {
                NavMeshHit hit;
                m_Agent.areaMask = ~(1 << 3);
                bool blocked = m_Agent.Raycast(target, out hit);
                Debug.Log(name + " ray " + Describe(blocked, hit));
                m_Agent.areaMask = ~0;
                blocked = m_Agent.Raycast(target, out hit);
                Debug.Log(name + " open ray " + Describe(blocked, hit));
                blocked = m_Agent.FindClosestEdge(out hit);
                Debug.Log(name + " closest edge " + Describe(blocked, hit));
                m_Agent.SetDestination(target);
            }
            if (m_Frames == 6)
            {
                NavMeshHit hit;
                bool blocked = m_Agent.SamplePathPosition(~(1 << 3), 100.0f, out hit);
                Debug.Log(name + " path sample " + Describe(blocked, hit) + " from " + p.x.ToString("F2"));
            }
        }
    }

    // On agents: logs the link ahead in frame 2, and the link it crosses in its first frame on it,
    // which it switches off there and on again in the next frame.
    public class NavLinkReporter : MonoBehaviour
    {
        NavMeshAgent m_Agent;
        int m_Frames;
        int m_OnLink;

        static string Describe(OffMeshLinkData data)
        {
            return "valid " + data.valid + " activated " + data.activated + " from " + data.startPos.x.ToString("F2") +
                   " to " + data.endPos.x.ToString("F2");
        }

        void Start()
        {
            m_Agent = GetComponent<NavMeshAgent>();
            if (m_Agent == null)
                return;
            Vector3 target = transform.position;
            target.x = 21.0f - target.x;
            m_Agent.SetDestination(target);
        }

        void Update()
        {
            if (m_Agent == null)
                return;
            ++m_Frames;
            if (m_Frames == 2)
                Debug.Log(name + " next link " + Describe(m_Agent.nextOffMeshLinkData) + " current " + m_Agent.currentOffMeshLinkData.valid);
            if (!m_Agent.isOnOffMeshLink)
                return;
            ++m_OnLink;
            if (m_OnLink == 1)
            {
                Debug.Log(name + " on link " + Describe(m_Agent.currentOffMeshLinkData));
                m_Agent.ActivateCurrentOffMeshLink(false);
                Debug.Log(name + " switched off " + Describe(m_Agent.currentOffMeshLinkData));
            }
            if (m_OnLink == 2)
            {
                m_Agent.ActivateCurrentOffMeshLink(true);
                Debug.Log(name + " switched on " + Describe(m_Agent.currentOffMeshLinkData));
            }
        }
    }
}

namespace PlayerScripts
{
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
}

namespace PlayerScripts
{
    // At frame 5 sets its renderer's GI emission to a dark blue (0, 0, 0.5) and says so.
    public class EmissiveLamp : MonoBehaviour
    {
        void Update()
        {
            if (Time.frameCount != 5)
                return;
            Color blue = new Color();
            blue.b = 0.5f;
            blue.a = 1f;
            DynamicGI.SetEmissive(GetComponent<Renderer>(), blue);
            Debug.Log("EmissiveLamp set");
        }
    }

    // At frame 15 says, for every real-time GI atlas texture, its size and the bytes of texels (2, 3)
    // and (3, 3), where the GI game's system lies.
    public class RealtimeGITexelProbe : MonoBehaviour
    {
        void Update()
        {
            if (Time.frameCount != 15)
                return;
            foreach (TavloEngine.Object found in Resources.FindObjectsOfTypeAll(typeof(Texture2D)))
            {
                Texture2D texture = found as Texture2D;
                if (texture == null || texture.name != "Tavlo GI SystemTex RGBM")
                    continue;
                Debug.Log("RealtimeGITexelProbe " + texture.width + "x" + texture.height + " emitter " + Bytes(texture.GetPixel(2, 3)) + " receiver " + Bytes(texture.GetPixel(3, 3)));
            }
        }

        static string Bytes(Color c)
        {
            return Byte(c.r) + " " + Byte(c.g) + " " + Byte(c.b) + " " + Byte(c.a);
        }

        static int Byte(float unit)
        {
            return (int)(unit * 255.0f + 0.5f);
        }
    }
    // Plays clips it makes itself: first a half-second stream of a 1 kHz sine of amplitude 0.5
    // that its reader writes while it plays (as 2D), then, once that has ended, a one-shot of a
    // half-second sample of the same tone at amplitude 0.25, read whole when made; quits when both
    // have ended. On the way it asks for a clip of more channels than 16 bits count, which is
    // refused.
    public class UserClipSpeaker : MonoBehaviour
    {
        AudioSource m_Source;
        int m_Next;
        int m_Seeks;
        int m_Stage;
        float m_Amplitude = 0.5f;

        void Start()
        {
            m_Source = GetComponent<AudioSource>();
            m_Source.Stop();
            AudioClip wide = AudioClip.Create("Wide", 4800, 65537, 48000, false);
            Debug.Log("UserClipSpeaker wide samples " + wide.samples + " channels " + wide.channels);
            AudioClip clip = AudioClip.Create("Tone", 24000, 1, 48000, true, Read, Seek);
            Debug.Log("UserClipSpeaker clip " + clip.name + " " + clip.samples + " samples " + clip.channels +
                      " channel " + clip.frequency + " Hz " + clip.length.ToString("F2") + " s, seeks " + m_Seeks);
            m_Source.clip = clip;
            m_Source.spatialBlend = 0;
            m_Source.Play();
        }

        void Read(float[] data)
        {
            for (int i = 0; i < data.Length; ++i)
                data[i] = m_Amplitude * (float)System.Math.Sin(2.0 * System.Math.PI * 1000.0 * (m_Next + i) / 48000.0);
            m_Next += data.Length;
        }

        void Seek(int position)
        {
            m_Next = position;
            ++m_Seeks;
        }

        void Update()
        {
            if (m_Stage == 0 && !m_Source.isPlaying)
            {
                m_Amplitude = 0.25f;
                m_Next = 0;
                AudioClip sample = AudioClip.Create("Quiet", 24000, 1, 48000, false, Read);
                m_Source.PlayOneShot(sample, 1);
                Debug.Log("UserClipSpeaker one-shot of " + sample.samples + " samples, playing " + m_Source.isPlaying);
                m_Stage = 1;
            }
            else if (m_Stage == 1 && !m_Source.isPlaying)
            {
                Debug.Log("UserClipSpeaker ended");
                m_Stage = 2;
                Application.Quit();
            }
        }
    }
    // Restarts audio with its running configuration from its configuration-changed handler each
    // time it is told: the handler runs twice (the first restart and one nested), the next nested
    // one is cut off by the engine; then it plays its clip on the new output and quits.
    public class ConfigurationRestarter : MonoBehaviour
    {
        int m_Told;
        int m_Frames;

        void Start()
        {
            AudioSettings.OnAudioConfigurationChanged += Changed;
            AudioConfiguration configuration = AudioSettings.GetConfiguration();
            Debug.Log("ConfigurationRestarter rate " + configuration.sampleRate + " buffer " +
                      configuration.dspBufferSize + " speakers " + (int)configuration.speakerMode + " driver " +
                      (int)AudioSettings.driverCapabilities);
            bool restarted = AudioSettings.Reset(configuration);
            Debug.Log("ConfigurationRestarter restarted " + restarted + " told " + m_Told);
            AudioSettings.OnAudioConfigurationChanged -= Changed;
            GetComponent<AudioSource>().Play();
        }

        void Changed(bool deviceWasChanged)
        {
            ++m_Told;
            Debug.Log("ConfigurationRestarter told " + m_Told + " device changed " + deviceWasChanged);
            AudioSettings.Reset(AudioSettings.GetConfiguration());
        }

        void Update()
        {
            // Half a second of game time heard on the new output, then it quits.
            if (++m_Frames == 5)
                Debug.Log("ConfigurationRestarter playing " + GetComponent<AudioSource>().isPlaying);
            else if (m_Frames == 25)
                Application.Quit();
        }
    }
}

namespace PlayerScripts
{
    // In frame 3, logs which GUI element its camera's GUI layer finds at the overlay game's overlay
    // centre (256, 192 of a 320 x 240 screen) and at (20, 20), where nothing lies.
    public class OverlayHitTester : MonoBehaviour
    {
        void Update()
        {
            if (Time.frameCount != 3)
                return;
            GUILayer layer = GetComponent<GUILayer>();
            foreach (Vector3 point in new Vector3[] { new Vector3(256, 192, 0), new Vector3(20, 20, 0) })
            {
                GUIElement hit = layer.HitTest(point);
                Debug.Log("HitTest at " + point.x + "," + point.y + " names " + (hit != null ? hit.name : "nothing"));
            }
        }
    }

    // Frees its configurable joint along x alone and drives it there: "Driven" by a target
    // velocity of 1.5 through the drive's damper, "Placed" to a target position of 0.5 through its
    // spring. On its 50th fixed step it says where it is along x and how fast it moves.
    public class DriveProbe : MonoBehaviour
    {
        int m_Steps;

        void FixedUpdate()
        {
            ++m_Steps;
            ConfigurableJoint joint = GetComponent<ConfigurableJoint>();
            if (m_Steps == 1)
            {
                joint.xMotion = ConfigurableJointMotion.Free;
                joint.yMotion = ConfigurableJointMotion.Locked;
                joint.zMotion = ConfigurableJointMotion.Locked;
                joint.angularXMotion = ConfigurableJointMotion.Locked;
                joint.angularYMotion = ConfigurableJointMotion.Locked;
                joint.angularZMotion = ConfigurableJointMotion.Locked;
                JointDrive drive = new JointDrive();
                drive.maximumForce = 1.0e6f;
                if (name == "Driven")
                {
                    drive.positionDamper = 1000.0f;
                    joint.xDrive = drive;
                    joint.targetVelocity = ProbeMath.V(1.5f, 0.0f, 0.0f);
                }
                else
                {
                    drive.positionSpring = 200.0f;
                    drive.positionDamper = 40.0f;
                    joint.xDrive = drive;
                    joint.targetPosition = ProbeMath.V(0.5f, 0.0f, 0.0f);
                }
            }
            if (m_Steps == 50)
                Debug.Log(name + " at x " + transform.position.x.ToString("F2") + " moving " + GetComponent<Rigidbody>().velocity.x.ToString("F2"));
        }
    }

    // Drives a 2D body and its collider through their script properties by the object's name and, at
    // frame 30, says where the body is and what the properties read back.
    public class BodyScript2D : MonoBehaviour
    {
        static Collider2D s_Ground;
        Rigidbody2D body;

        static string F(float value) { return value.ToString("F3"); }
        static Vector2 V(float x, float y) { Vector2 v; v.x = x; v.y = y; return v; }

        void Start()
        {
            body = GetComponent<Rigidbody2D>();
            if (name == "Faller")
            {
                Physics2D.gravity = V(0.0f, -5.0f);
                Debug.Log("BodyScript2D Faller gravity " + F(Physics2D.gravity.y) + " sleep " + F(Physics2D.timeToSleep));
            }
            else if (name == "Pusher")
            {
                body.gravityScale = 0.0f;
                body.velocity = V(2.0f, 0.0f);
                body.mass = 2.5f;
                body.freezeRotation = true;
                body.angularVelocity = 90.0f; // held: the rotation is frozen
                Debug.Log("BodyScript2D Pusher constraints " + body.constraints + " fixedAngle " + body.fixedAngle + " mass " +
                          F(body.mass) + " inertia " + F(body.inertia) + " angular " + F(body.angularVelocity));
            }
            else if (name == "Ground")
            {
                BoxCollider2D box = GetComponent<BoxCollider2D>();
                box.size = V(40.0f, 1.0f);
                s_Ground = box;
                Debug.Log("BodyScript2D Ground type " + body.bodyType + " width " + F(box.bounds.m_Extents.x * 2.0f) + " shapes " +
                          box.shapeCount + " trigger " + box.isTrigger);
            }
            else if (name == "Rester")
            {
                PhysicsMaterial2D bouncy = new PhysicsMaterial2D("Bouncy");
                bouncy.bounciness = 0.25f;
                Collider2D own = GetComponent<Collider2D>();
                own.sharedMaterial = bouncy;
                Debug.Log("BodyScript2D Rester material " + own.sharedMaterial.name + " bounciness " + F(own.bounciness) +
                          " friction " + F(own.friction));
            }
        }

        void FixedUpdate()
        {
            if (name == "Lifter")
                {
                Vector2 p = body.position;
                body.MovePosition(V(p.x, p.y + Time.fixedDeltaTime));
            }
        }

        void Update()
        {
            if (Time.frameCount != 30)
                return;
            string extra = "";
            if (name == "Rester")
            {
                Collider2D ground = s_Ground;
                Collider2D own = GetComponent<Collider2D>();
                extra = " touching " + body.IsTouching(ground) + " " + own.IsTouching(ground) + " " + Physics2D.IsTouching(own, ground) +
                        " layers " + own.IsTouchingLayers() + " attached " + (own.attachedRigidbody == body);
            }
            else if (name == "Lifter")
                extra = " relative " + F(body.GetRelativePoint(V(1.0f, 0.0f)).x) + " type " + body.bodyType;
            Debug.Log("BodyScript2D " + name + " x " + F(body.position.x) + " y " + F(body.position.y) + " vx " + F(body.velocity.x) +
                      " vy " + F(body.velocity.y) + extra);
        }
    }
}

namespace PlayerScripts
{
    // Crosses the steering game's floor (two rooms, x 0-8 and 22-30, joined by a corridor x 8-22,
    // z 5-9) to the point mirrored through its middle, (30 - x, 14 - z), so that agents from both rooms
    // meet in the corridor. Says when it arrives within its stopping distance, when it stands outside
    // the corridor between the rooms, and when it comes nearer than 0.4 (the radius the steering game's
    // agents are given, half the distance two of them keep) to another steerer; in frame 900, where it
    // stands, how near it ever came to another and in how many frames it was in touch with one
    // (nearer than 0.81).
    public class NavSteerer : MonoBehaviour
    {
        static System.Collections.Generic.List<NavSteerer> s_Steerers = new System.Collections.Generic.List<NavSteerer>();
        NavMeshAgent m_Agent;
        Vector3 m_Target;
        int m_Frames;
        bool m_Arrived;
        bool m_Outside;
        bool m_Overlapped;
        float m_Closest = 1000.0f;
        int m_TouchingFrames;

        void Start()
        {
            m_Agent = GetComponent<NavMeshAgent>();
            Vector3 p = transform.position;
            m_Target = new Vector3(30.0f - p.x, p.y, 14.0f - p.z);
            // All ten set off together: every search fits in the first frame's budget.
            if (s_Steerers.Count == 0)
            {
                int before = NavMesh.pathfindingIterationsPerFrame;
                NavMesh.pathfindingIterationsPerFrame = 5000;
                Debug.Log("Path budget " + NavMesh.pathfindingIterationsPerFrame + " was " + before);
            }
            s_Steerers.Add(this);
            Debug.Log(name + " accepted " + m_Agent.SetDestination(m_Target));
        }

        void Update()
        {
            ++m_Frames;
            Vector3 p = transform.position;
            float dx = p.x - m_Target.x, dz = p.z - m_Target.z;
            float distance = (float)System.Math.Sqrt(dx * dx + dz * dz);
            if (!m_Arrived && distance <= m_Agent.stoppingDistance + 0.05f)
            {
                m_Arrived = true;
                Debug.Log(name + " arrived at frame " + m_Frames + " distance " + distance.ToString("F3"));
            }
            bool outside = p.x > 8.01f && p.x < 21.99f && (p.z < 4.99f || p.z > 9.01f);
            if (outside && !m_Outside)
                Debug.Log(name + " left the corridor at " + p.x.ToString("F2") + " " + p.z.ToString("F2"));
            m_Outside = outside;
            bool touching = false;
            foreach (NavSteerer other in s_Steerers)
            {
                if (other == this)
                    continue;
                Vector3 q = other.transform.position;
                float ox = p.x - q.x, oz = p.z - q.z;
                m_Closest = System.Math.Min(m_Closest, (float)System.Math.Sqrt(ox * ox + oz * oz));
                touching |= ox * ox + oz * oz < 0.81f * 0.81f;
                if (!m_Overlapped && ox * ox + oz * oz < 0.4f * 0.4f)
                {
                    m_Overlapped = true;
                    Debug.Log(name + " overlapped " + other.name + " at frame " + m_Frames);
                }
            }
            if (touching)
                ++m_TouchingFrames;
            if (m_Frames == 900)
                Debug.Log(name + " frame 900 at " + p.x.ToString("F2") + " " + p.z.ToString("F2") + " closest " + m_Closest.ToString("F2") + " touching " + m_TouchingFrames + " frames");
        }
    }
    // An audio filter on the speaker: the right side silenced, the left kept; says once in its
    // first frame that it was called on a thread of its own with the block's shape.
    public class RightSilencer : MonoBehaviour
    {
        volatile int m_Length;
        volatile int m_Channels;
        volatile bool m_OnMainThread = true;
        int m_MainThread;
        bool m_Told;

        void Awake() { m_MainThread = System.Threading.Thread.CurrentThread.ManagedThreadId; }

        void OnAudioFilterRead(float[] data, int channels)
        {
            for (int i = 1; i < data.Length; i += channels)
                data[i] = 0;
            m_Length = data.Length;
            m_Channels = channels;
            m_OnMainThread = System.Threading.Thread.CurrentThread.ManagedThreadId == m_MainThread;
        }

        void Update()
        {
            if (m_Told || m_Length == 0)
                return;
            m_Told = true;
            Debug.Log("RightSilencer block " + m_Length + " channels " + m_Channels + " main thread " + m_OnMainThread);
        }
    }
    // On the speaker: lets go of its clip and plays again, so that its source's voice is this
    // filter, which writes a 500 Hz tone of amplitude 0.25 on both sides over the silence it is
    // given. Says once whether the source plays without a clip.
    public class ClipLessTone : MonoBehaviour
    {
        volatile int m_Rate;
        double m_Phase;
        int m_Frames;

        void Start()
        {
            m_Rate = AudioSettings.outputSampleRate;
            AudioSource source = GetComponent<AudioSource>();
            source.Stop();
            source.clip = null;
            source.Play();
        }

        void OnAudioFilterRead(float[] data, int channels)
        {
            int rate = m_Rate;
            if (rate <= 0)
                return;
            for (int i = 0; i + channels <= data.Length; i += channels)
            {
                float value = 0.25f * (float)System.Math.Sin(m_Phase);
                m_Phase += 2.0 * System.Math.PI * 500.0 / rate;
                for (int c = 0; c < channels; ++c)
                    data[i + c] = value;
            }
        }

        void Update()
        {
            if (++m_Frames != 5)
                return;
            AudioSource source = GetComponent<AudioSource>();
            Debug.Log("ClipLessTone playing " + source.isPlaying + " clip null " + (source.clip == null));
        }
    }
}

namespace PlayerScripts
{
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

    // Casts a ray straight down from its object at step 120 and names the mesh triangle it meets:
    // the collider, the triangle of the mesh, its barycentric coordinates and the distance.
    public class MeshRayProbe : MonoBehaviour
    {
        int m_Steps;

        void FixedUpdate()
        {
            if (++m_Steps != 120)
                return;
            Vector3 down;
            down.x = 0.0f;
            down.y = -1.0f;
            down.z = 0.0f;
            RaycastHit hit;
            if (!Physics.Raycast(transform.position, down, out hit))
            {
                Debug.Log("MeshRayProbe nothing");
                return;
            }
            Debug.Log("MeshRayProbe " + hit.collider.name + " triangle " + hit.triangleIndex + " barycentric " +
                      hit.barycentricCoordinate.x.ToString("F2") + " " + hit.barycentricCoordinate.y.ToString("F2") +
                      " at " + hit.distance.ToString("F3"));
        }
    }
}

namespace PlayerScripts
{
    // Walks its character controller 40 frames towards +x (into a wall), then 60 towards -x (up a
    // step), 0.1 a frame and pressed down; says where it stood at both ends and what it touched first.
    public class ControllerWalker : MonoBehaviour
    {
        int m_Frames;
        System.Collections.Generic.List<string> m_Touched = new System.Collections.Generic.List<string>();

        void Update()
        {
            ++m_Frames;
            CharacterController controller = GetComponent<CharacterController>();
            Vector3 move;
            move.x = m_Frames <= 40 ? 0.1f : -0.1f;
            move.y = -0.1f;
            move.z = 0.0f;
            if (m_Frames > 100)
                return;
            CollisionFlags flags = controller.Move(move);
            if (m_Frames == 40 || m_Frames == 100)
                Debug.Log("ControllerWalker frame " + m_Frames + " x " + transform.position.x.ToString("F2") + " y " +
                          transform.position.y.ToString("F2") + " flags " + (int)flags + " grounded " + controller.isGrounded);
        }

        void OnControllerColliderHit(ControllerColliderHit hit)
        {
            if (m_Touched.Contains(hit.collider.name))
                return;
            m_Touched.Add(hit.collider.name);
            Debug.Log("ControllerWalker touched " + hit.collider.name + " normal " + hit.normal.x.ToString("F1") + " " +
                      hit.normal.y.ToString("F1") + " by " + hit.controller.name);
        }
    }
}

namespace PlayerScripts
{
    // Reads and sets its mesh collider's properties and says what it read back.
    public class MeshColliderReader : MonoBehaviour
    {
        void Start()
        {
            MeshCollider c = GetComponent<MeshCollider>();
            Debug.Log("MeshColliderReader " + c.sharedMesh.name + " convex " + c.convex + " inflate " + c.inflateMesh +
                      " skin " + c.skinWidth.ToString("F3"));
            c.inflateMesh = true;
            c.skinWidth = -1.0f;
            Debug.Log("MeshColliderReader now inflate " + c.inflateMesh + " skin " + (c.skinWidth > 0.0f));
            Mesh mesh = c.sharedMesh;
            c.sharedMesh = null;
            Debug.Log("MeshColliderReader cleared " + (c.sharedMesh == null));
            c.sharedMesh = mesh;
            Debug.Log("MeshColliderReader back " + c.sharedMesh.name);
        }
    }
}

namespace PlayerScripts
{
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

    // Stands 1, 2, 4 and 8 units ahead of the listener for 50 frames each, then recedes at 34 units a
    // second of game time (0.68 a frame of 0.02 s) for 60 frames, its clip looping; then quits.
    public class RecedingSpeaker : MonoBehaviour
    {
        int m_Frames;

        void Start()
        {
            GetComponent<AudioSource>().loop = true;
        }

        void Update()
        {
            int stage = m_Frames / 50;
            float z = stage < 4 ? (float)(1 << stage) : 8 + 0.68f * (m_Frames - 199);
            transform.position = new Vector3(0, 0, z);
            if (m_Frames % 50 == 0)
                Debug.Log("RecedingSpeaker at " + z.ToString("F2"));
            if (++m_Frames == 260)
                Application.Quit();
        }
    }
}

namespace PlayerScripts
{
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
    // Sets the velocity over lifetime of the particle system on its object from its script view (a
    // constant of 1, then its multiplier 2: 2 a second along x), logs what the view reads back, and
    // logs what a view it made itself says when written.
    public class ParticleModuleWriter : MonoBehaviour
    {
        void Awake()
        {
            ParticleSystem system = GetComponent<ParticleSystem>();
            ParticleSystem.VelocityOverLifetimeModule velocity = system.velocityOverLifetime;
            velocity.enabled = true;
            velocity.x = new ParticleSystem.MinMaxCurve(1.0f);
            velocity.xMultiplier = 2.0f;
            ParticleSystem.MinMaxCurve x = system.velocityOverLifetime.x;
            Debug.Log("ParticleModuleWriter x " + x.mode + " " + x.constant.ToString("F1") + " enabled " +
                      system.velocityOverLifetime.enabled);
            ParticleSystem.VelocityOverLifetimeModule own = new ParticleSystem.VelocityOverLifetimeModule();
            try
            {
                own.enabled = true;
            }
            catch (System.NullReferenceException e)
            {
                Debug.Log("ParticleModuleWriter own view: " + e.Message + "; reads " + own.enabled);
            }
        }
    }
}

namespace PlayerScripts
{
    // Makes a terrain of its own: a 33 x 33 height map sloping up along x, one tree, then reads and
    // writes heights and the tree through the terrain calls and logs what it saw.
    public class TerrainScriptProbe : MonoBehaviour
    {
        static int Milli(float value) { return (int)System.Math.Round(value * 1000.0); }

        void Start()
        {
            TerrainData data = new TerrainData();
            data.heightmapResolution = 33;
            data.size = new Vector3(100.0f, 20.0f, 100.0f);
            Debug.Log("TerrainScriptProbe resolution " + data.heightmapWidth + " x " + data.heightmapHeight +
                      " size " + Milli(data.size.x) + " " + Milli(data.size.y) + " " + Milli(data.size.z));
            float[,] slope = new float[33, 33];
            for (int y = 0; y < 33; ++y)
                for (int x = 0; x < 33; ++x)
                    slope[y, x] = x / 64.0f;
            data.SetHeights(0, 0, slope);
            float[,] read = data.GetHeights(8, 4, 3, 2);
            Debug.Log("TerrainScriptProbe heights " + read.GetLength(0) + " x " + read.GetLength(1) + " " +
                      Milli(read[0, 0]) + " " + Milli(read[1, 2]) + " sample " + Milli(data.GetHeight(32, 5)) +
                      " between " + Milli(data.GetInterpolatedHeight(0.5f, 0.5f)));
            try
            {
                data.GetHeights(0, 0, 34, 33);
                Debug.Log("TerrainScriptProbe no out-of-bounds error");
            }
            catch (System.ArgumentException e)
            {
                Debug.Log("TerrainScriptProbe out of bounds: " + e.Message);
            }

            GameObject go = Terrain.CreateTerrainGameObject(data);
            Terrain terrain = go.GetComponent<Terrain>();
            Debug.Log("TerrainScriptProbe terrain " + (terrain.terrainData == data) + " active " + Terrain.activeTerrains.Length +
                      " ground " + Milli(terrain.SampleHeight(new Vector3(50.0f, 0.0f, 10.0f))) +
                      " lightmap " + terrain.lightmapIndex);

            terrain.treeLODBiasMultiplier = 0.5f;
            float bias = terrain.treeLODBiasMultiplier;
            terrain.treeLODBiasMultiplier = -2f;
            terrain.legacySpecular = new Color { r = 1.2f, g = -0.1f, b = 0.5f, a = 1f };
            terrain.lightmapIndex = 3;
            Debug.Log("TerrainScriptProbe bias " + Milli(bias) + " then " + Milli(terrain.treeLODBiasMultiplier) + " specular " +
                      (int)System.Math.Round(terrain.legacySpecular.r * 255f) + " " + (int)System.Math.Round(terrain.legacySpecular.g * 255f) + " " +
                      (int)System.Math.Round(terrain.legacySpecular.b * 255f) + " lightmap " + terrain.lightmapIndex);
            var probes = new System.Collections.Generic.List<TavloEngine.Rendering.ReflectionProbeBlendInfo>();
            terrain.GetClosestReflectionProbes(probes);
            Debug.Log("TerrainScriptProbe probes " + probes.Count);
            MaterialPropertyBlock given = new MaterialPropertyBlock();
            given.SetFloat(Shader.PropertyToID("_Wetness"), 0.25f);
            terrain.SetSplatMaterialPropertyBlock(given);
            MaterialPropertyBlock back = new MaterialPropertyBlock();
            terrain.GetSplatMaterialPropertyBlock(back);
            terrain.SetSplatMaterialPropertyBlock(null);
            MaterialPropertyBlock cleared = new MaterialPropertyBlock();
            cleared.SetFloat(Shader.PropertyToID("_Other"), 1f);
            terrain.GetSplatMaterialPropertyBlock(cleared);
            Debug.Log("TerrainScriptProbe splat block " + Milli(back.GetFloat(Shader.PropertyToID("_Wetness"))) + " cleared " + cleared.isEmpty);
            TreePrototype prototype = new TreePrototype();
            prototype.prefab = gameObject;
            data.treePrototypes = new TreePrototype[] { prototype };
            TreeInstance tree = new TreeInstance();
            tree.position = new Vector3(0.25f, 0.9f, 0.5f);
            tree.widthScale = 1.0f;
            tree.heightScale = 2.0f;
            tree.color = new Color32 { r = 10, g = 20, b = 30, a = 255 };
            terrain.AddTreeInstance(tree);
            TreeInstance placed = data.GetTreeInstance(0);
            Debug.Log("TerrainScriptProbe trees " + data.treeInstanceCount + " prototypes " + data.treePrototypes.Length +
                      " placed y " + Milli(placed.position.y) + " height " + Milli(placed.heightScale));

            placed.color = new Color32 { r = 200, g = 20, b = 30, a = 255 };
            data.SetTreeInstance(0, placed);
            TreeInstance moved = placed;
            moved.position.y += 0.01f;
            try
            {
                data.SetTreeInstance(0, moved);
            }
            catch (System.ArgumentException e)
            {
                Debug.Log("TerrainScriptProbe refused: " + e.Message);
            }
            try
            {
                data.GetTreeInstance(1);
            }
            catch (System.IndexOutOfRangeException e)
            {
                Debug.Log("TerrainScriptProbe index: " + e.Message);
            }

            float[,] raised = new float[33, 33];
            for (int y = 0; y < 33; ++y)
                for (int x = 0; x < 33; ++x)
                    raised[y, x] = 0.75f;
            data.SetHeightsDelayLOD(0, 0, raised);
            float delayed = data.GetTreeInstance(0).position.y;
            data.SetHeights(0, 0, raised);
            TreeInstance after = data.treeInstances[0];
            Debug.Log("TerrainScriptProbe raised " + Milli(data.GetHeight(3, 3)) + " tree delayed " + Milli(delayed) +
                      " then " + Milli(after.position.y) + " red " + after.color.r);

            data.wavingGrassSpeed = 0.25f;
            data.wavingGrassTint = new Color { r = 0.5f, g = 0.25f, b = 1f, a = 0.75f };
            data.SetDetailResolution(64, 16);
            DetailPrototype grass = new DetailPrototype();
            grass.minWidth = 0.5f;
            grass.renderMode = 1;
            data.detailPrototypes = new DetailPrototype[] { grass };
            int[,] counts = new int[2, 3];
            counts[1, 2] = 7;
            data.SetDetailLayer(20, 30, 0, counts);
            int[,] countsRead = data.GetDetailLayer(20, 30, 3, 2, 0);
            SplatPrototype layer = new SplatPrototype();
            layer.tileSize = new Vector2 { x = 4f, y = 8f };
            layer.smoothness = 0.5f;
            data.splatPrototypes = new SplatPrototype[] { layer };
            SplatPrototype layerRead = data.splatPrototypes[0];
            DetailPrototype grassRead = data.detailPrototypes[0];
            Debug.Log("TerrainScriptProbe details " + data.detailResolution + " per patch " + data.detailResolutionPerPatch +
                      " speed " + Milli(data.wavingGrassSpeed) + " tint " + Milli(data.wavingGrassTint.g) + " " + Milli(data.wavingGrassTint.a) +
                      " count " + countsRead[1, 2] + " " + countsRead[0, 0] + " layers " + data.GetSupportedLayers(0, 0, 64, 64).Length +
                      " grass " + Milli(grassRead.minWidth) + " " + Milli(grassRead.maxWidth) + " mode " + grassRead.renderMode +
                      " splat " + data.alphamapLayers + " " + Milli(layerRead.tileSize.y) + " " + Milli(layerRead.smoothness) +
                      " alpha " + data.GetAlphamaps(0, 0, 2, 2).GetLength(2));
            try
            {
                data.GetAlphamaps(0, -1, 2, 2);
            }
            catch (System.ArgumentException e)
            {
                Debug.Log("TerrainScriptProbe alphamaps: " + e.Message);
            }

            try
            {
                data.GetDetailLayer(0, 0, 1 << 20, 1 << 20, 0);
            }
            catch (System.ArgumentException e)
            {
                Debug.Log("TerrainScriptProbe huge layer: " + e.Message);
            }
            // A negative width with the sum still in the grid passes the checks and reads nothing.
            Debug.Log("TerrainScriptProbe negative width " + data.GetHeights(4, 0, -2, 1).Length);
            try
            {
                data.treeInstances = null;
            }
            catch (System.NullReferenceException e)
            {
                Debug.Log("TerrainScriptProbe null trees: " + e.Message);
            }
            try
            {
                data.treePrototypes = new TreePrototype[] { prototype, null };
            }
            catch (System.NullReferenceException e)
            {
                Debug.Log("TerrainScriptProbe null prototype: " + e.Message + " kept " + data.treePrototypes.Length);
            }
            data.treePrototypes = null;
            Debug.Log("TerrainScriptProbe no prototypes: trees " + data.treeInstanceCount);
            Object.DestroyImmediate(data);
            try
            {
                Debug.Log("TerrainScriptProbe destroyed width " + data.heightmapWidth);
            }
            catch (System.NullReferenceException)
            {
                Debug.Log("TerrainScriptProbe destroyed data raises");
            }
        }
    }
    // Plays the movie texture its renderer's material shows, and says what it found.
    public class MoviePlayer : MonoBehaviour
    {
        void Start()
        {
            Renderer renderer = GetComponent<Renderer>();
            MovieTexture movie = renderer.sharedMaterial.GetTexture(Shader.PropertyToID("_MainTex")) as MovieTexture;
            if (movie == null)
            {
                Debug.Log("MoviePlayer found no movie");
                return;
            }
            AudioSource source = GetComponent<AudioSource>();
            if (source != null)
            {
                AudioClip sound = movie.audioClip;
                Debug.Log("MoviePlayer plays the sound " + (sound == null ? "(none)" : sound.name) + " of " +
                          (sound == null ? 0 : sound.channels) + " channels at " + (sound == null ? 0 : sound.frequency) + " Hz");
                source.clip = sound;
                source.Play();
            }
            movie.Play();
            Debug.Log("MoviePlayer plays a movie of " + movie.width + " x " + movie.height + ", playing " +
                      movie.isPlaying + ", looping " + movie.loop + ", duration " + movie.duration);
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
}

namespace PlayerScripts
{
    // Drives the main and emission modules through their views: green start colour, start size 1.5,
    // no bursts but 20 particles a second; logs what the views read back, then the count after 1 s.
    public class ParticleMainModuleWriter : MonoBehaviour
    {
        bool m_Logged;

        void Awake()
        {
            ParticleSystem system = GetComponent<ParticleSystem>();
            ParticleSystem.MainModule main = system.main;
            Color green = new Color();
            green.g = 1.0f;
            green.a = 1.0f;
            main.startColor = new ParticleSystem.MinMaxGradient(green);
            main.startSize = 1.5f;
            ParticleSystem.EmissionModule emission = system.emission;
            emission.SetBursts(new ParticleSystem.Burst[0]);
            emission.rateOverTime = 20.0f;
            Debug.Log("ParticleMainModuleWriter size " + system.main.startSizeMultiplier.ToString("F1") + " colour " +
                      system.main.startColor.mode + " rate " + emission.rateOverTime.constant.ToString("F1") +
                      " bursts " + emission.burstCount);
        }

        void Update()
        {
            if (m_Logged || Time.time < 1.0f)
                return;
            m_Logged = true;
            Debug.Log("ParticleMainModuleWriter count " + GetComponent<ParticleSystem>().particleCount);
        }
    }

    // On the GUI text of the text components game: in Start it recolours both texts through their
    // script calls (the text mesh red, given channels out of range; the GUI text cyan, its text
    // "IUG"), reads the values back, and lays a two-line text out with a TextGenerator, reading its
    // characters and lines into lists and arrays; every result is logged on one line.
    public class TextComponentsScripter : MonoBehaviour
    {
        static string Bytes(Color c)
        {
            return (int)(c.r * 255.0f + 0.5f) + " " + (int)(c.g * 255.0f + 0.5f) + " " + (int)(c.b * 255.0f + 0.5f) +
                   " " + (int)(c.a * 255.0f + 0.5f);
        }

        void Start()
        {
            TextMesh mesh = GameObject.Find("Text Mesh").GetComponent<TextMesh>();
            GUIText gui = GetComponent<GUIText>();
            Color odd = new Color();
            odd.r = 1.5f; odd.g = -0.2f; odd.b = 0.5f; odd.a = 1.0f;
            mesh.color = odd;
            string oddBytes = Bytes(mesh.color);
            Color red = new Color();
            red.r = 1.0f; red.a = 1.0f;
            mesh.color = red;
            mesh.text = mesh.text;
            mesh.characterSize = mesh.characterSize * 1.0f;
            Debug.Log("TextMesh text " + mesh.text + " color " + oddBytes + " then " + Bytes(mesh.color) + " anchor " +
                      mesh.anchor + " alignment " + mesh.alignment + " size " + mesh.fontSize + " font " +
                      mesh.font.name + " rich " + mesh.richText);

            Color cyan = new Color();
            cyan.g = 1.0f; cyan.b = 1.0f; cyan.a = 1.0f;
            gui.color = cyan;
            gui.text = "IUG";
            Vector2 offset = new Vector2();
            offset.x = 2.0f; offset.y = -1.0f;
            gui.pixelOffset = offset;
            gui.tabSize = 8.0f;
            Material first = gui.material;
            Material second = gui.material;
            Debug.Log("GUIText text " + gui.text + " color " + Bytes(gui.color) + " offset " + gui.pixelOffset.x + " " +
                      gui.pixelOffset.y + " tab " + gui.tabSize + " material " + first.name + " kept " +
                      (first == second) + " font " + gui.font.name);

            TextGenerator generator = new TextGenerator();
            TextGenerationSettings settings = new TextGenerationSettings();
            settings.font = gui.font;
            settings.color = cyan;
            settings.fontSize = 16;
            settings.lineSpacing = 1.0f;
            settings.scaleFactor = 1.0f;
            settings.verticalOverflow = VerticalWrapMode.Overflow;
            settings.horizontalOverflow = HorizontalWrapMode.Overflow;
            settings.generationExtents.x = 200.0f;
            settings.generationExtents.y = 100.0f;
            generator.Populate("ab\ncd", settings);
            System.Collections.Generic.List<UICharInfo> characters = new System.Collections.Generic.List<UICharInfo>();
            generator.GetCharacters(characters);
            System.Collections.Generic.List<UILineInfo> lines = new System.Collections.Generic.List<UILineInfo>(8);
            generator.GetLines(lines);
            UILineInfo[] lineArray = generator.GetLinesArray();
            System.Collections.Generic.List<UIVertex> vertices = new System.Collections.Generic.List<UIVertex>();
            generator.GetVertices(vertices);
            string nullList = "none";
            try { generator.GetLines(null); }
            catch (System.ArgumentException e) { nullList = e.Message; }
            Rect extents = generator.rectExtents;
            Debug.Log("TextGenerator characters " + characters.Count + " " + generator.GetCharactersArray().Length +
                      " lines " + lines.Count + " " + lineArray.Length + " second line from " +
                      lineArray[1].startCharIdx + " below " + (lineArray[1].topY < lineArray[0].topY) + " c after a " +
                      (characters[1].cursorPos.x > characters[0].cursorPos.x) + " vertices " + vertices.Count + " " +
                      generator.vertexCount + " extents " + extents.m_Width + " " + extents.m_Height + " null list " +
                      nullList);
            generator.Dispose();
        }
    }

    // On the camera: steps it past the scene (which is then behind it) in frame 10 and back in
    // frame 30; the frame before it steps back runs at ten times the time scale, the frame after at
    // one again.
    public class CameraLooksAway : MonoBehaviour
    {
        Vector3 m_Home;

        void Start() { m_Home = transform.position; }

        void Update()
        {
            if (Time.frameCount == 10)
            {
                Vector3 past = m_Home;
                past.z = 50.0f;
                transform.position = past;
            }
            else if (Time.frameCount == 29)
                Time.timeScale = 10.0f;
            else if (Time.frameCount == 30)
            {
                transform.position = m_Home;
                Time.timeScale = 1.0f;
            }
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
    // Seeks its playing source twice in one frame, the second time near the clip's end, and says
    // on which clock of the audio output it did.
    public class DoubleSeeker : MonoBehaviour
    {
        int m_Frames;

        void Update()
        {
            if (++m_Frames != 10)
                return;
            AudioSource source = GetComponent<AudioSource>();
            source.time = 0.1f;
            source.time = 0.8f;
            Debug.Log("DoubleSeeker sought at " + AudioSettings.dspTime.ToString("R") + " playing " + source.isPlaying);
        }
    }

    // A camera texture on a machine without cameras: lists none, is named for it, plays without a
    // capture, refuses pixel reads, and raises for a destroyed texture.
    public class WebCamProbe : MonoBehaviour
    {
        int m_Frames;
        WebCamTexture m_Texture;

        void Update()
        {
            ++m_Frames;
            if (m_Frames == 1)
            {
                Debug.Log("WebCamProbe devices " + WebCamTexture.devices.Length);
                m_Texture = new WebCamTexture();
                Debug.Log("WebCamProbe named " + m_Texture.deviceName);
                m_Texture.Play();
                Debug.Log("WebCamProbe playing " + m_Texture.isPlaying + " updated " + m_Texture.didUpdateThisFrame);
                Color32[] shortArray = new Color32[m_Texture.width * m_Texture.height - 1];
                Debug.Log("WebCamProbe short array gives null " + (m_Texture.GetPixels32(shortArray) == null));
                Color32[] whole = m_Texture.GetPixels32();
                Debug.Log("WebCamProbe whole " + whole.Length + " pixel " + m_Texture.GetPixel(1, 1).a);
                m_Texture.requestedFPS = 29.97f;
                m_Texture.requestedWidth = 640;
                Debug.Log("WebCamProbe asked " + m_Texture.requestedWidth + " at " + (int)(m_Texture.requestedFPS * 100));
                m_Texture.Stop();
                m_Texture.deviceName = "";
                m_Texture.Play();
            }
            else if (m_Frames == 3)
            {
                Debug.Log("WebCamProbe later updated " + m_Texture.didUpdateThisFrame + " playing " + m_Texture.isPlaying);
                Object.DestroyImmediate(m_Texture);
            }
            else if (m_Frames == 4)
            {
                try
                {
                    m_Texture.Play();
                    Debug.Log("WebCamProbe destroyed texture played");
                }
                catch (System.NullReferenceException)
                {
                    Debug.Log("WebCamProbe destroyed texture raises");
                }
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

namespace PlayerScripts
{
    // Builds a 2D scene through the script interface as it wakes: "Ground" gets a polygon collider,
    // a slab from (-30, -2) to (30, 0) with a hole from (2, -1.5) to (4, -0.5); "Ball" (a circle of
    // radius 0.5) a material of bounciness 0.8; "Box" a frictionless material and a constant force
    // of (1, 0). Each fixed step it casts a ray down onto the ball from (ball x, 20) and reports, for
    // some steps, the box's x, the ball's y and the ray's distance; at the end the ball's first peak
    // after its bounce and what rays meet from inside the hole.
    public class Outline2DDirector : MonoBehaviour
    {
        int m_Steps;
        Rigidbody2D m_Ball;
        Rigidbody2D m_Box;
        bool m_Bounced;
        float m_PreviousVelocity;
        float m_Peak = float.NegativeInfinity;

        static Vector2 V(float x, float y) { Vector2 v; v.x = x; v.y = y; return v; }
        static string F(float value) { return value.ToString("F4"); }

        void Awake()
        {
            PolygonCollider2D ground = GameObject.Find("Ground").AddComponent<PolygonCollider2D>();
            ground.pathCount = 2;
            ground.SetPath(0, new Vector2[] { V(-30, -2), V(30, -2), V(30, 0), V(-30, 0) });
            ground.SetPath(1, new Vector2[] { V(2, -1.5f), V(4, -1.5f), V(4, -0.5f), V(2, -0.5f) });
            Debug.Log("Outline2DDirector ground paths " + ground.pathCount + " points " + ground.GetTotalPointCount() +
                      " error " + ground.errorState + " pieces " + (ground.shapeCount > 1));
            PhysicsMaterial2D bouncy = new PhysicsMaterial2D("Bouncy");
            bouncy.bounciness = 0.8f;
            GameObject ball = GameObject.Find("Ball");
            ball.GetComponent<CircleCollider2D>().sharedMaterial = bouncy;
            m_Ball = ball.GetComponent<Rigidbody2D>();
            PhysicsMaterial2D slippery = new PhysicsMaterial2D("Slippery");
            slippery.friction = 0.0f;
            GameObject box = GameObject.Find("Box");
            box.GetComponent<BoxCollider2D>().sharedMaterial = slippery;
            m_Box = box.GetComponent<Rigidbody2D>();
            m_Box.freezeRotation = true;
            box.AddComponent<ConstantForce2D>().force = V(1, 0);
        }

        void FixedUpdate()
        {
            ++m_Steps;
            float vy = m_Ball.velocity.y;
            if (!m_Bounced && m_PreviousVelocity < 0.0f && vy > 0.0f)
                m_Bounced = true;
            else if (m_Bounced && m_PreviousVelocity > 0.0f && vy <= 0.0f && m_Peak == float.NegativeInfinity)
                m_Peak = m_Ball.position.y;
            m_PreviousVelocity = vy;
            RaycastHit2D down = Physics2D.Raycast(V(m_Ball.position.x, 20.0f), V(0, -1));
            if (m_Steps % 50 == 0)
                Debug.Log("Outline2DDirector step " + m_Steps + " box x " + F(m_Box.position.x) + " ball y " +
                          F(m_Ball.position.y) + " ray " + (down ? down.collider.name : "none") + " " + F(down.distance));
            if (m_Steps == 250)
            {
                RaycastHit2D floor = Physics2D.Raycast(V(3, -1), V(0, -1), 5.0f);
                RaycastHit2D roof = Physics2D.Raycast(V(3, -1), V(0, 1), 5.0f);
                Debug.Log("Outline2DDirector peak " + F(m_Peak) + " hole floor " + F(floor.distance) + " roof " +
                          F(roof.distance) + " inside " + (Physics2D.OverlapPoint(V(3, -1)) != null));
            }
        }
    }
}

namespace PlayerScripts
{
    // Walks its character controller along +x at 2 a second with SimpleMove in every fixed update
    // for 400 of them, saying where it stands and whether it is grounded each time, and the first
    // touch of each collider.
    public class CorridorWalker : MonoBehaviour
    {
        int m_Steps;
        System.Collections.Generic.List<string> m_Touched = new System.Collections.Generic.List<string>();

        void FixedUpdate()
        {
            if (++m_Steps > 400)
                return;
            Vector3 speed;
            speed.x = 2.0f;
            speed.y = 0.0f;
            speed.z = 0.0f;
            bool grounded = GetComponent<CharacterController>().SimpleMove(speed);
            Debug.Log("CorridorWalker step " + m_Steps + " x " + transform.position.x.ToString("F3") + " y " +
                      transform.position.y.ToString("F3") + " grounded " + grounded + " " +
                      GetComponent<CharacterController>().isGrounded);
        }

        void OnControllerColliderHit(ControllerColliderHit hit)
        {
            if (m_Touched.Contains(hit.collider.name))
                return;
            m_Touched.Add(hit.collider.name);
            Debug.Log("CorridorWalker touched " + hit.collider.name + " at step " + m_Steps);
        }
    }
}
