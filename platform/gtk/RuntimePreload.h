#pragma once
// The runtime module opened on a thread of its own while the program starts.
// Its libraries (the browser engine's, some 100 MB of them) take longer to
// map and relocate than the forms take to be made and realised: begun as
// soon as the display is open, they load beside that work instead of before
// it. The module's own open (OpenRuntimeModule) then finds them loaded.
//
// Once loaded, the module's optional entry kPrepareRuntimeSymbol runs on the
// same thread: the module starts there what needs neither the display nor
// the user-interface thread (the web sandbox's probe).
#include <string>
#include <thread>

namespace platform::gtk {

inline constexpr char kPrepareRuntimeSymbol[] = "StationShellPrepareRuntime";
using PrepareRuntimeFunction = void (*)();

class RuntimePreload {
 public:
  explicit RuntimePreload(const std::string& modulePath);
  // Waits for the open to end: the module's real open comes next, and a
  // program that ends early must not unload libraries under a thread still
  // mapping them.
  ~RuntimePreload();
  RuntimePreload(const RuntimePreload&) = delete;
  RuntimePreload& operator=(const RuntimePreload&) = delete;

 private:
  std::thread thread_;
};

}  // namespace platform::gtk
