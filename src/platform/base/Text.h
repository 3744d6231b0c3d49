#pragma once
// Small text helpers shared by every module.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <glm/vec2.hpp>
#include <glm/vec3.hpp>
#include <glm/vec4.hpp>

namespace zv {

std::string ToLower(std::string_view s);
std::string ToUpper(std::string_view s);
bool EqualsIgnoreCase(std::string_view a, std::string_view b);
bool StartsWith(std::string_view s, std::string_view prefix);
bool EndsWith(std::string_view s, std::string_view suffix);
std::vector<std::string> Split(std::string_view s, char sep);
std::string Trim(std::string_view s);

// One text form for numbers and vectors in logs: one decimal, "(-90.0, 180.0, 0.0)".
std::string FormatFloat(double v, int decimals = 1);
std::string ToString(const glm::vec2& v);
std::string ToString(const glm::vec3& v);
std::string ToString(const glm::vec4& v);
// "True" / "False", as the app's log lines print flags.
const char* BoolText(bool b);

// UTF-8 <-> code points. Invalid bytes decode as U+FFFD.
std::u32string DecodeUtf8(std::string_view s);
std::string EncodeUtf8(std::u32string_view s);
void AppendUtf8(std::string& out, char32_t cp);

}  // namespace zv
