// platform/os/expected.h: results as values across layers.
//
// Expected<T> carries either a value or a TError, with the member names of
// std::expected, so that moving to C++23 is a search and replace. Nothing in the project
// throws across a module boundary; failures travel as TError.
#pragma once

#include <cassert>
#include <string>
#include <utility>
#include <variant>

struct TError {
  int Code = 0;          // errno value where there is one; -1 when the failure has no system code
  std::string Message;   // what the user needs to read: the action, the path and the reason
  std::string Reason{};  // the reason alone, for a box that names the file already; may be empty
};

// Text for an errno value, as strerror gives it but thread-safe ("No such file or directory").
std::string ErrnoText(int code);

// "Cannot save bank to /tmp/x.ibk: No space left on device": action, path and errno text
// (the Reason).
TError MakeSystemError(int code, const std::string& action);

template <class E>
class Unexpected {
 public:
  explicit Unexpected(E e) : Error_(std::move(e)) {}
  E& error() & { return Error_; }
  E&& error() && { return std::move(Error_); }
 private:
  E Error_;
};

inline Unexpected<TError> MakeUnexpected(TError e) { return Unexpected<TError>(std::move(e)); }
inline Unexpected<TError> MakeUnexpected(int code, std::string message) {
  return Unexpected<TError>(TError{code, std::move(message)});
}

template <class T>
class [[nodiscard]] Expected {
 public:
  Expected(T value) : State_(std::in_place_index<0>, std::move(value)) {}
  Expected(Unexpected<TError> e) : State_(std::in_place_index<1>, std::move(e).error()) {}

  bool has_value() const { return State_.index() == 0; }
  explicit operator bool() const { return has_value(); }

  T& value() & { assert(has_value()); return std::get<0>(State_); }
  const T& value() const& { assert(has_value()); return std::get<0>(State_); }
  T&& value() && { assert(has_value()); return std::get<0>(std::move(State_)); }
  T& operator*() & { return value(); }
  const T& operator*() const& { return value(); }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }

  const TError& error() const { assert(!has_value()); return std::get<1>(State_); }

 private:
  std::variant<T, TError> State_;
};

template <>
class [[nodiscard]] Expected<void> {
 public:
  Expected() = default;
  Expected(Unexpected<TError> e) : Error_(std::move(e).error()), Failed_(true) {}

  bool has_value() const { return !Failed_; }
  explicit operator bool() const { return has_value(); }
  const TError& error() const { assert(Failed_); return Error_; }

 private:
  TError Error_;
  bool Failed_ = false;
};
