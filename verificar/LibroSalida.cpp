/*
 * Writes rows straight through libxlsxwriter in its constant-memory mode, so they go from top to
 * bottom and a written row cannot be changed. The constructor makes the workbook, its sheet and
 * the formats; each call of fila() writes the next row and updates the column widths in anchos_;
 * cerrar() applies what is known only at the end, the filter's range and the widths, and closes
 * the workbook. The destructor closes a workbook that cerrar() did not, without widths or filter.
 */
#include "LibroSalida.h"

#include "text/Utf8.h"

#include <xlsxwriter.h>

#include <algorithm>

namespace verificar {

namespace {

constexpr std::size_t kMaxFilas = 1048576;
constexpr std::size_t kMaxColumnas = 16384;
constexpr std::size_t kMaxAncho = 60;

// The format belongs to the workbook, which frees it on closing, so nothing here deletes it.
lxw_format *color(lxw_workbook *libro, lxw_color_t fondo, lxw_color_t letra)
{
    lxw_format *f = workbook_add_format(libro);
    format_set_pattern(f, LXW_PATTERN_SOLID);
    format_set_bg_color(f, fondo);
    format_set_font_color(f, letra);
    return f;
}

// The text as a cell can hold it: valid UTF-8, no control characters that
// XML cannot carry, at most kMaxTexto characters. Also its length.
std::string celda(const std::string &texto, std::size_t &caracteres)
{
    std::string out;
    caracteres = 0;
    std::size_t pos = 0;
    const std::string s = orv::text::utf8::isValid(texto) ? texto : orv::text::utf8::repair(texto);
    // Counts characters and not bytes, so a cut never splits a multi-byte character; one replaced
    // by U+FFFD counts as one.
    while (pos < s.size() && caracteres < LibroSalida::kMaxTexto) {
        const std::size_t inicio = pos;
        const char32_t c = orv::text::utf8::next(s, pos);
        ++caracteres;
        if ((c < 0x20 && c != '\t' && c != '\n' && c != '\r') || c == 0xFFFE || c == 0xFFFF)
            out += "\xEF\xBF\xBD";
        else
            out.append(s, inicio, pos - inicio);
    }
    return out;
}

} // namespace

LibroSalida::LibroSalida(const std::string &ruta, std::optional<std::size_t> columnaTipo)
    : columnaTipo_(columnaTipo)
    , ruta_(ruta)
{
    lxw_workbook_options opciones{};
    opciones.constant_memory = LXW_TRUE;
    // Lets the file and its parts pass the 4 GB limit of a plain zip.
    opciones.use_zip64 = LXW_TRUE;
    libro_ = workbook_new_opt(ruta.c_str(), &opciones);
    if (libro_ == nullptr)
        throw ErrorLibro("no se puede crear «" + ruta + "»");
    hoja_ = workbook_add_worksheet(libro_, "Resultados");
    negrita_ = workbook_add_format(libro_);
    format_set_bold(negrita_);
    verde_ = color(libro_, 0xC6EFCE, 0x006100);
    ambar_ = color(libro_, 0xFFEB9C, 0x9C5700);
    rojo_ = color(libro_, 0xFFC7CE, 0x9C0006);
}

LibroSalida::~LibroSalida()
{
    // A failure here goes unreported, since a destructor should not throw; call cerrar() to learn
    // of it.
    if (libro_ != nullptr)
        workbook_close(libro_);
}

void LibroSalida::fila(const std::vector<std::string> &campos)
{
    if (filas_ >= kMaxFilas)
        throw ErrorLibro("los resultados pasan de las " + std::to_string(kMaxFilas)
            + " filas que caben en una hoja de cálculo");
    // Capped like the loop below, so anchos_[c] is in range for each column written.
    if (campos.size() > anchos_.size())
        anchos_.resize(std::min(campos.size(), kMaxColumnas), 0);
    for (std::size_t c = 0; c < campos.size() && c < kMaxColumnas; ++c) {
        std::size_t largo = 0;
        const std::string texto = celda(campos[c], largo);
        anchos_[c] = std::max(anchos_[c], std::min(largo, kMaxAncho));
        // An empty field writes no cell, but its column already counts in anchos_ and so falls
        // within the filter.
        if (texto.empty())
            continue;
        lxw_format *formato = nullptr;
        if (filas_ == 0)
            formato = negrita_;
        else if (columnaTipo_ && c == *columnaTipo_)
            formato = (texto == "exacto" || texto == "sin_autor") ? verde_
                : (texto == "aproximado" || texto == "parcial")   ? ambar_
                : (texto == "ambiguo" || texto == "ninguno")      ? rojo_
                                                                  : nullptr;
        const lxw_error e = worksheet_write_string(hoja_, static_cast<lxw_row_t>(filas_),
            static_cast<lxw_col_t>(c), texto.c_str(), formato);
        if (e != LXW_NO_ERROR)
            throw ErrorLibro(
                std::string("no se puede escribir la hoja de cálculo: ") + lxw_strerror(e));
    }
    ++filas_;
}

void LibroSalida::cerrar()
{
    if (libro_ == nullptr)
        return;
    if (!anchos_.empty()) {
        worksheet_freeze_panes(hoja_, 1, 0);
        // Rows count from 0: a header and 10 results make filas_ 11 and the last row 10.
        worksheet_autofilter(hoja_, 0, 0, static_cast<lxw_row_t>(filas_ > 0 ? filas_ - 1 : 0),
            static_cast<lxw_col_t>(anchos_.size() - 1));
        // Between 8 and 62 wide: a longest text of 3 characters gives 6 + 2, one of 100 was cut to
        // 60 and gives 60 + 2.
        for (std::size_t c = 0; c < anchos_.size(); ++c)
            worksheet_set_column(hoja_, static_cast<lxw_col_t>(c), static_cast<lxw_col_t>(c),
                static_cast<double>(std::max<std::size_t>(anchos_[c], 6)) + 2, nullptr);
    }
    const lxw_error e = workbook_close(libro_);
    // workbook_close frees the workbook even when it fails, so the pointer is cleared before the
    // throw to keep the destructor from closing it again.
    libro_ = nullptr;
    if (e != LXW_NO_ERROR)
        throw ErrorLibro("no se puede escribir «" + ruta_ + "»: " + lxw_strerror(e));
}

} // namespace verificar
