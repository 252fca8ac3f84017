/*
 * Takes float values from a prepared buffer and delivers them to one GLSL parameter, either
 * through a glUniform call or as bytes in a constant-buffer record. The applier picks the path
 * from its selected record: inside a constant buffer desc.location is a byte offset and the cache
 * is not consulted, otherwise it is a GL uniform location. On the second path scalars and vectors
 * pass through UpdateIfChanged first, while matrices are uploaded on each call. Create must have
 * run for the same parameter list that param indexes, and the glUniform calls act on whichever
 * program is current.
 */
#include "Runtime/GfxDevice/opengles/UniformCacheGLES.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

#include "Runtime/GfxDevice/opengles/ApiGLES.h"
#include "Runtime/GfxDevice/opengles/BufferManagerGLES.h"

namespace
{
// A count of 0 marks a parameter that is not an array and still has one element. Create and the
// appliers share this rule, so slot sizes and compared lengths agree.
int ElementCount(int count)
{
    return std::max(count, 1);
}

// Scratch words for one write: on the stack when small, else from the temporary allocator.
class ScratchWords
{
public:
    // The words start at zero, so the gaps that std140 leaves between array elements are written
    // as zeros instead of leftover memory.
    explicit ScratchWords(size_t words)
    {
        if (words > kLocalWords)
        {
            m_Heap = std::make_unique<dynamic_array<uint32_t>>(kMemTempAlloc);
            m_Heap->resize_initialized(words, 0u);
            m_Data = m_Heap->data();
        }
        else
            std::memset(m_Local, 0, words * 4); // only the words asked for
    }
    uint32_t* data() { return m_Data; }

private:
    // This gives 496 words: 124 four-word elements fit on the stack, and 125 go to the temporary
    // allocator.
    static constexpr size_t kLocalWords = 2000 / 4 - 4;
    uint32_t m_Local[kLocalWords];
    // Points into this object or its heap array, so the pointer from data() must not outlive the
    // object.
    uint32_t* m_Data = m_Local;
    std::unique_ptr<dynamic_array<uint32_t>> m_Heap;
};

// Returns the bit pattern to store, not a number: 1.0f gives 0x3F800000 for a float parameter and
// 1 for the other types.
uint32_t ConvertedWord(const UniformParamGLES& desc, float value)
{
    uint32_t word;
    if (desc.type == UniformParamGLES::kFloat)
        std::memcpy(&word, &value, 4);
    else
    {
        const int32_t converted = ConvertUniformFloatToInt(value);
        std::memcpy(&word, &converted, 4);
    }
    return word;
}
} // namespace

void GLESGpuProgramApplier::WriteConstant(const UniformParamGLES& desc, const void* data, uint32_t size)
{
    // A negative location means the parameter has no place here; the cast below would turn it into
    // a huge offset.
    if (desc.location >= 0)
        m_Buffers->SetCBConstant(m_Record, uint32_t(desc.location), data, size);
}

void UniformCacheGLES::Create(const UniformParamGLES* params, int count)
{
    m_Offsets.resize_uninitialized(size_t(std::max(count, 0)));
    uint32_t words = 0;
    for (int i = 0; i < count; ++i)
    {
        // Slots lie end to end in parameter order. A float, a 1x4 array of three and a 4x4 matrix
        // get offsets 0, 1 and 13, and 29 words in total.
        m_Offsets[size_t(i)] = words;
        words += uint32_t(ElementCount(params[i].arraySize) * params[i].rows * params[i].columns);
    }
    const size_t old = m_Values.size();
    m_Values.resize_uninitialized(std::max<size_t>(old, words));
    for (size_t i = old; i < m_Values.size(); ++i)
        m_Values[i] = kUnsetWord;
}

bool UniformCacheGLES::UpdateIfChanged(int param, const uint32_t* words, int count)
{
    // What the cache cannot judge is reported as changed, so it costs an upload but never loses a
    // value. Sixteen four-component vectors (64 words) are still compared, seventeen are not.
    if (count > kMaxComparedWords || param < 0 || size_t(param) >= m_Offsets.size())
        return true;
    const size_t offset = m_Offsets[size_t(param)];
    // Guards the end of the whole array, not of this slot: count must stay within the size Create
    // reserved for the parameter, or the copy below runs into the next one's words.
    if (offset + size_t(count) > m_Values.size())
        return true;
    // Bit for bit: -0.0 after 0.0, or a NaN payload change, is a change. The words may lie at any
    // 4-byte boundary of a prepared buffer; the values are short, compared in place.
    uint32_t* slot = m_Values.data() + offset;
    int same = 0;
    while (same < count)
    {
        uint32_t word;
        std::memcpy(&word, words + same, 4);
        if (word != slot[same])
            break;
        ++same;
    }
    if (same == count)
        return false;
    std::memcpy(slot, words, size_t(count) * 4);
    return true;
}

int32_t ConvertUniformFloatToInt(float value)
{
    // Converting an out-of-range float is undefined: clamp first.
    if (std::isnan(value))
        return 0;
    // The constant rounds to 2147483648.0f, the first float too large for the type. The next float
    // below it is 2147483520, which converts exactly.
    if (value >= 2147483647.0f)
        return INT32_MAX;
    if (value <= -2147483648.0f)
        return INT32_MIN;
    return int32_t(value);
}

void GLESGpuProgramApplier::ApplyFloat(int param, const UniformParamGLES& desc, const float* source, int count)
{
    const int n = ElementCount(count);
    if (InConstantBuffer())
    {
        // A lone scalar writes just its 4 bytes, because std140 may place other members in the
        // rest of the same 16.
        if (count <= 1)
        {
            const uint32_t word = ConvertedWord(desc, source[0]);
            WriteConstant(desc, &word, 4);
            return;
        }
        // An array of scalars: one element at the start of every 16 bytes.
        ScratchWords words(size_t(n) * 4);
        // Three elements fill words 0, 4 and 8 of a 48-byte write.
        for (int i = 0; i < n; ++i)
            words.data()[size_t(i) * 4] = ConvertedWord(desc, source[i]);
        WriteConstant(desc, words.data(), uint32_t(n) * 16);
        return;
    }
    if (desc.type == UniformParamGLES::kFloat)
    {
        // Scalars lie packed in the source: compared and uploaded from where they are.
        if (m_Cache.UpdateIfChanged(param, reinterpret_cast<const uint32_t*>(source), n))
            gGL.glUniform1fv(desc.location, n, source);
        return;
    }
    ScratchWords words{size_t(n)};
    for (int i = 0; i < n; ++i)
        words.data()[i] = ConvertedWord(desc, source[i]);
    // The comparison sees converted words: for an integer parameter 1.7 after 1.2 is 1 again and
    // is not uploaded.
    if (!m_Cache.UpdateIfChanged(param, words.data(), n))
        return;
    if (desc.type == UniformParamGLES::kFloat)
        gGL.glUniform1fv(desc.location, n, reinterpret_cast<const float*>(words.data()));
    else
        gGL.glUniform1iv(desc.location, n, reinterpret_cast<const int32_t*>(words.data()));
}

void GLESGpuProgramApplier::ApplyVector(int param, const UniformParamGLES& desc, const float* source, int count)
{
    const int n = ElementCount(count);
    // Keeps reads within the four floats of a source element and the switch below within its
    // cases.
    const int columns = std::clamp(desc.columns, 1, 4);
    if (InConstantBuffer())
    {
        // A single three-component vector writes 12 bytes, since std140 may put a scalar in the
        // fourth word; an array of three such vectors writes 48.
        const uint32_t size = count <= 1 ? uint32_t(columns) * 4 : uint32_t(n) * 16;
        if (desc.type == UniformParamGLES::kFloat)
        {
            // The source already has the 16-byte spacing of std140 arrays, so it is copied
            // unchanged, unused components included.
            WriteConstant(desc, source, size);
            return;
        }
        ScratchWords words(size_t(n) * 4);
        for (int e = 0; e < n; ++e)
            for (int c = 0; c < columns; ++c)
                words.data()[size_t(e) * 4 + size_t(c)] = ConvertedWord(desc, source[e * 4 + c]);
        WriteConstant(desc, words.data(), size);
        return;
    }
    if (desc.type == UniformParamGLES::kFloat && columns == 4)
    {
        // Four-float elements are packed as GL takes them: compared and uploaded from where they are.
        if (m_Cache.UpdateIfChanged(param, reinterpret_cast<const uint32_t*>(source), n * 4))
            gGL.glUniform4fv(desc.location, n, source);
        return;
    }
    // Elements come 16 bytes apart; GL takes them packed.
    ScratchWords words(size_t(n) * size_t(columns));
    // With two elements of three columns, source floats 0, 1, 2, 4, 5, 6 become words 0 to 5.
    for (int e = 0; e < n; ++e)
        for (int c = 0; c < columns; ++c)
            words.data()[size_t(e * columns + c)] = ConvertedWord(desc, source[e * 4 + c]);
    if (!m_Cache.UpdateIfChanged(param, words.data(), n * columns))
        return;
    const float* floats = reinterpret_cast<const float*>(words.data());
    const int32_t* ints = reinterpret_cast<const int32_t*>(words.data());
    const bool isFloat = desc.type == UniformParamGLES::kFloat;
    switch (columns)
    {
    case 1:
        isFloat ? gGL.glUniform1fv(desc.location, n, floats) : gGL.glUniform1iv(desc.location, n, ints);
        break;
    case 2:
        isFloat ? gGL.glUniform2fv(desc.location, n, floats) : gGL.glUniform2iv(desc.location, n, ints);
        break;
    case 3:
        isFloat ? gGL.glUniform3fv(desc.location, n, floats) : gGL.glUniform3iv(desc.location, n, ints);
        break;
    default:
        isFloat ? gGL.glUniform4fv(desc.location, n, floats) : gGL.glUniform4iv(desc.location, n, ints);
        break;
    }
}

void GLESGpuProgramApplier::ApplyMatrix(const UniformParamGLES& desc, const float* source, int count)
{
    const int n = ElementCount(count);
    const int rows = desc.rows, columns = desc.columns;
    // Other shapes are dropped without an upload; the check also keeps both indexes of the upload
    // table below between 0 and 2.
    if (rows < 2 || rows > 4 || columns < 2 || columns > 4)
        return;
    if (InConstantBuffer())
    {
        // std140 keeps every column of a matrix, and every matrix of an array, 16 bytes apart: the
        // first columns columns of each source matrix, whatever its rows.
        if (columns == 4)
        {
            WriteConstant(desc, source, uint32_t(n) * 64);
            return;
        }
        // With three columns, 48 of each matrix's 64 source bytes are kept, so an array of two
        // writes 96 bytes.
        ScratchWords words(size_t(n) * size_t(columns) * 4);
        for (int m = 0; m < n; ++m)
            std::memcpy(words.data() + size_t(m * columns) * 4, source + m * 16, size_t(columns) * 16);
        WriteConstant(desc, words.data(), uint32_t(n * columns) * 16);
        return;
    }
    if (rows == 4 && columns == 4)
    {
        if ((desc.flags & UniformParamGLES::kStoredAsVectors) != 0)
            gGL.glUniform4fv(desc.location, n * 4, source);
        else
            gGL.glUniformMatrix4fv(desc.location, n, GL_FALSE, source);
        return;
    }
    // Every other shape: the first rows components of each of the columns columns, packed.
    ScratchWords words(size_t(n) * size_t(rows * columns));
    float* packed = reinterpret_cast<float*>(words.data());
    size_t at = 0;
    // For a 3x3 matrix this picks source floats 0, 1, 2, 4, 5, 6, 8, 9 and 10.
    for (int m = 0; m < n; ++m)
        for (int c = 0; c < columns; ++c)
            for (int r = 0; r < rows; ++r)
                packed[at++] = source[m * 16 + c * 4 + r];
    if ((desc.flags & UniformParamGLES::kStoredAsVectors) != 0)
    {
        // Declared as an array of column vectors of rows components.
        if (rows == 2)
            gGL.glUniform2fv(desc.location, n * columns, packed);
        else if (rows == 3)
            gGL.glUniform3fv(desc.location, n * columns, packed);
        else
            gGL.glUniform4fv(desc.location, n * columns, packed);
        return;
    }
    // GL names matrices columns x rows.
    using Upload = void (*)(GLint, GLsizei, GLboolean, const GLfloat*);
    const Upload uploads[3][3] = {{gGL.glUniformMatrix2fv, gGL.glUniformMatrix2x3fv, gGL.glUniformMatrix2x4fv},
                                  {gGL.glUniformMatrix3x2fv, gGL.glUniformMatrix3fv, gGL.glUniformMatrix3x4fv},
                                  {gGL.glUniformMatrix4x2fv, gGL.glUniformMatrix4x3fv, gGL.glUniformMatrix4fv}};
    // Four rows and three columns select uploads[1][2], glUniformMatrix3x4fv.
    const Upload upload = uploads[columns - 2][rows - 2];
    // A missing entry point skips the upload; the non-square ones are not part of OpenGL ES 2.0.
    if (upload != nullptr)
        upload(desc.location, n, GL_FALSE, packed);
}
