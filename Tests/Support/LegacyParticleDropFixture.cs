using TavloEngine;

namespace PlayerScripts
{
    // Says each legacy particle collision its game object hears: who heard it, about whom, and in
    // which frame.
    public class LegacyParticleHitLogger : MonoBehaviour
    {
        void OnParticleCollision(GameObject other)
        {
            Debug.Log("LegacyParticleHit " + name + " other " + other.name + " frame " + Time.frameCount);
        }
    }
}
