// Scripts of the text-in-the-scene game: the text mesh label and the GUI text score change their
// texts together in one frame, and the camera's GUI layer is asked what lies under the score.
using TavloEngine;

namespace PlayerScripts
{
    // On the GUI text. In frame 5 the label becomes "MOVED" and the score "SCORE 42"; in frame 6
    // the GUI layer is asked for the element at the middle of the score's screen rectangle and at a
    // corner of the screen where nothing lies.
    public class TextSceneChanger : MonoBehaviour
    {
        void Update()
        {
            GUIText score = GetComponent<GUIText>();
            if (Time.frameCount == 5)
            {
                TextMesh label = GameObject.Find("Text Mesh").GetComponent<TextMesh>();
                label.text = "MOVED";
                score.text = "SCORE 42";
                Debug.Log("Texts changed in frame " + Time.frameCount + " to " + label.text + " and " + score.text);
            }
            else if (Time.frameCount == 6)
            {
                GUILayer layer = Camera.main.GetComponent<GUILayer>();
                Rect r = score.GetScreenRect();
                Vector3 middle = new Vector3(r.m_XMin + r.m_Width / 2.0f, r.m_YMin + r.m_Height / 2.0f, 0.0f);
                foreach (Vector3 point in new Vector3[] { middle, new Vector3(2.0f, 2.0f, 0.0f) })
                {
                    GUIElement hit = layer.HitTest(point);
                    Debug.Log("HitTest at " + (int)point.x + "," + (int)point.y + " of rect " + (int)r.m_Width + "x" +
                              (int)r.m_Height + " names " + (hit != null ? hit.name : "nothing"));
                }
            }
        }
    }

    // On the GUI text, for a test that clicks the game's window. From frame 3 the test's folder
    // (TEXT_SCENE_FOLDER) gets a "ready" file with the middle of the score's screen rectangle in
    // window pixels (rows from the top). Each press of the left button is hit-tested by the camera's
    // GUI layer at the mouse position and logged, and leaves a file "clicked-<n>"; the game quits at
    // the second.
    public class TextSceneClicker : MonoBehaviour
    {
        string m_Folder;
        bool m_ReadySaid;
        int m_Clicks;

        void Update()
        {
            if (m_Folder == null)
                m_Folder = System.Environment.GetEnvironmentVariable("TEXT_SCENE_FOLDER");
            if (m_Folder == null)
                return;
            if (!m_ReadySaid && Time.frameCount >= 3)
            {
                m_ReadySaid = true;
                Rect r = GetComponent<GUIText>().GetScreenRect();
                int x = (int)(r.m_XMin + r.m_Width / 2.0f);
                int row = Screen.height - (int)(r.m_YMin + r.m_Height / 2.0f);
                System.IO.File.WriteAllText(m_Folder + "/ready.part", x + " " + row);
                System.IO.File.Move(m_Folder + "/ready.part", m_Folder + "/ready");
            }
            if (!Input.GetMouseButtonDown(0))
                return;
            GUILayer layer = Camera.main.GetComponent<GUILayer>();
            Vector3 mouse = Input.mousePosition;
            GUIElement hit = layer.HitTest(mouse);
            ++m_Clicks;
            Debug.Log("Click " + m_Clicks + " at " + (int)mouse.x + "," + (int)mouse.y + " names " +
                      (hit != null ? hit.name : "nothing"));
            System.IO.File.WriteAllText(m_Folder + "/clicked-" + m_Clicks, "");
            if (m_Clicks == 2)
                Application.Quit();
        }
    }
}
