/*
 * Presents a top-level window to assistive technology and puts lookup results into words. After
 * instalar registers fabrica, Qt asks it for interfaces, and it answers with a Ventana for widgets
 * of the registered class. Independently of that, anuncio composes the sentence for a result and
 * anunciar attaches it to a control and raises the event.
 */
#include "VentanaAccesible.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QListWidget>
#include <QWidget>

namespace VentanaAccesible {

namespace {

// The window as a frame whose children are the controls that are shown.
class Ventana : public QAccessibleWidget {
public:
    explicit Ventana(QWidget *w)
        : QAccessibleWidget(w, QAccessible::Window)
    {
    }

    int childCount() const override { return static_cast<int>(mostrados().size()); }

    QAccessibleInterface *child(int index) const override
    {
        const QList<QWidget *> hijos = mostrados();
        if (index < 0 || index >= hijos.size())
            return nullptr;
        return QAccessible::queryAccessibleInterface(hijos.at(index));
    }

    int indexOfChild(const QAccessibleInterface *hijo) const override
    {
        if (!hijo || !hijo->object())
            return -1;
        // An object that is not a widget casts to null, which mostrados never lists, so the result
        // is -1.
        return static_cast<int>(mostrados().indexOf(qobject_cast<QWidget *>(hijo->object())));
    }

private:
    // Rebuilt on each call, so indexes follow the current visibility and may shift when a control
    // is shown or hidden.
    QList<QWidget *> mostrados() const
    {
        QList<QWidget *> hijos;
        for (QObject *o : widget()->children()) {
            auto *w = qobject_cast<QWidget *>(o);
            // isWindow leaves out dialogs parented to the window; isHidden tests the control's own
            // state, so controls still count while only the window is hidden.
            if (w && !w->isWindow() && !w->isHidden())
                hijos.append(w);
        }
        return hijos;
    }
};

// Only the pointer is kept, so the name given to instalar must outlive the factory, as a string
// literal does.
const char *&claseVentana()
{
    static const char *nombre = nullptr;
    return nombre;
}

QAccessibleInterface *fabrica(const QString &nombreClase, QObject *objeto)
{
    if (claseVentana() && nombreClase == QLatin1String(claseVentana()) && objeto
        && objeto->isWidgetType())
        return new Ventana(static_cast<QWidget *>(objeto));
    // Null lets Qt go on to other factories.
    return nullptr;
}

} // namespace

void instalar(const char *nombreClase)
{
    if (claseVentana())
        return;
    claseVentana() = nombreClase;
    QAccessible::installFactory(fabrica);
}

QString anuncio(const QString &estatus, const QString &familia, const QListWidget &relacionados)
{
    QStringList partes;
    partes.append(estatus.isEmpty() ? QStringLiteral("Sin estatus") : estatus);
    if (!familia.isEmpty())
        partes.append(familia);
    const int n = relacionados.count();
    if (estatus == QStringLiteral("Nombre correcto")) {
        partes.append(n == 0 ? QStringLiteral("sin sinónimos")
                : n == 1     ? QStringLiteral("1 sinónimo")
                             : QStringLiteral("%1 sinónimos").arg(n));
    } else if (estatus == QStringLiteral("Sinónimo") && n > 0) {
        // With two names A and B, this part reads "2 nombres correctos: A, B"; with none it is
        // omitted.
        QStringList nombres;
        for (int i = 0; i < n; ++i)
            nombres.append(relacionados.item(i)->text());
        partes.append((n == 1 ? QStringLiteral("nombre correcto: ")
                              : QStringLiteral("%1 nombres correctos: ").arg(n))
            + nombres.join(QStringLiteral(", ")));
    }
    return partes.join(QStringLiteral(", "));
}

void anunciar(QWidget *control, const QString &texto)
{
    control->setAccessibleDescription(texto);
    // Sent after the description is set, so a client that reacts by reading it gets the new text.
    QAccessibleEvent cambio(control, QAccessible::DescriptionChanged);
    QAccessible::updateAccessibility(&cambio);
}

} // namespace VentanaAccesible
