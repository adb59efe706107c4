// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <vector>

namespace kalvinor {

// A plane of 32-bit reals indexed [x][y]. Storage is one block with each image row (fixed y)
// contiguous, so loops that run along x touch memory in order; Row(y) gives that row directly.
class T2dArrays {
 public:
  class Column {
   public:
    Column(float* base, size_t stride) : base_(base), stride_(stride) {}
    float& operator[](int y) const { return base_[static_cast<size_t>(y) * stride_]; }

   private:
    float* base_;
    size_t stride_;
  };
  class ConstColumn {
   public:
    ConstColumn(const float* base, size_t stride) : base_(base), stride_(stride) {}
    float operator[](int y) const { return base_[static_cast<size_t>(y) * stride_]; }

   private:
    const float* base_;
    size_t stride_;
  };

  T2dArrays() = default;
  T2dArrays(int columns, int rows) { Create(columns, rows); }

  // Zero-filled: readers that stop early must never leave undefined samples behind.
  void Create(int columns, int rows) {
    columns_ = columns > 0 ? columns : 0;
    rows_ = rows > 0 ? rows : 0;
    data_.assign(static_cast<size_t>(columns_) * rows_, 0.f);
  }
  void Clear() { std::fill(data_.begin(), data_.end(), 0.f); }
  void Destroy() {
    data_.clear();
    data_.shrink_to_fit();
    columns_ = rows_ = 0;
  }

  int Columns() const { return columns_; }
  int Rows() const { return rows_; }
  bool Empty() const { return data_.empty(); }

  Column operator[](int x) { return Column(data_.data() + x, static_cast<size_t>(columns_)); }
  ConstColumn operator[](int x) const {
    return ConstColumn(data_.data() + x, static_cast<size_t>(columns_));
  }
  float* Row(int y) { return data_.data() + static_cast<size_t>(y) * columns_; }
  const float* Row(int y) const { return data_.data() + static_cast<size_t>(y) * columns_; }

 private:
  int columns_ = 0;
  int rows_ = 0;
  std::vector<float> data_;
};

}  // namespace kalvinor
