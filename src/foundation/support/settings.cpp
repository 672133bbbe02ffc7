/*
 * Stores small named values in two kinds of INI file. One per-user file stands for a registry,
 * with each key path "Software\<program>\<key>" as its own section. The others are named files in
 * the program folder's INI directory. Writes open a TIniFile with deferred writes, set the value
 * and flush it with UpdateFile, throwing Exception when the flush fails. Reads open the file only
 * if it exists and fall back to the caller's default when the file or the value is missing.
 * Integers are stored as decimal text, and booleans as "1" or "0".
 */
#include "settings.h"
#include "apppaths.h"
#include "excecao.h"
#include "inifile.h"
#include <QDir>
#include <QFileInfo>

TRegistroWin::TRegistroWin() : m_base(QStringLiteral("Software\\") + AppPaths::executableName()) {}

QString TRegistroWin::CaminhoChave(const QString &chave) const {
    return chave.isEmpty() ? m_base : m_base + '\\' + chave;
}

QString TRegistroWin::ArquivoRegistro() {
    return QDir(AppPaths::userConfigDir()).filePath(QStringLiteral("registro.ini"));
}

QString TRegistroWin::ArquivoIni(const QString &base) {
    return QDir(QDir(AppPaths::base()).filePath(QStringLiteral("INI"))).filePath(base + QStringLiteral(".INI"));
}

// existe lets callers tell a missing value from a stored empty one: only a missing value gives the
// default.
QString TRegistroWin::lerValor(const QString &chave, const QString &nome, bool *existe) const {
    const QString arq = ArquivoRegistro();
    *existe = false;
    if (!QFileInfo::exists(arq)) return QString();
    TIniFile ini(arq);
    const QString secao = CaminhoChave(chave);
    if (!ini.ValueExists(secao, nome)) return QString();
    *existe = true;
    return ini.ReadString(secao, nome);
}

void TRegistroWin::gravarValor(const QString &chave, const QString &nome, const QString &valor) {
    TIniFile ini(ArquivoRegistro());
    // The value is written only by UpdateFile, whose result decides whether this throws.
    ini.setDeferWrites(true);
    // Mode 0600 limits the file to its owner's read and write access.
    ini.setFileMode(0600);
    ini.WriteString(CaminhoChave(chave), nome, valor);
    if (!ini.UpdateFile())
        throw Exception(QStringLiteral("Não foi possível gravar a configuração em %1").arg(ArquivoRegistro()));
}

void TRegistroWin::GravaRegistro(const QString &chave, const QString &nome, const QString &valor) {
    gravarValor(chave, nome, valor);
}
void TRegistroWin::GravaRegistro(const QString &chave, const QString &nome, int valor) {
    gravarValor(chave, nome, QString::number(valor));
}
void TRegistroWin::GravaRegistro(const QString &chave, const QString &nome, bool valor) {
    gravarValor(chave, nome, valor ? QStringLiteral("1") : QStringLiteral("0"));
}

QString TRegistroWin::BuscaRegistro(const QString &chave, const QString &nome, const QString &padrao) const {
    bool existe;
    const QString v = lerValor(chave, nome, &existe);
    return existe ? v : padrao;
}

// A stored value that is not an integer throws here, whereas LeInifiFile falls back to the default
// for the same case.
int TRegistroWin::BuscaRegistro(const QString &chave, const QString &nome, int padrao) const {
    bool existe;
    const QString v = lerValor(chave, nome, &existe);
    if (!existe) return padrao;
    bool ok;
    const int n = v.trimmed().toInt(&ok);
    if (!ok) throw Exception(QStringLiteral("Tipo de dado inválido para o valor '%1'").arg(nome));
    return n;
}

// Goes through the integer read, so any nonzero integer reads as true and a non-integer value
// throws.
bool TRegistroWin::BuscaRegistro(const QString &chave, const QString &nome, bool padrao) const {
    return BuscaRegistro(chave, nome, padrao ? 1 : 0) != 0;
}

void TRegistroWin::gravarIni(const QString &arquivo, const QString &secao, const QString &chave, const QString &valor) {
    const QString arq = ArquivoIni(arquivo);
    TIniFile ini(arq);
    ini.setDeferWrites(true);
    ini.WriteString(secao, chave, valor);
    if (!ini.UpdateFile())
        throw Exception(QStringLiteral("Não foi possível gravar o arquivo %1").arg(arq));
}

void TRegistroWin::GravaIniFile(const QString &arquivo, const QString &secao, const QString &chave, bool valor) {
    gravarIni(arquivo, secao, chave, valor ? QStringLiteral("1") : QStringLiteral("0"));
}
void TRegistroWin::GravaIniFile(const QString &arquivo, const QString &secao, const QString &chave, int valor) {
    gravarIni(arquivo, secao, chave, QString::number(valor));
}

int TRegistroWin::LeInifiFile(const QString &arquivo, const QString &secao, const QString &chave, int padrao) const {
    const QString arq = ArquivoIni(arquivo);
    if (!QFileInfo::exists(arq)) return padrao;
    TIniFile ini(arq);
    if (!ini.ValueExists(secao, chave)) return padrao;
    bool ok;
    const int n = ini.ReadString(secao, chave).trimmed().toInt(&ok);
    // A value that does not parse as an integer gives the default instead of an error.
    return ok ? n : padrao;
}

bool TRegistroWin::LeInifiFile(const QString &arquivo, const QString &secao, const QString &chave, bool padrao) const {
    return LeInifiFile(arquivo, secao, chave, padrao ? 1 : 0) != 0;
}
