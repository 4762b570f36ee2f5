#pragma once
// InlineFunction<R(A...)>: a copyable callable wrapper like std::function,
// with room for `Cap` bytes of captures inside the wrapper itself. A lambda
// whose captures fit (a few pointers, a colour, a position) is stored there,
// so making, copying and dropping one never touches the heap; a bigger one
// still works and is kept on the heap. Used where callbacks are made during
// play (tweens, their callbacks) and would otherwise allocate each time.
#include <cstddef>
#include <cstdlib>
#include <functional>
#include <new>
#include <type_traits>
#include <utility>

namespace md {

template <class Sig, std::size_t Cap = 48>
class InlineFunction;

template <class R, class... A, std::size_t Cap>
class InlineFunction<R(A...), Cap> {
 public:
  InlineFunction() noexcept = default;
  InlineFunction(std::nullptr_t) noexcept {}  // NOLINT: converts like std::function

  template <class F, class D = std::decay_t<F>,
            class = std::enable_if_t<!std::is_same_v<D, InlineFunction> &&
                                     std::is_invocable_r_v<R, D&, A...>>>
  InlineFunction(F&& f) {  // NOLINT: converts like std::function
    if constexpr (std::is_pointer_v<D> || std::is_member_pointer_v<D> ||
                  std::is_constructible_v<bool, const D&>) {
      if (!static_cast<bool>(f)) return;  // an empty function or a null pointer stays empty
    }
    if constexpr (kFits<D>) {
      ::new (static_cast<void*>(buf_)) D(std::forward<F>(f));
      ops_ = &kInline<D>;
    } else {
      *reinterpret_cast<D**>(buf_) = new D(std::forward<F>(f));
      ops_ = &kHeap<D>;
    }
  }

  InlineFunction(const InlineFunction& o) {
    if (o.ops_) o.ops_->copy(buf_, o.buf_);
    ops_ = o.ops_;
  }
  InlineFunction(InlineFunction&& o) noexcept {
    if (o.ops_) o.ops_->move(buf_, o.buf_);
    ops_ = o.ops_;
    o.ops_ = nullptr;
  }
  InlineFunction& operator=(const InlineFunction& o) {
    if (this != &o) {
      InlineFunction copy(o);
      *this = std::move(copy);
    }
    return *this;
  }
  InlineFunction& operator=(InlineFunction&& o) noexcept {
    if (this != &o) {
      reset();
      if (o.ops_) o.ops_->move(buf_, o.buf_);
      ops_ = o.ops_;
      o.ops_ = nullptr;
    }
    return *this;
  }
  InlineFunction& operator=(std::nullptr_t) noexcept {
    reset();
    return *this;
  }
  ~InlineFunction() { reset(); }

  explicit operator bool() const noexcept { return ops_ != nullptr; }

  R operator()(A... args) const {
    if (!ops_) throw std::bad_function_call();
    return ops_->call(const_cast<unsigned char*>(buf_), std::forward<A>(args)...);
  }

 private:
  struct Ops {
    R (*call)(void* self, A&&... args);
    void (*copy)(void* dst, const void* src);
    void (*move)(void* dst, void* src);  // moves into dst and ends src
    void (*destroy)(void* self);
  };

  template <class D>
  static constexpr bool kFits =
      sizeof(D) <= Cap &&
      alignof(D) <= alignof(std::max_align_t) && std::is_nothrow_move_constructible_v<D>;

  template <class D>
  static void CopyOrAbort(void* dst, const D& src) {
    if constexpr (std::is_copy_constructible_v<D>) {
      ::new (dst) D(src);
    } else {
      (void)dst;
      (void)src;
      std::abort();  // a move-only callable cannot be copied
    }
  }

  template <class D>
  static constexpr Ops kInline = {
      [](void* self, A&&... args) -> R {
        return std::invoke(*static_cast<D*>(self), std::forward<A>(args)...);
      },
      [](void* dst, const void* src) { CopyOrAbort<D>(dst, *static_cast<const D*>(src)); },
      [](void* dst, void* src) {
        ::new (dst) D(std::move(*static_cast<D*>(src)));
        static_cast<D*>(src)->~D();
      },
      [](void* self) { static_cast<D*>(self)->~D(); },
  };

  template <class D>
  static constexpr Ops kHeap = {
      [](void* self, A&&... args) -> R {
        return std::invoke(**static_cast<D**>(self), std::forward<A>(args)...);
      },
      [](void* dst, const void* src) {
        if constexpr (std::is_copy_constructible_v<D>) {
          *static_cast<D**>(dst) = new D(**static_cast<D* const*>(src));
        } else {
          (void)dst;
          (void)src;
          std::abort();
        }
      },
      [](void* dst, void* src) { *static_cast<D**>(dst) = *static_cast<D**>(src); },
      [](void* self) { delete *static_cast<D**>(self); },
  };

  void reset() noexcept {
    if (ops_) ops_->destroy(buf_);
    ops_ = nullptr;
  }

  alignas(std::max_align_t) unsigned char buf_[Cap < sizeof(void*) ? sizeof(void*) : Cap];
  const Ops* ops_ = nullptr;
};

}  // namespace md
