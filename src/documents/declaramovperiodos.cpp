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
#include "foundation/records/templatebd.h"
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
    bool relida = false;   // another user's change: the grids are read again
};

QString flag(const QString &gravado) { return gravado.trimmed() == SIM ? SIM : NAO; }

// The stored row differs from the one the grid read only in a send's stamp:
// the data layer's own rule, asked about the row as read.
bool soCarimboDeEnvio(const TLinhaSemMov &l, TConexao *db) {
    const QString tabela = QStringLiteral("DECLARACAOMOV");
    TDadosObj lida;
    lida.setTabela(tabela);
    lida.SetValueCampo(QStringLiteral("CAD_CNPJCPF"), l.CAD_CNPJCPF);
    lida.SetValueCampo(QStringLiteral("DCM_ANO"), l.DCM_ANO);
    lida.SetValueCampo(QStringLiteral("DCM_MES"), l.DCM_MES);
    const QList<std::pair<QString, QString>> lidos = {{QStringLiteral("DCM_SEMMOVPRESTADOS"), l.prestLido},
                                                      {QStringLiteral("DCM_SEMMOVTOMADOS"), l.tomadLido},
                                                      {QStringLiteral("PTL_PROTOCOLORECEB"), l.protocoloLido}};
    lida.IniciaCarregamento(lidos.size());
    for (const auto &[nome, valor] : lidos) {
        lida.SetValueCampo(nome, valor);
        lida.AcrescentaCarregado(nome, valor);
    }
    return TTemplateBD(tabela, db).SoCarimboDeEnvio(lida);
}

const QString &nomeFlag(TDeclaraMovPeriodosControle::TGrade g) {
    static const QString prest = QStringLiteral("Sem Mov. Prestados"), tomad = QStringLiteral("Sem Mov. Tomados");
    return g == TDeclaraMovPeriodosControle::Prestados ? prest : tomad;
}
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
            l.DCM_SEMMOVPRESTADOS = flag(g->semMovPrestados);
            l.DCM_SEMMOVTOMADOS = flag(g->semMovTomados);
            l.gravada = true;
            l.prestLido = g->semMovPrestados;
            l.tomadLido = g->semMovTomados;
            l.protocoloLido = g->protocolo;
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
                // Only what this user changed since the grid was read is
                // written, over the values read: another user's change of
                // the same row (or its stamp) refuses the save.
                const bool mudouP = prest != (p.gravada ? flag(p.prestLido) : NAO);
                const bool mudouT = tomad != (p.gravada ? flag(p.tomadLido) : NAO);
                if (g) {
                    if (!d.Alterar) throw TRecusa{MsgCadastro::DireitoAlterar};
                    if (!mudouP && !mudouT) continue;
                    if (!p.gravada) throw TRecusa{MsgTemplate::JaAlterado, true};
                    // A changed declaration of a transmitted month outdates its
                    // protocol, as the single declaration window does, so the
                    // month is sent again.
                    const bool desatualiza = !g->protocolo.trimmed().isEmpty();
                    // The month's send stamped the row since it was read: the
                    // program's own stamp is taken, and outdated below.
                    const QString protocoloLido =
                        g->protocolo.trimmed() != p.protocoloLido.trimmed() && soCarimboDeEnvio(p, db) ? g->protocolo
                                                                                                      : p.protocoloLido;
                    QStringList sets, onde;
                    QVariantMap valores;
                    auto guarda = [&](const QString &nome, const QString &lido) {
                        onde << "COALESCE(" + nome + ", '') = :" + nome + "_ANTERIOR";
                        valores.insert(nome + "_ANTERIOR", lido);
                    };
                    auto coluna = [&](const QString &nome, const QVariant &novo, const QString &lido) {
                        sets << nome + " = :" + nome;
                        valores.insert(nome, novo);
                        guarda(nome, lido);
                    };
                    if (mudouP) coluna("DCM_SEMMOVPRESTADOS", prest, p.prestLido);
                    if (mudouT) coluna("DCM_SEMMOVTOMADOS", tomad, p.tomadLido);
                    if (desatualiza) {
                        coluna("PTL_PROTOCOLORECEB", QStringLiteral("."), protocoloLido);
                        if (g->protocolo != protocoloLido) throw TRecusa{MsgTemplate::JaAlterado, true};
                        DesatualizaProtocolo(g->protocolo, db);
                    } else {
                        // A stamp landing after the read above still refuses the save.
                        guarda("PTL_PROTOCOLORECEB", protocoloLido);
                    }
                    q.SQL << "UPDATE DECLARACAOMOV SET " + sets.join(", ")
                          << " WHERE CAD_CNPJCPF = :CAD_CNPJCPF AND DCM_ANO = :DCM_ANO AND DCM_MES = :DCM_MES AND " +
                                 onde.join(" AND ");
                    for (auto v = valores.cbegin(); v != valores.cend(); ++v) q.ParamByName(v.key(), v.value());
                    q.ParamByName("CAD_CNPJCPF", p.CAD_CNPJCPF);
                    q.ParamByName("DCM_ANO", p.DCM_ANO);
                    q.ParamByName("DCM_MES", p.DCM_MES);
                    q.ExecSQL();
                    if (q.RowsAffected() == 0) throw TRecusa{MsgTemplate::JaAlterado, true};
                    continue;
                } else {
                    // The declaration window never stores a month without either kind.
                    if (prest == NAO && tomad == NAO) continue;
                    if (!d.Incluir) throw TRecusa{MsgCadastro::DireitoIncluir};
                    // Deleted by another user since the grid was read.
                    if (p.gravada) throw TRecusa{MsgTemplate::JaAlterado, true};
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
        const QList<TMarca> marcas = r.relida ? marcasDigitadas() : QList<TMarca>();
        prompt().information(r.mensagem);
        if (r.relida) {
            Consultar();
            ofereceMarcas(marcas);
        }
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

// A mark the user made that a refused save did not write.
struct TDeclaraMovPeriodosControle::TMarca {
    TGrade grade;
    QString cnpj;
    int ano, mes;
    QString valor;
};

QList<TDeclaraMovPeriodosControle::TMarca> TDeclaraMovPeriodosControle::marcasDigitadas() {
    QList<TMarca> m;
    for (const TGrade g : {Prestados, Tomados})
        for (TLinhaSemMov &l : Tabela(g)) {
            const QString lido = l.gravada ? flag(g == Prestados ? l.prestLido : l.tomadLido) : NAO;
            if (Flag(l, g) != lido) m << TMarca{g, l.CAD_CNPJCPF, l.DCM_ANO, l.DCM_MES, Flag(l, g)};
        }
    return m;
}

// The grids show the rows as stored now; the marks the refused save did not
// write are listed, and taken back they lie over those rows (a taxpayer with
// notes by now keeps its flag).
void TDeclaraMovPeriodosControle::ofereceMarcas(const QList<TMarca> &marcas) {
    if (marcas.isEmpty()) return;
    QStringList lista;
    for (const TMarca &m : marcas)
        lista << m.cnpj + QStringLiteral(" - ") + nomeFlag(m.grade) + QStringLiteral(": ") + m.valor;
    if (!prompt().yesNo(MsgCadastro::RetomaLista(lista))) return;
    for (const TMarca &m : marcas)
        for (TLinhaSemMov &l : Tabela(m.grade))
            if (l.CAD_CNPJCPF == m.cnpj && l.DCM_ANO == m.ano && l.DCM_MES == m.mes && !Cinza(l))
                Flag(l, m.grade) = m.valor;
}
