// Splits one input (a file or standard input, read whole) into rows: one
// name per line, or the records of a CSV/TSV table as spreadsheets write
// them. Lines end with LF, CR LF or CR. A UTF-8 byte-order mark at the start
// is skipped. Each row is decoded on its own: as UTF-8 when its bytes are
// UTF-8, else as Windows-1252; a row that is neither is given with its bad
// bytes as U+FFFD and a reason, and the rows after it are read as usual.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace verificar {

struct FilaEntrada {
    std::vector<std::string> campos; // UTF-8
    std::string motivo; // why the row cannot be checked; empty when it can
};

class LectorEntrada {
public:
    // The longest row read; a longer one is skipped to its end and given
    // with no fields and a reason.
    static constexpr std::size_t kMaxFila = 1 << 20;

    // `delimitador` 0 in table mode: taken from the header, the one of tab,
    // ";", "," and "|" that occurs most often outside quotes in its first
    // line (in that order when as often); with none of them the table has
    // one column. `bytes` must outlive the reader.
    LectorEntrada(std::string_view bytes, bool tabla, char delimitador = 0);

    // Whether the input starts with a UTF-16 byte-order mark: such input is
    // not read (every row would be refused).
    bool esUtf16() const { return utf16_; }

    // The next row, or false after the last. In table mode the first row is
    // the header. A final line end does not start another row; an empty line
    // is a row with one empty field. A quoted field ("...", with "" for a
    // quote inside) may hold delimiters and line ends; a quote that is not
    // at the start of a field is an ordinary character; a quote left open
    // at the end of the input makes that last row bad.
    bool siguiente(FilaEntrada &fila);

    // Bytes of the input consumed so far, and in all.
    std::size_t leidos() const { return pos_; }
    std::size_t total() const { return bytes_.size(); }

private:
    void detectarDelimitador();

    std::string_view bytes_;
    bool tabla_;
    char delimitador_;
    bool detectado_;
    bool utf16_ = false;
    std::size_t pos_ = 0;
};

} // namespace verificar
