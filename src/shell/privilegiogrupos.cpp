/*
 * Holds one group's action rights as the privileges window shows them and stores its ticks back.
 * Carrega reads the group's rows into m_acoes, keeping each row's columns in Linha and its ticks
 * in MarcasLidas. MarcaAcao, MarcaDireito and MarcaTag change only memory. Grava writes, in one
 * transaction, the actions whose ticks differ from MarcasLidas, each guarded by the letters it was
 * read with, and clears inactive rows whose stored letters say more than was shown. Afterwards
 * Linha and MarcasLidas hold what was stored.
 */
#include "privilegiogrupos.h"
#include "foundation/db/query.h"
#include "foundation/db/transacao.h"
#include "foundation/db/conexao.h"
#include "foundation/records/gravacaoguardada.h"

namespace {
// Only 'S' after trimming counts as yes; NULL, empty, 'N' or any other text counts as no.
bool sim(const QVariant &v) { return v.toString().trimmed() == QLatin1String("S"); }
QString letra(bool b) { return b ? QStringLiteral("S") : QStringLiteral("N"); }
} // namespace

// Every right needs Ativo, so an inactive action reads as unticked whatever its other flags hold.
bool TPrivilegiosGrupo::TAcao::Marcado(TDireito d) const {
    switch (d) {
    case Inserir: return Ativo && Inclusao;
    case Alterar: return Ativo && Alteracao;
    case Excluir: return Ativo && Exclusao;
    case Consultar: return Ativo;
    }
    return false;
}

// Sets one bit per ticked right, at 1 << d. An action ticked and then unticked again gets back its
// read bits, so Grava does not write it.
int TPrivilegiosGrupo::TAcao::Marcas() const {
    int r = 0;
    for (TDireito d : {Inserir, Alterar, Excluir, Consultar})
        if (Marcado(d)) r |= 1 << d;
    return r;
}

const QList<TPrivilegiosGrupo::TModulo> &TPrivilegiosGrupo::Modulos() {
    // Built once, on the first call.
    static const QList<TModulo> m = {{1, QStringLiteral("Tributação")},
                                     {2, QStringLiteral("Dívida Ativa")},
                                     {3, QStringLiteral("Fiscalização")},
                                     {4, QStringLiteral("Protocolo")},
                                     {5, QStringLiteral("Nota Fiscal Eletrônica")}};
    return m;
}

void TPrivilegiosGrupo::Carrega(int grupo, int modulo, TConexao *db) {
    m_acoes.clear();
    TQuery q(db);
    // -1 loads all of the group's actions; any other value loads only those linked to that module
    // through PRIVILEGGRUPOMOD.
    if (modulo == -1) {
        q.SQL << QStringLiteral("SELECT * FROM PRIVILEGGRUPO WHERE GUS_CODIGO = :GUS_CODIGO")
              << QStringLiteral("ORDER BY PGU_TAGACTION, PGU_DESCACTION");
    } else {
        q.SQL << QStringLiteral("SELECT PVG.* FROM PRIVILEGGRUPO PVG ")
              << QStringLiteral("INNER JOIN PRIVILEGGRUPOMOD PVGM ON ( PVG.GUS_CODIGO = PVGM.GUS_CODIGO AND PVG.PGU_CODIGO = PVGM.PGU_CODIGO ) ")
              << QStringLiteral("WHERE PVG.GUS_CODIGO = :GUS_CODIGO ")
              << QStringLiteral("AND PVGM.MOD_CODIGO = :MOD_CODIGO")
              << QStringLiteral("ORDER BY PGU_TAGACTION, PGU_DESCACTION ");
        q.ParamByName(QStringLiteral("MOD_CODIGO"), modulo);
    }
    q.ParamByName(QStringLiteral("GUS_CODIGO"), grupo);
    q.Open();
    for (; !q.Eof(); q.Next()) {
        TAcao a;
        // Keys are upper-cased, so the lookups here and in Grava do not depend on how the driver
        // cases column names.
        for (int i = 0; i < q.FieldCount(); ++i) a.Linha.insert(q.FieldName(i).toUpper(), q.Field(i));
        a.Tag = a.Linha.value(QStringLiteral("PGU_TAGACTION")).toInt();
        // Only tags 0 and 1 are kept. A tag-1 action has no separate rights, only Ativo.
        if (a.Tag != 0 && a.Tag != 1) continue;
        // An action shows ticked only with "S"; an empty letter reads as inactive.
        a.Ativo = sim(a.Linha.value(QStringLiteral("PGU_ATIVO")));
        // Rights are read only for an active tag-0 action; otherwise they stay false.
        if (a.Tag == 0 && a.Ativo) {
            a.Inclusao = sim(a.Linha.value(QStringLiteral("PGU_INCLUSAO")));
            a.Alteracao = sim(a.Linha.value(QStringLiteral("PGU_ALTERACAO")));
            a.Exclusao = sim(a.Linha.value(QStringLiteral("PGU_EXCLUSAO")));
        }
        a.MarcasLidas = a.Marcas();
        m_acoes.append(a);
    }
}

void TPrivilegiosGrupo::MarcaAcao(int i, bool marcado) {
    TAcao &a = m_acoes[i];
    a.Ativo = marcado;
    // Ticking a tag-0 action ticks all three rights and unticking clears them; a tag-1 action only
    // changes Ativo.
    a.Inclusao = a.Alteracao = a.Exclusao = marcado && a.Tag == 0;
    a.Alterada = true;
}

void TPrivilegiosGrupo::MarcaDireito(int i, TDireito d, bool marcado) {
    TAcao &a = m_acoes[i];
    // Ticking Consultar turns the action on without ticking the other rights; unticking it clears
    // all three.
    if (a.Tag != 0) return;
    if (d == Consultar) {
        a.Ativo = marcado;
        if (!marcado) a.Inclusao = a.Alteracao = a.Exclusao = false;
    } else {
        if (!a.Ativo) return;   // shown and stored unticked
        (d == Inserir ? a.Inclusao : d == Alterar ? a.Alteracao : a.Exclusao) = marcado;
    }
    a.Alterada = true;
}

void TPrivilegiosGrupo::MarcaTag(int tag, bool marcado) {
    for (int i = 0; i < m_acoes.size(); ++i)
        if (m_acoes[i].Tag == tag) MarcaAcao(i, marcado);
}

void TPrivilegiosGrupo::Grava(TConexao *db) {
    TConexao &c = *(db ? db : GetDatabase());
    // The stored letters of the ticks shown.
    auto gravados = [](const TAcao &a) {
        return TValoresColunas{{QStringLiteral("PGU_ATIVO"), letra(a.Ativo)},
                               {QStringLiteral("PGU_INCLUSAO"), letra(a.Ativo && a.Inclusao)},
                               {QStringLiteral("PGU_ALTERACAO"), letra(a.Ativo && a.Alteracao)},
                               {QStringLiteral("PGU_EXCLUSAO"), letra(a.Ativo && a.Exclusao)}};
    };
    // An inactive action whose stored letters still say more (a seeded row,
    // an empty active letter): cleared, so what is stored is what was shown.
    auto sobra = [&](const TAcao &a) {
        // Example: a row read with PGU_ATIVO empty and PGU_INCLUSAO 'S', left unticked, compares
        // its stored '' with 'N' and is cleared.
        if (a.Ativo || a.Marcas() != a.MarcasLidas) return false;
        for (const auto &[coluna, valor] : gravados(a))
            if (a.Linha.value(coluna).toString().trimmed() != valor.toString()) return true;
        return false;
    };
    QList<bool> limpas;
    // Decided before the transaction, from the row as it was read.
    for (const TAcao &a : std::as_const(m_acoes)) limpas << sobra(a);
    EmTransacao(c, [&] {
        for (int i = 0; i < m_acoes.size(); ++i) {
            const TAcao &a = m_acoes[i];
            const TValoresColunas chave{{QStringLiteral("GUS_CODIGO"), a.Linha.value(QStringLiteral("GUS_CODIGO"))},
                                        {QStringLiteral("PGU_CODIGO"), a.Linha.value(QStringLiteral("PGU_CODIGO"))}};
            if (limpas[i]) {
                // Only while the row is still inactive: it loses nothing another
                // administrator gave it, as an inactive action's rights are
                // never shown nor ticked.
                TQuery q(&c);
                q.SetText(QStringLiteral("UPDATE PRIVILEGGRUPO SET PGU_ATIVO = 'N', PGU_INCLUSAO = 'N', PGU_ALTERACAO = 'N', "
                                         "PGU_EXCLUSAO = 'N' WHERE GUS_CODIGO = :GUS_CODIGO AND PGU_CODIGO = :PGU_CODIGO "
                                         "AND (PGU_ATIVO IS NULL OR PGU_ATIVO <> 'S')"));
                for (const auto &[coluna, valor] : chave) q.ParamByName(coluna, valor);
                q.ExecSQL();
                continue;
            }
            // Unchanged ticks are skipped, even when Alterada is set.
            if (a.Marcas() == a.MarcasLidas) continue;
            TLinhaLida l{QStringLiteral("PRIVILEGGRUPO"), chave, {}};
            const TValoresColunas novos = gravados(a);
            // An action read inactive showed none of its other letters:
            // another save that cleared them crossed nothing shown here.
            const bool lidaAtiva = sim(a.Linha.value(QStringLiteral("PGU_ATIVO")));
            for (const auto &[coluna, valor] : novos)
                if (lidaAtiva || coluna == QLatin1String("PGU_ATIVO")) l.Lidos.append({coluna, a.Linha.value(coluna)});
            AlteraGuardado(c, l, novos);
        }
    });
    // What is stored now is what the next save is checked against.
    for (int i = 0; i < m_acoes.size(); ++i) {
        TAcao &a = m_acoes[i];
        // Rows that were cleared or written take the stored letters into Linha, so the next save
        // is guarded by them. Alterada is reset for every action.
        if (limpas[i] || a.Marcas() != a.MarcasLidas) {
            for (const auto &[coluna, valor] : gravados(a)) a.Linha.insert(coluna, valor);
            a.MarcasLidas = a.Marcas();
        }
        a.Alterada = false;
    }
}
