#include "tests/e2e_util.h"

#include <cstdio>

namespace vostrel::e2e {

std::string created_on(std::time_t when) {
  std::tm local = {};
  localtime_r(&when, &local);
  char text[64];
  std::snprintf(text, sizeof text, "Created on %02d/%02d/%04d at %02d:%02d", local.tm_mday,
                local.tm_mon + 1, local.tm_year + 1900, local.tm_hour, local.tm_min);
  return text;
}

std::string with_created(const std::string& text, const std::string& created) {
  static const std::string kLead = "Created on ";
  const size_t length = kLead.size() + std::string("dd/mm/yyyy at hh:mm").size();
  std::string out = text;
  for (size_t at = out.find(kLead); at != std::string::npos && at + length <= out.size();
       at = out.find(kLead, at + created.size())) {
    out.replace(at, length, created);
  }
  return out;
}

}  // namespace vostrel::e2e
