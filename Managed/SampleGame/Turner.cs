using TavloEngine;

namespace SampleGame
{
    // Turns its object about its up axis at a fixed rate: every frame by that frame's Time.deltaTime.
    public class Turner : MonoBehaviour
    {
        public const float kDegreesPerSecond = 90.0f;

        float m_Turned;
        double m_Elapsed;
        int m_Frames;

        void Start()
        {
            if (SampleGameReport.Frames > 0)
                Debug.Log("Turner started on " + name);
        }

        void Update()
        {
            float step = kDegreesPerSecond * Time.deltaTime;
            Vector3 angles = transform.localEulerAngles;
            angles.y += step;
            transform.localEulerAngles = angles;
            m_Turned += step;
            m_Elapsed += Time.deltaTime;
            ++m_Frames;
            if (SampleGameReport.Frames > 0)
                SampleGameReport.Reached(m_Frames, "Turner " + name + ": " + m_Frames + " frames in " +
                                                       SampleGameReport.Fixed(m_Elapsed) + " s, turned " +
                                                       SampleGameReport.Fixed(m_Turned) + " degrees, now at " +
                                                       SampleGameReport.Fixed(transform.localEulerAngles.y));
        }
    }
}
