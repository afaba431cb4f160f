// Finds the entries of the name list that a written name stands for. Every
// name (the list's, once, when the index is built, and the written one) is
// read into its parts (AnalisisNombre); its key is its genus and epithets,
// folded for names (no rank markers, authorship, qualifier or subgenus).
// In steps, each tried only when the one before finds nothing:
//   1. exacto: an entry with the same key whose whole text is the written
//      one (blanks at the ends ignored, runs of blanks as one, case folded
//      as the completion folds it: FormasNombre); a trailing word in lower
//      case that was read as an epithet may be an author's ("Pinus
//      religiosa kunth"), so the keys without such words are tried too;
//   2. sin_autor: the entries with the same key;
//   3. aproximado: entries within the edit bound, counted word by word
//      from the entry's words: a word of up to 3 letters must be exact, one
//      of 4 to 10 letters may take one edit, a longer one two, two in all;
//      a change of gender ending of an epithet is one edit; a genus alone
//      under 5 letters is never matched approximately; the changed word
//      keeps its first letter. The genus is matched first: the entries of
//      the same genus are tried, and only when none is close enough the
//      genera within the bound;
//   4. parcial: the name without its last epithet, again and again, down
//      to the genus, by key only (steps 1 and 2).
// Every entry of the step that finds any is given (in step 3 all the
// closest); choosing among them is the caller's (Comprobador).
//
// Bounded work: the genera are found through a deletion neighbourhood of
// their first kPrefijo letters only (up to two left out), and the edit
// distance fills only the cells within the bound of its diagonal, so no
// word length makes a search costly; a search that would fill more than
// kMaxCeldas cells, or read as many bytes of names, stops and says so
// (agotado).
//
// Built on several threads (orv::parallel): the names are read in parts
// side by side; the genera are numbered in one pass by a 64-bit hash of
// their text.
//
// Memory: the key of each name is held as a 32-bit hash beside its row;
// the names themselves are not copied, not even without their authors:
// each genus keeps its rows with two bytes of each key (first byte and
// length) for a first sieve, and an entry that passes it is read again
// from the list.
#pragma once

#include "AnalisisNombre.h"
#include "ListaNombres.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace verificar {

class IndiceNombres {
public:
    enum class Paso { Ninguno, Exacto, SinAutor, Aproximado, Parcial };

    static constexpr std::size_t kPrefijo = 8;
    static constexpr std::size_t kMaxCeldas = 40'000'000;

    struct Resultado {
        Paso paso = Paso::Ninguno;
        std::vector<std::uint32_t> filas; // rows of the list, ascending
        int distancia = 0; // step 3 only
        std::vector<std::string> fuera; // step 4: the epithets left out, as written
        bool agotado = false; // the search stopped at its bound
        std::size_t comparaciones = 0; // entries and genera compared by edit distance
    };

    IndiceNombres();
    ~IndiceNombres();
    IndiceNombres(IndiceNombres &&) noexcept;
    IndiceNombres &operator=(IndiceNombres &&) noexcept;

    // Indexes `nombres`, which the caller keeps alive and unchanged while
    // the index is used, on up to `hilos` threads (0: all the CPUs the
    // process may use). Throws std::bad_alloc when memory runs out (the
    // index is then empty).
    void construir(const ListaNombres &nombres, unsigned hilos = 0);

    // The entries that `nombre` (UTF-8; invalid bytes read as U+FFFD) stands
    // for. Safe to call from several threads at once.
    Resultado buscar(std::string_view nombre) const;
    Resultado buscar(std::string_view nombre, const NombreAnalizado &analizado) const;

    // Whether the genus neighbourhood has been built (on first need).
    bool vecindadConstruida() const;

    // Bytes the index holds.
    std::size_t bytes() const;

private:
    struct Clave {
        std::uint32_t hash;
        std::uint32_t fila; // a row, or a genus in the neighbourhood
    };
    // Keys grouped by the top bits of their hash (about two keys a group),
    // built by counting, in linear time (the callers sort what they find).
    struct Tabla {
        void construir(std::vector<Clave> &&claves);
        template <class F> void buscar(std::uint32_t hash, F f) const
        {
            if (claves.empty())
                return;
            const std::uint32_t g = hash >> desplazamiento;
            for (std::uint32_t k = inicio[g]; k < inicio[g + 1]; ++k)
                if (claves[k].hash == hash)
                    f(claves[k].fila);
        }
        std::size_t bytes() const;
        std::vector<std::uint32_t> inicio;
        std::vector<Clave> claves;
        int desplazamiento = 31;
    };
    struct Busqueda;
    struct Perezoso;

    void porClave(std::string_view texto, const NombreAnalizado &a, Resultado &r) const;
    void aproximado(const NombreAnalizado &a, Resultado &r) const;
    const Tabla &vecindad() const;

    const ListaNombres *nombres_ = nullptr;
    Tabla claves_; // key -> row
    std::vector<std::string> generos_; // folded
    std::vector<std::uint32_t> inicioCubeta_; // per genus, into filasCubeta_
    std::vector<std::uint32_t> filasCubeta_; // rows grouped by genus, ascending in each
    // Two bytes per entry of filasCubeta_: the first byte of its key after
    // the genus (0 for none), and that part's length in bytes (255: longer).
    std::string sellos_;
    Tabla generosPorHash_; // genus text -> genus
    std::unique_ptr<Perezoso> perezoso_; // the neighbourhood, built on first need
};

} // namespace verificar
