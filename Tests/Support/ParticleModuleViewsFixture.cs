// The module views game's script: in frame 10 it turns on noise (of no strength) and a collision
// plane, adds a death sub-emitter, sets a 4 x 4 texture sheet and trails, and doubles the velocity
// multiplier; it logs every value it read back after setting it beside what it set.
using TavloEngine;

namespace PlayerScripts
{
    public class ModuleViewsAtFrame : MonoBehaviour
    {
        void Check(string what, string set, string read)
        {
            Debug.Log("Views " + what + " set " + set + " read " + read);
        }

        void Update()
        {
            if (Time.frameCount != 10)
                return;
            ParticleSystem system = GetComponent<ParticleSystem>();
            ParticleSystem child = GameObject.Find("Child").GetComponent<ParticleSystem>();
            Transform wall = GameObject.Find("Wall").transform;

            ParticleSystem.NoiseModule noise = system.noise;
            noise.strengthMultiplier = 0.0f;
            noise.enabled = true;
            Check("noise.enabled", "True", noise.enabled.ToString());
            Check("noise.strengthMultiplier", "0", noise.strengthMultiplier.ToString());

            ParticleSystem.CollisionModule collision = system.collision;
            collision.SetPlane(0, wall);
            collision.enabled = true;
            Check("collision.enabled", "True", collision.enabled.ToString());
            Check("collision.plane0", "Wall", collision.GetPlane(0) != null ? collision.GetPlane(0).name : "null");
            Check("collision.plane7", "null", collision.GetPlane(7) != null ? collision.GetPlane(7).name : "null");

            ParticleSystem.SubEmittersModule subEmitters = system.subEmitters;
            subEmitters.enabled = true;
            subEmitters.AddSubEmitter(child, ParticleSystemSubEmitterType.Death, ParticleSystemSubEmitterProperties.InheritNothing);
            Check("subEmitters.count", "1", subEmitters.subEmittersCount.ToString());
            Check("subEmitters.system0", "Child", subEmitters.GetSubEmitterSystem(0).name);
            Check("subEmitters.type0", "Death", subEmitters.GetSubEmitterType(0).ToString());
            Check("subEmitters.death0", "Child", subEmitters.death0 != null ? subEmitters.death0.name : "null");

            ParticleSystem.TextureSheetAnimationModule sheet = system.textureSheetAnimation;
            sheet.enabled = true;
            sheet.numTilesX = 4;
            sheet.numTilesY = 4;
            sheet.cycleCount = 3;
            Check("sheet.enabled", "True", sheet.enabled.ToString());
            Check("sheet.numTilesX", "4", sheet.numTilesX.ToString());
            Check("sheet.numTilesY", "4", sheet.numTilesY.ToString());
            Check("sheet.cycleCount", "3", sheet.cycleCount.ToString());

            ParticleSystem.TrailModule trails = system.trails;
            trails.enabled = true;
            trails.lifetimeMultiplier = 0.5f;
            Check("trails.enabled", "True", trails.enabled.ToString());
            Check("trails.lifetimeMultiplier", "0.5", trails.lifetimeMultiplier.ToString());

            ParticleSystem.VelocityOverLifetimeModule velocity = system.velocityOverLifetime;
            float before = velocity.xMultiplier;
            velocity.xMultiplier = before * 2.0f;
            Check("velocity.xMultiplier", (before * 2.0f).ToString(), velocity.xMultiplier.ToString());
            Check("velocity.x.constant", (before * 2.0f).ToString(), velocity.x.constant.ToString());
        }
    }
}
