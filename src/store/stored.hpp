// The SQL side of a described record (store/records.hpp): its SELECT list
// and the reading of a row into the record, its INSERT column list and the
// binding of the record's values, all in the order of its description.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <type_traits>

#include "base/fields.hpp"
#include "store/sqlite.hpp"

namespace db {

// Whether a field takes a place in a SELECT: it has a column or a Select.
template <class Fld>
constexpr bool IsSelected(const Fld& field) {
  return !field.column.empty() || !field.select.empty();
}

// Whether a field is written by an INSERT of the record: it has a column.
template <class Fld>
constexpr bool IsInserted(const Fld& field) {
  return !field.column.empty();
}

// The SELECT list of T: each field's Select, else `prefix` (a table alias
// such as "e.", or "") and its column.
template <base::Described T>
std::string SelectList(std::string_view prefix = {}) {
  std::string out;
  base::ForEachField<T>([&](const auto& field) {
    if (!IsSelected(field)) return;
    if (!out.empty()) out += ", ";
    if (field.select.empty()) {
      out += prefix;
      out += field.column;
    } else {
      out += field.select;
    }
  });
  return out;
}

// How many columns SelectList<T> gives: the first column after them is
// number SelectCount<T>() (from 0).
template <base::Described T>
constexpr int SelectCount() {
  int n = 0;
  base::ForEachField<T>([&](const auto& field) { n += IsSelected(field) ? 1 : 0; });
  return n;
}

// "INSERT <verb> INTO table (extra, columns of T...)": `extra` names the
// columns bound before the record's own (the card number, the import), which
// belong to the row but not to the record the page reads.
template <base::Described T>
std::string InsertHead(std::string_view verb, std::string_view table, std::string_view extra) {
  std::string out = "INSERT ";
  if (!verb.empty()) {
    out += verb;
    out += ' ';
  }
  out += "INTO ";
  out += table;
  out += " (";
  out += extra;
  base::ForEachField<T>([&](const auto& field) {
    if (!IsInserted(field)) return;
    if (out.back() != '(') out += ", ";
    out += field.column;
  });
  out += ')';
  return out;
}

// How many values an INSERT of T binds, the extras left aside.
template <base::Described T>
constexpr int InsertCount() {
  int n = 0;
  base::ForEachField<T>([&](const auto& field) { n += IsInserted(field) ? 1 : 0; });
  return n;
}

// Binds the stored fields of `r` to ?(at+1)... in description order; returns
// the next free offset. Texts are bound in place: `r` must outlive the
// statement's execution.
template <base::Described T>
int BindRecord(sqlite::Statement& stmt, int at, const T& r) {
  base::ForEachField<T>([&](const auto& field) {
    if (!IsInserted(field)) return;
    const auto& v = field.of(r);
    ++at;
    using M = std::remove_cvref_t<decltype(v)>;
    if (field.Has(base::FieldFlag::NullWhenEmpty) && base::IsEmptyValue(v)) {
      stmt.BindNull(at);
    } else if constexpr (std::is_same_v<M, std::string>) {
      stmt.Bind(at, sqlite::Lasting{v});
    } else if constexpr (std::is_same_v<M, bool>) {
      stmt.Bind(at, static_cast<std::int64_t>(v));
    } else {
      stmt.Bind(at, v);
    }
  });
  return at;
}

// One selected column into a member: NULL reads as the member's empty value.
inline void ReadColumn(const sqlite::Statement& q, int col, std::string& v) { v = q.ColumnText(col); }
inline void ReadColumn(const sqlite::Statement& q, int col, double& v) { v = q.ColumnDouble(col); }
inline void ReadColumn(const sqlite::Statement& q, int col, std::optional<double>& v) { v = q.ColumnOptDouble(col); }
inline void ReadColumn(const sqlite::Statement& q, int col, std::int64_t& v) { v = q.ColumnInt64(col); }
inline void ReadColumn(const sqlite::Statement& q, int col, bool& v) { v = q.ColumnInt64(col) != 0; }

// Reads the columns of SelectList<T> from column `first` on into `r`. A
// field whose value is not a single column (a list packed in a text) is left
// to the caller.
template <base::Described T>
void ReadRecord(const sqlite::Statement& q, T& r, int first = 0) {
  int col = first;
  base::ForEachField<T>([&](const auto& field) {
    if (!IsSelected(field)) return;
    auto& v = field.of(r);
    if constexpr (requires { ReadColumn(q, col, v); }) ReadColumn(q, col, v);
    ++col;
  });
}

// The index of the column a member is read from in SelectList<T>, -1 when
// it is not selected.
template <base::Described T, class M, class S>
int SelectedColumnOf(M S::*member) {
  int col = 0, found = -1;
  base::ForEachField<T>([&](const auto& field) {
    if (!IsSelected(field)) return;
    if constexpr (std::is_same_v<decltype(field.member), M S::*>) {
      if (field.member == member) found = col;
    }
    ++col;
  });
  return found;
}

}  // namespace db

namespace db {

// The place (from 0) of a member's value among the values an INSERT of T
// binds, -1 when it is not stored.
template <base::Described T, class M, class S>
int InsertedColumnOf(M S::*member) {
  int col = 0, found = -1;
  base::ForEachField<T>([&](const auto& field) {
    if (!IsInserted(field)) return;
    if constexpr (std::is_same_v<decltype(field.member), M S::*>) {
      if (field.member == member) found = col;
    }
    ++col;
  });
  return found;
}

}  // namespace db
