/*
 * Pushes particles along the curl of a Perlin noise potential and paints a grey preview of that
 * noise. Update advances the scroll offset, then CalculateNoise cuts the particle range into
 * slices and runs one job per slice, waiting for them before it returns. Each job samples three
 * potentials through the fractal and lattice templates, crosses their slopes into a velocity,
 * remaps and scales it, and adds it to the module velocity streams. Jobs read the module's
 * settings and write disjoint slots, so the settings must hold still until the fence completes.
 * The preview runs the same fractal over texture rows.
 */
#include "Runtime/Particles/Modules/NoiseModule.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Jobs/JobSystem.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Math/AnimationCurveTangents.h"
#include "Runtime/Core/Math/PerlinNoise.h"
#include "Runtime/Core/Math/Random/rand.h"
#include "Runtime/Particles/ParticleLanes.h"
#include "Runtime/Particles/ParticleSystemParticles.h"
#include "Runtime/Particles/ParticleSystemState.h"
#include "Runtime/Textures/Texture.h"

namespace
{
// The field is computed four particles at a time; a group that the range cuts (its first or last)
// takes the same code one particle at a time. Both go through the templates below with T a float or
// four lanes of floats and I the matching integers, so every lane does the very operations of the
// one-particle path in the same order and gives the same bits.
typedef ParticleFloat4 NoiseLanes;
typedef int32_t NoiseIntLanes __attribute__((vector_size(16)));

// Gives the integer type whose lanes match T, so that Lattice can be declared once for both
// widths.
template<class T>
struct NoiseIntOf;
template<>
struct NoiseIntOf<float>
{
    typedef int Type;
};
template<>
struct NoiseIntOf<NoiseLanes>
{
    typedef NoiseIntLanes Type;
};

// The permutation written twice, read without a call per corner.
struct NoiseHashTable
{
    // With permutation values of 0 to 255 the largest index is 255 + 255 + 1 = 511 (a hash, a cell
    // and the upper corner's step), so lookups need no second mask. Cells must therefore be masked
    // to 0 ... 255 before they get here.
    int value[512];
    NoiseHashTable()
    {
        for (int i = 0; i < 512; ++i)
            value[i] = PerlinNoise::Permutation(i);
    }
};
// Filled once at static initialization and only read afterwards, so the jobs share it without a
// lock.
const NoiseHashTable s_Hash;

inline int Hash(int i)
{
    return s_Hash.value[i];
}
inline NoiseIntLanes Hash(NoiseIntLanes i)
{
    return NoiseIntLanes{s_Hash.value[i[0]], s_Hash.value[i[1]], s_Hash.value[i[2]], s_Hash.value[i[3]]};
}

inline float NoiseGather(const float* table, int i)
{
    return table[i];
}
inline NoiseLanes NoiseGather(const float* table, NoiseIntLanes i)
{
    return NoiseLanes{table[i[0]], table[i[1]], table[i[2]], table[i[3]]};
}

const float kGradients1D[2] = {1.0F, -1.0F};
// One over the square root of 2: it gives the diagonal gradients the same length, 1, as those
// along the axes.
const float kH = 0.70710677F;
// One gradient a row, padded to four floats so that a lane loads its corner's whole gradient at once.
const float kGradients2D[8][4] = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}, {kH, kH}, {-kH, kH}, {kH, -kH}, {-kH, -kH}};
// The twelve directions to a cube's edge midpoints; rows 12 to 15 repeat rows 0, 1, 9 and 11, so a
// hash picks a row with & 15 instead of a remainder by 12.
const float kGradients3D[16][4] = {{1, 1, 0},  {-1, 1, 0},  {1, -1, 0}, {-1, -1, 0}, {1, 0, 1},  {-1, 0, 1},
                                   {1, 0, -1}, {-1, 0, -1}, {0, 1, 1},  {0, -1, 1},  {0, 1, -1}, {0, -1, -1},
                                   {1, 1, 0},  {-1, 1, 0},  {0, -1, 1}, {0, -1, -1}};

// Reads four floats, so the row must be padded. The memcpy keeps the load valid for a row that is
// aligned only as a float.
inline NoiseLanes LoadRow(const float* row)
{
    NoiseLanes v;
    memcpy(&v, row, sizeof(v));
    return v;
}

// Four lanes' rows (x, y, z, 0) turned into the x, y and z of the four lanes.
inline void TransposeRows(const NoiseLanes r[4], NoiseLanes& x, NoiseLanes& y, NoiseLanes& z)
{
    // The low halves pair up x and y: low01 is r0.x, r1.x, r0.y, r1.y. Joining the first halves of
    // low01 and low23 gives the four x, the second halves the four y; the high halves give z the
    // same way, and the padding column is dropped.
    const NoiseLanes low01 = __builtin_shufflevector(r[0], r[1], 0, 4, 1, 5);
    const NoiseLanes low23 = __builtin_shufflevector(r[2], r[3], 0, 4, 1, 5);
    const NoiseLanes high01 = __builtin_shufflevector(r[0], r[1], 2, 6, 3, 7);
    const NoiseLanes high23 = __builtin_shufflevector(r[2], r[3], 2, 6, 3, 7);
    x = __builtin_shufflevector(low01, low23, 0, 1, 4, 5);
    y = __builtin_shufflevector(low01, low23, 2, 3, 6, 7);
    z = __builtin_shufflevector(high01, high23, 0, 1, 4, 5);
}

// The gradients of a two-dimensional cell's corners 00, 10, 01 and 11 (x corner first).
inline void CornerGradients2D(int cx, int cy, float g[4][2])
{
    // The hashes are chained: x is hashed first and its result is added to y before the second
    // lookup. The lane version below must index in the same way, or the two paths would see
    // different fields.
    const int h0 = Hash(cx), h1 = Hash(cx + 1);
    const int index[4] = {Hash(h0 + cy) & 7, Hash(h1 + cy) & 7, Hash(h0 + cy + 1) & 7, Hash(h1 + cy + 1) & 7};
    for (int corner = 0; corner < 4; ++corner)
        for (int a = 0; a < 2; ++a)
            g[corner][a] = kGradients2D[index[corner]][a];
}
inline void CornerGradients2D(NoiseIntLanes cx, NoiseIntLanes cy, NoiseLanes g[4][2])
{
    // Indexed by corner, then lane: the lookups run lane by lane, while the transpose wants the
    // four lanes of one corner together.
    NoiseLanes rows[4][4];
    for (int lane = 0; lane < 4; ++lane)
    {
        const int x = cx[lane], y = cy[lane];
        const int h0 = Hash(x), h1 = Hash(x + 1);
        const int index[4] = {Hash(h0 + y) & 7, Hash(h1 + y) & 7, Hash(h0 + y + 1) & 7, Hash(h1 + y + 1) & 7};
        for (int corner = 0; corner < 4; ++corner)
            rows[corner][lane] = LoadRow(kGradients2D[index[corner]]);
    }
    for (int corner = 0; corner < 4; ++corner)
    {
        NoiseLanes unused;
        TransposeRows(rows[corner], g[corner][0], g[corner][1], unused);
    }
}

// The gradients of a three-dimensional cell's corners, g[i][j][k] for the x, y and z corner bits.
inline void CornerGradients3D(int cx, int cy, int cz, float g[2][2][2][3])
{
    // Each level adds the next coordinate to the hash of the last, so the two x hashes serve all
    // eight corners and the four xy hashes serve two corners each.
    for (int i = 0; i < 2; ++i)
    {
        const int hi = Hash(cx + i);
        for (int j = 0; j < 2; ++j)
        {
            const int hij = Hash(hi + cy + j);
            for (int k = 0; k < 2; ++k)
            {
                const float* row = kGradients3D[Hash(hij + cz + k) & 15];
                for (int a = 0; a < 3; ++a)
                    g[i][j][k][a] = row[a];
            }
        }
    }
}
inline void CornerGradients3D(NoiseIntLanes cx, NoiseIntLanes cy, NoiseIntLanes cz, NoiseLanes g[2][2][2][3])
{
    // Level by level over all lanes, so that the lanes' chains of dependent lookups overlap.
    int hi[2][4], hij[4][4];
#pragma GCC unroll 8
    // The low two bits of n are the lane and the bits above them the corner bits.
    for (int n = 0; n < 8; ++n)
        hi[n >> 2][n & 3] = Hash(cx[n & 3] + (n >> 2));
#pragma GCC unroll 16
    for (int n = 0; n < 16; ++n)
        hij[n >> 2][n & 3] = Hash(hi[n >> 3][n & 3] + cy[n & 3] + ((n >> 2) & 1));
    NoiseLanes rows[8][4];
#pragma GCC unroll 32
    // For n = 22 the lane is 2 and the corner 5, that is i = 1, j = 0, k = 1: the hash comes from
    // hij[2], which is i = 1, j = 0, and the z step is 1.
    for (int n = 0; n < 32; ++n)
        rows[n >> 2][n & 3] = LoadRow(kGradients3D[Hash(hij[n >> 3][n & 3] + cz[n & 3] + ((n >> 2) & 1)) & 15]);
    for (int corner = 0; corner < 8; ++corner)
    {
        // The corner number holds the x bit in bit 2, y in bit 1 and z in bit 0, matching how rows
        // was filled: corner 5 goes to g[1][0][1].
        NoiseLanes* out = g[corner >> 2][(corner >> 1) & 1][corner & 1];
        TransposeRows(rows[corner], out[0], out[1], out[2]);
    }
}

// Added to a particle's seed before the strength draws, so that they differ from draws made from
// the bare seed.
const uint32_t kNoiseSeedSalt = 0x3EDCBA94u;
// The most particles one slice holds. SplitRange relies on this being a multiple of four.
const size_t kParticlesPerJob = 500;

template<class T>
inline T Fade(T t)
{
    // 6t^5 - 15t^4 + 10t^3, rising from 0 at t = 0 through 0.5 at t = 0.5 to 1 at t = 1.
    return ((6.0F * t - 15.0F) * t + 10.0F) * t * t * t;
}

template<class T>
inline T FadeDerivative(T t)
{
    // The derivative of Fade, 30 t^2 (t - 1)^2. It is 0 at both ends of a cell, so the slopes of
    // neighbouring cells meet without a jump.
    return 30.0F * t * t * ((t - 2.0F) * t + 1.0F);
}

// One coordinate's lattice cell (masked) and fraction.
template<class T>
struct Lattice
{
    // The lower lattice point, 0 to 255; t0 is the distance from it and t1 = t0 - 1 the (negative)
    // distance from the upper one.
    typename NoiseIntOf<T>::Type cell;
    T t0;
    T t1;
};

inline Lattice<float> MakeNoiseLattice(float q)
{
    const float base = std::floor(q);
    // A position that is not a number, or past what the cell's integer holds, samples the origin's
    // cell: its conversion would be undefined and its fraction not a number.
    if (!(std::fabs(base) < 4.6e18F))
        return {0, 0.0F, -1.0F};
    const float t0 = q - base;
    // The 64-bit step holds cells that an int could not, and the mask wraps negative ones: q =
    // -0.25 has base -1, so cell 255, t0 = 0.75 and t1 = -0.25.
    return {int(int64_t(base) & 255), t0, t0 - 1.0F};
}

// The same cells and fractions as above. From 2^23 up every float is an integer (fraction 0) and
// from 2^31 up a multiple of 256 (cell 0), so lanes at or past 2^31, and those that are not numbers,
// take cell 0 and fraction 0 as the one-particle path does; the others truncate within range.
inline Lattice<NoiseLanes> MakeNoiseLattice(NoiseLanes q)
{
    // Clearing the sign bit gives the absolute value, so one comparison covers both signs; it is
    // false for a lane that is not a number.
    const NoiseIntLanes bits = NoiseIntLanes(q) & 0x7FFFFFFF;
    const NoiseIntLanes inRange = NoiseLanes(bits) < 2147483648.0F;
    const NoiseLanes held = inRange ? q : NoiseLanes{};
    const NoiseIntLanes truncated = __builtin_convertvector(held, NoiseIntLanes);
    // For -1.25 the truncation gives -1, which lies above the position: base becomes -2, the
    // fraction 0.75, and the cell (-1 - 1) & 255 = 254, as floor would give.
    const NoiseLanes whole = __builtin_convertvector(truncated, NoiseLanes);
    // Negative fractions truncate up: one cell lower (the mask is -1 where it holds).
    const NoiseIntLanes above = whole > held;
    const NoiseLanes base = above ? whole - 1.0F : whole;
    // Adding 0 turns -0 - 0 (a position of -0) into the +0 that floor gives there.
    const NoiseLanes t0 = (held - base) + 0.0F;
    // Adding the mask itself, -1 or 0, steps the cell down in the same lanes in which base was
    // lowered.
    return {(truncated + above) & 255, t0, t0 - 1.0F};
}

// The noise's derivatives along its first and second coordinates. The value itself is not
// returned, since the curl needs slopes alone.
template<class T>
struct NoiseSlopes
{
    T first;
    T second;
};

// Differentiates g0 t0 + (g1 t1 - g0 t0) Fade(t0) by the product rule. The factor f comes from the
// chain rule, and 2 stretches the noise, which peaks at 0.5 in mid-cell, to 1. On a lattice point
// both fade terms vanish and the slope is 2 f g0. There is no second coordinate, so second is 0.
template<class T>
NoiseSlopes<T> SampleLanes1D(T x, float f)
{
    const Lattice<T> l = MakeNoiseLattice(x * f);
    const T g0 = NoiseGather(kGradients1D, Hash(l.cell) & 1), g1 = NoiseGather(kGradients1D, Hash(l.cell + 1) & 1);
    const T d = g0 + (g1 - g0) * Fade(l.t0) + (g1 * l.t1 - g0 * l.t0) * FadeDerivative(l.t0);
    return {2.0F * f * d, T{}};
}

// The noise is c00 + B sx + C sy + E sx sy, with each c the dot product of a corner's gradient and
// the offset from that corner. Its slope has two parts: the corner gradients blended by the same
// weights, and the change of the weights themselves.
template<class T>
NoiseSlopes<T> Perlin2DLanes(T x, T y, float f)
{
    const Lattice<T> lx = MakeNoiseLattice(x * f), ly = MakeNoiseLattice(y * f);
    T g[4][2];
    CornerGradients2D(lx.cell, ly.cell, g);
    const T* g00 = g[0];
    const T* g10 = g[1];
    const T* g01 = g[2];
    const T* g11 = g[3];
    const T c00 = g00[0] * lx.t0 + g00[1] * ly.t0, c10 = g10[0] * lx.t1 + g10[1] * ly.t0;
    const T c01 = g01[0] * lx.t0 + g01[1] * ly.t1, c11 = g11[0] * lx.t1 + g11[1] * ly.t1;
    const T sx = Fade(lx.t0), sy = Fade(ly.t0);
    const T B = c10 - c00, C = c01 - c00, E = c11 - c01 - c10 + c00;
    T d[2];
    for (int a = 0; a < 2; ++a)
    {
        // The first part: the corner values change by their gradients, so these are blended just
        // as the values would be.
        const T dA = g00[a], dB = g10[a] - g00[a], dC = g01[a] - g00[a], dE = g11[a] - g01[a] - g10[a] + g00[a];
        d[a] = dA + dB * sx + (dC + dE * sx) * sy;
    }
    d[0] += (B + E * sy) * FadeDerivative(lx.t0);
    d[1] += (C + E * sx) * FadeDerivative(ly.t0);
    // Four unit gradients that all point at the cell's centre give 0.7071 there; the square root
    // of 2 brings that to 1, the peak of the 1D noise.
    const float scale = f * 1.4142135F;
    return {d[0] * scale, d[1] * scale};
}

// The trilinear form of the 2D sampler. The third coordinate moves the sample but its slope is not
// computed, so the term in sz alone never appears. No amplitude factor is needed: a gradient such
// as (1, 1, 0) already gives 1 at the cell's centre.
template<class T>
NoiseSlopes<T> Perlin3DLanes(T x, T y, T z, float f)
{
    const Lattice<T> lx = MakeNoiseLattice(x * f), ly = MakeNoiseLattice(y * f), lz = MakeNoiseLattice(z * f);
    const T tx[2] = {lx.t0, lx.t1}, ty[2] = {ly.t0, ly.t1}, tz[2] = {lz.t0, lz.t1};
    T g[2][2][2][3];
    CornerGradients3D(lx.cell, ly.cell, lz.cell, g);
    T c[2][2][2];
    for (int i = 0; i < 2; ++i)
        for (int j = 0; j < 2; ++j)
            for (int k = 0; k < 2; ++k)
                c[i][j][k] = g[i][j][k][0] * tx[i] + g[i][j][k][1] * ty[j] + g[i][j][k][2] * tz[k];
    const T sx = Fade(lx.t0), sy = Fade(ly.t0), sz = Fade(lz.t0);
    // Coefficients of the blended value: B goes with sx, C with sy, E with sx sy, F with sx sz, G
    // with sy sz and H with all three. The slopes below take those that hold sx or sy.
    const T B = c[1][0][0] - c[0][0][0], C = c[0][1][0] - c[0][0][0];
    const T E = c[1][1][0] - c[0][1][0] - c[1][0][0] + c[0][0][0];
    const T F = c[1][0][1] - c[0][0][1] - c[1][0][0] + c[0][0][0];
    const T G = c[0][1][1] - c[0][0][1] - c[0][1][0] + c[0][0][0];
    const T H = c[1][1][1] - c[0][1][1] - c[1][0][1] + c[0][0][1] - c[1][1][0] + c[0][1][0] + c[1][0][0] - c[0][0][0];
    T W[2];
    for (int a = 0; a < 2; ++a)
    {
        const T g000 = g[0][0][0][a], g100 = g[1][0][0][a], g010 = g[0][1][0][a], g110 = g[1][1][0][a];
        const T g001 = g[0][0][1][a], g101 = g[1][0][1][a], g011 = g[0][1][1][a], g111 = g[1][1][1][a];
        W[a] = g000 + (g100 - g000) * sx + ((g010 - g000) + (g110 - g010 - g100 + g000) * sx) * sy +
               ((g001 - g000) + (g101 - g001 - g100 + g000) * sx +
                ((g011 - g001 - g010 + g000) + (g111 - g011 - g101 + g001 - g110 + g010 + g100 - g000) * sx) * sy) *
                   sz;
    }
    const T dx = W[0] + (B + E * sy + (F + H * sy) * sz) * FadeDerivative(lx.t0);
    const T dy = W[1] + (C + E * sx + (G + H * sx) * sz) * FadeDerivative(ly.t0);
    return {dx * f, dy * f};
}

// Reads only the first Dimensions entries of p. Callers leave the others unset, so no branch may
// touch a coordinate beyond its own dimension.
template<int Dimensions, class T>
inline NoiseSlopes<T> Sample(const T* p, float f)
{
    if (Dimensions == 1)
        return SampleLanes1D(p[0], f);
    if (Dimensions == 2)
        return Perlin2DLanes(p[0], p[1], f);
    return Perlin3DLanes(p[0], p[1], p[2], f);
}

// The weighted mean of the layers' derivatives, each layer sampling the position at its own frequency.
template<int Dimensions, class T>
NoiseSlopes<T> Fractal(const T* p, float frequency, int octaves, float octaveScale, float octaveMultiplier)
{
    // With frequency 0.5, three layers, scale 2 and multiplier 0.5, the layers run at 0.5, 1 and 2
    // with weights 1, 0.5 and 0.25, and the sum is divided by 1.75. The lower limit on f must
    // match the one behind job.f, which undoes the slopes' factor f.
    float f = std::max(frequency, 0.00001F), w = 1.0F, total = 0.0F;
    NoiseSlopes<T> sum = {T{}, T{}}, first = {T{}, T{}};
    const int layers = std::max(octaves, 1);
    for (int o = 0; o < layers; ++o)
    {
        const NoiseSlopes<T> d = Sample<Dimensions>(p, f);
        if (o == 0)
            first = d;
        sum.first += w * d.first;
        sum.second += w * d.second;
        total += w;
        f *= octaveScale;
        w *= octaveMultiplier;
    }
    // A multiplier written past the clamps (-1 with two layers) can cancel the weights: the first
    // layer alone stands in rather than a division by zero.
    if (total == 0.0F)
        return first;
    return {sum.first / total, sum.second / total};
}

// The remap curves and strengths read at random factor 1 (the upper end of a blend).
inline float EvaluateUpper(const MinMaxCurve& curve, float t)
{
    return curve.Evaluate(t, 1.0F);
}

// These helpers give both widths one spelling, so that MoveParticles is written once. Load and
// splat need T named by the caller, because their arguments do not show the width; the others are
// chosen by overload.
template<class T>
T NoiseLoad(const float* p);
template<>
inline float NoiseLoad<float>(const float* p)
{
    return *p;
}
template<>
inline NoiseLanes NoiseLoad<NoiseLanes>(const float* p)
{
    return LoadLanes(p);
}
template<class T>
T NoiseSplat(float x);
template<>
inline float NoiseSplat<float>(float x)
{
    return x;
}
template<>
inline NoiseLanes NoiseSplat<NoiseLanes>(float x)
{
    return SplatLanes(x);
}
inline void NoiseStore(float* p, float v)
{
    *p = v;
}
inline void NoiseStore(float* p, NoiseLanes v)
{
    StoreLanes(p, v);
}
inline float NoiseLane(float v, int)
{
    return v;
}
inline float NoiseLane(const NoiseLanes& v, int k)
{
    return v[k];
}
inline void NoiseSetLane(float& v, int, float x)
{
    v = x;
}
inline void NoiseSetLane(NoiseLanes& v, int k, float x)
{
    v[k] = x;
}

// One slice's work. The job holds a pointer to this record, so the record has to stay in place
// until the job has run.
struct NoiseJobData
{
    const NoiseModule* module;
    ParticleSystemParticles* particles;
    size_t begin;
    size_t end;
    float offset[3];
};

// What every particle of one job shares.
struct NoiseJobContext
{
    // Streams are indexed by the particle's slot in the whole storage, not from the start of the
    // slice.
    const NoiseModule& m;
    const float* position[3];
    float* animated[3];
    const float* age;
    const uint32_t* seeds;
    const MinMaxCurve* strengths[3];
    const MinMaxCurve* remaps[3];
    const float* offset;
    float f;
    float damping;
    // Every strength is one value: no draws, the same factor for all.
    bool constantStrengths;
    // Strength times damping per axis; read only when constantStrengths holds.
    float constantFactor[3];
};

// Moves the particle at i (T a float) or the group of four from i (T four lanes, i a group start).
template<int Dimensions, class T>
void MoveParticles(const NoiseJobContext& job, size_t i)
{
    const int kLanes = int(sizeof(T) / sizeof(float));
    const NoiseModule& m = job.m;
    T k[3];
    // Scalar strengths skip the random generator and the curves for every particle.
    if (job.constantStrengths)
        for (int c = 0; c < 3; ++c)
            k[c] = NoiseSplat<T>(job.constantFactor[c]);
    else
        for (int lane = 0; lane < kLanes; ++lane)
        {
            // Seeded from the particle alone, so a particle draws the same factors at each update,
            // whichever slice it falls in.
            Rand random(job.seeds[i + lane] + kNoiseSeedSalt);
            float r[3];
            for (float& value : r)
                value = random.GetFloat();
            const float u = job.age[i + lane] * 0.01F;
            // The curve is read at the particle's age, 25 percent giving u = 0.25. Without
            // separate axes all three read r[0], so one particle has one strength in every
            // direction.
            for (int c = 0; c < 3; ++c)
                NoiseSetLane(k[c], lane, job.strengths[c]->Evaluate(u, m.separateAxes ? r[c] : r[0]) * job.damping);
        }
    const T X = NoiseLoad<T>(job.position[0] + i) + job.offset[0],
            Y = NoiseLoad<T>(job.position[1] + i) + job.offset[1],
            Z = NoiseLoad<T>(job.position[2] + i) + job.offset[2];
    const float s = m.scrollOffset;
    // The potential's x, y and z components sample (z, y, x), (x, z, y) and (y, x, z), the last
    // coordinate scrolled.
    T p1[3], p2[3], p3[3];
    // The 100 on x keeps the potentials apart: without it, a place where X, Y and Z are equal
    // would sample all three at one point, and the velocity's components would come out equal.
    if (Dimensions == 1)
    {
        p1[0] = Z + s;
        p2[0] = X + 100.0F + s;
        p3[0] = Y + s;
    }
    else if (Dimensions == 2)
    {
        p1[0] = Z, p1[1] = Y + s;
        p2[0] = X + 100.0F, p2[1] = Z + s;
        p3[0] = Y, p3[1] = X + 100.0F + s;
    }
    else
    {
        p1[0] = Z, p1[1] = Y, p1[2] = X + s;
        p2[0] = X + 100.0F, p2[1] = Z, p2[2] = Y + s;
        p3[0] = Y, p3[1] = X + 100.0F, p3[2] = Z + s;
    }
    const NoiseSlopes<T> s1 = Fractal<Dimensions, T>(p1, m.frequency, m.octaves, m.octaveScale, m.octaveMultiplier);
    const NoiseSlopes<T> s2 = Fractal<Dimensions, T>(p2, m.frequency, m.octaves, m.octaveScale, m.octaveMultiplier);
    const NoiseSlopes<T> s3 = Fractal<Dimensions, T>(p3, m.frequency, m.octaves, m.octaveScale, m.octaveMultiplier);
    // The curl of the potential: x is dA3/dy - dA2/dz, y is dA1/dz - dA3/dx and z is dA2/dx -
    // dA1/dy. The order of the coordinates above puts exactly these slopes in first and second;
    // changing one without the other breaks the curl. Such a field has no divergence before the
    // strengths and remaps are applied. In one dimension the second terms are 0.
    T v[3] = {s3.first - s2.second, s1.first - s3.second, s2.first - s1.second};
    if (m.remapEnabled)
        for (int c = 0; c < 3; ++c)
            for (int lane = 0; lane < kLanes; ++lane)
            {
                // Maps -2f ... 2f onto the curve's 0 ... 1 and its result back. With f = 0.5 a
                // velocity of 0.5 reads the curve at 0.75; a result of 0.5 there, as on a straight
                // line from -1 to 1, gives 0.5 again. Velocities beyond 2f read the curve's end.
                const float w = std::clamp(NoiseLane(v[c], lane) * (0.5F / job.f) * 0.5F + 0.5F, 0.0F, 1.0F);
                NoiseSetLane(v[c], lane, EvaluateUpper(*job.remaps[c], w) * (2.0F * job.f));
            }
    // Added to what the stream already holds, so contributions written before this one are kept.
    for (int c = 0; c < 3; ++c)
        NoiseStore(job.animated[c] + i, NoiseLoad<T>(job.animated[c] + i) + k[c] * v[c]);
}

template<int Dimensions>
void CalculateNoiseJob(void* userData)
{
    const NoiseJobData& data = *static_cast<const NoiseJobData*>(userData);
    const NoiseModule& m = *data.module;
    ParticleSystemParticles& particles = *data.particles;
    // Filled by position, so it must follow the order of the context's fields. The 1, the false
    // and the empty array are replaced just below. Without separate axes, all three pointers lead
    // to the x curves.
    NoiseJobContext job = {
        m,
        {particles.Float(kParticlePositionX), particles.Float(kParticlePositionY), particles.Float(kParticlePositionZ)},
        {particles.Float(kParticleModuleVelocityX), particles.Float(kParticleModuleVelocityY),
         particles.Float(kParticleModuleVelocityZ)},
        particles.Float(kParticleAgePercent),
        particles.Seeds(),
        {&m.strength, m.separateAxes ? &m.strengthY : &m.strength, m.separateAxes ? &m.strengthZ : &m.strength},
        {&m.remap, m.separateAxes ? &m.remapY : &m.remap, m.separateAxes ? &m.remapZ : &m.remap},
        data.offset,
        std::max(m.frequency, 0.00001F),
        1.0F,
        false,
        {}};
    // The slopes grow in proportion to f; dividing by it keeps the speed about level as the
    // frequency changes.
    job.damping = m.damping ? 1.0F / job.f : 1.0F;
    job.constantStrengths = job.strengths[0]->minMaxState == kMMCScalar &&
                            job.strengths[1]->minMaxState == kMMCScalar && job.strengths[2]->minMaxState == kMMCScalar;
    for (int c = 0; c < 3; ++c)
        job.constantFactor[c] = job.strengths[c]->scalar * job.damping;
    // Whole groups four at a time; a group the slice cuts one particle at a time, since the slots
    // past the slice's end may lie past the storage.
    const size_t start = std::min(GroupStart(data.begin), data.end), end = GroupEnd(start, data.end);
    // A slice from 6 to 19 moves 6 and 7 singly, 8 to 15 as two groups, and 16 to 18 singly. The
    // limit on start keeps a slice that ends inside its first group from running past its end.
    for (size_t i = data.begin; i < start; ++i)
        MoveParticles<Dimensions, float>(job, i);
    for (size_t i = start; i < end; i += 4)
        MoveParticles<Dimensions, NoiseLanes>(job, i);
    for (size_t i = end; i < data.end; ++i)
        MoveParticles<Dimensions, float>(job, i);
}

// A band of rows starting at firstRow. The bands do not overlap, so the jobs write to one pixel
// array without a lock.
struct NoisePreviewJobData
{
    const NoiseModule* module;
    size_t firstRow;
    size_t width;
    size_t height;
    ColorRGBAf* pixels;
};

const size_t kNoisePreviewRowsPerJob = 12;

template<int Dimensions>
void NoisePreviewRows(void* userData)
{
    const NoisePreviewJobData& job = *static_cast<const NoisePreviewJobData*>(userData);
    const NoiseModule& m = *job.module;
    const float f = std::max(m.frequency, 0.00001F);
    const float s = m.scrollOffset;
    // All three are listed even without separate axes, since the band is then 0 and only the first
    // is read.
    const MinMaxCurve* strengths[3] = {&m.strength, &m.strengthY, &m.strengthZ};
    const MinMaxCurve* remaps[3] = {&m.remap, &m.remapY, &m.remapZ};
    // A texture narrower than three columns has no strips to split: all of it shows x.
    const size_t bandWidth = job.width / 3;
    const size_t lastRow = std::min(job.firstRow + kNoisePreviewRowsPerJob, job.height);
    for (size_t y = job.firstRow; y < lastRow; ++y)
        for (size_t x = 0; x < job.width; ++x)
        {
            // Strips follow the groups of four columns the field is computed in.
            const size_t band =
                m.separateAxes && bandWidth != 0 ? std::min<size_t>((x & ~size_t(3)) / bandWidth, 2) : 0;
            // A strength that is a curve shows through its scalar alone. The first division takes
            // out the factor f that the slopes carry; damping divides by f once more.
            const float factor = strengths[band]->scalar / f * (m.damping ? 1.0F / f : 1.0F);
            // The texture spans 5 units of the field: at frequency 0.5 that is 2.5 cells across
            // for the first layer.
            const float u = float(x) / float(job.width), v = float(y) / float(job.height);
            float p[3];
            if (Dimensions == 1)
                p[0] = (u + s) * 5.0F;
            else if (Dimensions == 2)
                p[0] = u * 5.0F, p[1] = (v + s) * 5.0F;
            else
                p[0] = u * 5.0F, p[1] = v * 5.0F, p[2] = s * 5.0F;
            // One slope of one potential, not the curl that moves the particles.
            float value =
                factor * Fractal<Dimensions>(p, m.frequency, m.octaves, m.octaveScale, m.octaveMultiplier).first;
            if (m.remapEnabled)
                value = EvaluateUpper(*remaps[band], std::clamp(value * 0.5F + 0.5F, 0.0F, 1.0F));
            // Zero shows as middle grey; -1 and below are black, 1 and above white.
            const float g = std::clamp(value * 0.5F + 0.5F, 0.0F, 1.0F);
            job.pixels[y * job.width + x] = ColorRGBAf(g, g, g, 1.0F);
        }
}

void ClampNoiseScalar(MinMaxCurve& curve)
{
    curve.scalar = std::clamp(curve.scalar, -100000.0F, 100000.0F);
}

// A straight line from -1 at 0 to 1 at 1, which leaves noise within its normal range unchanged.
// The optimized form is rebuilt last, once the keys and slopes are in place.
void LinearRemap(MinMaxCurve& curve)
{
    curve.minMaxState = kMMCCurve;
    const AnimationCurve::Keyframe keys[2] = {AnimationCurve::Keyframe(0.0F, -1.0F),
                                              AnimationCurve::Keyframe(1.0F, 1.0F)};
    curve.maxCurve.Assign(keys, keys + 2);
    RecalculateSplineSlopeLinear(curve.maxCurve);
    curve.RebuildOptimizedCurves();
}
} // namespace

// This and the next two run the jobs' own templates with T a float, so they return what a particle
// at that place would sample, before offsets, layers and strengths.
NoiseDerivatives SampleNoise1D(float x, float f)
{
    const NoiseSlopes<float> d = SampleLanes1D(x, f);
    return {d.first, d.second};
}

NoiseDerivatives Perlin2D(float x, float y, float f)
{
    const NoiseSlopes<float> d = Perlin2DLanes(x, y, f);
    return {d.first, d.second};
}

NoiseDerivatives Perlin3D(float x, float y, float z, float f)
{
    const NoiseSlopes<float> d = Perlin3DLanes(x, y, z, f);
    return {d.first, d.second};
}

void NoiseModule::Reset()
{
    enabled = false;
    for (MinMaxCurve* curve : {&strength, &strengthY, &strengthZ})
    {
        curve->minMaxState = kMMCScalar;
        curve->scalar = 1.0F;
    }
    frequency = 0.5F;
    separateAxes = false;
    damping = true;
    octaves = 1;
    octaveMultiplier = 0.5F;
    octaveScale = 2.0F;
    // Quality picks the noise's dimensions: 0, 1 and 2 stand for one, two and three.
    quality = 2;
    scrollSpeed.scalar = 0.0F;
    scrollOffset = 0.0F;
    for (MinMaxCurve* curve : {&remap, &remapY, &remapZ})
        LinearRemap(*curve);
    remapEnabled = false;
}

// Brings settings into the ranges the jobs expect. Only the scalars of the curves are limited;
// their keys stay as they are.
void NoiseModule::CheckConsistency()
{
    for (MinMaxCurve* curve : {&strength, &strengthY, &strengthZ, &scrollSpeed, &remap, &remapY, &remapZ})
        ClampNoiseScalar(*curve);
    // NaN takes the lower limit.
    frequency = frequency >= 0.0001F ? std::min(frequency, 100000.0F) : 0.0001F;
    octaves = std::clamp(octaves, 1, 4);
    octaveMultiplier = octaveMultiplier >= 0.0F ? std::min(octaveMultiplier, 1.0F) : 0.0F;
    octaveScale = octaveScale >= 1.0F ? std::min(octaveScale, 4.0F) : 1.0F;
    quality = std::clamp(quality, 0, 2);
}

// Returns the number of slices the range needs, even when capacity is smaller, so a call with no
// array and capacity 0 just counts them. An empty or reversed range needs none.
size_t NoiseModule::SplitRange(size_t from, size_t to, NoiseSlice* slices, size_t capacity)
{
    const size_t n = to > from ? to - from : 0;
    if (n == 0)
        return 0;
    const size_t jobs = (n + kParticlesPerJob - 1) / kParticlesPerJob;
    // The even share, rounded up to whole groups: 1001 particles make 3 slices of 336, 336 and
    // 329. When from is a multiple of four, the inner cuts then never split a group. The size
    // stays at or below 500, so the last slice is never empty.
    const size_t size = ((n + jobs - 1) / jobs + 3) & ~size_t(3);
    for (size_t k = 0; k < jobs && k < capacity; ++k)
        slices[k] = {std::min(from + k * size, to), std::min(from + (k + 1) * size, to)};
    return jobs;
}

void NoiseModule::Update(const ParticleSystemReadOnlyState& ro, ParticleSystemParticles& particles, size_t from,
                         size_t to, float t, const float dt[4])
{
    // A system without a length reads the scroll curve at its start instead of dividing by zero.
    const float u = ro.lengthInSec > 0.0F ? t / ro.lengthInSec : 0.0F;
    // Must come before the jobs, which read the offset. It also advances when the quality check
    // below turns the update away.
    scrollOffset += EvaluateUpper(scrollSpeed, u) * dt[0];
    if (quality < 0 || quality > 2)
    {
        // Reported once for a run of bad updates; the next good one clears the flag, so a later
        // failure is reported again.
        if (!reportedBadQuality)
            ErrorString("Unexpected number of dimensions passed to particle noise");
        reportedBadQuality = true;
        return;
    }
    reportedBadQuality = false;
    CalculateNoise(particles, ro, from, to);
}

void NoiseModule::CalculateNoise(ParticleSystemParticles& particles, const ParticleSystemReadOnlyState& ro, size_t from,
                                 size_t to) const
{
    const size_t jobs = SplitRange(from, to, nullptr, 0);
    if (jobs == 0)
        return;
    // Each system has its own fixed place in the field.
    Rand random(ro.randomSeed);
    // Drawn afresh from the system's seed on each call, so the place stays the same between
    // updates with no state to keep.
    const float a = random.GetFloat(), b = random.GetFloat(), c = random.GetFloat();
    // Any quality other than 0 or 1 takes three dimensions here; the range check is in Update.
    void (*body)(void*) = quality == 0   ? &CalculateNoiseJob<1>
                          : quality == 1 ? &CalculateNoiseJob<2>
                                         : &CalculateNoiseJob<3>;
    const auto data = [&](const NoiseSlice& slice) {
        return NoiseJobData{this, &particles, slice.begin, slice.end, {100.0F * a, 100.0F * b, 100.0F * c}};
    };
    if (jobs == 1 || !JobQueueCreated())
    {
        // One slice, or no workers: run it here, where its job would wait anyway.
        std::vector<NoiseSlice> slices(jobs);
        SplitRange(from, to, slices.data(), jobs);
        for (const NoiseSlice& slice : slices)
        {
            NoiseJobData one = data(slice);
            body(&one);
        }
        return;
    }
    // Enough for 8000 particles without touching the heap.
    const size_t kStackJobs = 16;
    NoiseSlice stackSlices[kStackJobs];
    NoiseJobData stackData[kStackJobs];
    Job stackJobs[kStackJobs];
    std::vector<NoiseSlice> heapSlices;
    std::vector<NoiseJobData> heapData;
    std::vector<Job> heapJobs;
    NoiseSlice* slices = stackSlices;
    NoiseJobData* records = stackData;
    Job* list = stackJobs;
    if (jobs > kStackJobs)
    {
        // Sized before any address is taken: the jobs point into the records, and later growth
        // would move them.
        heapSlices.resize(jobs);
        heapData.resize(jobs);
        heapJobs.resize(jobs);
        slices = heapSlices.data();
        records = heapData.data();
        list = heapJobs.data();
    }
    SplitRange(from, to, slices, jobs);
    for (size_t k = 0; k < jobs; ++k)
    {
        records[k] = data(slices[k]);
        list[k] = Job{body, &records[k]};
    }
    JobFence fence;
    ScheduleDifferentJobsConcurrent(fence, list, int(jobs));
    // The records and the job list are locals, so the wait has to end before this function
    // returns.
    CompleteFenceInternal(fence);
}

void NoiseModule::GeneratePreviewTexture(Texture2D* texture) const
{
    if (texture == nullptr)
        return;
    const int width = texture->GetDataWidth(), height = texture->GetDataHeight();
    if (width <= 0 || height <= 0)
        return;
    dynamic_array<ColorRGBAf> pixels(kMemTempAlloc);
    // When the memory cannot be had or the quality is out of range, the texture keeps its old
    // content.
    if (!pixels.resize_uninitialized(size_t(width) * size_t(height), kExactResize) ||
        !GeneratePreviewPixels(size_t(width), size_t(height), pixels.data()))
        return;
    texture->SetIsReadable(false);
    texture->SetPixels(0, 0, width, height, width * height, pixels.data(), 0, 0);
    texture->Apply(false, false);
}

// The caller provides width * height pixels, filled row by row. False means that nothing was
// written; an empty size counts as success.
bool NoiseModule::GeneratePreviewPixels(size_t width, size_t height, ColorRGBAf* pixels) const
{
    if (quality < 0 || quality > 2)
    {
        ErrorString("Unexpected number of dimensions passed to particle noise");
        return false;
    }
    if (width == 0 || height == 0)
        return true;
    void (*body)(void*) = quality == 0   ? &NoisePreviewRows<1>
                          : quality == 1 ? &NoisePreviewRows<2>
                                         : &NoisePreviewRows<3>;
    // Rounded up: 128 rows make 11 jobs, the last with 8 rows, which NoisePreviewRows limits by
    // the height.
    const size_t jobs = (height + kNoisePreviewRowsPerJob - 1) / kNoisePreviewRowsPerJob;
    dynamic_array<NoisePreviewJobData> records(kMemTempAlloc);
    dynamic_array<Job> list(kMemTempAlloc);
    if (!records.resize_uninitialized(jobs, kExactResize) || !list.resize_uninitialized(jobs, kExactResize))
        return false;
    for (size_t k = 0; k < jobs; ++k)
    {
        records[k] = NoisePreviewJobData{this, k * kNoisePreviewRowsPerJob, width, height, pixels};
        list[k] = Job{body, &records[k]};
    }
    if (jobs == 1 || !JobQueueCreated())
    {
        for (size_t k = 0; k < jobs; ++k)
            body(&records[k]);
        return true;
    }
    JobFence fence;
    ScheduleDifferentJobsConcurrent(fence, list.data(), int(jobs));
    // Waits while records and list still exist, and makes the pixels complete when true is
    // returned.
    CompleteFenceInternal(fence);
    return true;
}
