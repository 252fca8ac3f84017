/*
 * Moves bytes over a connected stream socket directly, through a pair of buffers, or with a thread
 * serving each buffer. In the buffered form Send and Recv only copy to and from memory;
 * FlushSendbuffer and FillRecvbuffer do the transfers, driven by Poll or by the two threads.
 * m_IsConnected tells that the socket is in use, and m_IsArtificiallyConnected that it has ended
 * while received bytes are still unread. Shutdown clears both and releases waiters, which the
 * threads need in order to finish.
 */
#include "Runtime/LegacyNetwork/SocketStream.h"

#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Threads/TimeSinceStartup.h"

// ---- SocketStream

SocketStream::SocketStream(int descriptor, bool blocking) : Socket(descriptor), m_IsBlocking(blocking)
{
    if (!SetBlocking(blocking))
    {
        ErrorString("Unable to set blocking mode for socket stream, shutting down socket!");
        Shutdown();
    }
}

bool SocketStream::ShutdownDescriptor()
{
    // ENOTCONN is passed over: a peer that has already gone leaves nothing to shut down.
    return !CheckError(shutdown(m_Descriptor, SHUT_RDWR), "failed to shutdown stream", ENOTCONN);
}

bool SocketStream::Shutdown()
{
    if (!m_IsConnected.load())
        return true;
    const bool done = ShutdownDescriptor();
    m_IsConnected.store(false);
    return done;
}

int SocketStream::Send(const void* data, uint32_t length)
{
    // Nothing to transfer, so the socket is not touched. In Recv the same test also keeps a 0 for
    // an empty request apart from the 0 that means the peer closed.
    if (length == 0)
        return 0;
    const int result = Socket::Send(data, length, nullptr);
    if (result < 0 && !Socket::WouldBlockError())
        OnSocketError();
    return result;
}

int SocketStream::Recv(void* buffer, uint32_t length)
{
    if (length == 0)
        return 0;
    const int result = Socket::Recv(buffer, length, nullptr);
    // A result of 0 is the peer's orderly close and ends the connection just as a real error does.
    if (result == 0 || (result < 0 && !Socket::WouldBlockError()))
        OnSocketError();
    return result;
}

// Repeats Send until the whole block is taken, advancing by what each call accepted. On false,
// part of the data may already have gone out, so repeating the block would duplicate it. The
// time-out limits each wait, not the total: at 50 ms, three partial sends may each be preceded by
// a wait of up to 50.
bool SocketStream::SendAll(const void* data, uint32_t length, int timeoutMs)
{
    const uint8_t* at = static_cast<const uint8_t*>(data);
    bool waitForSpace = timeoutMs > 0;
    while (length > 0)
    {
        // An artificially connected stream can still be read but no longer written.
        if (!IsConnected() || IsArtificiallyConnected())
            return false;
        if (waitForSpace && !WaitForSendSpace(timeoutMs))
            return false;
        const int sent = Send(at, length);
        if (sent > 0)
        {
            at += sent;
            length -= uint32_t(sent);
            waitForSpace = timeoutMs > 0;
            continue;
        }
        if (!WouldBlockError())
        {
            if (sent < 0)
                return false;
            continue;
        }
        if (!Poll(1) || IsArtificiallyConnected())
            return false;
        // Poll has just pumped, so the next round tries Send at once instead of waiting first.
        waitForSpace = false;
    }
    return true;
}

// Collects exactly length bytes. The time-out starts again for each piece, and on false the buffer
// may hold an incomplete block whose bytes are already consumed.
bool SocketStream::RecvAll(void* buffer, uint32_t length, int timeoutMs)
{
    uint8_t* at = static_cast<uint8_t*>(buffer);
    while (length > 0)
    {
        if (!IsConnected())
            return false;
        if (timeoutMs > 0 && !WaitForRecvData(timeoutMs))
            return false;
        const int received = Recv(at, length);
        if (received < 0)
        {
            if (WouldBlockError() && Poll(1))
                continue;
            return false;
        }
        // Closed before the whole block came: what arrived is not the block.
        if (received == 0)
            return false;
        at += received;
        length -= uint32_t(received);
    }
    return true;
}

// ---- BufferedSocketStream

BufferedSocketStream::BufferedSocketStream(int descriptor, uint32_t sendBufferSize, uint32_t receiveBufferSize)
    : BufferedSocketStream(descriptor, sendBufferSize, receiveBufferSize, false)
{
}

BufferedSocketStream::BufferedSocketStream(int descriptor, uint32_t sendBufferSize, uint32_t receiveBufferSize,
                                           bool blocking)
    : SocketStream(descriptor, blocking), m_SendBuffer(sendBufferSize), m_RecvBuffer(receiveBufferSize),
      m_PumpBlocking(blocking)
{
}

bool BufferedSocketStream::IsConnected() const
{
    // Stays true after the socket has ended until the buffered bytes are read, so callers looping
    // on it do not lose the tail.
    return m_IsConnected.load() || (m_IsArtificiallyConnected.load() && !m_RecvBuffer.IsEmpty());
}

// Takes as much as the current write span holds and returns that count: with 100 bytes given and a
// span of 40, it returns 40 and the caller offers the other 60 again. 0 means no room at present,
// -1 no connection.
int BufferedSocketStream::Send(const void* data, uint32_t length)
{
    if (!m_IsConnected.load())
        return -1;
    uint32_t span = 0;
    uint8_t* to = m_SendBuffer.WritePtr(&span);
    const uint32_t count = std::min(length, span);
    if (count == 0)
        return 0;
    memcpy(to, data, count);
    // The update follows the copy because it hands the bytes to the sending side, which may be
    // another thread.
    m_SendBuffer.WritePtrUpdate(to, count);
    return int(count);
}

int BufferedSocketStream::Recv(void* buffer, uint32_t length)
{
    if (!m_IsConnected.load() && !m_IsArtificiallyConnected.load())
        return 0;
    uint32_t span = 0;
    const uint8_t* from = m_RecvBuffer.ReadPtr(&span);
    const uint32_t count = std::min(length, span);
    if (count > 0)
    {
        memcpy(buffer, from, count);
        m_RecvBuffer.ReadPtrUpdate(from, count);
        return int(count);
    }
    // Empty but still connected is reported the way a non-blocking socket does it, so
    // WouldBlockError works for callers of either kind of stream.
    if (!m_IsArtificiallyConnected.load())
    {
        errno = EAGAIN;
        return -1;
    }
    // The peer closed and every byte it sent has been read: the end of the stream.
    Shutdown();
    return 0;
}

bool BufferedSocketStream::FillRecvbuffer()
{
    if (m_RecvBuffer.IsFull())
    {
        // A non-blocking pump leaves the bytes in the socket and reports no progress; a blocking
        // one waits until Recv has made room.
        if (!m_PumpBlocking)
            return false;
        m_RecvBuffer.WaitForSpace();
    }
    uint32_t span = 0;
    uint8_t* to = m_RecvBuffer.WritePtr(&span);
    // The wait can also end because Shutdown released it, so space is not taken for granted.
    if (span == 0)
        return false;
    const int received = Socket::Recv(to, span, nullptr);
    if (received > 0)
    {
        m_RecvBuffer.WritePtrUpdate(to, uint32_t(received));
        return true;
    }
    if (received < 0 && Socket::WouldBlockError())
        return false;
    // Reached when the peer closed (0) or on an error other than a retry code.
    OnSocketError();
    return false;
}

bool BufferedSocketStream::FlushSendbuffer()
{
    if (m_SendBuffer.IsEmpty())
    {
        if (!m_PumpBlocking)
            return false;
        m_SendBuffer.WaitForData();
    }
    uint32_t span = 0;
    const uint8_t* from = m_SendBuffer.ReadPtr(&span);
    if (span == 0)
        return false;
    const int sent = Socket::Send(from, span, nullptr);
    if (sent < 0)
    {
        if (!Socket::WouldBlockError())
            OnSocketError();
        return false;
    }
    // Only what the socket accepted is removed: of 300 buffered bytes with 120 sent, 180 stay for
    // the next call.
    m_SendBuffer.ReadPtrUpdate(from, uint32_t(sent));
    return true;
}

// Pumps both directions until the time is up, neither makes progress, or the connection ends; 0 ms
// makes no pass at all. The mutex keeps two callers of Poll from pumping at once.
bool BufferedSocketStream::Poll(uint64_t milliseconds)
{
    if (!m_IsConnected.load())
        return false;
    AutoLock lock(m_PollMutex);
    const double start = GetTimeSinceStartup();
    while ((GetTimeSinceStartup() - start) * 1000.0 < double(milliseconds))
    {
        // Both results are stored before the test, so a successful flush does not skip the fill.
        const bool flushed = FlushSendbuffer();
        const bool filled = FillRecvbuffer();
        if ((!flushed && !filled) || !m_IsConnected.load())
            break;
    }
    return m_IsConnected.load();
}

void BufferedSocketStream::OnSocketError()
{
    // Set before m_IsConnected is cleared, so IsConnected does not briefly report false while
    // bytes are unread. Shutdown is not used here because it would clear this flag.
    m_IsArtificiallyConnected.store(!m_RecvBuffer.IsEmpty());
    if (m_IsConnected.load())
    {
        ShutdownDescriptor();
        m_IsConnected.store(false);
    }
}

// The buffers count, not the socket: in a threaded stream the threads take what the socket has.
// Without room or data, the socket's readiness is what the next pump (or thread) waits for.
bool BufferedSocketStream::WaitForSendSpace(int milliseconds)
{
    const double end = GetTimeSinceStartup() + milliseconds / 1000.0;
    for (;;)
    {
        // A lost connection also ends the wait with true; the Send that follows then reports it.
        if (!m_SendBuffer.IsFull() || !m_IsConnected.load())
            return true;
        const double left = end - GetTimeSinceStartup();
        if (left <= 0)
            return false;
        // Waits on the socket for at most 1 ms per round, then pumps, so that room made in the
        // buffer is noticed soon.
        WaitForAvailableSendBuffer(std::min(1, int(left * 1000.0) + 1));
        Poll(1);
    }
}

bool BufferedSocketStream::WaitForRecvData(int milliseconds)
{
    const double end = GetTimeSinceStartup() + milliseconds / 1000.0;
    for (;;)
    {
        if (!m_RecvBuffer.IsEmpty() || !m_IsConnected.load())
            return true;
        const double left = end - GetTimeSinceStartup();
        if (left <= 0)
            return false;
        WaitForAvailableRecvData(std::min(1, int(left * 1000.0) + 1));
        Poll(1);
    }
}

bool BufferedSocketStream::Shutdown()
{
    // This returns early when the socket has already ended, yet the steps below still run, so
    // waiters are released after an error too. The flag is cleared before the release, so a woken
    // thread loop sees it and ends.
    const bool done = SocketStream::Shutdown();
    m_IsArtificiallyConnected.store(false);
    m_SendBuffer.ReleaseWaiters();
    m_RecvBuffer.ReleaseWaiters();
    return done;
}

// ---- ThreadedSocketStream

ThreadedSocketStream::ThreadedSocketStream(int descriptor, uint32_t sendBufferSize, uint32_t receiveBufferSize)
    : BufferedSocketStream(descriptor, sendBufferSize, receiveBufferSize, false)
{
    m_Reader.SetName("TavloSocketReader");
    m_Writer.SetName("TavloSocketWriter");
    const bool reader = m_Reader.Run(&ReaderLoop, this);
    // The writer starts only if the reader did. If either fails, Shutdown makes a reader that is
    // already running leave its loop.
    const bool writer = reader && m_Writer.Run(&WriterLoop, this);
    m_ThreadsStarted = reader && writer;
    if (!m_ThreadsStarted)
        Shutdown();
}

ThreadedSocketStream::~ThreadedSocketStream()
{
    // Comes before the joins, which would otherwise wait for threads that are still looping or
    // blocked on a buffer. The joins in turn must finish before the base class destroys the
    // buffers the threads use.
    Shutdown();
    // Joined even when they have ended already: a thread is released only by its join.
    m_Reader.WaitForExit();
    m_Writer.WaitForExit();
}

void* ThreadedSocketStream::ReaderLoop(void* data)
{
    ThreadedSocketStream& stream = *static_cast<ThreadedSocketStream*>(data);
    while (stream.m_IsConnected.load())
    {
        // A full buffer waits for the reader of the stream instead of spinning on readable data.
        if (stream.m_RecvBuffer.IsFull())
        {
            stream.m_RecvBuffer.WaitForSpace();
            continue;
        }
        // The 10 ms limit brings the loop back to its connection test even when nothing arrives.
        if (stream.WaitForAvailableRecvData(10))
            stream.FillRecvbuffer();
    }
    return nullptr;
}

void* ThreadedSocketStream::WriterLoop(void* data)
{
    ThreadedSocketStream& stream = *static_cast<ThreadedSocketStream*>(data);
    while (stream.m_IsConnected.load())
    {
        if (stream.m_SendBuffer.IsEmpty())
        {
            // Woken by new data or by Shutdown; going back to the loop condition tells the two
            // apart.
            stream.m_SendBuffer.WaitForData();
            continue;
        }
        if (stream.WaitForAvailableSendBuffer(10))
            stream.FlushSendbuffer();
    }
    return nullptr;
}
