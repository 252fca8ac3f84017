/*
 * Holds an exclusive flock on a file named "Lock" for the object's lifetime, so a second process
 * can tell that the folder is in use.
 */
#include "Platform/Linux/SingleInstanceLock.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Utilities/PathNameUtility.h"

SingleInstanceLock::SingleInstanceLock(const std::string& folder) : m_Path(AppendPathName(folder, "Lock"))
{
    // O_CLOEXEC keeps programs started with exec from inheriting the descriptor and with it the
    // lock.
    m_Descriptor = open(m_Path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0700);
    if (m_Descriptor == -1)
        printf_console("Error opening %s: %s\n", m_Path.c_str(), strerror(errno));
}

SingleInstanceLock::~SingleInstanceLock()
{
    if (m_Descriptor == -1)
        return;
    flock(m_Descriptor, LOCK_UN | LOCK_NB);
    close(m_Descriptor);
}

bool SingleInstanceLock::AcquireSingleInstanceLock()
{
    if (m_Descriptor == -1)
        return false;
    int result;
    while ((result = flock(m_Descriptor, LOCK_EX | LOCK_NB)) != 0 && errno == EINTR)
    {
    }
    // Getting the lock returns false. True means that another holder has it, and other errors are
    // logged and return false.
    if (result == 0)
        return false;
    if (errno == EWOULDBLOCK)
        return true;
    printf_console("Error acquiring lock on %s: %s\n", m_Path.c_str(), strerror(errno));
    return false;
}
