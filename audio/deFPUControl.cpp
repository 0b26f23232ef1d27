/*
 * Swaps the x87 control word for MaskedControlWord while a guard lives, and restores the saved
 * word when it dies. Disabled guards and builds without an x87 unit change nothing.
 */
#include "deFPUControl.h"

#if defined(__i386__) || defined(__x86_64__)
#define DE_HAVE_X87 1
#endif

TdeFPUControlGuard::TdeFPUControlGuard(bool Enabled)
{
#ifdef DE_HAVE_X87
    if (!Enabled)
        return;
    m_saved = ControlWord();
    SetControlWord(MaskedControlWord);
    m_set = true;
#else
    (void)Enabled;
#endif
}

TdeFPUControlGuard::~TdeFPUControlGuard()
{
    // Only a guard that saved a word restores one.
    if (m_set)
        SetControlWord(m_saved);
}

std::uint16_t TdeFPUControlGuard::ControlWord()
{
#ifdef DE_HAVE_X87
    std::uint16_t word = 0;
    __asm__ volatile("fnstcw %0" : "=m"(word));
    return word;
#else
    return 0;
#endif
}

void TdeFPUControlGuard::SetControlWord([[maybe_unused]] std::uint16_t Value)
{
#ifdef DE_HAVE_X87
    __asm__ volatile("fldcw %0" : : "m"(Value));
#endif
}
