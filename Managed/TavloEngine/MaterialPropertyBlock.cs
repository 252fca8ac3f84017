using System;
using System.Collections.Generic;
using System.Runtime.CompilerServices;
using System.Runtime.InteropServices;

namespace TavloEngine
{
    [StructLayout(LayoutKind.Sequential)]
    public sealed class MaterialPropertyBlock
    {
        internal IntPtr m_Ptr;

        public MaterialPropertyBlock() { InitBlock(this); }
        ~MaterialPropertyBlock() { DestroyBlock(); }

        [MethodImpl(MethodImplOptions.InternalCall)] static extern void InitBlock(MaterialPropertyBlock block);
        [MethodImpl(MethodImplOptions.InternalCall)] internal extern void DestroyBlock();

        public extern bool isEmpty { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void Clear();

        [MethodImpl(MethodImplOptions.InternalCall)] public extern void SetFloat(int nameID, float value);
        public void SetVector(int nameID, Vector4 value) { INTERNAL_CALL_SetVector(this, nameID, ref value); }
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_CALL_SetVector(MaterialPropertyBlock self, int nameID, ref Vector4 value);
        public void SetColor(int nameID, Color value) { INTERNAL_CALL_SetColor(this, nameID, ref value); }
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_CALL_SetColor(MaterialPropertyBlock self, int nameID, ref Color value);
        public void SetMatrix(int nameID, Matrix4x4 value) { INTERNAL_CALL_SetMatrix(this, nameID, ref value); }
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_CALL_SetMatrix(MaterialPropertyBlock self, int nameID, ref Matrix4x4 value);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void SetTexture(int nameID, Texture value);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void SetBuffer(int nameID, ComputeBuffer value);

        [MethodImpl(MethodImplOptions.InternalCall)] public extern float GetFloat(int nameID);
        public Vector4 GetVector(int nameID) { Vector4 value; INTERNAL_CALL_GetVector(this, nameID, out value); return value; }
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_CALL_GetVector(MaterialPropertyBlock self, int nameID, out Vector4 value);
        public Matrix4x4 GetMatrix(int nameID) { Matrix4x4 value; INTERNAL_CALL_GetMatrix(this, nameID, out value); return value; }
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_CALL_GetMatrix(MaterialPropertyBlock self, int nameID, out Matrix4x4 value);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern Texture GetTexture(int nameID);

        public void SetFloatArray(int nameID, float[] values) { SetFloatArrayImpl(nameID, values); }
        public void SetFloatArray(int nameID, List<float> values) { SetFloatArrayImplList(nameID, values); }
        public void SetVectorArray(int nameID, Vector4[] values) { SetVectorArrayImpl(nameID, values); }
        public void SetVectorArray(int nameID, List<Vector4> values) { SetVectorArrayImplList(nameID, values); }
        public void SetMatrixArray(int nameID, Matrix4x4[] values) { SetMatrixArrayImpl(nameID, values); }
        public void SetMatrixArray(int nameID, List<Matrix4x4> values) { SetMatrixArrayImplList(nameID, values); }
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetFloatArrayImpl(int nameID, float[] values);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetVectorArrayImpl(int nameID, Vector4[] values);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetMatrixArrayImpl(int nameID, Matrix4x4[] values);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetFloatArrayImplList(int nameID, object values);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetVectorArrayImplList(int nameID, object values);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetMatrixArrayImplList(int nameID, object values);

        [MethodImpl(MethodImplOptions.InternalCall)] public extern float[] GetFloatArray(int nameID);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern Vector4[] GetVectorArray(int nameID);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern Matrix4x4[] GetMatrixArray(int nameID);
        public void GetFloatArray(int nameID, List<float> values) { GetFloatArrayImplList(nameID, values); }
        public void GetVectorArray(int nameID, List<Vector4> values) { GetVectorArrayImplList(nameID, values); }
        public void GetMatrixArray(int nameID, List<Matrix4x4> values) { GetMatrixArrayImplList(nameID, values); }
        [MethodImpl(MethodImplOptions.InternalCall)] extern void GetFloatArrayImplList(int nameID, object values);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void GetVectorArrayImplList(int nameID, object values);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void GetMatrixArrayImplList(int nameID, object values);
    }
}
