// korva_manual_page <version> <YYYY-MM-DD> <output>: writes the manual page of korva-rivo from the
// option and exit-code tables behind --help (the packaging runs it at build time), so the page and
// --help never disagree.
#include "app/launch/LaunchCommandLine.h"

#include <QCoreApplication>
#include <QSaveFile>
#include <cstdio>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    if (arguments.size() != 4) {
        std::fputs("usage: korva_manual_page <version> <YYYY-MM-DD> <output>\n", stderr);
        return 2;
    }
    QSaveFile out(arguments.at(3));
    if (!out.open(QIODevice::WriteOnly)) {
        std::fprintf(stderr, "korva_manual_page: %s\n", qPrintable(out.errorString()));
        return 1;
    }
    out.write(korva::LaunchManualPage(arguments.at(1), arguments.at(2)).toUtf8());
    return out.commit() ? 0 : 1;
}
