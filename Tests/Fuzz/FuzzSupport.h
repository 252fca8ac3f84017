#pragma once
// What every harness shares: a log that formats each line and drops it, the engine brought up once
// per process as the player's start does, a private temporary folder, and seed writing. A harness
// run with "-write_seeds=DIR" writes the seeds its format's writers make into DIR and exits, so the
// corpora are made by the project's own writers and never checked in.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class AudioManager;

namespace fuzz
{
using Bytes = std::vector<uint8_t>;

// Every log line is formatted (so a bad argument still shows) and dropped.
void SilenceLog();
// Runtime, file system and read thread up, the engine's classes registered; once per process.
void StartRuntime();
// StartRuntime, then a null graphics device as the main one (for what uploads to the device).
void StartRuntimeWithNullGraphics();
// StartRuntime, then an audio manager awake on the kit's null output as the context's one; once per
// process, the same manager after.
AudioManager* StartRuntimeWithNullAudio();
// A folder of this process under the temporary folder, made on first use and removed at exit.
const std::string& TemporaryFolder();
bool WriteFile(const std::string& path, const void* data, size_t size);

// Destroys the objects of these instance identifiers that still exist: game objects first, with
// their hierarchies, then whatever is left.
void DestroyObjectsOf(const std::vector<int>& instanceIDs);

// When the arguments hold "-write_seeds=DIR": calls write with DIR (made if missing), then exits.
void HandleSeedWriting(int argc, char** argv, void (*write)(const std::string& folder));
void WriteSeed(const std::string& folder, const std::string& name, const Bytes& bytes);

// The fuzz input taken from the front: a selector byte, then the rest.
class Input
{
public:
    Input(const uint8_t* data, size_t size) : m_Data(data), m_Size(size) {}
    uint8_t Byte() { return m_Position < m_Size ? m_Data[m_Position++] : 0; }
    const uint8_t* Cursor() const { return m_Data + m_Position; }
    const uint8_t* End() const { return m_Data + m_Size; }
    size_t Remaining() const { return m_Size - m_Position; }
    void Skip(size_t count) { m_Position += count < Remaining() ? count : Remaining(); }
    void SetCursor(const uint8_t* cursor) { m_Position = size_t(cursor - m_Data); }
    Bytes Rest() const { return Bytes(Cursor(), End()); }

private:
    const uint8_t* m_Data;
    size_t m_Size;
    size_t m_Position = 0;
};

// Little-endian values appended to a seed.
template<class T>
void Append(Bytes& bytes, T value)
{
    const uint8_t* p = reinterpret_cast<const uint8_t*>(&value);
    bytes.insert(bytes.end(), p, p + sizeof(T));
}
inline void Append(Bytes& bytes, const Bytes& more)
{
    bytes.insert(bytes.end(), more.begin(), more.end());
}
} // namespace fuzz
