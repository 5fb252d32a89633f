// Late-bound automation objects, created through the backend.
#include "platform/toolkit/Automation.h"

#include "platform/toolkit/WindowSystem.h"

namespace platform {

// Asks the backend for the object and turns its standard exceptions or a null result into
// EOleError, the one type callers then handle.
std::unique_ptr<IAutomationObject> CreateOleObject(const std::string& progId) {
  std::unique_ptr<IAutomationObject> object;
  try {
    object = Backend().CreateOleObject(progId);
  } catch (const EOleError&) {
    // This handler must come first: EOleError is itself a std::exception, so the next one would
    // rebuild it from its text.
    throw;
  } catch (const std::exception& error) {
    throw EOleError(error.what());
  }
  if (!object) throw EOleError("Invalid class string: " + progId);
  return object;
}

}  // namespace platform
