// Player scripts of the games that test the player itself: messages, quitting, stored field defaults,
// the joystick mapping and game service calls. The other games' scripts are in PlayerScripts*Fixture.cs.
using TavloEngine;
using TavloEngine.AI;

namespace PlayerScripts
{
    // Receives the messages that MessageSender sends to its game object; each call says what it got.
    // Refuses the first quit it is told of, and says so; the next one goes through.
    public class QuitRefuser : MonoBehaviour
    {
        int refusals;
        bool toldRunning;
        void OnApplicationQuit()
        {
            if (refusals++ > 0)
                return;
            Debug.Log("QuitRefuser refused the quit");
            Application.CancelQuit();
        }
        void Update()
        {
            if (refusals != 1 || toldRunning)
                return;
            toldRunning = true;
            Debug.Log("QuitRefuser still running");
        }
    }

    public class MessageReceiver : MonoBehaviour
    {
        void TakesInt(int value) { Debug.Log("TakesInt got " + value); }
        void TakesFloat(float value) { Debug.Log("TakesFloat got hundredths " + (int)(value * 100.0f)); }
    }

    // Sends arguments that do not fit the receiver's parameter (a string and a game object to an int and
    // to a float) between arguments that do, then says it went on.
    public class MessageSender : MonoBehaviour
    {
        void Start()
        {
            gameObject.SendMessage("TakesInt", 2.75f);
            gameObject.SendMessage("TakesInt", "text");
            gameObject.SendMessage("TakesInt", gameObject);
            gameObject.SendMessage("TakesFloat", "text");
            gameObject.SendMessage("TakesFloat", gameObject);
            gameObject.SendMessage("TakesFloat", 3);
            Debug.Log("MessageSender went on after every call");
        }
    }

    // Serialized fields with class defaults; a data folder that stores the behaviour without them
    // must leave the defaults in place.
    public class FieldDefaults : MonoBehaviour
    {
        public int count = 7;
        public string label = "seven";
        public int[] values = new int[] { 1, 2, 3 };
        public int after = 11;

        void Start()
        {
            Debug.Log("FieldDefaults count " + count + " label " + label + " values " + values.Length + " after " + after);
        }
    }

    // Reaches the real-time GI module of the player: synchronous mode sticks only when one runs.
    // Asks the player's shell whether two controllers are mapped ones, a named one and a null name,
    // on its third frame; a call the player does not register raises, and the script says which.
    public class JoystickMappingProbe : MonoBehaviour
    {
        int m_Frames;

        static string Ask(string name)
        {
            try
            {
                return Input.IsJoystickPreconfigured(name).ToString();
            }
            catch (System.Exception e)
            {
                return "raised " + e.GetType().Name;
            }
        }

        void Update()
        {
            if (++m_Frames == 3)
                Debug.Log("JoystickMappingProbe named " + Ask("No Such Pad") + " null " + Ask(null));
        }
    }

    // Asks the player's shell on its second frame whether the game service has a signed-in user and
    // who, through the service's calls the engine's assembly declares (internal, so reached by
    // reflection), and whether a mouse is present; a call the player does not register raises, and
    // the script says which.
    public class GameServiceProbe : MonoBehaviour
    {
        int m_Frames;

        static string Ask(string call)
        {
            try
            {
                var method = typeof(TavloEngine.SocialPlatforms.GameCenter.GameCenterPlatform).GetMethod(
                    call, System.Reflection.BindingFlags.NonPublic | System.Reflection.BindingFlags.Static);
                return "'" + method.Invoke(null, null) + "'";
            }
            catch (System.Reflection.TargetInvocationException e)
            {
                return "raised " + e.InnerException.GetType().Name;
            }
            catch (System.Exception e)
            {
                return "raised " + e.GetType().Name;
            }
        }

        void Update()
        {
            if (++m_Frames == 2)
                Debug.Log("GameServiceProbe authenticated " + Ask("Internal_Authenticated") + " user " +
                          Ask("Internal_UserName") + " mouse " + Input.mousePresent);
        }
    }

    // The vector of three numbers, for the physics probes.
    static class ProbeMath
    {
        public static Vector3 V(float x, float y, float z)
        {
            Vector3 v;
            v.x = x;
            v.y = y;
            v.z = z;
            return v;
        }
    }
}
