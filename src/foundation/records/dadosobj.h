#pragma once
#include "foundation/schema/dicionario.h"
#include "foundation/support/globais.h"
#include <QDateTime>
#include <QList>
#include <QMap>
#include <QVariant>
#include <functional>
#include <map>
#include <memory>
#include <span>
#include <vector>

class TDadosObj;

// The dictionary that record objects, data-access and search objects use
// when none is given: the connection module's FDicionario, set at start-up.
const TDicionarioClass *DicionarioPadrao();
void SetDicionarioPadrao(const TDicionarioClass *dic);

// One column of a record object that has no property of its own.
struct TCamposBD {
    QString Nome;
    TTypeCampo Tipo = tc_Varchar;
    QVariant Valor;
};

// One column with a property: name as the dictionary spells it, and type.
struct TColunaDados {
    const char *Nome;
    TTypeCampo Tipo;
};

// The owning list of record objects: removing an entry or emptying the
// list frees the objects.
class TDadosList {
public:
    TDadosList() = default;
    TDadosList(const TDadosList &) = delete;
    TDadosList &operator=(const TDadosList &) = delete;

    int Add(std::unique_ptr<TDadosObj> obj);   // returns the index
    int Count() const { return int(m_itens.size()); }
    TDadosObj *GetObject(int i) const;         // throws on a bad index
    template <class T> T *Objeto(int i) const;
    void Delete(int i);                        // frees it
    std::unique_ptr<TDadosObj> Extrai(int i);  // removes it, handing it over
    void Substitui(int i, std::unique_ptr<TDadosObj> obj);   // frees the one it replaces
    void Clear();
    // Takes every entry out, in order, handing them over.
    std::vector<std::unique_ptr<TDadosObj>> Esvazia();
    // The entries in order (owned by the list).
    QList<TDadosObj *> Itens() const;
    // While a save that may fail is under way: the order of the entries when
    // it began, kept at the first change other than an entry added at the
    // end, so a save of a long list does not copy it to be undone.
    void GuardaOrdem();
    QList<TDadosObj *> OrdemGuardada() const;
    void SoltaOrdem();
    // The first entry from i on that is being inserted, changed or deleted;
    // Count() when none. Entries tell their list when they become or stop
    // being such, so a save does not visit every record at rest of a long
    // list (a window keeps each note saved since it opened).
    int ProximoPendente(int i) const;

private:
    friend class TDadosObj;
    static bool pendente(TTipoAcao s) { return s == ta_Inserindo || s == ta_Alterando || s == ta_Excluindo; }
    void entra(TDadosObj *o);
    void sai(TDadosObj *o);
    void tiraFoto();
    QList<TDadosObj *> primeiros(size_t n) const;
    std::vector<std::unique_ptr<TDadosObj>> m_itens;
    std::vector<const TDadosObj *> m_pendentes;   // few: the records of one edit
    bool m_guardaOrdem = false, m_fotoTirada = false;
    size_t m_tamanhoGuardado = 0;
    QList<TDadosObj *> m_foto;
};

// One row of one table in memory while a window edits it. Subclasses give
// each column they publish a line in their static column table (name and
// type) and a typed accessor (DADOS_* macros below); every other column of
// the table travels in the extra-column list. Generic code addresses
// columns by name, without regard to case, through GetValueCampo and
// SetValueCampo.
class TDadosObj {
public:
    TDadosObj();
    virtual ~TDadosObj();
    TDadosObj(const TDadosObj &) = delete;
    TDadosObj &operator=(const TDadosObj &) = delete;

    // Row-version counter: v <= 100 is stored as v + 1, above 100 as 0.
    int BD_INTREF() const { return m_intref; }
    void setBD_INTREF(int v) { m_intref = v <= 100 ? v + 1 : 0; }
    int Seq() const { return m_seq; }
    void setSeq(int v) { m_seq = v; }

    TTipoAcao Status() const { return m_status; }
    void SetFStatus(TTipoAcao s);
    std::function<void(TDadosObj *, TTipoAcao)> OnAlterouStatus;

    QString getTabela() const { return m_tabela; }
    // A new name appends the table's columns without a property to the
    // extra-column list (dictionary: the given one or DicionarioPadrao()).
    void setTabela(const QString &tabela, const TDicionarioClass *dic = nullptr);
    void AdicionaCampos(const QString &nome, TTypeCampo tipo);
    int GetQtCampos() const { return int(m_extras.size()) - 1; }
    const QList<TCamposBD> &CamposExtras() const { return m_extras; }

    // A property when the name is one (BD_INTREF and Seq included), else the
    // first extra column of that name; nothing when neither.
    QVariant GetValueCampo(const QString &nome) const;
    // Throws Exception when the value does not convert to the property's type.
    void SetValueCampo(const QString &nome, const QVariant &valor);
    // Throws what SetValueCampo would, changing nothing (a load checks a
    // whole row before it copies any of it).
    void VerificaValorCampo(const QString &nome, const QVariant &valor) const;
    bool TemPropriedade(const QString &nome) const;
    // The property's column type; false when the name is no property.
    bool TipoPropriedade(const QString &nome, TTypeCampo &tipo) const;

    // The columns this class publishes (besides BD_INTREF and Seq).
    virtual std::span<const TColunaDados> Colunas() const { return {}; }

    // Detail lists of a master object, by detail table (upper case).
    TDadosList *Detalhe(const QString &tabela) const;
    QStringList TabelasDetalhe() const { return m_ordemDetalhes; }
    TDadosList &AdicionaListaDetalhe(const QString &tabela);

    virtual int Carrega() { return 0; }

    // The row as stored when it was read or last written: each column's
    // stored value (null as the engine gave it) and the object's value right
    // after. A save writes only the columns whose value differs from that and
    // finds the row by the stored values, so another user's change refuses it
    // and his other columns stay. A column the read did not bring (doBanco
    // false) is written only when its value changes, and unguarded.
    struct TCarregado {
        QString nome;
        QVariant armazenado;   // as read, or as bound by the last write
        QVariant lido;         // GetValueCampo right after
        bool doBanco = true;
    };
    // A new read: empties what was kept (n: the columns to come).
    void IniciaCarregamento(qsizetype n);
    void AcrescentaCarregado(const QString &nome, const QVariant &armazenado, bool doBanco = true);
    // A column written: replaces what was kept of it.
    void GuardaCarregado(const QString &nome, const QVariant &armazenado);
    bool Carregado() const { return !m_carregados.isEmpty(); }
    // Null when nothing is kept of the column.
    const TCarregado *Carregamento(const QString &nome) const;
    // The value differs from the one read (true for a column not kept).
    bool Alterado(const QString &nome) const;

    // What a save may change in the object itself: taken before it and put
    // back when it fails. Detail lists added since go on Restaura.
    struct TEstado {
        int intref = 0, seq = 0;
        TTipoAcao status = ta_Done;
        QString tabela;
        QList<TCamposBD> extras;
        QList<QVariant> valores;
        QStringList detalhes;
        QList<TCarregado> carregados;
    };
    TEstado Estado() const;
    void Restaura(const TEstado &e);

    // Raw access by column position in Colunas(); used by the accessors.
    QVariant ValorColuna(int i) const;
    void SetValorColuna(int i, const QVariant &valor);
    int IndiceColuna(const QString &nome) const;   // -1 when not published
    int IndiceColunaExigida(const char *nome) const;

    // Converts a value to what a column of that type holds (int, QString,
    // double, QDateTime, QByteArray); null stays null for dates and blobs.
    static QVariant ConverteValor(const QVariant &v, TTypeCampo tipo, const QString &nome);

protected:
    virtual void DoAlterouStatus(TTipoAcao s);

private:
    int m_intref = 0;
    int m_seq = 0;
    TTipoAcao m_status = ta_Done;
    friend class TDadosList;
    TDadosList *m_lista = nullptr;   // the list holding it, told of its state
    QString m_tabela;
    QList<TCamposBD> m_extras;
    mutable QList<QVariant> m_valores;
    std::map<QString, std::unique_ptr<TDadosList>> m_detalhes;
    QStringList m_ordemDetalhes;
    QList<TCarregado> m_carregados;
    qsizetype indiceCarregado(const QString &nome) const;   // -1: nothing kept of it
};

template <class T> T *TDadosList::Objeto(int i) const {
    T *o = dynamic_cast<T *>(GetObject(i));
    if (!o) throw std::bad_cast();
    return o;
}

// Typed accessors over the column table: NOME() and setNOME(v).
#define DADOS_COLUNA_(TIPO, CONV, NOME)                                                  \
    TIPO NOME() const {                                                                  \
        static const int i_ = IndiceColunaExigida(#NOME);                                \
        return ValorColuna(i_).CONV;                                                     \
    }                                                                                    \
    void set##NOME(const TIPO &v) {                                                      \
        static const int i_ = IndiceColunaExigida(#NOME);                                \
        SetValorColuna(i_, QVariant::fromValue(v));                                      \
    }
#define DADOS_INTEGER(NOME) DADOS_COLUNA_(int, toInt(), NOME)
#define DADOS_TEXTO(NOME) DADOS_COLUNA_(QString, toString(), NOME)
#define DADOS_FLOAT(NOME) DADOS_COLUNA_(double, toDouble(), NOME)
#define DADOS_DATA(NOME) DADOS_COLUNA_(QDateTime, toDateTime(), NOME)
#define DADOS_BLOB(NOME) DADOS_COLUNA_(QByteArray, toByteArray(), NOME)
// The column table of a class: DADOS_TABELA({"CAD_CNPJCPF", tc_Varchar}, ...)
#define DADOS_TABELA(...)                                                                \
    std::span<const TColunaDados> Colunas() const override {                             \
        static const TColunaDados c_[] = {__VA_ARGS__};                                  \
        return c_;                                                                       \
    }
