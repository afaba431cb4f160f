/*
 * Writes the SQL for the name list and for the lookups of one name, and turns the values read back
 * into a status, a text or an ID. The lookups put the ID into the SQL as the decimal digits of a
 * 32-bit integer, so they need no quoting. A value that cannot be used becomes 0 or an empty text;
 * LeerId() also reports it through its flag.
 */
#include "Consultas.h"

#include <charconv>
#include <cmath>
#include <limits>

namespace Consultas {

namespace {
std::string idText(std::int32_t id)
{
    return std::to_string(id);
}

// Rounds half to even and checks the 16-bit range; NaN and infinities fail.
std::int16_t statusFromReal(double v)
{
    // NaN would pass both range comparisons below, as each is false for it, and reach the cast.
    if (!std::isfinite(v))
        return 0;
    const double r = std::nearbyint(v); // the default mode rounds halves to even
    // Checked after rounding: 32767.4 gives 32767, but 32767.5 rounds to 32768 and gives 0.
    if (r < std::numeric_limits<std::int16_t>::min()
        || r > std::numeric_limits<std::int16_t>::max())
        return 0;
    return static_cast<std::int16_t>(r);
}

bool isBlank(char c)
{
    return c == ' ' || c == '\t';
}
} // namespace

std::string Nombres()
{
    return std::string("SELECT Taxa.ID, Taxa.Taxa ") + "From Taxa " + "ORDER BY Taxa.Taxa;";
}

// Must stay in step with Nombres(): leer() takes column 0 as the ID and column 1 as the name from
// either one.
orv::StoredWalk NombresComoGuardados()
{
    return orv::StoredWalk{"Taxa", {"ID", "Taxa"}, "Taxa"};
}

std::string Estatus(std::int32_t id)
{
    return "SELECT Taxa.Estatus FROM Taxa WHERE Taxa.ID = " + idText(id);
}

std::string Sinonimos(std::int32_t id)
{
    // Taxa is joined twice: once for the ID asked about, once as Taxa_1 for the related names.
    // Validos() swaps the two Relación columns to go the other way.
    return std::string("SELECT Taxa_1.Taxa AS [Sinónimo(s)] ")
        + "FROM (Taxa INNER JOIN Relación ON Taxa.[ID] = Relación.[IDválido]) INNER JOIN Taxa AS "
          "Taxa_1 ON Relación.[IDsinónimo] = Taxa_1.ID "
        + "Where (((Taxa.ID) = " + idText(id) + ")) " + "ORDER BY Taxa_1.Taxa;";
}

std::string Validos(std::int32_t id)
{
    return std::string("SELECT Taxa_1.Taxa AS [Aceptado/Válido] ")
        + "FROM (Taxa INNER JOIN Relación ON Taxa.[ID] = Relación.[IDsinónimo]) INNER JOIN Taxa AS "
          "Taxa_1 ON Relación.[IDválido] = Taxa_1.ID "
        + "Where (((Taxa.ID) = " + idText(id) + ")) " + "ORDER BY Taxa_1.Taxa;";
}

std::string Familia(std::int32_t id)
{
    return "SELECT Taxa.Familia FROM Taxa WHERE Taxa.ID = " + idText(id);
}

std::vector<std::pair<std::string, std::string>> ColumnasBuscadas()
{
    // The columns that the lookups above compare or join on.
    return {{"Taxa", "ID"}, {"Relación", "IDválido"}, {"Relación", "IDsinónimo"}};
}

std::int16_t LeerEstatus(const orv::Value &value)
{
    switch (value.type()) {
    case orv::Value::Type::Null:
        return 0;
    case orv::Value::Type::Integer: {
        const std::int64_t v = value.integer();
        if (v < std::numeric_limits<std::int16_t>::min()
            || v > std::numeric_limits<std::int16_t>::max())
            return 0;
        return static_cast<std::int16_t>(v);
    }
    case orv::Value::Type::Real:
        return statusFromReal(value.real());
    case orv::Value::Type::Text: {
        const std::string &s = value.text();
        std::size_t b = 0, e = s.size();
        while (b < e && isBlank(s[b]))
            ++b;
        while (e > b && isBlank(s[e - 1]))
            --e;
        // from_chars accepts no leading plus sign, so it is dropped here.
        if (b < e && s[b] == '+')
            ++b;
        double v = 0;
        const auto [end, ec]
            = std::from_chars(s.data() + b, s.data() + e, v, std::chars_format::fixed);
        // The whole text must be a plain number: "1e2" and "3,5" stop early and give 0, while "
        // +2.5 " gives 2.
        if (b == e || ec != std::errc() || end != s.data() + e)
            return 0;
        return statusFromReal(v);
    }
    }
    return 0;
}

QString LeerTexto(const orv::Value &value)
{
    switch (value.type()) {
    case orv::Value::Type::Null:
        return {};
    case orv::Value::Type::Integer:
        return QString::number(value.integer());
    case orv::Value::Type::Real:
        // Fifteen significant digits hide binary residue: the sum of 0.1 and 0.2 is written 0.3.
        return QString::number(value.real(), 'g', 15);
    case orv::Value::Type::Text:
        return QString::fromUtf8(value.text().data(), static_cast<qsizetype>(value.text().size()));
    }
    return {};
}

std::int32_t LeerId(const orv::Value &value, bool *ok)
{
    *ok = false;
    // A Real is refused even when whole; the flag tells a genuine ID 0 from a refusal.
    if (value.type() != orv::Value::Type::Integer)
        return 0;
    const std::int64_t v = value.integer();
    if (v < std::numeric_limits<std::int32_t>::min()
        || v > std::numeric_limits<std::int32_t>::max())
        return 0;
    *ok = true;
    return static_cast<std::int32_t>(v);
}

} // namespace Consultas
