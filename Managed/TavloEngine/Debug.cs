using System;
using System.Runtime.CompilerServices;

namespace TavloEngine
{
    public enum LogType { Error = 0, Assert = 1, Warning = 2, Log = 3, Exception = 4 }

    internal sealed class DebugLogHandler
    {
        [MethodImpl(MethodImplOptions.InternalCall)]
        internal static extern void Internal_Log(LogType level, string msg, Object obj);
        [MethodImpl(MethodImplOptions.InternalCall)]
        internal static extern void Internal_LogException(Exception exception, Object obj);
    }

    public sealed class Debug
    {
        public static void Log(object message) { DebugLogHandler.Internal_Log(LogType.Log, Text(message), null); }
        public static void Log(object message, Object context) { DebugLogHandler.Internal_Log(LogType.Log, Text(message), context); }
        public static void LogWarning(object message) { DebugLogHandler.Internal_Log(LogType.Warning, Text(message), null); }
        public static void LogError(object message) { DebugLogHandler.Internal_Log(LogType.Error, Text(message), null); }
        public static void LogException(Exception exception) { DebugLogHandler.Internal_LogException(exception, null); }

        static string Text(object message) { return message != null ? message.ToString() : "Null"; }

        public static void DrawLine(Vector3 start, Vector3 end, Color color, float duration, bool depthTest)
        {
            INTERNAL_CALL_DrawLine(ref start, ref end, ref color, duration, depthTest);
        }
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_DrawLine(ref Vector3 start, ref Vector3 end, ref Color color, float duration, bool depthTest);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void Break();
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void DebugBreak();
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void ClearDeveloperConsole();
        public static extern bool developerConsoleVisible
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public static extern bool isDebugBuild { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern void OpenConsoleFile();
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern void GetDiagnosticSwitches(object list);
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern void SetDiagnosticSwitch(string name, object value, bool setPersistent);
    }
}
