#pragma once
#include "foundation/db/conexao.h"
#include <QString>
#include <functional>
#include <memory>

class TDicionarioClass;
class TQuery;
class Exception;

// Integer keys of new rows: a counter per table and company in INTREF, and a
// pool of keys handed out but not used. Every key is checked against the table
// itself, and the counter is re-based on the table's highest key when it is
// missing or keeps producing keys that are taken.
class TProximaChave {
public:
    // dic gives each table's key column; without it no key can be made.
    explicit TProximaChave(const TDicionarioClass *dic = nullptr);
    ~TProximaChave();

    // The next key. db null: the main connection. campoEmpresa (may be empty)
    // is remembered for this call only. The caller holds no open transaction on db.
    int GetProximaChave(const QString &tabela, TConexao *db = nullptr, int empresa = 0,
                        const QString &campoEmpresa = QString());
    // Returns an unused key (> 0) to the pool.
    void GuardaChave(const QString &tabela, int chave, TConexao *db = nullptr, int empresa = 0);

    int ProximoCodigo(const QString &tabela, TConexao *db, const QString &campoChave, bool verifica, int empresa);
    int GetCodigoMaximo(const QString &tabela, int empresa);
    bool VerificaCodigoNaoUsado(const QString &tabela, int chave, int empresa);
    bool VerificaTabelaIntref(const QString &tabela, int empresa);

    // Records a database error of the generator in the error log (no message box).
    using RegistroErroFn = std::function<void(const Exception &e, const QString &mensagem)>;
    static void SetRegistroErro(RegistroErroFn fn);

    static constexpr int MaxPassos = 1000; // a bounded stop when no key can be accepted

private:
    QString campoChave(const QString &tabela) const;
    void avisoSemChave(const QString &tabela) const;
    void registra(const Exception &e, const QString &mensagem) const;
    // Runs f in a transaction of its own (a savepoint in one the caller
    // holds); an error rolls it back, goes to the error log with the
    // message, and gives false.
    bool emTransacao(const QString &mensagem, const std::function<void()> &f);
    void bind(TConexao *db);
    void insereIntref(const QString &tabela, int empresa, int valor, int sequencia);

    const TDicionarioClass *m_dic;
    std::unique_ptr<TQuery> m_q;
    TConexao *m_db = nullptr;
    QString m_campoEmpresa;
    QString m_campoChave;   // the key column the caller named (ProximoCodigo's form)
};
