// The wind zone game's probe: reads the zone's stored settings by script, raises its main strength,
// emits one still particle and reads it back every frame around the frame it deactivates the zone.
using TavloEngine;

namespace PlayerScripts
{
    public class WindZoneProbe : MonoBehaviour
    {
        const int kOffFrame = 60;
        ParticleSystem.Particle[] m_Particles = new ParticleSystem.Particle[10];
        WindZone m_Wind;

        void Start()
        {
            m_Wind = GameObject.Find("Wind").GetComponent<WindZone>();
            Debug.Log("Wind settings " + (int)m_Wind.mode + " " + m_Wind.radius.ToString("F3") + " " +
                      m_Wind.windMain.ToString("F3") + " " + m_Wind.windTurbulence.ToString("F3") + " " +
                      m_Wind.windPulseMagnitude.ToString("F3") + " " + m_Wind.windPulseFrequency.ToString("F3"));
            m_Wind.mode = WindZoneMode.Spherical;
            int spherical = (int)m_Wind.mode;
            m_Wind.mode = WindZoneMode.Directional;
            m_Wind.windMain = 3.0f;
            Debug.Log("Wind written " + spherical + " " + (int)m_Wind.mode + " " + m_Wind.windMain.ToString("F3"));
            GetComponent<ParticleSystem>().Emit(1);
        }

        void Update()
        {
            int frame = Time.frameCount;
            if (frame < 55 || frame > 63)
                return;
            int count = GetComponent<ParticleSystem>().GetParticles(m_Particles);
            if (count != 1)
            {
                Debug.Log("Wind particle " + frame + " count " + count);
                return;
            }
            Vector3 v = m_Particles[0].velocity, p = m_Particles[0].position;
            Debug.Log("Wind particle " + frame + " " + v.x.ToString("F5") + " " + v.y.ToString("F5") + " " +
                      v.z.ToString("F5") + " " + p.x.ToString("F5") + " " + p.y.ToString("F5") + " " +
                      p.z.ToString("F5"));
            if (frame == kOffFrame)
            {
                Debug.Log("Wind off " + frame);
                m_Wind.gameObject.SetActive(false);
            }
        }
    }
}
