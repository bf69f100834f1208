#pragma once

#include "transfer/CurrentFile.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <cstdint>

namespace korva {

// Texts and colours of the file-name line written when a file is dropped or sent.
namespace IntakeLook {
inline constexpr char NotGcodeText[] = "Not a gcode file";
inline constexpr char PathTooLongText[] = "File path too long";
inline constexpr char PathNotUsableText[] = "File path not usable";
inline constexpr char DropFirstText[] = "Drop gcode file first";
inline constexpr std::uint32_t AcceptedColour = 0x65E2FC;
inline constexpr std::uint32_t RefusedColour = 0xF43D42;
} // namespace IntakeLook

// The accepted extensions as one list text, each with its dot and wrapped in ";".
inline constexpr char AcceptedExtensions[] = ";.nc;.txt;.cnc;.tap;.eia;.htg;.wiz;.gcode;.ngc;";

// The filter of the file chooser, in the form QFileDialog takes: the accepted extensions as one
// filter ("G-code files (*.nc *.txt ...)", in the order of the list text) and then "All files (*)".
QString GcodeFileFilter();

// The part of a dropped path after its last "/" or "\" (the whole path when it holds neither).
QString FileNameOfPath(const QString& path);

// The extension of a name: the text from its last "." to its end, dot included; empty when the name
// holds no "." or when its last "." is its first character (".nc" has none, "..nc" has ".nc").
// The case is kept.
QString ExtensionOf(const QString& name);

// A dropped path names a G-code file when its file name's extension, lower-cased in ASCII only, is
// one of the accepted extensions.
bool IsGcodeFileName(const QString& path);

// The folder on the controller's drive travels as at most 30 bytes of UTF-8: a name fits when its
// UTF-8 form is no longer, so a name is never cut (least of all inside a character).
bool FolderNameFits(const QString& folder);

enum class IntakeOutcome {
    Accepted,
    NotGcode,      // no accepted extension, or not a local file
    PathTooLong,   // more than the 4095 bytes of CurrentFile.Path
    PathNotUsable, // holds a zero byte
};

// What the file-name line shows after a drop.
struct IntakeResult {
    IntakeOutcome outcome = IntakeOutcome::NotGcode;
    QString lineText; // CurrentFile.Name when accepted, the refusal text otherwise
    std::uint32_t lineColour = IntakeLook::RefusedColour;
    bool accepted() const { return outcome == IntakeOutcome::Accepted; }
};

// Whether the intake rule takes a path, and if not, why, without filling a record: the outcome and the
// text the file-name line would show (the file's name when accepted). A path is refused when it has
// no accepted extension, holds a zero byte, or does not fit the Path field whole (a cut path would
// name another file).
IntakeResult CheckDroppedPath(const QString& path);

// Takes the first dropped path into `file` (the others are ignored). Accepted: Valid, Path, Name and
// BaseName are filled. Refused: Valid is false, Name holds the refusal text, Path is zeroed and
// BaseName keeps its value. What is refused is CheckDroppedPath's. The caller ignores drops while a file is
// sent.
IntakeResult TakeDroppedPath(NC_File_To_Send_Structure& file, const QString& path);

// The same for dropped URLs: only a local file counts; any other URL (and an empty list) is refused
// like a file without an accepted extension.
IntakeResult TakeDroppedUrls(NC_File_To_Send_Structure& file, const QList<QUrl>& urls);

// The paths of dropped URLs, as a drop hands them to the intake: a local file's path, and for any
// other URL an empty path, which no rule takes ("Not a gcode file").
QStringList PathsOfUrls(const QList<QUrl>& urls);

// The ways a file reaches the program.
enum class FileRoute {
    Drop,        // dropped on the main window
    Chooser,     // chosen in the file chooser
    CommandLine, // named on the program's own command line
    HandOver,    // handed over by a second start, or by the desktop ("Open With", the Dock)
    Send,        // a script's --send
};

// The route as the machine's record writes it: "drop", "chooser", "command line", "hand-over",
// "--send".
QString FileRouteText(FileRoute route);

// Files handed to the intake, the first of which counts, and the way they came.
struct FileOffer {
    QStringList paths;
    FileRoute route = FileRoute::Drop;
};

} // namespace korva
