#include "vcl/graphics.h"

#include <cstdlib>

namespace {
// MulDiv as the platform rounds it: halves away from zero.
int MulDivRound(int a, int b, int c) {
  long long p = static_cast<long long>(a) * b;
  long long q = (std::llabs(p) + c / 2) / c;
  return static_cast<int>(p < 0 ? -q : q);
}
}  // namespace

int TFont::Size() const { return -MulDivRound(height_, 72, kScreenPixelsPerInch); }

void TFont::SetSize(int points) { height_ = -MulDivRound(points, kScreenPixelsPerInch, 72); }

void TFont::Assign(const TFont* source) {
  if (!source || source == this) return;
  name_ = source->name_;
  height_ = source->height_;
  charset_ = source->charset_;
  color_ = source->color_;
  pitch_ = source->pitch_;
  style_ = source->style_;
}
