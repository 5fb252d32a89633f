#include <unistd.h>

#include <filesystem>
#include <iostream>
#include <string>
#include <system_error>
#include <vector>

#include "tools/ConfigTool.h"

int main(int argc, char** argv) {
  // The installation is the folder of this executable, as the shell finds its own.
  std::error_code ec;
  const auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  const std::string programFolder = ec ? std::string(".") : exe.parent_path().string();

  std::vector<std::string> args(argv + 1, argv + argc);
  return RunConfigTool(std::move(args), std::cout, std::cerr, programFolder, STDIN_FILENO);
}
