/*
 * Converts lists of activity changes to and from the JSON text in the store. The writer packs a
 * change into one 16-bit number, and falls back to the object form for the whole list when a
 * single change does not fit. The reader takes either form, element by element, so a list may mix
 * them. It walks the text once with a cursor that its small parsing methods share and advance, and
 * the first error ends the parse. The bit layout is written out in both directions, so writer and
 * reader must change together.
 */
#include "store/activity_json.hpp"

#include <fmt/format.h>

#include <charconv>
#include <cstdint>

#include "base/strings.hpp"

namespace db {

namespace {

// A reader for the one shape the store keeps, written out because the days
// of a driver's years are read on every visit of the driver's pages and a
// general JSON document per day costs more than the rest of the query.
// It accepts any JSON text and fails on what is not a list of changes.
class Reader {
 public:
  // Keeps a view and copies nothing, so the text must outlive the reader.
  explicit Reader(std::string_view text) : s_(text) {}

  // The first character of an element picks its form: a digit means packed, `null` leaves a
  // default change, and anything else must be an object. A bare `null` in place of the list reads
  // as an empty list. A trailing comma fails, because the `]` after it is then taken for the start
  // of an object.
  base::Result<std::vector<ActivityChange>> List() {
    std::vector<ActivityChange> out;
    space();
    if (literal("null")) return finish(std::move(out));
    if (!consume('[')) return fail("a list of activity changes");
    space();
    if (consume(']')) return finish(std::move(out));
    for (;;) {
      space();
      ActivityChange c;
      if (pos_ < s_.size() && s_[pos_] >= '0' && s_[pos_] <= '9') {
        if (auto ok = packed(c); !ok) return ok.error();
      } else if (!literal("null")) {
        if (auto ok = change(c); !ok) return ok.error();
      }
      out.push_back(c);
      space();
      if (consume(']')) break;
      if (!consume(',')) return fail("',' or ']' after an activity change");
    }
    return finish(std::move(out));
  }

 private:
  // Trailing text is an error, so `[] x` fails although the list itself is complete.
  base::Result<std::vector<ActivityChange>> finish(std::vector<ActivityChange> out) {
    space();
    if (pos_ != s_.size()) return fail("the end of the text");
    return out;
  }

  // A change packed into one number of at most 16 bits.
  base::Result<void> packed(ActivityChange& c) {
    const std::size_t start = pos_;
    std::uint32_t v = 0;
    auto [end, ec] = std::from_chars(s_.data() + pos_, s_.data() + s_.size(), v);
    pos_ = static_cast<std::size_t>(end - s_.data());
    const bool fraction = pos_ < s_.size() && (s_[pos_] == '.' || s_[pos_] == 'e' || s_[pos_] == 'E');
    // A number above 65535 has bits outside the layout and is refused. A leading zero is not JSON:
    // `0` passes, `07` fails.
    if (ec != std::errc() || fraction || v > 0xFFFF || (s_[start] == '0' && pos_ - start > 1)) {
      return base::Error(fmt::format("json: not a packed activity change (offset {})", start));
    }
    // From the top: driver, team, card present, two bits of work type, eleven bits of minutes.
    // 45536 is 32768 + 8192 + 2 * 2048 + 480: driver, card present, work type 2, 480 minutes.
    c.Driver = (v & 0x8000) != 0;
    c.Team = (v & 0x4000) != 0;
    c.CardPresent = (v & 0x2000) != 0;
    c.WorkType = (v >> 11) & 0x3;
    c.Minutes = v & 0x7FF;
    return {};
  }

  // Keys may come in any order; a missing key leaves its field as it was, and a repeated key
  // overwrites the earlier value unless it is `null`.
  base::Result<void> change(ActivityChange& c) {
    if (!consume('{')) return fail("an activity change object");
    space();
    if (consume('}')) return {};
    for (;;) {
      space();
      std::string key;
      if (auto ok = string(key); !ok) return ok;
      space();
      if (!consume(':')) return fail("':' after a key");
      space();
      base::Result<void> ok;
      if (key == "driver") {
        ok = boolean(c.Driver, key);
      } else if (key == "team") {
        ok = boolean(c.Team, key);
      } else if (key == "card_present") {
        ok = boolean(c.CardPresent, key);
      } else if (key == "work_type") {
        ok = integer(c.WorkType, key);
      } else if (key == "minutes") {
        ok = integer(c.Minutes, key);
      } else {
        // Unknown keys are skipped, but their values must still be well formed.
        ok = skipValue(0);
      }
      if (!ok) return ok;
      space();
      if (consume('}')) return {};
      if (!consume(',')) return fail("',' or '}' in an activity change");
    }
  }

  // `null` leaves the field untouched.
  base::Result<void> boolean(bool& out, const std::string& key) {
    if (literal("true")) {
      out = true;
    } else if (literal("false")) {
      out = false;
    } else if (!literal("null")) {
      return base::Error(fmt::format("json: {} is not a boolean (offset {})", key, pos_));
    }
    return {};
  }

  // Unlike the packed form, this takes any value of 64 bits, negative ones included. `480.0` and
  // `48e1` are refused even though they are whole numbers.
  base::Result<void> integer(std::int64_t& out, const std::string& key) {
    if (literal("null")) return {};
    const std::size_t start = pos_;
    if (pos_ < s_.size() && s_[pos_] == '-') ++pos_;
    while (pos_ < s_.size() && s_[pos_] >= '0' && s_[pos_] <= '9') ++pos_;
    const bool fraction = pos_ < s_.size() && (s_[pos_] == '.' || s_[pos_] == 'e' || s_[pos_] == 'E');
    auto [end, ec] = std::from_chars(s_.data() + start, s_.data() + pos_, out);
    if (fraction || ec != std::errc() || end != s_.data() + pos_ || pos_ == start) {
      return base::Error(fmt::format("json: {} is not an integer (offset {})", key, start));
    }
    return {};
  }

  // A string, its escapes decoded.
  base::Result<void> string(std::string& out) {
    if (!consume('"')) return fail("a string");
    while (pos_ < s_.size()) {
      char ch = s_[pos_++];
      if (ch == '"') return {};
      // The cast matters where char is signed: UTF-8 bytes from 0x80 up would compare as negative
      // and be taken for control characters.
      if (static_cast<unsigned char>(ch) < 0x20) return fail("no control character in a string");
      if (ch != '\\') {
        out += ch;
        continue;
      }
      if (pos_ >= s_.size()) break;
      char e = s_[pos_++];
      switch (e) {
        case '"': case '\\': case '/': out += e; break;
        case 'b': out += '\b'; break;
        case 'f': out += '\f'; break;
        case 'n': out += '\n'; break;
        case 'r': out += '\r'; break;
        case 't': out += '\t'; break;
        case 'u': {
          std::uint32_t cp = 0;
          if (!hex4(cp)) return fail("four hexadecimal digits");
          // A surrogate pair makes one code point; a lone half reads as U+FFFD.
          if (cp >= 0xD800 && cp < 0xDC00 && s_.substr(pos_, 2) == "\\u") {
            std::size_t back = pos_;
            pos_ += 2;
            std::uint32_t low = 0;
            if (hex4(low) && low >= 0xDC00 && low < 0xE000) {
              // Each half carries ten bits: D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600.
              cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
            } else {
              pos_ = back;
            }
          }
          if (cp >= 0xD800 && cp < 0xE000) cp = 0xFFFD;
          appendUtf8(out, cp);
          break;
        }
        default:
          return fail("a valid escape");
      }
    }
    return fail("the end of a string");
  }

  // Moves the cursor only on success. The check of the end pointer catches fewer than four digits,
  // as in `12g4`.
  bool hex4(std::uint32_t& cp) {
    if (pos_ + 4 > s_.size()) return false;
    auto [end, ec] = std::from_chars(s_.data() + pos_, s_.data() + pos_ + 4, cp, 16);
    if (ec != std::errc() || end != s_.data() + pos_ + 4) return false;
    pos_ += 4;
    return true;
  }

  // U+20AC, for example, becomes E2 82 AC. The caller has already replaced surrogates, and a pair
  // reaches at most 0x10FFFF, so four bytes are enough.
  static void appendUtf8(std::string& out, std::uint32_t cp) {
    if (cp < 0x80) {
      out += static_cast<char>(cp);
    } else if (cp < 0x800) {
      out += static_cast<char>(0xC0 | (cp >> 6));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
      out += static_cast<char>(0xE0 | (cp >> 12));
      out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (cp >> 18));
      out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    }
  }

  // Any JSON value, read and dropped.
  base::Result<void> skipValue(int depth) {
    // Bounds the recursion, so hostile nesting cannot exhaust the stack; the outermost value has
    // depth 0.
    if (depth > 64) return fail("less deeply nested values");
    space();
    if (pos_ >= s_.size()) return fail("a value");
    char ch = s_[pos_];
    if (ch == '"') {
      std::string ignored;
      return string(ignored);
    }
    if (literal("true") || literal("false") || literal("null")) return {};
    if (ch == '[' || ch == '{') {
      // Arrays and objects share one loop; objects just read a key and a colon before each value.
      const char close = ch == '[' ? ']' : '}';
      ++pos_;
      space();
      if (consume(close)) return {};
      for (;;) {
        space();
        if (close == '}') {
          std::string ignored;
          if (auto ok = string(ignored); !ok) return ok;
          space();
          if (!consume(':')) return fail("':' after a key");
        }
        if (auto ok = skipValue(depth + 1); !ok) return ok;
        space();
        if (consume(close)) return {};
        if (!consume(',')) return fail("',' between values");
      }
    }
    // A number: -?digits(.digits)?([eE][+-]?digits)?
    const std::size_t start = pos_;
    if (s_[pos_] == '-') ++pos_;
    auto digits = [&] {
      std::size_t from = pos_;
      while (pos_ < s_.size() && s_[pos_] >= '0' && s_[pos_] <= '9') ++pos_;
      return pos_ > from;
    };
    if (!digits()) {
      // Steps back over a lone `-` so that the error names the place where the value began.
      pos_ = start;
      return fail("a value");
    }
    if (pos_ < s_.size() && s_[pos_] == '.' && (++pos_, !digits())) return fail("digits after '.'");
    if (pos_ < s_.size() && (s_[pos_] == 'e' || s_[pos_] == 'E')) {
      ++pos_;
      if (pos_ < s_.size() && (s_[pos_] == '+' || s_[pos_] == '-')) ++pos_;
      if (!digits()) return fail("digits of an exponent");
    }
    return {};
  }

  void space() {
    while (pos_ < s_.size() && (s_[pos_] == ' ' || s_[pos_] == '\t' || s_[pos_] == '\n' || s_[pos_] == '\r')) {
      ++pos_;
    }
  }
  bool consume(char ch) {
    if (pos_ < s_.size() && s_[pos_] == ch) {
      ++pos_;
      return true;
    }
    return false;
  }
  // Does not look at what follows the word: `nullx` matches here and fails when the caller expects
  // a separator or the end.
  bool literal(std::string_view word) {
    if (s_.substr(pos_, word.size()) != word) return false;
    pos_ += word.size();
    return true;
  }
  base::Error fail(std::string_view expected) const {
    if (pos_ >= s_.size()) return base::Error(fmt::format("json: unexpected end of text, expected {}", expected));
    return base::Error(fmt::format("json: unexpected {} at offset {}, expected {}",
                                   base::Quote(s_.substr(pos_, 1)), pos_, expected));
  }

  std::string_view s_;
  std::size_t pos_ = 0;
};

}  // namespace

std::string StoredActivityChanges(const std::vector<ddd::ActivityChange>& changes) {
  for (const auto& c : changes) {
    // The limits are the widths of the bit fields: 0 to 3 and 0 to 2047. Negative values must not
    // get past here, since the casts below would spill them over the flag bits.
    if (c.WorkType < 0 || c.WorkType > 3 || c.Minutes < 0 || c.Minutes > 0x7FF) return ddd::ToJSON(changes);
  }
  // At most six characters a change: five digits and a separator.
  std::string out;
  // An upper bound, as the largest value is 65535; to_chars therefore always has room and its
  // error code needs no check.
  out.resize(2 + 6 * changes.size());
  char* at = out.data();
  *at++ = '[';
  for (std::size_t i = 0; i < changes.size(); ++i) {
    const auto& c = changes[i];
    if (i > 0) *at++ = ',';
    const unsigned v = (c.Driver ? 0x8000u : 0u) | (c.Team ? 0x4000u : 0u) | (c.CardPresent ? 0x2000u : 0u) |
                       (static_cast<unsigned>(c.WorkType) << 11) | static_cast<unsigned>(c.Minutes);
    at = std::to_chars(at, out.data() + out.size(), v).ptr;
  }
  *at++ = ']';
  // Cuts the unused tail: a single 480 gives `[480]`, five of the eight bytes reserved.
  out.resize(static_cast<std::size_t>(at - out.data()));
  return out;
}

base::Result<std::vector<ActivityChange>> ParseActivityChanges(std::string_view text) {
  return Reader(text).List();
}

}  // namespace db
