// The particle circle game's script: 100 particles emitted on a circle with colours of their own,
// read back, then moved outward frame after frame by reading and setting them again, each step
// scaling the radius it reads; what it reads at the end is logged.
using TavloEngine;

namespace PlayerScripts
{
    public class ParticleCircleMover : MonoBehaviour
    {
        const int kCount = 100;
        const float kStartRadius = 1.0f;
        const float kStep = 0.02f;
        const int kMoves = 25;
        int m_Moves;
        ParticleSystem.Particle[] m_Particles = new ParticleSystem.Particle[kCount + 10];

        static Color32 ColourOf(int i)
        {
            Color32 c;
            c.r = (byte)((i % 4) == 0 || (i % 4) == 2 ? 255 : 0);
            c.g = (byte)((i % 4) == 1 || (i % 4) == 2 ? 255 : 0);
            c.b = (byte)((i % 4) == 0 || (i % 4) == 1 ? 255 : 0);
            c.a = 255;
            return c;
        }

        void Start()
        {
            ParticleSystem system = GetComponent<ParticleSystem>();
            for (int i = 0; i < kCount; ++i)
            {
                double angle = 2.0 * System.Math.PI * i / kCount;
                ParticleSystem.EmitParams given = new ParticleSystem.EmitParams();
                given.position = new Vector3(kStartRadius * (float)System.Math.Cos(angle),
                                             kStartRadius * (float)System.Math.Sin(angle), 0.0f);
                given.velocity = Vector3.zero;
                given.startSize = 0.12f;
                given.startLifetime = 60.0f;
                given.startColor = ColourOf(i);
                system.Emit(given, 1);
            }
            int count = system.GetParticles(m_Particles);
            int coloured = 0;
            for (int i = 0; i < count; ++i)
            {
                Color32 c = m_Particles[i].startColor, want = ColourOf(i);
                if (c.r == want.r && c.g == want.g && c.b == want.b && c.a == want.a)
                    ++coloured;
            }
            Debug.Log(name + " emitted " + count + " particles, " + coloured + " in their colours");
        }

        void Update()
        {
            if (m_Moves >= kMoves)
                return;
            ParticleSystem system = GetComponent<ParticleSystem>();
            int count = system.GetParticles(m_Particles);
            float from = kStartRadius + kStep * m_Moves, to = from + kStep;
            for (int i = 0; i < count; ++i)
                m_Particles[i].position = m_Particles[i].position * (to / from);
            // The size past the count: only the live ones are set.
            system.SetParticles(m_Particles, count);
            ++m_Moves;
            if (m_Moves < kMoves)
                return;
            count = system.GetParticles(m_Particles);
            Debug.Log(name + " moved " + m_Moves + " times, " + count + " particles");
            for (int i = 0; i < count; ++i)
            {
                Vector3 p = m_Particles[i].position;
                Color32 c = m_Particles[i].startColor;
                Debug.Log(name + " particle " + i + " at " + p.x.ToString("F4") + " " + p.y.ToString("F4") + " " +
                          p.z.ToString("F4") + " colour " + c.r + " " + c.g + " " + c.b);
            }
        }
    }
}
