/*
 * Turns the text of a variable file into HostVariable entries and error messages. loadVariables
 * reads the file and passes its text to parseVariables, which strips comments, splits each line
 * into fields and gives them to parseLine; that checks the fields from left to right and stops at
 * the first bad one. A bad line costs one message and the lines after it are still parsed, so vars
 * can hold the good ones even when the result is false. Both output lists are appended to and not
 * cleared.
 */
#include "host/var_file.h"

#include <QtCore/QFile>
#include <QtCore/QHash>
#include <QtCore/QRegularExpression>

#include "host/areas.h"
#include "host/journal.h"

namespace host {
namespace {

// Nine digits at most keep toInt() from overflowing, as 999999999 fits an int. Signs are refused
// here, although toInt() would take them.
bool allDecimal(const QString& s)
{
    if (s.isEmpty() || s.size() > 9)
        return false;
    for (QChar c : s)
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    return true;
}

int hexDigit(QChar c)
{
    const ushort u = c.unicode();
    if (u >= '0' && u <= '9')
        return u - '0';
    if (u >= 'a' && u <= 'f')
        return u - 'a' + 10;
    if (u >= 'A' && u <= 'F')
        return u - 'A' + 10;
    return -1;
}

bool validName(const QString& s)
{
    // One leading character and up to 63 more allow names of 64 characters. Being static, the
    // pattern is built once.
    static const QRegularExpression re(QStringLiteral("^[A-Za-z_][A-Za-z0-9_.\\-]{0,63}$"));
    return re.match(s).hasMatch();
}

// One line's variable, or an error message.
QString parseLine(const QStringList& f, HostVariable* v)
{
    if (f.size() < 4 || f.size() > 5)
        return QStringLiteral("expected 'name type address count [station]', found %1 field%2")
            .arg(f.size())
            .arg(f.size() == 1 ? "" : "s");
    if (!validName(f[0]))
        return QStringLiteral("bad name '%1' (ASCII letters, digits, '_', '.', '-'; starting with "
                              "an ASCII letter or '_')")
            .arg(f[0]);
    v->name = f[0];
    v->type = parseType(f[1]);
    if (v->type < 0)
        return QStringLiteral("unknown type '%1' (0..16 or an alias such as h-word, h-bit)")
            .arg(f[1]);
    // The pointer is used below without a null test, so each type that parseType accepts must have
    // an entry here.
    const AreaType* area = areaType(v->type);
    v->addrText = f[2];
    v->position = parseAddress(v->type, f[2]);
    if (v->position < 0)
        return v->type <= 5
                   ? QStringLiteral("bad address '%1' for type %2: a decimal word number and "
                                    "one hexadecimal bit digit, e.g. 0010A")
                         .arg(f[2], typeAlias(v->type))
                   : QStringLiteral("bad address '%1' for type %2: a decimal number")
                         .arg(f[2], typeAlias(v->type));
    if (!allDecimal(f[3]) || f[3].toInt() < 1)
        return QStringLiteral("bad count '%1': a whole number of at least 1").arg(f[3]);
    v->count = f[3].toInt();
    // The limit is in the unit of position and count: an area of 100 words holds 1600 bits for a
    // bit type and 100 words for a word type.
    const qint64 limit = area->bit ? qint64(area->words) * 16 : area->words;
    // The end may touch the limit: in 100 words, address 98 with count 2 fits and count 3 does
    // not.
    if (v->position + qint64(v->count) > limit)
        return QStringLiteral("%1 at %2 does not fit in area %3 (%4 %5)")
            .arg(area->bit ? counted(v->count, "bit", "bits") : counted(v->count, "word", "words"))
            .arg(f[2])
            .arg(QLatin1Char(area->letter))
            .arg(limit)
            .arg(area->bit ? "bits" : "words");
    // Station 0 is valid, so -1 marks a missing field.
    v->station = -1;
    if (f.size() == 5) {
        if (!allDecimal(f[4]) || f[4].toInt() > 254)
            return QStringLiteral("bad station '%1': 0..254").arg(f[4]);
        v->station = f[4].toInt();
    }
    // An empty text means the line was good.
    return QString();
}

}  // namespace

int parseAddress(int type, const QString& text)
{
    const AreaType* area = areaType(type);
    if (!area)
        return -1;
    // From type 6 on, the whole text is one decimal number; below that, the last character is the
    // bit digit.
    if (type >= 6)
        return allDecimal(text) ? text.toInt() : -1;
    if (text.isEmpty())
        return -1;
    const int bit = hexDigit(text.back());
    const QString word = text.left(text.size() - 1);
    if (bit < 0 || (!word.isEmpty() && !allDecimal(word)))
        return -1;
    // "0010A" splits into word 10 and bit 10, giving position 170; "5" has no word part and gives
    // position 5.
    const int w = word.isEmpty() ? 0 : word.toInt();
    // Returning here also keeps w * 16 from overflowing, as w may have nine digits. The value
    // returned equals the bit limit, so any count of at least 1 fails the range check.
    if (w >= area->words)
        return area->words * 16;  // past the area: the range check names it
    return w * 16 + bit;
}

bool parseVariables(const QString& text, const QString& fileName, QVector<HostVariable>* vars,
                    QStringList* errors)
{
    QHash<QString, int> firstLine;
    const QStringList lines = text.split(QLatin1Char('\n'));
    // The list may already hold messages from elsewhere, so success is judged by whether it grew.
    const int before = errors->size();
    for (int i = 0; i < lines.size(); ++i) {
        QString line = lines[i];
        const int hash = line.indexOf(QLatin1Char('#'));
        if (hash >= 0)
            line.truncate(hash);
        // The pattern also swallows the carriage return of a CR/LF file, and skipping empty parts
        // allows indented lines.
        const QStringList fields = line.split(QRegularExpression(QStringLiteral("\\s+")),
                                              Qt::SkipEmptyParts);
        if (fields.isEmpty())
            continue;
        HostVariable v;
        v.line = i + 1;
        QString error = parseLine(fields, &v);
        if (error.isEmpty() && firstLine.contains(v.name))
            error = QStringLiteral("duplicate name '%1' (first on line %2)")
                        .arg(v.name)
                        .arg(firstLine.value(v.name));
        if (!error.isEmpty()) {
            errors->append(QStringLiteral("%1:%2: %3").arg(fileName).arg(v.line).arg(error));
            continue;
        }
        // Only accepted lines claim their name, so a name on a rejected line can be used again
        // further down without counting as a duplicate.
        firstLine.insert(v.name, v.line);
        vars->append(v);
    }
    return errors->size() == before;
}

bool loadVariables(const QString& path, QVector<HostVariable>* vars, QStringList* errors)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        errors->append(QStringLiteral("%1: cannot read the variable file: %2")
                           .arg(path, file.errorString()));
        return false;
    }
    return parseVariables(QString::fromUtf8(file.readAll()), path, vars, errors);
}

}  // namespace host
