/*
 * Runs the whole check of a batch of names, from the arguments to the exit code. `correr` reads
 * the options, opens the inputs, loads the name list from the database, and then passes each
 * input's rows through a Lote, whose work function asks the Comprobador and whose writing function
 * hands the results to one Salida. That Salida is shared by the inputs and takes its style from
 * the first. Failures travel as exceptions and become a message and an exit code in `correr`;
 * `ejecutar` catches what is left.
 */
#include "Verificador.h"

#include "CadenaConexion.h"
#include "Comprobador.h"
#include "FormasNombre.h"
#include "FuenteLibro.h"
#include "LectorEntrada.h"
#include "LibroEntrada.h"
#include "Lote.h"
#include "MensajesConexion.h"
#include "Opciones.h"
#include "OrigenBytes.h"
#include "Progreso.h"
#include "Salida.h"
#include "SalidaLibro.h"
#include "jet/ComError.h"
#include "parallel/Parallel.h"
#include "sql/Connection.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <fstream>
#include <map>
#include <memory>
#include <new>
#include <optional>

namespace verificar {

namespace {

constexpr const char *kPrograma = "orvendal-verificar";

// The output could not be written; `error` is the errno seen.
struct SinSalida {
    // 0 when the cause is not known; the message then gives no reason.
    int error;
    std::string motivo; // when not errno's
};

std::string utf8De(const QString &s)
{
    return s.toUtf8().toStdString();
}

std::string citado(const std::string &s)
{
    return "«" + s + "»";
}

// Any path that `stat` can find counts, whatever its kind. `leerOpciones` receives this function
// as its test for files.
bool esFichero(const std::string &ruta)
{
    struct stat st { };
    return ::stat(ruta.c_str(), &st) == 0;
}

bool soloDigitos(const std::string &s)
{
    return !s.empty() && s.find_first_not_of("0123456789") == std::string::npos;
}

// One input: a file or standard input read by a LectorEntrada, or names
// given on the command line.
struct Fuente {
    std::string nombre; // for messages: «file» or "la entrada estándar"
    // Declared before `lector`, which is built on it, so that it is destroyed after it. Being held
    // by pointer, it also keeps its address when the Fuente is moved into the list.
    std::unique_ptr<OrigenBytes> origen;
    std::unique_ptr<LectorEntrada> lector;
    std::vector<std::string> nombres; // names given as arguments
    std::optional<TablaLibro> libro; // a workbook, read whole
};

// Where the name column of a table is, from its header.
std::size_t columnaDe(const std::vector<std::string> &encabezado,
    const std::optional<std::string> &columna, const std::string &nombre)
{
    const std::string plural = encabezado.size() == 1 ? " columna" : " columnas";
    if (columna && soloDigitos(*columna)) {
        // Columns are numbered from 1, so "3" gives index 2. A number of more than nine digits
        // becomes SIZE_MAX without being converted, so `stoul` cannot overflow, and the range
        // check below refuses it.
        const std::size_t n = columna->size() > 9 ? SIZE_MAX : std::stoul(*columna);
        if (n == 0 || n > encabezado.size())
            throw MalUso{"la columna " + *columna + " no existe en " + nombre
                + ": el encabezado tiene " + std::to_string(encabezado.size()) + plural};
        return n - 1;
    }
    if (columna) {
        // Both sides go through `claveExacta`, so names are compared by their keys and not byte by
        // byte. The first column that matches wins.
        const std::string buscada = formas::claveExacta(*columna);
        for (std::size_t i = 0; i < encabezado.size(); ++i)
            if (formas::claveExacta(encabezado[i]) == buscada)
                return i;
        throw MalUso{
            "el encabezado de " + nombre + " no tiene ninguna columna " + citado(*columna)};
    }
    // The lowest rank that is not negative wins, and the leftmost column among equals: ranks -1,
    // 2, 0, 0 choose index 2.
    int mejor = -1;
    std::size_t donde = 0;
    for (std::size_t i = 0; i < encabezado.size(); ++i) {
        const int r = esEncabezadoDeNombres(encabezado[i]);
        if (r >= 0 && (mejor < 0 || r < mejor)) {
            mejor = r;
            donde = i;
        }
    }
    if (mejor < 0)
        throw MalUso{nombre + " tiene " + std::to_string(encabezado.size()) + plural
            + " y ninguna se llama como una columna de nombres («nombre científico», "
              "«scientificName», «nombre», «especie», «taxon» o «name»): indique cuál con "
              "--columna"};
    return donde;
}

// The order of the steps matters: faults in the arguments or inputs are reported before the slow
// loading of the database, and a text output file is opened, and so emptied, only once the name
// list has been read.
int correr(const std::vector<std::string> &argumentos, Entorno &e)
{
    const auto error = [&](const std::string &mensaje) {
        e.errores << kPrograma << ": " << mensaje << '\n' << std::flush;
    };
    // Returns the code as well, so that callers can report and leave in one statement. A closed
    // pipe is silent but still gives `kSinSalida`.
    const auto errorDeSalida = [&](int err, const std::string &donde) {
        if (err != EPIPE) // a closed pipe (| head) ends quietly
            error("no se pudo escribir " + donde + (err != 0 ? ": " + razon(err) : std::string()));
        return kSinSalida;
    };

    Opciones o;
    try {
        o = leerOpciones(argumentos, &esFichero);
    } catch (const MalUso &m) {
        error(m.mensaje);
        e.errores << "Pruebe «" << kPrograma << " --help» para más información.\n" << std::flush;
        return kMalUso;
    }
    if (o.ayuda || o.version) {
        // Cleared first, so that an older error number is not given as the reason if the write
        // fails.
        errno = 0;
        e.salida << (o.ayuda ? ayuda() : version()) << std::flush;
        if (!e.salida)
            return errorDeSalida(errno, "la salida estándar");
        return kBien;
    }

    // Every input is opened before anything else is done.
    if (o.entradas.empty())
        o.entradas.push_back({"-", false});
    std::vector<Fuente> fuentes;
    std::size_t totalNombres = 0;
    std::vector<std::pair<std::uint64_t, std::uint64_t>> ficheros; // device, inode
    try {
        bool estandar = false;
        for (const Opciones::Entrada &en : o.entradas) {
            if (en.nombre) {
                if (fuentes.empty() || fuentes.back().lector)
                    fuentes.push_back({"los nombres dados", nullptr, nullptr, {}, std::nullopt});
                fuentes.back().nombres.push_back(en.texto);
                ++totalNombres;
                continue;
            }
            Fuente f;
            if (en.texto == "-") {
                // Standard input can be read through only once, so a second "-" is refused.
                if (estandar)
                    throw MalUso{"la entrada estándar se da más de una vez"};
                estandar = true;
                f.nombre = "la entrada estándar";
                // Reported as a bad descriptor, the error that reading a closed one would give.
                if (e.entradaCerrada)
                    throw ErrorEntrada("no se puede leer la entrada estándar: " + razon(EBADF));
                // With a descriptor the bytes are read directly and the interruption flag is
                // passed along; without one they come from the stream in `e.entrada`.
                if (e.entradaFd >= 0)
                    f.origen
                        = std::make_unique<OrigenFichero>(e.entradaFd, f.nombre, e.interrupcion);
                else
                    f.origen = std::make_unique<OrigenFlujo>(e.entrada, f.nombre);
                // A workbook piped in is read as one (never waited for on
                // a terminal).
                if (!e.entradaTerminal)
                    f.libro = libroDeOrigen(f.origen, f.nombre, EleccionLibro{o.hoja, o.columna});
                // When no workbook comes back, the same `origen` goes on to the text reader below.
                if (f.libro) {
                    fuentes.push_back(std::move(f));
                    continue;
                }
            } else {
                f.nombre = citado(en.texto);
                // A workbook is tried first; any other file is opened again below as text.
                f.libro = libroDeFichero(en.texto, f.nombre, EleccionLibro{o.hoja, o.columna});
                if (f.libro) {
                    fuentes.push_back(std::move(f));
                    continue;
                }
                auto fichero = std::make_unique<OrigenFichero>(en.texto, f.nombre, e.interrupcion);
                // Kept for the comparison with the output file further down.
                ficheros.emplace_back(fichero->dispositivo(), fichero->inodo());
                f.origen = std::move(fichero);
            }
            const auto modo = o.tabla() ? LectorEntrada::Modo::Tabla : LectorEntrada::Modo::Auto;
            f.lector = std::make_unique<LectorEntrada>(*f.origen, modo, o.delimitador, f.nombre);
            fuentes.push_back(std::move(f));
        }
        // Can be checked only now, since opening the inputs is what shows which of them are
        // workbooks.
        if (o.hoja && std::none_of(fuentes.begin(), fuentes.end(), [](const Fuente &f) {
                return f.libro.has_value();
            }))
            throw MalUso{"--hoja elige una hoja de una hoja de cálculo (.xlsx u .ods), y no se "
                         "da ninguna"};
        if (o.formato == Salida::Formato::Xlsx && !o.salida && e.salidaTerminal)
            throw MalUso{"un libro .xlsx no se escribe en la terminal: indique el fichero con "
                         "--salida FICHERO.xlsx"};
        // Must come before the output is opened, as opening it would empty the input. Device and
        // inode are compared instead of paths, so that a link or another spelling of the same text
        // file is noticed.
        if (o.salida) {
            struct stat st { };
            if (::stat(o.salida->c_str(), &st) == 0)
                for (const auto &[dev, ino] : ficheros)
                    if (dev == static_cast<std::uint64_t>(st.st_dev)
                        && ino == static_cast<std::uint64_t>(st.st_ino))
                        throw MalUso{citado(*o.salida) + " es a la vez entrada y salida"};
        }
    } catch (const MalUso &m) {
        error(m.mensaje);
        return kMalUso;
    } catch (const ErrorEntrada &x) {
        error(x.what());
        return kMalUso;
    } catch (const Interrumpido &) {
        return kInterrumpido; // while a workbook was read from standard input
    }

    // The database, as the window opens it.
    // --base FILE replaces the file, and keeps the settings' password.
    UbicacionBase::Base base = e.base;
    // `base` is a copy, so the environment's own settings stay as they were.
    if (o.base) {
        base.ruta = QString::fromLocal8Bit(*o.base);
        base.archivo = base.ruta;
        base.carpeta = QDir::toNativeSeparators(QFileInfo(base.ruta).absolutePath());
    }
    // Shares the error stream with the messages, which is why the failure paths below call
    // `terminar` before `error`: the text would otherwise land on the drawn line.
    Progreso progreso(e.errores, e.progreso && !o.silencio, e.columnasTerminal);
    orv::Connection conexion;
    try {
        const std::string cadena = CadenaConexion::construir(base.ruta, base.contrasena);
        progreso.aviso("Abriendo la base de datos…");
        conexion.ReadTablesAtOnce(CadenaConexion::tablas());
        conexion.Open(cadena, std::string(), std::string(), -1);
    } catch (const orv::ComError &c) {
        progreso.terminar();
        // Two error numbers have a message of their own; the others get the general one. The exit
        // code is the same for all.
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
        comprobador.cargar(conexion, o.hilos);
    } catch (const orv::ComError &) {
        progreso.terminar();
        error("no se pudo leer la lista de nombres de " + utf8De(base.archivo) + ".");
        return kSinBase;
    }
    // An empty notice blanks the last one and leaves the display active for the rows.
    progreso.aviso("");
    if (e.interrupcion && e.interrupcion->load()) { // Ctrl-C while the list was read
        progreso.terminar();
        return kInterrumpido;
    }

    // The output: standard output, or the file of -o opened now.
    std::ofstream fichero;
    // Points to standard output or to `fichero`. `salida` is declared after `fichero` and so is
    // destroyed before the stream it writes to.
    std::ostream *destino = &e.salida;
    const std::string nombreSalida
        = o.salida ? citado(*o.salida) : std::string("la salida estándar");
    // A workbook is written to its file, or to a temporary one copied to
    // standard output at the end.
    const bool xlsx = o.formato == Salida::Formato::Xlsx;
    // Qt removes this directory and the workbook in it when `correr` returns, so the copy to
    // standard output has to be made before that.
    QTemporaryDir temporal;
    const std::string rutaLibro = !xlsx ? std::string()
        : o.salida                      ? *o.salida
                   : temporal.filePath(QStringLiteral("salida.xlsx")).toStdString();
    // Does not own the workbook, `salida` does. It is kept because `cerrar` is not part of the
    // Salida interface; null means the output is not a workbook.
    SalidaLibro *libroSalida = nullptr;
    if (o.salida && !xlsx) {
        errno = 0;
        fichero.open(*o.salida, std::ios::binary | std::ios::trunc);
        if (!fichero) {
            progreso.terminar();
            // A broken pipe is turned into 0 here, since `errorDeSalida` would otherwise say
            // nothing about a file that could not be opened.
            return errorDeSalida(errno == EPIPE ? 0 : errno, nombreSalida);
        }
        destino = &fichero;
    }
    if (e.entradaTerminal && !o.silencio)
        for (const Fuente &f : fuentes)
            if (f.lector && f.nombre == "la entrada estándar")
                error("escriba un nombre por línea y termine con Ctrl-D");

    // Stays null until the first input has shown its header and style, so the handlers below test
    // it before flushing.
    std::unique_ptr<Salida> salida;
    std::size_t ancho = 1; // input columns written per row
    // Counts in the order of `kTipos`; the two arrays must keep the same length and order.
    std::array<std::size_t, 5> porTipo{};
    static const std::array<std::string, 5> kTipos
        = {"exacto", "sin_autor", "aproximado", "ninguno", "ambiguo"};
    std::size_t filas = 0;
    // Called with the results of one input row, which may be several with `todas`. `filas`
    // therefore counts input rows and `porTipo` result rows, so the sum of the types can exceed
    // `filas`. The type stands right after the input columns: with `ancho` 3 it is `fila[3]`.
    const auto escribirFila = [&](Lote::Filas &r) {
        for (auto &fila : r) {
            for (std::size_t t = 0; t < kTipos.size(); ++t)
                if (fila.size() > ancho && fila[ancho] == kTipos[t])
                    ++porTipo[t];
            salida->fila(fila);
        }
        ++filas;
    };
    // Turns a failed write into an exception, so that the batch stops instead of checking names
    // whose results would be lost.
    const auto vaciar = [&] {
        if (!salida->vaciar())
            throw SinSalida{salida->error(), {}};
    };
    // Comprobador may be asked from several threads at once.
    const unsigned hilos = o.hilos > 0
        ? o.hilos
        : std::min(orv::parallel::kMaxThreads, orv::parallel::threadBudget() + 1);
    const auto consulta = [&](std::string_view nombre) -> Lote::Filas {
        if (o.todas)
            return comprobador.comprobarTodas(nombre);
        return {comprobador.comprobar(nombre)};
    };
    // Bytes of the inputs already finished, so that the share runs on across files: after one of
    // 100 bytes, 50 read of a second one of 300 count as 150 of 400.
    std::uint64_t hechoAntes = 0, total = 0;
    for (const Fuente &f : fuentes)
        total += f.lector ? f.lector->total() : 0;

    try {
        for (Fuente &f : fuentes) {
            // The first row: the header, or the first name.
            FilaEntrada primera;
            std::size_t columna = 0;
            bool hayPrimera = false;
            // Stands for the header when the input has none, as with names given as arguments or a
            // plain list.
            std::vector<std::string> encabezado{"nombre"};
            if (f.libro) {
                encabezado = encabezadoDeLibro(*f.libro);
                columna = f.libro->columna;
            } else if (f.lector) {
                // Read ahead to learn whether it is a header. If it is not, it is a name like the
                // others and is added to the batch first, further down.
                hayPrimera = f.lector->siguiente(primera);
                if (hayPrimera && primera.encabezado) {
                    // A fault in the header ends the run, because the name column cannot be found
                    // without it; the same fault in a later row only marks that row.
                    if (!primera.motivo.empty())
                        throw MalUso{"no se puede leer el encabezado de " + f.nombre + ": "
                            + primera.motivo};
                    if (primera.masColumnas)
                        throw MalUso{f.nombre + " tiene más de "
                            + std::to_string(LectorEntrada::kMaxColumnas)
                            + " columnas, más de las que se pueden verificar"};
                    encabezado = primera.campos;
                    columna = f.lector->tabla() ? columnaDe(encabezado, o.columna, f.nombre) : 0;
                    // The header has been used up and must not be checked as a name.
                    hayPrimera = false;
                } else if (o.columna && !soloDigitos(*o.columna) && *o.columna != "1") {
                    if (hayPrimera)
                        columnaDe(encabezado, o.columna, f.nombre);
                }
            }
            // Done for the first input only. Its header becomes that of the whole output, and rows
            // of later inputs are made to fit its width.
            if (!salida) {
                Salida::Estilo estilo;
                const LectorEntrada *l = f.lector.get();
                // The input's own delimiter is kept for CSV unless it is a tab; a comma serves
                // otherwise. For TSV the value has no effect.
                const bool suyo
                    = l && l->tabla() && l->delimitador() != 0 && l->delimitador() != '\t';
                estilo.formato = o.formato.value_or(Salida::Formato::Tsv);
                estilo.delimitador = suyo ? l->delimitador() : ',';
                // Windows-1252 input gets a byte-order mark and CR LF ends even if it had neither;
                // input in another encoding gets just what it had.
                const bool windows = l && l->codificacion() == "Windows-1252";
                estilo.bom = l && (l->conBom() || windows);
                estilo.crlf = l && (l->conCrlf() || windows);
                ancho = encabezado.size();
                if (xlsx) {
                    try {
                        // `ancho` is also the index of the type column, the first one after the
                        // input's. The plain pointer has to be taken before `l` is moved into
                        // `salida`.
                        auto l = std::make_unique<SalidaLibro>(rutaLibro, ancho);
                        libroSalida = l.get();
                        salida = std::move(l);
                    } catch (const ErrorLibro &x) {
                        throw SinSalida{0, x.what()};
                    }
                } else {
                    salida = estilo.formato == Salida::Formato::Json
                        ? salidaJson(*destino)
                        : salidaTexto(*destino, estilo);
                }
                std::vector<std::string> cabecera = encabezado;
                cabecera.insert(
                    cabecera.end(), Comprobador::columnas().begin(), Comprobador::columnas().end());
                salida->encabezado(cabecera);
                // Flushed at once, so that an output that cannot be written is noticed before
                // names are checked.
                vaciar();
            }

            // Makes the result rows of one input row, whose fields it takes over. Lote may run it
            // in several threads, so it must only read what it captures by reference: `ancho` is
            // already fixed here, and `consulta` changes nothing of its own.
            const Lote::Trabajo trabajo = [&, columna](FilaEntrada &fila) {
                std::vector<std::string> campos = std::move(fila.campos);
                std::string nombre;
                bool conNombre = false;
                // A row that could not be read, or that is too short to have the name column, does
                // not stop the batch: it gets a result row giving the reason.
                if (fila.motivo.empty() && columna < campos.size()) {
                    // Copied, since `campos` is still needed whole for the output and the resize
                    // below may drop this column.
                    nombre = campos[columna];
                    conNombre = true;
                }
                // Keeps the result columns in place: with `ancho` 3, a row of two fields gets an
                // empty third and a row of five loses the last two.
                campos.resize(ancho);
                Lote::Filas r = conNombre
                    ? consulta(nombre)
                    : Lote::Filas{Comprobador::sinComprobar(!fila.motivo.empty()
                            ? fila.motivo
                            : "la fila no tiene la columna " + std::to_string(columna + 1))};
                // With several results for one name, each of them repeats the input's fields.
                for (auto &resultado : r)
                    resultado.insert(resultado.begin(), campos.begin(), campos.end());
                return r;
            };
            // One batch per input, as `trabajo` depends on that input's name column.
            Lote lote(hilos, trabajo, escribirFila, e.interrupcion);
            // The wait comes first, so that the flush includes the rows still being worked on.
            const auto esperar = [&] {
                lote.esperar();
                vaciar();
            };
            if (f.libro) {
                for (FilaHoja &campos : f.libro->filas) {
                    FilaEntrada fila;
                    fila.campos = std::move(campos);
                    lote.anadir(std::move(fila));
                    progreso.avanzar(0, 0, filas, f.libro->filas.size());
                }
            } else if (f.lector) {
                // Lets the reader have the pending rows finished and flushed when it has to wait
                // for input. The callback refers to this turn's `lote`, so the reader must not be
                // read after the turn ends.
                f.lector->alEsperar(esperar);
                FilaEntrada fila;
                // Not a header, so it goes in ahead of the rows still to be read, which keeps the
                // input's order.
                if (hayPrimera)
                    lote.anadir(std::move(primera));
                while (f.lector->siguiente(fila)) {
                    lote.anadir(std::move(fila));
                    progreso.avanzar(hechoAntes + f.lector->leidos(), total, filas, totalNombres);
                }
                hechoAntes += f.lector->leidos();
            } else {
                for (const std::string &n : f.nombres) {
                    FilaEntrada fila;
                    fila.campos.push_back(n);
                    lote.anadir(std::move(fila));
                    progreso.avanzar(0, 0, filas, totalNombres);
                }
            }
            // Still inside the `try`, so that a failed write among the last rows is reported like
            // an earlier one.
            esperar();
        }
    } catch (const MalUso &m) {
        // Unwinding has already destroyed the Lote. The rows written so far are flushed, and the
        // result of that is ignored because the exit code is already decided.
        progreso.terminar();
        if (salida)
            salida->vaciar();
        error(m.mensaje);
        return kMalUso;
    } catch (const ErrorEntrada &x) {
        progreso.terminar();
        if (salida)
            salida->vaciar();
        error(x.what());
        return kMalUso;
    } catch (const Interrumpido &) {
        progreso.terminar();
        if (salida)
            salida->vaciar();
        return kInterrumpido;
    } catch (const SinSalida &s) {
        progreso.terminar();
        // A reason in words, from the workbook library, goes before the error number, which is 0
        // in that case.
        if (!s.motivo.empty()) {
            error(s.motivo);
            return kSinSalida;
        }
        return errorDeSalida(s.error, nombreSalida);
    } catch (const ErrorLibro &x) {
        // Reached when a row cannot be added, for example past the spreadsheet's last row.
        progreso.terminar();
        error(x.what());
        return kSinSalida;
    }
    // The workbook is complete only after `cerrar`, so this has to precede the copy to standard
    // output.
    if (libroSalida != nullptr) {
        try {
            libroSalida->cerrar();
        } catch (const ErrorLibro &x) {
            progreso.terminar();
            error(x.what());
            return kSinSalida;
        }
        if (!o.salida) {
            QFile hecho(QString::fromStdString(rutaLibro));
            if (!hecho.open(QIODevice::ReadOnly)) {
                progreso.terminar();
                return errorDeSalida(0, nombreSalida);
            }
            // The workbook is held in memory whole while it is copied; running out of memory here
            // ends in the handler of `ejecutar`.
            const QByteArray b = hecho.readAll();
            errno = 0;
            e.salida.write(b.constData(), b.size());
            e.salida.flush();
            if (!e.salida) {
                progreso.terminar();
                return errorDeSalida(errno, nombreSalida);
            }
        }
    }
    // Wiped before the summary, which goes to the same stream.
    progreso.terminar();
    if (!o.silencio) {
        // Goes to the error stream, so that standard output holds only results. It reads like
        // "1.234 filas verificadas: 1.200 exacto, 20 sin_autor, …"; types with a count of 0 are
        // listed too.
        std::string resumen
            = agrupar(filas) + (filas == 1 ? " fila verificada:" : " filas verificadas:");
        for (std::size_t t = 0; t < kTipos.size(); ++t)
            resumen += (t > 0 ? ", " : " ") + agrupar(porTipo[t]) + " " + kTipos[t];
        error(resumen);
    }
    return kBien;
}

} // namespace

// The last net for exceptions that `correr` does not handle. By the time a message is printed
// here, unwinding has run the destructor of Progreso, so the progress line is already wiped. Both
// cases return `kSinBase`, whatever the step that failed.
int ejecutar(const std::vector<std::string> &argumentos, Entorno &entorno)
{
    try {
        return correr(argumentos, entorno);
    } catch (const std::bad_alloc &) {
        entorno.errores << kPrograma << ": no hay memoria suficiente\n" << std::flush;
        return kSinBase;
    } catch (const std::exception &x) {
        entorno.errores << kPrograma << ": error inesperado: " << x.what() << '\n' << std::flush;
        return kSinBase;
    }
}

} // namespace verificar
