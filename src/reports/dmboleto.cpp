/*
 * Keeps the bank slip template. Two pipelines feed it: DBGeraBoleto over the single slip row in
 * cdsGeraBoleto and DBEmpresa over the EMPRESA table in qryEmpresa. Templates live in RELBOLETO;
 * CriaDesignBoleto and LoadRelatorio set CodigoModelo, NomeModelo and Modelo, and TArmazemBoleto
 * lets the designer load and save through those same members. CarregaDBPipeLinecomDisplayField
 * must run before a pipeline's Visao so the data set is open and its fields are labelled.
 * RelatorioBoleto replaces a stored template's views with the current slip and city hall data.
 */
#include "dmboleto.h"
#include "foundation/db/conexao.h"
#include "foundation/db/query.h"
#include "foundation/db/rotinasbd.h"
#include "foundation/db/transacao.h"
#include "foundation/schema/dicionariobase.h"
#include "foundation/support/prompt.h"
#include "reports/motor/definicaoxml.h"
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <algorithm>

// Set by each constructor to the newest instance; a destructor clears it only while it still
// points at that instance.
TdmBoleto *dmBoleto = nullptr;

namespace {

const QString MsgSemModelo = QStringLiteral(
    "Não há modelo de boleto gravado: foi iniciado um modelo novo e vazio.\r\n"
    "Carregue um modelo de arquivo com Ctrl+Alt+L.");
const QString MsgModeloIlegivel = QStringLiteral(
    "O modelo de boleto \"%1\" não está num formato que este sistema lê:\r\n%2\r\n"
    "O editor abre um modelo vazio; o modelo gravado só é substituído se você salvar.");
const QString MsgArquivoIlegivel = QStringLiteral("O arquivo \"%1\" não é um modelo de boleto que este sistema lê:\r\n%2");
const QString MsgArquivoCarregado = QStringLiteral("Modelo de boleto carregado como \"%1\".");
// A template file over 16 MiB is refused before it is read.
constexpr qint64 TamanhoMaximoArquivo = 16 * 1024 * 1024;
// Template names are trimmed and cut to 50 characters, both in RELBOLETO and in NomeModelo.
constexpr int TamanhoDescricao = 50;

// The slip's fields by the names the built-in layout prints.
const QList<TCampoDataSet> CamposBoleto = {
    {"NOME", "Nome"},
    {"INSCRICAO", "Inscrição municipal"},
    {"ENDERECO", "Endereço"},
    {"BAIRRO", "Bairro"},
    {"CIDADE", "Cidade"},
    {"CEP", "CEP"},
    {"ESTADO", "UF"},
    {"CNPJ", "CNPJ"},
    {"CTB_SOCRESPONSAVEL", "Sócio responsável"},
    {"CTB_LOGRADOUROSOC", "Endereço do sócio"},
    {"CTB_BAIRROSOC", "Bairro do sócio"},
    {"CTB_CIDADESOC", "Cidade do sócio"},
    {"CTB_CEPSOCIO", "CEP do sócio"},
    {"CTB_UFSOC", "UF do sócio"},
    {"CTB_CPFSOCIORESP", "CPF do sócio"},
    {"MRC_DTVENCIMENTO", "Vencimento"},
    {"MRC_DTEMISSAO", "Data do documento"},
    {"MRC_NOSSONUMERO", "Nosso número"},
    {"MRC_ANODIVIDA", "Ano"},
    {"MRC_MESDIVIDA", "Parcela"},
    {"MRC_VLRPARCELA", "Valor do documento"},
    {"MRC_BOLETOLINHADIG", "Linha digitável"},
    {"MRC_BOLETOCODBARRAS", "Código de barras"},
    {"CTA_BANCOAGENCIA", "Agência"},
    {"CTA_CODIGOCEDENTE", "Código do cedente"},
    {"CTA_CODCARTEIRA", "Carteira"},
    {"BCO_NOME", "Banco"},
};

// Gives both the SELECT list of qryEmpresa and the field order of the city hall view.
const QStringList ColunasEmpresa = {"EMP_CODIGO", "EMP_RAZAOSOC", "EMP_FANTASIA", "EMP_LOGRADOURO", "EMP_BAIRRO", "EMP_CIDADE",
                                    "EMP_CEP",    "EMP_CGC",      "EMP_FONE",     "EMP_FAX",        "UF_SIGLA"};

// The city hall's fields labelled as the data dictionary captions them.
QList<TCampoDataSet> camposEmpresa() {
    // Built once, on the first call, and reused afterwards.
    static const TDicionarioBase dic;
    QList<TCampoDataSet> r;
    for (const QString &c : ColunasEmpresa) {
        TCampos f;
        // A column the dictionary lacks, or one with an empty caption, is labelled by its own
        // name.
        const bool tem = dic.GetpFCampos(QStringLiteral("EMPRESA"), c, f) && !f.DescCampo.isEmpty();
        r.append({c, tem ? f.DescCampo : c});
    }
    return r;
}

QByteArray modeloDaColuna(const QVariant &v) {
    // The template column may arrive as bytes or as text; text is turned into UTF-8 bytes.
    return v.typeId() == QMetaType::QByteArray ? v.toByteArray() : v.toString().toUtf8();
}

// The definition a new slip template starts from: the slip's page.
QByteArray modeloVazio() {
    // A4 page with 6.35 margins on all four sides, the slip view as master and a detail band 100
    // high.
    TRelatorio r;
    r.Nome = TdmBoleto::DescricaoPadrao;
    r.Pagina = TConfigPagina::A4();
    r.Pagina.MargemEsquerda = r.Pagina.MargemDireita = r.Pagina.MargemSuperior = r.Pagina.MargemInferior = 6.35;
    r.VisaoMestre = TdmBoleto::NomeVisaoBoleto;
    r.Detalhe.Altura = 100;
    return DefinicaoParaXML(r);
}

// An empty template is unreadable without setting motivo. Only ERelatorio is caught, so other
// exceptions from parsing propagate. The parsed definition is discarded.
bool legivel(const QByteArray &modelo, QString *motivo = nullptr) {
    if (modelo.isEmpty()) return false;
    try {
        DefinicaoDeXML(modelo);
        return true;
    } catch (const ERelatorio &e) {
        if (motivo) *motivo = e.Message();
        return false;
    }
}

class TArmazemBoleto : public TArmazemRelatorio {
public:
    explicit TArmazemBoleto(TdmBoleto &dm) : m_dm(dm) {}
    // An unreadable stored template opens as the empty one, leaving the stored row as it was.
    QByteArray Carrega() override { return m_dm.ModeloLegivel(); }
    int Salva(const QString &nome, const QByteArray &modelo) override {
        // The designer's output loses its own views before saving. With CodigoModelo 0,
        // GravaModelo reuses a template of the same name or takes a new code.
        const QByteArray definicao = LeDefinicaoBoleto(modelo);
        m_dm.CodigoModelo = m_dm.GravaModelo(nome, definicao, m_dm.CodigoModelo);
        m_dm.NomeModelo = nome.trimmed().left(TamanhoDescricao);
        m_dm.Modelo = definicao;
        return m_dm.CodigoModelo;
    }
    int Codigo() const override { return m_dm.CodigoModelo; }
    QString Nome() const override { return m_dm.NomeModelo.isEmpty() ? TdmBoleto::DescricaoPadrao : m_dm.NomeModelo; }
    QString Titulo() const override { return TdmBoleto::CaptionDesign; }
    QList<TVisaoFixa> VisoesFixas() override {
        // Opens the data sets and refreshes the field captions before the designer sees the two
        // views.
        CarregaDBPipeLinecomDisplayField({&m_dm.DBGeraBoleto, &m_dm.DBEmpresa});
        QList<TVisaoFixa> r;
        for (const TPipelineBoleto *p : {&m_dm.DBGeraBoleto, &m_dm.DBEmpresa}) {
            TVisaoFixa v;
            v.Dados = p->Visao();
            // The preview prints the layout once even without a slip row.
            if (v.Dados.Linhas.isEmpty()) v.Dados.Linhas.append(QVector<QVariant>(v.Dados.Colunas.size()));
            // Each designer field pairs the data set's column name with its caption.
            for (const TCampoPipeline &c : p->Campos) v.Campos.append({c.NomeCampo, c.Alias});
            r.append(v);
        }
        return r;
    }

private:
    TdmBoleto &m_dm;
};

} // namespace

void TDataSetBoleto::Open() {
    // Once active, a data set never reloads; clearing Ativo forces the next Open to call Abre
    // again. A data set with no Abre just becomes active with the rows it has.
    if (Ativo) return;
    if (Abre) Linhas = Abre();
    Ativo = true;
}

const TCampoDataSet *TDataSetBoleto::Campo(const QString &nome) const {
    for (const TCampoDataSet &c : Campos)
        if (c.Nome.compare(nome, Qt::CaseInsensitive) == 0) return &c;
    return nullptr;
}

// Columns are the declared fields first, then any extra keys found in rows, each kept once
// ignoring case, in its first spelling. Example: fields NOME, CEP and a row with key EXTRA give
// the columns NOME, CEP, EXTRA. A row lacking a column gets an empty value there.
TVisaoDados TPipelineBoleto::Visao() const {
    QStringList colunas;
    QSet<QString> vistas;
    auto poe = [&](const QString &c) {
        if (vistas.contains(c.toUpper())) return;
        vistas.insert(c.toUpper());
        colunas << c;
    };
    if (DataSet) {
        for (const TCampoDataSet &c : DataSet->Campos) poe(c.Nome);
        for (const TLinhaRel &l : DataSet->Linhas)
            for (auto it = l.begin(); it != l.end(); ++it) poe(it.key());
    }
    QVector<QVector<QVariant>> linhas;
    if (DataSet)
        for (const TLinhaRel &l : DataSet->Linhas) {
            QVector<QVariant> r;
            for (const QString &c : colunas) r << l.value(c);
            linhas << r;
        }
    return TVisaoDados::Memoria(NomeUsuario, colunas, linhas);
}

void CarregaDBPipeLinecomDisplayField(const QList<TPipelineBoleto *> &pipelines) {
    for (TPipelineBoleto *p : pipelines) {
        // Null pipelines and pipelines with no data set are skipped.
        if (!p || !p->DataSet) continue;
        p->DataSet->Open();
        // A pipeline with no fields of its own takes all fields of its data set.
        if (p->Campos.isEmpty())
            for (const TCampoDataSet &c : p->DataSet->Campos) p->Campos.append({c.Nome, c.Nome});
        for (TCampoPipeline &c : p->Campos)
            if (const TCampoDataSet *d = p->DataSet->Campo(c.NomeCampo)) {
                // A matching field takes the data set's caption as alias and its spelling of the
                // name.
                c.Alias = d->Rotulo;
                c.NomeCampo = d->Nome;
            }
    }
}

QByteArray LeDefinicaoBoleto(const QByteArray &dados) {
    // A definition that cannot be read raises here, before any views are removed.
    std::unique_ptr<TRelatorio> r = DefinicaoDeXML(dados);
    // The slip's template reads the slip's two views only: a view of its
    // own would be replaced when it prints.
    r->Visoes.clear();
    // A template with no master view is bound to the slip view.
    if (r->VisaoMestre.isEmpty()) r->VisaoMestre = TdmBoleto::NomeVisaoBoleto;
    return DefinicaoParaXML(*r);
}

TdmBoleto::TdmBoleto(QObject *parent) : QObject(parent) {
    dmBoleto = this;
    cdsGeraBoleto.Campos = CamposBoleto;
    // The slip data set starts active with no rows, so Open never replaces the rows DefineBoleto
    // sets.
    cdsGeraBoleto.Ativo = true;
    qryEmpresa.Campos = camposEmpresa();
    // The city hall rows are read through Conexao when the data set is opened, not when it is
    // built.
    qryEmpresa.Abre = [this] {
        TConsultaRel c;
        c.linhas << QStringLiteral("SELECT ") + ColunasEmpresa.join(QStringLiteral(", ")) + QStringLiteral(" FROM EMPRESA");
        return LeLinhas(c, Conexao);
    };
    DBGeraBoleto.NomeUsuario = NomeVisaoBoleto;
    DBGeraBoleto.DataSet = &cdsGeraBoleto;
    DBEmpresa.NomeUsuario = NomeVisaoEmpresa;
    DBEmpresa.DataSet = &qryEmpresa;
}

TdmBoleto::~TdmBoleto() {
    if (dmBoleto == this) dmBoleto = nullptr;
}

void TdmBoleto::DefineBoleto(const TLinhaRel &boleto) {
    cdsGeraBoleto.Linhas.clear();
    // An empty row leaves the slip with no rows at all.
    if (!boleto.isEmpty()) cdsGeraBoleto.Linhas.append(boleto);
}

QList<TModeloBoleto> TdmBoleto::Modelos() const {
    TQuery q(Conexao);
    q.SetText(QStringLiteral("SELECT RLB_CODIGO, RLB_DESCRICAO FROM RELBOLETO ORDER BY RLB_CODIGO"));
    QList<TModeloBoleto> r;
    // The list carries codes and trimmed names only; templates are read one by one through
    // LeModelo.
    for (q.Open(); !q.Eof(); q.Next()) r.append({q.AsInteger("RLB_CODIGO"), q.AsString("RLB_DESCRICAO").trimmed(), {}});
    return r;
}

TModeloBoleto TdmBoleto::LeModelo(int codigo) const {
    TQuery q(Conexao);
    q.SetText(QStringLiteral("SELECT RLB_CODIGO, RLB_DESCRICAO, RLB_TEMPLATE FROM RELBOLETO WHERE RLB_CODIGO = :C"));
    q.ParamByName("C", codigo);
    q.Open();
    // A code removed since the list was read raises ERelatorio.
    if (q.Eof()) throw ERelatorio(QStringLiteral("O modelo de boleto %1 não existe mais.").arg(codigo));
    return {q.AsInteger("RLB_CODIGO"), q.AsString("RLB_DESCRICAO").trimmed(), modeloDaColuna(q.FieldByName("RLB_TEMPLATE"))};
}

int TdmBoleto::GravaModelo(const QString &descricao, const QByteArray &modelo, int codigo) {
    TConexao *c = Conexao ? Conexao : GetDatabase();
    if (!c) throw Exception(QStringLiteral("Sem conexão com o banco de dados."));
    const QString nome = descricao.trimmed().left(TamanhoDescricao);
    if (nome.isEmpty()) throw Exception(QStringLiteral("Informe o nome do modelo de boleto."));
    EmTransacao(*c, [&] {
        // With no code, the lowest code already stored under the same trimmed name is reused, so
        // saving twice under one name replaces the template instead of duplicating it.
        if (codigo <= 0) {
            TQuery q(c);
            q.SetText(QStringLiteral("SELECT RLB_CODIGO FROM RELBOLETO WHERE RLB_DESCRICAO = :D ORDER BY RLB_CODIGO"));
            q.ParamByName("D", nome);
            q.Open();
            if (!q.Eof()) codigo = q.AsInteger("RLB_CODIGO");
        }
        auto grava = [&](const QString &sql, int cod) {
            TQuery q(c);
            q.SetText(sql);
            q.ParamByName("C", cod);
            q.ParamByName("D", nome);
            q.ParamByName("T", QString::fromUtf8(modelo));
            q.ExecSQL();
        };
        const QString insere = QStringLiteral("INSERT INTO RELBOLETO (RLB_CODIGO, RLB_DESCRICAO, RLB_TEMPLATE) VALUES (:C, :D, :T)");
        // An existing code is updated; a positive code with no row is inserted under that code.
        if (codigo > 0 && ExisteRegistro(QStringLiteral("RELBOLETO"), QStringLiteral("RLB_CODIGO"), codigo, c))
            grava(QStringLiteral("UPDATE RELBOLETO SET RLB_DESCRICAO = :D, RLB_TEMPLATE = :T WHERE RLB_CODIGO = :C"), codigo);
        else if (codigo > 0)
            grava(insere, codigo);
        else   // a new template takes the next free code, also when another user saved one meanwhile
            codigo = InsereComProximoCodigo(QStringLiteral("RELBOLETO"), QStringLiteral("RLB_CODIGO"),
                                            [&](int cod) { grava(insere, cod); }, {}, c);
    });
    return codigo;
}

void TdmBoleto::ExcluiModelo(int codigo) {
    TConexao *c = Conexao ? Conexao : GetDatabase();
    if (!c) throw Exception(QStringLiteral("Sem conexão com o banco de dados."));
    EmTransacao(*c, [&] {
        TQuery q(c);
        q.SetText(QStringLiteral("DELETE FROM RELBOLETO WHERE RLB_CODIGO = :C"));
        q.ParamByName("C", codigo);
        q.ExecSQL();
    });
    // Deleting the open template clears its code and content; NomeModelo stays.
    if (codigo == CodigoModelo) {
        CodigoModelo = 0;
        Modelo.clear();
    }
}

QByteArray TdmBoleto::ModeloLegivel() const { return legivel(Modelo) ? Modelo : modeloVazio(); }

// An unreadable template stays in Modelo with a warning; ModeloLegivel then hands the designer the
// empty template instead.
void TdmBoleto::carregaModelo(const TModeloBoleto &m) {
    CodigoModelo = m.Codigo;
    NomeModelo = m.Descricao;
    Modelo = m.Template;
    QString motivo;
    if (!legivel(Modelo, &motivo))
        prompt().warning(MsgModeloIlegivel.arg(NomeModelo, motivo.isEmpty() ? QStringLiteral("o modelo está vazio.") : motivo),
                         CaptionDesign);
}

void TdmBoleto::CriaDesignBoleto(const TDialogosBoleto &dialogos) {
    CarregaDBPipeLinecomDisplayField({&DBGeraBoleto, &DBEmpresa});
    const QList<TModeloBoleto> modelos = Modelos();
    // With no stored template, the state is cleared and the designer is not opened.
    if (modelos.isEmpty()) {
        CodigoModelo = 0;
        NomeModelo.clear();
        Modelo.clear();
        prompt().information(MsgSemModelo, CaptionDesign);
        return;
    }
    int codigo = modelos.first().Codigo;
    // One template opens directly; with several, a missing chooser or a choice of zero or less
    // cancels without opening the designer.
    if (modelos.size() > 1) {
        codigo = dialogos.EscolheModelo ? dialogos.EscolheModelo(modelos) : 0;
        if (codigo <= 0) return;
    }
    carregaModelo(LeModelo(codigo));
    if (dialogos.MostraDesigner) dialogos.MostraDesigner(*this);
}

bool TdmBoleto::LoadRelatorio(const TDialogosBoleto &dialogos) {
    const QString arquivo = dialogos.EscolheArquivo ? dialogos.EscolheArquivo(FiltroArquivo) : QString();
    // No file chooser, or no file chosen, returns false with nothing changed.
    if (arquivo.isEmpty()) return false;
    const QString nomeArquivo = QFileInfo(arquivo).fileName();
    QByteArray definicao;
    try {
        QFile f(arquivo);
        if (!f.open(QIODevice::ReadOnly))
            throw ERelatorio(QStringLiteral("o arquivo não pode ser aberto."));
        if (f.size() > TamanhoMaximoArquivo) throw ERelatorio(QStringLiteral("o arquivo é grande demais para um modelo."));
        definicao = LeDefinicaoBoleto(f.readAll());
    } catch (const ERelatorio &e) {
        // Open, size and parse failures are shown and return false; errors raised by GravaModelo
        // are not caught here.
        prompt().error(MsgArquivoIlegivel.arg(nomeArquivo, e.Message()), CaptionDesign);
        return false;
    }
    // With no code, this replaces the lowest-coded template already named DescricaoPadrao, or adds
    // a new one when none exists.
    const int codigo = GravaModelo(DescricaoPadrao, definicao);
    CodigoModelo = codigo;
    NomeModelo = DescricaoPadrao;
    Modelo = definicao;
    prompt().information(MsgArquivoCarregado.arg(DescricaoPadrao), CaptionDesign);
    return true;
}

std::unique_ptr<TRelatorio> TdmBoleto::RelatorioBoleto(const TLinhaRel &boleto) {
    QList<TModeloBoleto> modelos = Modelos();
    // Templates named DescricaoPadrao are tried first, each group keeping code order. Example:
    // codes 1 "A", 2 DescricaoPadrao, 3 "B" are tried as 2, 1, 3. The first readable one is used,
    // and nullptr is returned when none can be read.
    std::stable_partition(modelos.begin(), modelos.end(),
                          [](const TModeloBoleto &m) { return m.Descricao == DescricaoPadrao; });
    for (const TModeloBoleto &m : std::as_const(modelos)) {
        const QByteArray modelo = LeModelo(m.Codigo).Template;
        if (!legivel(modelo)) continue;
        std::unique_ptr<TRelatorio> r = DefinicaoDeXML(modelo);
        DefineBoleto(boleto);
        qryEmpresa.Ativo = false;   // the city hall as it is now
        CarregaDBPipeLinecomDisplayField({&DBGeraBoleto, &DBEmpresa});
        // The template's stored views are dropped and the two current views are added.
        r->Visoes.clear();
        r->AdicionaVisao(DBGeraBoleto.Visao());
        r->AdicionaVisao(DBEmpresa.Visao());
        r->VisaoMestre = NomeVisaoBoleto;
        return r;
    }
    return nullptr;
}

std::unique_ptr<TArmazemRelatorio> TdmBoleto::Armazem() { return std::make_unique<TArmazemBoleto>(*this); }
