// The part of the text outputs (TSV/CSV, JSON Lines) that writes to a
// stream: rows gathered in a buffer and written out in large pieces, the
// system's error number of the first write that failed kept.
#pragma once

#include "Salida.h"

#include <cerrno>
#include <cstddef>
#include <ostream>
#include <string>

namespace verificar {

class SalidaEnFlujo : public Salida {
public:
    bool vaciar() override
    {
        escribir();
        if (out_) {
            errno = 0;
            out_.flush();
            anotar();
        }
        return static_cast<bool>(out_);
    }
    int error() const override { return error_; }

protected:
    explicit SalidaEnFlujo(std::ostream &out)
        : out_(out)
    {
    }

    // Writes the buffer out once it holds a large piece.
    void escribirSiLleno()
    {
        if (buffer_.size() >= kPieza)
            escribir();
    }

    std::string buffer_;

private:
    static constexpr std::size_t kPieza = 1 << 16;

    void escribir()
    {
        if (out_) {
            errno = 0;
            out_.write(buffer_.data(), static_cast<std::streamsize>(buffer_.size()));
            anotar();
        }
        buffer_.clear();
    }
    void anotar()
    {
        if (!out_ && error_ == 0)
            error_ = errno;
    }

    std::ostream &out_;
    int error_ = 0;
};

} // namespace verificar
