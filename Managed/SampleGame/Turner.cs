using TavloEngine;

namespace SampleGame
{
    // Turns its object about its up axis at a fixed rate: every frame by that frame's Time.deltaTime.
    public class Turner : MonoBehaviour
    {
        public const float kDegreesPerSecond = 40.0f;

        // The transform and its angles at the start, looked up once: each look-up is a call into the engine.
        Transform m_Transform;
        Vector3 m_StartAngles;
        float m_Angle; // turned so far, within a turn
        float m_Turned;
        double m_Elapsed;
        int m_Frames;

        void Start()
        {
            m_Transform = transform;
            m_StartAngles = m_Transform.localEulerAngles;
            if (SampleGameReport.Frames > 0)
                Debug.Log("Turner started on " + name);
        }

        // The player tells the cube's renderer when a camera first sees it and when none does.
        void OnBecameVisible()
        {
            Debug.Log("Turner " + name + " became visible after " + m_Frames + " frames");
        }

        void OnBecameInvisible()
        {
            Debug.Log("Turner " + name + " became invisible after " + m_Frames + " frames");
        }

        void Update()
        {
            float delta = Time.deltaTime;
            float step = kDegreesPerSecond * delta;
            m_Angle = (m_Angle + step) % 360.0f;
            Vector3 angles = m_StartAngles;
            angles.y += m_Angle;
            m_Transform.localEulerAngles = angles;
            m_Turned += step;
            m_Elapsed += delta;
            ++m_Frames;
            if (SampleGameReport.Frames > 0)
                SampleGameReport.Reached(m_Frames, "Turner " + name + ": " + m_Frames + " frames in " +
                                                       SampleGameReport.Fixed(m_Elapsed) + " s, turned " +
                                                       SampleGameReport.Fixed(m_Turned) + " degrees, now at " +
                                                       SampleGameReport.Fixed(m_Transform.localEulerAngles.y));
        }
    }
}
