using System;
using System.Collections;
using System.Runtime.CompilerServices;
using System.Runtime.InteropServices;

// The engine assembly's classes and static methods that native code looks up once per load (the
// core scripting classes): the yield values and requests of coroutines, the attribute classes the
// serializer and the script caches test, and the callbacks the engine invokes.
namespace TavloEngine
{
    [AttributeUsage(AttributeTargets.Assembly)]
    public sealed class AssemblyIsEditorAssembly : Attribute {}

    [AttributeUsage(AttributeTargets.Class)]
    public sealed class PreferBinarySerialization : Attribute {}

    [AttributeUsage(AttributeTargets.Method)]
    public sealed class RPC : Attribute {}

    [AttributeUsage(AttributeTargets.Class)]
    public sealed class SharedBetweenAnimatorsAttribute : Attribute {}

    // Managed classes that own a native value keep its address first.
    [StructLayout(LayoutKind.Sequential)]
    public partial class AsyncOperation : YieldInstruction
    {
        internal IntPtr m_Ptr;
    }
    [StructLayout(LayoutKind.Sequential)]
    public partial class AssetBundleCreateRequest : AsyncOperation {}
    [StructLayout(LayoutKind.Sequential)]
    public partial class AssetBundleRequest : AsyncOperation {}
    [StructLayout(LayoutKind.Sequential)]
    public class ResourceRequest : AsyncOperation
    {
        // Set by the engine with the native address: the caller's path and type.
        internal string m_Path;
        internal Type m_Type;
    }

    public class YieldInstruction {}

    // A running coroutine as scripts see it; the engine makes these, and the record behind one
    // lives until it is collected.
    [StructLayout(LayoutKind.Sequential)]
    public sealed class Coroutine : YieldInstruction
    {
        internal IntPtr m_Ptr;
        private Coroutine() {}
        ~Coroutine() { ReleaseCoroutine(); }
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void ReleaseCoroutine();
    }

    public sealed class WaitForEndOfFrame : YieldInstruction {}
    public sealed class WaitForFixedUpdate : YieldInstruction {}
    public sealed class WaitForSeconds : YieldInstruction
    {
        internal float m_Seconds;
        public WaitForSeconds(float seconds) { m_Seconds = seconds; }
    }

    [StructLayout(LayoutKind.Sequential)]
    public struct Keyframe { public float m_Time, m_Value, m_InTangent, m_OutTangent; }

    public class StateMachineBehaviour : ScriptableObject {}

    // Starts the methods of a behaviour by name and steps the enumerators of its coroutines.
    internal static class SetupCoroutine
    {
        internal static object InvokeMember(object behaviour, string name, object variable)
        {
            object[] arguments = variable != null ? new object[] { variable } : null;
            return behaviour.GetType().InvokeMember(name,
                System.Reflection.BindingFlags.InvokeMethod | System.Reflection.BindingFlags.Instance |
                System.Reflection.BindingFlags.Public | System.Reflection.BindingFlags.NonPublic,
                null, behaviour, arguments, null, null, null);
        }

        internal static bool InvokeMoveNext(IEnumerator enumerator, IntPtr returnValueAddress)
        {
            bool more = enumerator.MoveNext();
            if (returnValueAddress != IntPtr.Zero)
                Marshal.WriteByte(returnValueAddress, more ? (byte)1 : (byte)0);
            return more;
        }
    }

    public static partial class Application
    {
        public delegate void LogCallback(string condition, string stackTrace, int type);
        internal static LogCallback s_LogCallbackHandler;

        internal static void CallLogCallback(string logString, string stackTrace, int type, bool invokedOnMainThread)
        {
            LogCallback handler = s_LogCallbackHandler;
            if (handler != null && invokedOnMainThread)
                handler(logString, stackTrace, type);
        }
    }

    public sealed partial class AudioSettings
    {
        public delegate void AudioConfigurationChangeHandler(bool deviceWasChanged);
        internal static AudioConfigurationChangeHandler s_OnAudioConfigurationChanged;

        internal static void InvokeOnAudioConfigurationChanged(bool deviceWasChanged)
        {
            AudioConfigurationChangeHandler handler = s_OnAudioConfigurationChanged;
            if (handler != null)
                handler(deviceWasChanged);
        }
    }

    public sealed partial class Camera : Behaviour
    {
        public delegate void CameraCallback(Camera camera);
        internal static CameraCallback s_OnPreCull, s_OnPreRender, s_OnPostRender;

        // Called for every camera, with that camera, right after its OnPreCull, OnPreRender and
        // OnPostRender messages.
        public static CameraCallback onPreCull { get { return s_OnPreCull; } set { s_OnPreCull = value; } }
        public static CameraCallback onPreRender { get { return s_OnPreRender; } set { s_OnPreRender = value; } }
        public static CameraCallback onPostRender { get { return s_OnPostRender; } set { s_OnPostRender = value; } }

        static void Fire(CameraCallback callback, Camera camera)
        {
            if (callback != null)
                callback(camera);
        }
        internal static void FireOnPreCull(Camera camera) { Fire(s_OnPreCull, camera); }
        internal static void FireOnPreRender(Camera camera) { Fire(s_OnPreRender, camera); }
        internal static void FireOnPostRender(Camera camera) { Fire(s_OnPostRender, camera); }
    }

    public sealed partial class Display
    {
        public delegate void DisplaysUpdatedDelegate();
        internal static DisplaysUpdatedDelegate s_OnDisplaysUpdated;
        internal static IntPtr[] s_NativeDisplays = new IntPtr[0];

        internal static void RecreateDisplayList(IntPtr[] nativeDisplay)
        {
            s_NativeDisplays = nativeDisplay ?? new IntPtr[0];
        }

        internal static void FireDisplaysUpdated()
        {
            DisplaysUpdatedDelegate handler = s_OnDisplaysUpdated;
            if (handler != null)
                handler();
        }
    }

    public sealed class RectTransform : Transform
    {
        public Rect rect { get { Rect value; INTERNAL_get_rect(out value); return value; } }
        public Vector2 anchorMin
        {
            get { Vector2 value; INTERNAL_get_anchorMin(out value); return value; }
            set { INTERNAL_set_anchorMin(ref value); }
        }
        public Vector2 anchorMax
        {
            get { Vector2 value; INTERNAL_get_anchorMax(out value); return value; }
            set { INTERNAL_set_anchorMax(ref value); }
        }
        public Vector2 anchoredPosition
        {
            get { Vector2 value; INTERNAL_get_anchoredPosition(out value); return value; }
            set { INTERNAL_set_anchoredPosition(ref value); }
        }
        public Vector2 sizeDelta
        {
            get { Vector2 value; INTERNAL_get_sizeDelta(out value); return value; }
            set { INTERNAL_set_sizeDelta(ref value); }
        }
        public Vector2 pivot
        {
            get { Vector2 value; INTERNAL_get_pivot(out value); return value; }
            set { INTERNAL_set_pivot(ref value); }
        }
        internal extern Object drivenByObject
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        internal extern int drivenProperties
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        [MethodImpl(MethodImplOptions.InternalCall)] extern void INTERNAL_get_rect(out Rect value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void INTERNAL_get_anchorMin(out Vector2 value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void INTERNAL_set_anchorMin(ref Vector2 value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void INTERNAL_get_anchorMax(out Vector2 value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void INTERNAL_set_anchorMax(ref Vector2 value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void INTERNAL_get_anchoredPosition(out Vector2 value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void INTERNAL_set_anchoredPosition(ref Vector2 value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void INTERNAL_get_sizeDelta(out Vector2 value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void INTERNAL_set_sizeDelta(ref Vector2 value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void INTERNAL_get_pivot(out Vector2 value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void INTERNAL_set_pivot(ref Vector2 value);

        public delegate void ReapplyDrivenProperties(RectTransform driven);
        internal static ReapplyDrivenProperties s_ReapplyDrivenProperties;

        internal static void SendReapplyDrivenProperties(RectTransform driven)
        {
            ReapplyDrivenProperties handler = s_ReapplyDrivenProperties;
            if (handler != null)
                handler(driven);
        }
    }

    internal static class SendMouseEvents
    {
        static bool s_MouseUsed;

        internal static void SetMouseMoved() { s_MouseUsed = true; }
        internal static void DoSendMouseEvents(int skipRTCameras) { s_MouseUsed = false; }
        internal static bool mouseUsed { get { return s_MouseUsed; } }
    }
}

namespace TavloEngine.SceneManagement
{
    [StructLayout(LayoutKind.Sequential)]
    public partial struct Scene { internal int m_Handle; }

    public static partial class SceneManager
    {
        public delegate void SceneLoaded(Scene scene, int mode);
        public delegate void SceneUnloaded(Scene scene);
        public delegate void ActiveSceneChanged(Scene previous, Scene next);
        internal static SceneLoaded s_SceneLoaded;
        internal static SceneUnloaded s_SceneUnloaded;
        internal static ActiveSceneChanged s_ActiveSceneChanged;

        static void Internal_SceneLoaded(Scene scene, int mode)
        {
            if (s_SceneLoaded != null)
                s_SceneLoaded(scene, mode);
        }
        static void Internal_SceneUnloaded(Scene scene)
        {
            if (s_SceneUnloaded != null)
                s_SceneUnloaded(scene);
        }
        static void Internal_ActiveSceneChanged(Scene previous, Scene next)
        {
            if (s_ActiveSceneChanged != null)
                s_ActiveSceneChanged(previous, next);
        }
    }
}

namespace TavloEngine.Serialization
{
    [AttributeUsage(AttributeTargets.Field, AllowMultiple = true)]
    public sealed class FormerlySerializedAsAttribute : Attribute
    {
        readonly string m_OldName;
        public FormerlySerializedAsAttribute(string oldName) { m_OldName = oldName; }
        public string oldName { get { return m_OldName; } }
    }
}
