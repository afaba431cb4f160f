// Services of the forms run-time that the window and the data module use:
// the information message, the program's folder, ending the program, the
// units of the window design, and captions with several lines.
//
// Tests replace the message box and the end of the program with observers,
// so that no modal loop runs and the test process goes on.
#pragma once

#include "ProgramFolder.h" // the program's folder

#include <QString>

#include <cmath>
#include <functional>

namespace orv::forms {

// The style flags of the information message: information icon, one OK.
inline constexpr int vbInformation = 64;

// Shows a modal message box with the information icon, one OK button, the
// text and the title; returns after OK. A text too tall for the screen's
// room for windows scrolls inside a box that fits it, its button in reach. With an observer set,
// calls it instead and returns at once.
void MsgBox(const QString &text, int style, const QString &title);
void setMessageObserver(std::function<void(const QString &text, const QString &title)> observer);

// Ends the program at once with `status`; no further handler runs. With an
// observer set, calls it instead and returns.
[[noreturn]] void endProgramNow(int status);
void endProgram(int status);
void setEndObserver(std::function<void(int status)> observer);

// Sets up the process before anything large is allocated: big buffers are
// then given back to the system when freed, so the memory a large database
// needed while it was read does not stay with the program.
void prepareProcess();

// Makes Spanish the language of everything Qt itself shows (context menus,
// the message button "Aceptar", number formats), whatever the system's
// locale. Call once after the application object is made. Returns false
// when Qt's Spanish translations are not installed: Qt's texts then stay in
// English, nothing else changes.
bool useSpanish();

// The window design is in twips; the screen in device-independent pixels,
// 15 twips to a pixel (1440 twips an inch at 96 dpi).
inline constexpr double kTwipsPerPixel = 15.0;
inline int twipsToPixels(double twips)
{
    return static_cast<int>(std::lround(twips / kTwipsPerPixel));
}
inline double pixelsToTwips(double pixels)
{
    return pixels * kTwipsPerPixel;
}

// A caption whose lines are separated by a lone carriage return, as the
// label shows it (one line each; empty lines kept).
QString captionForDisplay(const QString &caption);

} // namespace orv::forms
