#pragma once
// A first-in, first-out queue in one ring buffer: push at the back, pop at the
// front. It allocates only to grow past its capacity (doubling), never in a
// steady stream of pushes and pops, which a std::deque does each time its
// ends cross a block.
#include <cassert>
#include <cstddef>
#include <vector>

namespace md {

template <class T>
class RingQueue {
 public:
  RingQueue() = default;
  explicit RingQueue(std::size_t capacity) { reserve(capacity); }

  bool empty() const { return size_ == 0; }
  std::size_t size() const { return size_; }
  std::size_t capacity() const { return buf_.size(); }

  void reserve(std::size_t n) {
    if (n <= buf_.size()) return;
    std::vector<T> bigger(n);
    for (std::size_t i = 0; i < size_; ++i) bigger[i] = std::move((*this)[i]);
    buf_.swap(bigger);
    head_ = 0;
  }
  void push_back(const T& v) {
    if (size_ == buf_.size()) reserve(buf_.empty() ? 16 : 2 * buf_.size());
    buf_[(head_ + size_) % buf_.size()] = v;
    ++size_;
  }
  T& front() {
    assert(size_ > 0);
    return buf_[head_];
  }
  const T& front() const {
    assert(size_ > 0);
    return buf_[head_];
  }
  void pop_front() {
    assert(size_ > 0);
    buf_[head_] = T();
    head_ = (head_ + 1) % buf_.size();
    --size_;
  }
  void clear() {
    while (!empty()) pop_front();
    head_ = 0;
  }
  // The i-th element from the front.
  T& operator[](std::size_t i) { return buf_[(head_ + i) % buf_.size()]; }
  const T& operator[](std::size_t i) const { return buf_[(head_ + i) % buf_.size()]; }

  // Front-to-back iteration.
  template <class Q, class V>
  class Iter {
   public:
    Iter(Q* q, std::size_t i) : q_(q), i_(i) {}
    V& operator*() const { return (*q_)[i_]; }
    Iter& operator++() {
      ++i_;
      return *this;
    }
    bool operator!=(const Iter& o) const { return i_ != o.i_; }
    bool operator==(const Iter& o) const { return i_ == o.i_; }

   private:
    Q* q_;
    std::size_t i_;
  };
  Iter<RingQueue, T> begin() { return {this, 0}; }
  Iter<RingQueue, T> end() { return {this, size_}; }
  Iter<const RingQueue, const T> begin() const { return {this, 0}; }
  Iter<const RingQueue, const T> end() const { return {this, size_}; }

 private:
  std::vector<T> buf_;
  std::size_t head_ = 0;
  std::size_t size_ = 0;
};

}  // namespace md
