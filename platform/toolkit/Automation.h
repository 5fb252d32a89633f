#pragma once
// Late-bound automation objects: created by a program identifier and called
// by method name, as the desktop's speech voice is.
#include <memory>
#include <stdexcept>
#include <string>
#include <variant>
#include <vector>

namespace platform {

using TVariant = std::variant<std::monostate, int, std::string>;

class EOleError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class IAutomationObject {
 public:
  virtual ~IAutomationObject() = default;
  // Calls the method named `method`; throws EOleError when the object has no
  // such method or the call fails.
  virtual TVariant Invoke(const std::string& method, const std::vector<TVariant>& args) = 0;
};

// Creates the object through the backend; throws EOleError when it cannot.
std::unique_ptr<IAutomationObject> CreateOleObject(const std::string& progId);

}  // namespace platform
