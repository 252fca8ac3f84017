#pragma once
// A fixed-depth stack of 4x4 matrices for immediate-mode drawing. The top is the current matrix;
// overflow and underflow are logged and change nothing. Main thread only (the process-wide stacks
// below are reset at start-up).
#include "Runtime/Core/Math/Matrix4x4.h"

class MatrixStack
{
public:
    enum
    {
        kStackDepth = 16
    };

    MatrixStack() { Reset(); }

    // One slot, the identity.
    void Reset();
    // Duplicates the top.
    void Push();
    // Writes matrix into the top and then grows without writing the new top, so that the matching
    // Pop makes matrix the top again.
    void Push(const Matrix4x4f& matrix);
    void Pop();
    void SetMatrix(const Matrix4x4f& matrix) { m_Matrices[m_Depth - 1] = matrix; }
    void SetCurrentIdentity() { m_Matrices[m_Depth - 1].SetIdentity(); }
    // top = top * matrix: matrix applies first.
    void MultMatrix(const Matrix4x4f& matrix);

    const Matrix4x4f& GetMatrix() const { return m_Matrices[m_Depth - 1]; }
    // Slot index, which must lie below kStackDepth.
    const Matrix4x4f& GetMatrix4x4f(int index) const { return m_Matrices[index]; }
    int GetDepth() const { return m_Depth; }

private:
    Matrix4x4f m_Matrices[kStackDepth];
    int m_Depth;
};

extern MatrixStack g_WorldMatrixStack;
extern MatrixStack g_ViewMatrixStack;
extern MatrixStack g_ProjectionMatrixStack;
// One pair per eye.
extern MatrixStack g_WorldMatrixStackStereo[2];
extern MatrixStack g_ViewMatrixStackStereo[2];
extern MatrixStack g_ProjectionMatrixStackStereo[2];
