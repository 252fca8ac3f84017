using TavloEngine;

namespace PlayerScripts
{
    // A software cursor of 6 x 4 green pixels, its hot spot 2 right of and 1 below the top left, set
    // as the game starts; with "-hide-software-cursor" the cursor is hidden in the script's tenth
    // frame.
    public class SoftwareCursorShow : MonoBehaviour
    {
        int m_Frame;
        bool m_Hide;

        void Start()
        {
            Texture2D texture = new Texture2D(6, 4, TextureFormat.ARGB32, false);
            Color[] colors = new Color[6 * 4];
            for (int i = 0; i < colors.Length; ++i)
                colors[i] = new Color { r = 0, g = 1, b = 0, a = 1 };
            texture.SetPixels(colors);
            texture.Apply();
            Cursor.SetCursor(texture, new Vector2 { x = 2, y = 1 }, CursorMode.ForceSoftware);
            m_Hide = System.Array.IndexOf(System.Environment.GetCommandLineArgs(), "-hide-software-cursor") >= 0;
        }

        void Update()
        {
            if (++m_Frame == 10 && m_Hide)
            {
                Cursor.visible = false;
                Debug.Log("SoftwareCursorShow hid the cursor");
            }
        }
    }

    // Asks the device services once, after asking them to start and change: the desktop answers
    // that none of them is there.
    public class DeviceAnswers : MonoBehaviour
    {
        void Start()
        {
            LocationService location = new LocationService();
            Compass compass = new Compass();
            location.Start(1, 1);
            compass.enabled = true;
            Input.compensateSensors = true;
            Input.backButtonLeavesApp = true;
            Vector3 raw = compass.rawVector, acceleration = Input.acceleration;
            Debug.Log("DeviceAnswers location " + location.status + " " + location.isEnabledByUser + ", compass " +
                      compass.enabled + " " + compass.trueHeading + " " + compass.magneticHeading + " " +
                      compass.headingAccuracy + " " + raw.x + " " + raw.y + " " + raw.z + " " + compass.timestamp + ", gyroscope " +
                      Input.isGyroAvailable + ", acceleration " + acceleration.x + " " + acceleration.y + " " + acceleration.z + " " +
                      Input.accelerationEventCount + ", orientation " + Input.deviceOrientation + ", touch " +
                      Input.touchSupported + " " + Input.touchCount + ", sensors " + Input.compensateSensors +
                      ", back button " + Input.backButtonLeavesApp);
        }
    }
}
