// A field value read from the database: Null, a whole number, a real number
// or a text (UTF-8). Values are cheap to copy for numbers; texts own their
// bytes.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

namespace orv {

class Value {
public:
    enum class Type { Null, Integer, Real, Text };

    Value() = default;
    Value(std::int64_t v)
        : v_(v)
    {
    }
    Value(double v)
        : v_(v)
    {
    }
    Value(std::string v)
        : v_(std::move(v))
    {
    }
    Value(std::string_view v)
        : v_(std::string(v))
    {
    }

    Type type() const { return static_cast<Type>(v_.index()); }
    bool isNull() const { return type() == Type::Null; }

    // The number held; only valid for the matching type.
    std::int64_t integer() const { return std::get<std::int64_t>(v_); }
    double real() const { return std::get<double>(v_); }
    const std::string &text() const { return std::get<std::string>(v_); }

private:
    std::variant<std::monostate, std::int64_t, double, std::string> v_;
};

} // namespace orv
