#include "Lote.h"

#include "OrigenBytes.h"

#include <chrono>

namespace verificar {

namespace {
constexpr std::size_t kDespertar = 16; // rows waiting before a thread is woken
} // namespace

Lote::Lote(
    unsigned hilos, Trabajo trabajo, Escribir escribir, const std::atomic<bool> *interrupcion)
    : trabajo_(std::move(trabajo))
    , escribir_(std::move(escribir))
    , interrupcion_(interrupcion)
    , ventana_(hilos <= 1 ? 1 : std::size_t{hilos} * 64)
{
    for (unsigned i = 1; i < hilos; ++i) {
        try {
            hilos_.emplace_back([this] { trabajar(); });
        } catch (const std::system_error &) {
            break; // fewer threads: the caller does the rest
        }
    }
}

Lote::~Lote()
{
    {
        std::lock_guard lock(m_);
        fin_ = true;
    }
    hayTrabajo_.notify_all();
    for (std::thread &t : hilos_)
        t.join();
}

void Lote::trabajar()
{
    std::unique_lock lock(m_);
    for (;;) {
        while (!fin_ && libres_ == 0) {
            ++dormidos_;
            hayTrabajo_.wait(lock);
            --dormidos_;
        }
        if (fin_)
            return;
        Hueco *h = nullptr;
        for (auto it = huecos_.end() - static_cast<std::ptrdiff_t>(libres_); it != huecos_.end();
             ++it)
            if (!it->tomado) {
                h = &*it;
                break;
            }
        h->tomado = true;
        --libres_;
        lock.unlock();
        Filas r;
        std::exception_ptr e;
        try {
            r = trabajo_(h->fila);
        } catch (...) {
            e = std::current_exception();
        }
        lock.lock();
        h->resultado = std::move(r);
        h->hecho = true;
        if (e && !error_)
            error_ = e;
        if (escritorEspera_)
            hayHecho_.notify_all();
    }
}

bool Lote::avanzar(std::size_t hasta)
{
    Filas listas;
    std::vector<Filas> porEscribir;
    {
        std::unique_lock lock(m_);
        if (error_)
            std::rethrow_exception(error_);
        while (!huecos_.empty() && huecos_.front().hecho) {
            porEscribir.push_back(std::move(huecos_.front().resultado));
            huecos_.pop_front();
        }
        if (porEscribir.empty() && huecos_.size() > hasta) {
            if (libres_ > 0) {
                // Rows are taken oldest first, so the oldest free one is
                // the first of the last `libres_`.
                Hueco *h = nullptr;
                for (auto it = huecos_.end() - static_cast<std::ptrdiff_t>(libres_);
                     it != huecos_.end(); ++it)
                    if (!it->tomado) {
                        h = &*it;
                        break;
                    }
                h->tomado = true;
                --libres_;
                lock.unlock();
                Filas r = trabajo_(h->fila);
                lock.lock();
                h->resultado = std::move(r);
                h->hecho = true;
            } else {
                escritorEspera_ = true;
                hayHecho_.wait_for(lock, std::chrono::milliseconds(100));
                escritorEspera_ = false;
            }
        }
    }
    for (Filas &f : porEscribir)
        escribir_(f);
    if (interrupcion_ && interrupcion_->load())
        throw Interrumpido{};
    std::lock_guard lock(m_);
    return huecos_.size() > hasta;
}

void Lote::anadir(FilaEntrada &&fila)
{
    bool despertar = false;
    {
        std::lock_guard lock(m_);
        huecos_.push_back({std::move(fila), {}, false, false});
        ++libres_;
        // Waking a thread costs a call to the system, more than checking a
        // row: one is woken once a few rows wait, and it then takes rows
        // until none is left.
        despertar = dormidos_ > 0 && libres_ >= kDespertar;
    }
    if (despertar)
        hayTrabajo_.notify_one();
    while (avanzar(ventana_ - 1)) { }
}

void Lote::esperar()
{
    // The rows still waiting are shared with every thread that sleeps.
    bool despertar = false;
    {
        std::lock_guard lock(m_);
        despertar = dormidos_ > 0 && libres_ > 0;
    }
    if (despertar)
        hayTrabajo_.notify_all();
    while (avanzar(0)) { }
}

} // namespace verificar
