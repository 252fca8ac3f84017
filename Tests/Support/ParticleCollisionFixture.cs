// The particle collision game's scripts: what the collision messages and the trigger lists tell a
// system's game object and the colliders its particles hit, counted through the calls that read
// them.
using System.Collections.Generic;
using TavloEngine;

namespace PlayerScripts
{
    // On a particle system, or on a collider its particles hit: logs each "OnParticleCollision" with
    // the events GetCollisionEvents lists for the pair; on a system, in frame 150, its particle count
    // and the height of its lowest particle in the world.
    public class ParticleCollisionCounter : MonoBehaviour
    {
        const int kReportFrame = 150;
        readonly List<ParticleCollisionEvent> m_Events = new List<ParticleCollisionEvent>();

        void OnParticleCollision(GameObject other)
        {
            ParticleSystem system = GetComponent<ParticleSystem>();
            GameObject body = other;
            if (system == null)
            {
                system = other.GetComponent<ParticleSystem>();
                body = gameObject;
            }
            int n = system.GetCollisionEvents(body, m_Events);
            Debug.Log("Collisions " + name + " other " + other.name + " frame " + Time.frameCount + " events " + n +
                      " listed " + m_Events.Count);
        }

        void Update()
        {
            ParticleSystem system = GetComponent<ParticleSystem>();
            if (Time.frameCount != kReportFrame || system == null)
                return;
            ParticleSystem.Particle[] particles = new ParticleSystem.Particle[system.particleCount];
            int count = system.GetParticles(particles);
            // The particles stand in the system's space, which is only moved.
            float lowest = float.MaxValue;
            for (int i = 0; i < count; ++i)
                if (particles[i].position.y < lowest)
                    lowest = particles[i].position.y;
            Debug.Log("Particles " + name + " count " + count + " lowest " + (lowest + transform.position.y).ToString("F3"));
        }
    }

    // Counts the particles of its system that entered a trigger and, in frame 150, logs them with
    // how many particles the system still holds.
    public class ParticleTriggerCounter : MonoBehaviour
    {
        const int kReportFrame = 150;
        readonly List<ParticleSystem.Particle> m_Entered = new List<ParticleSystem.Particle>();
        int m_Total;

        void OnParticleTrigger()
        {
            m_Total += GetComponent<ParticleSystem>().GetTriggerParticles(ParticleSystemTriggerEventType.Enter, m_Entered);
        }

        void Update()
        {
            if (Time.frameCount != kReportFrame)
                return;
            Debug.Log("Triggered " + name + " entered " + m_Total + " count " + GetComponent<ParticleSystem>().particleCount);
        }
    }
}
