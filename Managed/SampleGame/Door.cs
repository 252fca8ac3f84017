using System;
using TavloEngine;

namespace SampleGame
{
    // The door behind the crate, swung about its hinge by its Animator: shut until asked to open
    // (the crate's script once it rests, or the button), then it turns kSwingDegrees about the
    // upright; the button asks it to shut again. Says when it starts to move each way and when it
    // stands open or shut.
    public class Door : MonoBehaviour
    {
        public const float kSwingDegrees = 90.0f;
        Animator m_Animator;
        bool m_Asked;
        bool m_Opening, m_Open, m_Closing;

        void Start()
        {
            m_Animator = GetComponent<Animator>();
        }

        // Whether it was last asked to open (it may still be swinging).
        public bool Opened { get { return m_Asked; } }

        public void Open()
        {
            if (m_Asked || m_Animator == null)
                return;
            m_Asked = true;
            m_Animator.SetTrigger("Open");
        }

        public void Close()
        {
            if (!m_Asked || m_Animator == null)
                return;
            m_Asked = false;
            m_Animator.SetTrigger("Close");
        }

        public void Toggle()
        {
            if (m_Asked)
                Close();
            else
                Open();
        }

        // How far the hinge has turned from shut, in degrees.
        float Turned()
        {
            Quaternion q = transform.localRotation;
            double half = Math.Asin(Math.Min(1.0, Math.Sqrt(q.x * q.x + q.y * q.y + q.z * q.z)));
            return (float)(2.0 * half * 180.0 / Math.PI);
        }

        void LateUpdate()
        {
            float turned = Turned();
            if (!m_Opening && turned > 0.01f)
            {
                m_Opening = true;
                Debug.Log("Door starts to open at frame " + Time.frameCount);
            }
            // Open once the swing's transition is over too: until then a trigger to shut waits for it.
            if (m_Opening && !m_Open && turned > kSwingDegrees - 0.01f &&
                (m_Animator == null || !m_Animator.IsInTransition(0)))
            {
                m_Open = true;
                Debug.Log("Door is open at " + SampleGameReport.Fixed(turned) + " degrees at frame " + Time.frameCount);
            }
            if (m_Open && !m_Closing && turned < kSwingDegrees - 0.01f)
            {
                m_Closing = true;
                Debug.Log("Door starts to close at frame " + Time.frameCount);
            }
            if (m_Closing && turned < 0.01f)
            {
                m_Opening = m_Open = m_Closing = false;
                Debug.Log("Door is shut at frame " + Time.frameCount);
            }
        }
    }
}
