#pragma once

#include <QString>
#include <functional>

class QWidget;

namespace korva {

// The dialog in which the user picks one existing file to send.
struct FileChoice {
    QString title;       // the dialog's title
    QString filter;      // in QFileDialog's form: "Name (*.a *.b);;All files (*)"
    QString startFolder; // where the dialog opens; empty: the user's home folder
};

// Asks for one existing file, modal over `parent`; returns its full path, or an empty text when the
// user cancels. The desktop's own dialog is used where the platform has one, unless the application
// asks for Qt's (Qt::AA_DontUseNativeDialogs). Replaceable so that a test can answer in place of the
// user; SetFileChooser returns the chooser it replaced, and an empty function restores the dialog.
using FileChooser = std::function<QString(QWidget* parent, const FileChoice& choice)>;
FileChooser SetFileChooser(FileChooser chooser);
QString ChooseFile(QWidget* parent, const FileChoice& choice);

} // namespace korva
