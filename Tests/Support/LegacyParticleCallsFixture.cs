using TavloEngine;

namespace PlayerScripts
{
    // Scripts that drive the legacy emitter, animator and renderer of the object they are given
    // through every property and method; each returns what it read back, in order.
    public static class LegacyParticleCallsScenario
    {
        static string Raised(System.Action call)
        {
            try
            {
                call();
                return "none";
            }
            catch (System.Exception e)
            {
                return e.GetType().FullName + " '" + e.Message + "'";
            }
        }
        static string V(Vector3 v) { return v.x + "," + v.y + "," + v.z; }
        static Color C(float r, float g, float b, float a) { Color c; c.r = r; c.g = g; c.b = b; c.a = a; return c; }

        public static string EmitterCalls(GameObject go)
        {
            ParticleEmitter e = go.GetComponent<ParticleEmitter>();
            string seen = "";
            e.emit = false;
            seen += "emit " + e.emit + ";";
            e.minSize = -1.0f; e.maxSize = 2.5f; e.minEnergy = -3.0f; e.maxEnergy = 4.0f;
            e.minEmission = -5.0f; e.maxEmission = 6.0f; e.emitterVelocityScale = -1.0f;
            e.angularVelocity = -7.0f; e.rndAngularVelocity = -8.0f;
            seen += "floats " + e.minSize + " " + e.maxSize + " " + e.minEnergy + " " + e.maxEnergy + " " + e.minEmission + " " +
                    e.maxEmission + " " + e.emitterVelocityScale + " " + e.angularVelocity + " " + e.rndAngularVelocity + ";";
            e.worldVelocity = new Vector3(1, 2, 3); e.localVelocity = new Vector3(-1, 0, 1); e.rndVelocity = new Vector3(0, 9, 0);
            seen += "vectors " + V(e.worldVelocity) + " " + V(e.localVelocity) + " " + V(e.rndVelocity) + ";";
            e.useWorldSpace = false; e.rndRotation = true;
            seen += "flags " + e.useWorldSpace + " " + e.rndRotation + ";";
            e.useWorldSpace = true;
            e.Emit(new Vector3(1, 2, 3), new Vector3(0, 0, 0), 0.5f, 2.0f, C(1.2f, 0.5f, -1.0f, 1.0f), 90.0f, 0.0f);
            Particle[] ps = e.particles;
            Color c = ps[0].color;
            seen += "emit3 " + e.particleCount + " " + V(ps[0].position) + " " + ps[0].size + " " + ps[0].energy + " " +
                    (int)System.Math.Round(c.r * 255) + " " + (int)System.Math.Round(c.g * 255) + " " + (int)System.Math.Round(c.b * 255) + " " +
                    (int)System.Math.Round(c.a * 255) + " rot " + System.Math.Round(ps[0].rotation) + ";";
            e.minEnergy = 1.0f; e.maxEnergy = 1.0f; e.minSize = 0.1f; e.maxSize = 0.1f;
            e.Emit(3);
            seen += "emit2 " + e.particleCount + ";";
            e.Emit(-4);
            seen += "emit2 negative " + e.particleCount + ";";
            Particle[] two = new Particle[2];
            two[0].position = new Vector3(5, 5, 5); two[0].energy = 1.0f; two[0].startEnergy = 1.0f; two[0].size = 1.0f;
            two[1].position = new Vector3(6, 6, 6); two[1].energy = 0.0f;
            e.particles = two;
            seen += "written " + e.particleCount + " " + V(e.particles[0].position) + ";";
            e.particles = null;
            seen += "null " + e.particleCount + ";";
            e.Emit(new Vector3(0, 0, 0), new Vector3(0, 0, 0), 1.0f, 1.0f, C(1, 1, 1, 1));
            e.ClearParticles();
            seen += "cleared " + e.particleCount + ";";
            e.Emit(new Vector3(0, 0, 0), new Vector3(0, 0, 0), 1.0f, 1.0f, C(1, 1, 1, 1));
            e.Simulate(2.0f);
            seen += "simulated " + e.particleCount + ";";
            e.enabled = false;
            seen += "enabled " + e.enabled;
            return seen;
        }

        public static string AnimatorCalls(GameObject go)
        {
            ParticleAnimator a = go.GetComponent<ParticleAnimator>();
            string seen = "";
            a.doesAnimateColor = false; a.sizeGrow = -0.5f; a.damping = 0.25f;
            a.worldRotationAxis = new Vector3(0, 1, 0); a.localRotationAxis = new Vector3(1, 0, 0);
            a.rndForce = new Vector3(2, 2, 2); a.force = new Vector3(0, -9, 0);
            seen += "values " + a.doesAnimateColor + " " + a.sizeGrow + " " + a.damping + " " + V(a.worldRotationAxis) + " " +
                    V(a.localRotationAxis) + " " + V(a.rndForce) + " " + V(a.force) + ";";
            a.autodestruct = true;
            seen += "autodestruct " + a.autodestruct;
            a.autodestruct = false;
            seen += " " + a.autodestruct + ";";
            a.colorAnimation = new Color[] { C(1, 0, 0, 1), C(0, 1, 0, 1), C(0, 0, 1, 1), C(1, 1, 1, 0), C(0, 0, 0, 0) };
            Color[] keys = a.colorAnimation;
            seen += "colours " + keys.Length + " " + keys[1].g + " " + keys[2].b + " " + keys[3].a + ";";
            seen += "four " + Raised(() => a.colorAnimation = new Color[4]) + ";";
            seen += "null " + Raised(() => a.colorAnimation = null) + ";";
            seen += "kept " + a.colorAnimation[0].r;
            return seen;
        }

        public static string RendererCalls(GameObject go)
        {
            ParticleRenderer r = go.GetComponent<ParticleRenderer>();
            string seen = "";
            r.particleRenderMode = (ParticleRenderMode)9;
            seen += "mode " + (int)r.particleRenderMode + ";";
            r.lengthScale = 3.0f; r.velocityScale = -1.0f; r.cameraVelocityScale = 0.5f; r.maxParticleSize = -2.0f;
            seen += "scales " + r.lengthScale + " " + r.velocityScale + " " + r.cameraVelocityScale + " " + r.maxParticleSize + ";";
            seen += "tiles " + r.uvTiles.Length;
            r.uvAnimationXTile = 0; r.uvAnimationYTile = -3; r.uvAnimationCycles = -1.0f;
            seen += " clamped " + r.uvAnimationXTile + " " + r.uvAnimationYTile + " " + r.uvAnimationCycles;
            r.uvAnimationXTile = 2; r.uvAnimationYTile = 2; r.uvAnimationCycles = 1.5f;
            Rect[] grid = r.uvTiles;
            seen += " grid " + grid.Length + " " + grid[1].m_XMin + " " + grid[2].m_YMin + " " + r.uvAnimationCycles + ";";
            Rect third; third.m_XMin = 0.25f; third.m_YMin = 0.5f; third.m_Width = 0.125f; third.m_Height = 1.0f;
            r.uvTiles = new Rect[] { grid[0], grid[1], third };
            seen += "custom " + r.uvTiles.Length + " " + r.uvTiles[2].m_Width + ";";
            seen += "null " + Raised(() => r.uvTiles = null) + " " + r.uvTiles.Length + ";";
            r.uvTiles = new Rect[0];
            seen += "empty " + r.uvTiles.Length;
            return seen;
        }

        // The components are destroyed first; every call raises, and the array setters check their
        // array before the receiver.
        public static string DestroyedReceivers(GameObject go)
        {
            ParticleEmitter e = go.GetComponent<ParticleEmitter>();
            ParticleAnimator a = go.GetComponent<ParticleAnimator>();
            ParticleRenderer r = go.GetComponent<ParticleRenderer>();
            Object.DestroyImmediate(r);
            Object.DestroyImmediate(a);
            Object.DestroyImmediate(e);
            string seen = "";
            seen += "emitter " + Raised(() => { float s = e.minSize; }) + " " + Raised(() => e.Emit(1)) + " " +
                    Raised(() => e.particles = null) + ";";
            seen += "animator " + Raised(() => { float d = a.damping; }) + " " + Raised(() => a.colorAnimation = new Color[4]) + " " +
                    Raised(() => a.colorAnimation = new Color[5]) + ";";
            seen += "renderer " + Raised(() => { int m = (int)r.particleRenderMode; }) + " " + Raised(() => r.uvTiles = new Rect[1]);
            return seen;
        }
    }
}
