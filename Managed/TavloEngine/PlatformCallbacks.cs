using System;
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
        public IntPtr image;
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
        public IntPtr m_Image;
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

    public class GameCenterPlatform
    {
        static void AchievementCallbackWrapper(GcAchievementData[] result) {}
        static void AuthenticateCallbackWrapper(int result, string error) {}
        static void ClearAchievementDescriptions(int size) {}
        static void ClearFriends(int size) {}
        static void ClearUsers(int size) {}
        static void LeaderboardCallbackWrapper(object leaderboard, bool success) {}
        static void PopulateLocalUser() {}
        static void ProgressCallbackWrapper(bool success) {}
        static void SafeSetUserImage(ref GcUserProfileData[] array, IntPtr texture, int number) {}
        static void ScoreCallbackWrapper(bool success) {}
        static void ScoreLoaderCallbackWrapper(GcScoreData[] result) {}
        static void SetAchievementDescription(GcAchievementDescriptionData data, int number) {}
        static void SetAchievementDescriptionImage(IntPtr texture, int number) {}
        static void SetFriendImage(IntPtr texture, int number) {}
        static void SetFriends(GcUserProfileData data, int number) {}
        static void SetUser(GcUserProfileData data, int number) {}
        static void SetUserImage(IntPtr texture, int number) {}
        static void TriggerAchievementDescriptionCallback(object descriptions) {}
        static void TriggerFriendsCallbackWrapper(object callback, int result) {}
        static void TriggerResetAchievementCallback(bool result) {}
        static void TriggerUsersCallbackWrapper(object users) {}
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
    }

    public static class PhraseRecognitionSystem
    {
        static void PhraseRecognitionSystem_InvokeErrorEvent(int errorCode) {}
        static void PhraseRecognitionSystem_InvokeStatusChangedEvent(int status) {}
    }

    public abstract class PhraseRecognizer
    {
        static void InvokePhraseRecognizedEvent(PhraseRecognizer recognizer, string text, int confidence) {}
        static object MarshalSemanticMeaning(IntPtr keys, IntPtr values, IntPtr valueSizes, int count) { return null; }
    }
}
