#include "core/SessionNaming.h"
#include "core/ManifestText.h"

#include <QStringList>

#include <algorithm>

namespace vm {
namespace {
const QString kNamePrefix = QStringLiteral("**Name:**");
const QString kAppPrefix = QStringLiteral("**App:**");

// Lines before the first "##" heading: the session's own fields live there, while labels and
// recognized screen text (which may hold lines that look like fields) come later.
qsizetype headerLineCount(const QStringList& lines) {
  for (qsizetype i = 0; i < lines.size(); ++i) {
    if (lines[i].startsWith(QLatin1String("##"))) return i;
  }
  return lines.size();
}

}  // namespace

QString SessionNaming::singleLine(const QString& name) {
  QString line = name;
  for (QChar& c : line) {
    const auto category = c.category();
    if (category == QChar::Other_Control || category == QChar::Separator_Line ||
        category == QChar::Separator_Paragraph) {
      c = QLatin1Char(' ');
    }
  }
  return line;
}

QString SessionNaming::setName(const QString& manifest, const QString& name) {
  // A break in the name would start a line of its own and could pose as another field.
  const QString nameLine = kNamePrefix + QLatin1Char(' ') + singleLine(name);
  QStringList lines = manifest.split(QLatin1Char('\n'));
  const qsizetype header = headerLineCount(lines);
  auto firstStartingWith = [&](const QString& prefix) -> qsizetype {
    for (qsizetype i = 0; i < header; ++i) {
      if (lines[i].startsWith(prefix)) return i;
    }
    return -1;
  };
  if (qsizetype i = firstStartingWith(kNamePrefix); i >= 0) {
    lines[i] = nameLine;
  } else if (qsizetype app = firstStartingWith(kAppPrefix); app >= 0) {
    lines.insert(app, nameLine);
  } else {
    // The second line, or the end of a one-line text; never below the first "##" heading,
    // where the name would no longer be read.
    lines.insert(std::min(lines.size() >= 2 ? qsizetype(1) : lines.size(), header), nameLine);
  }
  return lines.join(QLatin1Char('\n'));
}

std::optional<QString> SessionNaming::parseName(const QString& manifest) {
  const QStringList lines = manifest.split(QLatin1Char('\n'));
  const qsizetype header = headerLineCount(lines);
  for (qsizetype i = 0; i < header; ++i) {
    const QString& line = lines[i];
    if (!line.startsWith(kNamePrefix)) continue;
    QString name = line.mid(kNamePrefix.size());
    // The carriage return of a CRLF line ends the line; it is not part of the name.
    if (name.endsWith(QLatin1Char('\r'))) name.chop(1);
    name = trimBlanksAndTabs(name);
    if (name.isEmpty()) return std::nullopt;
    return name;
  }
  return std::nullopt;
}

}  // namespace vm
