// Error values and Result<T>: nothing is thrown across our APIs.
//
// An Error carries its full text and, optionally, the error it wraps (its
// cause). Wrap("decode card", err) reads "decode card: <cause text>"; the
// cause stays reachable, so callers test the kind of a failure with Is()
// (identity of a shared error value) or Find<T>() (a typed detail) instead of
// looking at the text.
#pragma once

#include <expected>
#include <memory>
#include <string>
#include <string_view>
#include <typeindex>
#include <utility>

namespace base {

class Error {
 public:
  // A new error with the given text and no cause.
  explicit Error(std::string text);

  // An error whose text is already formatted and that keeps `cause` attached.
  static Error WithCause(std::string text, const Error& cause);

  // A shared, comparable error value. Copies of it compare equal under Is().
  static Error Sentinel(std::string text) { return Error(std::move(text)); }

  // An error carrying a typed detail value, retrievable with Find<T>().
  template <class T>
  static Error WithDetail(std::string text, T detail) {
    Error e(std::move(text));
    auto node = std::make_shared<Node>(*e.node_);
    node->detail = std::make_shared<T>(std::move(detail));
    node->detailType = std::type_index(typeid(T));
    e.node_ = std::move(node);
    return e;
  }

  // As WithDetail, keeping `cause` attached.
  template <class T>
  static Error WithDetail(std::string text, T detail, const Error& cause) {
    Error e = WithCause(std::move(text), cause);
    auto node = std::make_shared<Node>(*e.node_);
    node->detail = std::make_shared<T>(std::move(detail));
    node->detailType = std::type_index(typeid(T));
    e.node_ = std::move(node);
    return e;
  }

  const std::string& What() const { return node_->text; }
  // The wrapped error, or nullptr.
  const Error* Cause() const { return node_->cause.get(); }

  // True when this error or any error in its cause chain is `target` (the same
  // value, or a copy of it).
  bool Is(const Error& target) const;

  // The first detail of type T in the cause chain, or nullptr.
  template <class T>
  const T* Find() const {
    for (const Error* e = this; e != nullptr; e = e->Cause()) {
      if (e->node_->detail && e->node_->detailType == std::type_index(typeid(T))) {
        return static_cast<const T*>(e->node_->detail.get());
      }
    }
    return nullptr;
  }

 private:
  struct Node {
    std::string text;
    std::shared_ptr<const Error> cause;
    std::shared_ptr<const void> detail;
    std::type_index detailType = std::type_index(typeid(void));
  };
  std::shared_ptr<const Node> node_;
};

// "prefix: <cause text>", keeping the cause.
Error Wrap(std::string_view prefix, const Error& cause);

// Result<T> is std::expected<T, Error> that also accepts an Error directly, so
// `return Wrap("step", err);` works in any function returning Result<T>.
template <class T>
class Result : public std::expected<T, Error> {
  using Base = std::expected<T, Error>;

 public:
  using Base::Base;
  Result(const Error& e) : Base(std::unexpect, e) {}  // NOLINT: implicit by design
  Result(Error&& e) : Base(std::unexpect, std::move(e)) {}  // NOLINT
  Result(std::unexpected<Error> u) : Base(std::move(u)) {}  // NOLINT
};

template <>
class Result<void> : public std::expected<void, Error> {
  using Base = std::expected<void, Error>;

 public:
  using Base::Base;
  Result() : Base() {}
  Result(const Error& e) : Base(std::unexpect, e) {}  // NOLINT
  Result(Error&& e) : Base(std::unexpect, std::move(e)) {}  // NOLINT
  Result(std::unexpected<Error> u) : Base(std::move(u)) {}  // NOLINT
};

// A failure caused by what the caller handed in (a file refused, arguments
// of the wrong kind), as opposed to a fault of the program or the system.
// The text and the cause chain stay those of `err`; the loopback server
// answers such failures with 400 instead of 500.
struct InvalidInput {};
inline Error AsInvalidInput(const Error& err) { return Error::WithDetail(err.What(), InvalidInput{}, err); }
inline bool IsInvalidInput(const Error& err) { return err.Find<InvalidInput>() != nullptr; }

// Success value for Result<void>.
inline Result<void> Ok() { return {}; }

}  // namespace base
