// The field editor on arbitrary key streams, fields and values.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdlib>
#include <string>

#include "console/memory_console.h"
#include "editor/field_editor.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider in(data, size);
  int column = in.ConsumeIntegralInRange(1, 80);
  int row = in.ConsumeIntegralInRange(1, 25);
  int width = in.ConsumeIntegralInRange(1, 12);
  int32_t value = in.ConsumeIntegral<int32_t>();
  vostrel::MemoryConsole screen;
  // Extended keys come as 0 and a scan code; a 0 byte in the stream stands for that prefix.
  while (in.remaining_bytes() > 0) {
    uint8_t key = in.ConsumeIntegral<uint8_t>();
    if (key == 0)
      screen.push_extended(in.ConsumeIntegral<uint8_t>());
    else
      screen.push_keys(std::string(1, static_cast<char>(key)));
  }
  try {
    while (true) vostrel::edit_field(screen, column, row, width, value);
  } catch (const vostrel::InputEnded&) {
  }
  if (screen.cursor_column() < 1 || screen.cursor_column() > 80 || screen.cursor_row() < 1 ||
      screen.cursor_row() > 25)
    abort();
  return 0;
}
