#pragma once
// A password held in memory for the network layer: never logged nor stored with the manager's
// settings, and its bytes are wiped whenever it is replaced or dropped.
#include <string.h>
#include <string>

class SecretText
{
public:
    SecretText() = default;
    SecretText(const SecretText&) = delete;
    SecretText& operator=(const SecretText&) = delete;
    ~SecretText()
    {
        Wipe();
        m_Text.shrink_to_fit();
    }

    // The old text's bytes are zeroed before the new one is copied in (into the same buffer when it
    // fits).
    void Set(const std::string& text)
    {
        Wipe();
        m_Text.assign(text);
    }
    const std::string& Get() const { return m_Text; }

private:
    void Wipe()
    {
        // The whole capacity: a shorter text may have left an older one's bytes behind it.
        if (m_Text.capacity() != 0)
            explicit_bzero(m_Text.data(), m_Text.capacity());
        m_Text.clear();
    }

    std::string m_Text;
};
