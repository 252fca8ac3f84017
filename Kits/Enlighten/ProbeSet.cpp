/*
 * Reads a probe set's core, adds directional light to spherical harmonic coefficients, and passes
 * solved coefficients from the command thread to the host. SetSolved keeps a solve only if it
 * differs enough from the last one kept; HandOver later copies it to the host's output and raises
 * the updated flag. The two share the solved buffer and its pending flag under one mutex.
 * Transforms touch only the positions, outside that lock.
 */
#include "Kits/Enlighten/ProbeSet.h"

#include <algorithm>
#include <cmath>

#include "Kits/Enlighten/BlobCursor.h"

namespace Enlighten
{
namespace
{
constexpr const char* kCoreLabel = "RadProbeSetCore";

bool ReadProbeSetBlob(BlobCursor& cursor, RadProbeSetCore& out)
{
    return cursor.Header(kProbeSetDataMagic, kProbeSetDataVersion) && cursor.Guid(out.m_Guid) &&
           cursor.U32(out.m_NumProbes) && out.m_NumProbes != 0 && out.m_NumProbes <= kMaxProbeSetProbes &&
           cursor.Remaining() == 0;
}
} // namespace

bool ReadRadProbeSetCore(const uint8_t* data, size_t size, RadProbeSetCore& out)
{
    return ReadWholeBlob(data, size, out, &ReadProbeSetBlob);
}

RadProbeSetCore* ReadRadProbeSetCore(Geo::IGeoStream& stream, uint32_t)
{
    return ReadBlobObject<RadProbeSetCore>(stream, kMaxProbeSetDataBytes, kCoreLabel, &ReadRadProbeSetCore);
}

void ReleaseRadProbeSetCore(RadProbeSetCore* core)
{
    Geo::GeoDelete(core, kCoreLabel);
}

void AddDirectionalLightToProbe(float* coefficients, const std::array<float, 3>& direction, const Rgb& colour)
{
    const float x = direction[0], y = direction[1], z = direction[2];
    // Basis polynomial × its normalisation × the band's factor of the clamped-cosine convolution.
    const float basis[kProbeShCoefficients] = {0.282094806F * 0.282094777F,
                                               y * 0.488602519F * 0.325734973F,
                                               z * 0.488602519F * 0.325734973F,
                                               x * 0.488602519F * 0.325734973F,
                                               x * y * 1.09254849F * 0.273137093F,
                                               y * z * 1.09254849F * 0.273137093F,
                                               (z * z - 0.333333343F) * 0.946174681F * 0.0788478926F,
                                               x * z * 1.09254849F * 0.273137093F,
                                               (x * x - y * y) * 0.546274245F * 0.136568546F};
    // The light is added to what is there, so coefficients must be initialised before the first
    // call. White light adds about 0.2353 to the first coefficient of each channel, whatever its
    // direction; green's third coefficient is at 1 * 9 + 2 = 11.
    for (int channel = 0; channel < 3; ++channel)
        for (int k = 0; k < kProbeShCoefficients; ++k)
            coefficients[channel * kProbeShCoefficients + k] += colour[channel] * 2.95679307F * basis[k];
}

// The core is held by reference and must outlive the set, and the output stays the caller's.
// m_Positions copies m_LocalPositions, not the moved-from argument, which relies on their order of
// declaration.
CpuProbeSet::CpuProbeSet(const RadProbeSetCore& core, std::vector<std::array<float, 4>> positions, float* output)
    : m_Core(core), m_LocalPositions(std::move(positions)), m_Positions(m_LocalPositions), m_Output(output)
{
}

bool CpuProbeSet::SetTransform(const std::array<float, 16>& matrix)
{
    // The whole matrix is checked before any position is written, so a refusal changes nothing.
    for (float value : matrix)
        if (!std::isfinite(value))
            return false;
    for (size_t p = 0; p < m_LocalPositions.size(); ++p)
    {
        // Starting from the positions as given makes a new transform replace the last one instead
        // of adding to it. With an identity matrix but 5 in element 12, a local x of 2 becomes 7;
        // the fourth component is left alone.
        const std::array<float, 4>& local = m_LocalPositions[p];
        for (int row = 0; row < 3; ++row)
            m_Positions[p][size_t(row)] = matrix[size_t(row)] * local[0] + matrix[size_t(4 + row)] * local[1] +
                                          matrix[size_t(8 + row)] * local[2] + matrix[size_t(12 + row)];
    }
    return true;
}

void CpuProbeSet::Release()
{
    Geo::GeoDelete(this, "CpuProbeSet");
}

void CpuProbeSet::SetSolved(std::vector<float> coefficients, float threshold)
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    if (!m_Last.empty() && m_Last.size() == coefficients.size())
    {
        // The comparison is with the last kept solve, so slow drift adds up: at threshold 0.1, a
        // step of 0.06 is dropped, but a second one makes 0.12 and is kept. The first solve skips
        // this test because m_Last is empty.
        bool moved = false;
        // A NaN compares false and counts as a move.
        for (size_t i = 0; i < coefficients.size() && !moved; ++i)
            moved = !(std::fabs(coefficients[i] - m_Last[i]) < threshold);
        if (!moved)
        {
            // A kept solve still waiting for HandOver stays pending, as m_HasSolved is not
            // touched.
            m_Static.store(true);
            return;
        }
    }
    m_Static.store(false);
    m_Last = coefficients;
    m_Solved = std::move(coefficients);
    m_HasSolved = true;
}

void CpuProbeSet::HandOver()
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    if (!m_HasSolved)
        return;
    // The output needs room for the whole solve, 27 floats a probe. The flag is raised after the
    // copy, so whoever sees it finds the new values in place.
    std::copy(m_Solved.begin(), m_Solved.end(), m_Output);
    m_HasSolved = false;
    m_Updated.store(true);
    m_HandOvers.fetch_add(1);
}
} // namespace Enlighten
