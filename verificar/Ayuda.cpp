// The texts of --help and --version.
#include "Verificador.h"

namespace verificar {

// Returns the whole text in one string and prints nothing itself, so the caller picks the stream.
// The options, defaults, column names and exit codes in it are written by hand and not derived
// from a table: a change to how the program behaves needs the same change in these lines.
std::string ayuda()
{
    // Adjacent literals are joined when compiled, so ORV_CONTACTO has to be a macro that expands
    // to a string literal; a variable would not compile there. Each line carries its own \n,
    // because nothing wraps the text later. Option descriptions begin after 26 characters: "  -c,
    // --columna=N|NOMBRE" takes 24 and two blanks follow. Count characters rather than bytes when
    // lining up, since « and accented letters take two bytes in UTF-8. The doubled backslash in
    // \\xHH prints one; a single one would start a hexadecimal escape.
    return "Uso: orvendal-verificar [OPCIÓN]... [FICHERO|NOMBRE]...\n"
           "Verifica nombres científicos contra la lista de nombres de Orvendal y escribe\n"
           "en la salida estándar una fila de resultado por cada fila leída, en el mismo\n"
           "orden y a medida que se leen. Sin FICHERO ni NOMBRE, o con «-», lee la entrada\n"
           "estándar. Un argumento que no es un fichero y no está escrito como uno (con\n"
           "una barra o una extensión como «.txt») es un nombre que verificar.\n"
           "\n"
           "Entrada: un nombre por línea o una tabla CSV o TSV con encabezado, como la\n"
           "guardan las hojas de cálculo. Sin --columna, una tabla se lee de la columna\n"
           "cuyo encabezado es «nombre científico», «scientificName», «nombre», «especie»,\n"
           "«taxon» o «name» (sin contar acentos ni mayúsculas). Se lee UTF-8, Windows-1252,\n"
           "UTF-16 y UTF-32. Una hoja de cálculo .xlsx u .ods (reconocida por su contenido,\n"
           "no por su nombre) se lee de la primera hoja con ese encabezado, aunque tenga un\n"
           "título encima; sin él, cada fila de la primera hoja con datos es un nombre.\n"
           "\n"
           "Opciones:\n"
           "  -b, --base=FICHERO      usa esta base de datos en lugar de la de Orvendal\n"
           "  -c, --columna=N|NOMBRE  toma los nombres de la columna N (desde 1) o de la\n"
           "                          columna con ese encabezado\n"
           "  -d, --delimitador=C     separador de la tabla: un carácter como «,» o «;», o\n"
           "                          «tab»; si no se indica, se deduce del encabezado\n"
           "      --hoja=NOMBRE|N     lee esa hoja de la hoja de cálculo (N desde 1)\n"
           "  -f, --formato=FORMATO   tsv (si no se indica), csv, json (JSON Lines) o xlsx\n"
           "                          (xlsx también si FICHERO de --salida acaba en .xlsx;\n"
           "                          nunca en la terminal)\n"
           "  -o, --salida=FICHERO    escribe el resultado en FICHERO\n"
           "  -n, --nombre=NOMBRE     verifica NOMBRE (se puede repetir)\n"
           "  -j, --hilos=N           usa N hilos (todos los procesadores si no se indica)\n"
           "      --todas             da todos los candidatos de un nombre, uno por fila\n"
           "  -q, --silencio          sin barra de progreso ni resumen\n"
           "  -h, --help              muestra esta ayuda y termina\n"
           "  -V, --version           muestra la versión y termina\n"
           "\n"
           "Las opciones largas se pueden abreviar mientras no haya dudas.\n"
           "\n"
           "Salida: las columnas de la entrada y después tipo (exacto, sin_autor, aproximado,\n"
           "ninguno o ambiguo), nombre_encontrado, id, estatus, nombres_correctos, familia,\n"
           "distancia y motivo. Una tabla CSV se escribe con su mismo separador; con marca de\n"
           "orden de bytes y CR LF si la entrada los tenía o estaba en Windows-1252. En TSV\n"
           "y CSV, los caracteres de control se escriben como \\xHH y una celda que empieza\n"
           "por =, +, - o @ (y no es un número) lleva un apóstrofo delante.\n"
           "\n"
           "Estado de salida: 0 si el lote se verificó, coincidiera lo que coincidiera; 1 si\n"
           "no se pudo abrir la base de datos; 2 si las opciones no son válidas o no se pudo\n"
           "leer la entrada; 3 si no se pudo escribir la salida; 130 si se interrumpió.\n"
           "\n"
           "Comunique los errores a <" ORV_CONTACTO ">.\n";
}

// Like ayuda(), builds the text and leaves the writing to the caller. The string ends in a line
// end, so none has to be added when it is printed.
std::string version()
{
    // The first line keeps the GNU layout for --version: program, package in parentheses, version.
    // ORV_VERSION must be a string literal macro, as it is joined to its neighbours when compiled.
    // The year below is plain text and does not follow the build.
    return "orvendal-verificar (Orvendal) " ORV_VERSION "\n"
           "Copyright (C) 2026 los autores de Orvendal.\n"
           "Licencia GPLv3+: GNU GPL versión 3 o posterior <https://gnu.org/licenses/gpl.html>.\n"
           "Esto es software libre: usted es libre de cambiarlo y redistribuirlo.\n"
           "No hay NINGUNA GARANTÍA, hasta donde permite la ley.\n";
}

} // namespace verificar
