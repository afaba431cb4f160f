/*
 * Turns a byte source into rows of UTF-8 fields, one row per call. The first call settles
 * encoding, delimiter and table mode from the opening bytes, and every later call relies on that
 * state. Bytes collect in a shared buffer, passing through ICU first when they are UTF-16 or
 * UTF-32, and a small state machine cuts fields from it. Other input is split as raw bytes and
 * decoded row by row, which works because line ends and quotes are ASCII and no byte of a
 * multi-byte UTF-8 character is. Trouble within a row is told in its motivo; input unreadable as a
 * whole throws.
 */
#include "LectorEntrada.h"

#include "text/Loose.h"
#include "text/Utf8.h"

#include <unicode/ucnv.h>
#include <unicode/utf16.h>

#include <array>
#include <cstring>

namespace verificar {

namespace {

constexpr std::size_t kTrozo = std::size_t{64} * 1024; // bytes asked of the source at a time

// The encoding is decided per row: one field that is not valid UTF-8 sends all of them through
// Windows-1252, so a file may mix rows of both. A lone byte F1, for example, becomes ñ.
void decodificar(FilaEntrada &fila)
{
    bool utf8 = true;
    for (const auto &c : fila.campos)
        utf8 = utf8 && orv::text::utf8::isValid(c);
    if (utf8)
        return;
    // Results go to a separate vector so that, when a later field fails, the earlier ones still
    // hold their original bytes for the repair.
    std::vector<std::string> convertidos(fila.campos.size());
    for (std::size_t i = 0; i < fila.campos.size(); ++i) {
        if (!orv::text::utf8::fromWindows1252(fila.campos[i], convertidos[i])) {
            for (auto &c : fila.campos)
                c = orv::text::utf8::repair(c);
            fila.motivo = "la fila tiene bytes que no son UTF-8 ni Windows-1252";
            return;
        }
    }
    fila.campos = std::move(convertidos);
}

// The encoding that zero bytes at regular places give away, or "" when the
// zeros follow no pattern, or "-" when there are none to speak of.
std::string porCeros(std::string_view b)
{
    // Zeros are counted by offset modulo 4 because code units are 2 or 4 bytes wide. "Pino" in
    // UTF-16LE is 50 00 69 00 6E 00 6F 00: the offsets hold 0, 2, 0 and 2 zeros out of 2 bytes
    // each.
    std::array<std::size_t, 4> ceros{}, cuantos{};
    const std::size_t n = std::min<std::size_t>(b.size(), 4096);
    std::size_t todos = 0;
    for (std::size_t i = 0; i < n; ++i) {
        ++cuantos[i % 4];
        if (b[i] == 0) {
            ++ceros[i % 4];
            ++todos;
        }
    }
    if (todos == 0)
        return "-";
    // High is at least 40% zeros, low at most 10%. An offset with no bytes counts as both, so an
    // input of only two bytes can still match a pattern.
    const auto alto
        = [&](std::size_t k) { return cuantos[k] == 0 || ceros[k] * 10 >= cuantos[k] * 4; };
    const auto bajo = [&](std::size_t k) { return cuantos[k] == 0 || ceros[k] * 10 <= cuantos[k]; };
    if (bajo(0) && alto(1) && bajo(2) && alto(3))
        return "UTF-16LE";
    if (alto(0) && bajo(1) && alto(2) && bajo(3))
        return "UTF-16BE";
    if (bajo(0) && alto(1) && alto(2) && alto(3))
        return "UTF-32LE";
    if (alto(0) && alto(1) && alto(2) && bajo(3))
        return "UTF-32BE";
    // Patternless zeros are tolerated up to one byte in eight: of 64 bytes, 8 may be zero, while 9
    // give the empty result that makes preparar throw.
    return todos * 8 > n ? std::string() : std::string("-");
}

} // namespace

// UTF-16 or UTF-32 bytes to UTF-8, a piece at a time.
struct LectorEntrada::Conversor {
    UConverter *cnv = nullptr;
    std::u16string unidades = std::u16string(kTrozo, u'\0');
    char16_t alto = 0; // a high surrogate waiting for its pair

    ~Conversor()
    {
        if (cnv)
            ucnv_close(cnv);
    }
    // The converter and `alto` carry state between calls, so pieces must come in order but may end
    // inside a character. The last call needs `final` set, even with no bytes, to flush what is
    // pending.
    void convertir(const char *bytes, std::size_t n, bool final, std::string &out)
    {
        const char *src = bytes;
        const char *const fin = bytes + n;
        for (;;) {
            UErrorCode e = U_ZERO_ERROR;
            UChar *dst = reinterpret_cast<UChar *>(unidades.data());
            UChar *const limite = dst + unidades.size();
            ucnv_toUnicode(cnv, &dst, limite, &src, fin, nullptr, final, &e);
            const auto *u = reinterpret_cast<const char16_t *>(unidades.data());
            const auto k
                = static_cast<std::size_t>(dst - reinterpret_cast<UChar *>(unidades.data()));
            for (std::size_t i = 0; i < k; ++i) {
                const char16_t c = u[i];
                // D83C followed by DF32 gives U+1F332. Any other unit turns the waiting lead into
                // U+FFFD and is then handled on its own below.
                if (alto != 0) {
                    const char16_t h = alto;
                    alto = 0;
                    if (U16_IS_TRAIL(c)) {
                        orv::text::utf8::append(
                            static_cast<char32_t>(U16_GET_SUPPLEMENTARY(h, c)), out);
                        continue;
                    }
                    orv::text::utf8::append(U'\uFFFD', out);
                }
                if (U16_IS_LEAD(c))
                    alto = c;
                else
                    orv::text::utf8::append(static_cast<char32_t>(c), out);
            }
            // Overflow only means that `unidades` filled up; `src` has advanced, so the next round
            // continues from there.
            if (e != U_BUFFER_OVERFLOW_ERROR)
                break;
        }
        if (final && alto != 0) {
            alto = 0;
            orv::text::utf8::append(U'\uFFFD', out);
        }
    }
};

LectorEntrada::LectorEntrada(OrigenBytes &origen, Modo modo, char delimitador, std::string nombre)
    : origen_(origen)
    , nombre_(std::move(nombre))
    , modo_(modo)
    , tabla_(modo == Modo::Tabla)
    , delimitador_(modo == Modo::Lineas ? 0 : delimitador)
{
    // A delimiter given in Auto mode settles that this is a table, and preparar then skips
    // detection.
    if (modo == Modo::Auto && delimitador != 0)
        tabla_ = true;
}

LectorEntrada::~LectorEntrada() = default;

bool LectorEntrada::hayDatos()
{
    // Loops because one load may add nothing. After a true result buf_[pos_] is readable, but
    // loading shifts the buffer, so older indexes and pointers into it no longer hold.
    while (pos_ >= buf_.size()) {
        if (fin_)
            return false;
        cargar();
    }
    return true;
}

// Reads from the source into `buf_` (converted when it must be), dropping
// what was consumed; a read may add nothing (half a character).
void LectorEntrada::cargar()
{
    if (fin_)
        return;
    if (pos_ > 0) {
        buf_.erase(0, pos_);
        pos_ = 0;
    }
    if (alEsperar_ && !origen_.listo())
        alEsperar_();
    char trozo[kTrozo];
    const std::size_t n = origen_.leer(trozo, sizeof trozo);
    leidos_ += n;
    if (n == 0)
        fin_ = true;
    // Runs at the end of the source too, with zero bytes, so that the converter can flush.
    if (convertido_)
        conversor_->convertir(trozo, n, fin_, buf_);
    else
        buf_.append(trozo, n);
}

// Line ends inside quotes do not count. A doubled quote toggles twice and so leaves the state as
// it was.
bool LectorEntrada::lineaCompleta() const
{
    bool comillas = false;
    for (std::size_t i = pos_; i < buf_.size(); ++i) {
        const char c = buf_[i];
        if (c == '"' && modo_ != Modo::Lineas)
            comillas = !comillas;
        else if (!comillas && (c == '\n' || c == '\r'))
            // A CR last: whether an LF follows is part of the line.
            return c == '\n' || i + 1 < buf_.size() || fin_;
    }
    return false;
}

void LectorEntrada::preparar()
{
    preparado_ = true;
    // The first bytes, enough to tell a byte-order mark or zero bytes.
    std::string inicio;
    char trozo[kTrozo];
    for (;;) {
        if (alEsperar_ && !origen_.listo())
            alEsperar_();
        const std::size_t n = origen_.leer(trozo, sizeof trozo);
        leidos_ += n;
        inicio.append(trozo, n);
        if (n == 0) {
            fin_ = true;
            break;
        }
        // Four bytes tell every mark and zeros' pattern; a line typed on a
        // terminal (shorter, with its line end) is not kept waiting.
        if (inicio.size() >= 4 || inicio.find('\n') != std::string::npos)
            break;
    }
    std::size_t saltar = 0;
    std::string otra;
    // The UTF-32LE mark begins with the UTF-16LE one, so it must be tested first. The explicit
    // lengths keep the zero bytes of the literals.
    if (inicio.starts_with(std::string_view("\0\0\xFE\xFF", 4))) {
        otra = "UTF-32BE";
        saltar = 4;
    } else if (inicio.starts_with(std::string_view("\xFF\xFE\0\0", 4))) {
        otra = "UTF-32LE";
        saltar = 4;
    } else if (inicio.starts_with("\xFE\xFF")) {
        otra = "UTF-16BE";
        saltar = 2;
    } else if (inicio.starts_with("\xFF\xFE")) {
        otra = "UTF-16LE";
        saltar = 2;
    } else if (inicio.starts_with("\xEF\xBB\xBF")) {
        saltar = 3;
    }
    bom_ = saltar > 0;
    if (saltar == 0) {
        const std::string ceros = porCeros(inicio);
        if (ceros.empty())
            throw ErrorEntrada(
                nombre_ + " no es texto: tiene bytes cero que ninguna codificación explica");
        if (ceros != "-")
            otra = ceros;
    }
    if (!otra.empty()) {
        codificacion_ = otra;
        convertido_ = true;
        conversor_ = std::make_unique<Conversor>();
        UErrorCode e = U_ZERO_ERROR;
        conversor_->cnv = ucnv_open(otra.c_str(), &e);
        if (U_FAILURE(e))
            throw ErrorEntrada(nombre_ + " está en " + otra + ", que no se puede leer");
        // The source may already have ended here; cargar would then return at once, so this call
        // has to do the final flush.
        conversor_->convertir(inicio.data() + saltar, inicio.size() - saltar, fin_, buf_);
    } else {
        buf_.assign(inicio, saltar);
    }

    // The whole first line (up to the longest row), for its delimiter, its
    // line end and its encoding.
    while (!lineaCompleta() && buf_.size() - pos_ <= kMaxFila && !fin_)
        cargar();
    if ((!tabla_ && modo_ != Modo::Lineas) || (tabla_ && delimitador_ == 0))
        detectarDelimitador();
    // With no delimiter found, Auto falls back to plain lines, where quotes are ordinary
    // characters.
    if (modo_ == Modo::Auto)
        tabla_ = delimitador_ != 0;
    for (std::size_t i = pos_; i < buf_.size(); ++i)
        if (buf_[i] == '\n' || buf_[i] == '\r') {
            crlf_ = buf_[i] == '\r' && i + 1 < buf_.size() && buf_[i + 1] == '\n';
            break;
        }
    if (!convertido_) {
        // The buffer may end inside a character, so trailing non-ASCII bytes are left out of the
        // check until the source has ended. Otherwise a ñ cut after its C3 would make valid UTF-8
        // look like Windows-1252.
        std::size_t corte = buf_.size();
        while (corte > pos_ && static_cast<unsigned char>(buf_[corte - 1]) >= 0x80 && !fin_)
            --corte;
        if (!orv::text::utf8::isValid(std::string_view(buf_).substr(pos_, corte - pos_)))
            codificacion_ = "Windows-1252";
    }
}

// Counts candidates outside quotes in the first line. "a;b;c,d" has two semicolons and one comma,
// so the semicolon wins; with none present the delimiter stays 0.
void LectorEntrada::detectarDelimitador()
{
    constexpr std::array<char, 4> kCandidatos = {'\t', ';', ',', '|'};
    std::array<std::size_t, 4> veces{};
    bool comillas = false;
    for (std::size_t i = pos_; i < buf_.size(); ++i) {
        const char c = buf_[i];
        if (c == '"')
            comillas = !comillas;
        else if (!comillas && (c == '\n' || c == '\r'))
            break;
        else if (!comillas)
            for (std::size_t k = 0; k < kCandidatos.size(); ++k)
                veces[k] += c == kCandidatos[k] ? 1 : 0;
    }
    std::size_t mejor = 0;
    // The strict comparison gives ties to the earlier candidate: "a;b,c" is split at the
    // semicolon.
    for (std::size_t k = 1; k < kCandidatos.size(); ++k)
        if (veces[k] > veces[mejor])
            mejor = k;
    delimitador_ = veces[mejor] > 0 ? kCandidatos[mejor] : 0;
}

bool LectorEntrada::siguiente(FilaEntrada &fila)
{
    fila.campos.clear();
    fila.motivo.clear();
    fila.encabezado = false;
    fila.masColumnas = false;
    if (!preparado_)
        preparar();
    if (!hayDatos())
        return false;
    // The previous row ended in a CR that was the last byte buffered. An LF arriving now belongs
    // to that line end and would otherwise yield an extra empty row.
    if (saltarLf_) {
        saltarLf_ = false;
        if (buf_[pos_] == '\n') {
            ++pos_;
            if (!hayDatos())
                return false;
        }
    }

    const bool comillasActivas = tabla_;
    const char delim = tabla_ ? delimitador_ : 0;
    enum class Estado { Normal, Comillas, TrasComilla } estado = Estado::Normal;
    std::string campo;
    std::size_t longitud = 0;
    bool inicioCampo = true;
    bool larga = false;
    const auto terminarCampo = [&] {
        if (fila.campos.size() < kMaxColumnas)
            fila.campos.push_back(std::move(campo));
        else
            fila.masColumnas = true;
        // A moved-from string has unspecified contents, so it is cleared before reuse.
        campo.clear();
    };
    for (;;) {
        if (!hayDatos()) {
            // The row is still returned, with the text gathered so far.
            if (estado == Estado::Comillas)
                fila.motivo = "la fila tiene unas comillas sin cerrar";
            break;
        }
        if (larga && estado == Estado::Normal) {
            // Past the limit: only the row's end matters.
            const char *p = buf_.data() + pos_;
            const char *const fin = buf_.data() + buf_.size();
            while (p < fin && *p != '\n' && *p != '\r' && (!comillasActivas || *p != '"'))
                ++p;
            pos_ = static_cast<std::size_t>(p - buf_.data());
            if (p == fin)
                continue;
        }
        const char c = buf_[pos_++];
        if (!larga && ++longitud > kMaxFila) {
            larga = true;
            campo.clear();
            fila.campos.clear();
            fila.masColumnas = false;
        }
        if (estado == Estado::Comillas) {
            if (c == '"')
                estado = Estado::TrasComilla;
            else if (!larga)
                campo += c;
            continue;
        }
        // A second quote is a literal one; anything else closes the quoted part and is handled
        // below as usual. `"a""b";c` gives a"b and c.
        if (estado == Estado::TrasComilla) {
            estado = Estado::Normal;
            if (c == '"') {
                if (!larga)
                    campo += '"';
                estado = Estado::Comillas;
                continue;
            }
        }
        if (c == '\n')
            break;
        if (c == '\r') {
            if (pos_ < buf_.size()) {
                if (buf_[pos_] == '\n')
                    ++pos_;
            } else {
                saltarLf_ = true;
            }
            break;
        }
        // A quote opens a quoted part only at the start of a field; in `5" x` it is kept as text.
        if (comillasActivas && c == '"' && inicioCampo) {
            estado = Estado::Comillas;
            inicioCampo = false;
            continue;
        }
        if (delim != 0 && c == delim) {
            if (!larga)
                terminarCampo();
            inicioCampo = true;
            continue;
        }
        if (!larga)
            campo += c;
        inicioCampo = false;
    }
    const bool primera = primera_;
    primera_ = false;
    if (larga) {
        fila.campos.clear();
        fila.motivo = "la fila tiene más de 1 MiB";
        fila.encabezado = primera && tabla_;
        return true;
    }
    // The last field has no delimiter after it, so it is closed here: "a;b;" gives three fields,
    // the last one empty.
    terminarCampo();
    if (!convertido_)
        decodificar(fila);
    // Decoding comes first so that the header test sees UTF-8. A table's first row is always taken
    // as header, a single column in Auto only if it bears a known name, and plain lines never.
    if (primera)
        fila.encabezado = tabla_
            || (modo_ == Modo::Auto && fila.campos.size() == 1
                && esEncabezadoDeNombres(fila.campos[0]) >= 0);
    return true;
}

// Returns the rank of the matching name, 0 being the best, or -1 for none; the whole folded field
// must match.
int esEncabezadoDeNombres(const std::string &campo)
{
    // Best first: the one a sheet with several of them means.
    static const std::array<std::string, 6> kNombres
        = {"nombrecientifico", "scientificname", "nombre", "especie", "taxon", "name"};
    if (campo.size() > 100)
        return -1;
    const std::string clave = orv::text::looseKey(campo);
    for (std::size_t i = 0; i < kNombres.size(); ++i)
        if (clave == kNombres[i])
            return static_cast<int>(i);
    return -1;
}

} // namespace verificar
