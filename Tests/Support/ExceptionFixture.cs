using System;
using System.Runtime.CompilerServices;

// Managed callers for the exception tests: Run calls the test's internal call and reports what
// arrived, Throw lets an exception escape to the engine.
public static class ExceptionFixture
{
    [MethodImpl(MethodImplOptions.InternalCall)]
    static extern void Raise(int kind, int length);

    public static string Run(int kind, int length)
    {
        try
        {
            Raise(kind, length);
            return "returned";
        }
        catch (Exception e)
        {
            return e.GetType().FullName + "|" + e.Message;
        }
    }

    public static void Throw(string message)
    {
        throw new InvalidOperationException(message);
    }
}

namespace TavloEngine
{
    // Stands in for the engine's utility when a test makes this assembly the engine image: the
    // extraction itself fails.
    public static class StackTraceUtility
    {
        internal static void ExtractStringFromExceptionInternal(object exceptiono, out string message,
                                                                out string stackTrace)
        {
            throw new FormatException("nested");
        }
    }
}
