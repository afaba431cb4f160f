// The error that the database services raise: a number that tells the cause
// (the numbers are those that callers of the Jet provider test for) and a
// description for developers. The description never holds a password.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

namespace orv {

namespace hr {
// The file cannot be found, read or opened (missing, locked, not a database).
inline constexpr std::int32_t kUnspecifiedError = -2147467259; // 0x80004005
// The database password given does not match the one in the file.
inline constexpr std::int32_t kAuthenticationFailed = -2147217843; // 0x80040E4D
// A query names a table that the database does not have.
inline constexpr std::int32_t kNoSuchTable = -2147217865; // 0x80040E37
// The query text is not valid or names an unknown column.
inline constexpr std::int32_t kSyntaxError = -2147217900; // 0x80040E14
// The provider named in the connection string is not available.
inline constexpr std::int32_t kProviderNotFound = -2146824582; // 0x800A0E7A
// An operation was asked of an object in the wrong state (closed, at EOF).
inline constexpr std::int32_t kWrongState = -2146824584; // 0x800A0E78
// A field was asked for by a position or name that the result lacks.
inline constexpr std::int32_t kItemNotFound = -2146825023; // 0x800A0CC1
} // namespace hr

class ComError : public std::runtime_error {
public:
    ComError(std::int32_t number, const std::string &description)
        : std::runtime_error(description)
        , number_(number)
    {
    }

    std::int32_t number() const { return number_; }

private:
    std::int32_t number_;
};

} // namespace orv
