// Curves and gradients of every particle module view written from a script in one mode, and read
// and written back as read; the tests compare what the system stores before and after the copy.
using System.Reflection;
using System.Text;
using TavloEngine;

namespace PlayerScripts
{
    public static class ParticleCurveRoundTrip
    {
        delegate void Visit(object view, PropertyInfo property, int index);

        // Every settable MinMaxCurve and MinMaxGradient property of every module view of the system,
        // in declaration order; the names visited, one a line.
        static string EachValue(ParticleSystem system, Visit visit)
        {
            StringBuilder names = new StringBuilder();
            int index = 0;
            foreach (PropertyInfo viewProperty in typeof(ParticleSystem).GetProperties(BindingFlags.Public | BindingFlags.Instance))
            {
                System.Type viewType = viewProperty.PropertyType;
                if (!viewType.IsValueType || viewType.DeclaringType != typeof(ParticleSystem))
                    continue;
                object view = viewProperty.GetValue(system, null);
                foreach (PropertyInfo property in viewType.GetProperties(BindingFlags.Public | BindingFlags.Instance))
                {
                    if (property.PropertyType != typeof(ParticleSystem.MinMaxCurve) &&
                        property.PropertyType != typeof(ParticleSystem.MinMaxGradient))
                        continue;
                    if (!property.CanRead || !property.CanWrite)
                        continue;
                    visit(view, property, index++);
                    names.Append(viewProperty.Name).Append('.').Append(property.Name).Append('\n');
                }
            }
            return names.ToString();
        }

        static Color Rgba(float r, float g, float b, float a)
        {
            Color c = new Color();
            c.r = r;
            c.g = g;
            c.b = b;
            c.a = a;
            return c;
        }

        static Gradient Ramp(int index)
        {
            Gradient gradient = new Gradient();
            float t = 0.125f * (index % 7 + 1);
            gradient.SetKeys(new GradientColorKey[] { new GradientColorKey(Rgba(1.0f, 0.0f, 0.5f, 1.0f), 0.0f),
                                                      new GradientColorKey(Rgba(0.0f, 1.0f, 0.25f, 1.0f), t),
                                                      new GradientColorKey(Rgba(0.0f, 0.0f, 1.0f, 1.0f), 1.0f) },
                             new GradientAlphaKey[] { new GradientAlphaKey(1.0f, 0.0f), new GradientAlphaKey(0.5f, t) });
            return gradient;
        }

        static AnimationCurve Curve(int index, float end)
        {
            AnimationCurve curve = new AnimationCurve();
            curve.AddKey(0.0f, 0.5f);
            curve.AddKey(0.125f * (index % 7 + 1), end);
            curve.AddKey(1.0f, 0.25f);
            return curve;
        }

        // Every value in the curve mode and the gradient mode given (the enums' numbers), each of its
        // own values (powers of two, so that the stored forms are exact).
        public static string SetEvery(GameObject owner, int curveMode, int gradientMode)
        {
            ParticleSystem system = owner.GetComponent<ParticleSystem>();
            return EachValue(system, (view, property, index) =>
            {
                float scale = 1 << (index % 4);
                if (property.PropertyType == typeof(ParticleSystem.MinMaxCurve))
                {
                    ParticleSystem.MinMaxCurve curve = new ParticleSystem.MinMaxCurve(scale);
                    curve.mode = (ParticleSystemCurveMode)curveMode;
                    curve.constantMin = 0.25f * scale;
                    curve.curveMultiplier = 2.0f * scale;
                    curve.curveMin = Curve(index, 0.75f);
                    curve.curveMax = Curve(index + 3, 1.5f);
                    property.SetValue(view, curve, null);
                }
                else
                {
                    ParticleSystem.MinMaxGradient gradient = new ParticleSystem.MinMaxGradient(Rgba(0.2f, 0.4f, 0.6f, 0.8f));
                    gradient.mode = (ParticleSystemGradientMode)gradientMode;
                    gradient.colorMin = Rgba(1.0f, 0.5f, 0.0f, 1.0f);
                    gradient.gradientMin = Ramp(index);
                    gradient.gradientMax = Ramp(index + 3);
                    property.SetValue(view, gradient, null);
                }
            });
        }

        // Every value read and written back as read.
        public static string CopyEvery(GameObject owner)
        {
            ParticleSystem system = owner.GetComponent<ParticleSystem>();
            return EachValue(system, (view, property, index) => property.SetValue(view, property.GetValue(view, null), null));
        }
    }
}
