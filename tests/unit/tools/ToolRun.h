#pragma once
#include <string>

// What one run of the tool gave.
struct ToolRun {
  int code = -1;
  std::string out;
  std::string err;
};
