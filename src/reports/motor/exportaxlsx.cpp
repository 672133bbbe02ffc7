#include "arquivosaida.h"
#include "dispositivos.h"
#include "linhastexto.h"
#include "foundation/support/textcodec.h"
#include <QFile>
#include <QHash>
#include <QMap>
#include <clocale>
#include <cmath>
#include <locale.h>
#include <xlsxwriter.h>

// ---- spreadsheet: each row of text a row of the sheet, page after page;
// a column per position where texts start (to the mm). Numbers and dates
// keep their type, shown with the element's mask.

namespace {

// The process masks already use the spreadsheet's "#,##0.00" grammar, but
// their '%' is a literal (no x100) and their quoted literals may use single
// quotes; a FormatDateTime mask's "n" (minutes) is the spreadsheet's "mm".
QByteArray mascaraPlanilha(const TItemExibicao &it, bool data) {
    if (data) {
        if (it.Formato.isEmpty()) return "dd/mm/yyyy";
        return it.Formato.toLower().replace(QLatin1String("nn"), QLatin1String("mm")).toUtf8();
    }
    QString r;
    QChar aberta;
    for (const QChar c : it.Formato) {
        if (aberta.isNull()) {
            if (c == '\'' || c == '"') {
                aberta = c;
                r += '"';
            } else if (c == '%') {
                r += QStringLiteral("\"%\"");
            } else {
                r += c;
            }
        } else if (c == aberta) {
            aberta = QChar();
            r += '"';
        } else if (c != '"') {
            r += c;
        }
    }
    if (!aberta.isNull()) r += '"';
    return r.toUtf8();
}

// The library prints the sheet's numbers (widths, margins, values) with
// the C library, which follows the desktop's locale once the application
// has set it: "24,42578125" is no number in the file. This thread writes
// in the C locale while the workbook is open.
class TNumerosC {
    locale_t m_c = newlocale(LC_NUMERIC_MASK, "C", locale_t(nullptr));
    locale_t m_anterior = m_c ? uselocale(m_c) : locale_t(nullptr);

public:
    TNumerosC() = default;
    TNumerosC(const TNumerosC &) = delete;
    TNumerosC &operator=(const TNumerosC &) = delete;
    ~TNumerosC() {
        if (!m_c) return;
        uselocale(m_anterior);
        freelocale(m_c);
    }
};

class TPlanilha {
    TNumerosC m_numeros;   // first in, last out: around every call of the library
    QString m_arquivo;
    TArquivoSaida m_saida;
    QByteArray m_tmp;
    lxw_workbook *m_wb = nullptr;
    lxw_worksheet *m_ws = nullptr;
    QHash<QString, lxw_format *> m_formatos;

public:
    explicit TPlanilha(const QString &arquivo) : m_arquivo(arquivo), m_saida(arquivo) {
        lxw_workbook_options o{};
        o.constant_memory = LXW_FALSE;
        m_tmp = QFile::encodeName(m_saida.Temporario());
        m_wb = workbook_new_opt(m_tmp.constData(), &o);
        if (!m_wb) ErroGravacao(arquivo);
        m_ws = workbook_add_worksheet(m_wb, "Relatorio");
    }
    ~TPlanilha() {
        if (m_wb) workbook_close(m_wb);
    }
    lxw_format *formato(const TItemExibicao &it, const QByteArray &mascara) {
        const QString chave = QStringLiteral("%1|%2|%3|%4").arg(int(it.Fonte.Negrito)).arg(int(it.Fonte.Italico))
                                  .arg(QString::fromUtf8(mascara)).arg(int(it.Alinhamento & Qt::AlignHorizontal_Mask));
        auto f = m_formatos.find(chave);
        if (f != m_formatos.end()) return *f;
        lxw_format *novo = workbook_add_format(m_wb);
        if (it.Fonte.Negrito) format_set_bold(novo);
        if (it.Fonte.Italico) format_set_italic(novo);
        if (!mascara.isEmpty()) format_set_num_format(novo, mascara.constData());
        if (it.Alinhamento & Qt::AlignRight) format_set_align(novo, LXW_ALIGN_RIGHT);
        else if (it.Alinhamento & Qt::AlignHCenter) format_set_align(novo, LXW_ALIGN_CENTER);
        return *m_formatos.insert(chave, novo);
    }

    void escreve(int linha, int coluna, const TItemExibicao &it) {
        const QVariant &v = it.Valor;
        lxw_error e = LXW_NO_ERROR;
        if (ValorNumerico(v)) {
            const QByteArray m = mascaraPlanilha(it, false);
            e = worksheet_write_number(m_ws, linha, lxw_col_t(coluna), v.toDouble(), formato(it, m));
        } else if (v.typeId() == QMetaType::QDate || v.typeId() == QMetaType::QDateTime) {
            const QDateTime dt = v.typeId() == QMetaType::QDate ? v.toDate().startOfDay() : v.toDateTime();
            lxw_datetime d{dt.date().year(), dt.date().month(), dt.date().day(), dt.time().hour(), dt.time().minute(),
                           dt.time().second() + dt.time().msec() / 1000.0};
            e = worksheet_write_datetime(m_ws, linha, lxw_col_t(coluna), &d, formato(it, mascaraPlanilha(it, true)));
        } else {
            e = worksheet_write_string(m_ws, linha, lxw_col_t(coluna), TextoGravavel(it.TextoDados(), TQuebrasTexto::Espaco).toUtf8().constData(),
                                       formato(it, QByteArray()));
        }
        if (e != LXW_NO_ERROR) ErroGravacao(m_arquivo, QString::fromUtf8(lxw_strerror(e)));
    }

    void larguraColuna(int coluna, double mm) {
        // A character of the default font is about 1.9 mm.
        worksheet_set_column(m_ws, lxw_col_t(coluna), lxw_col_t(coluna), std::max(2.0, mm / 1.9), nullptr);
    }

    void fecha() {
        const lxw_error e = workbook_close(m_wb);
        m_wb = nullptr;
        if (e != LXW_NO_ERROR) ErroGravacao(m_arquivo, QString::fromUtf8(lxw_strerror(e)));
        m_saida.Conclui();
    }
};

} // namespace

void GravaXLSX(const TDocumentoExibicao &doc, const QString &arquivo, const TProgresso &progresso) {
    if (doc.Paginas.isEmpty()) return;
    // Columns: every position where a text starts, to the mm, over the run.
    QMap<int, int> colunas;
    QVector<QVector<TLinhaTexto>> linhas;
    for (const auto &pg : doc.Paginas) {
        linhas.append(LinhasTexto(pg));
        for (const auto &l : linhas.last())
            for (const TItemExibicao *it : l.Itens) colunas.insert(int(std::lround(it->Area.left())), 0);
    }
    int n = 0;
    for (auto it = colunas.begin(); it != colunas.end(); ++it) it.value() = n++;
    TPlanilha p(arquivo);
    const QList<int> posicoes = colunas.keys();
    for (int i = 0; i < posicoes.size(); ++i)
        p.larguraColuna(i, i + 1 < posicoes.size() ? posicoes[i + 1] - posicoes[i] : 30);
    int linha = 0;
    for (int pg = 0; pg < linhas.size(); ++pg) {
        for (const TLinhaTexto &l : linhas[pg]) {
            int ultima = -1;
            for (const TItemExibicao *it : l.Itens) {
                // Two texts that start in the same column go to the next free one.
                const int c = std::max(colunas.value(int(std::lround(it->Area.left()))), ultima + 1);
                p.escreve(linha, c, *it);
                ultima = c;
            }
            ++linha;
        }
        AvancaProgresso(progresso, pg + 1, int(doc.Paginas.size()));
    }
    p.fecha();
}
