using System;
using System.Diagnostics;
using System.Text;

namespace TavloEngine
{
    // Turns a managed exception into the message and the stack trace that the engine logs.
    public static class StackTraceUtility
    {
        internal static void ExtractStringFromExceptionInternal(object exceptiono, out string message,
                                                                out string stackTrace)
        {
            Exception exception = exceptiono as Exception;
            if (exception == null)
            {
                message = "";
                stackTrace = "";
                return;
            }
            StringBuilder trace = new StringBuilder();
            message = exception.GetType().Name;
            if (!string.IsNullOrEmpty(exception.Message))
                message += ": " + exception.Message;
            for (Exception e = exception; e != null; e = e.InnerException)
            {
                if (e != exception)
                    trace.Append("Rethrow as ").Append(e.GetType().Name).Append(": ").Append(e.Message).Append('\n');
                trace.Append(PostprocessStacktrace(new StackTrace(e, true).ToString(), false));
            }
            stackTrace = trace.ToString();
        }

        // The player's working folder, as the engine reports it at every assembly load.
        internal static string projectFolder = "";

        internal static void SetProjectFolder(string folder)
        {
            projectFolder = folder ?? "";
        }

        public static string ExtractStackTrace()
        {
            return PostprocessStacktrace(new StackTrace(1, true).ToString(), false);
        }

        internal static string PostprocessStacktrace(string oldString, bool stripEngineInternalInformation)
        {
            if (oldString == null)
                return "";
            StringBuilder result = new StringBuilder(oldString.Length);
            foreach (string raw in oldString.Split('\n'))
            {
                string line = raw.Trim();
                if (line.Length == 0)
                    continue;
                if (line.StartsWith("at "))
                    line = line.Substring(3);
                int inFile = line.IndexOf(" in ");
                if (inFile >= 0)
                {
                    string location = line.Substring(inFile + 4);
                    line = line.Substring(0, inFile) + " (at " + location.Replace(":line ", ":") + ")";
                }
                result.Append(line).Append('\n');
            }
            return result.ToString();
        }
    }
}
