#pragma once
// Runs a clean-up when the scope it guards ends, whichever return ends it: a function with several
// exits that release the same things says so once. Dismiss() keeps what the scope made (the success
// path that hands it on).
//
//   ScopeExit releaseTargets([&] { ReleaseTargets(); });
#include <utility>

template<class Function>
class ScopeExit
{
public:
    explicit ScopeExit(Function function) : m_Function(std::move(function)) {}
    ~ScopeExit()
    {
        if (m_Active)
            m_Function();
    }
    ScopeExit(const ScopeExit&) = delete;
    ScopeExit& operator=(const ScopeExit&) = delete;

    void Dismiss() { m_Active = false; }

private:
    Function m_Function;
    bool m_Active = true;
};
