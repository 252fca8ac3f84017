/*
 * Converts rotations between quaternions, Euler angles, matrices and pairs of directions. The
 * Euler conversions first pass the order through CheckedOrder; one way then multiplies three
 * single-axis quaternions, the other evaluates a row of kOrders on precomputed component products.
 * The matrix conversions share two templates that touch only the upper-left 3x3 block, so both
 * matrix types get the same arithmetic. Look and from-to rotations are built as a Matrix3x3f and
 * then read back through MatrixToQuaternion. The tables are constant and no state is kept between
 * calls.
 */
#include "Runtime/Core/Math/Quaternion.h"

#include <algorithm>
#include <cmath>

#include "Runtime/Core/Math/Matrix3x3.h"
#include "Runtime/Core/Math/Matrix4x4.h"

// Rows follow the values of RotationOrder and must agree with the products in EulerToQuaternion.
// For example, row 4 (ZXY) has F.y = -1 and G.y = 1, so q.y = cx sy cz - sx cy sz, the y component
// of (qy * qx) * qz.
const float math::kRotationOrderLUT[math::kRotationOrderLast + 1][2][4] = {
    {{1, 1, 1, 1}, {-1, 1, -1, 1}}, {{1, 1, 1, 1}, {1, 1, -1, -1}}, {{1, -1, 1, 1}, {-1, 1, 1, 1}},
    {{1, 1, 1, 1}, {-1, 1, 1, -1}}, {{1, -1, 1, 1}, {1, 1, -1, 1}}, {{1, -1, 1, 1}, {1, 1, 1, -1}}};

Quaternionf SlerpAlongArc(const Quaternionf& q1, const Quaternionf& q2, float d, float t)
{
    // With d in [0, 0.95), as Slerp passes it, theta is above 0.31, so the division by its sine
    // stays well conditioned. For d = 0.5 and t = 0.5, theta is pi/3 and both weights are 0.5 /
    // 0.866 = 0.577.
    const float theta = std::acos(d);
    const float invSin = 1.0F / std::sin(theta);
    return (q1 * std::sin(theta * (1.0F - t)) + q2 * std::sin(theta * t)) * invSin;
}

float AngularDistance(const Quaternionf& a, const Quaternionf& b)
{
    // The dot product of unit quaternions is the cosine of half the angle between them; the
    // absolute value makes q and -q equal. Rounding can lift it slightly above 1, where acos would
    // give NaN, hence the min. Identity against a quarter turn: 0.7071, acos pi/4, result pi/2.
    const float d = std::fabs(Dot(a, b));
    return 2.0F * std::acos(std::min(d, 1.0F));
}

void CreateQuaternionFromAxisQuaternions(const Quaternionf& a, const Quaternionf& b, const Quaternionf& c,
                                         Quaternionf& out)
{
    // The rightmost factor turns first: c, then b, then a. The product is complete before the
    // assignment, so out may be one of the inputs.
    out = (a * b) * c;
}

namespace
{
// Orders come from stored curves too: anything outside the six falls back to the default.
math::RotationOrder CheckedOrder(math::RotationOrder order)
{
    // The unsigned comparison also rejects negative values, which wrap to large ones.
    // QuaternionToEuler indexes kOrders with the result, so it has to lie in 0 ... 5.
    return unsigned(order) <= unsigned(math::kRotationOrderLast) ? order : math::kOrderDefault;
}
} // namespace

Quaternionf EulerToQuaternion(const Vector3f& euler, math::RotationOrder order)
{
    order = CheckedOrder(order);
    const float hx = euler.x * 0.5F, hy = euler.y * 0.5F, hz = euler.z * 0.5F;
    // A turn by an angle about an axis stores the sine and cosine of half that angle: euler.x =
    // pi/2 gives qx = (0.7071, 0, 0, 0.7071).
    const Quaternionf qx(std::sin(hx), 0.0F, 0.0F, std::cos(hx));
    const Quaternionf qy(0.0F, std::sin(hy), 0.0F, std::cos(hy));
    const Quaternionf qz(0.0F, 0.0F, std::sin(hz), std::cos(hz));
    Quaternionf r;
    switch (order)
    {
    // The arguments run opposite to the order's name, because the axis named first must be the
    // rightmost factor.
    case math::kOrderXYZ:
        CreateQuaternionFromAxisQuaternions(qz, qy, qx, r);
        break;
    case math::kOrderXZY:
        CreateQuaternionFromAxisQuaternions(qy, qz, qx, r);
        break;
    case math::kOrderYZX:
        CreateQuaternionFromAxisQuaternions(qx, qz, qy, r);
        break;
    case math::kOrderYXZ:
        CreateQuaternionFromAxisQuaternions(qz, qx, qy, r);
        break;
    case math::kOrderZXY:
        CreateQuaternionFromAxisQuaternions(qy, qx, qz, r);
        break;
    case math::kOrderZYX:
        CreateQuaternionFromAxisQuaternions(qx, qy, qz, r);
        break;
    }
    return r;
}

namespace
{
// Products of the components, named as in the conversion formulas.
struct QuatTerms
{
    float x, y, z, w;
    float xx, yy, zz, ww, xy, xz, xw, yz, yw, zw;
    explicit QuatTerms(const Quaternionf& q)
        : x(q.x), y(q.y), z(q.z), w(q.w), xx(q.x * q.x), yy(q.y * q.y), zz(q.z * q.z), ww(q.w * q.w), xy(q.x * q.y),
          xz(q.x * q.z), xw(q.x * q.w), yz(q.y * q.z), yw(q.y * q.w), zw(q.z * q.w)
    {
    }
};

// A plain function pointer, so the captureless lambdas below can fill a constant table.
typedef float (*AxisFunction)(const QuatTerms&);

float Zero(const QuatTerms&)
{
    return 0.0F;
}

// Arc sine in double precision of the argument clamped to [-1, 1].
float SafeAsin(float v)
{
    // Rounding can push the doubled term just past 1, where asin would return NaN instead of a
    // quarter turn.
    return float(std::asin(double(std::clamp(v, -1.0F, 1.0F))));
}

// Per order: the singularity term, the three regular axis functions (x, y, z), which axis is zeroed
// in the singular case and the singular function of the last-applied axis.
struct OrderTable
{
    // Half the sine of the middle axis's angle, up to sign; for a unit quaternion it lies in
    // [-0.5, 0.5] and reaches the ends at a quarter turn.
    float (*singularity)(const QuatTerms&);
    AxisFunction regular[3];
    // The axis applied first, whose angle is set to 0 in the singular case; foldedAxis is the one
    // applied last. For XYZ these are 0 (x) and 2 (z).
    int zeroedAxis;
    int foldedAxis;
    AxisFunction folded;
};

// Indexed by RotationOrder, so the rows must keep the enum's sequence.
const OrderTable kOrders[6] = {
    // XYZ
    {[](const QuatTerms& q) { return q.xz - q.yw; },
     {[](const QuatTerms& q) { return std::atan2(2.0F * (q.yz + q.xw), q.ww - q.xx - q.yy + q.zz); },
      [](const QuatTerms& q) { return -SafeAsin(2.0F * (q.xz - q.yw)); },
      [](const QuatTerms& q) { return std::atan2(2.0F * (q.xy + q.zw), q.ww + q.xx - q.yy - q.zz); }},
     0,
     2,
     [](const QuatTerms& q)
     {
         // In the singular case the arguments of the regular atan2 calls for the outer axes both
         // approach 0. This form uses products that stay usable there; with the first angle taken
         // as 0 they reduce to a quarter of the last angle's sine and cosine.
         return std::atan2((q.yz + q.xw) * (q.yw + q.xz) + (q.xz - q.yw) * (q.xw - q.yz),
                           (q.xw - q.yz) * (q.yz + q.xw) - (q.yw + q.xz) * (q.xz - q.yw));
     }},
    // XZY
    {[](const QuatTerms& q) { return q.xy + q.zw; },
     {[](const QuatTerms& q) { return std::atan2(2.0F * (q.xw - q.yz), q.ww - q.xx + q.yy - q.zz); },
      [](const QuatTerms& q) { return std::atan2(2.0F * (q.yw - q.xz), q.ww + q.xx - q.yy - q.zz); },
      [](const QuatTerms& q) { return SafeAsin(2.0F * (q.xy + q.zw)); }},
     0,
     1,
     [](const QuatTerms& q)
     {
         return std::atan2((q.xw - q.yz) * (q.xy - q.zw) + (q.xy + q.zw) * (q.xw + q.yz),
                           (q.xw + q.yz) * (q.xw - q.yz) - (q.xy - q.zw) * (q.xy + q.zw));
     }},
    // YZX
    {[](const QuatTerms& q) { return q.xy - q.zw; },
     {[](const QuatTerms& q) { return std::atan2(2.0F * (q.yz + q.xw), q.ww - q.xx + q.yy - q.zz); },
      [](const QuatTerms& q) { return std::atan2(2.0F * (q.xz + q.yw), q.ww + q.xx - q.yy - q.zz); },
      [](const QuatTerms& q) { return -SafeAsin(2.0F * (q.xy - q.zw)); }},
     1,
     0,
     [](const QuatTerms& q)
     {
         return std::atan2((q.xz + q.yw) * (q.xy + q.zw) + (q.xy - q.zw) * (q.yw - q.xz),
                           (q.yw - q.xz) * (q.xz + q.yw) - (q.xy + q.zw) * (q.xy - q.zw));
     }},
    // YXZ
    {[](const QuatTerms& q) { return q.yz + q.xw; },
     {[](const QuatTerms& q) { return SafeAsin(2.0F * (q.yz + q.xw)); },
      [](const QuatTerms& q) { return std::atan2(2.0F * (q.yw - q.xz), q.ww - q.xx - q.yy + q.zz); },
      [](const QuatTerms& q) { return std::atan2(2.0F * (q.zw - q.xy), q.ww - q.xx + q.yy - q.zz); }},
     1,
     2,
     [](const QuatTerms& q)
     {
         return std::atan2((q.yw - q.xz) * (q.yz - q.xw) + (q.yz + q.xw) * (q.yw + q.xz),
                           (q.yw + q.xz) * (q.yw - q.xz) - (q.yz - q.xw) * (q.yz + q.xw));
     }},
    // ZXY
    {[](const QuatTerms& q) { return q.yz - q.xw; },
     {[](const QuatTerms& q) { return -SafeAsin(2.0F * (q.yz - q.xw)); },
      [](const QuatTerms& q) { return std::atan2(2.0F * (q.xz + q.yw), q.ww - q.xx - q.yy + q.zz); },
      [](const QuatTerms& q) { return std::atan2(2.0F * (q.xy + q.zw), q.ww - q.xx + q.yy - q.zz); }},
     2,
     1,
     [](const QuatTerms& q)
     {
         return std::atan2((q.xw - q.yz) * (q.xy - q.zw) + (q.xy + q.zw) * (q.yz + q.xw),
                           (q.yz + q.xw) * (q.xw - q.yz) - (q.xy - q.zw) * (q.xy + q.zw));
     }},
    // ZYX
    {[](const QuatTerms& q) { return q.xz + q.yw; },
     {[](const QuatTerms& q) { return std::atan2(2.0F * (q.xw - q.yz), q.ww - q.xx - q.yy + q.zz); },
      [](const QuatTerms& q) { return SafeAsin(2.0F * (q.xz + q.yw)); },
      [](const QuatTerms& q) { return std::atan2(2.0F * (q.zw - q.xy), q.ww + q.xx - q.yy - q.zz); }},
     2,
     0,
     [](const QuatTerms& q)
     {
         return std::atan2((q.zw - q.xy) * (q.xz - q.yw) + (q.xz + q.yw) * (q.xy + q.zw),
                           (q.xy + q.zw) * (q.zw - q.xy) - (q.xz - q.yw) * (q.xz + q.yw));
     }},
};
} // namespace

Vector3f QuaternionToEuler(const Quaternionf& quat, math::RotationOrder order)
{
    const QuatTerms q(quat);
    const OrderTable& table = kOrders[CheckedOrder(order)];
    // A local copy, since entries may be replaced below while the table is shared.
    AxisFunction f[3] = {table.regular[0], table.regular[1], table.regular[2]};
    // The limit is reached about 0.002 radians short of a quarter turn of the middle axis. Writing
    // the test as a negated less-than sends NaN down this branch too.
    if (!(std::fabs(table.singularity(q)) < 0.499999F))
    {
        // Gimbal lock: the first axis carries nothing and the last one the whole aligned rotation.
        f[table.zeroedAxis] = Zero;
        f[table.foldedAxis] = table.folded;
    }
    const float x = f[0](q);
    const float y = f[1](q);
    const float z = f[2](q);
    return Vector3f(x, y, z);
}

namespace
{
template<class M>
void QuaternionToRotation(const Quaternionf& q, M& m)
{
    // Assumes a unit q. RotateVectorByQuat repeats these expressions and promises the same bits,
    // so change both together. A quarter turn about z, (0, 0, 0.7071, 0.7071), gives Get(1, 0) = 1
    // and Get(0, 1) = -1, taking +x to +y.
    const float x = q.x, y = q.y, z = q.z, w = q.w;
    m.Get(0, 0) = 1.0F - 2.0F * (y * y + z * z);
    m.Get(0, 1) = 2.0F * (x * y - z * w);
    m.Get(0, 2) = 2.0F * (x * z + y * w);
    m.Get(1, 0) = 2.0F * (x * y + z * w);
    m.Get(1, 1) = 1.0F - 2.0F * (x * x + z * z);
    m.Get(1, 2) = 2.0F * (y * z - x * w);
    m.Get(2, 0) = 2.0F * (x * z - y * w);
    m.Get(2, 1) = 2.0F * (y * z + x * w);
    m.Get(2, 2) = 1.0F - 2.0F * (x * x + y * y);
}

template<class M>
void RotationToQuaternion(const M& m, Quaternionf& q)
{
    const float trace = m.Get(0, 0) + m.Get(1, 1) + m.Get(2, 2);
    // For a pure rotation the trace is 4w² - 1, so here s = 2|w| exceeds 1 and is a sound divisor.
    // Identity: trace 3, s = 2, w = 1.
    if (trace > 0.0F)
    {
        float s = std::sqrt(trace + 1.0F);
        q.w = s * 0.5F;
        s = 0.5F / s;
        q.x = (m.Get(2, 1) - m.Get(1, 2)) * s;
        q.y = (m.Get(0, 2) - m.Get(2, 0)) * s;
        q.z = (m.Get(1, 0) - m.Get(0, 1)) * s;
    }
    else
    {
        // With w small, solve for the largest of x, y and z first, found from the largest diagonal
        // element, to keep s away from 0. A half turn about y has diagonal (-1, 1, -1): i = 1, s =
        // 2, q.y = 1. The cyclic j and k keep the sign of w right.
        static const int kNext[3] = {1, 2, 0};
        int i = m.Get(0, 0) < m.Get(1, 1) ? 1 : 0;
        if (m.Get(2, 2) > m.Get(i, i))
            i = 2;
        const int j = kNext[i];
        const int k = kNext[j];
        float s = std::sqrt(m.Get(i, i) - m.Get(j, j) - m.Get(k, k) + 1.0F);
        q[i] = s * 0.5F;
        s = 0.5F / s;
        q.w = (m.Get(k, j) - m.Get(j, k)) * s;
        q[j] = (m.Get(j, i) + m.Get(i, j)) * s;
        q[k] = (m.Get(k, i) + m.Get(i, k)) * s;
    }
    // Takes out the length error left by rounding or a slightly non-orthonormal matrix.
    q = Normalize(q);
}
} // namespace

void QuaternionToMatrix(const Quaternionf& q, Matrix3x3f& m)
{
    QuaternionToRotation(q, m);
}

void QuaternionToMatrix(const Quaternionf& q, Matrix4x4f& m)
{
    QuaternionToRotation(q, m);
    // The template leaves the last row and column alone; filling them here makes m a pure rotation
    // whatever it held before.
    m.Get(3, 0) = m.Get(3, 1) = m.Get(3, 2) = 0.0F;
    m.Get(0, 3) = m.Get(1, 3) = m.Get(2, 3) = 0.0F;
    m.Get(3, 3) = 1.0F;
}

void MatrixToQuaternion(const Matrix3x3f& m, Quaternionf& q)
{
    RotationToQuaternion(m, q);
}

void MatrixToQuaternion(const Matrix4x4f& m, Quaternionf& q)
{
    // Translation and the last row are not read.
    RotationToQuaternion(m, q);
}

bool LookRotationToQuaternion(const Vector3f& forward, const Vector3f& up, Quaternionf* out)
{
    Matrix3x3f m;
    if (!LookRotationToMatrix(forward, up, &m))
        return false;
    // Reached only on success, which is what leaves *out unchanged on failure.
    MatrixToQuaternion(m, *out);
    return true;
}

Quaternionf FromToQuaternionSafe(const Vector3f& from, const Vector3f& to)
{
    const float lf = Magnitude(from), lt = Magnitude(to);
    // Checked before dividing, so a vector such as (0, 0, 1e-6) yields identity rather than a
    // direction made of noise.
    if (lf < 1e-5F || lt < 1e-5F)
        return Quaternionf::identity();
    return FromToQuaternion(from / lf, to / lt);
}

Quaternionf FromToQuaternion(const Vector3f& from, const Vector3f& to)
{
    Matrix3x3f m;
    m.SetFromToRotation(from, to);
    Quaternionf q;
    // Going through the matrix also means the returned quaternion has been normalised.
    MatrixToQuaternion(m, q);
    return q;
}
