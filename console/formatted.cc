#include "console/formatted.h"

#include <cstdarg>
#include <cstdio>

namespace vostrel {

namespace {

// vsnprintf onto the end of out, sized by its own result: a small stack buffer first, which
// holds nearly every line, and a second pass straight into the string for the rest.
// The attribute (0: the arguments come as a va_list) marks format as the callers' own format.
[[gnu::format(printf, 2, 0)]] void append_v(std::string* out, const char* format, va_list args) {
  va_list again;
  va_copy(again, args);
  char small[256];
  const int n = std::vsnprintf(small, sizeof small, format, args);
  if (n >= 0) {
    const size_t len = static_cast<size_t>(n);
    if (len < sizeof small) {
      out->append(small, len);
    } else {
      const size_t old = out->size();
      out->resize(old + len + 1);
      std::vsnprintf(out->data() + old, len + 1, format, again);
      out->resize(old + len);
    }
  }
  va_end(again);
}

}  // namespace

// NOLINTNEXTLINE(cert-dcl50-cpp): the format attribute of the declaration checks the calls.
void append_formatted(std::string* out, const char* format, ...) {
  va_list args;
  va_start(args, format);
  append_v(out, format, args);
  va_end(args);
}

// NOLINTNEXTLINE(cert-dcl50-cpp): as above.
std::string formatted(const char* format, ...) {
  std::string out;
  va_list args;
  va_start(args, format);
  append_v(&out, format, args);
  va_end(args);
  return out;
}

}  // namespace vostrel
