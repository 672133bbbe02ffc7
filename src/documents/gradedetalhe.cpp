#include "gradedetalhe.h"
#include "foundation/excecao.h"

namespace {
const QString DBSTATUS = QStringLiteral("DBSTATUS");
const QString DBINDEX = QStringLiteral("DBINDEX");
}

QList<int> TGradeDetalhe::Visiveis() const {
    QList<int> r;
    for (int i = 0; i < m_linhas.size(); ++i)
        if (Status(i) != "ta_Excluindo") r << i;
    return r;
}

QVariant TGradeDetalhe::Valor(int linha, const QString &coluna) const {
    for (const TColunaGrade &c : m_linhas.at(linha))
        if (c.Nome.compare(coluna, Qt::CaseInsensitive) == 0) return c.Valor;
    return {};
}

void TGradeDetalhe::SetValor(int linha, const QString &coluna, const QVariant &v) {
    for (TColunaGrade &c : m_linhas[linha])
        if (c.Nome.compare(coluna, Qt::CaseInsensitive) == 0) { c.Valor = v; return; }
    // The status travels with the row but is not a column of the table.
    m_linhas[linha].append({coluna, v, coluna == DBSTATUS, false});
}

void TGradeDetalhe::Carrega(const TDadosList &lista, const QStringList &colunas) {
    m_linhas.clear();
    for (int i = 0; i < lista.Count(); ++i) {
        m_linhas.append(TLinhaGrade());
        const int l = int(m_linhas.size()) - 1;
        for (const QString &c : colunas) SetValor(l, c, lista.GetObject(i)->GetValueCampo(c));
        SetValor(l, DBINDEX, i);
        SetValor(l, DBSTATUS, QStringLiteral("ta_Consultando"));
    }
}

int TGradeDetalhe::Adiciona(const QVariantMap &valores) {
    m_linhas.append(TLinhaGrade());
    const int l = int(m_linhas.size()) - 1;
    for (auto it = valores.begin(); it != valores.end(); ++it) SetValor(l, it.key(), it.value());
    SetValor(l, DBINDEX, -1);
    SetValor(l, DBSTATUS, QStringLiteral("ta_Inserindo"));
    return l;
}

void TGradeDetalhe::Altera(int linha, const QVariantMap &valores) {
    for (auto it = valores.begin(); it != valores.end(); ++it) SetValor(linha, it.key(), it.value());
    if (Indice(linha) >= 0 && Status(linha) != "ta_Excluindo") SetValor(linha, DBSTATUS, QStringLiteral("ta_Alterando"));
}

void TGradeDetalhe::Exclui(int linha) {
    if (Indice(linha) < 0) m_linhas.removeAt(linha);
    else SetValor(linha, DBSTATUS, QStringLiteral("ta_Excluindo"));
}

bool TGradeDetalhe::TemAlteracoes() const {
    for (int l : Visiveis())
        if (Status(l) == "ta_Inserindo" || Status(l) == "ta_Alterando") return true;
    return false;
}

void TGradeDetalhe::Envia(TTemplateBD &bd, int indiceMestre, TDadosList &lista) {
    for (int l = 0; l < m_linhas.size(); ++l) {
        const QString s = Status(l);
        if (s == "ta_Inserindo" && Indice(l) < 0) {
            bd.AdicionaObjetoDetalhe(Tabela, indiceMestre, m_linhas[l]);
            SetValor(l, DBSTATUS, QStringLiteral("ta_Alterando"));
        } else if (s == "ta_Alterando") {
            bd.AlteraObjetoDetalhe(Tabela, lista, m_linhas[l]);
        } else if (s == "ta_Excluindo") {
            bd.ExcluiObjetoDetalhe(Tabela, lista, m_linhas[l]);
        }
    }
}

void TGradeDetalhe::StatusAposEnviarBanco() {
    for (int l = int(m_linhas.size()) - 1; l >= 0; --l) {
        const QString s = Status(l);
        if (s == "ta_Excluindo") m_linhas.removeAt(l);
        else if (s == "ta_Inserindo" || s == "ta_Alterando") SetValor(l, DBSTATUS, QStringLiteral("ta_Consultando"));
    }
}

bool GravaRegistro(TTemplateBD &bd, const std::function<void()> &enviar) {
    try {
        enviar();
        return bd.Gravar();
    } catch (const EAbort &) {
        return false;
    }
}

bool ExcluiRegistro(TTemplateBD &bd) {
    try {
        return bd.Excluir();
    } catch (const EAbort &) {
        return false;
    }
}
