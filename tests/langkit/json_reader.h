#pragma once
// A strict reader of JSON documents (RFC 8259), enough to take kvxlang check --json apart the
// way a translator's CI would: a document that is not valid JSON is no document.
#include <map>
#include <string>
#include <vector>

namespace kittest {

struct JsonValue {
  enum class Type { Null, Bool, Number, String, Array, Object } type = Type::Null;
  bool boolean = false;
  double number = 0;
  std::wstring text;
  std::vector<JsonValue> items;
  std::map<std::wstring, JsonValue> fields;

  const JsonValue& operator[](const std::wstring& name) const;  // a Null value when absent
  int Int() const { return static_cast<int>(number); }
};

// False for anything that is not exactly one JSON value (with white space around it).
bool ParseJson(const std::wstring& document, JsonValue& value);

}  // namespace kittest
