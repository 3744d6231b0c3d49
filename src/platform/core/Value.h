#pragma once
// A small dynamic value: the argument or result of an operation called by name (delayed calls,
// events wired in scene data, the automation driver).
#include <string>
#include <variant>

namespace zv {

class Value {
  public:
    Value() = default;
    Value(bool b) : v_(b) {}
    Value(int i) : v_(i) {}
    Value(float f) : v_(static_cast<double>(f)) {}
    Value(double d) : v_(d) {}
    Value(const char* s) : v_(std::string(s)) {}
    Value(std::string s) : v_(std::move(s)) {}

    bool IsNone() const { return std::holds_alternative<std::monostate>(v_); }
    bool IsBool() const { return std::holds_alternative<bool>(v_); }
    bool IsInt() const { return std::holds_alternative<int>(v_); }
    bool IsNumber() const { return IsInt() || std::holds_alternative<double>(v_); }
    bool IsString() const { return std::holds_alternative<std::string>(v_); }

    // Conversions used when an operation's parameter type is known. Strings convert as the
    // automation driver writes them ("true", "3", "0.5").
    bool AsBool() const;
    int AsInt() const;
    double AsDouble() const;
    std::string AsString() const;

    bool operator==(const Value& o) const { return v_ == o.v_; }

  private:
    std::variant<std::monostate, bool, int, double, std::string> v_;
};

}  // namespace zv
