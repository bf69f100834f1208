/*
 * Asks the user for one existing file through a replaceable chooser kept in a function-local
 * static, or through a modal QFileDialog while none is set. The dialog is deleted here after its
 * selection is read, unless its parent took it along while it was open.
 */
#include "app/controls/FileChooser.h"

#include <QDir>
#include <QFileDialog>
#include <QPointer>
#include <QStringList>

namespace korva {

namespace {

FileChooser& Chooser() {
    static FileChooser chooser;
    return chooser;
}

QString AskWithDialog(QWidget* parent, const FileChoice& choice) {
    // A window closed while the dialog is open takes the dialog, its child, along: the guard notices.
    QPointer<QFileDialog> dialog = new QFileDialog(
        parent, choice.title, choice.startFolder.isEmpty() ? QDir::homePath() : choice.startFolder);
    dialog->setObjectName(QStringLiteral("FileChooser"));
    // Not deleted on close: the code below still reads the selection and then deletes the dialog
    // itself.
    dialog->setAttribute(Qt::WA_DeleteOnClose, false);
    dialog->setFileMode(QFileDialog::ExistingFile);
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    dialog->setNameFilter(choice.filter);
    const bool accepted = dialog->exec() == QDialog::Accepted;
    // The parent was destroyed during exec(), so the answer is treated as a cancel.
    if (!dialog)
        return {};
    const QStringList files = dialog->selectedFiles();
    delete dialog;
    // A cancel gives empty text even when files were selected.
    return accepted && !files.isEmpty() ? files.first() : QString();
}

} // namespace

FileChooser SetFileChooser(FileChooser chooser) {
    FileChooser previous = std::move(Chooser());
    Chooser() = std::move(chooser);
    return previous;
}

QString ChooseFile(QWidget* parent, const FileChoice& choice) {
    // A copy, so a chooser that replaces itself keeps running.
    const FileChooser chooser = Chooser();
    if (chooser)
        return chooser(parent, choice);
    return AskWithDialog(parent, choice);
}

} // namespace korva
