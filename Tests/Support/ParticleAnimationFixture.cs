// The particle animation game's reader: every 25 frames, how many particles the animated emitter
// holds and the red byte of the newest, read back by script.
using TavloEngine;

namespace PlayerScripts
{
    public class ParticleAnimationReader : MonoBehaviour
    {
        ParticleSystem.Particle[] m_Particles = new ParticleSystem.Particle[1000];

        void Update()
        {
            if (Time.frameCount % 25 != 0)
                return;
            int count = GetComponent<ParticleSystem>().GetParticles(m_Particles);
            int red = -1;
            float youngest = float.MaxValue;
            for (int i = 0; i < count; ++i)
            {
                float age = m_Particles[i].startLifetime - m_Particles[i].remainingLifetime;
                if (age < youngest)
                {
                    youngest = age;
                    red = m_Particles[i].startColor.r;
                }
            }
            Debug.Log(name + " frame " + Time.frameCount + " particles " + count + " newest red " + red);
        }
    }
}
