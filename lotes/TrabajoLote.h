// The checking of a list, off the window's thread: the name list opened and
// indexed once (again only when another list is chosen), then the names
// checked with the checker's Comprobador on several threads (the checker's
// Lote), their results sent to the window in input order, in chunks of at
// most kTrozo rows or a tenth of a second.
// A run is cancelled, or replaced by a new one, at once: results of a run
// no longer current carry its old number and are dropped by the receiver.
#pragma once

#include "EntradaLote.h"
#include "UbicacionBase.h"

#include <QList>
#include <QObject>
#include <QStringList>
#include <QThread>

#include <atomic>
#include <memory>
#include <optional>

namespace lotes {

class ObreroLote;

class TrabajoLote : public QObject {
    Q_OBJECT

public:
    static constexpr int kTrozo = 256;

    explicit TrabajoLote(QObject *parent = nullptr);
    ~TrabajoLote() override;

    // Checks every row of `entrada` against the list `base`; returns the
    // run's number.
    int empezar(const UbicacionBase::Base &base, std::shared_ptr<const EntradaLote> entrada);

    // Reads `ruta` (leerEntrada) as a run of its own: the current one is
    // stopped. Returns the run's number.
    int leer(
        const QString &ruta, std::optional<std::size_t> hoja, std::optional<std::size_t> columna);

    // Stops the current run; nothing more of it is sent.
    void cancelar();

    // The current run's number.
    int actual() const { return generacion_.load(); }

signals:
    // The file of leer() is read: `entrada`, or `error` says why not.
    void leida(
        int corrida, const std::shared_ptr<const EntradaLote> &entrada, const QString &error);
    // What is being done before the rows start.
    void aviso(int corrida, const QString &texto);
    // The list is loaded: `nombres` names.
    void listaCargada(int corrida, qint64 nombres);
    // Rows from `inicio` checked: each the result columns of
    // Comprobador::columnas().
    void resultados(int corrida, qint64 inicio, const QList<QStringList> &filas);
    // The run ended: every row checked, or the list could not be read
    // (`error` says why).
    void terminado(int corrida, const QString &error);

private:
    QThread hilo_;
    ObreroLote *obrero_ = nullptr;
    std::shared_ptr<std::atomic<int>> generacionCompartida_;
    std::atomic<int> &generacion_;
};

} // namespace lotes
