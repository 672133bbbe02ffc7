/*
 * Helpers for the application's windows and grids. Windows are opened through CriaForm, which
 * keeps one live window per class name in a shared map, puts each into the MDI area set by
 * setMdiArea (or shows it alone when there is none) and activates it with focus on a sensible
 * control. Grid export reads a table view once into DadosGrade (titles, shown text and typed
 * values of the visible columns in screen order) and writes it as HTML, an XML spreadsheet or a
 * paged PDF. The rest moves values in and out of edit controls, fills combo boxes from a table and
 * opens addresses or files on the desktop.
 */
#include "rotinasjanela.h"
#include <algorithm>
#include "foundation/support/excecao.h"
#include "foundation/support/formats.h"
#include "foundation/support/prompt.h"
#include "foundation/support/textcodec.h"
#include "foundation/db/rotinasbd.h"
#include <QAbstractItemModel>
#include <QApplication>
#include <QComboBox>
#include <QCursor>
#include <QDateEdit>
#include <QDateTimeEdit>
#include <QDesktopServices>
#include <QDir>
#include <QDoubleSpinBox>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontMetricsF>
#include <QHash>
#include <QHeaderView>
#include <QLineEdit>
#include <QMenu>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QPointer>
#include <QProcess>
#include <QSaveFile>
#include <QSpinBox>
#include <QStyledItemDelegate>
#include <QStandardPaths>
#include <QTableView>
#include <QTimer>
#include <QToolButton>
#include <QUrl>
#include <QXmlStreamWriter>

namespace {
// The area every later window goes into; being a QPointer, it reads as null once the area is
// destroyed, and ColocaNaArea then shows windows on their own.
QPointer<QMdiArea> g_mdi;
// Open windows by class name. An entry is never removed, but its QPointer turns null when the
// window is destroyed, so FormAberto then reports nothing open.
QHash<QString, QPointer<QWidget>> &abertos() {
    static QHash<QString, QPointer<QWidget>> h;
    return h;
}

// Walks up the parents, so a window placed inside a frame finds that frame; nullptr when it is not
// in one.
QMdiSubWindow *subJanela(QWidget *w) {
    for (QWidget *p = w; p; p = p->parentWidget())
        if (auto *s = qobject_cast<QMdiSubWindow *>(p)) return s;
    return nullptr;
}
}

void setMdiArea(QMdiArea *area) { g_mdi = area; }
QMdiArea *mdiArea() { return g_mdi; }

QWidget *FormAberto(const QString &classe) {
    const auto it = abertos().constFind(classe);
    // A closed window's entry still exists but holds null, which is returned as "not open".
    return it == abertos().constEnd() ? nullptr : it->data();
}

void AtivaSubJanela(QMdiSubWindow *s) {
    // A window closed by its own button takes its frame with it (else an
    // empty frame stays in the main window).
    if (QWidget *conteudo = s ? s->widget() : nullptr; conteudo && !s->property("fechaComConteudo").toBool()) {
        // The property marks the frame as already wired, so activating it again does not add a
        // second connection.
        s->setProperty("fechaComConteudo", true);
        // Queued: the content is still being destroyed when this fires, so the frame is closed on
        // a later turn of the event loop.
        QObject::connect(conteudo, &QObject::destroyed, s,
                         [s] { QMetaObject::invokeMethod(s, &QWidget::close, Qt::QueuedConnection); });
    }
    // The frame is held by QPointer because the second call runs later, when the frame may already
    // be closed.
    auto ativa = [s = QPointer<QMdiSubWindow>(s)] {
        if (!s || !s->mdiArea()) return;
        s->mdiArea()->setActiveSubWindow(s);
        QWidget *w = s->widget();
        // Focus already inside the window is left where the user put it.
        if (!w || w->isAncestorOf(QApplication::focusWidget())) return;
        // Its own choice, else its first box to type in (not a tab bar or a button).
        QWidget *alvo = w->focusWidget(), *primeiro = nullptr;
        // Walks the focus chain once around from the window, skipping widgets outside it, hidden,
        // disabled or not reachable by Tab; the first such widget is remembered as the fallback if
        // no line edit, spin box or combo box turns up.
        for (QWidget *n = w->nextInFocusChain(); !alvo && n && n != w; n = n->nextInFocusChain()) {
            if (!w->isAncestorOf(n) || !(n->focusPolicy() & Qt::TabFocus) || !n->isVisible() || !n->isEnabled())
                continue;
            if (!primeiro) primeiro = n;
            if (qobject_cast<QLineEdit *>(n) || qobject_cast<QAbstractSpinBox *>(n) || qobject_cast<QComboBox *>(n))
                alvo = n;
        }
        if (!alvo) alvo = primeiro;
        if (alvo) alvo->setFocus(Qt::ActiveWindowFocusReason);
    };
    ativa();
    // Opened from a menu: the menu gives the focus back to its button when it
    // closes, so the window takes it again once the menu is gone.
    QTimer::singleShot(0, s, ativa);
}

// Returns the frame, or nullptr when there is no area and the window is shown as its own top-level
// window.
QMdiSubWindow *ColocaNaArea(QWidget *w) {
    if (!g_mdi) {
        w->show();
        return nullptr;
    }
    // A window that chose its own size keeps it inside the frame (the
    // frame otherwise shrinks it to its size hint); every window stays
    // within the work area.
    const bool dimensionada = w->testAttribute(Qt::WA_Resized);
    // Taken before addSubWindow, which may change the window's size.
    const QSize tamanho = w->size();
    QMdiSubWindow *s = g_mdi->addSubWindow(w);
    s->setAttribute(Qt::WA_DeleteOnClose);
    s->show();
    // The frame's place kept from the last time, read while the window showed.
    const QRect guardada = w->property(kMolduraGuardada).toRect();
    QSize alvo = s->size();
    if (guardada.isValid()) alvo = guardada.size().expandedTo(s->sizeHint());
    else if (dimensionada && !tamanho.isEmpty()) alvo = (tamanho + (s->size() - w->size())).expandedTo(s->sizeHint());
    // Sizes are clamped to the area only while it is visible, since a hidden area has no useful
    // size yet.
    if (g_mdi->isVisible()) alvo = alvo.boundedTo(g_mdi->viewport()->size());
    if (alvo != s->size()) s->resize(alvo.expandedTo(s->minimumSizeHint()));
    if (g_mdi->isVisible()) {
        // The area places a new window beside the others, even past its edge.
        const QSize area = g_mdi->viewport()->size();
        const QPoint de = guardada.isValid() ? guardada.topLeft() : s->pos();
        // Clamps the corner so the frame fits; e.g. area 1000 wide, frame 400 wide, saved x 900
        // gives x 600. A frame wider than the area goes to x 0.
        const QPoint p(std::max(0, std::min(de.x(), area.width() - s->width())),
                       std::max(0, std::min(de.y(), area.height() - s->height())));
        if (p != s->pos()) s->move(p);
    }
    if (w->property(kMolduraMaximizada).toBool()) s->showMaximized();
    return s;
}

// A second call for the same class name brings the open window to the front (restoring it if
// minimised) without calling the factory, and returns it.
QWidget *CriaForm(const QString &classe, const std::function<QWidget *()> &fabrica) {
    // Held for the whole call, including the factory's work.
    CursorEspera cursor;
    if (QWidget *w = FormAberto(classe)) {
        QWidget *moldura = subJanela(w);
        if (!moldura) moldura = w;
        if (moldura->isMinimized()) moldura->showNormal();
        moldura->raise();
        if (auto *s = qobject_cast<QMdiSubWindow *>(moldura)) {
            if (s->mdiArea()) s->mdiArea()->setActiveSubWindow(s);
        } else {
            moldura->activateWindow();
        }
        return w;
    }
    QWidget *w = fabrica();
    // A factory that gives nothing leaves no entry in the map.
    if (!w) return nullptr;
    // Deleted on close, which nulls its QPointer in the map so the class can be opened again.
    w->setAttribute(Qt::WA_DeleteOnClose);
    abertos().insert(classe, w);
    // Activation is only for windows inside the area; a window shown alone was already shown by
    // ColocaNaArea.
    if (QMdiSubWindow *s = ColocaNaArea(w)) AtivaSubJanela(s);
    return w;
}

void BotaoMenuVoltaPlano(QToolButton *b) {
    QMenu *m = b->menu();
    if (!m) return;
    // The menu holds the mouse while open, so the button can keep its hover look after the menu
    // closes elsewhere; on the next turn of the loop the flag is cleared unless the cursor really
    // is over the button.
    QObject::connect(m, &QMenu::aboutToHide, b, [b] {
        QTimer::singleShot(0, b, [b] {
            if (b->rect().contains(b->mapFromGlobal(QCursor::pos()))) return;
            b->setAttribute(Qt::WA_UnderMouse, false);
            b->update();
        });
    });
}

// ---- key states ----

bool tbKeyIsDown(int codigoVirtual) {
    // Only Shift, Control and Alt codes are known; left and right keys share one modifier, so
    // either one counts as down, and any other code answers false.
    Qt::KeyboardModifier m;
    switch (codigoVirtual) {
    case 0x10: case 0xA0: case 0xA1: m = Qt::ShiftModifier; break;     // VK_SHIFT, VK_LSHIFT, VK_RSHIFT
    case 0x11: case 0xA2: case 0xA3: m = Qt::ControlModifier; break;   // VK_CONTROL, VK_LCONTROL, VK_RCONTROL
    case 0x12: case 0xA4: case 0xA5: m = Qt::AltModifier; break;       // VK_MENU, VK_LMENU, VK_RMENU
    default: return false;
    }
    return QGuiApplication::queryKeyboardModifiers().testFlag(m);
}

// ---- grid export ----

namespace {
const char kErroSalvar[] = "Problemas para salvar o arquivo.\n\r";

struct DadosGrade {
    QStringList titulos;
    // One list per row, one string per visible column, in the header's visual order.
    QList<QStringList> linhas;       // as the grid shows them
    QList<QList<QVariant>> valores;  // the same cells, an amount as its number
};

// Integer and floating types only; a number held as text is not numeric here.
bool numerico(const QVariant &v) {
    switch (v.typeId()) {
    case QMetaType::Int: case QMetaType::UInt: case QMetaType::LongLong: case QMetaType::ULongLong:
    case QMetaType::Double: case QMetaType::Float: case QMetaType::Short: case QMetaType::UShort:
        return true;
    default:
        return false;
    }
}

bool data(const QVariant &v) {
    // A null date or date-time counts as not a date, so it is written as text.
    return (v.typeId() == QMetaType::QDate || v.typeId() == QMetaType::QDateTime) && !v.isNull();
}

// An amount is shown with the amounts' mask: the sheet keeps it to the
// cent under the same mask, not as the double's 17 digits.
bool quantia(const QVariant &v, const QString &mostrado) {
    // A double whose shown text is not what the amounts' mask would give is treated as a plain
    // number and written unrounded.
    return (v.typeId() == QMetaType::Double || v.typeId() == QMetaType::Float) &&
           mostrado == Formats::FormatFloat(Formats::MascaraValor, v.toDouble());
}

DadosGrade lerGrade(QTableView *grade) {
    DadosGrade d;
    QAbstractItemModel *m = grade->model();
    if (!m) return d;
    QList<int> colunas;
    QHeaderView *h = grade->horizontalHeader();
    // Visual positions are mapped to logical columns, so the export follows columns the user
    // moved; hidden columns are left out.
    for (int v = 0; v < m->columnCount(); ++v) {
        const int c = h ? h->logicalIndex(v) : v;
        if (!grade->isColumnHidden(c)) colunas << c;
    }
    for (int c : colunas) d.titulos << TextoGravavel(m->headerData(c, Qt::Horizontal, Qt::DisplayRole).toString());
    while (m->canFetchMore(QModelIndex())) m->fetchMore(QModelIndex());
    for (int r = 0; r < m->rowCount(); ++r) {
        QStringList linha;
        QList<QVariant> valor;
        for (int c : colunas) {
            const QModelIndex i = m->index(r, c);
            linha << TextoGravavel(m->data(i, Qt::DisplayRole).toString());
            const QVariant v = m->data(i, Qt::EditRole);
            // Numbers and dates keep their typed edit value; everything else is kept as its shown
            // text.
            valor << (numerico(v) || data(v) ? v : QVariant(linha.last()));
        }
        d.linhas << linha;
        d.valores << valor;
    }
    return d;
}

QString html(const DadosGrade &d) {
    QString s = QStringLiteral("<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"></head><body>\n"
                               "<table border=\"1\" cellspacing=\"0\" cellpadding=\"2\">\n<tr>");
    // Titles and cells are escaped so text with "<" or "&" cannot break the table.
    for (const QString &t : d.titulos) s += "<th>" + t.toHtmlEscaped() + "</th>";
    s += "</tr>\n";
    for (const auto &l : d.linhas) {
        s += "<tr>";
        for (const QString &v : l) s += "<td>" + v.toHtmlEscaped() + "</td>";
        s += "</tr>\n";
    }
    return s + "</table>\n</body></html>\n";
}


// Excel 2003 XML spreadsheet: opened by Excel and by LibreOffice as .xls.
// Numbers stay numbers (an amount to the cent, under "#,##0.00"), dates are
// dates under "dd/mm/yyyy"; numbers in the C locale.
QByteArray planilha(const DadosGrade &d) {
    QByteArray out;
    QXmlStreamWriter x(&out);
    x.setAutoFormatting(true);
    x.writeStartDocument();
    x.writeProcessingInstruction("mso-application", "progid=\"Excel.Sheet\"");
    const QString ns = QStringLiteral("urn:schemas-microsoft-com:office:spreadsheet");
    x.writeDefaultNamespace(ns);
    x.writeNamespace(ns, "ss");
    x.writeStartElement(ns, "Workbook");
    x.writeStartElement(ns, "Styles");
    // Three number formats, referred to by their IDs from the cells below.
    for (const auto &[id, formato] : {std::pair{"valor", "#,##0.00"}, std::pair{"data", "dd/mm/yyyy"},
                                      std::pair{"datahora", "dd/mm/yyyy hh:mm:ss"}}) {
        x.writeStartElement(ns, "Style");
        x.writeAttribute(ns, "ID", QLatin1String(id));
        x.writeEmptyElement(ns, "NumberFormat");
        x.writeAttribute(ns, "Format", QLatin1String(formato));
        x.writeEndElement();
    }
    x.writeEndElement();
    x.writeStartElement(ns, "Worksheet");
    x.writeAttribute(ns, "Name", "Procura");
    x.writeStartElement(ns, "Table");
    auto linha = [&](const QList<QVariant> &valores, const QStringList &mostrados) {
        x.writeStartElement(ns, "Row");
        for (int i = 0; i < valores.size(); ++i) {
            const QVariant &v = valores[i];
            // The shown text is needed to tell an amount from any other double.
            const bool valor = quantia(v, mostrados.value(i));
            const bool dia = data(v);
            // A plain date becomes midnight of that day; a value at exactly 00:00 then takes the
            // date-only style, any other time the date-and-time style.
            const QDateTime dh = v.typeId() == QMetaType::QDate ? v.toDate().startOfDay() : v.toDateTime();
            const bool soDia = dia && dh.time() == QTime(0, 0);
            x.writeStartElement(ns, "Cell");
            if (valor || dia) x.writeAttribute(ns, "StyleID", valor ? "valor" : soDia ? "data" : "datahora");
            x.writeStartElement(ns, "Data");
            if (dia) {
                x.writeAttribute(ns, "Type", "DateTime");
                x.writeCharacters(dh.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz")));
            } else if (numerico(v)) {
                x.writeAttribute(ns, "Type", "Number");
                // Only amounts go through ArredondaDecimal to 2 places; other doubles are written
                // as they are.
                const double n = valor ? Formats::ArredondaDecimal(v.toDouble(), 2) : v.toDouble();
                const bool fracao = v.typeId() == QMetaType::Double || v.typeId() == QMetaType::Float;
                // Integers go through toLongLong, so large counts are written without an exponent;
                // doubles use the shortest text that reads back to the same number.
                x.writeCharacters(fracao ? QString::number(n, 'g', QLocale::FloatingPointShortest)
                                         : QString::number(v.toLongLong()));
            } else {
                x.writeAttribute(ns, "Type", "String");
                x.writeCharacters(v.toString());
            }
            x.writeEndElement();
            x.writeEndElement();
        }
        x.writeEndElement();
    };
    // The title row goes through the same writer as the data; being strings, every title becomes a
    // String cell.
    QList<QVariant> titulos;
    for (const QString &t : d.titulos) titulos << t;
    linha(titulos, d.titulos);
    for (int r = 0; r < d.valores.size(); ++r) linha(d.valores[r], d.linhas[r]);
    x.writeEndDocument();
    return out;
}

// The PDF a person reads: A4 landscape, each value whole on its line; the
// visible columns that do not fit a page's width go on to the next pages
// (the rows again under their own titles). Only a text wider than the whole
// page is cut, with "…".
void gravaPdf(const DadosGrade &d, const QString &nome) {
    QPdfWriter pdf(nome);
    pdf.setPageSize(QPageSize(QPageSize::A4));
    pdf.setPageOrientation(QPageLayout::Landscape);
    pdf.setPageMargins(QMarginsF(10, 10, 10, 10), QPageLayout::Millimeter);
    pdf.setTitle(QStringLiteral("Procura"));
    QPainter p;
    if (!p.begin(&pdf)) throw Exception(QStringLiteral("Não foi possível gravar %1").arg(nome));
    QFont fonte(QStringLiteral("Liberation Sans"));
    fonte.setPointSizeF(8);
    QFont negrito = fonte;
    negrito.setBold(true);
    const QFontMetricsF fm(fonte, &pdf), fn(negrito, &pdf);
    const QRectF pagina = pdf.pageLayout().paintRectPixels(pdf.resolution());
    // The gap between columns is the width of three spaces of the normal font.
    const double largura = pagina.width(), altura = pagina.height(), folga = fm.horizontalAdvance(QStringLiteral("   "));
    const double lh = fm.height() * 1.3;
    const int n = int(d.titulos.size());
    QList<double> w(n);
    for (int c = 0; c < n; ++c) {
        double l = fn.horizontalAdvance(d.titulos[c]);
        // A column is as wide as its bold title or its widest value, plus the gap, but never wider
        // than the page.
        for (const QStringList &r : d.linhas) l = std::max(l, fm.horizontalAdvance(r.value(c)));
        w[c] = std::min(l + folga, largura);
    }
    QList<QList<int>> grupos;
    // Starting at the full width makes the first column open the first group.
    double x = largura;
    for (int c = 0; c < n; ++c) {
        // Greedy fill: e.g. on a page 1000 wide, widths 400, 500 and 300 make groups {0,1} (900)
        // and {2}. The small tolerance keeps an exact fit from being pushed over by rounding.
        if (x + w[c] > largura + 1e-6) {
            grupos.append(QList<int>());
            x = 0;
        }
        grupos.last() << c;
        x += w[c];
    }
    bool primeira = true;
    for (const QList<int> &g : std::as_const(grupos)) {
        double y = altura;
        // Starts a page for the group (the first page already exists), draws the group's bold
        // titles and a rule under them, and sets y below the rule.
        auto novaPagina = [&] {
            if (!primeira) pdf.newPage();
            primeira = false;
            p.setFont(negrito);
            double xc = 0;
            for (int c : g) {
                p.drawText(QRectF(xc, 0, w[c] - folga, lh), Qt::AlignLeft | Qt::AlignVCenter,
                           fn.elidedText(d.titulos[c], Qt::ElideRight, w[c] - folga));
                xc += w[c];
            }
            p.drawLine(QPointF(0, lh), QPointF(xc - folga, lh));
            p.setFont(fonte);
            y = lh * 1.2;
        };
        // With no rows each group still gets a page with its titles.
        if (d.linhas.isEmpty()) novaPagina();
        for (int r = 0; r < d.linhas.size(); ++r) {
            // y starts at the full height, so the first row of each group opens its page.
            if (y + lh > altura) novaPagina();
            double xc = 0;
            for (int c : g) {
                // Numbers are aligned to the right, text and dates to the left.
                const bool direita = numerico(d.valores[r].value(c));
                p.drawText(QRectF(xc, y, w[c] - folga, lh), (direita ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter,
                           fm.elidedText(d.linhas[r].value(c), Qt::ElideRight, w[c] - folga));
                xc += w[c];
            }
            y += lh;
        }
    }
    // A failure while painting only shows when the painter ends, so it is checked here too.
    if (!p.end()) throw Exception(QStringLiteral("Não foi possível gravar %1").arg(nome));
}

void grava(const QString &arquivo, const QByteArray &dados) {
    // QSaveFile writes beside the target and replaces it only on commit, so a failed write leaves
    // any earlier file as it was.
    QSaveFile f(arquivo);
    if (!f.open(QIODevice::WriteOnly) || f.write(dados) != dados.size() || !f.commit())
        throw Exception(f.errorString());
}
}

namespace {
// Numbers do not fit partly: a numeric cell whose text is wider than the cell shows a row of "#"
// instead, as many as fit, at least one and never more than the text's length.
class TDelegadoNumero : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

protected:
    void initStyleOption(QStyleOptionViewItem *o, const QModelIndex &i) const override {
        QStyledItemDelegate::initStyleOption(o, i);
        if (!numerico(i.data(Qt::EditRole)) || o->text.isEmpty()) return;
        const QStyle *st = o->widget ? o->widget->style() : QApplication::style();
        // The style's focus margin plus one pixel on each side is taken away from the room left
        // for the text.
        const int margem = st->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, o->widget) + 1;
        const int cabe = o->rect.width() - 2 * margem;
        if (o->fontMetrics.horizontalAdvance(o->text) <= cabe) return;
        QString marca = QStringLiteral("#");
        while (o->fontMetrics.horizontalAdvance(marca + u'#') <= cabe && marca.size() < o->text.size()) marca += u'#';
        o->text = marca;
    }
};
} // namespace

void NumerosInteirosNaGrade(QAbstractItemView *grade) { grade->setItemDelegate(new TDelegadoNumero(grade)); }

QString ExportaGridArquivo(QTableView *grade, const QString &arquivo, TipoExportacao tipo) {
    const DadosGrade d = lerGrade(grade);
    // A name typed without extension gets the chosen type's, as the file
    // managers open files by it.
    static const char *const extensoes[] = {".pdf", ".html", ".xls"};
    QString nome = arquivo;
    // Index by the type's value minus one: the extension list follows the same order as the save
    // dialog's filters in ExportaGrid.
    if (QFileInfo(nome).suffix().isEmpty()) nome += QLatin1String(extensoes[int(tipo) - 1]);
    switch (tipo) {
    case TipoExportacao::Html:
        grava(nome, html(d).toUtf8());
        break;
    case TipoExportacao::Excel:
        grava(nome, planilha(d));
        break;
    case TipoExportacao::Pdf: {
        gravaPdf(d, nome);
        // The file is also checked to exist and hold bytes, since painting can end without an
        // error yet leave nothing written.
        if (!QFileInfo(nome).isFile() || QFileInfo(nome).size() == 0)
            throw Exception(QStringLiteral("Não foi possível gravar %1").arg(nome));
        break;
    }
    }
    return nome;
}

void LarguraDosTitulos(QTableView *grade) {
    QHeaderView *h = grade->horizontalHeader();
    // A long value (a 100-character name) widens its column only so far.
    const int teto = grade->fontMetrics().averageCharWidth() * 50;
    for (int c = 0; c < h->count(); ++c) {
        // Only columns the user can resize are touched, and a column is only ever widened, never
        // narrowed.
        if (h->isSectionHidden(c) || h->sectionResizeMode(c) != QHeaderView::Interactive) continue;
        const int valores = static_cast<QAbstractItemView *>(grade)->sizeHintForColumn(c);
        const int largura = qMax(h->sectionSizeHint(c), qMin(valores, teto));
        if (h->sectionSize(c) < largura) h->resizeSection(c, largura);
    }
}

void LarguraDeNome(QLineEdit *caixa) {
    // At most 40 letters; a box with the default maximum length gets 40.
    const int caracteres = qMin(40, caixa->maxLength());
    const QMargins m = caixa->textMargins() + caixa->contentsMargins();
    // Names are kept in capitals, much wider than the font's average letter.
    static const QString capitais = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZ");
    // Width of the average capital times the letters; e.g. 26 capitals 390 pixels wide give 15 per
    // letter, so 40 letters take 600.
    const int texto = caixa->fontMetrics().horizontalAdvance(capitais) * caracteres / int(capitais.size());
    caixa->setMinimumWidth(texto + m.left() + m.right() + 8);
}

void ExportaGrid(QTableView *grade) {
    const QStringList filtros{QStringLiteral("PDF Files (*.pdf)"), QStringLiteral("HTML Files (*.html)"),
                              QStringLiteral("Excel Files (*.xls)")};
    QString filtro = filtros[0];
    const QString nome = QFileDialog::getSaveFileName(grade, QStringLiteral("Salvar Procura..."), QString(),
                                                      filtros.join(";;"), &filtro);
    if (nome.isEmpty()) return;
    // The chosen filter's position plus one gives the type; a filter not in the list gives 0,
    // which falls back to PDF below.
    const auto tipo = TipoExportacao(filtros.indexOf(filtro) + 1);
    try {
        ExportaGridArquivo(grade, nome, int(tipo) >= 1 ? tipo : TipoExportacao::Pdf);
    } catch (const std::exception &e) {
        const auto *ex = dynamic_cast<const Exception *>(&e);
        // The application's own exceptions give their message, any other exception its what()
        // text.
        prompt().warning(QString::fromUtf8(kErroSalvar) + (ex ? ex->Message() : QString::fromUtf8(e.what())));
    }
}

// ---- value of an edit control ----

void InsereValorComponente(QWidget *controle, const QVariant &valor) {
    // QDateEdit is tested before QDateTimeEdit because it is one, and would otherwise be set as a
    // date-time; other widget types are left unchanged.
    if (auto *de = qobject_cast<QDateEdit *>(controle)) {
        de->setDate(valor.toDate());
    } else if (auto *dt = qobject_cast<QDateTimeEdit *>(controle)) {
        dt->setDateTime(valor.toDateTime());
    } else if (auto *le = qobject_cast<QLineEdit *>(controle)) {
        le->setText(valor.toString());
    } else if (auto *sb = qobject_cast<QSpinBox *>(controle)) {
        sb->setValue(valor.toInt());
    } else if (auto *ds = qobject_cast<QDoubleSpinBox *>(controle)) {
        ds->setValue(valor.toDouble());
    }
}

void retornaValorComponente(QWidget *controle, QVariant &valor) {
    if (auto *de = qobject_cast<QDateEdit *>(controle)) {
        valor = de->date();
    } else if (auto *dt = qobject_cast<QDateTimeEdit *>(controle)) {
        valor = dt->dateTime();
    } else if (auto *le = qobject_cast<QLineEdit *>(controle)) {
        if (le->inputMask().isEmpty()) {
            valor = le->text();
        } else {
            // Blanks and literals of an unfilled mask are not part of the value.
            QString t = le->displayText();
            // Only trailing blanks and literals are cut; e.g. a phone mask showing "(11) 23  -
            // " gives "(11) 23". Characters inside the typed part stay.
            while (!t.isEmpty()) {
                const QChar c = t.back();
                if ((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) break;
                t.chop(1);
            }
            valor = t;
        }
    } else if (auto *sb = qobject_cast<QAbstractSpinBox *>(controle)) {
        valor = sb->text();
    }
}

// ---- combo box filled from a table ----

void PreencheComboBoxValue(QComboBox *combo, const QString &tabela, const QString &colunaExibe,
                           const QString &colunaValor, const QString &colunaFiltro, const QVariant &valorFiltro,
                           const TCondicoesCampo &condicoesExtra, bool limpa, TConexao *db) {
    // Table and column names are checked before being put into the SQL text.
    ExigeIdentificador(tabela);
    ExigeIdentificador(colunaExibe.trimmed());
    ExigeIdentificador(colunaValor.trimmed());
    // When shown and stored columns are the same (ignoring case and spaces) only one column is
    // read and the shown text is also the item's data.
    const bool mesma = colunaExibe.trimmed().toUpper() == colunaValor.trimmed().toUpper();
    auto q = CriaQuery(db);
    q->SQL << (mesma ? "SELECT " + colunaExibe + " FROM " + tabela
                     : "SELECT " + colunaExibe + "," + colunaValor + " FROM " + tabela);
    const QString filtro = colunaFiltro.trimmed();
    bool filtrado = false;
    // A filter applies only when both its column and its value are given.
    if (!filtro.isEmpty() && !valorFiltro.toString().isEmpty()) {
        filtrado = true;
        if (filtro == "1" && valorFiltro.toString() == "1") {
            q->SQL << QStringLiteral("WHERE 1 = 1");   // the callers' "every row"
        } else {
            ExigeIdentificador(filtro);
            q->SQL << "WHERE " + filtro + " = :" + filtro;
            q->ParamByName(filtro, valorFiltro);
        }
    }
    // Told whether the query has no filter yet; when it answers false the combo box is left as it
    // was.
    if (!AplicaCondicoes(*q, *q->Database(), tabela, condicoesExtra, !filtrado)) return;
    q->SQL << "ORDER BY " + colunaExibe;
    q->Open();
    // An empty result leaves the combo box untouched, even when limpa asks to clear it.
    if (q->Eof()) return;
    if (limpa) combo->clear();
    for (; !q->Eof(); q->Next()) {
        const QString exibe = q->Field(0).toString();
        combo->addItem(exibe, mesma ? exibe : q->Field(1).toString());
    }
}

// ---- web pages ----

QString MensagemSemNavegador(const QUrl &url) {
    return QStringLiteral("Não foi possível abrir o navegador.\r\nAbra este endereço em um navegador:\r\n") +
           url.toString();
}

// Empty until SetAbridorNavegador installs a function; while one is set, it replaces the desktop
// opener for every address.
static std::function<bool(const QUrl &)> &abridorNavegador() {
    static std::function<bool(const QUrl &)> f;
    return f;
}
void SetAbridorNavegador(std::function<bool(const QUrl &)> abridor) { abridorNavegador() = std::move(abridor); }

QString MensagemSemVisualizador(const QString &caminho) {
    const bool pasta = QFileInfo(caminho).isDir();
    return (pasta ? QStringLiteral("Não foi possível abrir o diretório.\r\nAbra-o no gerenciador de arquivos:\r\n")
                  : QStringLiteral("Não foi possível abrir o arquivo.\r\nAbra-o em um programa que mostre arquivos "
                                   "deste tipo:\r\n")) +
           QDir::toNativeSeparators(caminho);
}

void AbreNavegador(const QUrl &url) { AbreNoDesktop(url, MensagemSemNavegador(url)); }

void AbreNoDesktop(const QUrl &url, const QString &aviso) {
    if (abridorNavegador()) {
        // The installed function's false answer is taken as "could not open".
        if (!abridorNavegador()(url)) prompt().warning(aviso);
        return;
    }
    // xdg-open starts whatever the desktop has and says by its exit code when
    // nothing could take the address; Qt's own call only knows it started.
    const QString abridor = QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
    if (abridor.isEmpty()) {
        // Without xdg-open, only a failure to start anything is seen.
        if (!QDesktopServices::openUrl(url)) prompt().warning(aviso);
        return;
    }
    // No parent: a program still running when this one ends is not killed with it.
    auto *p = new QProcess;
    p->setProgram(abridor);
    p->setArguments({url.toString(QUrl::FullyEncoded)});
    p->setStandardInputFile(QProcess::nullDevice());
    p->setStandardOutputFile(QProcess::nullDevice());
    p->setStandardErrorFile(QProcess::nullDevice());
    // A non-zero exit or a crash of xdg-open is reported with the given warning; the process
    // object deletes itself either way.
    QObject::connect(p, &QProcess::finished, p, [p, aviso](int codigo, QProcess::ExitStatus estado) {
        p->deleteLater();
        if (estado != QProcess::NormalExit || codigo != 0) prompt().warning(aviso);
    });
    QObject::connect(p, &QProcess::errorOccurred, p, [p, aviso](QProcess::ProcessError e) {
        // Only a failure to start is handled here, since then finished is not emitted; other
        // errors still end in finished above.
        if (e != QProcess::FailedToStart) return;
        p->deleteLater();
        prompt().warning(aviso);
    });
    p->start();
}
