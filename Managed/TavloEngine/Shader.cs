using System;
using System.Collections.Generic;
using System.Runtime.CompilerServices;

namespace TavloEngine
{
    public enum DisableBatchingType { False = 0, True = 1, WhenLODFading = 2 }

    public sealed partial class Shader
    {
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern Shader Find(string name);
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern Shader FindBuiltin(string name);
        public extern bool isSupported { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public extern int maximumLOD { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public static extern int globalMaximumLOD { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern int renderQueue { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        internal extern DisableBatchingType disableBatching { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void WarmupAllShaders();
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void EnableKeyword(string keyword);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void DisableKeyword(string keyword);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern bool IsKeywordEnabled(string keyword);

        [MethodImpl(MethodImplOptions.InternalCall)] public static extern int PropertyToID(string name);

        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void SetGlobalFloat(int nameID, float value);
        public static void SetGlobalFloat(string name, float value) { SetGlobalFloat(PropertyToID(name), value); }
        public static void SetGlobalInt(int nameID, int value) { SetGlobalFloat(nameID, value); }
        public static void SetGlobalVector(int nameID, Vector4 value) { INTERNAL_CALL_SetGlobalVector(nameID, ref value); }
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_CALL_SetGlobalVector(int nameID, ref Vector4 value);
        public static void SetGlobalColor(int nameID, Color value) { Vector4 v; v.x = value.r; v.y = value.g; v.z = value.b; v.w = value.a; INTERNAL_CALL_SetGlobalVector(nameID, ref v); }
        public static void SetGlobalMatrix(int nameID, Matrix4x4 value) { INTERNAL_CALL_SetGlobalMatrix(nameID, ref value); }
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_CALL_SetGlobalMatrix(int nameID, ref Matrix4x4 value);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void SetGlobalTexture(int nameID, Texture tex);
        public static void SetGlobalTexture(string name, Texture tex) { SetGlobalTexture(PropertyToID(name), tex); }
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern Texture GetGlobalTexture(int nameID);
        public static Texture GetGlobalTexture(string name) { return GetGlobalTexture(PropertyToID(name)); }

        public static void SetGlobalFloatArray(int nameID, float[] values) { SetGlobalFloatArrayImpl(nameID, values); }
        public static void SetGlobalFloatArray(int nameID, List<float> values) { SetGlobalFloatArrayImplList(nameID, values); }
        public static void SetGlobalVectorArray(int nameID, Vector4[] values) { SetGlobalVectorArrayImpl(nameID, values); }
        public static void SetGlobalVectorArray(int nameID, List<Vector4> values) { SetGlobalVectorArrayImplList(nameID, values); }
        public static void SetGlobalMatrixArray(int nameID, Matrix4x4[] values) { SetGlobalMatrixArrayImpl(nameID, values); }
        public static void SetGlobalMatrixArray(int nameID, List<Matrix4x4> values) { SetGlobalMatrixArrayImplList(nameID, values); }
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetGlobalFloatArrayImplList(int nameID, object values);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetGlobalFloatArrayImpl(int nameID, float[] values);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetGlobalVectorArrayImplList(int nameID, object values);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetGlobalVectorArrayImpl(int nameID, Vector4[] values);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetGlobalMatrixArrayImplList(int nameID, object values);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetGlobalMatrixArrayImpl(int nameID, Matrix4x4[] values);

        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void SetGlobalBuffer(int nameID, ComputeBuffer buffer);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern float GetGlobalFloat(int nameID);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern int GetGlobalInt(int nameID);
        public static Vector4 GetGlobalVector(int nameID) { Vector4 value; INTERNAL_CALL_GetGlobalVector(nameID, out value); return value; }
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_CALL_GetGlobalVector(int nameID, out Vector4 value);
        public static Color GetGlobalColor(int nameID) { Color value; INTERNAL_CALL_GetGlobalColor(nameID, out value); return value; }
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_CALL_GetGlobalColor(int nameID, out Color value);
        public static Matrix4x4 GetGlobalMatrix(int nameID) { Matrix4x4 value; INTERNAL_CALL_GetGlobalMatrix(nameID, out value); return value; }
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_CALL_GetGlobalMatrix(int nameID, out Matrix4x4 value);

        public static float[] GetGlobalFloatArray(int nameID) { return GetGlobalFloatArrayImpl(nameID); }
        public static void GetGlobalFloatArray(int nameID, List<float> values) { GetGlobalFloatArrayImplList(nameID, values); }
        public static Vector4[] GetGlobalVectorArray(int nameID) { return GetGlobalVectorArrayImpl(nameID); }
        public static void GetGlobalVectorArray(int nameID, List<Vector4> values) { GetGlobalVectorArrayImplList(nameID, values); }
        public static Matrix4x4[] GetGlobalMatrixArray(int nameID) { return GetGlobalMatrixArrayImpl(nameID); }
        public static void GetGlobalMatrixArray(int nameID, List<Matrix4x4> values) { GetGlobalMatrixArrayImplList(nameID, values); }
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void GetGlobalFloatArrayImplList(int nameID, object values);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern float[] GetGlobalFloatArrayImpl(int nameID);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void GetGlobalVectorArrayImplList(int nameID, object values);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern Vector4[] GetGlobalVectorArrayImpl(int nameID);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void GetGlobalMatrixArrayImplList(int nameID, object values);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern Matrix4x4[] GetGlobalMatrixArrayImpl(int nameID);
    }
}
