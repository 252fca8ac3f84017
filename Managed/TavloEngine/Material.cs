using System;
using System.Collections.Generic;
using System.Runtime.CompilerServices;

namespace TavloEngine
{
    public partial class Material
    {
        [Obsolete("Creating materials from shader source string is no longer supported. Use Shader assets instead.")]
        public Material(string contents) { Internal_CreateWithString(this, contents); }
        public Material(Shader shader) { Internal_CreateWithShader(this, shader); }
        public Material(Material source) { Internal_CreateWithMaterial(this, source); }
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void Internal_CreateWithString(Material self, string contents);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void Internal_CreateWithShader(Material self, Shader shader);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void Internal_CreateWithMaterial(Material self, Material source);

        public extern Shader shader { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }

        public void SetColor(int nameID, Color value) { INTERNAL_CALL_SetColor(this, nameID, ref value); }
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_CALL_SetColor(Material self, int nameID, ref Color value);
        public Color GetColor(int nameID) { Color value; INTERNAL_CALL_GetColor(this, nameID, out value); return value; }
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_CALL_GetColor(Material self, int nameID, out Color value);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void SetTexture(int nameID, Texture texture);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern Texture GetTexture(int nameID);

        public Vector2 GetTextureOffset(string name) { Vector4 st; Internal_GetTextureScaleAndOffset(name, out st); Vector2 r; r.x = st.z; r.y = st.w; return r; }
        public Vector2 GetTextureScale(string name) { Vector4 st; Internal_GetTextureScaleAndOffset(name, out st); Vector2 r; r.x = st.x; r.y = st.y; return r; }
        [MethodImpl(MethodImplOptions.InternalCall)] extern void Internal_GetTextureScaleAndOffset(string name, out Vector4 output);
        public void SetTextureOffset(string name, Vector2 offset) { INTERNAL_CALL_SetTextureOffset(this, name, ref offset); }
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_CALL_SetTextureOffset(Material self, string name, ref Vector2 offset);
        public void SetTextureScale(string name, Vector2 scale) { INTERNAL_CALL_SetTextureScale(this, name, ref scale); }
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_CALL_SetTextureScale(Material self, string name, ref Vector2 scale);

        public void SetMatrix(int nameID, Matrix4x4 value) { INTERNAL_CALL_SetMatrix(this, nameID, ref value); }
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_CALL_SetMatrix(Material self, int nameID, ref Matrix4x4 value);
        public Matrix4x4 GetMatrix(int nameID) { Matrix4x4 value; INTERNAL_CALL_GetMatrix(this, nameID, out value); return value; }
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_CALL_GetMatrix(Material self, int nameID, out Matrix4x4 value);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void SetFloat(int nameID, float value);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern float GetFloat(int nameID);

        public void SetFloatArray(int nameID, float[] values) { SetFloatArrayImpl(nameID, values); }
        public void SetFloatArray(int nameID, List<float> values) { SetFloatArrayImplList(nameID, values); }
        public void SetVectorArray(int nameID, Vector4[] values) { SetVectorArrayImpl(nameID, values); }
        public void SetVectorArray(int nameID, List<Vector4> values) { SetVectorArrayImplList(nameID, values); }
        public void SetColorArray(int nameID, Color[] values) { SetColorArrayImpl(nameID, values); }
        public void SetColorArray(int nameID, List<Color> values) { SetColorArrayImplList(nameID, values); }
        public void SetMatrixArray(int nameID, Matrix4x4[] values) { SetMatrixArrayImpl(nameID, values); }
        public void SetMatrixArray(int nameID, List<Matrix4x4> values) { SetMatrixArrayImplList(nameID, values); }
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetFloatArrayImplList(int nameID, object values);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetFloatArrayImpl(int nameID, float[] values);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetVectorArrayImplList(int nameID, object values);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetVectorArrayImpl(int nameID, Vector4[] values);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetColorArrayImplList(int nameID, object values);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetColorArrayImpl(int nameID, Color[] values);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetMatrixArrayImplList(int nameID, object values);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetMatrixArrayImpl(int nameID, Matrix4x4[] values);

        public float[] GetFloatArray(int nameID) { return GetFloatArrayImpl(nameID); }
        public void GetFloatArray(int nameID, List<float> values) { GetFloatArrayImplList(nameID, values); }
        public Vector4[] GetVectorArray(int nameID) { return GetVectorArrayImpl(nameID); }
        public void GetVectorArray(int nameID, List<Vector4> values) { GetVectorArrayImplList(nameID, values); }
        public Color[] GetColorArray(int nameID) { return GetColorArrayImpl(nameID); }
        public void GetColorArray(int nameID, List<Color> values) { GetColorArrayImplList(nameID, values); }
        public Matrix4x4[] GetMatrixArray(int nameID) { return GetMatrixArrayImpl(nameID); }
        public void GetMatrixArray(int nameID, List<Matrix4x4> values) { GetMatrixArrayImplList(nameID, values); }
        [MethodImpl(MethodImplOptions.InternalCall)] extern void GetFloatArrayImplList(int nameID, object values);
        [MethodImpl(MethodImplOptions.InternalCall)] extern float[] GetFloatArrayImpl(int nameID);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void GetVectorArrayImplList(int nameID, object values);
        [MethodImpl(MethodImplOptions.InternalCall)] extern Vector4[] GetVectorArrayImpl(int nameID);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void GetColorArrayImplList(int nameID, object values);
        [MethodImpl(MethodImplOptions.InternalCall)] extern Color[] GetColorArrayImpl(int nameID);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void GetMatrixArrayImplList(int nameID, object values);
        [MethodImpl(MethodImplOptions.InternalCall)] extern Matrix4x4[] GetMatrixArrayImpl(int nameID);

        [MethodImpl(MethodImplOptions.InternalCall)] public extern void SetBuffer(string name, ComputeBuffer value);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern bool HasProperty(int nameID);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern string GetTag(string tag, bool searchFallbacks, string defaultValue);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void SetOverrideTag(string tag, string value);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void Lerp(Material start, Material end, float t);
        public extern int passCount { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        [MethodImpl(MethodImplOptions.InternalCall)] public extern bool SetPass(int pass);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern string GetPassName(int pass);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern int FindPass(string passName);
        public extern int renderQueue { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void CopyPropertiesFromMaterial(Material mat);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void EnableKeyword(string keyword);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void DisableKeyword(string keyword);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern bool IsKeywordEnabled(string keyword);
        public extern string[] shaderKeywords { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern int globalIlluminationFlags { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
    }
}
