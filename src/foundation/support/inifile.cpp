/*
 * Keeps an INI file in memory as header lines plus a list of sections, each a list of lines that
 * remember their raw text, so a rewrite reproduces what was read. The constructor loads the file.
 * Every write goes through changed(), which writes at once unless writes are deferred, and the
 * destructor writes out anything still unsaved. UpdateFile rebuilds the whole text with CRLF line
 * ends in UTF-8 and replaces the file through QSaveFile.
 */
#include "inifile.h"
#include "textcodec.h"
#include <QFile>
#include <QSaveFile>
#include <QFileInfo>
#include <QDir>
#include <QRegularExpression>

TIniFile::TIniFile(const QString &fileName) : m_fileName(fileName) { load(); }

TIniFile::~TIniFile() {
    if (m_dirty) UpdateFile();
}

void TIniFile::load() {
    QFile f(m_fileName);
    // A missing or unreadable file leaves an empty document, and the first write creates the file.
    if (!f.open(QIODevice::ReadOnly)) return;
    const QString text = decodeImportText(f.readAll());
    Section *cur = nullptr;
    // CRLF, CR and LF all end a line, so a file from any platform loads the same way.
    const QStringList lines = text.split(QRegularExpression(QStringLiteral("\r\n|\r|\n")));
    for (int i = 0; i < lines.size(); ++i) {
        const QString &raw = lines[i];
        // A final line break leaves one empty last piece; dropping it keeps each rewrite from
        // adding another blank line.
        if (i == lines.size() - 1 && raw.isEmpty()) break;
        const QString t = raw.trimmed();
        // "[Geral]" opens a section named by the trimmed text between '[' and the first ']';
        // anything after that ']' is dropped.
        if (t.startsWith('[') && t.contains(']')) {
            m_sections.append(Section{t.mid(1, t.indexOf(']') - 1).trimmed(), {}});
            cur = &m_sections.last();
            continue;
        }
        Line l;
        l.raw = raw;
        const int eq = raw.indexOf('=');
        // A line starting with '=', a line without '=', and any ';' comment stay plain raw lines.
        // The value keeps its spaces, so "a = b " gives key "a" and value " b ".
        if (eq > 0 && !t.startsWith(';')) {
            l.isKey = true;
            l.key = raw.left(eq).trimmed();
            l.value = raw.mid(eq + 1);
        }
        // Lines before the first section header go to m_header and are written back first.
        if (cur) cur->lines.append(l); else m_header.append(l);
    }
}

int TIniFile::findSection(const QString &s) const {
    // Linear search; the first case-insensitive match wins.
    for (int i = 0; i < m_sections.size(); ++i)
        if (m_sections[i].name.compare(s, Qt::CaseInsensitive) == 0) return i;
    return -1;
}

int TIniFile::findKey(const Section &s, const QString &key) const {
    for (int i = 0; i < s.lines.size(); ++i)
        if (s.lines[i].isKey && s.lines[i].key.compare(key, Qt::CaseInsensitive) == 0) return i;
    return -1;
}

QString TIniFile::ReadString(const QString &section, const QString &key, const QString &def) const {
    const int s = findSection(section);
    if (s < 0) return def;
    const int k = findKey(m_sections[s], key);
    if (k < 0) return def;
    return m_sections[s].lines[k].value;
}

int TIniFile::ReadInteger(const QString &section, const QString &key, int def) const {
    bool ok = false;
    // A missing key reads as empty, which fails toInt and gives def. "12 " trims to 12, while
    // "abc" gives def.
    const int v = ReadString(section, key).trimmed().toInt(&ok);
    return ok ? v : def;
}

void TIniFile::WriteString(const QString &section, const QString &key, const QString &value) {
    int s = findSection(section);
    if (s < 0) {
        // A new section is added at the end of the file.
        m_sections.append(Section{section, {}});
        s = m_sections.size() - 1;
    }
    Section &sec = m_sections[s];
    const int k = findKey(sec, key);
    if (k >= 0) {
        sec.lines[k].value = value;
        // With raw cleared, UpdateFile rebuilds the line as key=value, so the key's original
        // spacing is not kept.
        sec.lines[k].raw.clear();
    } else {
        Line l; l.isKey = true; l.key = key; l.value = value;
        // keep blank lines that close a section after the new key
        int pos = sec.lines.size();
        while (pos > 0 && !sec.lines[pos - 1].isKey && sec.lines[pos - 1].raw.trimmed().isEmpty()) --pos;
        // For lines [a=1, "", ""] pos ends at 1, so the new key follows a=1 and both blank lines
        // stay after it.
        sec.lines.insert(pos, l);
    }
    changed();
}

void TIniFile::WriteInteger(const QString &section, const QString &key, int value) {
    WriteString(section, key, QString::number(value));
}

void TIniFile::WriteBool(const QString &section, const QString &key, bool value) {
    WriteString(section, key, value ? QStringLiteral("1") : QStringLiteral("0"));
}

bool TIniFile::SectionExists(const QString &section) const { return findSection(section) >= 0; }

bool TIniFile::ValueExists(const QString &section, const QString &key) const {
    const int s = findSection(section);
    return s >= 0 && findKey(m_sections[s], key) >= 0;
}

QStringList TIniFile::ReadSections() const {
    QStringList r;
    for (const Section &s : m_sections) r << s.name;
    return r;
}

void TIniFile::EraseSection(const QString &section) {
    const int s = findSection(section);
    if (s < 0) return;
    // The section goes together with all its lines, comments included; a missing section changes
    // nothing and writes nothing.
    m_sections.removeAt(s);
    changed();
}

void TIniFile::changed() {
    m_dirty = true;
    // While writes are deferred, m_dirty stays set until UpdateFile or the destructor writes.
    if (!m_defer) UpdateFile();
}

bool TIniFile::UpdateFile() {
    QString out;
    auto emitLine = [&out](const Line &l) {
        // Lines with an empty raw were set by WriteString and are rebuilt; every other line goes
        // back as it was read.
        if (l.isKey && l.raw.isEmpty()) out += l.key + '=' + l.value;
        else out += l.raw;
        out += QStringLiteral("\r\n");
    };
    for (const Line &l : m_header) emitLine(l);
    for (const Section &s : m_sections) {
        // The stored name is trimmed, so "[ Geral ]" is written back as "[Geral]".
        out += '[' + s.name + QStringLiteral("]\r\n");
        for (const Line &l : s.lines) emitLine(l);
    }
    // The folder is created so that the first write to a new path can succeed.
    QDir().mkpath(QFileInfo(m_fileName).absolutePath());
    // m_mode holds Unix bits (0600); Qt's permission flags are laid out differently.
    QFileDevice::Permissions perms;
    // For example, 0600 sets only the owner's read and write flags, with the matching User flags.
    if (m_mode & 0400) perms |= QFileDevice::ReadOwner | QFileDevice::ReadUser;
    if (m_mode & 0200) perms |= QFileDevice::WriteOwner | QFileDevice::WriteUser;
    if (m_mode & 0100) perms |= QFileDevice::ExeOwner | QFileDevice::ExeUser;
    if (m_mode & 0040) perms |= QFileDevice::ReadGroup;
    if (m_mode & 0020) perms |= QFileDevice::WriteGroup;
    if (m_mode & 0010) perms |= QFileDevice::ExeGroup;
    if (m_mode & 0004) perms |= QFileDevice::ReadOther;
    if (m_mode & 0002) perms |= QFileDevice::WriteOther;
    if (m_mode & 0001) perms |= QFileDevice::ExeOther;
    QSaveFile f(m_fileName);
    if (!f.open(QIODevice::WriteOnly)) return false;
    if (m_mode) f.setPermissions(perms);   // before the data, so it is never readable by others
    f.write(out.toUtf8());
    // commit replaces the target only when everything was written. On failure the old file stays
    // and m_dirty stays true, so the destructor tries again.
    if (!f.commit()) return false;
    if (m_mode) QFile::setPermissions(m_fileName, perms);
    m_dirty = false;
    return true;
}
