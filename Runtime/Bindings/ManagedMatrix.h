#pragma once
// Managed matrices are not 16-byte aligned as the engine's are (a script's matrix lives wherever its
// object or stack slot puts it): internal calls copy them bytewise both ways and never take their
// address as an engine matrix.
#include <cstring>

#include "Runtime/Core/Math/Matrix4x4.h"

inline Matrix4x4f ReadManagedMatrix(const void* source)
{
    Matrix4x4f matrix;
    memcpy(matrix.m_Data, source, sizeof(matrix.m_Data));
    return matrix;
}

inline void WriteManagedMatrix(void* destination, const Matrix4x4f& matrix)
{
    memcpy(destination, matrix.m_Data, sizeof(matrix.m_Data));
}
