#include "LectorEntrada.h"

#include "text/Utf8.h"

#include <array>

namespace verificar {

namespace {
void decodificar(FilaEntrada &fila)
{
    bool utf8 = true;
    for (const auto &c : fila.campos)
        utf8 = utf8 && orv::text::utf8::isValid(c);
    if (utf8)
        return;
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
} // namespace

LectorEntrada::LectorEntrada(std::string_view bytes, bool tabla, char delimitador)
    : bytes_(bytes)
    , tabla_(tabla)
    , delimitador_(tabla ? delimitador : 0)
    , detectado_(!tabla || delimitador != 0)
{
    if (bytes_.starts_with("\xEF\xBB\xBF"))
        pos_ = 3;
    else if (bytes_.starts_with("\xFF\xFE") || bytes_.starts_with("\xFE\xFF"))
        utf16_ = true;
}

void LectorEntrada::detectarDelimitador()
{
    detectado_ = true;
    constexpr std::array<char, 4> kCandidatos = {'\t', ';', ',', '|'};
    std::array<std::size_t, 4> veces{};
    bool comillas = false;
    for (std::size_t i = pos_; i < bytes_.size(); ++i) {
        const char c = bytes_[i];
        if (c == '"')
            comillas = !comillas;
        else if (!comillas && (c == '\n' || c == '\r'))
            break;
        else if (!comillas)
            for (std::size_t k = 0; k < kCandidatos.size(); ++k)
                veces[k] += c == kCandidatos[k] ? 1 : 0;
    }
    std::size_t mejor = 0;
    for (std::size_t k = 1; k < kCandidatos.size(); ++k)
        if (veces[k] > veces[mejor])
            mejor = k;
    delimitador_ = veces[mejor] > 0 ? kCandidatos[mejor] : 0;
}

bool LectorEntrada::siguiente(FilaEntrada &fila)
{
    fila.campos.clear();
    fila.motivo.clear();
    if (utf16_ || pos_ >= bytes_.size())
        return false;
    if (!detectado_)
        detectarDelimitador();

    const std::size_t inicio = pos_;
    std::string campo;
    bool enComillas = false;
    bool inicioCampo = true;
    bool larga = false;
    const std::size_t n = bytes_.size();
    std::size_t i = pos_;
    for (;;) {
        if (i >= n) {
            if (enComillas)
                fila.motivo = "la fila tiene unas comillas sin cerrar";
            break;
        }
        const char c = bytes_[i];
        if (!larga && i - inicio > kMaxFila) {
            larga = true;
            campo.clear();
            fila.campos.clear();
        }
        if (enComillas) {
            if (c == '"' && i + 1 < n && bytes_[i + 1] == '"') {
                if (!larga)
                    campo += '"';
                i += 2;
            } else if (c == '"') {
                enComillas = false;
                ++i;
            } else {
                if (!larga)
                    campo += c;
                ++i;
            }
            continue;
        }
        if (c == '\n') {
            ++i;
            break;
        }
        if (c == '\r') {
            i += (i + 1 < n && bytes_[i + 1] == '\n') ? 2 : 1;
            break;
        }
        if (tabla_ && c == '"' && inicioCampo) {
            enComillas = true;
            inicioCampo = false;
            ++i;
            continue;
        }
        if (tabla_ && delimitador_ != 0 && c == delimitador_) {
            if (!larga)
                fila.campos.push_back(std::move(campo));
            campo.clear();
            inicioCampo = true;
            ++i;
            continue;
        }
        if (!larga)
            campo += c;
        inicioCampo = false;
        ++i;
    }
    pos_ = i;
    if (larga) {
        fila.campos.clear();
        fila.motivo = "la fila tiene más de 1 MiB";
        return true;
    }
    fila.campos.push_back(std::move(campo));
    decodificar(fila);
    return true;
}

} // namespace verificar
