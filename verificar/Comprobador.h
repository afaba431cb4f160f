// One written name to its result columns: the list's names loaded and
// indexed once, then each name read into its parts (AnalisisNombre), looked
// up (IndiceNombres), one entry chosen among those found (Eleccion), scored,
// and described with the window's own queries (FichaNombre).
//
// comprobar() and comprobarTodas() may be called from several threads at
// once: the matching and the queries run side by side, each thread's
// queries on a connection of its own over the same tables (one for each of
// the threads cargar() is given, opened there), with the entries read kept
// per connection.
#pragma once

#include "FichaNombre.h"
#include "IndiceNombres.h"
#include "ListaNombres.h"

#include "sql/Connection.h"

#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace verificar {

class Comprobador {
public:
    Comprobador();
    ~Comprobador();
    Comprobador(const Comprobador &) = delete;
    Comprobador &operator=(const Comprobador &) = delete;

    // The names of the result columns, written after the input's, in order:
    // tipo, nombre_encontrado, id, estatus, nombres_correctos, familia,
    // distancia, puntuacion, calificador, motivo.
    static const std::vector<std::string> &columnas();

    // What --help says of how names are read and matched and of the result
    // columns (Spanish, lines of up to 80 columns, ending in a line end).
    static const std::string &ayuda();

    // A result row for an input row that cannot be checked: tipo "ninguno"
    // and `motivo` as the reason.
    static std::vector<std::string> sinComprobar(const std::string &motivo);

    // Reads the names of `conexion` (which must outlive this object) and
    // indexes them on up to `hilos` threads (0: every CPU the process may
    // use); opens a connection over its tables for each thread but the
    // first of `hilos` (0: as many as the thread budget allows). Throws ComError when the names
    // cannot be read, std::bad_alloc when memory runs out.
    void cargar(orv::Connection &conexion, unsigned hilos = 0);

    // Names in the list loaded.
    std::size_t nombres() const { return lista_.size(); }

    // The result columns for one written name (UTF-8), as many as
    // columnas() names: the best entry, or every entry left when they
    // cannot be told apart (tipo "ambiguo").
    std::vector<std::string> comprobar(std::string_view nombre) const;

    // One row for each entry the name found, of the best kind found (all
    // the exact ones, or all those without authorship, ...), before any is
    // chosen; a single "ninguno" row when none.
    std::vector<std::vector<std::string>> comprobarTodas(std::string_view nombre) const;

    // Bytes held by the list and the index (not the database's own).
    std::size_t bytes() const { return lista_.bytesPropios() + indice_.bytes(); }

private:
    struct Busqueda;
    Busqueda buscar(std::string_view nombre, std::vector<std::string> &rechazo) const;
    Ficha ficha(std::uint32_t fila) const;
    struct PorHilo;
    void describir(const std::vector<std::uint32_t> &filas, std::vector<std::string> &r) const;

    ListaNombres lista_;
    IndiceNombres indice_;
    orv::Connection *conexion_ = nullptr;
    // One for each thread (by the thread's number, modulo their count),
    // each used by one thread at a time.
    std::unique_ptr<PorHilo[]> porHilo_;
    unsigned conexiones_ = 1; // in porHilo_
};

} // namespace verificar
