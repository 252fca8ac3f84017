#pragma once
// Byte streams over a connected TCP descriptor, in three layers:
// - SocketStream: direct sends and receives that track whether the connection is up;
// - BufferedSocketStream: sends and receives go through two growing ring buffers, pumped to and
//   from the socket by Poll; a send never blocks and answers 0 while the send buffer is full;
// - ThreadedSocketStream: the same buffers pumped by a reader and a writer thread.
// SendAll and RecvAll move a whole block, with an optional time-out, on any of them.
//
// After the peer closes, a buffered stream stays connected ("artificially") until the bytes it
// received are read; then Recv answers 0. Shutdown wakes every thread waiting on the buffers.
//
// Threads: a buffered stream has one producer and one consumer per buffer (the caller's Send and
// the pump's flush; the pump's fill and the caller's Recv); Poll serialises pumping.
#include <atomic>
#include <cstdint>

#include "Runtime/Core/Threads/Mutex.h"
#include "Runtime/Core/Threads/Thread.h"
#include "Runtime/LegacyNetwork/Socket.h"
#include "Runtime/LegacyNetwork/SocketStreamBuffer.h"

class SocketStream : public Socket
{
public:
    SocketStream(int descriptor, bool blocking);
    ~SocketStream() override = default;

    virtual int Send(const void* data, uint32_t length);
    virtual int Recv(void* buffer, uint32_t length);
    virtual bool IsBlocking() const { return m_IsBlocking; }
    virtual bool IsConnected() const { return m_IsConnected.load(); }
    virtual bool IsArtificiallyConnected() const { return false; }
    virtual bool WouldBlockError() { return Socket::WouldBlockError(); }
    virtual bool InterruptedError() { return Socket::InterruptedError(); }
    virtual bool Shutdown();
    virtual bool CanSendNonblocking(uint32_t) { return true; }
    virtual bool Poll(uint64_t) { return m_IsConnected.load(); }

    // The whole block, or false: the connection went, a time-out above 0 passed, or a hard error.
    bool SendAll(const void* data, uint32_t length, int timeoutMs = 0);
    // False when fewer bytes than asked arrive before the connection closes: never partial data.
    bool RecvAll(void* buffer, uint32_t length, int timeoutMs = 0);

protected:
    virtual void OnSocketError() { Shutdown(); }
    // The time-out waits of SendAll and RecvAll: on the socket here, on the buffers above.
    virtual bool WaitForSendSpace(int milliseconds) { return WaitForAvailableSendBuffer(milliseconds); }
    virtual bool WaitForRecvData(int milliseconds) { return WaitForAvailableRecvData(milliseconds); }
    // shutdown() both ways; a connection already gone is no error.
    bool ShutdownDescriptor();

    bool m_IsBlocking;
    std::atomic<bool> m_IsConnected{true};
};

class BufferedSocketStream : public SocketStream
{
public:
    BufferedSocketStream(int descriptor, uint32_t sendBufferSize, uint32_t receiveBufferSize);
    BufferedSocketStream(int descriptor, uint32_t sendBufferSize, uint32_t receiveBufferSize, bool blocking);

    int Send(const void* data, uint32_t length) override;
    int Recv(void* buffer, uint32_t length) override;
    bool IsBlocking() const override { return false; }
    bool IsConnected() const override;
    bool IsArtificiallyConnected() const override { return m_IsArtificiallyConnected.load(); }
    bool WouldBlockError() override { return IsConnected(); }
    bool Shutdown() override;
    bool CanSendNonblocking(uint32_t length) override { return m_SendBuffer.GetFreeSize() >= length; }
    bool Poll(uint64_t milliseconds) override;

    // Socket → receive buffer; true when bytes were moved.
    bool FillRecvbuffer();
    // Send buffer → socket; false when nothing could be sent.
    bool FlushSendbuffer();
    const SocketStreamBuffer& GetSendBuffer() const { return m_SendBuffer; }
    const SocketStreamBuffer& GetRecvBuffer() const { return m_RecvBuffer; }

protected:
    void OnSocketError() override;
    bool WaitForSendSpace(int milliseconds) override;
    bool WaitForRecvData(int milliseconds) override;

    std::atomic<bool> m_IsArtificiallyConnected{false};
    SocketStreamBuffer m_SendBuffer;
    SocketStreamBuffer m_RecvBuffer;
    Mutex m_PollMutex;
    bool m_PumpBlocking = false;
};

class ThreadedSocketStream : public BufferedSocketStream
{
public:
    ThreadedSocketStream(int descriptor, uint32_t sendBufferSize, uint32_t receiveBufferSize);
    // Shuts down, then waits for both threads.
    ~ThreadedSocketStream() override;

    bool Poll(uint64_t) override { return IsConnected(); }
    // False when a thread could not start (the stream is shut down then).
    bool ThreadsStarted() const { return m_ThreadsStarted; }

private:
    static void* ReaderLoop(void* stream);
    static void* WriterLoop(void* stream);

    Thread m_Reader;
    Thread m_Writer;
    bool m_ThreadsStarted = false;
};
