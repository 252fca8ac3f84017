// The input games' scripts: the connected joysticks' names, and the typed text, the composition,
// the mouse position and the full-screen state, each said whenever it changes.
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

    public class InputLogProbe : MonoBehaviour
    {
        string m_Last;

        void Start()
        {
            Input.imeCompositionMode = 1;
        }

        void Update()
        {
            Vector3 mouse = Input.mousePosition;
            string line = "input [" + Input.inputString + "] composition [" + Input.compositionString + "] mouse (" +
                          (int)mouse.x + ", " + (int)mouse.y + ") button " + Input.GetMouseButton(0) + " fullScreen " +
                          Screen.fullScreen;
            if (line == m_Last)
                return;
            m_Last = line;
            Debug.Log("InputLogProbe " + line);
        }
    }
}
