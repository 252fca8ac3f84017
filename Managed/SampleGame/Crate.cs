using System.Globalization;
using TavloEngine;

namespace SampleGame
{
    // The crate that falls onto the ground: it counts its bounces (each time it touches something
    // anew) and puffs the dust emitter where it touched, says when it passes through a trigger
    // volume, and says once, when its body first sleeps, where it came to rest and how many
    // bounces it counted.
    public class Crate : MonoBehaviour
    {
        Rigidbody m_Body;
        int m_Bounces;
        bool m_Rested;

        public int Bounces { get { return m_Bounces; } }

        // The dust emitter that each bounce moves to where the crate touched and puffs.
        ParticleSystem m_Dust;
        public const int kDustPerBounce = 24;

        void Start()
        {
            m_Body = GetComponent<Rigidbody>();
            GameObject dust = GameObject.Find("Bounce Dust");
            if (dust != null)
                m_Dust = dust.GetComponent<ParticleSystem>();
        }

        // Five decimals: two runs' resting places are compared to 1e-4.
        static string Fixed5(float value)
        {
            return value.ToString("F5", CultureInfo.InvariantCulture);
        }

        void OnCollisionEnter(Collision collision)
        {
            ++m_Bounces;
            ContactPoint[] contacts = collision.contacts;
            // The middle of the contact points: the face's centre when it lands flat.
            Vector3 at = transform.position;
            if (contacts.Length > 0)
            {
                Vector3 sum = Vector3.zero;
                for (int i = 0; i < contacts.Length; ++i)
                    sum += contacts[i].point;
                at = sum / contacts.Length;
            }
            Debug.Log("Crate bounce " + m_Bounces + " on " + collision.gameObject.name + " at " +
                      SampleGameReport.Fixed(Time.fixedTime) + " point " + SampleGameReport.Fixed(at.x) + " " +
                      SampleGameReport.Fixed(at.y) + " " + SampleGameReport.Fixed(at.z));
            if (m_Dust != null)
            {
                m_Dust.transform.position = at;
                m_Dust.Emit(kDustPerBounce);
            }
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
