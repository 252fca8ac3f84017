// The particle wind game's mover: carries its emitter along +x at a constant speed and, every 25
// frames, reads its particles back by script: the youngest's and the oldest's velocity across and
// downwind, with their ages.
using TavloEngine;

namespace PlayerScripts
{
    public class ParticleWindMover : MonoBehaviour
    {
        const float kSpeed = 2.0f;
        ParticleSystem.Particle[] m_Particles = new ParticleSystem.Particle[1000];

        void Update()
        {
            transform.position = new Vector3(kSpeed * Time.time, 0.0f, 0.0f);
            if (Time.frameCount % 25 != 0)
                return;
            int count = GetComponent<ParticleSystem>().GetParticles(m_Particles);
            int youngest = -1, oldest = -1;
            float youngestAge = float.MaxValue, oldestAge = -1.0f;
            for (int i = 0; i < count; ++i)
            {
                float age = m_Particles[i].startLifetime - m_Particles[i].remainingLifetime;
                if (age < youngestAge) { youngestAge = age; youngest = i; }
                if (age > oldestAge) { oldestAge = age; oldest = i; }
            }
            if (count == 0)
            {
                Debug.Log("Wind frame " + Time.frameCount + " particles 0");
                return;
            }
            Vector3 y = m_Particles[youngest].velocity, o = m_Particles[oldest].velocity;
            Debug.Log("Wind frame " + Time.frameCount + " particles " + count + " youngest " + y.x.ToString("F3") + " " +
                      y.z.ToString("F3") + " " + youngestAge.ToString("F3") + " oldest " + o.x.ToString("F3") + " " +
                      o.z.ToString("F3") + " " + oldestAge.ToString("F3"));
        }
    }
}
