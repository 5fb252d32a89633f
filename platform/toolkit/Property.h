#pragma once
// A published property of a control: reads like a field, and tells its owner
// when an assignment changes it, so that the layout and the backend follow.
#include <utility>

namespace platform {

class PropertyOwner {
 public:
  virtual ~PropertyOwner() = default;
  // Called after a property of this object took a new value.
  virtual void PropertyChanged() = 0;
};

template <class T>
class Property {
 public:
  Property(PropertyOwner* owner, T initial) : owner_(owner), value_(std::move(initial)) {}
  Property(const Property&) = delete;
  // Assigning one property to another copies the value, not the owner.
  Property& operator=(const Property& other) { return *this = other.Get(); }

  Property& operator=(T value) {
    if (!(value_ == value)) {
      value_ = std::move(value);
      owner_->PropertyChanged();
    }
    return *this;
  }
  operator const T&() const { return value_; }  // NOLINT(google-explicit-constructor)
  const T& Get() const { return value_; }
  // Sets the value without telling the owner: for the layout and for
  // backends reporting what the native side already shows.
  void SetQuietly(T value) { value_ = std::move(value); }

 private:
  PropertyOwner* owner_;
  T value_;
};

}  // namespace platform
