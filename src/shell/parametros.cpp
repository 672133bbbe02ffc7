#include "parametros.h"
#include "foundation/db/query.h"
#include "foundation/db/transacao.h"
#include "foundation/support/segredos.h"

namespace {
const QString ColunasLidas = QStringLiteral(
    "SELECT PRT_ENDERECONET, PRT_PORTA, PRT_CLIENTESDIVERSO, PRT_CHAVEVALIDACAO, PRT_BASE, PRT_LINKBOLETOSEFAZ, "
    "PRT_ENDERECODOWZENVO, PRT_OBRIGAATUALIZACAO, PRT_LINKMANUAL FROM PARAMETROS");

void vincula(TQuery &q, const TPRT_DADOS &d) {
    q.ParamByName(QStringLiteral("PRT_ENDERECONET"), d.PRT_ENDERECONET);
    q.ParamByName(QStringLiteral("PRT_PORTA"), d.PRT_PORTA);
    q.ParamByName(QStringLiteral("PRT_CLIENTESDIVERSO"), d.PRT_CLIENTESDIVERSO);
    q.ParamByName(QStringLiteral("PRT_CHAVEVALIDACAO"), d.PRT_CHAVEVALIDACAO.trimmed());
    q.ParamByName(QStringLiteral("PRT_BASE"), d.PRT_BASE.trimmed());
    q.ParamByName(QStringLiteral("PRT_LINKBOLETOSEFAZ"), d.PRT_LINKBOLETOSEFAZ.trimmed());
}
} // namespace

std::optional<TPRT_DADOS> TParametrosBD::Consultar() const {
    TQuery q(m_db);
    q.SetText(ColunasLidas);
    q.Open();
    if (q.Eof()) return std::nullopt;
    TPRT_DADOS d;
    d.PRT_ENDERECONET = q.AsString(QStringLiteral("PRT_ENDERECONET"));
    d.PRT_PORTA = q.IsNull(QStringLiteral("PRT_PORTA")) ? 0 : q.AsInteger(QStringLiteral("PRT_PORTA"));
    d.PRT_CLIENTESDIVERSO = q.AsString(QStringLiteral("PRT_CLIENTESDIVERSO"));
    d.PRT_CHAVEVALIDACAO = q.AsString(QStringLiteral("PRT_CHAVEVALIDACAO"));
    Segredos::Registra(d.PRT_CHAVEVALIDACAO.trimmed());
    d.PRT_BASE = q.AsString(QStringLiteral("PRT_BASE"));
    d.PRT_LINKBOLETOSEFAZ = q.AsString(QStringLiteral("PRT_LINKBOLETOSEFAZ"));
    d.PRT_ENDERECODOWZENVO = q.AsString(QStringLiteral("PRT_ENDERECODOWZENVO"));
    d.PRT_OBRIGAATUALIZACAO = q.AsString(QStringLiteral("PRT_OBRIGAATUALIZACAO"));
    d.PRT_LINKMANUAL = q.AsString(QStringLiteral("PRT_LINKMANUAL"));
    return d;
}

void TParametrosBD::Gravar(const TPRT_DADOS &d) const {
    Segredos::Registra(d.PRT_CHAVEVALIDACAO.trimmed());
    TConexao &db = *(m_db ? m_db : GetDatabase());
    EmTransacao(db, [&] {
        TQuery q(&db);
        q.SetText(QStringLiteral(
            "UPDATE PARAMETROS SET PRT_ENDERECONET = :PRT_ENDERECONET, PRT_PORTA = :PRT_PORTA, "
            "PRT_CLIENTESDIVERSO = :PRT_CLIENTESDIVERSO, PRT_CHAVEVALIDACAO = :PRT_CHAVEVALIDACAO, "
            "PRT_BASE = :PRT_BASE, PRT_LINKBOLETOSEFAZ = :PRT_LINKBOLETOSEFAZ"));
        vincula(q, d);
        q.ExecSQL();
        if (q.RowsAffected() > 0) return;
        TQuery i(&db);
        i.SetText(QStringLiteral(
            "INSERT INTO PARAMETROS (PRT_ENDERECONET, PRT_PORTA, PRT_CLIENTESDIVERSO, PRT_CHAVEVALIDACAO, PRT_BASE, "
            "PRT_LINKBOLETOSEFAZ, PRT_ENDERECODOWZENVO, PRT_OBRIGAATUALIZACAO, PRT_LINKMANUAL) VALUES "
            "(:PRT_ENDERECONET, :PRT_PORTA, :PRT_CLIENTESDIVERSO, :PRT_CHAVEVALIDACAO, :PRT_BASE, "
            ":PRT_LINKBOLETOSEFAZ, :PRT_ENDERECODOWZENVO, :PRT_OBRIGAATUALIZACAO, :PRT_LINKMANUAL)"));
        vincula(i, d);
        i.ParamByName(QStringLiteral("PRT_ENDERECODOWZENVO"), d.PRT_ENDERECODOWZENVO);
        i.ParamByName(QStringLiteral("PRT_OBRIGAATUALIZACAO"),
                      d.PRT_OBRIGAATUALIZACAO.isEmpty() ? QStringLiteral("S") : d.PRT_OBRIGAATUALIZACAO);
        i.ParamByName(QStringLiteral("PRT_LINKMANUAL"), d.PRT_LINKMANUAL);
        i.ExecSQL();
    });
}

std::optional<int> PortaValida(const QString &texto) {
    bool ok = false;
    const int p = texto.trimmed().toInt(&ok);
    if (!ok || p < 1 || p > 65535) return std::nullopt;
    return p;
}

QString ValidaParametros(const QString &endereco, const QString &porta) {
    if (endereco.trimmed().isEmpty()) return MsgParametros::EnderecoVazio;
    if (endereco.size() > 80) return MsgParametros::EnderecoLongo;
    if (!PortaValida(porta)) return MsgParametros::PortaInvalida;
    return {};
}
