#pragma once
#include <QString>

// Small per-user settings. The "registry" part lives in an INI file under
// $XDG_CONFIG_HOME/vardomensal (one section per key path); the INI part is
// the per-user files in the folder INI beside the program.
class TRegistroWin {
public:
    TRegistroWin();
    ~TRegistroWin() = default;

    // Registry: values under "Software\<program>\<key>".
    void GravaRegistro(const QString &chave, const QString &nome, const QString &valor);
    void GravaRegistro(const QString &chave, const QString &nome, int valor);
    void GravaRegistro(const QString &chave, const QString &nome, bool valor);
    void GravaRegistro(const QString &chave, const QString &nome, const char *valor) {
        GravaRegistro(chave, nome, QString::fromUtf8(valor));
    }
    QString BuscaRegistro(const QString &chave, const QString &nome, const QString &padrao) const;
    QString BuscaRegistro(const QString &chave, const QString &nome, const char *padrao) const {
        return BuscaRegistro(chave, nome, QString::fromUtf8(padrao));
    }
    // Throws Exception when the stored value is not an integer.
    int BuscaRegistro(const QString &chave, const QString &nome, int padrao) const;
    bool BuscaRegistro(const QString &chave, const QString &nome, bool padrao) const;

    // Per-user INI files: <program folder>/INI/<base>.INI. Writing into a
    // folder that does not exist throws.
    void GravaIniFile(const QString &arquivo, const QString &secao, const QString &chave, bool valor);
    void GravaIniFile(const QString &arquivo, const QString &secao, const QString &chave, int valor);
    bool LeInifiFile(const QString &arquivo, const QString &secao, const QString &chave, bool padrao) const;
    int LeInifiFile(const QString &arquivo, const QString &secao, const QString &chave, int padrao) const;

    QString CaminhoChave(const QString &chave) const;   // "Software\<program>\<key>"
    static QString ArquivoRegistro();                   // the INI file that stands for the registry
    static QString ArquivoIni(const QString &base);     // <program folder>/INI/<base>.INI

private:
    QString lerValor(const QString &chave, const QString &nome, bool *existe) const;
    void gravarValor(const QString &chave, const QString &nome, const QString &valor);
    void gravarIni(const QString &arquivo, const QString &secao, const QString &chave, const QString &valor);
    QString m_base;
};
