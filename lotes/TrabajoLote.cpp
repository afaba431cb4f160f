/*
 * Reads files and checks names on one worker thread, so that the caller does not wait. TrabajoLote
 * gives each request a new number from an atomic counter shared with ObreroLote and queues it
 * there; the worker compares its number with the counter and stops once they differ, which is how
 * a new request or cancelar ends the earlier one. The connection and the loaded Comprobador stay
 * with the worker between runs. Results go back as signals that carry the run's number.
 */
#include "TrabajoLote.h"

#include "CadenaConexion.h"
#include "Comprobador.h"
#include "ErrorLibro.h"
#include "Lote.h"
#include "MensajesConexion.h"
#include "jet/ComError.h"
#include "parallel/Parallel.h"
#include "sql/Connection.h"

#include <QElapsedTimer>

#include <QFileInfo>

namespace lotes {

namespace {
// Threads that check (this one counted): every CPU the process may use,
// as the checker uses them; the window's thread only handles the chunks.
unsigned hilosDeTrabajo()
{
    // A budget of 7 gives 8 threads, unless kMaxThreads is lower.
    return std::min(orv::parallel::kMaxThreads, orv::parallel::threadBudget() + 1);
}
} // namespace

// Lives on the worker thread.
class ObreroLote : public QObject {
    Q_OBJECT

public:
    explicit ObreroLote(std::shared_ptr<std::atomic<int>> generacion)
        : generacion_(std::move(generacion))
    {
    }

    void correr(int corrida, const UbicacionBase::Base &base,
        const std::shared_ptr<const EntradaLote> &entrada)
    {
        const auto vigente = [&] { return generacion_->load() == corrida; };
        // A run queued behind another may be out of date before it starts; it then ends without
        // opening anything.
        if (!vigente())
            return;
        if (!comprobador_ || base.ruta != ruta_ || base.contrasena != contrasena_) {
            // The checker goes before the connection it was loaded from. If the new list then
            // fails to load, comprobador_ stays null and the next run tries again.
            comprobador_.reset();
            conexion_.reset();
            emit aviso(corrida, QStringLiteral("Abriendo la lista de nombres…"));
            auto conexion = std::make_unique<orv::Connection>();
            try {
                conexion->ReadTablesAtOnce(CadenaConexion::tablas());
                conexion->Open(CadenaConexion::construir(base.ruta, base.contrasena), std::string(),
                    std::string(), -1);
            } catch (const orv::ComError &c) {
                emit terminado(corrida,
                    c.number() == orv::hr::kAuthenticationFailed
                        ? MensajesConexion::contrasena(QFileInfo(base.archivo).fileName())
                        : MensajesConexion::noDisponible(base.carpeta));
                return;
            }
            emit aviso(corrida, QStringLiteral("Leyendo la lista de nombres…"));
            auto comprobador = std::make_unique<verificar::Comprobador>();
            try {
                comprobador->cargar(*conexion, hilosDeTrabajo());
            } catch (const std::exception &) {
                emit terminado(corrida,
                    QStringLiteral("No se pudo leer la lista de nombres de ") + base.archivo
                        + QStringLiteral("."));
                return;
            }
            // Kept only once both steps have succeeded, so whenever comprobador_ is set, ruta_ and
            // contrasena_ are those of its list.
            conexion_ = std::move(conexion);
            comprobador_ = std::move(comprobador);
            ruta_ = base.ruta;
            contrasena_ = base.contrasena;
        }
        emit listaCargada(corrida, static_cast<qint64>(comprobador_->nombres()));

        // Rows checked on several threads (Comprobador is const and safe
        // for that), handed back in input order on this one.
        QList<QStringList> trozo;
        // inicio is the input row of the first result in trozo, hechas the number of results
        // handed back so far.
        std::size_t inicio = 0, hechas = 0;
        QElapsedTimer reloj;
        reloj.start();
        const verificar::Comprobador &comprobador = *comprobador_;
        // Runs on several threads at once, so the state it shares is only read: the const checker
        // and the atomic counter. Even a cancelled row returns one empty result, because escribir
        // takes front().
        const verificar::Lote::Trabajo trabajo = [&](verificar::FilaEntrada &fila) {
            if (!vigente()) // cancelled: the rest are dropped unread
                return verificar::Lote::Filas{{}};
            return verificar::Lote::Filas{fila.motivo.empty()
                    ? comprobador.comprobar(fila.campos.front())
                    : verificar::Comprobador::sinComprobar(fila.motivo)};
        };
        const verificar::Lote::Escribir escribir = [&](verificar::Lote::Filas &r) {
            QStringList fila;
            fila.reserve(static_cast<qsizetype>(r.front().size()));
            for (const std::string &c : r.front())
                fila.append(QString::fromStdString(c));
            trozo.append(std::move(fila));
            ++hechas;
            // Large blocks spare the window a signal per row, and the 100 ms limit keeps slow
            // lists moving on screen. The clock is read only when a row arrives.
            if (trozo.size() >= TrabajoLote::kTrozo || reloj.elapsed() >= 100) {
                if (vigente())
                    emit resultados(corrida, static_cast<qint64>(inicio), trozo);
                inicio = hechas;
                trozo.clear();
                reloj.restart();
            }
        };
        {
            const unsigned hilos = hilosDeTrabajo();
            verificar::Lote lote(hilos, trabajo, escribir);
            for (std::size_t i = 0; i < entrada->filas.size() && vigente(); ++i) {
                verificar::FilaEntrada fila;
                fila.motivo = entrada->motivos[i];
                // The name is the only field, so front() in trabajo finds it; a row too short for
                // the names' column gives an empty one.
                fila.campos.push_back(entrada->nombre(i));
                lote.anadir(std::move(fila));
            }
            // Rows may still be in progress here, and the last ones reach trozo only through
            // escribir, so trozo must not be read before this returns.
            lote.esperar();
        }
        if (!vigente())
            return;
        // The rest that filled no block: 600 rows with no cut by time go out as 256, 256 and these
        // 88.
        if (!trozo.isEmpty())
            emit resultados(corrida, static_cast<qint64>(inicio), trozo);
        emit terminado(corrida, QString());
    }

    void leer(int corrida, const QString &ruta, std::optional<std::size_t> hoja,
        std::optional<std::size_t> columna)
    {
        if (generacion_->load() != corrida)
            return;
        std::shared_ptr<const EntradaLote> entrada;
        QString error;
        try {
            // On failure entrada stays null, which is how the receiver tells an error from a file
            // read.
            entrada = std::make_shared<const EntradaLote>(leerEntrada(ruta, hoja, columna));
        } catch (const verificar::ErrorLibro &e) {
            error = QString::fromStdString(e.what());
        } catch (const std::bad_alloc &) {
            error = QStringLiteral("no hay memoria suficiente para leerlo");
        }
        emit leida(corrida, entrada, error);
    }

signals:
    void leida(
        int corrida, const std::shared_ptr<const EntradaLote> &entrada, const QString &error);
    void aviso(int corrida, const QString &texto);
    void listaCargada(int corrida, qint64 nombres);
    void resultados(int corrida, qint64 inicio, const QList<QStringList> &filas);
    void terminado(int corrida, const QString &error);

private:
    std::shared_ptr<std::atomic<int>> generacion_;
    std::unique_ptr<orv::Connection> conexion_;
    std::unique_ptr<verificar::Comprobador> comprobador_;
    QString ruta_, contrasena_;
};

TrabajoLote::TrabajoLote(QObject *parent)
    : QObject(parent)
    , generacionCompartida_(std::make_shared<std::atomic<int>>(0))
    , generacion_(*generacionCompartida_)
{
    // Made without a parent, as Qt does not move an object that has one to another thread; the
    // finished signal deletes it instead.
    obrero_ = new ObreroLote(generacionCompartida_);
    obrero_->moveToThread(&hilo_);
    connect(&hilo_, &QThread::finished, obrero_, &QObject::deleteLater);
    // The two objects live on different threads, so Qt queues these signals and they come out on
    // the thread of TrabajoLote, in the order sent.
    connect(obrero_, &ObreroLote::leida, this, &TrabajoLote::leida);
    connect(obrero_, &ObreroLote::aviso, this, &TrabajoLote::aviso);
    connect(obrero_, &ObreroLote::listaCargada, this, &TrabajoLote::listaCargada);
    connect(obrero_, &ObreroLote::resultados, this, &TrabajoLote::resultados);
    connect(obrero_, &ObreroLote::terminado, this, &TrabajoLote::terminado);
    hilo_.setObjectName(QStringLiteral("orv-lotes"));
    hilo_.start();
}

TrabajoLote::~TrabajoLote()
{
    // Raising the counter lets a run in progress end early. quit takes effect only once the worker
    // is back in its event loop, and wait is needed because a QThread must not be destroyed while
    // running.
    cancelar();
    hilo_.quit();
    hilo_.wait();
}

int TrabajoLote::empezar(
    const UbicacionBase::Base &base, std::shared_ptr<const EntradaLote> entrada)
{
    // Raised before the call is queued, so the run in progress starts to stop at once. The queued
    // call holds its own share of entrada, so the rows outlive a change of file in the window.
    const int corrida = ++generacion_;
    QMetaObject::invokeMethod(
        obrero_,
        [o = obrero_, corrida, base, entrada = std::move(entrada)] {
            o->correr(corrida, base, entrada);
        },
        Qt::QueuedConnection);
    return corrida;
}

int TrabajoLote::leer(
    const QString &ruta, std::optional<std::size_t> hoja, std::optional<std::size_t> columna)
{
    const int corrida = ++generacion_;
    QMetaObject::invokeMethod(
        obrero_,
        [o = obrero_, corrida, ruta, hoja, columna] { o->leer(corrida, ruta, hoja, columna); },
        Qt::QueuedConnection);
    return corrida;
}

void TrabajoLote::cancelar()
{
    ++generacion_;
}

} // namespace lotes

#include "TrabajoLote.moc"
