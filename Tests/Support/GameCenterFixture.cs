// A game's use of the Game Center: it signs in, reports a score once signed in, then loads the
// leaderboard's first ten rows and logs them with the local user's row, the range and the title.
// The requests are the platform class's own (internal, so reached by reflection), as the social
// platform layer makes them.
using System;
using System.Reflection;
using TavloEngine;
using TavloEngine.SocialPlatforms.GameCenter;

namespace PlayerScripts
{
    public class GameCenterScoreProbe : MonoBehaviour
    {
        const BindingFlags kInternal = BindingFlags.NonPublic | BindingFlags.Static | BindingFlags.Instance;
        object m_Leaderboard;

        static object Call(Type type, object target, string name, params object[] arguments)
        {
            return type.GetMethod(name, kInternal).Invoke(target, arguments);
        }

        static T Field<T>(object target, string name)
        {
            return (T)target.GetType().GetField(name, kInternal).GetValue(target);
        }

        void Start()
        {
            Action<bool, string> signedIn = OnSignedIn;
            typeof(GameCenterPlatform).GetField("s_AuthenticateCallback", kInternal).SetValue(null, signedIn);
            Call(typeof(GameCenterPlatform), null, "Internal_Authenticate");
        }

        void OnSignedIn(bool success, string error)
        {
            Debug.Log("GameCenterScoreProbe signed in " + success + " as " +
                      Call(typeof(GameCenterPlatform), null, "Internal_UserName"));
            Action<bool> reported = OnReported;
            Call(typeof(GameCenterPlatform), null, "Internal_ReportScore", 4200L, "moor.best", reported);
        }

        void OnReported(bool success)
        {
            Debug.Log("GameCenterScoreProbe reported " + success);
            m_Leaderboard = typeof(GcLeaderboard)
                                .GetConstructor(kInternal, null, new[] {typeof(object)}, null)
                                .Invoke(new object[] {null});
            Action<bool> loaded = OnLoaded;
            Call(typeof(GcLeaderboard), m_Leaderboard, "Internal_LoadScores", "moor.best", 1, 10, null, 0, 2, loaded);
        }

        static string Row(GcScoreData score)
        {
            long value = ((long)score.m_ValueHigh << 32) | score.m_ValueLow;
            return "#" + score.m_Rank + " " + score.m_PlayerID + " " + value + " (" + score.m_FormattedValue + ")";
        }

        void OnLoaded(bool success)
        {
            var scores = Field<GcScoreData[]>(m_Leaderboard, "m_Scores");
            Debug.Log("GameCenterScoreProbe loaded " + success + ": " + scores.Length + " rows of " +
                      Field<uint>(m_Leaderboard, "m_MaxRange") + " in " + Field<string>(m_Leaderboard, "m_Title"));
            foreach (var score in scores)
                Debug.Log("GameCenterScoreProbe row " + Row(score));
            if (Field<bool>(m_Leaderboard, "m_HasLocalScore"))
                Debug.Log("GameCenterScoreProbe local " + Row(Field<GcScoreData>(m_Leaderboard, "m_LocalScore")));
            Call(typeof(GcLeaderboard), m_Leaderboard, "Dispose");
        }
    }
}
