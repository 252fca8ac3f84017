// The GUI controls game's script: a button that counts its clicks into a label, a toggle, a window
// that drags by its title and holds a text field, and a confirm window that is modal while open.
// Every change is logged. The test's folder (GUI_GAME_FOLDER) gets a "ready" file once the GUI
// runs with a screenshot "start.png" of that frame (before any input), and a screenshot "done.png" a
// few frames after the third count, the last step; the game then quits. The toggle is red when off
// and yellow when on.
using System;
using TavloEngine;

namespace PlayerScripts
{
    public class GUIControlsGame : MonoBehaviour
    {
        int clicks;
        bool flag;
        string typed = "";
        bool confirming;
        Rect window = new Rect { m_XMin = 150, m_YMin = 60, m_Width = 150, m_Height = 80 };
        GUIStyle windowStyle, buttonStyle, toggleStyle;
        string folder;
        bool readySaid;
        int quitAt = -1;

        static Texture2D Solid(float r, float g, float b)
        {
            Texture2D t = new Texture2D(2, 2);
            Color c = new Color { r = r, g = g, b = b, a = 1 };
            t.SetPixels(new Color[] { c, c, c, c });
            t.Apply();
            return t;
        }

        void Start()
        {
            folder = Environment.GetEnvironmentVariable("GUI_GAME_FOLDER");
            windowStyle = new GUIStyle();
            windowStyle.normal.background = Solid(0, 0, 1);
            windowStyle.onNormal.background = Solid(0, 0, 1);
            buttonStyle = new GUIStyle();
            buttonStyle.normal.background = Solid(0, 1, 0);
            buttonStyle.hover.background = Solid(0, 1, 0);
            buttonStyle.active.background = Solid(0, 1, 0);
            toggleStyle = new GUIStyle();
            toggleStyle.normal.background = Solid(1, 0, 0);
            toggleStyle.onNormal.background = Solid(1, 1, 0);
        }

        void Update()
        {
            if (quitAt >= 0 && Time.frameCount == quitAt - 2 && folder != null)
                Application.CaptureScreenshot(folder + "/done.png", 1);
            if (quitAt >= 0 && Time.frameCount >= quitAt)
                Application.Quit();
            // A game that waits for input that never comes gives up rather than run to the test's limit.
            if (Time.realtimeSinceStartup > 60 && quitAt < 0)
            {
                Debug.Log("GUI game gave up");
                quitAt = Time.frameCount;
            }
        }

        void OnGUI()
        {
            if (!readySaid && Event.current.type == EventType.Repaint && folder != null)
            {
                readySaid = true;
                Application.CaptureScreenshot(folder + "/start.png", 1);
                System.IO.File.WriteAllText(folder + "/ready", "ready");
            }
            if (GUI.Button(new Rect { m_XMin = 10, m_YMin = 10, m_Width = 80, m_Height = 30 }, "Count", buttonStyle))
            {
                clicks++;
                Debug.Log("Clicks " + clicks);
                if (clicks == 3 && quitAt < 0)
                    quitAt = Time.frameCount + 5;
            }
            GUI.Label(new Rect { m_XMin = 100, m_YMin = 10, m_Width = 40, m_Height = 30 }, clicks.ToString());
            bool on = GUI.Toggle(new Rect { m_XMin = 10, m_YMin = 50, m_Width = 80, m_Height = 20 }, flag, "Flag", toggleStyle);
            if (on != flag)
            {
                flag = on;
                Debug.Log("Flag " + flag);
            }
            if (GUI.Button(new Rect { m_XMin = 10, m_YMin = 200, m_Width = 80, m_Height = 30 }, "Confirm", buttonStyle))
            {
                confirming = true;
                Debug.Log("Modal open");
            }
            Rect moved = GUI.Window(1, window, Notes, "Notes", windowStyle);
            if (moved.m_Width > 0 && (moved.m_XMin != window.m_XMin || moved.m_YMin != window.m_YMin))
                Debug.Log("Window at " + moved.m_XMin + "," + moved.m_YMin);
            if (moved.m_Width > 0)
                window = moved;
            if (confirming)
                GUI.ModalWindow(2, new Rect { m_XMin = 110, m_YMin = 150, m_Width = 100, m_Height = 60 }, Confirm, "Sure?", windowStyle);
        }

        void Notes(int id)
        {
            string now = GUI.TextField(new Rect { m_XMin = 10, m_YMin = 30, m_Width = 120, m_Height = 20 }, typed);
            if (now != typed)
            {
                typed = now;
                Debug.Log("Typed [" + typed + "]");
            }
            GUI.DragWindow(new Rect { m_XMin = 0, m_YMin = 0, m_Width = 10000, m_Height = 20 });
        }

        void Confirm(int id)
        {
            if (GUI.Button(new Rect { m_XMin = 10, m_YMin = 25, m_Width = 80, m_Height = 25 }, "OK", buttonStyle))
            {
                confirming = false;
                Debug.Log("Modal closed");
            }
        }
    }
}
