#pragma once

#include <string>
#include <string_view>

// Standard alphabet; every other character, "=" included, is skipped. Each
// four characters give three bytes; at the end three give two, two give one,
// one gives nothing.
std::string DecodeBase64(std::string_view Text);

// Standard alphabet with "=" padding, on one line.
std::string EncodeBase64(std::string_view Bytes);
