#pragma once

// Masks every floating-point exception of the x87 unit for its lifetime and then
// restores the control word. The control word belongs to the calling thread.
// On a platform without an x87 unit there is nothing to mask and it does nothing.

#include <cstdint>

class TdeFPUControlGuard {
public:
    explicit TdeFPUControlGuard(bool Enabled);
    ~TdeFPUControlGuard();
    TdeFPUControlGuard(const TdeFPUControlGuard&) = delete;
    TdeFPUControlGuard& operator=(const TdeFPUControlGuard&) = delete;

    static constexpr std::uint16_t MaskedControlWord = 0x133F;
    // The current control word; 0 without an x87 unit.
    static std::uint16_t ControlWord();

private:
    static void SetControlWord(std::uint16_t Value);

    bool m_set = false;
    std::uint16_t m_saved = 0;
};
