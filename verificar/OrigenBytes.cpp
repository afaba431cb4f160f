/*
 * Reads bytes from memory, a C++ stream or a file descriptor behind one call that returns 0 at the
 * end of the input. The descriptor reader is the intricate one: both constructors end in
 * comprobar, which decides whether reads may have to wait, and leer then polls in short turns so
 * that the interruption flag is seen.
 */
#include "OrigenBytes.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <system_error>

namespace verificar {

std::string razon(int error)
{
    return std::error_code(error, std::generic_category()).message();
}

std::size_t OrigenMemoria::leer(char *destino, std::size_t n)
{
    const std::size_t k = std::min(n, bytes_.size() - pos_);
    std::memcpy(destino, bytes_.data() + pos_, k);
    pos_ += k;
    return k;
}

std::size_t OrigenFlujo::leer(char *destino, std::size_t n)
{
    in_.read(destino, static_cast<std::streamsize>(n));
    const auto k = static_cast<std::size_t>(in_.gcount());
    // A short read at the end sets failbit as well as eofbit, so only badbit counts as an error.
    if (in_.bad())
        throw ErrorEntrada("no se puede leer " + nombre_);
    return k;
}

OrigenFichero::OrigenFichero(
    const std::string &ruta, std::string nombre, const std::atomic<bool> *interrupcion)
    : fd_(-1)
    , propio_(true)
    , nombre_(std::move(nombre))
    , interrupcion_(interrupcion)
{
    do
        fd_ = ::open(ruta.c_str(), O_RDONLY | O_CLOEXEC);
    while (fd_ < 0 && errno == EINTR);
    if (fd_ < 0)
        throw ErrorEntrada("no se puede abrir " + nombre_ + ": " + razon(errno));
    comprobar();
}

OrigenFichero::OrigenFichero(int fd, std::string nombre, const std::atomic<bool> *interrupcion)
    : fd_(fd)
    , propio_(false)
    , nombre_(std::move(nombre))
    , interrupcion_(interrupcion)
{
    comprobar();
}

void OrigenFichero::comprobar()
{
    struct stat st { };
    if (::fstat(fd_, &st) != 0) {
        // Kept before close(), which may change errno. A constructor that throws runs no
        // destructor, so an owned descriptor is closed here.
        const int e = errno;
        if (propio_)
            ::close(fd_);
        fd_ = -1;
        throw ErrorEntrada("no se puede leer " + nombre_ + ": " + razon(e));
    }
    if (S_ISDIR(st.st_mode)) {
        if (propio_)
            ::close(fd_);
        fd_ = -1;
        throw ErrorEntrada("no se puede leer " + nombre_ + ": " + razon(EISDIR));
    }
    // Only a regular file gives a size; anything else is polled before it is read.
    if (S_ISREG(st.st_mode))
        tamano_ = static_cast<std::uint64_t>(st.st_size);
    else
        espera_ = true;
    dispositivo_ = static_cast<std::uint64_t>(st.st_dev);
    inodo_ = static_cast<std::uint64_t>(st.st_ino);
}

OrigenFichero::~OrigenFichero()
{
    if (propio_ && fd_ >= 0)
        ::close(fd_);
}

bool OrigenFichero::listo()
{
    if (!espera_)
        return true;
    pollfd p{fd_, POLLIN, 0};
    // The zero timeout asks without waiting. A closed pipe counts as ready too, since poll()
    // reports a hang-up unasked.
    return ::poll(&p, 1, 0) > 0;
}

std::size_t OrigenFichero::leer(char *destino, std::size_t n)
{
    for (;;) {
        if (interrupcion_ && interrupcion_->load())
            throw Interrumpido{};
        if (espera_) {
            // Waits a tenth of a second at a time, so that an interruption
            // is seen while the input is quiet.
            pollfd p{fd_, POLLIN, 0};
            const int r = ::poll(&p, 1, 100);
            // Goes back to the top, where the interruption flag is looked at again.
            if (r == 0 || (r < 0 && errno == EINTR))
                continue;
        }
        const ssize_t k = ::read(fd_, destino, n);
        if (k >= 0)
            return static_cast<std::size_t>(k);
        if (errno == EINTR)
            continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK) {
            // A non-blocking descriptor has no bytes yet: from now on it is polled, instead of
            // calling read() in a tight loop.
            espera_ = true;
            continue;
        }
        throw ErrorEntrada("no se puede leer " + nombre_ + ": " + razon(errno));
    }
}

} // namespace verificar
