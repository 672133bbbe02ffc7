#pragma once
#include <QString>
#include <QStringList>
#include <QList>

// Windows-style INI file. Keys and sections match without regard to case,
// values are raw text (no escaping, no list splitting), and sections, keys,
// comments and order survive a rewrite.
class TIniFile {
public:
    explicit TIniFile(const QString &fileName);
    ~TIniFile();

    QString FileName() const { return m_fileName; }
    QString ReadString(const QString &section, const QString &key, const QString &def = QString()) const;
    int ReadInteger(const QString &section, const QString &key, int def = 0) const;
    void WriteString(const QString &section, const QString &key, const QString &value);
    void WriteInteger(const QString &section, const QString &key, int value);
    void WriteBool(const QString &section, const QString &key, bool value);
    bool SectionExists(const QString &section) const;
    bool ValueExists(const QString &section, const QString &key) const;
    QStringList ReadSections() const;
    void EraseSection(const QString &section);
    // Writes the file now; returns false when it can't be written.
    bool UpdateFile();
    // Unix permission bits for the written file (0 = leave as the system makes it).
    void setFileMode(int mode) { m_mode = mode; }
    // Writes are kept in memory until UpdateFile() (true) or written at each change (false, default).
    void setDeferWrites(bool d) { m_defer = d; }

private:
    struct Line { QString key; QString value; QString raw; bool isKey = false; };
    struct Section { QString name; QList<Line> lines; };
    int findSection(const QString &s) const;
    int findKey(const Section &s, const QString &key) const;
    void load();
    void changed();

    QString m_fileName;
    QList<Line> m_header;
    QList<Section> m_sections;
    int m_mode = 0;
    bool m_defer = false;
    bool m_dirty = false;
};
