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


namespace {

// One argument: its text, and whether that text is its bytes (false: not UTF-8, the text shows the
// bytes escaped).
struct Argument {
    QString text;
    bool utf8 = true;
};

// The working directory, likewise.
struct Directory {
    QString text;
    bool utf8 = true;
};

LaunchCommand Parse(const QList<Argument>& arguments, const Directory& workingDirectory) {
    LaunchCommand command;
    bool help = false;
    bool version = false;
    bool optionsEnded = false;
    std::optional<Argument> send;
    std::optional<QString> wait;
    std::optional<Argument> exportFile;
    std::optional<QString> since;
    QList<Argument> files;

    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString& a = arguments.at(i).text;
        if (optionsEnded || !a.startsWith(u'-') || a == QStringLiteral("-")) {
            files.append(arguments.at(i));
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
            command.qtArguments << a << arguments.at(i + 1).text;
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
        std::optional<Argument> value;
        if (const qsizetype eq = a.indexOf(u'='); a.startsWith(QStringLiteral("--")) && eq > 2) {
            name = a.left(eq);
            value = Argument{a.mid(eq + 1), arguments.at(i).utf8};
        }
        const auto takeValue = [&]() -> std::optional<Argument> {
            if (value)
                return value;
            if (i + 1 >= arguments.size())
                return std::nullopt;
            return arguments.at(++i);
        };
        if (name == QStringLiteral("--send") || name == QStringLiteral("--folder") ||
            name == QStringLiteral("--wait") || name == QStringLiteral("--export-history") ||
            name == QStringLiteral("--since")) {
            const std::optional<Argument> v = takeValue();
            if (!v)
                return Error(name + QStringLiteral(" needs a value"));
            if (name == QStringLiteral("--send") || name == QStringLiteral("--export-history")) {
                std::optional<Argument>& slot = name == QStringLiteral("--send") ? send : exportFile;
                if (slot)
                    return Error(name + QStringLiteral(" is given twice"));
                slot = *v;
                continue;
            }
            if (!v->utf8)
                return Error(name + QStringLiteral(" takes UTF-8, not \"") + v->text + u'"');
            std::optional<QString>& slot = name == QStringLiteral("--folder") ? command.folder
                                           : name == QStringLiteral("--wait") ? wait
                                                                              : since;
            if (slot)
                return Error(name + QStringLiteral(" is given twice"));
            slot = v->text;
            continue;
        }
        return Error(QStringLiteral("Unknown option ") + a);
    }

    // A relative path within a working directory that is not UTF-8 is not UTF-8 either.
    const auto absolute = [&workingDirectory](const Argument& path) {
        if (QDir::isAbsolutePath(path.text))
            return path;
        return Argument{Absolute(path.text, workingDirectory.text), path.utf8 && workingDirectory.utf8};
    };

    if (help) {
        command.mode = LaunchCommand::Mode::Help;
        return command;
    }
    if (version) {
        command.mode = LaunchCommand::Mode::Version;
        return command;
    }
    if (exportFile) {
        // The export reads the record and writes a file; it has nothing to do with a running program.
        if (send)
            return Error(QStringLiteral("--export-history and --send go apart"));
        if (command.folder || wait)
            return Error(QStringLiteral("--folder and --wait go with --send"));
        if (!files.isEmpty())
            return Error(QStringLiteral("--export-history takes one file; also given: ") + files.first().text);
        if (exportFile->text.isEmpty())
            return Error(QStringLiteral("--export-history needs a file"));
        if (since) {
            command.since = ParseSinceDate(*since);
            if (!command.since)
                return Error(QStringLiteral("--since takes a date as YYYY-MM-DD, not \"") + *since + u'"');
        }
        const Argument whole = absolute(*exportFile);
        if (!whole.utf8)
            return Error(QStringLiteral("--export-history takes a UTF-8 path, not \"") + whole.text + u'"');
        command.mode = LaunchCommand::Mode::ExportHistory;
        command.exportFile = whole.text;
        return command;
    }
    if (since)
        return Error(QStringLiteral("--since goes with --export-history"));
    if (!send) {
        if (command.folder || wait)
            return Error(QStringLiteral("--folder and --wait go with --send"));
        for (const Argument& file : files) {
            if (const Argument whole = absolute(file); !whole.utf8) {
                // Never another file in its place: none is taken, and the message window says why.
                command.files.clear();
                command.notUtf8 = whole.text;
                return command;
            }
            command.files.append(Absolute(file.text, workingDirectory.text));
        }
        return command;
    }

    if (!files.isEmpty())
        return Error(QStringLiteral("--send takes one file; also given: ") + files.first().text);
    if (send->text.isEmpty())
        return Error(QStringLiteral("--send needs a file"));
    if (wait) {
        bool ok = false;
        const int seconds = wait->toInt(&ok);
        if (!ok || seconds < 0 || seconds > LaunchCommand::MaxWaitSeconds)
            return Error(WaitOutOfRangeText(*wait));
        command.waitSeconds = seconds;
    }
    command.mode = LaunchCommand::Mode::Send;
    if (const Argument whole = absolute(*send); !whole.utf8)
        command.notUtf8 = whole.text;
    else
        command.sendFile = Absolute(send->text, workingDirectory.text);
    return command;
}

// The length of the well-formed UTF-8 sequence at `at`, 0 when there is none.
qsizetype SequenceLength(QByteArrayView bytes, qsizetype at) {
    const auto byte = [&](qsizetype i) { return at + i < bytes.size() ? quint8(bytes[at + i]) : 0u; };
    const auto inRange = [](unsigned b, unsigned low, unsigned high) { return b >= low && b <= high; };
    const unsigned lead = byte(0);
    if (lead < 0x80)
        return 1;
    if (inRange(lead, 0xC2, 0xDF))
        return inRange(byte(1), 0x80, 0xBF) ? 2 : 0;
    if (inRange(lead, 0xE0, 0xEF)) {
        // E0: no overlong forms; ED: no surrogates.
        const unsigned low = lead == 0xE0 ? 0xA0 : 0x80;
        const unsigned high = lead == 0xED ? 0x9F : 0xBF;
        return inRange(byte(1), low, high) && inRange(byte(2), 0x80, 0xBF) ? 3 : 0;
    }
    if (inRange(lead, 0xF0, 0xF4)) {
        // F0: no overlong forms; F4: nothing past U+10FFFF.
        const unsigned low = lead == 0xF0 ? 0x90 : 0x80;
        const unsigned high = lead == 0xF4 ? 0x8F : 0xBF;
        return inRange(byte(1), low, high) && inRange(byte(2), 0x80, 0xBF) && inRange(byte(3), 0x80, 0xBF) ? 4 : 0;
    }
    return 0;
}

} // namespace

bool IsUtf8(QByteArrayView bytes) {
    for (qsizetype at = 0; at < bytes.size();) {
        const qsizetype length = SequenceLength(bytes, at);
        if (length == 0)
            return false;
        at += length;
    }
    return true;
}

QString EscapedText(QByteArrayView bytes) {
    QString text;
    for (qsizetype at = 0; at < bytes.size();) {
        const qsizetype length = SequenceLength(bytes, at);
        if (length == 0) {
            text += QStringLiteral("\\x") + QString::number(quint8(bytes[at]), 16).rightJustified(2, u'0');
            ++at;
            continue;
        }
        // Decoded here, not by QString::fromUtf8 or fromUcs4, which drop a byte order mark at the
        // start: that would name another file.
        char32_t code = quint8(bytes[at]);
        if (length > 1) {
            code &= 0x7Fu >> length;
            for (qsizetype i = 1; i < length; ++i)
                code = (code << 6) | (quint8(bytes[at + i]) & 0x3Fu);
        }
        if (QChar::requiresSurrogates(code)) {
            text += QChar(QChar::highSurrogate(code));
            text += QChar(QChar::lowSurrogate(code));
        } else {
            text += QChar(char16_t(code));
        }
        at += length;
    }
    return text;
}

LaunchCommand ParseLaunchCommandLine(const QStringList& arguments, const QString& workingDirectory) {
    QList<Argument> taken;
    for (const QString& argument : arguments)
        taken.append(Argument{argument, true});
    return Parse(taken, Directory{workingDirectory, true});
}

LaunchCommand ParseLaunchCommandLine(const QList<QByteArray>& arguments, const QByteArray& workingDirectory) {
    QList<Argument> taken;
    for (const QByteArray& argument : arguments)
        taken.append(Argument{EscapedText(argument), IsUtf8(argument)});
    return Parse(taken, Directory{EscapedText(workingDirectory), IsUtf8(workingDirectory)});
}

std::optional<QDate> ParseSinceDate(const QString& text) {
    // Exactly ten characters, digits and two hyphens: Qt's ISO reading alone would take more forms.
    if (text.size() != 10 || text.at(4) != u'-' || text.at(7) != u'-')
        return std::nullopt;
    for (qsizetype i = 0; i < text.size(); ++i)
        if (i != 4 && i != 7 && (text.at(i) < u'0' || text.at(i) > u'9'))
            return std::nullopt;
    const QDate date = QDate::fromString(text, Qt::ISODate);
    if (!date.isValid())
        return std::nullopt;
    return date;
}

QString WaitOutOfRangeText(const QString& given) {
    return QStringLiteral("--wait takes whole seconds from 0 to ") + QString::number(LaunchCommand::MaxWaitSeconds) +
           QStringLiteral(", not \"") + given + u'"';
}

namespace {

struct ExportHistoryOutcome {
    int code;
    const char* summary;
};

constexpr ExportHistoryOutcome ExportHistoryOutcomes[] = {
    {ExportHistoryWritten, "the file was written"},
    {SendUsage, "the command line is wrong"},
    {ExportHistoryCannotWrite, "FILE cannot be written"},
    {ExportHistoryNoRecord, "no record to read: none yet, unreadable, or of a later version"},
};

std::span<const ExportHistoryOutcome> ExportHistoryOutcomeTable() {
    return ExportHistoryOutcomes;
}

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
                   QStringLiteral(" --export-history FILE [--since YYYY-MM-DD]\n       ") + command +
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
        // An option too long for its column has its help start on the line below.
        const bool ownLine = head.size() >= OptionColumn;
        text += QStringLiteral("  ") + (ownLine ? head + u'\n' : head.leftJustified(OptionColumn));
        for (std::size_t i = 0; i < option.help.size(); ++i)
            text += (i == 0 && !ownLine ? QString() : QString(2 + OptionColumn, u' ')) +
                    QString::fromUtf8(option.help[i]) + u'\n';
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
    text += QStringLiteral("\nExit codes of --export-history:\n");
    for (const ExportHistoryOutcome& outcome : ExportHistoryOutcomeTable())
        text += QString::number(outcome.code).rightJustified(4) + QStringLiteral("  ") +
                QString::fromUtf8(outcome.summary) + u'\n';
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
            Roff(name) + QStringLiteral("\n\\fB\\-\\-export\\-history\\fR \\fIFILE\\fR [\\fB\\-\\-since\\fR "
                                        "\\fIYYYY\\-MM\\-DD\\fR]\n.br\n.B ") +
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
    page += QStringLiteral(".PP\nOf \\fB\\-\\-export\\-history\\fR:\n");
    for (const ExportHistoryOutcome& outcome : ExportHistoryOutcomeTable())
        page += QStringLiteral(".TP\n\\fB") + QString::number(outcome.code) + QStringLiteral("\\fR\n") +
                Roff(QString::fromUtf8(outcome.summary)) + u'\n';
    return page;
}

} // namespace korva
