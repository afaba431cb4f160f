/*
 * Turns the command line into Opciones in two passes over one table, kOpciones. The first writes
 * each option in its long form and refuses unknown or ambiguous names and missing values with
 * messages of its own. The second hands the result to QCommandLineParser, converts the values and
 * sorts what is left into files and names. Bad usage found in either pass leaves as MalUso, so the
 * caller gets a filled Opciones or an exception.
 */
#include "Opciones.h"

#include "FormasNombre.h"

#include "parallel/Parallel.h"

#include <QCommandLineParser>
#include <QStringList>

#include <array>

namespace verificar {

namespace {

struct Definicion {
    char corta; // 0: none
    const char *larga;
    bool valor;
};

// The last entry is no option: buscarLarga points at it to mark an ambiguous name, so it must stay
// last and keep its empty text. A short letter of 0 means that the option has a long name alone.
constexpr std::array<Definicion, 13> kOpciones = {{
    {'h', "help", false},
    {'V', "version", false},
    {'b', "base", true},
    {'c', "columna", true},
    {'d', "delimitador", true},
    {'f', "formato", true},
    {'o', "salida", true},
    {'q', "silencio", false},
    {'j', "hilos", true},
    {'n', "nombre", true},
    {0, "todas", false},
    {0, "hoja", true},
    {0, "", false},
}};

std::string u8(const QString &s)
{
    return s.toUtf8().toStdString();
}

QString q(const std::string &s)
{
    return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}

// The long option that `nombre` names exactly or starts, alone.
const Definicion *buscarLarga(const std::string &nombre)
{
    const Definicion *encontrada = nullptr;
    std::string candidatas;
    for (const Definicion &d : kOpciones) {
        const std::string larga = d.larga;
        if (larga.empty())
            continue;
        if (larga == nombre)
            return &d;
        if (larga.starts_with(nombre)) {
            candidatas += (candidatas.empty() ? "" : ", ") + ("--" + larga);
            // The first match is kept and a second swaps it for the closing entry: "form" finds
            // formato alone, while "h" meets help, hilos and hoja and is refused with all three
            // listed.
            encontrada = encontrada == nullptr ? &d : &kOpciones.back();
        }
    }
    if (encontrada == &kOpciones.back())
        throw MalUso{"opción ambigua: --" + nombre + " (puede ser " + candidatas + ")"};
    return encontrada;
}

const Definicion *buscarCorta(char c)
{
    // The test on c keeps a zero byte from matching the entries that have no short letter.
    for (const Definicion &d : kOpciones)
        if (d.corta == c && c != 0)
            return &d;
    return nullptr;
}

// The arguments with every long option written in full, after checking
// that each option exists and has its value.
QStringList normalizar(const std::vector<std::string> &args)
{
    QStringList out;
    bool soloArgumentos = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string &a = args[i];
        if (soloArgumentos || a == "-" || !a.starts_with("-")) {
            out << q(a);
            continue;
        }
        if (a == "--") {
            // The mark itself is copied too, so that the parser also stops looking for options
            // there.
            soloArgumentos = true;
            out << q(a);
            continue;
        }
        if (a.starts_with("--")) {
            const auto igual = a.find('=');
            const std::string nombre
                = a.substr(2, igual == std::string::npos ? std::string::npos : igual - 2);
            // An empty name, as in "--=x", is refused here, since every long name starts with the
            // empty text. For "--form=csv" the name is "form" and the output "--formato=csv".
            const Definicion *d = nombre.empty() ? nullptr : buscarLarga(nombre);
            if (d == nullptr)
                throw MalUso{"opción desconocida: " + a.substr(0, igual)};
            if (!d->valor && igual != std::string::npos)
                throw MalUso{"la opción --" + std::string(d->larga) + " no lleva valor"};
            if (d->valor && igual == std::string::npos && i + 1 >= args.size())
                throw MalUso{"a la opción --" + std::string(d->larga) + " le falta su valor"};
            out << q(
                "--" + std::string(d->larga) + (igual == std::string::npos ? "" : a.substr(igual)));
            // The value is copied unexamined and skipped by the loop, so one that starts with a
            // dash is not taken for an option.
            if (d->valor && igual == std::string::npos)
                out << q(args[++i]);
            continue;
        }
        // Short options, bundled: one that takes a value takes the rest.
        for (std::size_t k = 1; k < a.size(); ++k) {
            const Definicion *d = buscarCorta(a[k]);
            if (d == nullptr)
                throw MalUso{"opción desconocida: -" + std::string(1, a[k])};
            out << q("--" + std::string(d->larga));
            if (!d->valor)
                continue;
            // In "-qj4", q gives --silencio and the loop goes on; j takes a value, so the rest,
            // "4", follows --hilos. With nothing left in the bundle, the next argument is the
            // value.
            if (k + 1 < a.size())
                out << q(a.substr(k + 1));
            else if (i + 1 < args.size())
                out << q(args[++i]);
            else
                throw MalUso{"a la opción -" + std::string(1, a[k]) + " le falta su valor"};
            break;
        }
    }
    return out;
}

char leerDelimitador(const std::string &valor)
{
    if (valor == "tab" || valor == "\\t" || valor == "\t")
        return '\t';
    // One ASCII byte is accepted; «ñ» is two bytes in UTF-8 and fails the size test. A quote or a
    // line end is refused, and so is a zero byte, which in Opciones means that no delimiter was
    // given.
    if (valor.size() == 1 && valor != "\"" && valor != "\n" && valor != "\r"
        && static_cast<unsigned char>(valor[0]) < 0x80 && valor[0] != '\0')
        return valor[0];
    throw MalUso{
        "delimitador no válido: «" + valor + "» (use un solo carácter, como «,» o «;», o «tab»)"};
}

// A name given as an argument: not a file, and not written like one (a
// path, or a word with an extension such as "lista.txt").
bool pareceNombre(const std::string &a)
{
    if (a.find('/') != std::string::npos || a.find('\\') != std::string::npos)
        return false;
    // Comes before the extension test, so that "Ana J.Gil" counts as a name although "Gil" would
    // pass for an extension.
    if (a.find(' ') != std::string::npos)
        return true;
    const auto punto = a.rfind('.');
    if (punto == std::string::npos || punto + 1 == a.size())
        return true;
    const std::string ext = a.substr(punto + 1);
    if (ext.size() > 4)
        return true;
    for (const char c : ext)
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')))
            return true;
    return false;
}

} // namespace

Opciones leerOpciones(const std::vector<std::string> &args, bool (*esFichero)(const std::string &))
{
    QCommandLineParser p;
    p.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    p.setOptionsAfterPositionalArgumentsMode(QCommandLineParser::ParseAsOptions);
    for (const Definicion &d : kOpciones) {
        // The nameless closing entry is a mark for buscarLarga, not an option to register.
        if (*d.larga == 0)
            continue;
        QCommandLineOption o(QString::fromLatin1(d.larga));
        if (d.valor)
            o.setValueName(QStringLiteral("valor"));
        p.addOption(o);
    }
    // The program's name first, as the parser expects.
    QStringList todos = normalizar(args);
    todos.prepend(QStringLiteral("orvendal-verificar"));
    if (!p.parse(todos))
        throw MalUso{u8(p.errorText())};

    Opciones o;
    o.ayuda = p.isSet("help");
    o.version = p.isSet("version");
    o.silencio = p.isSet("silencio");
    o.todas = p.isSet("todas");
    if (p.isSet("base")) {
        // When an option is repeated its last value counts, here and for the other single values
        // below.
        o.base = u8(p.values("base").constLast());
        if (o.base->empty())
            throw MalUso{"--base necesita el fichero de la base de datos"};
    }
    if (p.isSet("columna")) {
        o.columna = u8(p.values("columna").constLast());
        if (formas::normalizarBlancos(*o.columna).empty())
            throw MalUso{"--columna necesita un número o el nombre de una columna"};
    }
    if (p.isSet("delimitador"))
        o.delimitador = leerDelimitador(u8(p.values("delimitador").constLast()));
    if (p.isSet("formato")) {
        const std::string f = u8(p.values("formato").constLast());
        if (f == "tsv")
            o.formato = Salida::Formato::Tsv;
        else if (f == "csv")
            o.formato = Salida::Formato::Csv;
        else if (f == "json")
            o.formato = Salida::Formato::Json;
        else if (f == "xlsx")
            o.formato = Salida::Formato::Xlsx;
        else
            throw MalUso{"formato no válido: «" + f + "» (tsv, csv, json o xlsx)"};
    }
    if (p.isSet("hoja")) {
        o.hoja = u8(p.values("hoja").constLast());
        if (formas::normalizarBlancos(*o.hoja).empty())
            throw MalUso{"--hoja necesita el nombre o el número de una hoja"};
    }
    // Runs after --formato has been read, so an explicit format wins over the file's ending. The
    // size test leaves out a file called just ".xlsx".
    if (p.isSet("salida")) {
        o.salida = u8(p.values("salida").constLast());
        if (o.salida->empty())
            throw MalUso{"--salida necesita el nombre de un fichero"};
        // A workbook's name asks for a workbook.
        if (!o.formato && o.salida->size() > 5
            && q(*o.salida).endsWith(QStringLiteral(".xlsx"), Qt::CaseInsensitive))
            o.formato = Salida::Formato::Xlsx;
    }
    if (p.isSet("hilos")) {
        const std::string h = u8(p.values("hilos").constLast());
        bool ok = false;
        const uint n = q(h).toUInt(&ok);
        if (!ok || n == 0)
            throw MalUso{"número de hilos no válido: «" + h + "» (un número desde 1)"};
        // A count above kMaxThreads is lowered to it, not refused. Zero was refused above because
        // in Opciones it stands for no choice made.
        o.hilos = std::min<unsigned>(n, orv::parallel::kMaxThreads);
    }
    for (const QString &n : p.values("nombre"))
        o.entradas.push_back({u8(n), true});
    for (const QString &a : p.positionalArguments()) {
        const std::string s = u8(a);
        // An existing file wins over the look of the text, so a file called "Ana" is entered as a
        // file. A missing "lista.txt" also stays a file, not a name to check.
        const bool nombre = s != "-" && !esFichero(s) && pareceNombre(s);
        o.entradas.push_back({s, nombre});
    }
    return o;
}

} // namespace verificar
