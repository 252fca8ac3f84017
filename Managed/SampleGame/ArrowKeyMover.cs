using TavloEngine;

namespace SampleGame
{
    // Moves its object in its plane with the arrow keys, at a fixed speed; Escape ends the game.
    public class ArrowKeyMover : MonoBehaviour
    {
        public const float kUnitsPerSecond = 2.0f;

        int m_Frames;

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
            bool moved = false;
            if (Input.GetKey("left")) { position.x -= distance; moved = true; }
            if (Input.GetKey("right")) { position.x += distance; moved = true; }
            if (Input.GetKey("up")) { position.y += distance; moved = true; }
            if (Input.GetKey("down")) { position.y -= distance; moved = true; }
            if (moved)
                transform.position = position;
            ++m_Frames;
            if (SampleGameReport.Frames > 0)
                SampleGameReport.Reached(m_Frames, "ArrowKeyMover " + name + ": " + m_Frames + " frames, at (" +
                                                       SampleGameReport.Fixed(position.x) + ", " +
                                                       SampleGameReport.Fixed(position.y) + ", " +
                                                       SampleGameReport.Fixed(position.z) + ")");
        }
    }
}
