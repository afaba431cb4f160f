#include "TrabajoLote.h"

#include "CadenaConexion.h"
#include "Comprobador.h"
#include "MensajesConexion.h"
#include "jet/ComError.h"
#include "sql/Connection.h"

#include <QElapsedTimer>
#include <QFileInfo>

namespace lotes {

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
        if (!vigente())
            return;
        if (!comprobador_ || base.ruta != ruta_ || base.contrasena != contrasena_) {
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
                comprobador->cargar(*conexion);
            } catch (const std::exception &) {
                emit terminado(corrida,
                    QStringLiteral("No se pudo leer la lista de nombres de ") + base.archivo
                        + QStringLiteral("."));
                return;
            }
            conexion_ = std::move(conexion);
            comprobador_ = std::move(comprobador);
            ruta_ = base.ruta;
            contrasena_ = base.contrasena;
        }
        emit listaCargada(corrida, static_cast<qint64>(comprobador_->nombres()));

        const std::size_t total = entrada->filas.size();
        QList<QStringList> trozo;
        std::size_t inicio = 0;
        QElapsedTimer reloj;
        reloj.start();
        for (std::size_t i = 0; i < total; ++i) {
            if (!vigente())
                return;
            std::vector<std::string> r = entrada->motivos[i].empty()
                ? comprobador_->comprobar(entrada->nombre(i))
                : verificar::Comprobador::sinComprobar(entrada->motivos[i]);
            QStringList fila;
            fila.reserve(static_cast<qsizetype>(r.size()));
            for (const std::string &s : r)
                fila.append(QString::fromStdString(s));
            trozo.append(std::move(fila));
            if (trozo.size() >= TrabajoLote::kTrozo || reloj.elapsed() >= 100) {
                emit resultados(corrida, static_cast<qint64>(inicio), trozo);
                inicio = i + 1;
                trozo.clear();
                reloj.restart();
            }
        }
        if (!trozo.isEmpty())
            emit resultados(corrida, static_cast<qint64>(inicio), trozo);
        emit terminado(corrida, QString());
    }

signals:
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
    obrero_ = new ObreroLote(generacionCompartida_);
    obrero_->moveToThread(&hilo_);
    connect(&hilo_, &QThread::finished, obrero_, &QObject::deleteLater);
    connect(obrero_, &ObreroLote::aviso, this, &TrabajoLote::aviso);
    connect(obrero_, &ObreroLote::listaCargada, this, &TrabajoLote::listaCargada);
    connect(obrero_, &ObreroLote::resultados, this, &TrabajoLote::resultados);
    connect(obrero_, &ObreroLote::terminado, this, &TrabajoLote::terminado);
    hilo_.setObjectName(QStringLiteral("orv-lotes"));
    hilo_.start();
}

TrabajoLote::~TrabajoLote()
{
    cancelar();
    hilo_.quit();
    hilo_.wait();
}

int TrabajoLote::empezar(
    const UbicacionBase::Base &base, std::shared_ptr<const EntradaLote> entrada)
{
    const int corrida = ++generacion_;
    QMetaObject::invokeMethod(
        obrero_,
        [o = obrero_, corrida, base, entrada = std::move(entrada)] {
            o->correr(corrida, base, entrada);
        },
        Qt::QueuedConnection);
    return corrida;
}

void TrabajoLote::cancelar()
{
    ++generacion_;
}

} // namespace lotes

#include "TrabajoLote.moc"
