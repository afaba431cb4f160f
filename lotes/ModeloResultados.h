// The results of a run as a table: one row per input row checked, in input
// order, with the input name and the result columns the window shows; the
// count of each tipo kept as rows arrive. FiltroTipo shows the rows of one
// tipo only.
#pragma once

#include <QAbstractTableModel>
#include <QMap>
#include <QSortFilterProxyModel>
#include <QStringList>

namespace lotes {

class ModeloResultados : public QAbstractTableModel {
    Q_OBJECT

public:
    enum Columna {
        kNombre,
        kTipo,
        kEncontrado,
        kEstatus,
        kCorrectos,
        kFamilia,
        kDistancia,
        kPuntuacion,
        kMotivo,
        kColumnas
    };

    explicit ModeloResultados(QObject *parent = nullptr);

    // Empties the table; `nombres` are the names to be checked, in order.
    void reiniciar(QStringList nombres);
    // Rows from `inicio` (the next row expected): each the result columns
    // of Comprobador::columnas().
    void anadir(qint64 inicio, const QList<QStringList> &filas);

    // The result columns of row `fila` as the checker gives them.
    const QStringList &resultado(int fila) const { return resultados_[fila]; }
    const QList<QStringList> &resultados() const { return resultados_; }
    qsizetype esperadas() const { return nombres_.size(); }
    const QMap<QString, qint64> &conteos() const { return conteos_; }

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QVariant headerData(int section, Qt::Orientation o, int role) const override;

signals:
    void conteosCambiados();

private:
    QStringList nombres_;
    QList<QStringList> resultados_;
    QMap<QString, qint64> conteos_;
    std::vector<int> origen_; // of each shown column in the result columns; -1 for the name
};

// Rows whose tipo is the one chosen; all with an empty one.
class FiltroTipo : public QSortFilterProxyModel {
    Q_OBJECT

public:
    using QSortFilterProxyModel::QSortFilterProxyModel;
    void elegir(const QString &tipo);

protected:
    bool filterAcceptsRow(int fila, const QModelIndex &padre) const override;

private:
    QString tipo_;
};

} // namespace lotes
