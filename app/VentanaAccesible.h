// How the window shows itself to assistive technology (a screen reader):
// the top-level window as a frame, with the controls that are shown as its
// children (a hidden label is no child while hidden), and the announcement
// of a lookup's result, read out without moving the focus.
#pragma once

#include <QString>
#include <QStringList>

class QListWidget;
class QWidget;

namespace VentanaAccesible {

// Makes the accessible interface of the window class `nombreClase` a frame
// (a top-level window) whose children are its shown controls. Once per
// process; later calls do nothing.
void instalar(const char *nombreClase);

// The words that tell a lookup's result: the status box's text ("Nombre
// correcto", "Sinónimo", or empty for a name without status), the family
// and the related names shown (counted for a correct name, read out for a
// synonym). E.g. "Nombre correcto, Pinaceae, 2 sinónimos"; "Sinónimo,
// Pinaceae, nombre correcto: Abies alba".
QString anuncio(const QString &estatus, const QString &familia, const QListWidget &relacionados);

// Gives `texto` to assistive technology as the new accessible description
// of `control` (the control that has the focus, which a screen reader
// reads out), and says that it changed, even when it is the same text as
// before.
void anunciar(QWidget *control, const QString &texto);

} // namespace VentanaAccesible
