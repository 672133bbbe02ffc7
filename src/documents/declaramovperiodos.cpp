#include "declaramovperiodos.h"
#include "foundation/support/sessao.h"
#include "declaracaoregras.h"
#include "nfemitidasregras.h"
#include "foundation/db/conexao.h"
#include "foundation/db/query.h"
#include "foundation/db/transacao.h"
#include "foundation/support/globais.h"
#include "foundation/support/prompt.h"
#include "shell/direitos.h"
#include "shell/templatecadastro.h"
#include <QDate>
#include <exception>

namespace msgDMP {
const QString NotasCinza = QStringLiteral("As notas marcadas na cor CINZA não podem se declararadas sem movimento pois "
                                          "possuem notas cadastradas para esse período.");
const QString ErroGravar = QStringLiteral("Não foi possível gravar as declarações; nenhuma foi gravada.\r\n");
const QString Gravadas = QStringLiteral("Declarações gravadas com sucesso.");
} // namespace msgDMP

namespace {
const QString SIM = QStringLiteral("S"), NAO = QStringLiteral("N");
// The single declaration window's action: its rights govern these writes too.
const QString AcaoDeclaracao = QStringLiteral("acCadDeclaracaoMov");

// A refusal inside the save's transaction: rolled back, shown as it is.
struct TRecusa {
    QString mensagem;
};
} // namespace

void TDeclaraMovPeriodosControle::FormShow() {
    const QDate hoje = QDate::currentDate();
    mes = hoje.month();
    ano = QString::number(hoje.year());
    Consultar();
}

bool TDeclaraMovPeriodosControle::Consultar() {
    const int a = AnoDigitado(ano);
    const auto periodo = LimitesMes(a, mes);
    if (!a || !periodo) {
        prompt().information(a ? msgDCM::ObrigMes : msgDCM::ObrigAno);
        return false;
    }
    QList<TLinhaSemMov> prest, tomad;
    TQuery q(m_db);
    q.SQL << "SELECT C.CAD_CNPJCPF, C.CAD_RAZSOCIAL FROM CADASTRO C WHERE C.CAD_TIPOCADASTRO = 'EMC' "
             "ORDER BY C.CAD_CNPJCPF";
    q.Open();
    for (; !q.Eof(); q.Next()) {
        TLinhaSemMov l;
        l.CAD_CNPJCPF = q.AsString("CAD_CNPJCPF").trimmed();
        l.NomeContrib = q.AsString("CAD_RAZSOCIAL").left(70);
        l.DCM_ANO = a;
        l.DCM_MES = mes;
        if (const auto g = DeclaracaoGravada(l.CAD_CNPJCPF, a, mes, m_db)) {
            l.DCM_SEMMOVPRESTADOS = g->semMovPrestados.trimmed() == SIM ? SIM : NAO;
            l.DCM_SEMMOVTOMADOS = g->semMovTomados.trimmed() == SIM ? SIM : NAO;
        }
        TLinhaSemMov t = l;
        l.possuiNota = VerificaMovimentoPrestado(l.CAD_CNPJCPF, *periodo, m_db);
        t.possuiNota = VerificaMovimentoTomado(t.CAD_CNPJCPF, *periodo, m_db);
        prest << l;
        tomad << t;
    }
    cdsSemMovPrest = prest;
    cdsSemMovTomad = tomad;
    atualPrest = atualTomad = 0;
    return true;
}

void TDeclaraMovPeriodosControle::DuploClique(TGrade g, int linha) {
    QList<TLinhaSemMov> &t = Tabela(g);
    if (linha < 0 || linha >= t.size()) return;
    TLinhaSemMov &l = t[linha];
    if (Cinza(l)) {
        prompt().information(msgDMP::NotasCinza);
        return;
    }
    QString &f = Flag(l, g);
    f = f == SIM ? NAO : SIM;
}

void TDeclaraMovPeriodosControle::CliqueTitulo(TGrade g) {
    QList<TLinhaSemMov> &t = Tabela(g);
    const int atual = g == Prestados ? atualPrest : atualTomad;
    if (atual < 0 || atual >= t.size()) return;
    const QString novo = Flag(t[atual], g) == NAO ? SIM : NAO;
    for (TLinhaSemMov &l : t)
        if (!Cinza(l)) Flag(l, g) = novo;
}

bool TDeclaraMovPeriodosControle::Gravar() {
    TConexao *db = m_db ? m_db : GetDatabase();
    const TDireitosJanela d = DireitosJanela(m_sessao.CodUsuario, AcaoDeclaracao, {}, db);
    try {
        EmTransacao(*db, [&] {
            for (int i = 0; i < cdsSemMovPrest.size(); ++i) {
                const TLinhaSemMov &p = cdsSemMovPrest[i];
                // Both tables list the same taxpayers in the same order.
                const TLinhaSemMov *t = i < cdsSemMovTomad.size() && cdsSemMovTomad[i].CAD_CNPJCPF == p.CAD_CNPJCPF
                                            ? &cdsSemMovTomad[i]
                                            : nullptr;
                const QString prest = p.DCM_SEMMOVPRESTADOS == SIM ? SIM : NAO;
                const QString tomad = t && t->DCM_SEMMOVTOMADOS == SIM ? SIM : NAO;
                const auto periodo = LimitesMes(p.DCM_ANO, p.DCM_MES);
                if (!periodo) throw TRecusa{msgDCM::ObrigAno};
                const auto g = DeclaracaoGravada(p.CAD_CNPJCPF, p.DCM_ANO, p.DCM_MES, db);
                // A month newly marked while it has notes (recorded since the
                // query) refuses the whole save; a flag already stored is kept.
                auto marca = [&](const QString &flag, const QString &gravado) {
                    return flag == SIM && (!g || gravado.trimmed() != SIM);
                };
                if (marca(prest, g ? g->semMovPrestados : QString()) &&
                    VerificaMovimentoPrestado(p.CAD_CNPJCPF, *periodo, db))
                    throw TRecusa{msgDCM::MovimentoPrestado + QStringLiteral("\r\n") + p.CAD_CNPJCPF};
                if (marca(tomad, g ? g->semMovTomados : QString()) &&
                    VerificaMovimentoTomado(p.CAD_CNPJCPF, *periodo, db))
                    throw TRecusa{msgDCM::MovimentoTomado + QStringLiteral("\r\n") + p.CAD_CNPJCPF};
                TQuery q(db);
                if (g) {
                    if (!d.Alterar) throw TRecusa{MsgCadastro::DireitoAlterar};
                    // A changed declaration of a transmitted month outdates its
                    // protocol, as the single declaration window does, so the
                    // month is sent again.
                    const bool mudou = g->semMovPrestados.trimmed() != prest || g->semMovTomados.trimmed() != tomad;
                    const bool desatualiza = mudou && !g->protocolo.trimmed().isEmpty();
                    if (desatualiza) MarcaProtocoloDesatualizado(g->protocolo, db);
                    q.SQL << "UPDATE DECLARACAOMOV SET DCM_SEMMOVPRESTADOS = :DCM_SEMMOVPRESTADOS,"
                          << " DCM_SEMMOVTOMADOS = :DCM_SEMMOVTOMADOS";
                    if (desatualiza) {
                        q.SQL << ", PTL_PROTOCOLORECEB = :PTL_PROTOCOLORECEB";
                        q.ParamByName("PTL_PROTOCOLORECEB", QStringLiteral("."));
                    }
                    q.SQL << " WHERE CAD_CNPJCPF = :CAD_CNPJCPF AND DCM_ANO = :DCM_ANO AND DCM_MES = :DCM_MES";
                } else {
                    // The declaration window never stores a month without either kind.
                    if (prest == NAO && tomad == NAO) continue;
                    if (!d.Incluir) throw TRecusa{MsgCadastro::DireitoIncluir};
                    q.SQL << "INSERT INTO DECLARACAOMOV "
                          << "(CAD_CNPJCPF, DCM_ANO, DCM_MES, DCM_SEMMOVPRESTADOS, DCM_SEMMOVTOMADOS) " << "VALUES"
                          << "(:CAD_CNPJCPF, :DCM_ANO, :DCM_MES, :DCM_SEMMOVPRESTADOS, :DCM_SEMMOVTOMADOS) ";
                }
                q.ParamByName("CAD_CNPJCPF", p.CAD_CNPJCPF);
                q.ParamByName("DCM_ANO", p.DCM_ANO);
                q.ParamByName("DCM_MES", p.DCM_MES);
                q.ParamByName("DCM_SEMMOVPRESTADOS", prest);
                q.ParamByName("DCM_SEMMOVTOMADOS", tomad);
                q.ExecSQL();
            }
        });
    } catch (const TRecusa &r) {
        prompt().information(r.mensagem);
        return false;
    } catch (const std::exception &e) {
        prompt().error(msgDMP::ErroGravar + QString::fromUtf8(e.what()));
        return false;
    }
    const bool algum = !cdsSemMovPrest.isEmpty();
    Consultar();
    if (algum) prompt().information(msgDMP::Gravadas);
    return true;
}
