/*
 * Converts a stored none, bool, int, double or string to the type asked for, testing the
 * alternatives in turn. None gives false, zero or an empty string, and text that doesn't parse
 * gives false or zero instead of an error.
 */
#include "platform/core/Value.h"

#include <cstdlib>

#include "platform/base/Text.h"

namespace zv {

bool Value::AsBool() const {
    if (auto* b = std::get_if<bool>(&v_)) return *b;
    if (auto* i = std::get_if<int>(&v_)) return *i != 0;
    if (auto* d = std::get_if<double>(&v_)) return *d != 0.0;
    if (auto* s = std::get_if<std::string>(&v_)) {
        // Only these four words count as true, so the string "2" is false although the int 2 is
        // true.
        const std::string l = ToLower(Trim(*s));
        return l == "true" || l == "1" || l == "yes" || l == "on";
    }
    return false;
}

int Value::AsInt() const {
    if (auto* b = std::get_if<bool>(&v_)) return *b ? 1 : 0;
    if (auto* i = std::get_if<int>(&v_)) return *i;
    // Drops the fraction: 2.9 gives 2 and -2.9 gives -2.
    if (auto* d = std::get_if<double>(&v_)) return static_cast<int>(*d);
    // Reads leading digits only, so "3.7" gives 3.
    if (auto* s = std::get_if<std::string>(&v_)) return std::atoi(s->c_str());
    return 0;
}

double Value::AsDouble() const {
    if (auto* b = std::get_if<bool>(&v_)) return *b ? 1.0 : 0.0;
    if (auto* i = std::get_if<int>(&v_)) return *i;
    if (auto* d = std::get_if<double>(&v_)) return *d;
    if (auto* s = std::get_if<std::string>(&v_)) return std::atof(s->c_str());
    return 0.0;
}

std::string Value::AsString() const {
    if (auto* b = std::get_if<bool>(&v_)) return BoolText(*b);
    if (auto* i = std::get_if<int>(&v_)) return std::to_string(*i);
    if (auto* d = std::get_if<double>(&v_)) return FormatFloat(*d, 3);
    if (auto* s = std::get_if<std::string>(&v_)) return *s;
    return {};
}

}  // namespace zv
