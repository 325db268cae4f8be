// The configuration reader on arbitrary bytes, in both variants.
#include <cstdlib>
#include <string>

#include "store/config.h"
#include "store/dos_text.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string text = vostrel::dos_text({reinterpret_cast<const char*>(data), size});
  if (text.find('\r') != std::string::npos || text.find('\x1a') != std::string::npos) abort();
  for (auto variant : {vostrel::ConfigVariant::kAnalyser, vostrel::ConfigVariant::kEditor}) {
    vostrel::ConfigRecord c;
    std::string err;
    if (!vostrel::parse_configuration(text, variant, &c, &err)) {
      if (variant == vostrel::ConfigVariant::kEditor) abort();  // the editor refuses nothing
      if (err.empty() || err.find('\n') != std::string::npos) abort();
      continue;
    }
    if (c.last_protocol < -1 || c.last_protocol > 9) abort();
    // A slot is one line of the file: never a line end inside it.
    for (const auto& slot : c.protocols) {
      if (slot.name.find('\n') != std::string::npos) abort();
    }
    if (variant == vostrel::ConfigVariant::kAnalyser) {
      for (const std::string* code :
           {&c.frame_colour, &c.title_colour, &c.label_colour, &c.value_colour})
        if (code->size() != 4 || code->front() != '@' || code->back() != '@') abort();
    }
  }
  return 0;
}
