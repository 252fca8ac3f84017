// The joystick game's script: says the connected joysticks' names whenever they change, as the
// player's shell lists them.
using TavloEngine;

namespace PlayerScripts
{
    public class JoystickNamesProbe : MonoBehaviour
    {
        string m_Last;

        void Update()
        {
            string names = "[" + string.Join(",", Input.GetJoystickNames()) + "]";
            if (names == m_Last)
                return;
            m_Last = names;
            Debug.Log("JoystickNamesProbe " + names);
        }
    }
}
