// The GUI core game's scripts. The back one draws a blue box at depth 1; the front one draws a green
// box at depth 0 over part of it, a clip at (200, 20) of 100 x 50 scrolled up by 20 with a red box
// and two labels in it, and two text fields. It logs the identifier it asks for whenever it changes,
// each change of the focused control and of the typed text. The test's folder (GUI_CORE_FOLDER) gets
// a "ready" file once the GUI repaints, and "typed.png" a few frames after "ab" was typed into the
// second field; the game then quits. It also draws the game skin's box and a label in the skin's
// label style.
using System;
using TavloEngine;

namespace PlayerScripts
{
    static class IMGUICoreLooks
    {
        public static GUIStyle Solid(float r, float g, float b)
        {
            Texture2D t = new Texture2D(2, 2);
            Color c = new Color { r = r, g = g, b = b, a = 1 };
            t.SetPixels(new Color[] { c, c, c, c });
            t.Apply();
            GUIStyle style = new GUIStyle();
            style.normal.background = t;
            style.focused.background = t;
            return style;
        }

        public static Rect At(float x, float y, float w, float h)
        {
            return new Rect { m_XMin = x, m_YMin = y, m_Width = w, m_Height = h };
        }
    }

    public class IMGUICoreGameBack : MonoBehaviour
    {
        GUIStyle blue;

        void Start() { blue = IMGUICoreLooks.Solid(0, 0, 1); }

        void OnGUI()
        {
            GUI.depth = 1;
            if (Event.current.type == EventType.Repaint)
                blue.Draw(IMGUICoreLooks.At(20, 20, 100, 60), GUIContent.none, false, false, false, false);
        }
    }

    public class IMGUICoreGame : MonoBehaviour
    {
        GUIStyle green, red, field, label;
        string first = "", second = "";
        string folder;
        bool readySaid, skinSaid;
        int seenId = -2;
        int focused;
        int captureAt = -1, quitAt = -1;
        // When "ab" was seen typed: the last key restarted the cursor's blinking just before.
        float typedAt = -1;

        void Start()
        {
            folder = Environment.GetEnvironmentVariable("GUI_CORE_FOLDER");
            green = IMGUICoreLooks.Solid(0, 1, 0);
            red = IMGUICoreLooks.Solid(1, 0, 0);
            field = IMGUICoreLooks.Solid(1, 1, 1);
            field.normal.textColor = new Color { r = 1, g = 0, b = 0, a = 1 };
            field.focused.textColor = new Color { r = 1, g = 0, b = 0, a = 1 };
            label = new GUIStyle();
            label.normal.textColor = new Color { r = 1, g = 1, b = 1, a = 1 };
        }

        void Update()
        {
            // The cursor blinks twice a second from the last key, shown for the first quarter second
            // of each half: the picture is taken from the capture frame on, in a frame early in a
            // shown quarter (a loaded machine's frames may take longer than the quarter).
            if (captureAt >= 0 && Time.frameCount >= captureAt && folder != null)
            {
                double blinks = (Time.realtimeSinceStartup - typedAt) * 2.0;
                if (blinks - System.Math.Floor(blinks) < 0.2)
                {
                    Application.CaptureScreenshot(folder + "/typed.png", 1);
                    captureAt = -2;
                    quitAt = Time.frameCount + 3;
                }
            }
            if (quitAt >= 0 && Time.frameCount >= quitAt)
                Application.Quit();
            // A game that waits for input that never comes gives up rather than run to the test's limit.
            if (Time.realtimeSinceStartup > 60 && quitAt < 0)
            {
                Debug.Log("GUI core game gave up");
                quitAt = Time.frameCount;
            }
        }

        void OnGUI()
        {
            GUI.depth = 0;
            Event e = Event.current;
            if (!readySaid && e.type == EventType.Repaint && folder != null)
            {
                readySaid = true;
                System.IO.File.WriteAllText(folder + "/ready", "ready");
            }
            // The same call in the same place is the same control in every pass, event and frame.
            int id = GUIUtility.GetControlID(FocusType.Passive);
            if (id != seenId && e.type != EventType.Used)
            {
                seenId = id;
                Debug.Log("GUI core id " + id + " in " + e.type);
            }
            if (e.type == EventType.Repaint)
                green.Draw(IMGUICoreLooks.At(80, 50, 100, 60), GUIContent.none, false, false, false, false);

            // The game skin from the built-in resources: its box and its label style.
            GUISkin skin = GUI.skin;
            if (!skinSaid)
            {
                skinSaid = true;
                Debug.Log("GUI core skin " + (skin != null ? skin.name : "none"));
            }
            if (e.type == EventType.Repaint && skin != null && skin.box != null)
                skin.box.Draw(IMGUICoreLooks.At(200, 100, 100, 30), GUIContent.none, false, false, false, false);
            GUI.Label(IMGUICoreLooks.At(200, 140, 110, 24), "Skin");

            GUIClip.Push(IMGUICoreLooks.At(200, 20, 100, 50), new Vector2 { x = 0, y = -20 }, new Vector2(), false);
            if (e.type == EventType.Repaint)
            {
                red.Draw(IMGUICoreLooks.At(50, 10, 100, 30), GUIContent.none, false, false, false, false);
                label.Draw(IMGUICoreLooks.At(5, 0, 90, 18), new GUIContent("Hidden"), false, false, false, false);
                label.Draw(IMGUICoreLooks.At(5, 40, 90, 20), new GUIContent("Shown"), false, false, false, false);
            }
            GUIClip.Pop();

            GUI.SetNextControlName("first");
            string nowFirst = GUI.TextField(IMGUICoreLooks.At(20, 140, 120, 24), first, field);
            GUI.SetNextControlName("second");
            Rect secondAt = IMGUICoreLooks.At(20, 190, 120, 24);
            string nowSecond = GUI.TextField(secondAt, second, field);
            if (GUIUtility.keyboardControl != focused)
            {
                focused = GUIUtility.keyboardControl;
                Debug.Log("GUI core focus [" + GUI.GetNameOfFocusedControl() + "] " + focused);
            }
            if (nowFirst != first || nowSecond != second)
            {
                first = nowFirst;
                second = nowSecond;
                Debug.Log("GUI core typed [" + first + "] [" + second + "]");
                if (second == "ab" && captureAt == -1)
                {
                    Vector2 cursor = field.GetCursorPixelPosition(secondAt, new GUIContent(second), 2);
                    Vector2 start = field.GetCursorPixelPosition(secondAt, new GUIContent(second), 0);
                    Debug.Log("GUI core cursor " + (int)cursor.x + " " + (int)start.x);
                    captureAt = Time.frameCount + 3;
                    typedAt = Time.realtimeSinceStartup;
                }
            }
        }
    }
}
