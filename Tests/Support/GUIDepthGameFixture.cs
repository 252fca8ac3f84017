// The GUI depth game's scripts. The one behind (depth 5) draws a red button, a magenta one and,
// over the magenta one, a blue window holding a yellow button; the one in front (depth -1) draws a
// green button over the red one and over the window's title. Each click a control takes is logged.
// The test's folder (GUI_DEPTH_FOLDER) gets "before.png" once the GUI runs, then a "ready" file;
// after the window's button is clicked (the last step), "after.png", and the game quits.
using System;
using TavloEngine;

namespace PlayerScripts
{
    public class GUIDepthGameBack : MonoBehaviour
    {
        int backClicks, underClicks, windowClicks;
        GUIStyle red, magenta, blue, yellow, cyan;
        string folder;
        int repaints;
        bool captured, readySaid;
        int quitAt = -1;

        public static Texture2D Solid(float r, float g, float b)
        {
            Texture2D t = new Texture2D(2, 2);
            Color c = new Color { r = r, g = g, b = b, a = 1 };
            t.SetPixels(new Color[] { c, c, c, c });
            t.Apply();
            return t;
        }

        // Only the normal state has a background: hover, active and focused fall back to it.
        public static GUIStyle Plain(float r, float g, float b)
        {
            GUIStyle style = new GUIStyle();
            style.normal.background = Solid(r, g, b);
            return style;
        }

        static Rect R(float x, float y, float w, float h)
        {
            return new Rect { m_XMin = x, m_YMin = y, m_Width = w, m_Height = h };
        }

        void Start()
        {
            folder = Environment.GetEnvironmentVariable("GUI_DEPTH_FOLDER");
            red = Plain(1, 0, 0);
            magenta = Plain(1, 0, 1);
            blue = Plain(0, 0, 1);
            blue.onNormal.background = blue.normal.background;
            yellow = Plain(1, 1, 0);
            cyan = Plain(0, 1, 1);
        }

        void Update()
        {
            if (folder == null)
                return;
            if (!captured && repaints > 3)
            {
                captured = true;
                Application.CaptureScreenshot(folder + "/before.png", 1);
            }
            if (captured && !readySaid && System.IO.File.Exists(folder + "/before.png"))
            {
                readySaid = true;
                System.IO.File.WriteAllText(folder + "/ready", "ready");
            }
            if (quitAt >= 0 && Time.frameCount == quitAt - 2)
                Application.CaptureScreenshot(folder + "/after.png", 1);
            if (quitAt >= 0 && Time.frameCount >= quitAt)
                Application.Quit();
            // A game that waits for input that never comes gives up rather than run to the test's limit.
            if (Time.realtimeSinceStartup > 60 && quitAt < 0)
            {
                Debug.Log("GUI depth game gave up");
                quitAt = Time.frameCount;
            }
        }

        void OnGUI()
        {
            GUI.depth = 5;
            if (Event.current.type == EventType.Repaint)
                repaints++;
            if (GUI.Button(R(10, 10, 120, 60), "", red))
                Debug.Log("Back clicked " + (++backClicks));
            if (GUI.Button(R(170, 120, 60, 30), "", magenta))
                Debug.Log("Under clicked " + (++underClicks));
            GUI.Window(1, R(150, 80, 160, 100), Contents, "", blue);
        }

        void Contents(int id)
        {
            if (GUI.Button(R(10, 30, 140, 50), "", windowClicks == 0 ? yellow : cyan))
            {
                Debug.Log("Window clicked " + (++windowClicks));
                if (quitAt < 0)
                    quitAt = Time.frameCount + 6;
            }
        }
    }

    public class GUIDepthGameFront : MonoBehaviour
    {
        int clicks;
        GUIStyle green, white;

        void Start()
        {
            green = GUIDepthGameBack.Plain(0, 1, 0);
            white = GUIDepthGameBack.Plain(1, 1, 1);
        }

        void OnGUI()
        {
            GUI.depth = -1;
            if (GUI.Button(new Rect { m_XMin = 90, m_YMin = 40, m_Width = 120, m_Height = 60 }, "", clicks == 0 ? green : white))
                Debug.Log("Front clicked " + (++clicks));
        }
    }
}
