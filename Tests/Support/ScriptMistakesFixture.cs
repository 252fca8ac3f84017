using System;
using System.Collections;
using System.Threading;
using TavloEngine;
using TavloEngine.SceneManagement;
using Object = TavloEngine.Object;

// A game whose scripts make the mistakes games make: they destroy what is running, toggle and
// re-parent inside activation, throw from every callback, recurse without end, pass null to engine
// calls, use destroyed objects and call the engine from a finalizer and another thread. The driver
// runs one case every few frames and, a few frames later, checks what a player must leave (a
// destroyed object is gone); every line it writes starts with "Mistakes: ". At the end it says
// "Mistakes: done" and quits (a scene load in OnApplicationQuit included).
namespace ScriptMistakes
{
    public static class Say
    {
        public static void Line(string text) { Debug.Log("Mistakes: " + text); }
    }

    // What a Destroyer destroys, and from which callback.
    public enum Target { Self, Parent, Component }

    // Calls At with the name of each callback the engine makes, and of a coroutine and an invoked
    // method started from Start when they are the callback asked for.
    public abstract class CallbackSite : MonoBehaviour
    {
        protected string m_Callback;

        protected abstract void Configure();
        protected abstract void At(string callback);

        protected void Awake() { Configure(); At("Awake"); }
        protected void OnEnable() { At("OnEnable"); }
        protected void Start()
        {
            if (m_Callback == "Coroutine")
                StartCoroutine(Routine());
            if (m_Callback == "Invoke")
                Invoke("Invoked", 0.0f);
            At("Start");
        }
        protected void Update() { At("Update"); }
        protected void LateUpdate() { At("LateUpdate"); }
        protected void FixedUpdate() { At("FixedUpdate"); }
        protected void OnDisable() { At("OnDisable"); }
        protected void OnDestroy() { At("OnDestroy"); }
        protected void OnGUI() { At("OnGUI"); }
        protected void OnRenderObject() { At("OnRenderObject"); }
        protected void OnBecameVisible() { At("OnBecameVisible"); }
        protected void OnTriggerEnter(Collider other) { At("OnTriggerEnter"); }
        protected void OnCollisionEnter(Collision collision) { At("OnCollisionEnter"); }
        protected void OnTriggerEnter2D(Collider2D other) { At("OnTriggerEnter2D"); }
        protected void OnCollisionEnter2D(Collision2D collision) { At("OnCollisionEnter2D"); }
        protected void OnApplicationQuit() { At("OnApplicationQuit"); }
        protected void Invoked() { At("Invoke"); }
        IEnumerator Routine()
        {
            yield return null;
            At("Coroutine");
            yield return null;
            Say.Line("coroutine of " + name + " went on after its object was destroyed");
        }
    }

    public class Destroyer : CallbackSite
    {
        public static string NextCallback;
        public static Target NextTarget;
        public static bool NextImmediate;
        Target m_Target;
        bool m_Immediate;
        bool m_Done;

        protected override void Configure()
        {
            m_Callback = NextCallback;
            m_Target = NextTarget;
            m_Immediate = NextImmediate;
        }

        protected override void At(string callback)
        {
            if (callback != m_Callback || m_Done)
                return;
            m_Done = true;
            string mine = name;
            Object target = m_Target == Target.Self ? (Object)gameObject
                          : m_Target == Target.Parent ? (Object)transform.parent.gameObject : this;
            if (m_Immediate)
                DestroyImmediate(target);
            else
                Destroy(target);
            Say.Line("destroyer " + mine + " went on after its call");
        }
    }

    // Throws from the callback it is told of; from Update in three frames, then no more.
    public class Thrower : CallbackSite
    {
        public static string NextCallback;
        int m_Updates;

        protected override void Configure() { m_Callback = NextCallback; }

        protected override void At(string callback)
        {
            if (callback != m_Callback)
                return;
            if (callback != "Update" || ++m_Updates == 3)
                m_Callback = "";
            throw new InvalidOperationException("thrower " + name + " threw in " + callback);
        }
    }

    // Toggles and re-parents inside its own activation.
    public class Toggler : MonoBehaviour
    {
        public static string NextMode;
        public static GameObject Sibling;
        string m_Mode;
        int m_Calls;
        void Awake() { m_Mode = NextMode; }
        void OnEnable()
        {
            if (++m_Calls > 20) { Say.Line("toggler " + name + " called back without end"); return; }
            if (m_Mode == "DeactivateInOnEnable") gameObject.SetActive(false);
            if (m_Mode == "DeactivateParentInOnEnable") transform.parent.gameObject.SetActive(false);
            if (m_Mode == "UnparentInOnEnable") transform.SetParent(null);
            if (m_Mode == "DestroyParentInOnEnable") DestroyImmediate(transform.parent.gameObject);
        }
        void OnDisable()
        {
            if (++m_Calls > 20) { Say.Line("toggler " + name + " called back without end"); return; }
            if (m_Mode == "ActivateInOnDisable") gameObject.SetActive(true);
            if (m_Mode == "ActivateParentInOnDisable") transform.parent.gameObject.SetActive(true);
            if (m_Mode == "UnparentInOnDisable") transform.SetParent(null);
            if (m_Mode == "ReparentUnderSiblingInOnDisable") transform.SetParent(Sibling.transform);
            if (m_Mode == "DestroyParentInOnDisable") DestroyImmediate(transform.parent.gameObject);
        }
    }

    [RequireComponent(typeof(Rigidbody))]
    public class NeedsBody : MonoBehaviour
    {
    }

    // Adds, clones or loads inside its own OnDestroy or OnDisable.
    public class Leaver : MonoBehaviour
    {
        public static string NextMode;
        static readonly Hashtable s_Loaded = new Hashtable();
        string m_Mode;
        void Awake() { m_Mode = NextMode; }
        void OnDestroy()
        {
            if (m_Mode == "AddRequiringComponentInOnDestroy")
                Say.Line("added in OnDestroy: " + (bool)gameObject.AddComponent<NeedsBody>());
            if (m_Mode == "InstantiateSelfInOnDestroy")
            {
                Object copy = Instantiate(gameObject);
                Say.Line("instantiated in OnDestroy: " + (bool)copy);
                if (copy)
                    copy.name = "Copy of the destroyed";
            }
            if (m_Mode == "LoadAdditiveInOnDestroy" || m_Mode == "LoadSingleInOnDestroy")
                Load(m_Mode == "LoadAdditiveInOnDestroy" ? 1 : 0);
        }
        void OnDisable()
        {
            if (m_Mode == "LoadAdditiveInOnDisable")
                Load(1);
        }
        void OnApplicationQuit()
        {
            if (m_Mode == "LoadInOnApplicationQuit")
                Load(0);
        }
        void Load(int mode)
        {
            if (s_Loaded.ContainsKey(m_Mode))
                return;
            s_Loaded[m_Mode] = true;
            AsyncOperation load = SceneManager.LoadSceneAsync(SceneManager.GetActiveScene().name, mode);
            Say.Line(m_Mode + " started a load: " + (load != null));
        }
    }

    // Timing mistakes: a repeat at rate 0, delays that are not numbers or negative, and a message that
    // sends itself again through the engine until the stack runs out.
    public class Repeater : MonoBehaviour
    {
        public static int Calls;
        int m_Depth;
        void Repeated() { ++Calls; }
        void Echo() { ++m_Depth; gameObject.SendMessage("Echo"); }
        public string EchoWithoutEnd()
        {
            try
            {
                Echo();
                return "none (deep enough: " + (m_Depth > 1000) + ")";
            }
            catch (Exception e)
            {
                return e.GetType().Name + " (deep enough: " + (m_Depth > 1000) + ")";
            }
        }
        public IEnumerator WaitNaN()
        {
            yield return new WaitForSeconds(float.NaN);
            Say.Line("waited for NaN seconds");
            yield return new WaitForSeconds(-1.0f);
            Say.Line("waited for -1 seconds");
        }
    }

    // Clones its own object in Awake, so the clone's Awake clones again: a recursion through the engine.
    public class SelfCloner : MonoBehaviour
    {
        public static int Made;
        void Awake()
        {
            ++Made;
            Instantiate(gameObject);
        }
    }

    public class Finalized
    {
        public static int Done;
        ~Finalized()
        {
            try
            {
                GameObject made = new GameObject("Made by a finalizer");
                Debug.Log("Mistakes: finalizer made " + made.name);
            }
            catch (Exception e)
            {
                Debug.Log("Mistakes: finalizer caught " + e.GetType().Name);
            }
            Interlocked.Increment(ref Done);
        }
    }

    public class MistakeDriver : MonoBehaviour
    {
        static MistakeDriver s_First;
        static readonly string[] kDestroyCallbacks = {
            "Awake", "OnEnable", "Start", "Update", "LateUpdate", "FixedUpdate", "OnDisable", "OnDestroy", "OnGUI",
            "OnRenderObject", "OnBecameVisible", "Coroutine", "Invoke", "OnTriggerEnter", "OnCollisionEnter",
            "OnTriggerEnter2D", "OnCollisionEnter2D"};
        static readonly string[] kThrowCallbacks = {
            "Awake", "OnEnable", "Start", "Update", "LateUpdate", "FixedUpdate", "OnDisable", "OnDestroy", "OnGUI",
            "OnRenderObject", "OnBecameVisible", "Coroutine", "Invoke", "OnTriggerEnter", "OnCollisionEnter", "OnTriggerEnter2D",
            "OnCollisionEnter2D", "OnApplicationQuit"};
        static readonly string[] kToggleModes = {
            "DeactivateInOnEnable", "DeactivateParentInOnEnable", "UnparentInOnEnable", "DestroyParentInOnEnable",
            "ActivateInOnDisable", "ActivateParentInOnDisable", "UnparentInOnDisable", "ReparentUnderSiblingInOnDisable",
            "DestroyParentInOnDisable"};

        ArrayList m_Cases = new ArrayList();
        int m_Next;
        int m_Frame;
        int m_Place;
        MeshFilter m_Shown;
        int m_Quitting;

        delegate void Case();
        delegate string Check();
        struct Pending { public string name; public Check check; public int frame; }
        ArrayList m_Checks = new ArrayList();

        void Start()
        {
            if (s_First != null)
            {
                Say.Line("a loaded scene's driver stays idle");
                return;
            }
            s_First = this;
            DontDestroyOnLoad(gameObject);
            foreach (Object filter in FindObjectsOfType(typeof(MeshFilter)))
                if (((MeshFilter)filter).GetComponent<MeshRenderer>() && m_Shown == null)
                    m_Shown = (MeshFilter)filter;
            string only = Environment.GetEnvironmentVariable("SCRIPT_MISTAKES_ONLY");
            foreach (string callback in kDestroyCallbacks)
                foreach (Target target in new Target[] { Target.Self, Target.Parent, Target.Component })
                    foreach (bool immediate in new bool[] { false, true })
                        AddDestroy(callback, target, immediate);
            foreach (string callback in kThrowCallbacks)
                AddThrow(callback);
            foreach (string mode in kToggleModes)
                AddToggle(mode);
            foreach (string mode in new string[] { "AddRequiringComponentInOnDestroy", "InstantiateSelfInOnDestroy",
                                                   "LoadAdditiveInOnDestroy", "LoadAdditiveInOnDisable" })
                AddLeaver(mode);
            Add("InstantiateWhileDestroyed", InstantiateWhileDestroyed);
            Add("Timing", Timing);
            Add("InstantiateSelfInAwake", () => {
                GameObject root = Root("Self cloner");
                root.AddComponent<SelfCloner>();
                Say.Line("self cloners made " + (SelfCloner.Made > 100));
                Expect("InstantiateSelfInAwake", 3, () => {
                    foreach (Object cloner in FindObjectsOfType(typeof(SelfCloner)))
                        Destroy(((SelfCloner)cloner).gameObject);
                    return null;
                });
            });
            Add("UseAfterDestroy", UseAfterDestroy);
            Add("NullArguments", NullArguments);
            Add("StackOverflow", StackOverflow);
            Add("UncaughtNullArgument", () => { gameObject.AddComponent((Type)null); });
            Add("Finalizer", Finalizer);
            Add("OtherThread", OtherThread);
            if (only != null)
            {
                ArrayList kept = new ArrayList();
                foreach (object[] entry in m_Cases)
                    if (((string)entry[0]).Contains(only))
                        kept.Add(entry);
                m_Cases = kept;
            }
            Say.Line("cases " + m_Cases.Count);
        }

        void OnDestroy()
        {
            if (s_First == this)
                Say.Line("the driver was destroyed in frame " + m_Frame + ", parent " + (transform.parent != null));
        }

        void Add(string name, Case run) { m_Cases.Add(new object[] { name, run }); }
        void Expect(string name, int frames, Check check)
        {
            Pending pending = new Pending();
            pending.name = name;
            pending.check = check;
            pending.frame = m_Frame + frames;
            m_Checks.Add(pending);
        }

        // A root of its own far from the game's objects, where physics cases meet a wall of their own.
        GameObject Root(string name)
        {
            GameObject root = new GameObject(name);
            root.transform.position = new Vector3(20.0f * (++m_Place), 200.0f, 0.0f);
            return root;
        }

        void Wall(GameObject near, string callback)
        {
            GameObject wall = new GameObject(near.name + " wall");
            wall.transform.position = near.transform.position;
            if (callback.EndsWith("2D"))
            {
                Rigidbody2D body = wall.AddComponent<Rigidbody2D>();
                body.bodyType = RigidbodyType2D.Static;
                wall.AddComponent<BoxCollider2D>().isTrigger = callback.StartsWith("OnTrigger");
            }
            else
                wall.AddComponent<BoxCollider>().isTrigger = callback.StartsWith("OnTrigger");
            Destroy(wall, 1.0f);
        }

        // Drawn in front of the game's first drawn object, where the camera sees it.
        void Show(GameObject shown)
        {
            shown.transform.position = m_Shown.transform.position + new Vector3(0.0f, 0.0f, -0.5f);
            shown.AddComponent<MeshFilter>().sharedMesh = m_Shown.sharedMesh;
            shown.AddComponent<MeshRenderer>().sharedMaterial = m_Shown.GetComponent<MeshRenderer>().sharedMaterial;
        }

        void AddDestroy(string callback, Target target, bool immediate)
        {
            string name = "Destroy" + target + (immediate ? "Immediate" : "") + "In" + callback;
            Add(name, () => {
                GameObject parent = Root(name + " parent");
                GameObject child = new GameObject(name);
                child.transform.SetParent(parent.transform, false);
                bool physics = callback.StartsWith("OnTrigger") || callback.StartsWith("OnCollision");
                if (physics && callback.EndsWith("2D"))
                {
                    child.AddComponent<Rigidbody2D>().gravityScale = 0.0f;
                    child.AddComponent<BoxCollider2D>();
                }
                else if (physics)
                {
                    child.AddComponent<Rigidbody>().useGravity = false;
                    child.AddComponent<BoxCollider>();
                }
                if (callback == "OnBecameVisible" && m_Shown)
                    Show(child);
                if (target == Target.Component)
                    child.AddComponent<BoxCollider>(); // a component that stays when the script goes
                Destroyer.NextCallback = callback;
                Destroyer.NextTarget = target;
                Destroyer.NextImmediate = immediate;
                Destroyer destroyer = child.AddComponent<Destroyer>();
                if (physics)
                    Wall(child, callback);
                if (callback == "OnDisable" && destroyer)
                    child.SetActive(false);
                if (callback == "OnDestroy" && child)
                    Destroy(child);
                bool reached = callback != "OnBecameVisible" && callback != "OnGUI" && callback != "OnRenderObject";
                Expect(name, 10, () => {
                    // A hierarchy cannot be destroyed at once from the OnDestroy of an object in it:
                    // the call is refused, and the object whose OnDestroy it is goes as before.
                    if (callback == "OnDestroy" && target == Target.Parent && immediate)
                    {
                        string refused = !parent ? "the parent went under its child's destruction"
                                       : child ? "the child is still there" : null;
                        Destroy(parent);
                        return refused;
                    }
                    // Immediate destruction is refused in physics callbacks and while the object
                    // is being deactivated: the object stays.
                    if (immediate && (physics || callback == "OnDisable"))
                    {
                        string kept = !child || (target == Target.Parent && !parent) ? "destroyed where it is refused" : null;
                        Destroy(parent);
                        return kept;
                    }
                    bool gone = target == Target.Component ? (!child || !child.GetComponent<Destroyer>())
                              : target == Target.Parent ? !parent : !child;
                    if (target == Target.Parent && !parent && child)
                        return "its parent is gone but the child is not";
                    if (gone)
                        return null;
                    if (!reached)
                        return "not reached (" + callback + " not called here)";
                    return "the destroyed object is still there";
                });
            });
        }

        void AddThrow(string callback)
        {
            string name = "ThrowIn" + callback;
            Add(name, () => {
                GameObject root = Root(name);
                bool physics = callback.StartsWith("OnTrigger") || callback.StartsWith("OnCollision");
                if (physics && callback.EndsWith("2D"))
                {
                    root.AddComponent<Rigidbody2D>().gravityScale = 0.0f;
                    root.AddComponent<BoxCollider2D>();
                }
                else if (physics)
                {
                    root.AddComponent<Rigidbody>().useGravity = false;
                    root.AddComponent<BoxCollider>();
                }
                if (callback == "OnBecameVisible" && m_Shown)
                    Show(root);
                Thrower.NextCallback = callback;
                root.AddComponent<Thrower>();
                if (physics)
                    Wall(root, callback);
                if (callback == "OnDisable")
                    root.SetActive(false);
                if (callback == "OnDestroy")
                    Destroy(root);
                if (callback == "OnApplicationQuit")
                    DontDestroyOnLoad(root);
                Expect(name, 10, () => { return null; });
            });
        }

        void AddToggle(string mode)
        {
            Add(mode, () => {
                GameObject parent = Root(mode + " parent");
                GameObject sibling = new GameObject("Sibling");
                sibling.transform.SetParent(parent.transform, false);
                GameObject child = new GameObject(mode);
                child.transform.SetParent(parent.transform, false);
                bool enable = mode.EndsWith("OnEnable");
                if (enable)
                    parent.SetActive(false);
                Toggler.NextMode = mode;
                Toggler.Sibling = sibling;
                child.AddComponent<Toggler>();
                parent.SetActive(enable);
                Expect(mode, 4, () => {
                    if (parent)
                        parent.SetActive(true);
                    if (child)
                        child.SetActive(true);
                    Destroy(parent);
                    Destroy(sibling);
                    Destroy(child);
                    return null;
                });
            });
        }

        void AddLeaver(string mode)
        {
            Add(mode, () => {
                GameObject root = Root(mode);
                Leaver.NextMode = mode;
                root.AddComponent<Leaver>();
                if (mode.EndsWith("OnDisable"))
                    root.SetActive(false);
                Destroy(root);
                Expect(mode, 10, () => {
                    if (root)
                        return "the destroyed object is still there";
                    GameObject copy = GameObject.Find("Copy of the destroyed");
                    if (copy)
                        Destroy(copy);
                    return null;
                });
            });
        }

        void InstantiateWhileDestroyed()
        {
            GameObject root = Root("Being destroyed");
            root.AddComponent<BoxCollider>();
            Destroy(root);
            GameObject copy = (GameObject)Instantiate(root);
            Say.Line("instantiated an object being destroyed: " + (bool)copy + " " + (copy ? (bool)copy.GetComponent<BoxCollider>() : false));
            Expect("InstantiateWhileDestroyed", 4, () => {
                string result = root ? "the destroyed object is still there" : !copy ? "the copy is gone" : null;
                Destroy(copy);
                return result;
            });
        }

        void Timing()
        {
            GameObject root = Root("Repeater");
            Repeater repeater = root.AddComponent<Repeater>();
            Say.Line("repeats at rate 0: " + Fault(() => { repeater.InvokeRepeating("Repeated", 0.0f, 0.0f); }) +
                     ", NaN: " + Fault(() => { repeater.InvokeRepeating("Repeated", float.NaN, float.NaN); }) +
                     ", an invoke at minus infinity: " + Fault(() => { repeater.Invoke("Repeated", float.NegativeInfinity); }));
            repeater.StartCoroutine(repeater.WaitNaN());
            Say.Line("a message sent again without end: " + repeater.EchoWithoutEnd());
            GameObject nan = Root("Destroyed after NaN seconds");
            Destroy(nan, float.NaN);
            GameObject negative = Root("Destroyed after -1 seconds");
            Destroy(negative, -1.0f);
            GameObject never = Root("Destroyed after infinite seconds");
            Destroy(never, float.PositiveInfinity);
            Expect("Timing", 10, () => {
                string result = Repeater.Calls > 100 ? "a repeat at rate 0 ran " + Repeater.Calls + " times" : null;
                Say.Line("repeats after 10 frames " + Repeater.Calls + "; NaN delay destroyed " + !nan + ", -1 " + !negative + ", infinite " + !never);
                Destroy(root);
                Destroy(never);
                Destroy(nan);
                return result;
            });
        }

        static string Fault(Action action)
        {
            try
            {
                action();
                return "none";
            }
            catch (Exception e)
            {
                return e.GetType().Name;
            }
        }

        void UseAfterDestroy()
        {
            GameObject gone = new GameObject("Gone");
            Rigidbody body = gone.AddComponent<Rigidbody>();
            Destroyer.NextCallback = "";
            Destroyer script = gone.AddComponent<Destroyer>();
            Transform transform = gone.transform;
            DestroyImmediate(gone);
            string text = "null-checks " + !gone + " " + !body + " " + !script + " " + !transform;
            try { Say.Line("destroyed name " + gone.name); }
            catch (Exception e) { text += "; name: " + e.GetType().Name + " " + e.Message; }
            text += "; position " + Fault(() => { transform.position = Vector3.zero; });
            text += "; mass " + Fault(() => { body.mass = 2.0f; });
            text += "; enabled " + Fault(() => { script.enabled = false; });
            text += "; coroutine " + Fault(() => { script.StartCoroutine("Routine"); });
            text += "; invoke " + Fault(() => { script.Invoke("Invoked", 0.0f); });
            text += "; add " + Fault(() => { gone.AddComponent<BoxCollider>(); });
            text += "; get " + Fault(() => { gone.GetComponent<Rigidbody>(); });
            text += "; instantiate " + Fault(() => { Instantiate(gone); });
            text += "; destroy again " + Fault(() => { Destroy(gone); DestroyImmediate(gone); });
            text += "; parent " + Fault(() => { this.transform.SetParent(transform); });
            Say.Line("use after destroy: " + text);
        }

        void NullArguments()
        {
            GameObject probe = Root("Null probe");
            MeshRenderer renderer = probe.AddComponent<MeshRenderer>();
            MeshFilter filter = probe.AddComponent<MeshFilter>();
            Material material = m_Shown ? new Material(m_Shown.GetComponent<MeshRenderer>().sharedMaterial) : null;
            string text = "";
            text += "get " + Fault(() => { probe.GetComponent((Type)null); });
            text += "; add " + Fault(() => { probe.AddComponent((Type)null); });
            text += "; add int " + Fault(() => { probe.AddComponent(typeof(int)); });
            text += "; add name " + Fault(() => { probe.AddComponent((string)null); });
            text += "; material " + Fault(() => { renderer.material = null; });
            text += "; materials " + Fault(() => { renderer.sharedMaterials = null; });
            text += "; mesh " + Fault(() => { filter.mesh = null; });
            text += "; shared mesh " + Fault(() => { filter.sharedMesh = null; });
            text += "; texture " + Fault(() => { if (material != null) material.SetTexture(Shader.PropertyToID("_MainTex"), null); });
            text += "; set texture " + Fault(() => { if (material != null) material.SetTexture(Shader.PropertyToID(null), null); });
            text += "; new material " + Fault(() => { new Material((Shader)null); });
            text += "; copy material " + Fault(() => { new Material((Material)null); });
            text += "; draw mesh " + Fault(() => { Graphics.DrawMesh(null, new Matrix4x4(), null, 0, null); });
            text += "; instantiate " + Fault(() => { Instantiate(null); });
            text += "; destroy " + Fault(() => { Destroy(null); DestroyImmediate(null); });
            text += "; parent " + Fault(() => { probe.transform.SetParent(null); probe.transform.parent = null; });
            text += "; find " + Fault(() => { GameObject.Find(null); });
            text += "; message " + Fault(() => { probe.SendMessage(null); });
            text += "; invoke " + Fault(() => { Invoke(null, 0.0f); });
            text += "; coroutine " + Fault(() => { StartCoroutine((IEnumerator)null); });
            text += "; stop coroutine " + Fault(() => { StopCoroutine((Coroutine)null); });
            text += "; vertices " + Fault(() => { new Mesh().vertices = null; });
            text += "; triangles " + Fault(() => { new Mesh().triangles = null; });
            text += "; pixels " + Fault(() => { new Texture2D(2, 2).SetPixels(null); });
            text += "; image " + Fault(() => { new Texture2D(2, 2).LoadImage(null); });
            text += "; dont destroy " + Fault(() => { DontDestroyOnLoad(null); });
            Destroy(probe);
            Say.Line("null arguments: " + text);
        }

        static int Recurse(int depth) { return Recurse(depth + 1) + 1; }

        void StackOverflow()
        {
            string text = Fault(() => { Recurse(0); });
            Say.Line("recursion without end: " + text);
        }

        void Finalizer()
        {
            for (int i = 0; i < 10; ++i)
                new Finalized();
            GC.Collect();
            GC.WaitForPendingFinalizers();
            Say.Line("finalizers ran " + Finalized.Done);
        }

        void OtherThread()
        {
            string text = "";
            Transform mine = transform;
            Thread thread = new Thread(() => {
                text += "position " + Fault(() => { mine.position = new Vector3(1.0f, 2.0f, 3.0f); });
                text += "; make " + Fault(() => { new GameObject("Made by another thread"); });
                text += "; find " + Fault(() => { GameObject.Find("Mistakes"); });
                text += "; log " + Fault(() => { Debug.Log("Mistakes: logged from another thread"); });
            });
            thread.Start();
            thread.Join();
            Say.Line("another thread: " + text);
        }

        void Update()
        {
            if (s_First != this)
                return;
            ++m_Frame;
            for (int i = 0; i < m_Checks.Count; ++i)
            {
                Pending pending = (Pending)m_Checks[i];
                if (pending.frame > m_Frame)
                    continue;
                m_Checks.RemoveAt(i--);
                string fault = pending.check();
                Say.Line("case " + pending.name + (fault == null ? " passed" : " failed: " + fault));
            }
            if (m_Frame % 3 == 0 && m_Next < m_Cases.Count)
            {
                object[] entry = (object[])m_Cases[m_Next++];
                Say.Line("case " + (string)entry[0]);
                ((Case)entry[1])();
            }
            else if (m_Next == m_Cases.Count && m_Checks.Count == 0 && m_Quitting == 0)
            {
                m_Quitting = 1;
                Leaver.NextMode = "LoadInOnApplicationQuit";
                GameObject quitter = new GameObject("Quit loader");
                quitter.AddComponent<Leaver>();
                DontDestroyOnLoad(quitter);
                Leaver.NextMode = "LoadSingleInOnDestroy";
                GameObject loader = new GameObject("Single loader");
                loader.AddComponent<Leaver>();
                Destroy(loader);
            }
            else if (m_Quitting > 0 && ++m_Quitting == 30)
            {
                Say.Line("done");
                Application.Quit();
            }
        }
    }
}
