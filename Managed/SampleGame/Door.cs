using TavloEngine;

namespace SampleGame
{
    // The door behind the crate, moved by its Animator: closed until the crate's script sets its
    // controller's trigger, then it slides kTravel units to the left. Says once when it starts to
    // move and once when it stands open.
    public class Door : MonoBehaviour
    {
        public const float kTravel = 1.0f;
        float m_ClosedX;
        bool m_Moving, m_Open;

        void Start()
        {
            m_ClosedX = transform.position.x;
        }

        void LateUpdate()
        {
            float moved = m_ClosedX - transform.position.x;
            if (!m_Moving && moved > 0.001f)
            {
                m_Moving = true;
                Debug.Log("Door starts to open at frame " + Time.frameCount);
            }
            if (!m_Open && moved > kTravel - 0.001f)
            {
                m_Open = true;
                Debug.Log("Door is open at x " + SampleGameReport.Fixed(transform.position.x) + " at frame " + Time.frameCount);
            }
        }
    }
}
