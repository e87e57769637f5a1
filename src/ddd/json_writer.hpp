// The streaming JSON writer of decoded files, and the walk that writes any
// described record (base/fields.hpp) with it.
//
// Compact output has no spaces; pretty output puts each member on its own
// line, two spaces per level. Keys come in description order; times are
// RFC 3339 in UTC ending in Z; floats are written in their shortest
// round-trip form; invalid UTF-8 in texts becomes U+FFFD. Writing never fails.
#pragma once

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <string_view>
#include <type_traits>

#include "base/fields.hpp"
#include "base/json_string.hpp"
#include "base/strings.hpp"
#include "base/timefmt.hpp"

namespace ddd {

enum class JSONStyle { Compact, Pretty };

namespace json {

// Writes empty containers as {} and [].
class Writer {
 public:
  using Sink = std::function<bool(std::string_view)>;

  explicit Writer(JSONStyle style, const Sink* sink = nullptr) : pretty_(style == JSONStyle::Pretty), sink_(sink) {
    if (sink_ != nullptr) out_.reserve(kPiece + kPiece / 4);
  }

  std::string Take() { return std::move(out_); }

  // Hands what is left to the sink; false when the sink refused a piece.
  bool Finish() {
    flush();
    return !failed_;
  }

  void BeginObject() { open('{'); }
  void EndObject() { close('}'); }
  void BeginArray() { open('['); }
  void EndArray() { close(']'); }

  // The name of the next member of the current object.
  void Key(std::string_view name) {
    element();
    // Our own keys: plain ASCII, nothing to escape. Written in one step, as
    // a full card has tens of thousands of them.
    char* at = grow(name.size() + (pretty_ ? 4 : 3));
    *at++ = '"';
    std::memcpy(at, name.data(), name.size());
    at += name.size();
    *at++ = '"';
    *at++ = ':';
    if (pretty_) *at = ' ';
    afterKey_ = true;
  }

  void Null() {
    element();
    out_ += "null";
  }

  void Bool(bool v) {
    element();
    out_ += v ? "true" : "false";
  }

  void Int(std::int64_t v) {
    element();
    char buf[24];
    auto r = std::to_chars(buf, buf + sizeof buf, v);
    out_.append(buf, r.ptr);
  }

  // The shortest decimal text that reads back to the same double.
  void Float(double v) {
    element();
    if (!std::isfinite(v)) {  // the model never holds these; JSON has no word for them
      out_ += "null";
      return;
    }
    char buf[32];
    auto r = std::to_chars(buf, buf + sizeof buf, v);
    out_.append(buf, r.ptr);
  }

  // A value written by `append` as compact text, when the output is
  // compact; false (nothing written) when it is pretty.
  template <class Append>
  bool Compact(Append&& append) {
    if (pretty_) return false;
    element();
    append(out_);
    return true;
  }

  void Time(base::Time t) {
    element();
    out_ += '"';
    base::AppendRFC3339(out_, t);
    out_ += '"';
  }

  void String(std::string_view s) {
    element();
    for (unsigned char c : s) {
      if (c >= 0x80) {
        // Texts may hold bytes that are not UTF-8 (code page 0). Each such
        // byte becomes its own U+FFFD here, before the common escaping sees
        // the text, as the card's JSON has always been written.
        base::AppendJsonString(out_, base::SanitizeUTF8(s), base::JsonCharset::Utf8);
        return;
      }
    }
    base::AppendJsonString(out_, s, base::JsonCharset::Utf8);
  }

 private:
  // Before every value and every key: the separator from the previous element
  // of the same container, and in pretty output the line break and indent.
  void element() {
    if (sink_ != nullptr && out_.size() >= kPiece) flush();
    if (afterKey_) {  // the value of a member follows its key directly
      afterKey_ = false;
      return;
    }
    if (depth_ > 0) {
      if (counts_[depth_ - 1]++ > 0) out_ += ',';
      newline(depth_);
    }
  }

  void open(char bracket) {
    element();
    out_ += bracket;
    if (depth_ < kMaxDepth) counts_[depth_] = 0;
    ++depth_;
  }

  void close(char bracket) {
    --depth_;
    if (counts_[depth_] > 0) newline(depth_);
    out_ += bracket;
  }

  // Room for `n` more characters at the end of the text (grown
  // geometrically by the string).
  char* grow(std::size_t n) {
    const std::size_t at = out_.size();
    out_.resize(at + n);
    return out_.data() + at;
  }

  void newline(int level) {
    if (!pretty_) return;
    out_ += '\n';
    out_.append(static_cast<std::size_t>(level) * 2, ' ');
  }

  void flush() {
    if (!failed_ && !out_.empty()) failed_ = !(*sink_)(out_);
    out_.clear();  // the capacity stays: the next piece reuses the same memory
  }

  static constexpr int kMaxDepth = 16;  // the models nest at most 7 levels deep
  static constexpr std::size_t kPiece = 64 * 1024;
  std::string out_;
  bool pretty_;
  const Sink* sink_;
  bool failed_ = false;
  bool afterKey_ = false;
  int depth_ = 0;
  int counts_[kMaxDepth] = {};
};

// Writes one value: a scalar, a text, a time, an optional (null when absent),
// a list, or a described record as an object of its fields. A record with a
// faster compact form of its own provides AppendCompactJson(out, v), found by
// argument-dependent lookup; pretty output still walks its fields.
template <class T>
void WriteValue(Writer& w, const T& v);

template <class T>
void WriteFields(Writer& w, const T& v) {
  base::ForEachField<T>([&](const auto& field) {
    const auto& value = field.of(v);
    if (!base::IsWritten(field, value)) return;
    w.Key(field.key);
    WriteValue(w, value);
  });
}

template <class T>
void WriteValue(Writer& w, const T& v) {
  if constexpr (std::is_same_v<T, bool>) {
    w.Bool(v);
  } else if constexpr (std::is_integral_v<T>) {
    w.Int(static_cast<std::int64_t>(v));
  } else if constexpr (std::is_floating_point_v<T>) {
    w.Float(v);
  } else if constexpr (std::is_same_v<T, base::Time>) {
    w.Time(v);
  } else if constexpr (std::is_convertible_v<const T&, std::string_view>) {
    w.String(v);
  } else if constexpr (base::kIsOptional<T>) {
    if (v) {
      WriteValue(w, *v);
    } else {
      w.Null();
    }
  } else if constexpr (base::kIsVector<T>) {
    w.BeginArray();
    for (const auto& item : v) WriteValue(w, item);
    w.EndArray();
  } else {
    static_assert(base::Described<T>, "a record written as JSON needs its kFields");
    if constexpr (requires(std::string& out) { AppendCompactJson(out, v); }) {
      if (w.Compact([&](std::string& out) { AppendCompactJson(out, v); })) return;
    }
    w.BeginObject();
    WriteFields(w, v);
    w.EndObject();
  }
}

// A described record as JSON text.
template <class T>
std::string ToText(const T& v, JSONStyle style) {
  Writer w(style);
  WriteValue(w, v);
  return w.Take();
}

// The same text handed to `sink` in pieces of some tens of kilobytes; false
// when the sink refused a piece.
template <class T>
bool WriteText(const T& v, JSONStyle style, const std::function<bool(std::string_view piece)>& sink) {
  Writer w(style, &sink);
  WriteValue(w, v);
  return w.Finish();
}

}  // namespace json
}  // namespace ddd
