// Finds the entries of the name list that a written name stands for, in
// three steps, each tried only when the one before finds nothing:
//   1. the exact text: blanks at the ends ignored, runs of blanks as one,
//      case folded (FormasNombre);
//   2. the name without its authorship against the entries' names without
//      theirs;
//   3. misspellings of the name without authorship: entries whose name
//      without authorship lies within the Damerau-Levenshtein bound (1 for a
//      name of up to 10 letters, 2 beyond). The genus is matched first: the
//      entries of the same genus are tried, and only when none is close
//      enough the genera within the bound; the distance is that of the
//      genera plus that of the rest.
// Every entry found in the first step that finds any is given (several:
// an ambiguous name); in step 3 all the closest.
//
// The index is built once per list: hashed keys for steps 1 and 2, the
// entries grouped by genus, and, when a genus is first not found, a
// deletion neighbourhood of the genera (each genus with up to two of its
// characters left out), so that no step scans the list.
#pragma once

#include "Distancia.h"
#include "ListaNombres.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace verificar {

class IndiceNombres {
public:
    enum class Paso { Ninguno, Exacto, SinAutor, Aproximado };

    struct Resultado {
        Paso paso = Paso::Ninguno;
        std::vector<std::uint32_t> filas; // rows of the list, ascending
        int distancia = 0; // step 3 only
    };

    // Indexes `nombres`, which the caller keeps alive and unchanged while
    // the index is used; rows are the list's. Throws std::bad_alloc when memory runs out (the
    // index is then empty).
    void construir(const ListaNombres &nombres);

    // The entries that `nombre` (UTF-8; invalid bytes read as U+FFFD) stands
    // for. The empty name, or one that begins with no word, finds nothing in
    // steps 2 and 3.
    Resultado buscar(std::string_view nombre);

    // Work counted for the last buscar(): names compared by edit distance.
    std::size_t comparaciones() const { return comparaciones_; }

    // Whether the genus neighbourhood has been built (on first need).
    bool vecindadConstruida() const { return vecindad_.has_value(); }

private:
    struct Clave {
        std::uint64_t hash;
        std::uint32_t fila; // a row, or a genus in the neighbourhood
    };
    // Keys grouped by the top bits of their hash (about one group per key),
    // each group in the order the keys were given: built in linear time.
    struct Tabla {
        Tabla()
            : desplazamiento(63)
        {
        }
        // Replaces the table's keys with `claves` (groups hold them in
        // the order given).
        void construir(const std::vector<Clave> &claves);
        // Calls f(fila) for every key with this hash, in the order given.
        template <class F> void buscar(std::uint64_t hash, F f) const
        {
            if (claves.empty())
                return;
            const std::uint64_t g = hash >> desplazamiento;
            for (std::uint32_t k = inicio[g]; k < inicio[g + 1]; ++k)
                if (claves[k].hash == hash)
                    f(claves[k].fila);
        }
        std::vector<std::uint32_t> inicio;
        std::vector<Clave> claves;
        int desplazamiento;
    };

    std::string_view sinAutorDe(std::uint32_t fila) const;
    std::string_view restoDe(std::uint32_t fila) const;
    void construirVecindad();
    // Tries the entries of `genero`, `distanciaGenero` away from the name's
    // genus, against the rest of the name (`resto8` in UTF-8, `resto`
    // decoded), keeping in `r` the closest within `limite`.
    void probarGenero(std::uint32_t genero, int distanciaGenero, std::string_view resto8,
        std::u32string_view resto, int limite, Resultado &r);

    const ListaNombres *nombres_ = nullptr;
    Tabla exactas_;
    Tabla sinAutor_;
    std::string formas_; // the names without authorship, one after another
    std::vector<std::uint32_t> inicioForma_; // count + 1 offsets into formas_
    std::vector<std::uint16_t> finGenero_; // bytes of each form's genus
    std::unordered_map<std::string, std::uint32_t> generos_;
    std::vector<std::u32string> textoGenero_;
    std::vector<std::uint32_t> inicioCubeta_; // per genus, into filasCubeta_
    std::vector<std::uint32_t> filasCubeta_; // rows grouped by genus, ascending in each
    std::optional<Tabla> vecindad_; // deletions of each genus -> genus
    Distancia distancia_;
    std::u32string restoFila_;
    std::size_t comparaciones_ = 0;
};

} // namespace verificar
