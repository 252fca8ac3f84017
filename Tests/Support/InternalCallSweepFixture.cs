using System;
using System.Collections.Generic;
using System.IO;
using System.Reflection;
using TavloEngine;
using Object = TavloEngine.Object;

namespace CallSweep
{
    // Calls every internal call of the engine assembly with the arguments a careless script passes:
    // null, default values and destroyed objects, on a live instance and on a destroyed one. Before
    // each call its number and name go to the progress file (CALL_SWEEP_PROGRESS), flushed, so that a
    // player that dies names the call that killed it; the driver starts the player again from the
    // call after it (CALL_SWEEP_FROM). The last line is "done" once every call has been made.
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

        // Calls that still end the player; each is a fault to mend, kept here so that the sweep can pass.
        static readonly string[] Known = new string[]
        {
        };

        static StreamWriter progress;
        static List<Object> made = new List<Object>();
        static GameObject host;
        public static int calls;
        public static int exceptions;
        public static int unreached; // instance calls of a type the sweep cannot make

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

        // The engine assembly's internal calls, in an order that is the same in every run.
        static List<MethodInfo> InternalCalls()
        {
            List<MethodInfo> found = new List<MethodInfo>();
            const BindingFlags all = BindingFlags.Public | BindingFlags.NonPublic | BindingFlags.Static |
                                     BindingFlags.Instance | BindingFlags.DeclaredOnly;
            foreach (Type type in typeof(Object).Assembly.GetTypes())
            {
                if (type.ContainsGenericParameters)
                    continue;
                foreach (MethodInfo method in type.GetMethods(all))
                    if ((method.GetMethodImplementationFlags() & MethodImplAttributes.InternalCall) != 0 &&
                        !method.ContainsGenericParameters)
                        found.Add(method);
            }
            found.Sort(delegate(MethodInfo a, MethodInfo b)
            {
                int byType = string.CompareOrdinal(a.DeclaringType.FullName, b.DeclaringType.FullName);
                return byType != 0 ? byType : string.CompareOrdinal(NameOf(a), NameOf(b));
            });
            return found;
        }

        // A live instance of the type, or null where a script cannot make one without arguments.
        static object Make(Type type)
        {
            try
            {
                if (type == typeof(GameObject))
                    return Keep(new GameObject("sweep"));
                if (typeof(Component).IsAssignableFrom(type))
                {
                    if (type.IsAbstract || type == typeof(Component) || type == typeof(Transform))
                        return type.IsAssignableFrom(typeof(Transform)) ? ((GameObject)Keep(new GameObject("sweep"))).transform : null;
                    GameObject owner = new GameObject("sweep " + type.Name);
                    Keep(owner);
                    return owner.AddComponent(type);
                }
                if (typeof(ScriptableObject).IsAssignableFrom(type))
                    return type.IsAbstract ? null : Keep(ScriptableObject.CreateInstance(type));
                if (type.IsAbstract || type.IsInterface)
                    return null;
                if (type.IsValueType)
                    return Activator.CreateInstance(type);
                ConstructorInfo constructor = type.GetConstructor(Type.EmptyTypes);
                if (constructor == null)
                    return null;
                object made = constructor.Invoke(null);
                if (made is Object)
                    Keep((Object)made);
                return made;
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
                live = Make(method.DeclaringType);
                if (live == null)
                {
                    ++unreached;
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

        void Start()
        {
            host = gameObject;
            string path = Environment.GetEnvironmentVariable("CALL_SWEEP_PROGRESS");
            string fromText = Environment.GetEnvironmentVariable("CALL_SWEEP_FROM");
            int from = string.IsNullOrEmpty(fromText) ? 0 : int.Parse(fromText);
            progress = new StreamWriter(path, from > 0);
            List<MethodInfo> all = InternalCalls();
            int skipped = 0;
            for (int index = from; index < all.Count; ++index)
            {
                string key = KeyOf(all[index]);
                if (Listed(Excluded, key) || Listed(Known, key))
                {
                    ++skipped;
                    continue;
                }
                Sweep(all[index], index);
                if (made.Count > 64)
                    Clean();
            }
            Clean();
            Mark(all.Count, "done");
            progress.Close();
            Debug.Log("InternalCallSweep swept " + all.Count + " internal calls from " + from + ": " + calls +
                      " calls, " + exceptions + " exceptions, " + skipped + " left out, " + unreached + " without an instance");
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
