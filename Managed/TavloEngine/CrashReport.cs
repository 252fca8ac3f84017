using System;
using System.Runtime.CompilerServices;

namespace TavloEngine
{
    // Crash reports kept on the device; this player keeps none.
    public sealed class CrashReport
    {
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern string[] GetReports();
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern string GetReportData(string id, out double secondsSinceEpoch);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern bool RemoveReport(string id);

        readonly string id;
        public readonly DateTime time;
        public readonly string text;

        CrashReport(string id, DateTime time, string text)
        {
            this.id = id;
            this.time = time;
            this.text = text;
        }

        public static CrashReport[] reports
        {
            get
            {
                string[] ids = GetReports();
                CrashReport[] result = new CrashReport[ids.Length];
                for (int i = 0; i < ids.Length; ++i)
                {
                    double seconds;
                    string text = GetReportData(ids[i], out seconds);
                    result[i] = new CrashReport(ids[i], new DateTime(1970, 1, 1).AddSeconds(seconds), text);
                }
                return result;
            }
        }

        public static CrashReport lastReport
        {
            get
            {
                CrashReport[] all = reports;
                return all.Length > 0 ? all[all.Length - 1] : null;
            }
        }

        public void Remove() { RemoveReport(id); }
    }
}
