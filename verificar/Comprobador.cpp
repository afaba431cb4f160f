#include "Comprobador.h"

#include "FormasNombre.h"
#include "text/Utf8.h"

namespace verificar {

namespace {

constexpr std::size_t kMaxNombre = 255; // the longest text a name of the list can hold

enum Columna : std::size_t {
    kTipo,
    kNombreEncontrado,
    kId,
    kEstatus,
    kNombresCorrectos,
    kFamilia,
    kDistancia,
    kMotivo,
    kColumnas
};

std::string unir(const std::vector<std::string> &partes)
{
    std::string out;
    for (std::size_t i = 0; i < partes.size(); ++i) {
        if (i > 0)
            out += " | ";
        out += partes[i];
    }
    return out;
}

std::size_t caracteres(std::string_view s)
{
    std::size_t n = 0, pos = 0;
    while (pos < s.size()) {
        orv::text::utf8::next(s, pos);
        ++n;
    }
    return n;
}

} // namespace

const std::vector<std::string> &Comprobador::columnas()
{
    static const std::vector<std::string> nombres = {"tipo", "nombre_encontrado", "id", "estatus",
        "nombres_correctos", "familia", "distancia", "motivo"};
    return nombres;
}

std::vector<std::string> Comprobador::sinComprobar(const std::string &motivo)
{
    std::vector<std::string> r(kColumnas);
    r[kTipo] = "ninguno";
    r[kMotivo] = motivo;
    return r;
}

void Comprobador::cargar(orv::Connection &conexion)
{
    fichas_ = std::make_unique<FichaNombre>(conexion);
    lista_.cargar(conexion);
    indice_.construir(lista_);
}

std::vector<std::string> Comprobador::comprobar(std::string_view nombre)
{
    if (formas::normalizarBlancos(nombre).empty())
        return sinComprobar("el nombre está vacío");
    if (caracteres(nombre) > kMaxNombre)
        return sinComprobar("el nombre tiene más de " + std::to_string(kMaxNombre) + " caracteres");
    std::vector<std::string> r = sinComprobar(std::string());
    const IndiceNombres::Resultado encontrado = indice_.buscar(nombre);
    if (encontrado.filas.empty())
        return r;

    using Paso = IndiceNombres::Paso;
    const bool ambiguo = encontrado.filas.size() > 1;
    if (ambiguo) {
        r[kTipo] = "ambiguo";
        r[kMotivo] = encontrado.paso == Paso::Exacto ? "varios nombres con el mismo texto"
            : encontrado.paso == Paso::SinAutor      ? "varios nombres iguales sin autor"
                                                     : "varios nombres a la misma distancia";
    } else {
        r[kTipo] = encontrado.paso == Paso::Exacto ? "exacto"
            : encontrado.paso == Paso::SinAutor    ? "sin_autor"
                                                   : "aproximado";
    }
    if (encontrado.paso == Paso::Aproximado)
        r[kDistancia] = std::to_string(encontrado.distancia);

    std::vector<std::string> nombres, ids, estatus, familias;
    try {
        for (const std::uint32_t fila : encontrado.filas) {
            const Ficha &f = fichas_->leer(lista_.id(fila));
            nombres.emplace_back(lista_.nombre(fila));
            ids.push_back(std::to_string(lista_.id(fila)));
            estatus.push_back(f.textoEstatus());
            familias.push_back(f.familia);
            if (!ambiguo)
                r[kNombresCorrectos] = unir(f.nombresCorrectos);
        }
    } catch (const std::exception &) {
        r[kMotivo] = "no se pudo consultar el nombre en la base de datos";
        estatus.clear();
        familias.clear();
        r[kNombresCorrectos].clear();
    }
    r[kNombreEncontrado] = unir(nombres);
    r[kId] = unir(ids);
    r[kEstatus] = unir(estatus);
    r[kFamilia] = unir(familias);
    return r;
}

} // namespace verificar
