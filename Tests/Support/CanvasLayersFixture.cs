using TavloEngine;

namespace PlayerScripts
{
    // Gives its element a 100 x 100 square around its pivot in a colour its name picks.
    public class LayeredSquare : MonoBehaviour
    {
        const float kHalf = 50.0f;

        static Vector3 Corner(float x, float y) { Vector3 v; v.x = x; v.y = y; v.z = 0; return v; }

        static Color ColourOf(string name)
        {
            Color c; c.r = 0; c.g = 0; c.b = 0; c.a = 1;
            if (name == "Back" || name == "World" || name == "Elsewhere")
                c.r = 1;
            if (name == "Camera" || name == "World" || name == "Elsewhere")
                c.g = 1;
            if (name == "Front" || name == "Elsewhere")
                c.b = 1;
            return c;
        }

        void Start()
        {
            CanvasRenderer renderer = GetComponent<CanvasRenderer>();
            Mesh mesh = new Mesh();
            mesh.vertices = new Vector3[] {
                Corner(-kHalf, -kHalf), Corner(-kHalf, kHalf), Corner(kHalf, kHalf), Corner(kHalf, -kHalf) };
            mesh.triangles = new int[] { 0, 1, 2, 2, 3, 0 };
            renderer.SetMesh(mesh);
            renderer.materialCount = 1;
            renderer.SetMaterial(Canvas.GetDefaultCanvasMaterial(), 0);
            renderer.SetColor(ColourOf(name));
            Debug.Log("LayeredSquare " + name + " drawn from frame " + Time.frameCount);
        }

        bool m_SizeLogged;

        // The size its canvas is laid out at, once the frames' layout has run.
        void Update()
        {
            if (m_SizeLogged || Time.frameCount < 5)
                return;
            m_SizeLogged = true;
            RectTransform canvas = transform.parent as RectTransform;
            if (canvas == null)
            {
                Debug.Log("LayeredSquare " + name + " has no canvas rectangle");
                return;
            }
            Rect r = canvas.rect;
            Debug.Log("LayeredSquare " + name + " laid out at " + r.m_Width + " x " + r.m_Height);
        }
    }

    // Fades its game object's canvas group from opaque to clear over the first second.
    public class GroupFade : MonoBehaviour
    {
        CanvasGroup m_Group;

        void Start()
        {
            m_Group = GetComponent<CanvasGroup>();
            Fade();
        }

        void Update() { Fade(); }

        void Fade()
        {
            float alpha = 1.0f - Time.time;
            m_Group.alpha = alpha < 0.0f ? 0.0f : alpha;
        }
    }
}
