using System;
using System.Collections.Generic;
using TavloEngine;

// Classes for the method search, constructors and stored objects of the scripting layer.
public class MethodOrder
{
    public void Foo() {}
    public static int Foo(int value) { return value; }
    public void Pick<T>() {}
    public int Pick() { return 1; }
}

public class MethodBase
{
    public void OnlyInBase() {}
}

public class MethodDerived : MethodBase
{
}

// Two message names whose 32-bit name hashes are equal.
public class CollidingMessages
{
    public static string s_Last;
    public void Message21267() { s_Last = "Message21267"; }
    public void Message80431() { s_Last = "Message80431"; }
}

public class OnlyParameterisedConstructor
{
    public static int s_Runs;
    public OnlyParameterisedConstructor(int value) { s_Runs += value; }
}

public class CountingConstructor
{
    public static int s_Runs;
    public int m_Value;
    public CountingConstructor() { ++s_Runs; m_Value = 7; }
}

public class ThrowingConstructor
{
    public ThrowingConstructor() { throw new InvalidOperationException("constructor failed"); }
}

public struct StoredHolder
{
    public int m_Pad;
    public CountingConstructor m_Stored;
}

public class StoredOwner
{
    public StoredHolder m_Embedded;
}

public class WrapperTarget : TavloEngine.Object
{
    public static int s_Constructed;
    public WrapperTarget() { ++s_Constructed; }
}

// Script calls of the game-object creation and component-adding tests.
public static class ScriptCalls
{
    public static GameObject Create(string name)
    {
        return name == null ? new GameObject() : new GameObject(name);
    }

    public static string AddType(GameObject gameObject, Type type)
    {
        try
        {
            Component added = gameObject.AddComponent(type);
            return ReferenceEquals(added, null) ? "null" : added.GetType().FullName;
        }
        catch (Exception e)
        {
            return e.GetType().FullName;
        }
    }

    public static string AddName(GameObject gameObject, string name)
    {
        Component added = gameObject.AddComponent(name);
        return ReferenceEquals(added, null) ? "null" : added.GetType().FullName;
    }

    public static TavloEngine.Object Builtin(Type type, string path)
    {
        return Resources.GetBuiltinResource(type, path);
    }

    public static Font BuiltinFont(string path)
    {
        return Resources.GetBuiltinResource<Font>(path);
    }

    public static string BuiltinRefusal(string path)
    {
        try
        {
            Resources.GetBuiltinResource(typeof(Font), path);
            return "none";
        }
        catch (ArgumentException e)
        {
            return e.Message;
        }
    }
}

// Managed classes for engine classes by name (the engine assembly has none of them yet); a class
// whose name no engine class has stands for its base's engine class.
public class Font : TavloEngine.Object
{
}

public class Material : TavloEngine.Object
{
}

public class SpecialFont : Font
{
}

public class PlayerScript : MonoBehaviour
{
}

// Static methods called by name from engine code (the runtime-initialize methods, the scene
// notifications): only static methods with exactly the given parameter count are called.
namespace Startup
{
public class Marked
{
    public static int s_First;
    public static int s_Throws;
    public static int s_Values;
    public static int s_Wrong;
    public static void First() { ++s_First; }
    public static void Second(int value) { s_Wrong += value; }
    public void Instance() { ++s_Wrong; }
    public static void Throws() { ++s_Throws; throw new System.InvalidOperationException("marked method failed"); }
    public static void Values(int a, int b) { s_Values = a * 10 + b; }
}
}

// Script classes of the script-asset tests: each kind a script class can be.
namespace Game
{
    public class Outer : MonoBehaviour
    {
        public class Inner : MonoBehaviour {}
    }
    public abstract class AbstractScript : MonoBehaviour {}
    public class GenericScript<T> : MonoBehaviour {}
    public class Settings : ScriptableObject {}
    public interface IScript {}
}

// Lists that bindings fill.
public class ListTargets
{
    public List<string> names = new List<string> { "a", "b", "c" };
    public List<int> numbers = new List<int>();
}

// Lists of game objects as scene queries fill them: one without an items array to speak of.
public class GameObjectLists
{
    public List<GameObject> empty = new List<GameObject>();
}

// A script listening to the log: what it heard, one "type:message|" per message.
public static class LogListener
{
    static string s_Heard = "";
    static void Record(string condition, string stackTrace, int type) { s_Heard += type + ":" + condition + "|"; }
    public static void Listen() { Application.logMessageReceived += Record; }
    public static void StopListening() { Application.logMessageReceived -= Record; }
    public static string Heard() { return s_Heard; }
}

// Listeners of a script event, invoked by the engine one by one.
public class EventListeners
{
    public string heard = "";
    public void First(string text) { heard += "first " + text + ";"; }
    public void Throws(string text) { throw new InvalidOperationException("listener broke"); }
    public void Last(string text) { heard += "last " + text + ";"; }
    public static object[] Methods()
    {
        Type type = typeof(EventListeners);
        return new object[] { type.GetMethod("First"), type.GetMethod("Throws"), type.GetMethod("Last") };
    }
    public static object[] Arguments(string text) { return new object[] { text }; }
}

// Message methods of every kind the script-class record accepts or refuses.
public class UpdateInBase : MonoBehaviour
{
    public void Update() {}
}

public class MethodTableScript : UpdateInBase
{
    public System.Collections.IEnumerator Start() { yield return null; }
    public System.Collections.IEnumerator LateUpdate() { yield return null; }
    public void Awake(int x) {}
    public static void FixedUpdate() {}
    public void OnEnable() {}
    public void OnCollisionEnter(object o) {}
    public void OnParticleCollision(int i) {}
    public void OnLevelWasLoaded(int level) {}
    public void OnSerializeNetworkView(TavloEngine.BitStream stream) {}
    public void OnNetworkInstantiate(int wrong) {}
    public void OnApplicationQuit(int a) {}
    public void OnTriggerExit(int a, int b) {}
}

public class PlainStart : MonoBehaviour
{
    public void Start() {}
}

// Behaviours that record the engine's calls into them, in order.
public static class LifeCycleLog
{
    static string s_Calls = "";
    public static void Add(string call) { s_Calls += call + ";"; }
    public static string Take() { string calls = s_Calls; s_Calls = ""; return calls; }
    [System.Runtime.CompilerServices.MethodImpl(System.Runtime.CompilerServices.MethodImplOptions.InternalCall)]
    public static extern void DestroyNow(TavloEngine.Object target);
}

public class LifeCycleScript : MonoBehaviour
{
    public int number;
    void Awake() { LifeCycleLog.Add("Awake"); }
    void OnEnable() { LifeCycleLog.Add("OnEnable"); }
    void Start() { LifeCycleLog.Add("Start"); }
    void Update() { LifeCycleLog.Add("Update"); }
    void LateUpdate() { LifeCycleLog.Add("LateUpdate"); }
    void OnDisable() { LifeCycleLog.Add("OnDisable"); }
    void OnDestroy() { LifeCycleLog.Add("OnDestroy"); }
}

public class StartOnlyScript : MonoBehaviour
{
    void Start() { LifeCycleLog.Add("Start"); }
}

public class ThrowingAwakeScript : MonoBehaviour
{
    void Awake() { LifeCycleLog.Add("Awake"); throw new InvalidOperationException("awake failed"); }
    void OnEnable() { LifeCycleLog.Add("OnEnable"); }
    void OnDisable() { LifeCycleLog.Add("OnDisable"); }
}

public class SelfDestroyingAwakeScript : MonoBehaviour
{
    void Awake() { LifeCycleLog.Add("Awake"); LifeCycleLog.DestroyNow(this); LifeCycleLog.Add("AfterDestroy"); }
    void OnEnable() { LifeCycleLog.Add("OnEnable"); }
    void OnDestroy() { LifeCycleLog.Add("OnDestroy"); }
}

public class ReentrantDestroyScript : MonoBehaviour
{
    void OnDestroy() { LifeCycleLog.Add("OnDestroy"); LifeCycleLog.DestroyNow(this); }
}

public class ThrowingConstructorScript : MonoBehaviour
{
    public int number;
    public ThrowingConstructorScript() { number = 5; throw new InvalidOperationException("constructor failed"); }
    void Awake() { LifeCycleLog.Add("Awake:" + number); }
}

public class StoredScript : MonoBehaviour
{
    public int number;
    public string label;
}

public class SettingsAsset : ScriptableObject
{
    void Awake() { LifeCycleLog.Add("Awake"); }
    void OnEnable() { LifeCycleLog.Add("OnEnable"); }
    void OnDisable() { LifeCycleLog.Add("OnDisable"); }
    void OnDestroy() { LifeCycleLog.Add("OnDestroy"); }
}

// StoredScript as an earlier build stored it: its second field had another name.
public class StoredScriptOld : MonoBehaviour
{
    public int number;
    public string oldLabel;
}

// Class attributes of component additions: an order, a single-instance class and one that needs it.
[DefaultExecutionOrder(-40)]
public class OrderedScript : MonoBehaviour
{
    void Update() {}
}

[DisallowMultipleComponent]
public class SingleScript : MonoBehaviour
{
    void Awake() { LifeCycleLog.Add("Single.Awake"); }
}

public class DerivedSingleScript : SingleScript {}

[RequireComponent(typeof(SingleScript))]
public class NeedsSingleScript : MonoBehaviour
{
    void Awake() { LifeCycleLog.Add("Needs.Awake"); }
}

// Per-frame methods that throw, or return a value the engine does not read.
public class ThrowingUpdateScript : MonoBehaviour
{
    void Update() { LifeCycleLog.Add("Update"); throw new InvalidOperationException("update failed"); }
    void LateUpdate() { LifeCycleLog.Add("LateUpdate"); }
}

public class ValuedUpdateScript : MonoBehaviour
{
    int Update() { LifeCycleLog.Add("Update"); return 7; }
    void FixedUpdate() { LifeCycleLog.Add("FixedUpdate"); }
}

// Scripts of the message, object-service and component-query tests. Receivers log what they got;
// the native test installs the internal calls of MessageCalls.
public static class MessageCalls
{
    [System.Runtime.CompilerServices.MethodImpl(System.Runtime.CompilerServices.MethodImplOptions.InternalCall)]
    public static extern void DestroyOwner(TavloEngine.Object behaviour);
    [System.Runtime.CompilerServices.MethodImpl(System.Runtime.CompilerServices.MethodImplOptions.InternalCall)]
    public static extern void AddReceiver(TavloEngine.Object behaviour);
    [System.Runtime.CompilerServices.MethodImpl(System.Runtime.CompilerServices.MethodImplOptions.InternalCall)]
    public static extern object QueryWithoutType();
    public static string TryQueryWithoutType()
    {
        try { QueryWithoutType(); return "returned"; }
        catch (ArgumentException e) { return e.GetType().Name + ": " + e.Message; }
    }
}

public class HitInfo {}
public class OtherHitInfo {}

public class MessageReceiver : MonoBehaviour
{
    public int label;
    void Ping() { LifeCycleLog.Add("Ping " + label); }
    // Tenths, as whole numbers: the test runtime formats no floating-point numbers.
    void TakeFloat(float value) { LifeCycleLog.Add("float " + (int)(value * 10)); }
    void TakeDouble(double value) { LifeCycleLog.Add("double " + (int)(value * 10)); }
    void TakeInt(int value) { LifeCycleLog.Add("int " + value); }
    void TakeLong(long value) { LifeCycleLog.Add("long " + value); }
    void TakeString(string value) { LifeCycleLog.Add("string " + value); }
    void TakeTwo(int a, int b) { LifeCycleLog.Add("two"); }
    void TakeNothing() { LifeCycleLog.Add("nothing"); }
    void OnWillRenderObject() { LifeCycleLog.Add("render " + label); }
    void OnAnimatorIK(int layer) { LifeCycleLog.Add("ik " + layer); }
    void OnControllerColliderHit(HitInfo hit) { LifeCycleLog.Add("hit"); }
    void OnCollisionEnter(object collision) { LifeCycleLog.Add("collision " + collision.GetType().Name); }
}

public class SelfRemovingReceiver : MonoBehaviour
{
    void Ping() { LifeCycleLog.Add("Ping remover"); LifeCycleLog.DestroyNow(this); }
}

public class GameObjectDestroyingReceiver : MonoBehaviour
{
    void Ping() { LifeCycleLog.Add("Ping destroyer"); MessageCalls.DestroyOwner(this); }
}

public class AddingReceiver : MonoBehaviour
{
    void Ping() { LifeCycleLog.Add("Ping adder"); MessageCalls.AddReceiver(this); }
}

public interface IQueried {}
public class QueriedScript : MonoBehaviour, IQueried {}
public class QueriedDerived : QueriedScript {}
public class UnqueriedScript : MonoBehaviour {}
public class QueriedTransform : TavloEngine.Component, IQueried {}
public class FoundAsset : ScriptableObject {}
namespace Queries
{
    public class Named : MonoBehaviour {}
}

public static class QueryLists
{
    // A list whose items array holds capacity slots, each filled with the marker.
    public static System.Collections.Generic.List<TavloEngine.Component> Filled(int capacity, TavloEngine.Component marker)
    {
        var list = new System.Collections.Generic.List<TavloEngine.Component>(capacity);
        for (int i = 0; i < capacity; ++i)
            list.Add(marker);
        return list;
    }
}

// The binding-convention tests: a value-type getter by reference and a native-backed class.
public struct ProbeVector
{
    public float x, y, z;
}

public class NativeBacked
{
    internal IntPtr m_Ptr;
    public extern int value
    {
        [System.Runtime.CompilerServices.MethodImpl(System.Runtime.CompilerServices.MethodImplOptions.InternalCall)]
        get;
    }
}

public static class BindingProbe
{
    [System.Runtime.CompilerServices.MethodImpl(System.Runtime.CompilerServices.MethodImplOptions.InternalCall)]
    public static extern void INTERNAL_get_probe(TavloEngine.Object self, out ProbeVector value);

    public static string TryProbe(TavloEngine.Object target)
    {
        ProbeVector v;
        v.x = 7; v.y = 8; v.z = 9;
        string outcome = "written";
        try { INTERNAL_get_probe(target, out v); }
        catch (NullReferenceException e) { outcome = "NullReferenceException[" + e.Message + "]"; }
        return outcome + " " + (int)v.x + " " + (int)v.y + " " + (int)v.z;
    }

    public static string TryNativeValue(NativeBacked backed)
    {
        try { return "value " + backed.value; }
        catch (NullReferenceException e) { return "NullReferenceException[" + e.Message + "]"; }
    }
}

public class DisablingDestroyer : MonoBehaviour
{
    void OnDisable() { LifeCycleLog.Add("OnDisable destroyer"); MessageCalls.DestroyOwner(this); }
}

// Methods called through the runtime's native entries: a result, a thrown exception, and a value
// type's method (which gets no entry).
public class NativeEntryProbe
{
    public static int Twice(int value) { return value * 2; }
    public static int Refuse(int value) { throw new InvalidOperationException("refused " + value); }
}

public struct NativeEntryValue
{
    public int m_Value;
    public int Get() { return m_Value; }
}

// Records what a culling group's script handler receives: index, +/- visible, distance band.
public static class CullingGroupRecorder
{
    static string s_Log = "";
    public static void Attach(TavloEngine.CullingGroup group)
    {
        s_Log = "";
        group.onStateChanged = e => s_Log += e.index + (e.isVisible ? "+" : "-") + e.currentDistance + ";";
    }
    public static string Take() { string log = s_Log; s_Log = ""; return log; }
}

// Delegates for the screen-recording callbacks: they count their calls and keep the last answer.
public static class BroadcastRecorder
{
    public static int s_Calls;
    public static bool s_Flag;
    public static string s_Text;
    public static int Calls() { return s_Calls; }
    public static bool Flag() { return s_Flag; }
    public static string Text() { return s_Text; }
    public static Action<bool, string> Recording()
    {
        return (flag, text) => { ++s_Calls; s_Flag = flag; s_Text = text; };
    }
    public static Action<bool, string> Throwing()
    {
        return (flag, text) => { ++s_Calls; throw new InvalidOperationException("from the callback"); };
    }
}

// Script playables for the director: one that logs its callbacks, one that handles none, and a
// generic subclass of the first.
namespace DirectorFixture
{
    using TavloEngine.Experimental.Director;

    public class LoggingPlayable : ScriptPlayable
    {
        public static string s_Log = "";
        public void PrepareFrame(FrameData info)
        {
            // Milliseconds: the test runtime formats no floating-point numbers.
            s_Log += "prepare " + info.frameId + " " + (long)(info.time * 1000 + 0.5) + "ms; ";
        }
        public void ProcessFrame(FrameData info, object playerData) { s_Log += "process " + info.frameId + "; "; }
        public void OnDestroy() { s_Log += "destroyed; "; }

        public static ScriptPlayable Make() { return ScriptPlayable.Create<LoggingPlayable>(); }
        public static ScriptPlayable MakeGeneric() { return ScriptPlayable.Create<LoggingOf<int>>(); }
        public static string TakeLog()
        {
            string log = s_Log;
            s_Log = "";
            return log;
        }
    }

    public class QuietPlayable : ScriptPlayable
    {
        public static ScriptPlayable Make() { return ScriptPlayable.Create<QuietPlayable>(); }
    }

    public class LoggingOf<T> : LoggingPlayable
    {
    }
}

// State machine behaviours for the Animator's behaviour player: each writes what it hears to the
// log the tests take.
public static class StateBehaviourLog
{
    static string s_Text = "";
    public static void Add(string line) { s_Text += line + "\n"; }
    public static string Take() { string text = s_Text; s_Text = ""; return text; }
}

public class RecordingStateBehaviour : StateMachineBehaviour
{
    void OnStateEnter(Animator animator, AnimatorStateInfo info, int layer) { Log("enter", animator, info, layer); }
    void OnStateUpdate(Animator animator, AnimatorStateInfo info, int layer) { Log("update", animator, info, layer); }
    void OnStateExit(Animator animator, AnimatorStateInfo info, int layer) { Log("exit", animator, info, layer); }
    void OnStateMachineEnter(Animator animator, int path) { StateBehaviourLog.Add(name + " machine enter " + path + " on " + animator.name); }
    void OnStateMachineExit(Animator animator, int path) { StateBehaviourLog.Add(name + " machine exit " + path + " on " + animator.name); }

    void Log(string what, Animator animator, AnimatorStateInfo info, int layer)
    {
        StateBehaviourLog.Add(name + " " + what + " " + info.fullPathHash + " layer " + layer + " on " + animator.name);
    }
}

public class ThrowingStateBehaviour : StateMachineBehaviour
{
    void OnStateEnter(Animator animator, AnimatorStateInfo info, int layer) { throw new System.InvalidOperationException(name + " failed"); }
}

public class ControllerClearingBehaviour : StateMachineBehaviour
{
    void OnStateMachineEnter(Animator animator, int path)
    {
        StateBehaviourLog.Add("clearing " + path);
        animator.runtimeAnimatorController = null;
    }
}

[SharedBetweenAnimators]
public class SharedStateBehaviour : StateMachineBehaviour
{
    void OnStateEnter(Animator animator, AnimatorStateInfo info, int layer) { StateBehaviourLog.Add(name + " enter"); }
}

public class MisdeclaredStateBehaviour : StateMachineBehaviour
{
    void OnStateEnter(Animator animator, int layer) { StateBehaviourLog.Add("misdeclared enter"); }
}

public class HandleTakingStateBehaviour : StateMachineBehaviour
{
    void OnStateEnter(Animator animator, AnimatorStateInfo info, int layer, TavloEngine.Experimental.Director.AnimatorControllerPlayable controller)
    {
        StateBehaviourLog.Add(name + " enter with node " + controller.IsValid());
    }
    void OnStateMachineEnter(Animator animator, int path, TavloEngine.Experimental.Director.AnimatorControllerPlayable controller)
    {
        StateBehaviourLog.Add(name + " machine enter with node " + controller.IsValid());
    }
}

// A culling group handler that logs its events and disposes its own group at the first one.
public static class CullingGroupDisposer
{
    static string s_Log = "";
    public static void Attach(TavloEngine.CullingGroup group)
    {
        s_Log = "";
        group.onStateChanged = e =>
        {
            s_Log += e.index + (e.isVisible ? "+" : "-") + e.currentDistance + ";";
            group.Dispose();
        };
    }
    public static string Take() { string log = s_Log; s_Log = ""; return log; }
}

// Says what each 2D collision message brought.
public class Collision2DReceiver : MonoBehaviour
{
    void OnCollisionEnter2D(object collision)
    {
        LifeCycleLog.Add("collision2D " + (collision == null ? "none" : collision.GetType().Name));
    }
}

// The screen's current resolution as a script reads it.
public static class ResolutionProbe
{
    public static string Current() { return Screen.currentResolution.ToString(); }
}

// A script that needs native components of the engine, one of them in a namespace below the engine's.
[RequireComponent(typeof(TavloEngine.AI.NavMeshAgent))]
[RequireComponent(typeof(AudioSource))]
public class NeedsAgentScript : MonoBehaviour
{
}
