// The fireworks game's scripts: what a floor hears of the particles that hit it, read through the
// collision events, and what the rockets' sparks inherited.
using System.Collections.Generic;
using TavloEngine;

namespace PlayerScripts
{
    // On a collider: logs each "OnParticleCollision" with the number of events GetCollisionEvents
    // reads for it and their mean intersection in the world.
    public class FireworksHoseCounter : MonoBehaviour
    {
        readonly List<ParticleCollisionEvent> m_Events = new List<ParticleCollisionEvent>();
        int m_Calls;

        void OnParticleCollision(GameObject other)
        {
            ParticleSystem system = other.GetComponent<ParticleSystem>();
            int n = system.GetCollisionEvents(gameObject, m_Events);
            Vector3 sum = Vector3.zero;
            for (int i = 0; i < n; ++i)
                sum += m_Events[i].intersection;
            if (n > 0)
                sum /= n;
            ++m_Calls;
            Debug.Log("Hose hit " + name + " by " + other.name + " frame " + Time.frameCount + " call " + m_Calls +
                      " events " + n + " at " + sum.x.ToString("F3") + " " + sum.y.ToString("F3") + " " +
                      sum.z.ToString("F3"));
        }
    }

    // On the sparks' system: in frame 90 logs how many sparks it holds and the colour of the first.
    public class FireworksSparkReporter : MonoBehaviour
    {
        const int kReportFrame = 90;

        void Update()
        {
            if (Time.frameCount != kReportFrame)
                return;
            ParticleSystem system = GetComponent<ParticleSystem>();
            ParticleSystem.Particle[] particles = new ParticleSystem.Particle[system.particleCount];
            int count = system.GetParticles(particles);
            Color32 c = count > 0 ? particles[0].startColor : default(Color32);
            Debug.Log("Sparks " + name + " count " + count + " colour " + c.r + " " + c.g + " " + c.b);
        }
    }
}
