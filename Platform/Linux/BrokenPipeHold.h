#pragma once

#include <pthread.h>
#include <signal.h>
#include <time.h>

// Holds SIGPIPE back in the calling thread for the life of the object and drops one raised
// meanwhile. Libraries that write to a peer's socket without MSG_NOSIGNAL (the X connection set-up
// among them) would otherwise end the process when the peer hangs up first; the write still fails
// with EPIPE, which they report. A SIGPIPE already pending when the hold starts is left pending.
class BrokenPipeHold
{
public:
    BrokenPipeHold()
    {
        sigset_t pipe;
        sigemptyset(&pipe);
        sigaddset(&pipe, SIGPIPE);
        pthread_sigmask(SIG_BLOCK, &pipe, &m_Previous);
        sigset_t pending;
        sigemptyset(&pending);
        sigpending(&pending);
        m_WasPending = sigismember(&pending, SIGPIPE) == 1;
    }
    ~BrokenPipeHold()
    {
        if (!m_WasPending)
        {
            sigset_t pipe;
            sigemptyset(&pipe);
            sigaddset(&pipe, SIGPIPE);
            const timespec now = {0, 0};
            while (sigtimedwait(&pipe, nullptr, &now) == SIGPIPE)
            {
            }
        }
        pthread_sigmask(SIG_SETMASK, &m_Previous, nullptr);
    }
    BrokenPipeHold(const BrokenPipeHold&) = delete;
    BrokenPipeHold& operator=(const BrokenPipeHold&) = delete;

private:
    sigset_t m_Previous;
    bool m_WasPending = false;
};
