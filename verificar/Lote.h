// The rows of a batch checked on several threads and written in input
// order as soon as each is ready: the caller hands rows in one at a time
// (anadir) and the written results come out through `escribir`, on the
// caller's thread only. At most a window of rows is in flight; when it is
// full, or when the caller waits (esperar), the caller checks rows itself
// until the oldest is done, so that one thread is enough.
#pragma once

#include "LectorEntrada.h"

#include <atomic>
#include <condition_variable>
#include <deque>
#include <exception>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace verificar {

class Lote {
public:
    using Filas = std::vector<std::vector<std::string>>;
    // The output rows for one input row; may run on any thread.
    using Trabajo = std::function<Filas(FilaEntrada &)>;
    // Called in input order on the caller's thread.
    using Escribir = std::function<void(Filas &)>;

    // `hilos` threads in all, the caller's counted. `interrupcion`, when
    // set, makes anadir() and esperar() throw Interrumpido after writing
    // the rows that are ready in order.
    Lote(unsigned hilos, Trabajo trabajo, Escribir escribir,
        const std::atomic<bool> *interrupcion = nullptr);
    ~Lote();
    Lote(const Lote &) = delete;
    Lote &operator=(const Lote &) = delete;

    void anadir(FilaEntrada &&fila);
    // Returns once every row handed in has been written. Rethrows what a
    // check threw.
    void esperar();

private:
    struct Hueco {
        FilaEntrada fila;
        Filas resultado;
        bool tomado = false;
        bool hecho = false;
    };
    void trabajar();
    // Writes the rows done at the head; then, unless `hasta` rows or fewer
    // are in flight, checks one row itself or waits. False when done.
    bool avanzar(std::size_t hasta);

    Trabajo trabajo_;
    Escribir escribir_;
    const std::atomic<bool> *interrupcion_;
    std::size_t ventana_;
    std::mutex m_;
    std::condition_variable hayTrabajo_, hayHecho_;
    unsigned dormidos_ = 0; // threads waiting for a row
    bool escritorEspera_ = false; // the caller waits for a row to be done
    std::deque<Hueco> huecos_;
    std::size_t libres_ = 0; // rows not yet taken
    bool fin_ = false;
    std::exception_ptr error_;
    std::vector<std::thread> hilos_;
};

} // namespace verificar
