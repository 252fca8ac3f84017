using System;
using System.Collections.Generic;
using System.Runtime.CompilerServices;
using System.Runtime.InteropServices;

namespace TavloEngine.Analytics
{
    public enum Gender
    {
        Male = 0,
        Female = 1,
        Unknown = 2
    }

    // What an analytics call did; the engine answers these numbers.
    public enum AnalyticsResult
    {
        Ok = 0,
        NotInitialized = 1,
        AnalyticsDisabled = 2,
        TooManyItems = 3,
        SizeLimitReached = 4,
        TooManyRequests = 5,
        InvalidData = 6
    }

    // A custom event with its parameters, owned natively until disposed or collected.
    [StructLayout(LayoutKind.Sequential)]
    internal sealed class CustomEventData : IDisposable
    {
        internal IntPtr m_Ptr;

        public CustomEventData(string name) { InternalCreate(name); }
        ~CustomEventData() { InternalDestroy(); }

        public void Dispose()
        {
            InternalDestroy();
            GC.SuppressFinalize(this);
        }

        [MethodImpl(MethodImplOptions.InternalCall)] extern void InternalCreate(string name);
        [MethodImpl(MethodImplOptions.InternalCall)] internal extern void InternalDestroy();
        [MethodImpl(MethodImplOptions.InternalCall)] public extern bool AddString(string key, string value);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern bool AddBool(string key, bool value);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern bool AddChar(string key, char value);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern bool AddByte(string key, byte value);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern bool AddSByte(string key, sbyte value);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern bool AddInt16(string key, short value);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern bool AddUInt16(string key, ushort value);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern bool AddInt32(string key, int value);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern bool AddUInt32(string key, uint value);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern bool AddInt64(string key, long value);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern bool AddUInt64(string key, ulong value);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern bool AddDouble(string key, double value);

        // One parameter of a dictionary by its value's type; other types go as their text.
        public bool Add(string key, object value)
        {
            if (value == null) return AddString(key, "");
            if (value is string) return AddString(key, (string)value);
            if (value is bool) return AddBool(key, (bool)value);
            if (value is char) return AddChar(key, (char)value);
            if (value is byte) return AddByte(key, (byte)value);
            if (value is sbyte) return AddSByte(key, (sbyte)value);
            if (value is short) return AddInt16(key, (short)value);
            if (value is ushort) return AddUInt16(key, (ushort)value);
            if (value is int) return AddInt32(key, (int)value);
            if (value is uint) return AddUInt32(key, (uint)value);
            if (value is long) return AddInt64(key, (long)value);
            if (value is ulong) return AddUInt64(key, (ulong)value);
            if (value is float) return AddDouble(key, (double)(float)value);
            if (value is double) return AddDouble(key, (double)value);
            return AddString(key, value.ToString());
        }
    }

    // One counted reference on the engine's analytics service (none when analytics is absent).
    [StructLayout(LayoutKind.Sequential)]
    internal sealed class TavloAnalyticsHandler : IDisposable
    {
        internal IntPtr m_Ptr;

        public TavloAnalyticsHandler() { InternalCreate(); }
        ~TavloAnalyticsHandler() { InternalDestroy(); }

        public void Dispose()
        {
            InternalDestroy();
            GC.SuppressFinalize(this);
        }

        [MethodImpl(MethodImplOptions.InternalCall)] extern void InternalCreate();
        [MethodImpl(MethodImplOptions.InternalCall)] internal extern void InternalDestroy();
        [MethodImpl(MethodImplOptions.InternalCall)] public extern uint FlushEvents();
        [MethodImpl(MethodImplOptions.InternalCall)] public extern uint SetUserId(string userId);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern uint SetUserGender(Gender gender);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern uint SetUserBirthYear(int birthYear);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern uint Transaction(string productId, double amount, string currency);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern uint InternalTransaction(string productId, double amount, string currency, string receiptPurchaseData, string signature, bool usingIAPService);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern uint SendCustomEventName(string customEventName);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern uint SendCustomEvent(CustomEventData eventData);
    }

    public static class Analytics
    {
        static TavloAnalyticsHandler s_Handler;

        static TavloAnalyticsHandler Handler
        {
            get
            {
                if (s_Handler == null)
                    s_Handler = new TavloAnalyticsHandler();
                return s_Handler;
            }
        }

        public static AnalyticsResult FlushEvents() { return (AnalyticsResult)Handler.FlushEvents(); }

        public static AnalyticsResult SetUserId(string userId)
        {
            if (string.IsNullOrEmpty(userId))
                throw new ArgumentException("Cannot set userId to an empty or null string");
            return (AnalyticsResult)Handler.SetUserId(userId);
        }

        public static AnalyticsResult SetUserGender(Gender gender) { return (AnalyticsResult)Handler.SetUserGender(gender); }
        public static AnalyticsResult SetUserBirthYear(int birthYear) { return (AnalyticsResult)Handler.SetUserBirthYear(birthYear); }

        public static AnalyticsResult Transaction(string productId, decimal amount, string currency)
        {
            return (AnalyticsResult)Handler.InternalTransaction(productId, Convert.ToDouble(amount), currency, null, null, false);
        }

        public static AnalyticsResult Transaction(string productId, decimal amount, string currency, string receiptPurchaseData, string signature, bool usingIAPService = false)
        {
            return (AnalyticsResult)Handler.InternalTransaction(productId, Convert.ToDouble(amount), currency, receiptPurchaseData, signature, usingIAPService);
        }

        public static AnalyticsResult CustomEvent(string customEventName)
        {
            if (string.IsNullOrEmpty(customEventName))
                throw new ArgumentException("Cannot set custom event name to an empty or null string");
            return (AnalyticsResult)Handler.SendCustomEventName(customEventName);
        }

        public static AnalyticsResult CustomEvent(string customEventName, IDictionary<string, object> eventData)
        {
            if (string.IsNullOrEmpty(customEventName))
                throw new ArgumentException("Cannot set custom event name to an empty or null string");
            if (eventData == null)
                return (AnalyticsResult)Handler.SendCustomEventName(customEventName);
            using (CustomEventData data = new CustomEventData(customEventName))
            {
                foreach (KeyValuePair<string, object> item in eventData)
                    data.Add(item.Key, item.Value);
                return (AnalyticsResult)Handler.SendCustomEvent(data);
            }
        }
    }
}

namespace TavloEngine.CrashReportHandler
{
    public static class CrashReportHandler
    {
        // Whether logged exceptions are reported in this session; false without crash reporting.
        public static extern bool enableCaptureExceptions
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
    }
}
