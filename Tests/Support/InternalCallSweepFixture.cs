using System;
using System.Collections.Generic;
using System.IO;
using System.Reflection;
using TavloEngine;
using Object = TavloEngine.Object;

namespace CallSweep
{
    // A script of no behaviour, for the calls of the script base classes.
    public class SweepTarget : MonoBehaviour
    {
    }

    // Calls every internal call of the engine assembly, then every public method around them, with the
    // arguments a careless script passes: null and default values, destroyed objects, arguments of
    // another kind (a Type that names no component, a Transform or a game object for an Object, empty
    // arrays) and whole numbers at -1, on a live instance and on a destroyed one. Before each call its
    // number and name go to the progress file (CALL_SWEEP_PROGRESS), flushed, so that a player that
    // dies names the call that killed it; the driver starts the player again from the call after it
    // (CALL_SWEEP_FROM; CALL_SWEEP_TO ends the sweep early, for bisecting). The last line is "done".
    public class InternalCallSweep : MonoBehaviour
    {
        // Calls that end or change the whole process or scene by design, or wait on purpose.
        static readonly string[] Excluded = new string[]
        {
            "Application::Quit",                          // ends the player
            "Application::LoadLevelAsync",                // replaces the scene
            "SceneManager::LoadSceneAsyncNameIndexInternal", // replaces the scene
            "SceneManager::UnloadSceneNameIndexInternal", // takes the scene away
            "Application::CancelQuit",                    // changes how the player ends
            "Debug::Break",                               // pauses the player
            "Object::DestroyImmediate",                   // takes the sweep's own objects away
            "Object::Destroy",                            // takes the sweep's own objects away
            "Object::DestroyObject",                      // takes the sweep's own objects away
            "Object::DontDestroyOnLoad",                  // moves the sweep's objects out of the scene
            "Resources::UnloadUnusedAssets",              // a whole-process collection
            "Resources::UnloadAsset",                     // frees assets the scene uses
            "AssetBundle::UnloadAllAssetBundles",         // a whole-process switch
            "Time::set_timeScale",                        // stops the frames the driver waits for
            "Time::set_captureFramerate",                 // changes the player's clock
            "Time::set_maximumDeltaTime",                 // changes the player's clock
            "Application::set_targetFrameRate",           // paces the player
            "QualitySettings::set_vSyncCount",            // paces the player
            "Screen::SetResolution",                      // changes the whole window
            "Screen::set_fullScreen",                     // changes the whole window
            "Application::OpenURL",                       // starts another program
            "Application::ExternalCall",                  // leaves the player
            "Application::ExternalEval",                  // leaves the player
            "Caching::CleanCache",                        // deletes the user's files
            "PlayerPrefs::DeleteAll",                     // deletes the user's files
            "GC::",                                       // whole-process collections
            "Application::ForceCrash",                    // ends the player on purpose
        };

        // Counts of work a script asks for, done as asked at every step: at a million or 2^31 they
        // take the frame as long as that work takes (a script's endless loop, not a fault). They take
        // the other lies.
        static readonly string[] AskedWork = new string[]
        {
            "Physics2D::set_velocityIterations", // solver iterations at every fixed step
            "Physics2D::set_positionIterations", // solver iterations at every fixed step
            "Graphics::DrawProcedural",          // vertices times instances drawn by the device
        };

        // Types whose calls take lists as plain objects: those get lists of another element type too.
        static readonly string[] ListTakers = new string[]
        {
            "TextGenerator::",  // its vertex, character and line lists
            "CanvasRenderer::", // the vertex streams' attribute and index lists
        };

        // 64 elements by count, room for none of the engine's records by size.
        static List<byte> ByteList()
        {
            List<byte> list = new List<byte>();
            for (int i = 0; i < 64; ++i)
                list.Add(0x5A);
            return list;
        }

        static StreamWriter progress;
        static List<Object> made = new List<Object>();
        static GameObject host;
        public static int calls;
        public static int exceptions;
        public static int unreached; // instance calls of a type the sweep cannot make
        static List<string> unreachedTypes = new List<string>();

        static bool Listed(string[] list, string name)
        {
            foreach (string entry in list)
                if (entry.Length > 0 && (name == entry || (entry.EndsWith("::") && name.StartsWith(entry)) ||
                                         name.StartsWith(entry + "(")))
                    return true;
            return false;
        }

        static string NameOf(MethodInfo method)
        {
            string name = method.DeclaringType.Name + "::" + method.Name + "(";
            ParameterInfo[] parameters = method.GetParameters();
            for (int i = 0; i < parameters.Length; ++i)
                name += (i > 0 ? "," : "") + parameters[i].ParameterType.Name;
            return name + ")";
        }

        static string KeyOf(MethodInfo method)
        {
            return method.DeclaringType.Name + "::" + method.Name;
        }

        // The engine assembly's internal calls, then the public methods around them, each list in an
        // order that is the same in every run.
        static List<MethodInfo> InternalCalls()
        {
            List<MethodInfo> calls = Methods(true);
            calls.AddRange(Methods(false));
            return calls;
        }

        static List<MethodInfo> Methods(bool internalCalls)
        {
            List<MethodInfo> found = new List<MethodInfo>();
            const BindingFlags all = BindingFlags.Public | BindingFlags.NonPublic | BindingFlags.Static |
                                     BindingFlags.Instance | BindingFlags.DeclaredOnly;
            foreach (Type type in typeof(Object).Assembly.GetTypes())
            {
                if (type.ContainsGenericParameters)
                    continue;
                foreach (MethodInfo method in type.GetMethods(all))
                {
                    bool internalCall = (method.GetMethodImplementationFlags() & MethodImplAttributes.InternalCall) != 0;
                    if (internalCall == internalCalls && (internalCall || method.IsPublic && type.IsPublic) &&
                        !method.ContainsGenericParameters && !method.IsAbstract)
                        found.Add(method);
                }
            }
            found.Sort(delegate(MethodInfo a, MethodInfo b)
            {
                int byType = string.CompareOrdinal(a.DeclaringType.FullName, b.DeclaringType.FullName);
                return byType != 0 ? byType : string.CompareOrdinal(NameOf(a), NameOf(b));
            });
            return found;
        }

        // A small valid-looking argument for a constructor: sizes of 4, a name, defaults otherwise.
        static object Plain(Type type, int plan)
        {
            if (type.IsEnum)
            {
                Array values = Enum.GetValues(type);
                return values.Length > 0 ? values.GetValue(plan % values.Length) : DefaultOf(type);
            }
            if (type == typeof(int) || type == typeof(uint) || type == typeof(long) || type == typeof(short))
                return Convert.ChangeType(4, type);
            if (type == typeof(float))
                return 1.0f;
            if (type == typeof(string))
                return "sweep";
            return DefaultOf(type);
        }

        // A new instance through the public constructor that takes a plain argument list, or null.
        static object Construct(Type type)
        {
            ConstructorInfo[] constructors = type.GetConstructors();
            Array.Sort(constructors, delegate(ConstructorInfo a, ConstructorInfo b)
            {
                int byCount = a.GetParameters().Length - b.GetParameters().Length;
                return byCount != 0 ? byCount : string.CompareOrdinal(a.ToString(), b.ToString());
            });
            foreach (ConstructorInfo constructor in constructors)
            for (int plan = 0; plan < 6; ++plan)
            {
                ParameterInfo[] parameters = constructor.GetParameters();
                object[] arguments = new object[parameters.Length];
                for (int i = 0; i < parameters.Length; ++i)
                    arguments[i] = Plain(parameters[i].ParameterType, plan);
                try
                {
                    object made = constructor.Invoke(arguments);
                    if (made is Object)
                        Keep((Object)made);
                    return made;
                }
                catch (Exception)
                {
                }
            }
            return null;
        }

        // A live instance for an instance call: a new one, else one of the scene's or the player's own.
        static object Live(Type type)
        {
            object made = Make(type);
            if (made != null || !typeof(Object).IsAssignableFrom(type))
                return made;
            foreach (Object found in Resources.FindObjectsOfTypeAll(type))
                if (found != null && found != host && found.GetType() == type)
                    return found;
            return null;
        }

        // A new instance of the first type derived from an abstract engine type that the sweep can make.
        static object MakeDerived(Type type)
        {
            List<Type> derived = new List<Type>();
            foreach (Assembly assembly in new Assembly[] { typeof(Object).Assembly, typeof(SweepTarget).Assembly })
                foreach (Type candidate in assembly.GetTypes())
                    if (!candidate.IsAbstract && type.IsAssignableFrom(candidate) && !candidate.ContainsGenericParameters &&
                        candidate != typeof(InternalCallSweep))
                        derived.Add(candidate);
            derived.Sort(delegate(Type a, Type b) { return string.CompareOrdinal(a.FullName, b.FullName); });
            foreach (Type candidate in derived)
            {
                object made = MakeItself(candidate);
                if (made != null)
                    return made;
            }
            return null;
        }

        // A new live instance of the type, or null where a script cannot make one.
        static object Make(Type type)
        {
            object made = MakeItself(type);
            if (made == null && typeof(Object).IsAssignableFrom(type) && type != typeof(Object) &&
                type != typeof(Component) && !type.IsAssignableFrom(typeof(Transform)))
                made = MakeDerived(type);
            return made;
        }

        static System.Collections.IEnumerator OneFrame()
        {
            yield return null;
        }

        // The types that only a factory call or a constructor with chosen arguments makes.
        static object MakeByFactory(Type type)
        {
            if (type == typeof(Sprite))
            {
                Texture2D texture = (Texture2D)Keep(new Texture2D(4, 4));
                Rect rect = new Rect();
                rect.m_Width = 4;
                rect.m_Height = 4;
                Vector2 pivot = new Vector2();
                pivot.x = 0.5f;
                pivot.y = 0.5f;
                return Keep(Sprite.Create(texture, rect, pivot, 100.0f));
            }
            // The array textures are refused where the device has no support for them.
            if (type == typeof(Texture2DArray))
                return Keep(new Texture2DArray(4, 4, 2, TextureFormat.RGBA32, false));
            if (type == typeof(CubemapArray))
                return Keep(new CubemapArray(4, 1, TextureFormat.RGBA32, false));
            if (type == typeof(SparseTexture))
                return Keep(new SparseTexture(4, 4, TextureFormat.RGBA32, 1));
            if (type == typeof(Coroutine))
                return host != null ? host.GetComponent<InternalCallSweep>().StartCoroutine(OneFrame()) : null;
            if (type == typeof(TavloEngine.Profiling.Sampler))
            {
                // The player names no sampler, so none is handed out: one made by its own constructor.
                TavloEngine.Profiling.Sampler sampler = TavloEngine.Profiling.Sampler.Get("sweep");
                return sampler != null ? sampler : Activator.CreateInstance(type, true);
            }
            if (type == typeof(Avatar))
                return Keep(AvatarBuilder.BuildGenericAvatar((GameObject)Keep(new GameObject("sweep avatar")), ""));
            if (type == typeof(TavloEngine.Networking.DownloadHandler))
                return new TavloEngine.Networking.DownloadHandlerBuffer();
            if (type == typeof(TavloEngine.Networking.UploadHandler))
                return new TavloEngine.Networking.UploadHandlerRaw(new byte[4]);
            if (type == typeof(CanvasLabel))
            {
                GameObject owner = (GameObject)Keep(new GameObject("sweep label"));
                return new CanvasLabel(owner.AddComponent<CanvasRenderer>(), (Font)Keep(new Font()), 12);
            }
            if (type == typeof(Ping))
                return new Ping("127.0.0.1");
            // Laid out already, so that its list calls have vertices, characters and lines to write.
            if (type == typeof(TextGenerator))
            {
                TextGenerator generator = new TextGenerator();
                TextGenerationSettings settings = new TextGenerationSettings();
                settings.font = (Font)Keep(Font.CreateDynamicFontFromOSFont("DejaVu Sans", 16));
                settings.fontSize = 16;
                settings.scaleFactor = 1.0f;
                settings.lineSpacing = 1.0f;
                settings.generationExtents.x = 200.0f;
                settings.generationExtents.y = 100.0f;
                settings.color.r = settings.color.g = settings.color.b = settings.color.a = 1.0f;
                generator.Populate("sweep\ntext", settings);
                return generator;
            }
            return null;
        }

        static object MakeItself(Type type)
        {
            try
            {
                object byFactory = MakeByFactory(type);
                if (byFactory != null)
                    return byFactory;
                if (type == typeof(GameObject))
                    return Keep(new GameObject("sweep"));
                if (typeof(Component).IsAssignableFrom(type))
                {
                    if (type.IsAbstract || type == typeof(Component) || type == typeof(Transform))
                        return type.IsAssignableFrom(typeof(Transform)) ? ((GameObject)Keep(new GameObject("sweep"))).transform : null;
                    GameObject owner = new GameObject("sweep " + type.Name);
                    Keep(owner);
                    Component added = owner.AddComponent(type);
                    if (added == null)
                    {
                        // The audio filters sit on a source.
                        owner.AddComponent(typeof(AudioSource));
                        added = owner.AddComponent(type);
                    }
                    return added != null ? added : null;
                }
                if (typeof(ScriptableObject).IsAssignableFrom(type))
                    return type.IsAbstract ? null : Keep(ScriptableObject.CreateInstance(type));
                if (type.IsAbstract || type.IsInterface)
                    return null;
                if (type.IsValueType)
                    return Activator.CreateInstance(type);
                return Construct(type);
            }
            catch (Exception)
            {
                return null;
            }
        }

        static Object Keep(Object value)
        {
            if (value != null)
                made.Add(value);
            return value;
        }

        static object Destroyed(Type type)
        {
            if (!typeof(Object).IsAssignableFrom(type))
                return null;
            Object value = Make(type) as Object;
            if (value == null)
                return null;
            if (value is Component && !(value is Transform))
                Object.DestroyImmediate(value);
            else if (value is Transform)
                Object.DestroyImmediate(((Transform)value).gameObject);
            else
                Object.DestroyImmediate(value);
            return value;
        }

        static object DefaultOf(Type type)
        {
            if (type.IsByRef)
                type = type.GetElementType();
            return type.IsValueType ? Activator.CreateInstance(type) : null;
        }

        delegate object Pick(Type type);

        class Lie
        {
            public string name;
            public Pick pick;
            public bool needsArray;
            public bool large; // whole numbers far past any real count
            public Lie(string name, bool needsArray, Pick pick)
            {
                large = name.Contains("1<<20") || name.Contains("MaxValue");
                this.name = name;
                this.needsArray = needsArray;
                this.pick = pick;
            }
        }

        static object Whole(Type type, long value)
        {
            if (type == typeof(int))
                return (int)Math.Max(int.MinValue, Math.Min(int.MaxValue, value));
            if (type == typeof(long))
                return value;
            if (type == typeof(uint))
                return (uint)Math.Max(0, Math.Min(uint.MaxValue, value));
            return null;
        }

        static bool HasArray(ParameterInfo[] parameters)
        {
            foreach (ParameterInfo parameter in parameters)
                if (parameter.ParameterType.IsArray)
                    return true;
            return false;
        }

        // An array of one element where an array is taken, whole numbers at the given count.
        static object ShortArray(Type type, long count)
        {
            if (type.IsArray && type.GetArrayRank() == 1 && !type.GetElementType().ContainsGenericParameters &&
                !type.GetElementType().IsPointer)
            {
                Array array = Array.CreateInstance(type.GetElementType(), 1);
                if (!type.GetElementType().IsValueType)
                {
                    object element = type.GetElementType() == typeof(string) ? "sweep" : null;
                    array.SetValue(element, 0);
                }
                return array;
            }
            return Whole(type, count);
        }

        static readonly Lie[] Lies = new Lie[]
        {
            new Lie("whole numbers at 0", false, delegate(Type type) { return Whole(type, 0); }),
            new Lie("whole numbers at 1<<20", false, delegate(Type type) { return Whole(type, 1 << 20); }),
            new Lie("whole numbers at int.MaxValue", false, delegate(Type type) { return Whole(type, int.MaxValue); }),
            new Lie("enums out of range", false, delegate(Type type)
            {
                return type.IsEnum ? Enum.ToObject(type, unchecked((long)0x7FFFFFF7)) : null;
            }),
            new Lie("floats at NaN", false, delegate(Type type)
            {
                if (type == typeof(float))
                    return float.NaN;
                return type == typeof(double) ? (object)double.NaN : null;
            }),
            new Lie("floats at infinity", false, delegate(Type type)
            {
                if (type == typeof(float))
                    return float.PositiveInfinity;
                return type == typeof(double) ? (object)double.NegativeInfinity : null;
            }),
            new Lie("arrays of one element, counts at 64", true, delegate(Type type) { return ShortArray(type, 64); }),
        };

        static void Mark(int index, string what)
        {
            progress.WriteLine(index + " " + what);
            progress.Flush();
        }

        static void Call(MethodInfo method, object target, object[] arguments)
        {
            ++calls;
            try
            {
                method.Invoke(target, arguments);
            }
            catch (TargetInvocationException)
            {
                ++exceptions;
            }
            catch (ArgumentException)
            {
                ++exceptions;
            }
        }

        static void Sweep(MethodInfo method, int index)
        {
            ParameterInfo[] parameters = method.GetParameters();
            foreach (ParameterInfo parameter in parameters)
                if (parameter.ParameterType.IsPointer || parameter.ParameterType.IsByRef &&
                    parameter.ParameterType.GetElementType().IsPointer)
                    return; // unreachable from safe script code
            object[] defaults = new object[parameters.Length];
            for (int i = 0; i < parameters.Length; ++i)
                defaults[i] = DefaultOf(parameters[i].ParameterType);

            object live = null;
            if (!method.IsStatic)
            {
                live = Live(method.DeclaringType);
                if (live == null)
                {
                    ++unreached;
                    if (!unreachedTypes.Contains(method.DeclaringType.Name))
                        unreachedTypes.Add(method.DeclaringType.Name);
                    return;
                }
            }
            string name = NameOf(method);
            Mark(index, name + " defaults");
            Call(method, live, (object[])defaults.Clone());

            for (int i = 0; i < parameters.Length; ++i)
            {
                object destroyed = Destroyed(parameters[i].ParameterType);
                if (destroyed == null)
                    continue;
                object[] arguments = (object[])defaults.Clone();
                arguments[i] = destroyed;
                Mark(index, name + " destroyed argument " + i);
                Call(method, live, arguments);
            }

            for (int i = 0; i < parameters.Length; ++i)
            {
                Type type = parameters[i].ParameterType;
                object[] kinds;
                if (type == typeof(Type))
                    kinds = new object[] { typeof(string), typeof(Object) };
                else if (type == typeof(Object))
                    kinds = new object[] { Make(typeof(Transform)), Make(typeof(GameObject)) };
                else if (type == typeof(Component))
                    kinds = new object[] { Make(typeof(Transform)) };
                else if (type.IsArray && !type.GetElementType().ContainsGenericParameters)
                    kinds = new object[] { Array.CreateInstance(type.GetElementType(), 0) };
                else if (type == typeof(object) && Listed(ListTakers, KeyOf(method)))
                    kinds = new object[] { ByteList(), new List<int>(), "sweep" };
                else
                    continue;
                foreach (object kind in kinds)
                {
                    object[] arguments = (object[])defaults.Clone();
                    arguments[i] = kind;
                    Mark(index, name + " argument " + i + " of another kind");
                    Call(method, live, arguments);
                }
            }

            // Counts, indices and sizes that lie: every whole-number argument at -1.
            object[] negative = (object[])defaults.Clone();
            bool anyNumber = false;
            for (int i = 0; i < parameters.Length; ++i)
            {
                Type type = parameters[i].ParameterType;
                if (type == typeof(int) || type == typeof(long))
                {
                    negative[i] = Convert.ChangeType(-1, type);
                    anyNumber = true;
                }
            }
            if (anyNumber)
            {
                Mark(index, name + " whole numbers at -1");
                Call(method, live, negative);
            }

            // Sizes, counts and indices at the other edges, enums out of range, floats that are not
            // numbers, and arrays shorter than the counts passed beside them.
            bool askedWork = Listed(AskedWork, KeyOf(method));
            foreach (Lie lie in Lies)
            {
                if (askedWork && lie.large)
                    continue;
                object[] arguments = (object[])defaults.Clone();
                bool lied = false;
                for (int i = 0; i < parameters.Length; ++i)
                {
                    object value = lie.pick(parameters[i].ParameterType);
                    if (value != null)
                    {
                        arguments[i] = value;
                        lied = true;
                    }
                }
                if (!lied || lie.needsArray && !HasArray(parameters))
                    continue;
                Mark(index, name + " " + lie.name);
                Call(method, live, arguments);
            }

            if (!method.IsStatic && typeof(Object).IsAssignableFrom(method.DeclaringType))
            {
                object gone = Destroyed(method.DeclaringType);
                if (gone != null)
                {
                    Mark(index, name + " on a destroyed instance");
                    Call(method, gone, (object[])defaults.Clone());
                }
            }
        }

        static List<MethodInfo> all;
        static int next, to, from, skipped;
        static int framesBetween; // frames played after each type's calls (CALL_SWEEP_FRAMES)
        static int wait;
        static int quitIn = -1;
        static bool finished;
        static int framesAfter;

        void Start()
        {
            host = gameObject;
            string path = Environment.GetEnvironmentVariable("CALL_SWEEP_PROGRESS");
            string fromText = Environment.GetEnvironmentVariable("CALL_SWEEP_FROM");
            from = string.IsNullOrEmpty(fromText) ? 0 : int.Parse(fromText);
            string toText = Environment.GetEnvironmentVariable("CALL_SWEEP_TO");
            string framesText = Environment.GetEnvironmentVariable("CALL_SWEEP_FRAMES");
            framesBetween = string.IsNullOrEmpty(framesText) ? 0 : int.Parse(framesText);
            progress = new StreamWriter(path, from > 0);
            all = InternalCalls();
            to = string.IsNullOrEmpty(toText) ? all.Count : Math.Min(all.Count, int.Parse(toText));
            next = from;
            if (framesBetween > 0)
                return; // the frames between the types' calls are played by Update
            while (SweepType())
            {
            }
            Finish();
        }

        // The calls of the next declaring type; false when none is left.
        static bool SweepType()
        {
            if (next >= to)
                return false;
            Type type = all[next].DeclaringType;
            for (; next < to && all[next].DeclaringType == type; ++next)
            {
                if (Listed(Excluded, KeyOf(all[next])))
                {
                    ++skipped;
                    continue;
                }
                Sweep(all[next], next);
                if (made.Count > 64)
                    Clean();
            }
            return true;
        }

        // With frames between the types, what each type's calls made and queued is drawn before the
        // objects are taken away and the next type is swept; the player ends itself after the sweep.
        void Update()
        {
            if (finished)
                Debug.Log("InternalCallSweep frame " + ++framesAfter); // the driver counts lines by frame
            if (framesBetween == 0)
                return;
            if (quitIn >= 0)
            {
                if (quitIn-- == 0)
                    Application.Quit();
                return;
            }
            if (wait > 0)
            {
                --wait;
                return;
            }
            Clean();
            if (!SweepType())
            {
                Finish();
                quitIn = 40;
                return;
            }
            Mark(next - 1, "frames after " + all[next - 1].DeclaringType.FullName);
            wait = framesBetween - 1; // this frame is the first

        }

        static void Finish()
        {
            Clean();
            // Objects of every small size made and taken away again: a heap that a call damaged shows it here.
            Mark(all.Count, "objects made after the sweep");
            for (int i = 0; i < 2000; ++i)
                Object.DestroyImmediate(new GameObject("after " + i));
            Debug.Log("InternalCallSweep found no instance of " + string.Join(" ", unreachedTypes.ToArray()));
            Mark(all.Count, "done");
            progress.Close();
            Debug.Log("InternalCallSweep swept " + all.Count + " methods from " + from + ": " + calls +
                      " calls, " + exceptions + " exceptions, " + skipped + " left out, " + unreached + " without an instance");
            CallUnregisteredRepeatedly();
            finished = true;
        }

        // An internal call the engine does not register, called as a script that calls it every frame
        // would: it raises every time, and the runtime's report of it is logged once.
        static void CallUnregisteredRepeatedly()
        {
            int raised = 0;
            string raisedType = "";
            for (int i = 0; i < 100; ++i)
            {
                try
                {
                    AndroidJNI.AttachCurrentThread(IntPtr.Zero);
                }
                catch (Exception e)
                {
                    ++raised;
                    raisedType = e.GetType().FullName;
                }
            }
            Debug.Log("InternalCallSweep unregistered call raised " + raised + " of 100 times " + raisedType);
        }

        static void Clean()
        {
            foreach (Object value in made)
                if (value != null && value != host)
                {
                    if (value is Component)
                        Object.DestroyImmediate(((Component)value).gameObject);
                    else
                        Object.DestroyImmediate(value);
                }
            made.Clear();
        }
    }
}
