// Scope guards: what a finally block does, tied to the end of a scope however it ends.
#pragma once

#include <utility>

// Restores a variable's value, as it was when the guard was made, when the scope ends.
template <class T>
class TSavedValue {
 public:
  explicit TSavedValue(T& variable) : variable_(variable), saved_(variable) {}
  ~TSavedValue() { variable_ = std::move(saved_); }
  TSavedValue(const TSavedValue&) = delete;
  TSavedValue& operator=(const TSavedValue&) = delete;

 private:
  T& variable_;
  T saved_;
};

// Runs a function when the scope ends.
template <class F>
class TScopeExit {
 public:
  explicit TScopeExit(F f) : f_(std::move(f)) {}
  ~TScopeExit() { f_(); }
  TScopeExit(const TScopeExit&) = delete;
  TScopeExit& operator=(const TScopeExit&) = delete;

 private:
  F f_;
};
