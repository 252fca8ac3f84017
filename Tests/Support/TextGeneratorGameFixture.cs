// Scripts of the text generator's tests. A script's layout through the public calls, and
// the best-fit game: a label laid out with best fit (sizes 10 to 40, asked at 60) into a
// box that the script resizes every second, in one font family and then another. At each step it
// logs the size the generator chose beside the largest size that a search from 40 down finds the
// whole text to fit at, each size laid out on its own; every frame it draws the best-fit layout.
using System.Collections.Generic;
using TavloEngine;

namespace PlayerScripts
{
    public static class TextGeneratorCases
    {
        // Lays text out as a script does and answers what it reads back, as numbers: the best-fit size,
        // the extents rectangle (x, y, width, height), the character, line and vertex counts, then
        // each vertex's position (x, y, z) from GetVertices, and each character's cursor (x, y).
        public static float[] Lay(Font font, string text, int fontSize, float scaleFactor, bool bestFit, int minSize,
                                  int maxSize, int anchor, float pivotX, float pivotY, float width, float height,
                                  int horizontalOverflow, int verticalOverflow, bool updateBounds)
        {
            TextGenerationSettings settings = new TextGenerationSettings();
            settings.font = font;
            settings.color.r = settings.color.g = settings.color.b = settings.color.a = 1;
            settings.fontSize = fontSize;
            settings.scaleFactor = scaleFactor;
            settings.lineSpacing = 1;
            settings.resizeTextForBestFit = bestFit;
            settings.resizeTextMinSize = minSize;
            settings.resizeTextMaxSize = maxSize;
            settings.textAnchor = (TextAnchor)anchor;
            settings.pivot.x = pivotX;
            settings.pivot.y = pivotY;
            settings.generationExtents.x = width;
            settings.generationExtents.y = height;
            settings.horizontalOverflow = (HorizontalWrapMode)horizontalOverflow;
            settings.verticalOverflow = (VerticalWrapMode)verticalOverflow;
            settings.updateBounds = updateBounds;
            TextGenerator generator = new TextGenerator();
            if (!generator.Populate(text, settings))
                return new float[0];
            List<UIVertex> vertices = new List<UIVertex>();
            generator.GetVertices(vertices);
            List<UICharInfo> characters = new List<UICharInfo>();
            generator.GetCharacters(characters);
            List<float> said = new List<float>();
            Rect extents = generator.rectExtents;
            said.Add(generator.fontSizeUsedForBestFit);
            said.Add(extents.m_XMin);
            said.Add(extents.m_YMin);
            said.Add(extents.m_Width);
            said.Add(extents.m_Height);
            said.Add(generator.characterCount);
            said.Add(generator.lineCount);
            said.Add(vertices.Count);
            foreach (UIVertex vertex in vertices)
            {
                said.Add(vertex.position.x);
                said.Add(vertex.position.y);
                said.Add(vertex.position.z);
            }
            foreach (UICharInfo character in characters)
            {
                said.Add(character.cursorPos.x);
                said.Add(character.cursorPos.y);
            }
            generator.Dispose();
            return said.ToArray();
        }
    }

    public class BestFitBox : MonoBehaviour
    {
        public const string Text = "Best fit text in a box";
        static readonly float[] Widths = { 300, 150, 220, 100 };
        static readonly float[] Heights = { 60, 70, 36, 100 };
        static readonly string[] Families = { "DejaVu Serif", "DejaVu Sans Mono" };

        Font[] m_Fonts;
        TextGenerator m_Generator;
        Mesh m_Mesh;
        CanvasRenderer m_Renderer;
        RectTransform m_Rect;
        int m_Step = -1;

        void Start()
        {
            m_Fonts = new Font[Families.Length];
            for (int i = 0; i < Families.Length; ++i)
                m_Fonts[i] = Font.CreateDynamicFontFromOSFont(Families[i], 24);
            m_Generator = new TextGenerator();
            m_Mesh = new Mesh();
            m_Renderer = GetComponent<CanvasRenderer>();
            m_Rect = GetComponent<RectTransform>();
            m_Renderer.materialCount = 1;
            m_Renderer.SetMaterial(Canvas.GetDefaultCanvasMaterial(), 0);
        }

        TextGenerationSettings Settings(int step, bool bestFit, int size)
        {
            TextGenerationSettings settings = new TextGenerationSettings();
            settings.font = m_Fonts[step % m_Fonts.Length];
            settings.color.r = settings.color.g = settings.color.b = settings.color.a = 1;
            settings.fontSize = size;
            settings.lineSpacing = 1;
            settings.scaleFactor = 1;
            settings.textAnchor = TextAnchor.UpperLeft;
            settings.verticalOverflow = VerticalWrapMode.Truncate;
            settings.horizontalOverflow = HorizontalWrapMode.Wrap;
            settings.resizeTextForBestFit = bestFit;
            settings.resizeTextMinSize = 10;
            settings.resizeTextMaxSize = 40;
            settings.generationExtents.x = Widths[step];
            settings.generationExtents.y = Heights[step];
            settings.pivot = m_Rect.pivot;
            return settings;
        }

        void Update()
        {
            int step = (int)Time.time;
            if (step >= Widths.Length)
                step = Widths.Length - 1;
            if (step != m_Step)
            {
                m_Step = step;
                Vector2 size;
                size.x = Widths[step];
                size.y = Heights[step];
                m_Rect.sizeDelta = size;
                // The whole text laid out: four vertices a character and four for its end.
                int search = 10;
                for (int s = 40; s >= 10; --s)
                {
                    m_Generator.Populate(Text, Settings(step, false, s));
                    if (m_Generator.vertexCount == 4 * (Text.Length + 1))
                    {
                        search = s;
                        break;
                    }
                }
                m_Generator.Populate(Text, Settings(step, true, 60));
                Debug.Log("BestFitBox step " + step + " font " + Families[step % Families.Length] + " box " +
                          Widths[step] + "x" + Heights[step] + " size " + m_Generator.fontSizeUsedForBestFit +
                          " search " + search);
            }
            // Every frame, so that a rebuilt atlas is drawn with its new places.
            m_Generator.Populate(Text, Settings(step, true, 60));
            Draw(m_Fonts[step % m_Fonts.Length]);
        }

        void Draw(Font font)
        {
            UIVertex[] vertices = m_Generator.GetVerticesArray();
            int quads = vertices.Length / 4;
            Vector3[] positions = new Vector3[quads * 4];
            Color32[] colors = new Color32[quads * 4];
            Vector2[] uvs = new Vector2[quads * 4];
            int[] triangles = new int[quads * 6];
            for (int i = 0; i < quads * 4; ++i)
            {
                positions[i] = vertices[i].position;
                colors[i] = vertices[i].color;
                uvs[i] = vertices[i].uv0;
            }
            for (int q = 0; q < quads; ++q)
            {
                int b = q * 4;
                triangles[q * 6] = b; triangles[q * 6 + 1] = b + 1; triangles[q * 6 + 2] = b + 2;
                triangles[q * 6 + 3] = b + 2; triangles[q * 6 + 4] = b + 3; triangles[q * 6 + 5] = b;
            }
            m_Mesh.Clear();
            m_Mesh.vertices = positions;
            m_Mesh.colors32 = colors;
            m_Mesh.uv = uvs;
            m_Mesh.triangles = triangles;
            Material material = font.material;
            if (material != null)
                m_Renderer.SetTexture(material.GetTexture(Shader.PropertyToID("_MainTex")));
            m_Renderer.SetMesh(m_Mesh);
        }
    }
}
