/*
 * Checks whether a dropped or handed-over path names a G-code file that fits the record, and fills
 * NC_File_To_Send_Structure from it. TakeDroppedPath runs CheckDroppedPath, then either fills
 * Valid, Path, Name and BaseName or clears the record to the refusal text; TakeDroppedUrls first
 * turns the first URL into a path.
 */
#include "transfer/FileIntake.h"

#include "link/LinkPacket.h"

#include <QStringList>
#include <algorithm>

namespace korva {
namespace {

// Lowers only A to Z, so ".GCODE" becomes ".gcode" while non-ASCII letters stay as they are.
QString AsciiLower(const QString& text) {
    QString lower = text;
    for (QChar& c : lower) {
        const char16_t u = c.unicode();
        if (u >= u'A' && u <= u'Z')
            c = QChar(static_cast<char16_t>(u - u'A' + u'a'));
    }
    return lower;
}

void Forget(NC_File_To_Send_Structure& file, const QString& refusal) {
    file.Valid = false;
    file.Name = refusal;
    file.ClearPath();
}

IntakeResult Refused(IntakeOutcome outcome, const char* text) {
    IntakeResult result;
    result.outcome = outcome;
    result.lineText = QString::fromLatin1(text);
    result.lineColour = IntakeLook::RefusedColour;
    return result;
}

} // namespace

QString FileNameOfPath(const QString& path) {
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    const qsizetype backslash = path.lastIndexOf(QLatin1Char('\\'));
    const qsizetype last = std::max(slash, backslash);
    return last < 0 ? path : path.mid(last + 1);
}

QString ExtensionOf(const QString& name) {
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    // A dot at index 0 marks a hidden-file name, not an extension: ".nc" gives empty, "part.NC"
    // gives ".NC".
    if (dot <= 0)
        return {};
    return name.mid(dot);
}

bool IsGcodeFileName(const QString& path) {
    const QString extension = AsciiLower(ExtensionOf(FileNameOfPath(path)));
    if (extension.isEmpty())
        return false;
    // The ";" on both sides makes only whole entries match: ".n" looks for ";.n;", which the list
    // does not hold.
    return QString::fromLatin1(AcceptedExtensions).contains(QLatin1Char(';') + extension + QLatin1Char(';'));
}

QString GcodeFileFilter() {
    QStringList patterns;
    const QString list = QString::fromLatin1(AcceptedExtensions);
    // SkipEmptyParts drops the empty pieces before the first and after the last ";", so each
    // extension yields one "*.nc"-style pattern.
    for (const QString& extension : list.split(QLatin1Char(';'), Qt::SkipEmptyParts))
        patterns << QLatin1Char('*') + extension;
    return QStringLiteral("G-code files (") + patterns.join(QLatin1Char(' ')) +
           QStringLiteral(");;All files (*)");
}

IntakeResult CheckDroppedPath(const QString& path) {
    // Checked first, so the empty path a non-local URL yields is refused as not G-code.
    if (!IsGcodeFileName(path))
        return Refused(IntakeOutcome::NotGcode, IntakeLook::NotGcodeText);
    const QByteArray bytes = path.toUtf8();
    if (bytes.contains('\0'))
        return Refused(IntakeOutcome::PathNotUsable, IntakeLook::PathNotUsableText);
    // The limit is in UTF-8 bytes, not characters; a path of exactly PathSize bytes still passes.
    if (static_cast<std::size_t>(bytes.size()) > NC_File_To_Send_Structure::PathSize)
        return Refused(IntakeOutcome::PathTooLong, IntakeLook::PathTooLongText);

    IntakeResult result;
    result.outcome = IntakeOutcome::Accepted;
    result.lineText = FileNameOfPath(path);
    result.lineColour = IntakeLook::AcceptedColour;
    return result;
}

IntakeResult TakeDroppedPath(NC_File_To_Send_Structure& file, const QString& path) {
    const IntakeResult result = CheckDroppedPath(path);
    if (!result.accepted()) {
        Forget(file, result.lineText);
        return result;
    }
    file.Valid = true;
    file.SetPathBytes(path.toUtf8());
    file.Name = result.lineText;
    // Strips the extension: "part.nc" gives "part"; a name without an extension keeps its whole
    // text.
    file.BaseName = file.Name.left(file.Name.size() - ExtensionOf(file.Name).size());
    return result;
}

IntakeResult TakeDroppedUrls(NC_File_To_Send_Structure& file, const QList<QUrl>& urls) {
    // Only the first URL is converted; an empty list gives an empty path, which CheckDroppedPath
    // refuses as not G-code.
    const QStringList paths = PathsOfUrls(urls.mid(0, 1));
    return TakeDroppedPath(file, paths.isEmpty() ? QString() : paths.first());
}

QStringList PathsOfUrls(const QList<QUrl>& urls) {
    QStringList paths;
    paths.reserve(urls.size());
    for (const QUrl& url : urls)
        paths.append(url.isLocalFile() ? url.toLocalFile() : QString());
    return paths;
}

QString FileRouteText(FileRoute route) {
    switch (route) {
    case FileRoute::Drop:
        return QStringLiteral("drop");
    case FileRoute::Chooser:
        return QStringLiteral("chooser");
    case FileRoute::CommandLine:
        return QStringLiteral("command line");
    case FileRoute::HandOver:
        return QStringLiteral("hand-over");
    case FileRoute::Send:
        return QStringLiteral("--send");
    }
    return {};
}

bool FolderNameFits(const QString& folder) {
    // Counts bytes: "é" takes two, so a name can fit in characters and still be refused.
    return folder.toUtf8().size() <= LinkPacket::MaxFolderNameLength;
}

} // namespace korva
