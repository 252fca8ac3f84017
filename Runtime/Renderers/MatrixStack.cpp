/*
 * Backs immediate-mode drawing with a fixed array of matrices. m_Depth counts the slots in use, so
 * the current matrix is at m_Depth - 1 and the depth stays between 1 and 16.
 */
#include "Runtime/Renderers/MatrixStack.h"

#include "Runtime/Core/Logging/LogAssert.h"

// Constructed (and so reset) before main.
MatrixStack g_WorldMatrixStack;
MatrixStack g_ViewMatrixStack;
MatrixStack g_ProjectionMatrixStack;
MatrixStack g_WorldMatrixStackStereo[2];
MatrixStack g_ViewMatrixStackStereo[2];
MatrixStack g_ProjectionMatrixStackStereo[2];

void MatrixStack::Reset()
{
    m_Depth = 1;
    m_Matrices[0].SetIdentity();
}

void MatrixStack::Push()
{
    if (m_Depth >= kStackDepth)
    {
        ErrorString("Matrix stack full depth reached");
        return;
    }
    m_Matrices[m_Depth] = m_Matrices[m_Depth - 1];
    ++m_Depth;
}

void MatrixStack::Push(const Matrix4x4f& matrix)
{
    if (m_Depth >= kStackDepth)
    {
        ErrorString("Matrix stack full depth reached");
        return;
    }
    m_Matrices[m_Depth - 1] = matrix;
    ++m_Depth;
}

void MatrixStack::Pop()
{
    // The bottom slot cannot be popped, which keeps m_Depth - 1 a valid index for the functions
    // that read or write the top.
    if (m_Depth <= 1)
    {
        ErrorString("Matrix stack empty");
        return;
    }
    --m_Depth;
}

void MatrixStack::MultMatrix(const Matrix4x4f& matrix)
{
    Matrix4x4f& top = m_Matrices[m_Depth - 1];
    top = top * matrix;
}
