#include "core/utils/portable_file_name.h"

#include <QRegularExpression>

namespace lumaret {

namespace {

bool isDeviceName(const QString& name) {
    // Windows takes "con.epub" or "COM1 .txt" for the device as well: the part before the first dot.
    // The serial and parallel ports also answer to a superscript digit (¹ ² ³), and the console
    // to its input and output.
    static const QRegularExpression device(
        QStringLiteral("^(CON|PRN|AUX|NUL|CONIN\\$|CONOUT\\$|COM[1-9\\x{00B9}\\x{00B2}\\x{00B3}]|"
                       "LPT[1-9\\x{00B9}\\x{00B2}\\x{00B3}])$"),
        QRegularExpression::CaseInsensitiveOption);
    const QString stem = name.section(QLatin1Char('.'), 0, 0).trimmed();
    return device.match(stem).hasMatch();
}

} // namespace

bool PortableFileName::isPortable(const QString& name) {
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
        return false;
    if (name.toUtf8().size() > kMaxBytes || name.size() > kMaxBytes)
        return false;
    for (const QChar c : name) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7f)
            return false;
        if (QStringLiteral("<>:\"/\\|?*").contains(c))
            return false;
    }
    if (name.endsWith(QLatin1Char('.')) || name.endsWith(QLatin1Char(' ')))
        return false;
    return !isDeviceName(name);
}

} // namespace lumaret
