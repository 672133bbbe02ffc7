/*
 * Drives the screen of a taxpayer's yearly economic figures over TCadDespesasBD's list.
 * MostraRegistro fills the screen fields from a stored row and EnviaRegistro writes them back,
 * with money and employee counts both held in figuras as hundredths. FUltimaChave remembers the
 * taxpayer-year key last looked up. BuscaValores runs when that key changes: it either moves to
 * the stored row or switches to inserting, keeping the figures already typed. Before saving,
 * VerificaGravacaoAnual's first failure aborts the save. Changing or deleting a year that has a
 * protocol first asks the user.
 */
#include "despesascontrole.h"
#include "declaracaoregras.h"
#include "foundation/db/query.h"
#include "foundation/support/excecao.h"
#include "foundation/support/formats.h"
#include "foundation/support/prompt.h"
#include <algorithm>
#include "foundation/support/rotinas.h"
#include <QDate>

namespace {
TCadDespesasControle::TTipoPessoa pessoaDe(const QString &n) { return Formats::TipoPessoaPorNumero(n, false); }
QString anoAtual() { return QString::number(QDate::currentDate().year()); }

struct TLinhaCadastro {
    QString numero, nome, tipo;
};
// An empty number or one longer than 14 characters returns nullopt without querying. The number
// and type come back trimmed, but the name comes back as stored.
std::optional<TLinhaCadastro> cadastro(const QString &numero, TConexao *db) {
    if (numero.isEmpty() || numero.size() > 14) return std::nullopt;
    TQuery q(db);
    q.SQL << "SELECT CAD_CNPJCPF, CAD_RAZSOCIAL, CAD_TIPOCADASTRO FROM CADASTRO" << "WHERE CAD_CNPJCPF = :CAD_CNPJCPF";
    q.ParamByName("CAD_CNPJCPF", numero);
    q.Open();
    if (q.Eof()) return std::nullopt;
    return TLinhaCadastro{q.AsString("CAD_CNPJCPF").trimmed(), q.AsString("CAD_RAZSOCIAL"),
                          q.AsString("CAD_TIPOCADASTRO").trimmed()};
}

double valorDe(qint64 centavos) { return Formats::DeCentavos(centavos); }
} // namespace

TCadDespesasControle::TCadDespesasControle(TCadDespesasBD &bd) : TControleTela(bd), m_bd(bd) {}

TDCT_DADOS *TCadDespesasControle::AnualAtual() {
    const int i = FIndexDado();
    // This is null when FIndexDado is outside the list, for example on an empty list, so callers
    // treat null as "no current record".
    return i >= 0 && i < m_bd.FLista.Count() ? m_bd.Anual(i) : nullptr;
}

// ---- the record cycle's hooks ----

void TCadDespesasControle::LimpaTela() {
    if (CriandoCadastro()) return;
    contribuinte.clear();
    razaoPrestador.clear();
    ano = anoAtual();
    figuras.fill(0);
    // Focus moves to the taxpayer only while a new record is being inserted.
    if (CadastroLigado() && CadastroLigado()->FTipoAcao() == ta_Inserindo) foco(TFocoDEA::Contribuinte);
}

void TCadDespesasControle::MostraRegistro(int index) {
    const TDCT_DADOS *d = m_bd.Anual(index);
    contribuinte = d->CAD_CNPJCPF().trimmed();
    if (const auto l = cadastro(contribuinte, m_bd.Database())) razaoPrestador = l->nome;
    pessoa = pessoaDe(contribuinte);
    ano = QString::number(d->DEA_ANO());
    const double v[QtFiguras] = {d->DEA_VLRRECEITA(), d->DEA_VLRDESPESA(), 0, 0,
                                 d->DEA_VLRATIVO(), d->DEA_VLRPASSIVO(), d->DEA_VLRPATRIMONIOLIQ(),
                                 d->DEA_VLRCAPITALSOCIAL()};
    for (int i = 0; i < QtFiguras; ++i) figuras[i] = Formats::ParaCentavos(v[i]);
    // Counts are held like cents, so 12 employees become 1200 in figuras. EnviaRegistro divides by
    // 100 to get them back.
    figuras[FuncIni] = qint64(d->DEA_FUNCATIVOSINI()) * 100;
    figuras[FuncFim] = qint64(d->DEA_FUNCATIVOSFIM()) * 100;
    // Recording the shown key lets BuscaValores and ConfirmaEdicaoFoco treat this taxpayer-year as
    // already looked up, so they do not reload it.
    FUltimaChave = chaveTela();
    BuscaPrestador();
}

void TCadDespesasControle::EnviaRegistro() {
    const bool inserindo = FTipoAcao() == ta_Inserindo;
    auto *d = static_cast<TDCT_DADOS *>(Cadastro().RegistroParaEnviar());
    // Only an insert takes its key from the screen. An alteration keeps the key of the row as
    // loaded, even if the boxes were edited.
    if (inserindo) {
        d->setCAD_CNPJCPF(contribuinte.trimmed());
        d->setDEA_ANO(AnoDigitado(ano));
    } else if (const auto p = ProtocoloAnual(d->CAD_CNPJCPF(), d->DEA_ANO(), m_bd.Database())) {
        // The stored protocol: a transmission may have stamped the row after it was loaded.
        d->SetValueCampo(QStringLiteral("PTL_PROTOCOLORECEB"), p->isEmpty() ? QVariant() : QVariant(*p));
    }
    d->setDEA_VLRRECEITA(valorDe(figuras[Receita]));
    d->setDEA_VLRDESPESA(valorDe(figuras[Despesa]));
    // Counts keep their whole part.
    d->setDEA_FUNCATIVOSINI(int(figuras[FuncIni] / 100));
    d->setDEA_FUNCATIVOSFIM(int(figuras[FuncFim] / 100));
    d->setDEA_VLRATIVO(valorDe(figuras[Ativo]));
    d->setDEA_VLRPASSIVO(valorDe(figuras[Passivo]));
    d->setDEA_VLRPATRIMONIOLIQ(valorDe(figuras[PatrimonioLiq]));
    d->setDEA_VLRCAPITALSOCIAL(valorDe(figuras[CapitalSocial]));
}

void TCadDespesasControle::antesDeGravar() {
    if (const auto f = VerificaGravacaoAnual(contribuinte, ano, FTipoAcao() == ta_Inserindo, m_bd.Database())) {
        prompt().information(f->mensagem);
        foco(f->foco);
        // EAbort stops the save once the message is shown and the focus has moved to the failing
        // field.
        throw EAbort();
    }
}

bool TCadDespesasControle::transmitido(const QString &pergunta) {
    const int a = AnoDigitado(ano);
    const auto p = a ? ProtocoloAnual(contribuinte, a, m_bd.Database()) : std::nullopt;
    // No question is asked, and the action goes ahead, when the year text is not a year, no
    // protocol is found, or the protocol is empty. Otherwise the user's answer decides.
    if (!p || p->isEmpty()) return true;
    return prompt().yesNo(pergunta);
}

bool TCadDespesasControle::AntesDeAlterar() { return transmitido(msgDEA::AlterarTransmitido); }

bool TCadDespesasControle::AntesDeExcluir() {
    // With no current record there is nothing transmitted to warn about, so deletion is allowed to
    // proceed.
    if (!AnualAtual()) return true;
    return transmitido(msgDEA::ExcluirTransmitido);
}

bool TCadDespesasControle::ConfirmaEdicaoFoco() {
    // A taxpayer-year typed and not left yet is never saved as the one shown.
    const TTipoAcao t = FTipoAcao();
    if ((t == ta_Inserindo || t == ta_Alterando) && chaveTela() != FUltimaChave) BuscaValores();
    return true;
}

// ---- operations ----

void TCadDespesasControle::FormShow() {
    pessoa = TTipoPessoa::Juridica;
    foco(TFocoDEA::Contribuinte);
}

void TCadDespesasControle::BuscaValores() {
    TTemplateCadastro &cad = Cadastro();
    const TTipoAcao t = cad.FTipoAcao();
    // While editing, an unchanged key means the row already shown or typed is kept, so repeated
    // exits from the boxes do no queries.
    if ((t == ta_Inserindo || t == ta_Alterando) && chaveTela() == FUltimaChave) return;
    const QString cnpj = contribuinte.trimmed();
    if (cnpj.isEmpty() || ano.trimmed().isEmpty()) return;
    const QString chaveAnterior = FUltimaChave;
    FUltimaChave = chaveTela();
    const int a = AnoDigitado(ano);
    // What was typed for the key before is kept for the new one; a stored
    // row replaces it only when the user says so.
    const bool editando = t == ta_Inserindo || t == ta_Alterando;
    const auto digitadas = figuras;
    // Typed data means any nonzero figure while inserting or altering. Browsing never counts as
    // having typed data.
    const bool comDigitado =
        editando && std::any_of(digitadas.cbegin(), digitadas.cend(), [](qint64 v) { return v != 0; });
    if (comDigitado && a > 0 && cnpj.size() <= 14 && ProtocoloAnual(cnpj, a, m_bd.Database()) &&
        !prompt().yesNo(msgDEA::DescartaDigitados)) {
        // Declining restores the year from the previous key, taking the text after its first '|',
        // and re-records the key so the same question is not asked again.
        ano = chaveAnterior.section(u'|', 1);
        FUltimaChave = chaveTela();
        foco(TFocoDEA::Ano);
        return;
    }
    // An insert's unsaved record goes before the list changes under it.
    if (t == ta_Inserindo) cad.BuscarRegistros(-1);
    // A year of 0 or a number longer than 14 characters skips the query and is treated as not
    // found.
    const bool achou = a > 0 && cnpj.size() <= 14 &&
                       m_bd.Consultar(QStringLiteral("CAD_CNPJCPF"), cnpj, QStringLiteral("DEA_ANO = :DEA_ANO"),
                                      QString(), {{QStringLiteral("DEA_ANO"), a}});
    if (achou) {
        // The found row is marked as being consulted, and the record cycle is moved to its index
        // before the mode is set.
        m_bd.Anual(m_bd.FIndex)->SetFStatus(ta_Consultando);
        cad.BuscarRegistros(m_bd.FIndex);
        cad.SetFTipoAcao(ta_Consultando);
        return;
    }
    if (cad.FTipoAcao() != ta_Inserindo) {
        // Taxpayer, name and year stay on screen for the new row.
        const QString c = contribuinte, n = razaoPrestador, y = ano;
        cad.SetFTipoAcao(ta_Inserindo);
        contribuinte = c;
        razaoPrestador = n;
        ano = y;
    }
    // The figures captured before BuscarRegistros(-1) are put back for an edit. When only
    // browsing, a key with no stored row starts from zeros.
    figuras = digitadas;
    if (!editando) figuras.fill(0);
}

void TCadDespesasControle::BuscaPrestador() {
    // A box with no digits is ignored. A registered number replaces the text with the stored,
    // trimmed form.
    if (SoNumero(contribuinte).isEmpty()) return;
    if (const auto l = cadastro(contribuinte.trimmed(), m_bd.Database())) {
        contribuinte = l->numero;
        razaoPrestador = l->nome;
        return;
    }
    // For an unregistered number the user may start a registration, if a handler is set. Either
    // way, focus returns to the box and the name is cleared.
    if (prompt().yesNo(msgDEA::EmissorNaoCadastrado) && CadastraContribuinte) CadastraContribuinte();
    foco(TFocoDEA::Contribuinte);
    razaoPrestador.clear();
}

bool TCadDespesasControle::medCnpjCpfExit() {
    contribuinte = contribuinte.trimmed();
    // A number registered with another type is refused and cleared. An unknown number passes on to
    // BuscaPrestador, which offers to register it.
    if (const auto l = cadastro(contribuinte, m_bd.Database()); l && l->tipo != ConsultaContribuinte::TipoEmissor) {
        prompt().information(msgDEA::SoClientes);
        contribuinte.clear();
        foco(TFocoDEA::Contribuinte);
        return false;
    }
    if (contribuinte.isEmpty()) return true;
    // BuscaPrestador may rewrite contribuinte to its stored form, so the person type and the key
    // lookup below use that form.
    BuscaPrestador();
    pessoa = pessoaDe(contribuinte);
    BuscaValores();
    return true;
}

void TCadDespesasControle::ceContribEmisButtonClick() {
    ConsultaContribuinte::TSaida s;
    // A cancelled search changes nothing on screen.
    if (!ConsultaContribuinte::Procurar(s, m_bd.Database())) return;
    contribuinte = s.Numero;
    razaoPrestador = s.Nome;
    pessoa = pessoaDe(contribuinte);
    Cadastro().AtualizaTipoAcao();
    foco(TFocoDEA::Contribuinte);
}

bool TCadDespesasControle::Excluir() {
    if (!AnualAtual()) return false;
    const int antes = m_bd.FLista.Count();
    Cadastro().Excluir();
    // Success is judged by the list shrinking, so a deletion that is refused or declined returns
    // false.
    return m_bd.FLista.Count() < antes;
}
