using TavloEngine;

namespace SampleGame
{
    // Moves its object in its plane with the arrow keys, at a fixed speed; Escape ends the game.
    // With "-sample-game-log-axis" it also logs the "Horizontal" axis every frame and ends the game
    // once the axis, having reached 1, is back at 0.
    public class ArrowKeyMover : MonoBehaviour
    {
        public const float kUnitsPerSecond = 2.0f;

        int m_Frames;
        bool m_AxisReachedOne;
        int m_LogAxis = -1;

        bool LogAxis
        {
            get
            {
                if (m_LogAxis < 0)
                    m_LogAxis = System.Array.IndexOf(System.Environment.GetCommandLineArgs(), "-sample-game-log-axis") >= 0 ? 1 : 0;
                return m_LogAxis == 1;
            }
        }

        void Start()
        {
            if (SampleGameReport.Frames > 0)
                Debug.Log("ArrowKeyMover started on " + name);
        }

        void Update()
        {
            if (Input.GetKeyDown("escape"))
                Application.Quit();
            float distance = kUnitsPerSecond * Time.deltaTime;
            Vector3 position = transform.position;
            Vector3 direction = Vector3.zero;
            if (Input.GetKey("left")) direction += Vector3.left;
            if (Input.GetKey("right")) direction += Vector3.right;
            if (Input.GetKey("up")) direction += Vector3.up;
            if (Input.GetKey("down")) direction += Vector3.down;
            if (direction != Vector3.zero)
            {
                position += direction * distance;
                transform.position = position;
            }
            if (LogAxis)
            {
                float axis = Input.GetAxis("Horizontal");
                Debug.Log("Horizontal axis: " + SampleGameReport.Fixed(axis));
                if (axis >= 1.0f)
                    m_AxisReachedOne = true;
                else if (m_AxisReachedOne && axis == 0.0f)
                    Application.Quit();
            }
            ++m_Frames;
            if (SampleGameReport.Frames > 0)
                SampleGameReport.Reached(m_Frames, "ArrowKeyMover " + name + ": " + m_Frames + " frames, at (" +
                                                       SampleGameReport.Fixed(position.x) + ", " +
                                                       SampleGameReport.Fixed(position.y) + ", " +
                                                       SampleGameReport.Fixed(position.z) + ")");
        }
    }
}
