/*
 * Turns a skin's address value into a target the desktop may open, and turns such a target back
 * into readable text and a tooltip. SkinAddressTarget yields either the value itself, after a
 * strict URL check with one of four schemes, or a fully encoded file URL built from a path.
 * SkinAddressText and SkinAddressTooltip parse that target again and show a local file as its
 * path.
 */
#include "gui/skin/SkinAddress.h"

#include <QDir>
#include <QUrl>
#include <algorithm>

namespace brindle {

QString SkinAddressTarget(const std::string& value, const std::string& programFolder) {
    const QString address = QString::fromStdString(value).trimmed();
    if (address.isEmpty())
        return {};
    // A scheme is letters, digits, '+', '-' or '.' before the first ':', starting with a letter.
    const qsizetype colon = address.indexOf(QLatin1Char(':'));
    const qsizetype slash = address.indexOf(QLatin1Char('/'));
    const bool hasScheme = colon > 0 && (slash < 0 || colon < slash) && address.at(0).isLetter() &&
                           std::all_of(address.begin(), address.begin() + colon, [](QChar c) {
                               return c.isLetterOrNumber() || c == QLatin1Char('+') ||
                                      c == QLatin1Char('-') || c == QLatin1Char('.');
                           });
    if (hasScheme) {
        const QUrl url(address, QUrl::StrictMode);
        const QString scheme = url.scheme().toLower();
        const bool allowed = scheme == QLatin1String("http") || scheme == QLatin1String("https") ||
                             scheme == QLatin1String("mailto") || scheme == QLatin1String("file");
        // Any other scheme, or an address that strict parsing rejects, gives an empty target.
        return url.isValid() && allowed ? address : QString();
    }
    const QString folder = QString::fromStdString(programFolder);
    // A relative value is joined to the program folder, and cleanPath folds "." and "..":
    // "Help/../x.html" under /opt/p becomes /opt/p/x.html.
    const QString path = QDir::isAbsolutePath(address) ? address : QDir(folder).filePath(address);
    return QUrl::fromLocalFile(QDir::cleanPath(path)).toString(QUrl::FullyEncoded);
}

QString SkinAddressText(const QString& target) {
    const QUrl url(target);
    return url.isLocalFile() ? url.toLocalFile() : target;
}

QString SkinAddressTooltip(const QString& target, const QString& helpPage,
                           const QString& helpText) {
    const QUrl url(target);
    // helpPage is cleaned too, so it still matches the cleaned path that SkinAddressTarget put
    // into the URL when it is given with redundant parts.
    if (url.isLocalFile() && url.toLocalFile() == QDir::cleanPath(helpPage))
        return helpText;
    return SkinAddressText(target);
}

} // namespace brindle
