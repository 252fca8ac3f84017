using System.Globalization;
using TavloEngine;

namespace SampleGame
{
    // The crate that falls onto the ground: it counts its bounces (each time it touches something
    // anew), says when it passes through a trigger volume, and says once, when its body first
    // sleeps, where it came to rest and how many bounces it counted.
    public class Crate : MonoBehaviour
    {
        Rigidbody m_Body;
        int m_Bounces;
        bool m_Rested;

        public int Bounces { get { return m_Bounces; } }

        void Start()
        {
            m_Body = GetComponent<Rigidbody>();
        }

        // Five decimals: two runs' resting places are compared to 1e-4.
        static string Fixed5(float value)
        {
            return value.ToString("F5", CultureInfo.InvariantCulture);
        }

        void OnCollisionEnter(Collision collision)
        {
            ++m_Bounces;
            Debug.Log("Crate bounce " + m_Bounces + " on " + collision.gameObject.name + " at " +
                      SampleGameReport.Fixed(Time.fixedTime));
        }

        void OnTriggerEnter(Collider other)
        {
            Debug.Log("Crate entered " + other.name + " at " + SampleGameReport.Fixed(Time.fixedTime));
        }

        void OnTriggerExit(Collider other)
        {
            Debug.Log("Crate left " + other.name + " at " + SampleGameReport.Fixed(Time.fixedTime));
        }

        void FixedUpdate()
        {
            if (m_Rested || m_Body == null || !m_Body.IsSleeping())
                return;
            m_Rested = true;
            Vector3 at = transform.position;
            Debug.Log("Crate came to rest at " + Fixed5(at.x) + " " + Fixed5(at.y) + " " + Fixed5(at.z) + " after " +
                      m_Bounces + " bounces");
        }
    }
}
