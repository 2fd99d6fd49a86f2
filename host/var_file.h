// The variable list file: the variables that the host's screens show.
//
// One variable a line, fields separated by blanks:
//
//     name  type  address  count  [station]
//
// name     ASCII letters, digits, '_', '.', '-'; starts with an ASCII letter or
//          '_'; unique (the names go to the driver and into logs unchanged)
// type     area type 0..16, or its alias: h-bit i-bit j-bit k-bit n-bit a-bit
//          l-bit m-bit (0..7), h-word i-word j-word k-word n-word a-word
//          b-word c-word o-word (8..16)
// address  the address text the driver takes: for types 0..5 a decimal word
//          number followed by one hexadecimal bit digit ("0010A" is word 10,
//          bit 10; "5" is bit 5 of word 0); for types 6 and 7 a decimal bit
//          position; for word types a decimal word address
// count    bits (bit types) or words (word types), at least 1; the variable
//          must lie inside its area
// station  0..254, optional; used in multi-station mode (default: --station)
//
// '#' starts a comment that runs to the end of the line; blank lines are
// allowed.
#ifndef XGT_HOST_VAR_FILE_H
#define XGT_HOST_VAR_FILE_H

#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QVector>

namespace host {

struct HostVariable {
    QString name;
    int type = 0;
    QString addrText;
    int count = 0;
    int station = -1;   // -1: not given in the file
    int line = 0;       // line of the file it came from
    int position = 0;   // bit position (bit types) or word address (word types)

    bool isBit() const { return type <= 7; }
    // The words of its area that hold the variable.
    int firstWord() const { return isBit() ? position / 16 : position; }
    int wordCount() const
    {
        return isBit() ? (position + count - 1) / 16 - position / 16 + 1 : count;
    }
};

// Parses the text of a variable file. Each error reads "file:line: what";
// all bad lines are reported. Returns true when there was none.
bool parseVariables(const QString& text, const QString& fileName, QVector<HostVariable>* vars,
                    QStringList* errors);

// Reads and parses a file; a file that cannot be read is one error.
bool loadVariables(const QString& path, QVector<HostVariable>* vars, QStringList* errors);

// The bit position or word address of an address text for a type, or -1 when
// the text does not have the form of that type.
int parseAddress(int type, const QString& text);

}  // namespace host

#endif
