// Records described once.
//
// A record type lists its fields in one place, kFields<T>: for each field its
// JSON key, its member, when its key is left out, and, for a stored record,
// its column. Everything that walks a record's fields (the JSON writers, the
// SQL column lists, the binders and the row readers) goes through
// ForEachField, so a field added to the description is written, stored and
// read everywhere at once. The walk is a fold over a constexpr tuple: it
// compiles to the same code as the fields written out by hand.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <vector>

namespace base {

// When a field's key is written.
enum class Omit : unsigned char {
  Never,      // always: an absent optional is written as null
  WhenEmpty,  // left out when the value is empty: "", [], 0, false or an absent optional
};

template <class S, class M>
struct Field {
  using Struct = S;
  using Member = M;

  std::string_view key;      // the key in JSON
  M S::*member;              // where the value lives
  Omit omit = Omit::Never;   // when the key is left out
  std::string_view column{};  // the SQL column (or expression) it is stored in or read from; empty: not stored
  // What a SELECT reads in the column's place (a join's column, a sum, a
  // cleaned text); empty: the column itself. A field with this and no
  // column is read but never written.
  std::string_view select{};
  unsigned char flags = 0;  // FieldFlag bits
  std::string_view tsType{};  // the page's type when it is narrower than the C++ type

  constexpr const M& of(const S& s) const { return s.*member; }
  constexpr M& of(S& s) const { return s.*member; }

  // The same field, read through `expr`.
  constexpr Field Select(std::string_view expr) const {
    Field f = *this;
    f.select = expr;
    return f;
  }
  // The same field, with more FieldFlag bits set.
  constexpr Field With(unsigned char more) const {
    Field f = *this;
    f.flags = static_cast<unsigned char>(f.flags | more);
    return f;
  }
  // The same field, typed `type` on the page.
  constexpr Field Ts(std::string_view type) const {
    Field f = *this;
    f.tsType = type;
    return f;
  }
  constexpr bool Has(unsigned char flag) const { return (flags & flag) != 0; }
};

// Marks of a field beyond its key and column.
namespace FieldFlag {
inline constexpr unsigned char NullWhenEmpty = 1;  // stored as NULL when empty ("", 0, the zero time)
inline constexpr unsigned char EmptyList = 2;      // an empty list is written [], not null, in the store's JSON
}  // namespace FieldFlag

// A field always written.
template <class S, class M>
constexpr Field<S, M> F(std::string_view key, M S::*member, std::string_view column = {}) {
  return {key, member, Omit::Never, column};
}

// A field left out when empty.
template <class S, class M>
constexpr Field<S, M> FOpt(std::string_view key, M S::*member, std::string_view column = {}) {
  return {key, member, Omit::WhenEmpty, column};
}

// The description of a record: a tuple of Fields, in the order its JSON and
// its columns are written. Specialised beside each record type.
template <class T>
inline constexpr std::nullptr_t kFields = nullptr;

template <class T>
concept Described = !std::is_same_v<std::remove_cvref_t<decltype(kFields<T>)>, std::nullptr_t>;

// Calls `f(field)` for every field of T, in order.
template <Described T, class Fn>
constexpr void ForEachField(Fn&& f) {
  std::apply([&](const auto&... field) { (f(field), ...); }, kFields<T>);
}

template <Described T>
constexpr std::size_t FieldCount() {
  return std::tuple_size_v<std::remove_cvref_t<decltype(kFields<T>)>>;
}

template <class T>
struct IsOptionalT : std::false_type {};
template <class T>
struct IsOptionalT<std::optional<T>> : std::true_type {};
template <class T>
inline constexpr bool kIsOptional = IsOptionalT<std::remove_cvref_t<T>>::value;

template <class T>
struct IsVectorT : std::false_type {};
template <class T, class A>
struct IsVectorT<std::vector<T, A>> : std::true_type {};
template <class T>
inline constexpr bool kIsVector = IsVectorT<std::remove_cvref_t<T>>::value;

// Whether a value counts as empty for Omit::WhenEmpty.
template <class M>
constexpr bool IsEmptyValue(const M& v) {
  if constexpr (kIsOptional<M>) {
    return !v.has_value();
  } else if constexpr (std::is_arithmetic_v<M>) {
    return v == M{};
  } else if constexpr (requires { v.empty(); }) {
    return v.empty();
  } else {
    return false;  // a time or a record is never empty
  }
}

// Whether a field's key is written for this value.
template <class Fld, class M>
constexpr bool IsWritten(const Fld& field, const M& v) {
  return field.omit == Omit::Never || !IsEmptyValue(v);
}

// The stored columns of T, in order, joined by ", ", each after `prefix`
// (a table alias such as "p.", or ""); fields without a column are skipped.
template <Described T>
std::string ColumnList(std::string_view prefix = {}) {
  std::string out;
  ForEachField<T>([&](const auto& field) {
    if (field.column.empty()) return;
    if (!out.empty()) out += ", ";
    out += prefix;
    out += field.column;
  });
  return out;
}

// How many of T's fields are stored.
template <Described T>
constexpr int ColumnCount() {
  int n = 0;
  ForEachField<T>([&](const auto& field) { n += field.column.empty() ? 0 : 1; });
  return n;
}

}  // namespace base
