#include "transfer/FileIntake.h"

#include "link/LinkPacket.h"

#include <QStringList>
#include <algorithm>

namespace korva {
namespace {

QString AsciiLower(const QString& text) {
    QString lower = text;
    for (QChar& c : lower) {
        const char16_t u = c.unicode();
        if (u >= u'A' && u <= u'Z')
            c = QChar(static_cast<char16_t>(u - u'A' + u'a'));
    }
    return lower;
}

IntakeResult Refuse(NC_File_To_Send_Structure& file, IntakeOutcome outcome, const char* text) {
    file.Valid = false;
    file.Name = QString::fromLatin1(text);
    file.ClearPath();
    IntakeResult result;
    result.outcome = outcome;
    result.lineText = file.Name;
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
    if (dot <= 0)
        return {};
    return name.mid(dot);
}

bool IsGcodeFileName(const QString& path) {
    const QString extension = AsciiLower(ExtensionOf(FileNameOfPath(path)));
    if (extension.isEmpty())
        return false;
    return QString::fromLatin1(AcceptedExtensions).contains(QLatin1Char(';') + extension + QLatin1Char(';'));
}

QString GcodeFileFilter() {
    QStringList patterns;
    const QString list = QString::fromLatin1(AcceptedExtensions);
    for (const QString& extension : list.split(QLatin1Char(';'), Qt::SkipEmptyParts))
        patterns << QLatin1Char('*') + extension;
    return QStringLiteral("G-code files (") + patterns.join(QLatin1Char(' ')) +
           QStringLiteral(");;All files (*)");
}

IntakeResult TakeDroppedPath(NC_File_To_Send_Structure& file, const QString& path) {
    if (!IsGcodeFileName(path))
        return Refuse(file, IntakeOutcome::NotGcode, IntakeLook::NotGcodeText);
    const QByteArray bytes = path.toUtf8();
    if (bytes.contains('\0'))
        return Refuse(file, IntakeOutcome::PathNotUsable, IntakeLook::PathNotUsableText);
    if (static_cast<std::size_t>(bytes.size()) > NC_File_To_Send_Structure::PathSize)
        return Refuse(file, IntakeOutcome::PathTooLong, IntakeLook::PathTooLongText);

    file.Valid = true;
    file.SetPathBytes(bytes);
    file.Name = FileNameOfPath(path);
    file.BaseName = file.Name.left(file.Name.size() - ExtensionOf(file.Name).size());
    IntakeResult result;
    result.outcome = IntakeOutcome::Accepted;
    result.lineText = file.Name;
    result.lineColour = IntakeLook::AcceptedColour;
    return result;
}

IntakeResult TakeDroppedUrls(NC_File_To_Send_Structure& file, const QList<QUrl>& urls) {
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

bool FolderNameFits(const QString& folder) {
    return folder.toUtf8().size() <= LinkPacket::MaxFolderNameLength;
}

} // namespace korva
