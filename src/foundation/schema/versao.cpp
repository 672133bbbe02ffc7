/*
 * Records in the VERSAORELEASE table which program versions have run against the database, and
 * decides at start-up whether the schema is restructured and whether the running program may be
 * used. TVersaoRelease reads the newest row for its module and compares it with the compiled
 * version through VersaoMaior. When the program is newer, it inserts a row inside a transaction.
 * TVerificacaoVersao drives the start-up through std::function hooks. It first asks whether the
 * program is newer (mode 0), then restructures, records the version and writes the configuration,
 * and finally asks whether a newer version already ran (mode 1) to refuse the program.
 */
#include "versao.h"
#include "foundation/support/apppaths.h"
#include "foundation/support/excecao.h"
#include "foundation/support/prompt.h"
#include "foundation/db/query.h"
#include "foundation/db/rotinasbd.h"
#include <QDateTime>
#include <QHostInfo>
#include <QNetworkInterface>

const char *const MsgVersaoInferior =
    "Sua versão é inferior a última versão executada!\r\n"
    "Entre em contato com o administrador do sistema para atualizar o programa.";

// Module number written to and filtered on VSR_MODULO, so rows of other modules never take part in
// the comparison.
static constexpr int kModulo = 6;

bool VersaoMaior(const QString &a, const QString &b) {
    const QStringList pa = a.split('.'), pb = b.split('.');
    for (int i = 0; i < 4; ++i) {
        QString fa = i < pa.size() ? pa[i].trimmed() : QString();
        QString fb = i < pb.size() ? pb[i].trimmed() : QString();
        const int len = qMax(fa.size(), fb.size());
        fa = fa.rightJustified(len, '0');
        fb = fb.rightJustified(len, '0');
        bool oka = false, okb = false;
        // Parts compare as numbers, not text: "1.10" against "1.9" gives 10 against 9, so true.
        const qlonglong na = fa.toLongLong(&oka), nb = fb.toLongLong(&okb);
        if (!oka || !okb) {
            const QString bad = !oka ? fa : fb;
            prompt().warning(QStringLiteral("Erro ao validar versão/release\r\n") +
                             QStringLiteral("'%1' não é um valor inteiro válido").arg(bad));
            // An unparsable part counts as "not greater", so the callers neither restructure nor
            // refuse because of it.
            return false;
        }
        if (na != nb) return na > nb;
    }
    // Equal in all four parts is not greater; any parts after the fourth are ignored.
    return false;
}

// Uses the first non-loopback IPv4 address found and falls back to the loopback address, so only a
// missing host name throws.
static QString enderecoPadrao() {
    const QString host = QHostInfo::localHostName();
    if (host.isEmpty()) throw Exception(QStringLiteral("nome da máquina indisponível"));
    QString ip;
    for (const QHostAddress &a : QNetworkInterface::allAddresses())
        if (a.protocol() == QAbstractSocket::IPv4Protocol && !a.isLoopback()) { ip = a.toString(); break; }
    if (ip.isEmpty()) ip = QStringLiteral("127.0.0.1");
    return ip + '/' + host;
}

TVersaoRelease::TVersaoRelease(TConexao *db)
    : VersaoPrograma(QStringLiteral(VARDO_VERSION)), Executavel(AppPaths::executableName()),
      EnderecoMaquina(enderecoPadrao), m_db(db ? db : GetDatabase()) {}

// Newest means the highest VSR_CODIGO, not the highest version text; only the first row of the
// descending order is read.
QString TVersaoRelease::UltimaVersao(bool porExecutavel) {
    TQuery q(m_db);
    q.SQL << "SELECT * FROM VERSAORELEASE" << "WHERE VSR_MODULO = :VSR_MODULO";
    if (porExecutavel) q.SQL << "AND VSR_EXECUTAVEL = :VSR_EXECUTAVEL";
    q.SQL << "ORDER BY VSR_CODIGO DESC";
    q.ParamByName("VSR_MODULO", kModulo);
    if (porExecutavel) q.ParamByName("VSR_EXECUTAVEL", Executavel);
    q.Open();
    return q.Eof() ? QString() : q.AsString("VSR_VERSAORELEASE").trimmed();
}

bool TVersaoRelease::VerificarAlteracaoVersao(int modo, bool gravaPrimeira) {
    const QString ultima = UltimaVersao();
    // On an empty table the first row is written for all executables (porExecutavel false), and
    // false is returned, so a first run neither restructures nor is refused.
    if (ultima.isEmpty()) {
        if (gravaPrimeira) AtualizaVersaoRelease(false);
        return false;
    }
    // Any modo other than 0 behaves as mode 1.
    return modo == 0 ? VersaoMaior(VersaoPrograma, ultima) : VersaoMaior(ultima, VersaoPrograma);
}

void TVersaoRelease::AtualizaVersaoRelease(bool porExecutavel) {
    const QString ultima = UltimaVersao(porExecutavel);
    if (!ultima.isEmpty() && !VersaoMaior(VersaoPrograma, ultima)) return;
    QString ip;
    try {
        ip = EnderecoMaquina();
    } catch (const Exception &e) {
        prompt().warning(QStringLiteral("Erro ao recuperar IP da máquina") + e.Message());
        // A missing host name does not stop the insert; VSR_IP then holds "Local " followed by the
        // message.
        ip = QStringLiteral("Local ") + e.Message();
    }
    IniciaTransacao(*m_db);
    try {
        // Two machines starting the new version at once each store their row.
        InsereComProximoCodigo(
            "VERSAORELEASE", "VSR_CODIGO",
            [&](int codigo) {
                // codigo is the value InsereComProximoCodigo hands in for VSR_CODIGO.
                TQuery q(m_db);
                q.SQL << "INSERT INTO VERSAORELEASE ( VSR_CODIGO, VSR_MODULO, VSR_EXECUTAVEL, VSR_DATAHORA, VSR_VERSAORELEASE, VSR_IP )"
                      << "VALUES ( :VSR_CODIGO, :VSR_MODULO, :VSR_EXECUTAVEL, :VSR_DATAHORA, :VSR_VERSAORELEASE, :VSR_IP )";
                q.ParamByName("VSR_CODIGO", codigo);
                q.ParamByName("VSR_MODULO", kModulo);
                q.ParamByName("VSR_EXECUTAVEL", Executavel);
                // Stored as the machine's local time.
                q.ParamByName("VSR_DATAHORA", QDateTime::currentDateTime());
                q.ParamByName("VSR_VERSAORELEASE", VersaoPrograma.trimmed());
                q.ParamByName("VSR_IP", ip);
                q.ExecSQL();
            },
            {}, m_db);
        FinalizaTransacao(*m_db, true);
    } catch (const Exception &e) {
        prompt().warning(QStringLiteral("Erro ao atualizar versão/release\r\n") + e.Message());
        // The error is shown and not rethrown, so the start-up continues without the row.
        if (m_db->InTransaction()) FinalizaTransacao(*m_db, false);
    }
}

bool TVerificacaoVersao::Executa(TVersaoRelease &v) {
    // The hooks hold v by reference, so v must outlive any later call through them; Reestrutura,
    // AtualizaBase and GravaUltRelease keep whatever the caller set.
    VerificarAlteracaoVersao = [&v](int modo, bool grava) { return v.VerificarAlteracaoVersao(modo, grava); };
    AtualizaVersaoRelease = [&v] { v.AtualizaVersaoRelease(false); };
    return Executa();
}

bool TVerificacaoVersao::Executa() {
    // The version test runs (and may write the first row) even with "SEMVERSAO".
    const bool reestruturar = !VersaoExiste || ReestruturaPedida || (VerificarAlteracaoVersao(0, true) && !SemVersao);
    bool falhou = false;
    if (reestruturar) {
        VersaoAlterada = true;
        // Without a Reestrutura hook the step counts as successful.
        Reestruturou = Reestrutura ? Reestrutura() : true;
        falhou = !Reestruturou;
        // A cancelled or failed restructuring records no version.
        if (Reestruturou && VersaoExiste) AtualizaVersaoRelease();
        // AtualizaBase runs even after a failed restructuring.
        if (AtualizaBase) AtualizaBase();
    }
    // Runs whether or not a restructuring happened, and before the SemVersao exit.
    if (GravaUltRelease) GravaUltRelease();
    if (SemVersao) return Aceito = true;
    bool recusa = false;
    try {
        // After a failure gravaPrimeira is false, so an empty table gets no row; any exception
        // after a successful restructuring propagates.
        recusa = VerificarAlteracaoVersao(1, !falhou);
    } catch (const Exception &) {
        // A version table the failed restructuring never created.
        if (!falhou) throw;
    }
    if (recusa) prompt().warning(QString::fromUtf8(MsgVersaoInferior));
    return Aceito = !recusa;
}
