#pragma once

#include <QString>
#include <optional>

namespace korva {

// The status page's own settings, kept in a small file of their own in the settings folder
// (StatusPageSettingsFileName), beside and apart from KORVA_Link.dat, whose fixed record stays as it
// is. The file holds the page's token, which is the page's only key: it is written owner-only (0600)
// and atomically (a temporary file beside it, synced, then renamed over it), so it is never seen
// half-written or by another user.
struct StatusPageSettings {
    enum class PushFormat { Json, Text };

    static constexpr quint16 DefaultPort = 8737;

    bool enabled = false; // the page is off until the user turns it on
    quint16 port = DefaultPort;
    QString token;        // NewStatusPageToken(); never empty once loaded
    QString pushAddress;  // where notices are pushed; empty: none
    PushFormat pushFormat = PushFormat::Json;

    friend bool operator==(const StatusPageSettings&, const StatusPageSettings&) = default;
};

inline constexpr char StatusPageSettingsFileName[] = "KORVA_StatusPage.json";
inline constexpr int StatusPageSettingsVersion = 1;

// A fresh token: 24 bytes (192 bits) from the system's secure random source
// (QRandomGenerator::system()), as 32 characters of unpadded base64url, fit for a URL path as it is.
// "New address" sets one: every link with the old token stops working at once.
QString NewStatusPageToken();

// Whether `token` could be one NewStatusPageToken() made: at least 22 base64url characters (128
// bits) and no others. A token read from the file that is not is taken for a damaged file.
bool IsStatusPageToken(const QString& token);

// The defaults: page off, port 8737, a new token, no push address, JSON pushes.
StatusPageSettings DefaultStatusPageSettings();

struct StatusPageSettingsLoad {
    StatusPageSettings settings;
    // Set once, when the file was damaged (or written by a later version, or could not be read): the
    // text for the message window. The caller shows it; the next load finds the replaced file and
    // says nothing.
    std::optional<QString> message;
};

// Loads the file from `settingsFolder` (which ends in "/"). No file: the defaults, silently (the
// caller saves them when the user first turns the page on, or at once: either is fine). A damaged
// file is replaced by the defaults at once, so that it is reported only this once, and the page is
// off. A file from a later version of the program (a higher "version") is left as it is and the
// defaults are used for this run. A file found readable by others is made owner-only.
StatusPageSettingsLoad LoadStatusPageSettings(const QString& settingsFolder);

// Writes `settings` to the file in `settingsFolder`, owner-only, atomically. Returns the error text
// for the message window, or nothing when the file was written.
std::optional<QString> SaveStatusPageSettings(const QString& settingsFolder, const StatusPageSettings& settings);

// The file's contents for `settings` (UTF-8 JSON, indented), and the parse of such contents: nothing
// when they are not a valid version-1 file.
QByteArray StatusPageSettingsBytes(const StatusPageSettings& settings);
std::optional<StatusPageSettings> StatusPageSettingsFromBytes(const QByteArray& bytes);

// The page's address: "http://HOST:PORT/k/TOKEN/" (an IPv6 host in brackets). status.json is this
// address + "status.json".
QString StatusPageUrl(const QString& host, quint16 port, const QString& token);

// status-page.url in the settings folder: the page's address on one line, there while the page is
// served so that scripts (and the user) can find it. Owner-only, since the address holds the token.
inline constexpr char StatusPageUrlFileName[] = "status-page.url";

// Writes `url` and a line end to status-page.url in `settingsFolder`, 0600, atomically. Called when
// the page starts being served and again after "New address". Returns the error text, or nothing.
std::optional<QString> WriteStatusPageUrlFile(const QString& settingsFolder, const QString& url);

// Removes status-page.url from `settingsFolder` (when the page stops being served, and at the
// program's end). No file is fine.
void RemoveStatusPageUrlFile(const QString& settingsFolder);

} // namespace korva
