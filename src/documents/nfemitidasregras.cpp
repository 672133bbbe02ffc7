#include "nfemitidasregras.h"
#include "foundation/support/rotinas.h"
#include "foundation/db/query.h"
#include "foundation/db/rotinasbd.h"
#include <QSet>

namespace msgNF {
const QString ObrigContribuinte = QStringLiteral("Obrigatório o preenchimento do campo:\rCNPJ/CPF do Contribuinte/Emissor");
const QString ObrigTomador = QStringLiteral("Obrigatório o preenchimento do campo:\rCNPJ/CPF");
const QString MesmoEmissor = QStringLiteral("Não é permitido o mesmo emissor e receptor na mesma nota!");
const QString ObrigSerie = QStringLiteral("Obrigatório o preenchimento do campo:\rSérie");
const QString ObrigNumero = QStringLiteral("Obrigatório o preenchimento do campo:\rNº da Nota");
const QString ObrigEmissao = QStringLiteral("Obrigatório o preenchimento do campo:\rData Emissão");
const QString ObrigLocal = QStringLiteral("Obrigatório o preenchimento do campo:\rLocal da Prestação de Serviço");
const QString ObrigTotal = QStringLiteral("Obrigatório o preenchimento do campo:\rTotal da Nota");
const QString SemItens = QStringLiteral("Não é Permitido Gravar uma NF sem Itens!");
const QString SemMovimento = QStringLiteral(
    "Este contribuinte possui uma declaração sem movimento de serviços prestados para este período.\r\n"
    "Para emitir esta Nota Fiscal é necessário excluir esta declaração!");
const QString NotaCancelada = QStringLiteral(
    "Consta uma nota fiscal cancelada com mesmo número e série.\rPara lançar é necessário excluir a mesma.");
const QString ItemDuplicado = QStringLiteral(
    "Existem itens da NF com o mesmo código e sequência (Cód.serv. %1, seq. %2).\r\n"
    "Altere o item antes de gravar a nota.");
const QString ItemJaGravado = QStringLiteral(
    "O item da NF com código %1 e sequência %2 já está gravado para esta nota.\r\n"
    "A nota não foi gravada.");
const QString TomadorIgual = QStringLiteral("Tomador/Recebedor não pode ser igual ao Contribuinte/Emissor!");
const QString SoClientes = QStringLiteral(
    "Só é possível informar pessoas Jurídicas ou Físicas \r  que são de dentro do Município e são Clientes.");
const QString EmissorNaoCadastrado = QStringLiteral("Emissor não Cadastrado!\r\nDeseja Cadastrar?");
const QString RecebedorNaoCadastrado = QStringLiteral("Recebedor não Cadastrado!\r\nDeseja Cadastrar?");
const QString CidadeNaoCadastrada = QStringLiteral("Cidade não Cadastrada!");
const QString AlterarTransmitida = QStringLiteral(
    "Nota Fiscal Emitida já transmitida com sucesso!\r\nDeseja realmente alterar o registro?\r\n"
    "Caso deseje alterar as informações você deverá retransmitir o registro alterado.");
const QString ExcluirTransmitida = QStringLiteral(
    "Nota Fiscal Emitida já transmitida com sucesso!\r\nDeseja realmente excluir o registro?\r\n"
    "Caso deseje excluir as informações você deverá retransmitir o novo registro.");
const QString AlteracoesItens = QStringLiteral("Existem Alterações nos Itens da NF, Deseja Salvar?");
const QString ClientesDiversos = QStringLiteral("CLIENTES DIVERSOS");
} // namespace msgNF

namespace {
bool numeroNota(const QString &texto, qlonglong &n) {
    bool ok = false;
    n = texto.trimmed().toLongLong(&ok);
    return ok && n >= 0 && n <= 999999999;
}
// A series longer than the column can match no row (and must not reach the engine).
bool serieValida(const QString &serie) { return serie.trimmed().size() <= 3; }

bool itemGravado(const TTelaNFEmitida &t, const TItemTelaNF &i, TConexao *db) {
    qlonglong n;
    if (!ChaveNotaValida(t.serie, t.numero, n)) return false;
    TQuery q(db);
    q.SQL << "SELECT COUNT(*) FROM NFEMITIDAITENS"
          << "WHERE CAD_CNPJCPF = :CAD_CNPJCPF AND NFE_SERIE = :NFE_SERIE AND NFE_NUMERONF = :NFE_NUMERONF"
          << "  AND NEI_CODSERVICO = :NEI_CODSERVICO AND NEI_CODSEQ = :NEI_CODSEQ";
    q.ParamByName("CAD_CNPJCPF", t.contribuinte.trimmed());
    q.ParamByName("NFE_SERIE", t.serie.trimmed());
    q.ParamByName("NFE_NUMERONF", n);
    q.ParamByName("NEI_CODSERVICO", i.codServico.trimmed());
    q.ParamByName("NEI_CODSEQ", i.codSeq);
    q.Open();
    return q.Field(0).toLongLong() > 0;
}
} // namespace

bool ChaveNotaValida(const QString &serie, const QString &numero, qlonglong &n) {
    return numeroNota(numero, n) && serieValida(serie);
}

std::optional<TFalhaNF> VerificaGravacaoNFEmitida(const TTelaNFEmitida &t, TConexao *db) {
    auto falha = [](int n, const QString &m, TFocoNF f, bool dados = true, bool item = false) {
        return std::optional<TFalhaNF>(TFalhaNF{n, m, f, dados, item});
    };
    if (t.contribuinte.trimmed().isEmpty()) return falha(1, msgNF::ObrigContribuinte, TFocoNF::Contribuinte);
    if (t.tomador.trimmed().isEmpty()) return falha(2, msgNF::ObrigTomador, TFocoNF::Tomador);
    if (SoNumero(t.contribuinte) == SoNumero(t.tomador))
        return falha(3, msgNF::MesmoEmissor, TFocoNF::Nenhum);
    if (t.serie.trimmed().isEmpty()) return falha(4, msgNF::ObrigSerie, TFocoNF::Serie);
    if (t.numero.trimmed().isEmpty()) return falha(5, msgNF::ObrigNumero, TFocoNF::Numero);
    if (!t.emissao.isValid() || t.emissao <= QDate(1899, 12, 30))
        return falha(6, msgNF::ObrigEmissao, TFocoNF::Emissao);
    if (SoNumero(t.localPrestacao).isEmpty()) return falha(7, msgNF::ObrigLocal, TFocoNF::LocalPrestacao);
    if (t.totalNota < 0) return falha(8, msgNF::ObrigTotal, TFocoNF::TotalNota);
    if (t.itens.isEmpty()) return falha(9, msgNF::SemItens, TFocoNF::Nenhum, true, true);
    if (VerificaMovimento(t.contribuinte, t.emissao, db)) return falha(10, msgNF::SemMovimento, TFocoNF::Nenhum, false);
    if (ExisteNotaAnulada(t.contribuinte.trimmed(), t.serie, t.numero, db))
        return falha(11, msgNF::NotaCancelada, TFocoNF::Nenhum, false);
    // Two rows with one key would lose an item on the way to the database.
    QSet<QPair<QString, int>> chaves;
    for (const TItemTelaNF &i : t.itens) {
        const QPair<QString, int> k{i.codServico.trimmed(), i.codSeq};
        if (chaves.contains(k))
            return falha(12, msgNF::ItemDuplicado.arg(k.first).arg(k.second), TFocoNF::Nenhum, false);
        chaves.insert(k);
    }
    if (!t.notaNova)
        for (const TItemTelaNF &i : t.itens)
            if (i.novo && itemGravado(t, i, db))
                return falha(13, msgNF::ItemJaGravado.arg(i.codServico.trimmed()).arg(i.codSeq), TFocoNF::Nenhum, false);
    return std::nullopt;
}

bool VerificaMovimento(const QString &cnpj, const QDate &emissao, TConexao *db) {
    TQuery q(db);
    q.SQL << "SELECT DCM_ANO, DCM_MES FROM DECLARACAOMOV"
          << "WHERE CAD_CNPJCPF = :CAD_CNPJCPF"
          << "AND DCM_SEMMOVPRESTADOS = :MOVP"
          << "AND DCM_MES = :DCM_MES"
          << "AND DCM_ANO = :DCM_ANO";
    q.ParamByName("CAD_CNPJCPF", cnpj);
    q.ParamByName("MOVP", QStringLiteral("S"));
    q.ParamByName("DCM_MES", emissao.month());
    q.ParamByName("DCM_ANO", emissao.year());
    q.Open();
    return !q.Eof();
}

bool ExisteNotaAnulada(const QString &cnpj, const QString &serie, const QString &numero, TConexao *db) {
    qlonglong n;
    if (cnpj.trimmed().isEmpty() || serie.trimmed().isEmpty() || !ChaveNotaValida(serie, numero, n))
        return false;
    TQuery q(db);
    q.SQL << "SELECT COUNT(*) FROM NFANULADA"
          << "WHERE CAD_CNPJCPF = :CAD_CNPJCPF AND NFA_SERIE = :NFA_SERIE AND NFA_NUMERONF = :NFA_NUMERONF";
    q.ParamByName("CAD_CNPJCPF", cnpj);
    q.ParamByName("NFA_SERIE", serie.trimmed());
    q.ParamByName("NFA_NUMERONF", n);
    q.Open();
    return q.Field(0).toLongLong() > 0;
}

std::optional<QString> ProtocoloNotaEmitida(const QString &cnpj, const QString &serie, const QString &numero,
                                            TConexao *db) {
    const bool comSerie = !serie.trimmed().isEmpty();
    const bool comNumero = !numero.trimmed().isEmpty();
    if (!comSerie && !comNumero) return std::nullopt;
    qlonglong n = 0;
    if ((comNumero && !numeroNota(numero, n)) || !serieValida(serie)) return std::nullopt;
    TQuery q(db);
    q.SQL << "SELECT PTL_PROTOCOLORECEB FROM NFEMITIDA" << "WHERE CAD_CNPJCPF = :CAD_CNPJCPF";
    if (comSerie) q.SQL << "  AND NFE_SERIE = :NFE_SERIE";
    if (comNumero) q.SQL << "  AND NFE_NUMERONF = :NFE_NUMERONF";
    q.ParamByName("CAD_CNPJCPF", cnpj.trimmed());
    if (comSerie) q.ParamByName("NFE_SERIE", serie.trimmed());
    if (comNumero) q.ParamByName("NFE_NUMERONF", n);
    q.Open();
    if (q.Eof()) return std::nullopt;
    return q.AsString("PTL_PROTOCOLORECEB");
}

void MarcaProtocoloDesatualizado(const QString &protocolo, TConexao *db) {
    TQuery q(db);
    q.SQL << " UPDATE PROTORECEBIQAM SET PTL_ATUALIZADO = 'N' WHERE PTL_PROTOCOLORECEB = :PTL_PROTOCOLORECEB ";
    q.ParamByName("PTL_PROTOCOLORECEB", protocolo);
    q.ExecSQL();
}

int ProximoCodigoItem(const QStringList &codigos) {
    int maior = 0;
    for (const QString &c : codigos) {
        bool ok = false;
        const int v = c.trimmed().toInt(&ok);
        if (ok && v > maior) maior = v;
    }
    return maior + 1;
}
