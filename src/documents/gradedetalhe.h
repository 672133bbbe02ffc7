#pragma once
#include "foundation/templatebd.h"
#include <functional>

// The rows of a detail grid while a window edits a record: each row knows
// the detail object it came from (DBINDEX, -1 for a new row) and what the
// user did to it (DBSTATUS); removed rows stay, hidden, until the record is sent.
class TGradeDetalhe {
public:
    explicit TGradeDetalhe(const QString &tabela) : Tabela(tabela) {}
    const QString Tabela;   // detail table, upper case

    int Count() const { return int(m_linhas.size()); }
    QList<int> Visiveis() const;                      // rows not removed, in order
    QVariant Valor(int linha, const QString &coluna) const;
    void SetValor(int linha, const QString &coluna, const QVariant &v);
    QString Status(int linha) const { return Valor(linha, QStringLiteral("DBSTATUS")).toString(); }
    int Indice(int linha) const { return Valor(linha, QStringLiteral("DBINDEX")).toInt(); }

    void Limpa() { m_linhas.clear(); }
    // A loaded row for each detail object, in list order ("ta_Consultando").
    void Carrega(const TDadosList &lista, const QStringList &colunas);
    // A new row ("ta_Inserindo", DBINDEX -1); returns its position.
    int Adiciona(const QVariantMap &valores);
    // Changes a row; a loaded row becomes "ta_Alterando".
    void Altera(int linha, const QVariantMap &valores);
    // Removes a row: a new one is deleted, a loaded one marked "ta_Excluindo".
    void Exclui(int linha);
    // Rows inserted or changed and not yet sent.
    bool TemAlteracoes() const;

    // Sends the rows to the master's detail objects: new rows are added,
    // changed and removed rows change or mark their objects.
    void Envia(TTemplateBD &bd, int indiceMestre, TDadosList &lista);
    // After a send: removed rows go, the others read "ta_Consultando".
    void StatusAposEnviarBanco();

private:
    QList<TLinhaGrade> m_linhas;
};

// The data-access object's save after the screen was copied (enviar), and its
// delete; false when refused or failed (the data-access object showed why).
bool GravaRegistro(TTemplateBD &bd, const std::function<void()> &enviar);
bool ExcluiRegistro(TTemplateBD &bd);
