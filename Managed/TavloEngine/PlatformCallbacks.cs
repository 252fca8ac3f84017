using System;
using System.Runtime.CompilerServices;
using System.Runtime.InteropServices;

// Callbacks of platform services the Linux player has none of (the game-centre and speech
// services of other players): the engine finds them all the same, and nothing calls them here.
namespace TavloEngine.SocialPlatforms.GameCenter
{
    [StructLayout(LayoutKind.Sequential)]
    public struct GcUserProfileData
    {
        public string userName, userID;
        public int isFriend;
        public Texture2D image;
    }
    [StructLayout(LayoutKind.Sequential)]
    public struct GcAchievementData
    {
        public string m_Identifier;
        public double m_PercentCompleted;
        public int m_Completed, m_Hidden, m_LastReportedDate;
    }
    [StructLayout(LayoutKind.Sequential)]
    public struct GcAchievementDescriptionData
    {
        public string m_Identifier, m_Title;
        public Texture2D m_Image;
        public string m_AchievedDescription, m_UnachievedDescription;
        public int m_Hidden, m_Points;
    }
    [StructLayout(LayoutKind.Sequential)]
    public struct GcScoreData
    {
        public string m_Category;
        public uint m_ValueLow;
        public int m_ValueHigh, m_Date;
        public string m_FormattedValue, m_PlayerID;
        public int m_Rank;
    }

    // The shell's answers, with the arguments it passes: a request's callback object leads where
    // the request had one; results are ints (1 success, 0 not).
    public class GameCenterPlatform
    {
        static void AchievementCallbackWrapper(object callback, GcAchievementData[] result) {}
        // Who hears the sign-in's answer (set by the social platform's Authenticate).
        internal static Action<bool, string> s_AuthenticateCallback;
        static void AuthenticateCallbackWrapper(int result, string error)
        {
            var callback = s_AuthenticateCallback;
            if (callback != null)
                callback(result == 1, error);
        }
        static void ClearAchievementDescriptions(int size) {}
        static void ClearFriends(int size) {}
        static void ClearUsers(int size) {}
        static void LeaderboardCallbackWrapper(object callback, int result)
        {
            var done = callback as Action<bool>;
            if (done != null)
                done(result == 1);
        }
        static void PopulateLocalUser() {}
        static void ProgressCallbackWrapper(object callback, int result) {}
        static void SafeSetUserImage(ref GcUserProfileData[] array, Texture2D texture, int number) {}
        static void ScoreCallbackWrapper(object callback, int result)
        {
            var done = callback as Action<bool>;
            if (done != null)
                done(result == 1);
        }
        static void ScoreLoaderCallbackWrapper(object callback, GcScoreData[] result) {}
        static void SetAchievementDescription(GcAchievementDescriptionData data, int number) {}
        static void SetAchievementDescriptionImage(Texture2D texture, int number) {}
        static void SetFriendImage(Texture2D texture, int number) {}
        static void SetFriends(GcUserProfileData data, int number) {}
        static void SetUser(GcUserProfileData data, int number) {}
        static void SetUserImage(Texture2D texture, int number) {}
        static void TriggerAchievementDescriptionCallback(object callback) {}
        static void TriggerFriendsCallbackWrapper(object callback, int result) {}
        static void TriggerResetAchievementCallback(int result) {}
        static void TriggerUsersCallbackWrapper(object callback) {}

        // The service's requests; the glue of a player that has the service answers through the
        // wrappers above.
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern void Internal_Authenticate();
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern bool Internal_Authenticated();
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern string Internal_UserName();
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern string Internal_UserID();
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern bool Internal_Underage();
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern Texture2D Internal_UserImage();
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern void Internal_LoadFriends(object callback);
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern void Internal_LoadUsers(string[] userIds, object callback);
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern void Internal_LoadAchievementDescriptions(object callback);
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern void Internal_LoadAchievements(object callback);
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern void Internal_ReportProgress(string id, double progress, object callback);
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern void Internal_ReportScore(long score, string category, object callback);
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern void Internal_LoadScores(string category, object callback);
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern void Internal_ShowAchievementsUI();
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern void Internal_ShowLeaderboardUI();
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern void Internal_ShowSpecificLeaderboardUI(string leaderboardID, int timeScope);
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern void Internal_ResetAllAchievements();
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern void Internal_ShowDefaultAchievementBanner(bool value);
    }

    // A leaderboard whose scores the service loads; its native leaderboard lives until Dispose.
    [StructLayout(LayoutKind.Sequential)]
    public sealed class GcLeaderboard
    {
        IntPtr m_InternalLeaderboard;
        object m_GenericLeaderboard;

        internal GcLeaderboard(object board) { m_GenericLeaderboard = board; }
        // A query's answer, before its callback: the rows, the local user's row when there is
        // one, the leaderboard's range (a boxed uint) and its title.
        internal GcScoreData[] m_Scores = new GcScoreData[0];
        internal bool m_HasLocalScore;
        internal GcScoreData m_LocalScore;
        internal uint m_MaxRange;
        internal string m_Title;
        void SetScores(GcScoreData[] scores) { m_Scores = scores ?? new GcScoreData[0]; }
        void SetLocalScore(GcScoreData score) { m_LocalScore = score; m_HasLocalScore = true; }
        void SetMaxRange(object maxRange) { m_MaxRange = maxRange is uint ? (uint)maxRange : 0; }
        void SetTitle(string title) { m_Title = title; }
        [MethodImpl(MethodImplOptions.InternalCall)] internal extern void Internal_LoadScores(string category, int from, int count, string[] userIDs, int playerScope, int timeScope, object callback);
        [MethodImpl(MethodImplOptions.InternalCall)] internal extern bool Loading();
        [MethodImpl(MethodImplOptions.InternalCall)] internal extern void Dispose();
    }
}

namespace TavloEngine.Windows.Speech
{
    public sealed class DictationRecognizer
    {
        static void DictationRecognizer_InvokeCompletedEvent(DictationRecognizer recognizer, int cause) {}
        static void DictationRecognizer_InvokeErrorEvent(DictationRecognizer recognizer, string error, int hresult) {}
        static void DictationRecognizer_InvokeHypothesisGeneratedEvent(DictationRecognizer recognizer, string text) {}
        static void DictationRecognizer_InvokeResultGeneratedEvent(DictationRecognizer recognizer, string text,
                                                                   int confidence) {}

        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_CALL_Create(DictationRecognizer self, int minimumConfidence, int topic, out IntPtr value);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void Start(IntPtr self);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void Stop(IntPtr self);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void Destroy(IntPtr self);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void DestroyThreaded(IntPtr self);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern int GetStatus(IntPtr self);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern float GetAutoSilenceTimeoutSeconds(IntPtr self);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetAutoSilenceTimeoutSeconds(IntPtr self, float value);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern float GetInitialSilenceTimeoutSeconds(IntPtr self);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetInitialSilenceTimeoutSeconds(IntPtr self, float value);
    }

    public static class PhraseRecognitionSystem
    {
        static void PhraseRecognitionSystem_InvokeErrorEvent(int errorCode) {}
        static void PhraseRecognitionSystem_InvokeStatusChangedEvent(int status) {}

        public static extern bool isSupported { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public static extern int Status { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void Restart();
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void Shutdown();
    }

    public abstract class PhraseRecognizer
    {
        static void InvokePhraseRecognizedEvent(PhraseRecognizer recognizer, string text, int confidence) {}
        static object MarshalSemanticMeaning(IntPtr keys, IntPtr values, IntPtr valueSizes, int count) { return null; }

        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_CALL_CreateFromKeywords(PhraseRecognizer self, string[] keywords, int minimumConfidence, out IntPtr value);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_CALL_CreateFromGrammarFile(PhraseRecognizer self, string grammarFilePath, int minimumConfidence, out IntPtr value);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void Start_Internal(IntPtr recognizer);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void Stop_Internal(IntPtr recognizer);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern bool IsRunning_Internal(IntPtr recognizer);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void Destroy(IntPtr recognizer);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void DestroyThreaded(IntPtr recognizer);
    }
}
