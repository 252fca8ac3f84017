// The mesh emission game's probe: at frame 50 reads its system's particles back and says, for a few
// of those past their first steps, their speed, current colour and place.
using TavloEngine;

namespace PlayerScripts
{
    public class MeshEmissionProbe : MonoBehaviour
    {
        ParticleSystem.Particle[] m_Particles = new ParticleSystem.Particle[1000];

        void Update()
        {
            if (Time.frameCount != 50)
                return;
            ParticleSystem system = GetComponent<ParticleSystem>();
            int count = system.GetParticles(m_Particles);
            Debug.Log("MeshEmission particles " + count);
            int said = 0;
            for (int i = 0; i < count && said < 8; ++i)
            {
                float age = m_Particles[i].startLifetime - m_Particles[i].remainingLifetime;
                if (age < 0.1f)
                    continue;
                ++said;
                Color32 c = m_Particles[i].GetCurrentColor(system);
                Vector3 p = m_Particles[i].position;
                Debug.Log("MeshEmission speed " + m_Particles[i].velocity.magnitude.ToString("F4") + " colour " + c.r +
                          " " + c.g + " " + c.b + " at " + p.x.ToString("F4") + " " + p.y.ToString("F4") + " " +
                          p.z.ToString("F4"));
            }
        }
    }
}
