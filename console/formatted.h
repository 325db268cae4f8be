// printf into a std::string that grows to fit, for every text the programs build from numbers.
#pragma once

#include <string>

namespace vostrel {

// Appends the printed text to *out, however long it is; nothing is ever cut. The format must be
// a literal at the call: the format attribute then checks it against the arguments, and the
// build's -Wformat-nonliteral refuses a format made at run time.
// NOLINTNEXTLINE(cert-dcl50-cpp): a parameter pack would escape the compiler's check.
[[gnu::format(printf, 2, 3)]] void append_formatted(std::string* out, const char* format, ...);

// The printed text as a string of its own.
// NOLINTNEXTLINE(cert-dcl50-cpp): as above.
[[gnu::format(printf, 1, 2)]] std::string formatted(const char* format, ...);

}  // namespace vostrel
