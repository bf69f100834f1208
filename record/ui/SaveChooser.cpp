/*
 * Lets the user name a file to write. The chooser function kept in a function-local static answers
 * in place of the dialog when it is set, and a modal QFileDialog asks when it is empty.
 */
#include "record/ui/SaveChooser.h"

#include <QFileDialog>
#include <QPointer>
#include <QStringList>

namespace korva {

namespace {

// Created on first use and empty, so ChooseSaveFile falls back to the dialog until SetSaveChooser
// installs one.
SaveChooser& Chooser() {
    static SaveChooser chooser;
    return chooser;
}

QString AskWithDialog(QWidget* parent, const SaveChoice& choice) {
    // A window closed while the dialog is open takes the dialog, its child, along: the guard notices.
    QPointer<QFileDialog> dialog = new QFileDialog(parent, choice.title, choice.suggestedPath);
    dialog->setObjectName(QStringLiteral("SaveChooser"));
    // Kept alive after exec so selectedFiles can still be read; it is deleted explicitly below.
    dialog->setAttribute(Qt::WA_DeleteOnClose, false);
    dialog->setFileMode(QFileDialog::AnyFile);
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setNameFilter(choice.filter);
    dialog->setDefaultSuffix(choice.suffix);
    dialog->selectFile(choice.suggestedPath);
    const bool accepted = dialog->exec() == QDialog::Accepted;
    // The QPointer is null when the parent, and with it the dialog, was destroyed during exec;
    // this counts as a cancel.
    if (!dialog)
        return {};
    const QStringList files = dialog->selectedFiles();
    delete dialog;
    return accepted && !files.isEmpty() ? files.first() : QString();
}

} // namespace

SaveChooser SetSaveChooser(SaveChooser chooser) {
    // The old function is moved out before the new one is assigned, so the caller gets back
    // exactly what was installed.
    SaveChooser previous = std::move(Chooser());
    Chooser() = std::move(chooser);
    return previous;
}

QString ChooseSaveFile(QWidget* parent, const SaveChoice& choice) {
    // A copy, so a chooser that calls SetSaveChooser while it runs does not destroy the function
    // being called.
    const SaveChooser chooser = Chooser();
    if (chooser)
        return chooser(parent, choice);
    return AskWithDialog(parent, choice);
}

} // namespace korva
