#pragma once
// The lock that keeps a game to one running instance per user: an exclusive flock on the file
// "Lock" in the product folder, held until the process ends. Main thread.
#include <string>

class SingleInstanceLock
{
public:
    // Creates (or truncates) the lock file, owner-only; prints "Error opening %s: %s\n" on failure.
    explicit SingleInstanceLock(const std::string& folder);
    virtual ~SingleInstanceLock();
    SingleInstanceLock(const SingleInstanceLock&) = delete;
    SingleInstanceLock& operator=(const SingleInstanceLock&) = delete;

    // True when another process holds the lock (the caller must stop). False when this process now
    // holds it, when there is no lock file, and when flock fails for another reason than the lock
    // being held (that is logged, and the player runs unlocked rather than refusing to start).
    bool AcquireSingleInstanceLock();

    const std::string& GetPath() const { return m_Path; }

private:
    std::string m_Path;
    int m_Descriptor = -1;
};
