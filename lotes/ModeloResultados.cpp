/*
 * Holds the results of the current run for a table view and filters them by tipo. reiniciar fixes
 * the names of the run, then each anadir appends the next block and updates the counts, so
 * nombres_ and resultados_ share one row index. Result rows keep the checker's columns, and data
 * finds the one to show through origen_.
 */
#include "ModeloResultados.h"

#include "Comprobador.h"

namespace lotes {

namespace {
// Columns are found by name, so the checker may reorder its own without changing the table shown.
int indiceDe(const char *columna)
{
    const auto &c = verificar::Comprobador::columnas();
    for (std::size_t i = 0; i < c.size(); ++i)
        if (c[i] == columna)
            return static_cast<int>(i);
    return -2; // a column this checker does not give: shown empty
}
} // namespace

// The entries of origen_ follow the order of Columna, as do the titles in headerData; the three
// must change together.
ModeloResultados::ModeloResultados(QObject *parent)
    : QAbstractTableModel(parent)
    , origen_{-1, indiceDe("tipo"), indiceDe("nombre_encontrado"), indiceDe("estatus"),
          indiceDe("nombres_correctos"), indiceDe("familia"), indiceDe("distancia"),
          indiceDe("puntuacion"), indiceDe("motivo")}
{
}

void ModeloResultados::reiniciar(QStringList nombres)
{
    beginResetModel();
    nombres_ = std::move(nombres);
    resultados_.clear();
    conteos_.clear();
    endResetModel();
    emit conteosCambiados();
}

void ModeloResultados::anadir(qint64 inicio, const QList<QStringList> &filas)
{
    // A block must start where the last one ended: with 256 rows held, only inicio 256 is taken.
    // The bound on nombres_ keeps data from reading past the names.
    if (inicio != resultados_.size() || filas.isEmpty()
        || resultados_.size() + filas.size() > nombres_.size())
        return;
    beginInsertRows({}, static_cast<int>(inicio), static_cast<int>(inicio + filas.size() - 1));
    const int tipo = origen_[kTipo];
    for (const QStringList &f : filas) {
        resultados_.append(f);
        if (tipo >= 0 && tipo < f.size())
            ++conteos_[f[tipo]];
    }
    endInsertRows();
    emit conteosCambiados();
}

int ModeloResultados::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(resultados_.size());
}

int ModeloResultados::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : kColumnas;
}

QVariant ModeloResultados::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || (role != Qt::DisplayRole && role != Qt::ToolTipRole))
        return {};
    const int origen = origen_[static_cast<std::size_t>(index.column())];
    if (origen == -1)
        return nombres_[index.row()];
    const QStringList &r = resultados_[index.row()];
    return origen >= 0 && origen < r.size() ? r[origen] : QString();
}

QVariant ModeloResultados::headerData(int section, Qt::Orientation o, int role) const
{
    if (role != Qt::DisplayRole)
        return {};
    if (o == Qt::Vertical)
        return section + 1;
    static const QStringList kTitulos = {QStringLiteral("Nombre"), QStringLiteral("Tipo"),
        QStringLiteral("Nombre encontrado"), QStringLiteral("Estatus"),
        QStringLiteral("Nombres correctos"), QStringLiteral("Familia"), QStringLiteral("Distancia"),
        QStringLiteral("Puntuación"), QStringLiteral("Motivo")};
    return kTitulos.value(section);
}

void FiltroTipo::elegir(const QString &tipo)
{
    tipo_ = tipo;
    // The proxy cannot see tipo_ change; without this call the rows of the former choice would
    // stay.
    invalidateRowsFilter();
}

bool FiltroTipo::filterAcceptsRow(int fila, const QModelIndex &padre) const
{
    if (tipo_.isEmpty())
        return true;
    return sourceModel()->index(fila, ModeloResultados::kTipo, padre).data().toString() == tipo_;
}

} // namespace lotes
