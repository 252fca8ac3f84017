#include "Tests/Support/LightProbesWriter.h"

LightProbeTetrahedron MakeInnerLightProbeCell(const Vector3f* positions, int32_t a, int32_t b, int32_t c, int32_t d,
                                              std::initializer_list<int32_t> neighbors)
{
    LightProbeTetrahedron cell = {{a, b, c, d}, {0, 0, 0, 0}, {}};
    int k = 0;
    for (int32_t n : neighbors)
        if (k < 4)
            cell.neighbors[k++] = n;
    const Vector3f& p3 = positions[d];
    // Columns: corners 0-2 relative to corner 3; the inverse's rows are the cross products of the
    // other two columns over the determinant.
    const Vector3f e0 = positions[a] - p3, e1 = positions[b] - p3, e2 = positions[c] - p3;
    const float det = Dot(e0, Cross(e1, e2));
    const Vector3f rows[3] = {Cross(e1, e2) * (1.0F / det), Cross(e2, e0) * (1.0F / det), Cross(e0, e1) * (1.0F / det)};
    for (int r = 0; r < 3; ++r)
    {
        cell.matrix[r] = rows[r].x;
        cell.matrix[3 + r] = rows[r].y;
        cell.matrix[6 + r] = rows[r].z;
    }
    return cell;
}
