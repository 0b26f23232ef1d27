#pragma once

// Turns a result of the codec manager or the wave devices into an error.

#include <cstdint>
#include <string>

// The message for Code, preceded by Context and CR LF when Context is not empty.
std::string ACMResultMessage(std::uint32_t Code, const std::string& Context = {});

// Throws E with the message of Code unless Code is 0. Builds no text on success.
template <class E> void ACMCheck(std::uint32_t Code, const char* Context = "")
{
    if (Code != 0)
        throw E(ACMResultMessage(Code, Context));
}
