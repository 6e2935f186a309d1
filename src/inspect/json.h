// The JSON writer of every --json output: objects, arrays, strings, integers
// and booleans, with the commas placed by the writer, and the one rule for its
// strings (AppendJsonString), so that the output is always valid UTF-8.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "common/characters.h"

namespace zodader {

// `s` as a JSON string literal, quotes included, appended to `out`: the one
// rule of every --json output. The quote and the backslash are escaped, the
// line feed and the tab as \n and \t, the other control characters and DEL as
// \u00XX. As text (`utf8`), well-formed UTF-8 stays as it is and every byte
// that is not part of it (a file name need not be UTF-8) becomes U+FFFD; as
// bytes, every byte above 0x7F becomes \u00XX.
inline void AppendJsonString(std::string& out, std::string_view s, bool utf8 = true) {
  out += '"';
  for (size_t i = 0; i < s.size(); ++i) {
    const char ch = s[i];
    const auto c = static_cast<unsigned char>(ch);
    if (c >= 0x80 && utf8) {
      const size_t n = Utf8SequenceLength(s, i);
      if (n == 0) {
        out += "\\ufffd";
      } else {
        out.append(s.substr(i, n));
        i += n - 1;
      }
    } else if (c == '"' || c == '\\') {
      out += '\\';
      out += ch;
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\t') {
      out += "\\t";
    } else if (c < 0x20 || c >= 0x7F) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\u%04x", c);
      out += buf;
    } else {
      out += ch;
    }
  }
  out += '"';
}

// `text` as a JSON string literal (as text).
inline std::string JsonString(std::string_view text) {
  std::string out;
  AppendJsonString(out, text);
  return out;
}

// Is every byte of `text` above 0x7F part of a well-formed UTF-8 sequence?
inline bool IsWellFormedUtf8(std::string_view text) {
  for (size_t i = 0; i < text.size(); ++i) {
    if (static_cast<unsigned char>(text[i]) < 0x80) continue;
    const size_t n = Utf8SequenceLength(text, i);
    if (n == 0) return false;
    i += n - 1;
  }
  return true;
}

// A file name need not be UTF-8, and as text it would name no real file: a
// path goes in as `"KEY": text`, and when it is not well-formed UTF-8 also as
// `"KEY_bytes": bytes` (every byte above 0x7F as \u00XX), its exact bytes.
// Appends `, ` after each member, for a caller that builds the object itself.
inline void AppendJsonPathMembers(std::string& out, std::string_view key, std::string_view path) {
  AppendJsonString(out, key);
  out += ": ";
  AppendJsonString(out, path);
  out += ", ";
  if (IsWellFormedUtf8(path)) return;
  AppendJsonString(out, std::string(key) + "_bytes");
  out += ": ";
  AppendJsonString(out, path, false);
  out += ", ";
}

class JsonWriter {
 public:
  // With `keep_utf8` false the strings are bytes, not text: every byte above
  // 0x7F is escaped, so that Shift-JIS bytes come out byte for byte as
  // \u0080 .. \u00FF.
  explicit JsonWriter(bool keep_utf8 = true) : keep_utf8_(keep_utf8) {}
  JsonWriter& BeginObject() { return Open('{'); }
  JsonWriter& EndObject() { return Close('}'); }
  JsonWriter& BeginArray() { return Open('['); }
  JsonWriter& EndArray() { return Close(']'); }
  JsonWriter& Key(std::string_view key) {
    Separate();
    Quote(key);
    out_ += ':';
    after_key_ = true;
    return *this;
  }
  JsonWriter& String(std::string_view s) {
    Separate();
    Quote(s);
    return *this;
  }
  JsonWriter& Number(int64_t v) {
    Separate();
    out_ += std::to_string(v);
    return *this;
  }
  JsonWriter& Bool(bool v) {
    Separate();
    out_ += v ? "true" : "false";
    return *this;
  }
  JsonWriter& Null() {
    Separate();
    out_ += "null";
    return *this;
  }
  template <typename T>
  JsonWriter& Field(std::string_view key, const T& value) {
    Key(key);
    if constexpr (std::is_same_v<T, bool>) {
      return Bool(value);
    } else if constexpr (std::is_integral_v<T>) {
      return Number(static_cast<int64_t>(value));
    } else {
      return String(value);
    }
  }
  // A path as AppendJsonPathMembers gives it: KEY, and KEY_bytes when needed.
  JsonWriter& PathField(std::string_view key, std::string_view path) {
    Field(key, path);
    if (IsWellFormedUtf8(path)) return *this;
    Key(std::string(key) + "_bytes");
    Separate();
    AppendJsonString(out_, path, false);
    return *this;
  }
  const std::string& str() const { return out_; }

 private:
  JsonWriter& Open(char c) {
    Separate();
    out_ += c;
    first_.push_back(true);
    return *this;
  }
  JsonWriter& Close(char c) {
    out_ += c;
    if (!first_.empty()) first_.pop_back();
    return *this;
  }
  void Separate() {
    if (after_key_) {
      after_key_ = false;
      return;
    }
    if (!first_.empty()) {
      if (!first_.back()) out_ += ',';
      first_.back() = false;
    }
  }
  void Quote(std::string_view s) { AppendJsonString(out_, s, keep_utf8_); }

 private:
  std::string out_;
  std::vector<bool> first_;
  bool after_key_ = false;
  bool keep_utf8_ = true;
};

}  // namespace zodader
