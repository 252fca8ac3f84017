#pragma once
// Four signed edge widths of a GUI rectangle (border, margin, padding, overflow of a style), stored
// as "RectOffset": m_Left, m_Right, m_Top, m_Bottom.
#include <cstdint>

class RectOffset
{
public:
    int32_t m_Left = 0;
    int32_t m_Right = 0;
    int32_t m_Top = 0;
    int32_t m_Bottom = 0;

    static const char* GetTypeString() { return "RectOffset"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_Left, "m_Left");
        transfer.Transfer(m_Right, "m_Right");
        transfer.Transfer(m_Top, "m_Top");
        transfer.Transfer(m_Bottom, "m_Bottom");
    }

    friend bool operator==(const RectOffset&, const RectOffset&) = default;
};
