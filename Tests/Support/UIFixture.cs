using System;
using System.Collections.Generic;
using System.Text;
using TavloEngine;

// Vertex lists as a UI script builds them, taken apart into attribute lists and joined again, each
// result written out as text: counts, values, and whether each list saw a change (an enumerator
// taken before the call fails once the list's version moved).
public static class UIVertexStreams
{
    static UIVertex Vertex(int i)
    {
        UIVertex v;
        v.position.x = i; v.position.y = 2 * i; v.position.z = 3 * i;
        v.normal.x = 0; v.normal.y = 0; v.normal.z = -i;
        v.color.r = (byte)(10 * i); v.color.g = (byte)(20 * i); v.color.b = 7; v.color.a = 255;
        v.uv0.x = i; v.uv0.y = 0.5f;
        v.uv1.x = -i; v.uv1.y = 0.25f;
        v.tangent.x = i; v.tangent.y = 0; v.tangent.z = 0; v.tangent.w = -1;
        return v;
    }

    static bool Changed<T>(IEnumerator<T> before)
    {
        try { before.MoveNext(); return false; }
        catch (InvalidOperationException) { return true; }
    }

    static string V3(Vector3 v) { return "(" + v.x + "," + v.y + "," + v.z + ")"; }

    // Splits count vertices into lists that held junk before.
    public static string Split(int count)
    {
        List<UIVertex> verts = new List<UIVertex>();
        for (int i = 0; i < count; ++i)
            verts.Add(Vertex(i + 1));
        List<Vector3> positions = new List<Vector3>(); positions.Add(new Vector3(9, 9, 9));
        List<Color32> colors = new List<Color32>();
        List<Vector2> uv0 = new List<Vector2>();
        List<Vector2> uv1 = new List<Vector2>();
        List<Vector3> normals = new List<Vector3>();
        List<Vector4> tangents = new List<Vector4>();
        List<int> indices = new List<int>(); indices.Add(42); indices.Add(43);
        IEnumerator<Vector3> p = positions.GetEnumerator();
        IEnumerator<Color32> c = colors.GetEnumerator();
        IEnumerator<int> x = indices.GetEnumerator();
        CanvasRenderer.SplitUIVertexStreams(verts, positions, colors, uv0, uv1, normals, tangents, indices);
        StringBuilder s = new StringBuilder();
        s.Append(positions.Count + " " + colors.Count + " " + uv0.Count + " " + uv1.Count + " " + normals.Count + " " + tangents.Count + " " + indices.Count);
        s.Append(Changed(p) && Changed(c) && Changed(x) ? " changed" : " unchanged");
        for (int i = 0; i < positions.Count; ++i)
            s.Append(" " + V3(positions[i]) + V3(normals[i]) + colors[i].r + "/" + colors[i].g + " " + uv0[i].x + "," + uv0[i].y + " " + uv1[i].x + "," + uv1[i].y + " " + tangents[i].x + "," + tangents[i].w + " #" + indices[i]);
        return s.ToString();
    }

    // Joins three entries of each attribute list (fewer colours than that) through the indices.
    public static string Join(int[] order)
    {
        List<UIVertex> source = new List<UIVertex>();
        for (int i = 0; i < 3; ++i)
            source.Add(Vertex(i + 1));
        List<Vector3> positions = new List<Vector3>(); List<Color32> colors = new List<Color32>();
        List<Vector2> uv0 = new List<Vector2>(); List<Vector2> uv1 = new List<Vector2>();
        List<Vector3> normals = new List<Vector3>(); List<Vector4> tangents = new List<Vector4>();
        List<int> ignored = new List<int>();
        CanvasRenderer.SplitUIVertexStreams(source, positions, colors, uv0, uv1, normals, tangents, ignored);
        colors.RemoveAt(2);
        List<UIVertex> joined = new List<UIVertex>();
        CanvasRenderer.CreateUIVertexStream(joined, positions, colors, uv0, uv1, normals, tangents, new List<int>(order));
        StringBuilder s = new StringBuilder();
        s.Append(joined.Count);
        foreach (UIVertex v in joined)
            s.Append(" " + V3(v.position) + V3(v.normal) + v.color.r + "/" + v.color.a + " " + v.uv0.x + " " + v.tangent.x + "," + v.tangent.w);
        return s.ToString();
    }
}
