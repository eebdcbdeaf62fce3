// Just enough JSON to answer one command per line.
#pragma once

#include <windows.h>

#include <string>

namespace uidriver {

class JsonObject {
 public:
  JsonObject& Add(const char* key, const std::wstring& value);
  JsonObject& Add(const char* key, long long value);
  JsonObject& AddBool(const char* key, bool value);
  JsonObject& AddRaw(const char* key, const std::string& json);
  JsonObject& AddRect(const char* key, const RECT& rect);
  std::string Text() const { return "{" + body_ + "}"; }

 private:
  void Key(const char* key);
  std::string body_;
};

std::string JsonString(const std::wstring& text);
std::string Utf8(const std::wstring& text);
std::wstring Wide(const std::string& utf8);

}  // namespace uidriver
