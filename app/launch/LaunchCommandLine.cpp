#include "app/launch/LaunchCommandLine.h"

#include "app/launch/SendOutcomes.h"

#include <QDir>

namespace korva {

namespace {

// Options the application object reads itself (Qt's QGuiApplication and QApplication), with and
// without a value. A session manager restoring the program passes -session, for instance.
bool IsQtOptionWithValue(const QString& a) {
    static const QStringList options = {
        QStringLiteral("-platform"),   QStringLiteral("-platformpluginpath"), QStringLiteral("-platformtheme"),
        QStringLiteral("-plugin"),     QStringLiteral("-qwindowgeometry"),    QStringLiteral("-qwindowtitle"),
        QStringLiteral("-qwindowicon"), QStringLiteral("-display"),           QStringLiteral("-geometry"),
        QStringLiteral("-style"),      QStringLiteral("-stylesheet"),         QStringLiteral("-session"),
        QStringLiteral("-name"),       QStringLiteral("-title"),
    };
    return options.contains(a);
}

bool IsQtFlag(const QString& a) {
    static const QStringList flags = {QStringLiteral("-reverse"), QStringLiteral("-nograb"),
                                      QStringLiteral("-dograb"), QStringLiteral("-sync"),
                                      QStringLiteral("-widgetcount")};
    return flags.contains(a) || a.startsWith(QStringLiteral("-style=")) ||
           a.startsWith(QStringLiteral("-stylesheet=")) || a.startsWith(QStringLiteral("-qmljsdebugger="));
}

LaunchCommand Error(const QString& text) {
    LaunchCommand command;
    command.mode = LaunchCommand::Mode::Error;
    command.error = text;
    return command;
}

QString Absolute(const QString& path, const QString& workingDirectory) {
    if (QDir::isAbsolutePath(path))
        return QDir::cleanPath(path);
    return QDir::cleanPath(QDir(workingDirectory).absoluteFilePath(path));
}

} // namespace

LaunchCommand ParseLaunchCommandLine(const QStringList& arguments, const QString& workingDirectory) {
    LaunchCommand command;
    bool help = false;
    bool version = false;
    bool optionsEnded = false;
    std::optional<QString> send;
    std::optional<QString> wait;
    QStringList files;

    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString& a = arguments.at(i);
        if (optionsEnded || !a.startsWith(u'-') || a == QStringLiteral("-")) {
            files.append(a);
            continue;
        }
        if (a.startsWith(QStringLiteral("-psn_")))
            continue; // the process serial number some macOS versions add; nothing to take
        if (a == QStringLiteral("--")) {
            optionsEnded = true;
            continue;
        }
        if (IsQtFlag(a)) {
            command.qtArguments.append(a);
            continue;
        }
        if (IsQtOptionWithValue(a)) {
            if (i + 1 >= arguments.size())
                return Error(a + QStringLiteral(" needs a value"));
            command.qtArguments << a << arguments.at(i + 1);
            ++i;
            continue;
        }
        if (a == QStringLiteral("--help") || a == QStringLiteral("-h")) {
            help = true;
            continue;
        }
        if (a == QStringLiteral("--version") || a == QStringLiteral("-v")) {
            version = true;
            continue;
        }

        // --name value and --name=value.
        QString name = a;
        std::optional<QString> value;
        if (const qsizetype eq = a.indexOf(u'='); a.startsWith(QStringLiteral("--")) && eq > 2) {
            name = a.left(eq);
            value = a.mid(eq + 1);
        }
        const auto takeValue = [&]() -> std::optional<QString> {
            if (value)
                return value;
            if (i + 1 >= arguments.size())
                return std::nullopt;
            return arguments.at(++i);
        };
        if (name == QStringLiteral("--send") || name == QStringLiteral("--folder") ||
            name == QStringLiteral("--wait")) {
            const std::optional<QString> v = takeValue();
            if (!v)
                return Error(name + QStringLiteral(" needs a value"));
            std::optional<QString>& slot = name == QStringLiteral("--send")     ? send
                                           : name == QStringLiteral("--folder") ? command.folder
                                                                                 : wait;
            if (slot)
                return Error(name + QStringLiteral(" is given twice"));
            slot = *v;
            continue;
        }
        return Error(QStringLiteral("Unknown option ") + a);
    }

    if (help) {
        command.mode = LaunchCommand::Mode::Help;
        return command;
    }
    if (version) {
        command.mode = LaunchCommand::Mode::Version;
        return command;
    }
    if (!send) {
        if (command.folder || wait)
            return Error(QStringLiteral("--folder and --wait go with --send"));
        for (const QString& file : files)
            command.files.append(Absolute(file, workingDirectory));
        return command;
    }

    if (!files.isEmpty())
        return Error(QStringLiteral("--send takes one file; also given: ") + files.first());
    if (send->isEmpty())
        return Error(QStringLiteral("--send needs a file"));
    if (wait) {
        bool ok = false;
        const int seconds = wait->toInt(&ok);
        if (!ok || seconds < 0 || seconds > LaunchCommand::MaxWaitSeconds)
            return Error(WaitOutOfRangeText(*wait));
        command.waitSeconds = seconds;
    }
    command.mode = LaunchCommand::Mode::Send;
    command.sendFile = Absolute(*send, workingDirectory);
    return command;
}

QString WaitOutOfRangeText(const QString& given) {
    return QStringLiteral("--wait takes whole seconds from 0 to ") + QString::number(LaunchCommand::MaxWaitSeconds) +
           QStringLiteral(", not \"") + given + u'"';
}

namespace {

constexpr const char* Description[] = {
    "Opens FILE, a G-code file, in the KORVA Rivo that runs for this copy's settings",
    "folder, and starts it when none runs. Of several files the first is taken.",
};

// Text as roff reads it: backslashes and minus signs escaped, no line beginning with a control
// character.
QString Roff(QString text) {
    text.replace(u'\\', QStringLiteral("\\e"));
    text.replace(u'-', QStringLiteral("\\-"));
    if (text.startsWith(u'.') || text.startsWith(u'\''))
        text.prepend(QStringLiteral("\\&"));
    return text;
}

} // namespace

QString CommandNameOf(const QString& argument0) {
    const QString name = argument0.section(u'/', -1);
    return name.isEmpty() ? QStringLiteral("korva-rivo") : name;
}

QString LaunchUsageText(const QString& command) {
    const QString indent(command.size(), u' ');
    QString text = QStringLiteral("Usage: ") + command + QStringLiteral(" [FILE...]\n       ") + command +
                   QStringLiteral(" --send FILE [--folder NAME] [--wait SECONDS]\n       ") + command +
                   QStringLiteral(" --help | --version\n\n");
    for (const char* line : Description)
        text += QString::fromUtf8(line) + u'\n';
    text += u'\n';
    // The options: the option and its value in a column of 18, then the help lines under each other.
    constexpr qsizetype OptionColumn = 18;
    for (const LaunchOption& option : LaunchOptionTable()) {
        QString head = QString::fromUtf8(option.option);
        if (*option.value)
            head += u' ' + QString::fromUtf8(option.value);
        text += QStringLiteral("  ") + head.leftJustified(OptionColumn);
        for (std::size_t i = 0; i < option.help.size(); ++i)
            text += (i == 0 ? QString() : QString(2 + OptionColumn, u' ')) + QString::fromUtf8(option.help[i]) + u'\n';
    }

    // The exit codes one a line, those of a failed transfer in two columns (down the first, then the
    // second).
    text += QStringLiteral("\nExit codes of --send:\n");
    const auto entry = [](const SendOutcome& outcome) {
        return QString::number(outcome.code).rightJustified(4) + QStringLiteral("  ") + QString::fromUtf8(outcome.help);
    };
    QList<const SendOutcome*> failures;
    for (const SendOutcome& outcome : SendOutcomeTable()) {
        if (outcome.code > SendTransferFailedBase)
            failures.append(&outcome);
        else
            text += entry(outcome) + u'\n';
    }
    constexpr qsizetype LeftColumn = 38;
    const qsizetype rows = (failures.size() + 1) / 2;
    for (qsizetype row = 0; row < rows; ++row) {
        const QString left = entry(*failures.at(row));
        if (row + rows < failures.size())
            text += left.leftJustified(LeftColumn) + entry(*failures.at(row + rows)).mid(2) + u'\n';
        else
            text += left + u'\n';
    }
    return text;
}

QString LaunchManualPage(const QString& version, const QString& date) {
    const QString name = QStringLiteral("korva-rivo");
    QString page = QStringLiteral(".\\\" Generated from the option and exit-code tables behind --help; do not edit.\n");
    page += QStringLiteral(".TH KORVA-RIVO 1 \"") + date + QStringLiteral("\" \"KORVA Rivo ") + version +
            QStringLiteral("\" \"User Commands\"\n");
    page += QStringLiteral(".SH NAME\n") + Roff(name) +
            QStringLiteral(" \\- companion for a KORVA CNC controller: status, G-code transfer, tool table\n");
    page += QStringLiteral(".SH SYNOPSIS\n.B ") + Roff(name) + QStringLiteral("\n[\\fIFILE\\fR...]\n.br\n.B ") +
            Roff(name) + QStringLiteral("\n\\fB\\-\\-send\\fR \\fIFILE\\fR [\\fB\\-\\-folder\\fR \\fINAME\\fR] "
                                        "[\\fB\\-\\-wait\\fR \\fISECONDS\\fR]\n.br\n.B ") +
            Roff(name) + QStringLiteral("\n\\fB\\-\\-help\\fR | \\fB\\-\\-version\\fR\n");
    page += QStringLiteral(".SH DESCRIPTION\n");
    for (const char* line : Description)
        page += Roff(QString::fromUtf8(line)) + u'\n';
    page += QStringLiteral(".SH OPTIONS\n");
    for (const LaunchOption& option : LaunchOptionTable()) {
        page += QStringLiteral(".TP\n\\fB") + Roff(QString::fromUtf8(option.option)) + QStringLiteral("\\fR");
        if (*option.value)
            page += QStringLiteral(" \\fI") + Roff(QString::fromUtf8(option.value)) + QStringLiteral("\\fR");
        page += u'\n';
        for (const char* line : option.help)
            page += Roff(QString::fromUtf8(line)) + u'\n';
    }
    page += QStringLiteral(".SH EXIT STATUS\nOf \\fB\\-\\-send\\fR:\n");
    for (const SendOutcome& outcome : SendOutcomeTable())
        page += QStringLiteral(".TP\n\\fB") + QString::number(outcome.code) + QStringLiteral("\\fR\n") +
                Roff(QString::fromUtf8(outcome.summary)) + u'\n';
    return page;
}

} // namespace korva
