/*
 * Locates a column by its title near the top of a sheet. Both public searches go through buscar
 * and differ only in the test they apply to a cell's key. claveTitulo makes that key, and also the
 * key of a title asked for, so both sides are compared in the same reduced form.
 */
#include "EncabezadoLibro.h"

#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include <array>
#include <functional>

namespace verificar {

namespace {

bool esTituloDeNombres(const std::string &clave)
{
    // Entries must be spelled as claveTitulo returns them ("Nombre científico" gives
    // "nombrecientifico"); one with a capital, accent or blank would never match.
    static const std::array<std::string_view, 16> kTitulos
        = {"nombre", "nombres", "nombrecientifico", "nombrescientificos", "nombrecompleto",
            "especie", "especies", "taxon", "taxones", "scientificname", "scientificnames", "name",
            "names", "species", "nombredelaespecie", "nombretaxonomico"};
    for (const std::string_view t : kTitulos)
        if (clave == t)
            return true;
    return false;
}

std::optional<Encabezado> buscar(
    const FilasHoja &filas, const std::function<bool(const std::string &)> &es)
{
    // Goes row by row, left to right: a match in row 2, column 5 wins over one in row 3, column 0.
    // Cells of 200 bytes or more are passed over before the cost of making their key.
    for (std::size_t f = 0; f < filas.size() && f < kFilasEncabezado; ++f)
        for (std::size_t c = 0; c < filas[f].size(); ++c)
            if (filas[f][c].size() < 200 && es(claveTitulo(filas[f][c])))
                return Encabezado{f, c};
    return std::nullopt;
}

} // namespace

std::string claveTitulo(std::string_view texto)
{
    UErrorCode error = U_ZERO_ERROR;
    const icu::Normalizer2 *nfd = icu::Normalizer2::getNFDInstance(error);
    if (U_FAILURE(error))
        return std::string();
    icu::UnicodeString s = icu::UnicodeString::fromUTF8(
        icu::StringPiece(texto.data(), static_cast<int32_t>(texto.size())));
    // Decomposing parts "í" into "i" and a combining accent, which the loop below drops;
    // undecomposed, it would count as a letter and stay.
    s = nfd->normalize(s.foldCase(), error);
    if (U_FAILURE(error))
        return std::string();
    icu::UnicodeString limpio;
    for (int32_t i = 0; i < s.length();) {
        const UChar32 c = s.char32At(i);
        i += U16_LENGTH(c);
        if (u_isalnum(c) && u_charType(c) != U_NON_SPACING_MARK)
            limpio.append(c);
    }
    std::string out;
    limpio.toUTF8String(out);
    return out;
}

std::optional<Encabezado> buscarEncabezado(const FilasHoja &filas)
{
    return buscar(filas, esTituloDeNombres);
}

std::optional<Encabezado> buscarColumna(const FilasHoja &filas, std::string_view titulo)
{
    const std::string buscada = claveTitulo(titulo);
    // An empty key would equal that of any cell without letters or digits, blank cells included.
    if (buscada.empty())
        return std::nullopt;
    return buscar(filas, [&](const std::string &clave) { return clave == buscada; });
}

} // namespace verificar
