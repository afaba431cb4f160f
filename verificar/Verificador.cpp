#include "Verificador.h"

#include "CadenaConexion.h"
#include "Comprobador.h"
#include "FormasNombre.h"
#include "LectorEntrada.h"
#include "MensajesConexion.h"
#include "Progreso.h"
#include "Salida.h"
#include "jet/ComError.h"
#include "sql/Connection.h"

#include <QDir>
#include <QFileInfo>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <new>
#include <optional>
#include <sstream>

namespace verificar {

namespace {

constexpr const char *kPrograma = "orvendal-verificar";

struct MalUso {
    std::string mensaje;
};

struct Opciones {
    std::optional<std::string> base;
    std::optional<std::string> columna;
    char delimitador = 0;
    Salida::Formato formato = Salida::Formato::Tsv;
    std::vector<std::string> ficheros;
    bool ayuda = false;
    bool version = false;
    bool tabla() const { return columna.has_value() || delimitador != 0; }
};

Opciones leerOpciones(const std::vector<std::string> &args)
{
    Opciones o;
    bool soloFicheros = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string &a = args[i];
        if (soloFicheros || a == "-" || !a.starts_with("-")) {
            o.ficheros.push_back(a);
            continue;
        }
        if (a == "--") {
            soloFicheros = true;
            continue;
        }
        if (a == "-h" || a == "--help") {
            o.ayuda = true;
            continue;
        }
        if (a == "--version") {
            o.version = true;
            continue;
        }
        std::string nombre = a;
        std::optional<std::string> valor;
        if (const auto igual = a.find('='); a.starts_with("--") && igual != std::string::npos) {
            nombre = a.substr(0, igual);
            valor = a.substr(igual + 1);
        }
        if (nombre != "--base" && nombre != "--columna" && nombre != "--delimitador"
            && nombre != "--formato")
            throw MalUso{"opción desconocida: " + a};
        if (!valor) {
            if (i + 1 >= args.size())
                throw MalUso{"a la opción " + nombre + " le falta su valor"};
            valor = args[++i];
        }
        if (nombre == "--base") {
            if (valor->empty())
                throw MalUso{"--base necesita el fichero de la base de datos"};
            o.base = *valor;
        } else if (nombre == "--columna") {
            if (formas::normalizarBlancos(*valor).empty())
                throw MalUso{"--columna necesita un número o el nombre de una columna"};
            o.columna = *valor;
        } else if (nombre == "--delimitador") {
            if (*valor == "tab" || *valor == "\\t" || *valor == "\t")
                o.delimitador = '\t';
            else if (valor->size() == 1 && *valor != "\"" && *valor != "\n" && *valor != "\r"
                && static_cast<unsigned char>((*valor)[0]) < 0x80)
                o.delimitador = (*valor)[0];
            else
                throw MalUso{"delimitador no válido: «" + *valor
                    + "» (use un solo carácter, como «,» o «;», o «tab»)"};
        } else {
            if (*valor == "tsv")
                o.formato = Salida::Formato::Tsv;
            else if (*valor == "csv")
                o.formato = Salida::Formato::Csv;
            else
                throw MalUso{"formato no válido: «" + *valor + "» (tsv o csv)"};
        }
    }
    return o;
}

// One input, read whole, with its reader positioned after the header.
struct Fuente {
    std::string nombre; // as given, for messages
    std::string bytes;
    std::optional<LectorEntrada> lector;
    std::size_t columna = 0; // of the names, from 0
    std::size_t ancho = 1; // input columns written per row
    std::vector<std::string> encabezado;
    bool vacia = false; // a table without even a header
};

bool soloDigitos(const std::string &s)
{
    return !s.empty() && s.find_first_not_of("0123456789") == std::string::npos;
}

void prepararTabla(Fuente &f, const std::string &columna)
{
    FilaEntrada cabecera;
    if (!f.lector->siguiente(cabecera)) {
        f.vacia = true;
        return;
    }
    f.encabezado = cabecera.campos;
    f.ancho = f.encabezado.size();
    if (soloDigitos(columna)) {
        const std::size_t n = columna.size() > 9 ? SIZE_MAX : std::stoul(columna);
        if (n == 0 || n > f.encabezado.size())
            throw MalUso{"la columna " + columna + " no existe en «" + f.nombre
                + "»: el encabezado tiene " + std::to_string(f.encabezado.size())
                + (f.encabezado.size() == 1 ? " columna" : " columnas")};
        f.columna = n - 1;
        return;
    }
    const std::string buscada = formas::claveExacta(columna);
    for (std::size_t i = 0; i < f.encabezado.size(); ++i) {
        if (formas::claveExacta(f.encabezado[i]) == buscada) {
            f.columna = i;
            return;
        }
    }
    throw MalUso{"el encabezado de «" + f.nombre + "» no tiene ninguna columna «" + columna + "»"};
}

std::string utf8De(const QString &s)
{
    return s.toUtf8().toStdString();
}

int correr(const std::vector<std::string> &argumentos, Entorno &e)
{
    const auto error = [&](const std::string &mensaje) {
        e.errores << kPrograma << ": " << mensaje << '\n' << std::flush;
    };

    Opciones o;
    try {
        o = leerOpciones(argumentos);
    } catch (const MalUso &m) {
        error(m.mensaje);
        e.errores << "Pruebe «" << kPrograma << " --help» para más información.\n";
        return kMalUso;
    }
    if (o.ayuda) {
        e.salida << ayuda() << std::flush;
        return kBien;
    }
    if (o.version) {
        e.salida << kPrograma << " " ORV_VERSION "\n" << std::flush;
        return kBien;
    }

    // Every input is read, and every header checked, before anything else.
    if (o.ficheros.empty())
        o.ficheros.push_back("-");
    std::vector<std::unique_ptr<Fuente>> fuentes;
    bool entradaLeida = false;
    try {
        for (const std::string &nombre : o.ficheros) {
            auto f = std::make_unique<Fuente>();
            f->nombre = nombre == "-" ? std::string("la entrada estándar") : nombre;
            if (nombre == "-") {
                if (entradaLeida)
                    throw MalUso{"la entrada estándar se da más de una vez"};
                entradaLeida = true;
                f->bytes.assign(std::istreambuf_iterator<char>(e.entrada), {});
                if (e.entrada.bad())
                    throw MalUso{"no se puede leer la entrada estándar"};
            } else {
                std::error_code ec;
                if (std::filesystem::is_directory(nombre, ec))
                    throw MalUso{"«" + nombre + "» es una carpeta, no un fichero"};
                std::ifstream in(nombre, std::ios::binary);
                if (!in)
                    throw MalUso{"no se puede abrir «" + nombre + "»"};
                f->bytes.assign(std::istreambuf_iterator<char>(in), {});
                if (in.bad())
                    throw MalUso{"no se puede leer «" + nombre + "»"};
            }
            f->lector.emplace(f->bytes, o.tabla(), o.delimitador);
            if (f->lector->esUtf16())
                throw MalUso{
                    "«" + f->nombre + "» está en UTF-16; guárdelo como UTF-8 o Windows-1252"};
            if (o.tabla())
                prepararTabla(*f, o.columna.value_or("1"));
            fuentes.push_back(std::move(f));
        }
    } catch (const MalUso &m) {
        error(m.mensaje);
        return kMalUso;
    }

    // The database, as the window opens it.
    // --base FILE replaces the file, and keeps the settings' password.
    UbicacionBase::Base base = e.base;
    if (o.base) {
        base.ruta = QString::fromLocal8Bit(*o.base);
        base.archivo = base.ruta;
        base.carpeta = QDir::toNativeSeparators(QFileInfo(base.ruta).absolutePath());
    }
    orv::Connection conexion;
    Progreso progreso(e.errores, e.progreso);
    try {
        const std::string cadena = CadenaConexion::construir(base.ruta, base.contrasena);
        progreso.aviso("Abriendo la base de datos…");
        conexion.Open(cadena, std::string(), std::string(), -1);
    } catch (const orv::ComError &c) {
        progreso.terminar();
        if (c.number() == orv::hr::kUnspecifiedError)
            error(utf8De(MensajesConexion::noDisponible(base.carpeta)));
        else if (c.number() == orv::hr::kAuthenticationFailed)
            error(utf8De(MensajesConexion::contrasena(QFileInfo(base.archivo).fileName())));
        else
            error("Error en la conexión con la base de datos " + utf8De(base.archivo) + ".");
        return kSinBase;
    }

    Comprobador comprobador;
    try {
        progreso.aviso("Leyendo la lista de nombres…");
        comprobador.cargar(conexion);
    } catch (const orv::ComError &) {
        progreso.terminar();
        error("no se pudo leer la lista de nombres de " + utf8De(base.archivo) + ".");
        return kSinBase;
    }

    Salida salida(e.salida, o.formato);
    {
        std::vector<std::string> cabecera{"nombre"};
        if (o.tabla()) {
            cabecera.clear();
            for (const auto &f : fuentes)
                if (!f->vacia) {
                    cabecera = f->encabezado;
                    break;
                }
        }
        cabecera.insert(
            cabecera.end(), Comprobador::columnas().begin(), Comprobador::columnas().end());
        salida.fila(cabecera);
    }

    std::size_t total = 0, hecho = 0, filas = 0;
    for (const auto &f : fuentes)
        total += f->bytes.size();
    FilaEntrada fila;
    for (const auto &f : fuentes) {
        if (f->vacia)
            continue;
        LectorEntrada &lector = *f->lector;
        while (lector.siguiente(fila)) {
            std::vector<std::string> campos = fila.campos;
            if (campos.size() < f->ancho)
                campos.resize(f->ancho);
            std::vector<std::string> r;
            if (!fila.motivo.empty())
                r = Comprobador::sinComprobar(fila.motivo);
            else if (f->columna >= fila.campos.size())
                r = Comprobador::sinComprobar(
                    "la fila no tiene la columna " + std::to_string(f->columna + 1));
            else
                r = comprobador.comprobar(fila.campos[f->columna]);
            campos.insert(campos.end(), r.begin(), r.end());
            salida.fila(campos);
            ++filas;
            progreso.avanzar(hecho + lector.leidos(), total, filas);
        }
        hecho += f->bytes.size();
    }
    progreso.terminar();
    e.salida << std::flush;
    if (!e.salida) {
        error("no se pudo escribir la salida");
        return kMalUso;
    }
    return kBien;
}

} // namespace

std::string ayuda()
{
    return "Uso: orvendal-verificar [OPCIÓN]... [FICHERO]...\n"
           "Verifica una lista de nombres científicos contra la lista de nombres de Orvendal\n"
           "y escribe en la salida estándar una fila de resultado por cada fila leída, en el\n"
           "mismo orden. Sin FICHERO, o con «-», lee la entrada estándar.\n"
           "\n"
           "Entrada: un nombre por línea o, con --columna o --delimitador, una columna de una\n"
           "tabla CSV o TSV con encabezado, como la guardan las hojas de cálculo. Cada fila se\n"
           "lee como UTF-8 (con o sin BOM) o, si no lo es, como Windows-1252.\n"
           "\n"
           "Opciones:\n"
           "  --base FICHERO       usa esta base de datos en lugar de la de Orvendal\n"
           "  --columna N|NOMBRE   toma los nombres de la columna N (desde 1) o de la columna\n"
           "                       con ese encabezado (1 si no se indica)\n"
           "  --delimitador C      separador de la tabla: un carácter como «,» o «;», o «tab»;\n"
           "                       si no se indica, se deduce del encabezado\n"
           "  --formato tsv|csv    formato de la salida (tsv si no se indica)\n"
           "  -h, --help           muestra esta ayuda y termina\n"
           "      --version        muestra la versión y termina\n"
           "\n"
           "Cada nombre se busca, en este orden: por su texto exacto (sin contar mayúsculas ni\n"
           "blancos repetidos o en los extremos), sin su autoría, y con faltas de ortografía\n"
           "(distancia de Damerau-Levenshtein de hasta 1 para nombres de hasta 10 letras y de\n"
           "hasta 2 para los más largos, buscando antes en el mismo género).\n"
           "\n"
           "Salida: las columnas de la entrada y después tipo (exacto, sin_autor, aproximado,\n"
           "ninguno o ambiguo), nombre_encontrado, id, estatus (Nombre correcto, Sinónimo o\n"
           "vacío), nombres_correctos (los de un sinónimo, separados por « | »), familia,\n"
           "distancia (de las coincidencias aproximadas) y motivo. Si varios nombres\n"
           "coinciden igual de bien, el tipo es ambiguo y se dan todos, separados por « | ».\n"
           "\n"
           "Estado de salida: 0 si el lote se verificó, coincidiera lo que coincidiera; 1 si\n"
           "no se pudo abrir la base de datos; 2 si las opciones no son válidas o no se pudo\n"
           "leer la entrada.\n";
}

int ejecutar(const std::vector<std::string> &argumentos, Entorno &entorno)
{
    try {
        return correr(argumentos, entorno);
    } catch (const std::bad_alloc &) {
        entorno.errores << kPrograma << ": no hay memoria suficiente\n" << std::flush;
        return kSinBase;
    } catch (const std::exception &) {
        entorno.errores << kPrograma << ": error inesperado\n" << std::flush;
        return kSinBase;
    }
}

} // namespace verificar
