// Where the bytes of one input come from: a file or standard input (read
// with the system's calls, so that a failure comes with its reason and a
// terminal can be interrupted), a C++ stream, or bytes in memory.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <istream>
#include <stdexcept>
#include <string>
#include <string_view>

namespace verificar {

// An input that cannot be read: `what()` is the whole message, naming the
// input and the system's reason.
class ErrorEntrada : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Thrown by a read that the user interrupted (Ctrl-C).
struct Interrumpido { };

class OrigenBytes {
public:
    virtual ~OrigenBytes() = default;
    // Up to `n` bytes into `destino`: at least one unless the input has
    // ended (0). Throws ErrorEntrada or Interrumpido.
    virtual std::size_t leer(char *destino, std::size_t n) = 0;
    // Whether leer() would return without waiting (for a terminal or a
    // pipe: whether bytes are there already).
    virtual bool listo() { return true; }
    // The input's size in bytes when known (a regular file), else 0.
    virtual std::uint64_t tamano() const { return 0; }
};

class OrigenMemoria : public OrigenBytes {
public:
    explicit OrigenMemoria(std::string_view bytes)
        : bytes_(bytes)
    {
    }
    std::size_t leer(char *destino, std::size_t n) override;
    std::uint64_t tamano() const override { return bytes_.size(); }

private:
    std::string_view bytes_;
    std::size_t pos_ = 0;
};

class OrigenFlujo : public OrigenBytes {
public:
    OrigenFlujo(std::istream &in, std::string nombre)
        : in_(in)
        , nombre_(std::move(nombre))
    {
    }
    std::size_t leer(char *destino, std::size_t n) override;

private:
    std::istream &in_;
    std::string nombre_;
};

// A file descriptor: a file opened by name (closed at the end) or standard
// input (left open). `interrupcion`, when set, ends a wait for bytes.
class OrigenFichero : public OrigenBytes {
public:
    // Opens `ruta`; `nombre` is how messages call it. Throws ErrorEntrada.
    OrigenFichero(const std::string &ruta, std::string nombre,
        const std::atomic<bool> *interrupcion = nullptr);
    // Reads `fd`, which stays open. Throws ErrorEntrada when it is closed or
    // a folder.
    OrigenFichero(int fd, std::string nombre, const std::atomic<bool> *interrupcion = nullptr);
    ~OrigenFichero() override;
    OrigenFichero(const OrigenFichero &) = delete;
    OrigenFichero &operator=(const OrigenFichero &) = delete;

    std::size_t leer(char *destino, std::size_t n) override;
    bool listo() override;
    std::uint64_t tamano() const override { return tamano_; }
    // The file's device and inode, to tell it apart from the output.
    std::uint64_t dispositivo() const { return dispositivo_; }
    std::uint64_t inodo() const { return inodo_; }

private:
    void comprobar();

    int fd_;
    bool propio_;
    std::string nombre_;
    const std::atomic<bool> *interrupcion_;
    std::uint64_t tamano_ = 0, dispositivo_ = 0, inodo_ = 0;
    bool espera_ = false; // a terminal or a pipe: reads may wait
};

// The system's reason for `error` (an errno value), in the user's language.
std::string razon(int error);

} // namespace verificar
