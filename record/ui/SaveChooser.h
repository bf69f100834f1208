#pragma once

#include <QString>
#include <functional>

class QWidget;

namespace korva {

// The dialog in which the user names a file to write (the History window's Export CSV).
struct SaveChoice {
    QString title;         // the dialog's title
    QString filter;        // in QFileDialog's form: "CSV files (*.csv)"
    QString suggestedPath; // the folder it opens in and the name it offers
    QString suffix;        // added to a name typed without one ("csv")
};

// Asks for a file to write, modal over `parent`; returns its full path, or an empty text when the user
// cancels. The desktop's own dialog where the platform has one (it asks before a file is replaced).
// Replaceable, as the file chooser is (app/controls/FileChooser.h), so that a test answers in place
// of the user; SetSaveChooser returns the chooser it replaced, and an empty function restores the
// dialog.
using SaveChooser = std::function<QString(QWidget* parent, const SaveChoice& choice)>;
SaveChooser SetSaveChooser(SaveChooser chooser);
QString ChooseSaveFile(QWidget* parent, const SaveChoice& choice);

} // namespace korva
