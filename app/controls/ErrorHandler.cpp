/*
 * Shows error texts through a replaceable presenter kept in a function-local static, or through a
 * modal critical message box while none is set, and turns exceptions into the text shown.
 */
#include "app/controls/ErrorHandler.h"

#include "app/core/SettingsError.h"
#include "look/Texts.h"

#include <QMessageBox>

namespace korva {

namespace {

ErrorPresenter& Presenter() {
    static ErrorPresenter presenter;
    return presenter;
}

void ShowErrorBox(const QString& text) {
    QMessageBox box(QMessageBox::Critical, QString::fromLatin1(look::WindowTitle), text, QMessageBox::Ok);
    // Kept above the program's other windows so that the box cannot open hidden behind them.
    box.setWindowFlag(Qt::WindowStaysOnTopHint);
    // Blocks until the user presses OK.
    box.exec();
}

} // namespace

ErrorPresenter SetErrorPresenter(ErrorPresenter presenter) {
    ErrorPresenter previous = std::move(Presenter());
    Presenter() = std::move(presenter);
    return previous;
}

void ShowError(const QString& text) {
    // A copy, so a presenter that replaces itself keeps running safely.
    const ErrorPresenter presenter = Presenter();
    if (presenter)
        presenter(text);
    else
        ShowErrorBox(text);
}

QString ErrorText(const std::exception& error) {
    // The cast succeeds only for a SettingsError, whose own text is used; any other exception
    // shows what() read as UTF-8.
    if (const auto* settingsError = dynamic_cast<const SettingsError*>(&error))
        return settingsError->Text();
    return QString::fromUtf8(error.what());
}

} // namespace korva
