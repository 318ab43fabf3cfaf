#include "tests/langkit/json_reader.h"

#include <cwchar>

namespace kittest {

namespace {

class Parser {
 public:
  explicit Parser(const std::wstring& text) : t_(text) {}

  bool Document(JsonValue& value) {
    Space();
    if (!Value(value, 0)) return false;
    Space();
    return at_ == t_.size();
  }

 private:
  void Space() {
    while (at_ < t_.size() && (t_[at_] == L' ' || t_[at_] == L'\t' || t_[at_] == L'\r' || t_[at_] == L'\n')) ++at_;
  }
  bool Literal(const wchar_t* word) {
    const size_t n = std::wcslen(word);
    if (t_.compare(at_, n, word) != 0) return false;
    at_ += n;
    return true;
  }
  bool Value(JsonValue& v, int depth) {
    if (depth > 64 || at_ >= t_.size()) return false;
    switch (t_[at_]) {
      case L'{': return Object(v, depth);
      case L'[': return Array(v, depth);
      case L'"': v.type = JsonValue::Type::String; return String(v.text);
      case L't': v.type = JsonValue::Type::Bool; v.boolean = true; return Literal(L"true");
      case L'f': v.type = JsonValue::Type::Bool; return Literal(L"false");
      case L'n': return Literal(L"null");
      default: return Number(v);
    }
  }
  bool Number(JsonValue& v) {
    const size_t start = at_;
    if (at_ < t_.size() && t_[at_] == L'-') ++at_;
    const size_t digits = at_;
    while (at_ < t_.size() && t_[at_] >= L'0' && t_[at_] <= L'9') ++at_;
    if (at_ == digits || (t_[digits] == L'0' && at_ - digits > 1)) return false;
    if (at_ < t_.size() && t_[at_] == L'.') {
      const size_t fraction = ++at_;
      while (at_ < t_.size() && t_[at_] >= L'0' && t_[at_] <= L'9') ++at_;
      if (at_ == fraction) return false;
    }
    v.type = JsonValue::Type::Number;
    v.number = std::wcstod(t_.substr(start, at_ - start).c_str(), nullptr);
    return true;
  }
  bool String(std::wstring& out) {
    ++at_;
    while (at_ < t_.size()) {
      const wchar_t c = t_[at_++];
      if (c == L'"') return true;
      if (c < 0x20) return false;
      if (c != L'\\') {
        out += c;
        continue;
      }
      if (at_ >= t_.size()) return false;
      const wchar_t e = t_[at_++];
      switch (e) {
        case L'"': case L'\\': case L'/': out += e; break;
        case L'b': out += L'\b'; break;
        case L'f': out += L'\f'; break;
        case L'n': out += L'\n'; break;
        case L'r': out += L'\r'; break;
        case L't': out += L'\t'; break;
        case L'u': {
          if (at_ + 4 > t_.size()) return false;
          unsigned unit = 0;
          for (int i = 0; i < 4; ++i) {
            const wchar_t h = t_[at_++];
            unit <<= 4;
            if (h >= L'0' && h <= L'9') unit |= static_cast<unsigned>(h - L'0');
            else if (h >= L'a' && h <= L'f') unit |= static_cast<unsigned>(h - L'a' + 10);
            else if (h >= L'A' && h <= L'F') unit |= static_cast<unsigned>(h - L'A' + 10);
            else return false;
          }
          out += static_cast<wchar_t>(unit);
          break;
        }
        default: return false;
      }
    }
    return false;
  }
  bool Array(JsonValue& v, int depth) {
    v.type = JsonValue::Type::Array;
    ++at_;
    Space();
    if (at_ < t_.size() && t_[at_] == L']') return ++at_, true;
    for (;;) {
      JsonValue item;
      Space();
      if (!Value(item, depth + 1)) return false;
      v.items.push_back(item);
      Space();
      if (at_ >= t_.size()) return false;
      if (t_[at_] == L']') return ++at_, true;
      if (t_[at_++] != L',') return false;
    }
  }
  bool Object(JsonValue& v, int depth) {
    v.type = JsonValue::Type::Object;
    ++at_;
    Space();
    if (at_ < t_.size() && t_[at_] == L'}') return ++at_, true;
    for (;;) {
      Space();
      std::wstring name;
      if (at_ >= t_.size() || t_[at_] != L'"' || !String(name)) return false;
      Space();
      if (at_ >= t_.size() || t_[at_++] != L':') return false;
      Space();
      JsonValue field;
      if (!Value(field, depth + 1) || v.fields.count(name)) return false;
      v.fields[name] = field;
      Space();
      if (at_ >= t_.size()) return false;
      if (t_[at_] == L'}') return ++at_, true;
      if (t_[at_++] != L',') return false;
    }
  }

  const std::wstring& t_;
  size_t at_ = 0;
};

}  // namespace

const JsonValue& JsonValue::operator[](const std::wstring& name) const {
  static const JsonValue none;
  const auto found = fields.find(name);
  return found == fields.end() ? none : found->second;
}

bool ParseJson(const std::wstring& document, JsonValue& value) {
  value = JsonValue();
  return Parser(document).Document(value);
}

}  // namespace kittest
