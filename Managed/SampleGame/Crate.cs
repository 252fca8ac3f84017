using System.Globalization;
using TavloEngine;

namespace SampleGame
{
    // The crate that falls onto the ground: it counts its bounces (each time it touches something
    // anew) and shows the count on the bounce label, knocks (its source plays its clip once, louder
    // the harder it hit) and puffs the dust emitter where it touched, says when it passes through a
    // trigger volume, and says once, when its body first sleeps, where it came to rest and how many
    // bounces it counted, and opens the door.
    public class Crate : MonoBehaviour
    {
        Rigidbody m_Body;
        int m_Bounces;
        bool m_Rested;

        public int Bounces { get { return m_Bounces; } }

        // The dust emitter that each bounce moves to where the crate touched and puffs.
        ParticleSystem m_Dust;
        public const int kDustPerBounce = 24;

        // The crate's own source: its clip is the knock, played as a one-shot at each bounce so
        // that knocks close together overlap rather than cut one another off.
        AudioSource m_Knock;
        BounceLabel m_Label;
        // The door that opens once the crate rests.
        Door m_Door;
        // A knock at this relative speed or faster is played at full volume, slower ones in
        // proportion (the landing after the 3.25 m fall comes at about 8 units a second).
        public const float kLoudestKnockSpeed = 8.0f;

        void Start()
        {
            m_Body = GetComponent<Rigidbody>();
            m_Knock = GetComponent<AudioSource>();
            GameObject label = GameObject.Find("Bounce Label");
            if (label != null)
                m_Label = label.GetComponent<BounceLabel>();
            GameObject door = GameObject.Find("Door");
            if (door != null)
                m_Door = door.GetComponent<Door>();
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
            if (m_Label != null)
                m_Label.Show(m_Bounces);
            if (m_Knock != null && m_Knock.clip != null)
            {
                float volume = collision.relativeVelocity.magnitude / kLoudestKnockSpeed;
                volume = volume > 1.0f ? 1.0f : volume;
                m_Knock.PlayOneShot(m_Knock.clip, volume);
                Debug.Log("Crate knock " + m_Bounces + " volume " + SampleGameReport.Fixed(volume));
            }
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
            if (m_Door != null)
            {
                m_Door.Open();
                Debug.Log("Crate opens the door at frame " + Time.frameCount);
            }
        }
    }
}
