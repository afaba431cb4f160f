// What the program knows of the name database: the five query texts and how
// each value read from them is converted.
//
// Tables: Taxa (ID, Taxa, Familia, Estatus) and Relación (IDsinónimo,
// IDválido), one row of Relación per link between a synonym and a correct
// name. The program only reads.
#pragma once

#include "jet/Value.h"
#include "sql/Recordset.h"

#include <QString>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace Consultas {

// Status codes of Taxa.Estatus.
inline constexpr std::int16_t kSinonimo = 1;
inline constexpr std::int16_t kNombreCorrecto = 2;

// Every name with its ID, in the engine's name order. Column 0: ID, 1: name.
std::string Nombres();
// What Nombres() reads, declared so that its rows can be taken at once
// (orv::Recordset::ReadStoredRows): Taxa's columns ID and Taxa as stored,
// every row, in the order of Taxa.
orv::StoredWalk NombresComoGuardados();
// The status of one name. One column, "Estatus".
std::string Estatus(std::int32_t id);
// The synonyms of a correct name, in name order. One column, position 0.
std::string Sinonimos(std::int32_t id);
// The correct names of a synonym, in name order. One column, position 0.
std::string Validos(std::int32_t id);
// The family of one name. One column, "Familia".
std::string Familia(std::int32_t id);

// The columns that the lookups above search by number (table, column):
// those worth an index.
std::vector<std::pair<std::string, std::string>> ColumnasBuscadas();

// A status as read: Null, a number or a numeric text (blanks around it
// allowed) becomes the nearest integer, halves to the even one; anything
// that is not a number or lies outside -32768..32767 becomes 0 (no status).
std::int16_t LeerEstatus(const orv::Value &value);

// A name or a family as text; Null becomes the empty text.
QString LeerTexto(const orv::Value &value);

// An ID as a signed 32-bit integer; Null, a non-number or a value out of
// range gives `ok` false.
std::int32_t LeerId(const orv::Value &value, bool *ok);

} // namespace Consultas
