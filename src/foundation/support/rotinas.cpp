/*
 * Helpers for text, document numbers and amounts: cleaning and checking CPF/CNPJ digits,
 * fixed-width export fields, masks, hour and month texts, amounts in Portuguese words, rounding,
 * late-payment values, version comparison and stream re-encoding. Number output goes through
 * Formats, so separators follow the process formats. For amounts in words, grupos splits the
 * absolute value into thousand groups plus cents, parteInteira reads the integer groups,
 * trataGrupo reads each group, and VExtenso or VExtensoSemMoeda add the currency or gender words.
 */
#include "rotinas.h"
#include "formats.h"
#include "prompt.h"
#include "textcodec.h"
#include <QRegularExpression>
#include <cmath>

namespace {
inline bool digito(QChar c) { return c >= '0' && c <= '9'; }
inline bool letraAscii(QChar c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// Upper case inside the stored single-byte code page: a letter whose capital
// is outside it (µ, ß) stays as it is.
QChar maiusculaCp1252(QChar c) {
    const QChar u = c.toUpper();
    return u != c && representavelWin1252(QString(u)) ? u : c;
}

// Each weight list covers the first k digits, and digit k (from 0) must match: the weighted sum's
// remainder r gives 11 - r, with 10 and 11 becoming 0. For CPF 11144477735 the first sum is 162,
// remainder 8, digit 3. The second list also weighs that 3: sum 204, remainder 6, digit 5. The
// lengths Validate enforces keep index k inside the text.
bool digitosVerificadores(const QString &num, const QList<QList<int>> &pesos) {
    for (const QList<int> &p : pesos) {
        int soma = 0;
        for (int i = 0; i < p.size(); ++i) soma += num[i].digitValue() * p[i];
        int dv = 11 - soma % 11;
        if (dv >= 10) dv = 0;
        if (num[p.size()].digitValue() != dv) return false;
    }
    return true;
}
}

QString SoNumero(const QString &texto) {
    QString r;
    for (QChar c : texto)
        if (digito(c)) r += c;
    return r;
}

bool IsDigit(const QString &texto) { return !texto.isEmpty() && digito(texto[0]); }
bool IsCaractere(const QString &texto) { return !texto.isEmpty() && letraAscii(texto[0]); }

QString SoValor(const QString &texto) {
    // A leading comma gets a zero so that it counts as coming after a digit: ',5' reads as '0,5'.
    const QString t = texto.startsWith(',') ? "0" + texto : texto;
    QString r;
    bool temDigito = false, temVirgula = false, digitoDepois = false;
    for (QChar c : t) {
        if (digito(c)) {
            r += c;
            temDigito = true;
            if (temVirgula) digitoDepois = true;
        } else if (c == ',' && !temVirgula && temDigito) {
            r += c;
            temVirgula = true;
        }
    }
    // '12,' becomes '12,00' so the text parsed has decimals after its comma.
    if (temVirgula && !digitoDepois) r += "00";
    // Text that does not parse counts as 0, and the format always shows at least two decimals.
    return Formats::FormatFloat(QStringLiteral("#0.00#############"), Formats::StrToFloatDef(r, 0));
}

bool Validate(QString &texto, int tipo) {
    // This changes the caller's string even when the check then fails.
    texto.remove('.').remove('-').remove('/').remove(' ');
    if (tipo == 0 && texto.size() != 14) return false;
    if (tipo == 1) {
        if (texto.size() != 11) return false;
        // Rejects a CPF of one repeated digit, such as eleven '1's, which would otherwise pass the
        // check digits.
        if (texto == QString(11, texto[0]) && digito(texto[0])) return false;
    }
    // Any kind other than 0 or 1 only checks that every character is a digit.
    for (QChar c : texto)
        if (!digito(c)) return false;
    return true;
}

bool TestCPF(const QString &texto) {
    QString n = texto;
    if (!Validate(n, 1)) return false;
    return digitosVerificadores(n, {{10, 9, 8, 7, 6, 5, 4, 3, 2}, {11, 10, 9, 8, 7, 6, 5, 4, 3, 2}});
}

bool TestCGC(const QString &texto) {
    QString n = texto;
    if (!Validate(n, 0)) return false;
    // The CNPJ weights restart at 9 after reaching 2.
    return digitosVerificadores(n, {{5, 4, 3, 2, 9, 8, 7, 6, 5, 4, 3, 2}, {6, 5, 4, 3, 2, 9, 8, 7, 6, 5, 4, 3, 2}});
}

// Consecutive delimiters make empty fields: for 'a;b;;c' with ';', field 2 is 'b', field 3 is ''
// and field 5 is ''.
QString ExtractDelimited(int n, const QString &texto, const QString &delimitadores) {
    if (n < 1) return QString();
    int campo = 1;
    QString atual;
    for (QChar c : texto) {
        if (delimitadores.contains(c)) {
            if (campo == n) return atual;
            ++campo;
            atual.clear();
        } else {
            atual += c;
        }
    }
    // The last field has no delimiter after it, so it is returned here.
    return campo == n ? atual : QString();
}

QString PreencheComZeros(QString &texto, int n) {
    // When n is below the length, the text is left as it is.
    if (n >= texto.size()) texto = QString(n - texto.size() + 1, '0') + texto;
    return texto;
}

QString Formatar(const QString &texto, int largura, bool alinhaEsquerda, QChar preenche) {
    // A negative width is treated as 0, and a fill that is not a digit or an ASCII letter becomes
    // a blank.
    if (largura < 0) largura = 0;
    if (!digito(preenche) && !letraAscii(preenche)) preenche = ' ';
    QString t;
    // Upper-casing first lets small accented letters reach the table of capitals: 'é' becomes 'É'
    // and then 'E'.
    for (QChar c : texto) t += maiusculaCp1252(c);
    // Trim blanks and control characters at both ends.
    int ini = 0, fim = int(t.size());
    while (ini < fim && t[ini].unicode() <= ' ') ++ini;
    while (fim > ini && t[fim - 1].unicode() <= ' ') --fim;
    t = t.mid(ini, fim - ini);
    const int L = int(t.size());

    static const QString aceitos = QStringLiteral(" `'\"~!@#$%^&*()_-+=|/\\{}[]:;,.<>");
    static const struct { const char *de; char para; } acentos[] = {
        {"ÀÁÂÃÄ", 'A'}, {"Ç", 'C'}, {"ÈÉÊË", 'E'}, {"ÌÍÎÏ", 'I'}, {"Ñ", 'N'}, {"ÒÓÔÕÖ", 'O'}, {"ÙÚÛÜ", 'U'}};
    // Digits, ASCII letters and the accepted punctuation stay; a capital from the table becomes
    // its plain letter; anything else becomes a blank.
    for (QChar &c : t) {
        if (digito(c) || letraAscii(c) || aceitos.contains(c)) continue;
        QChar novo = ' ';
        for (const auto &a : acentos)
            if (QString::fromUtf8(a.de).contains(c)) novo = QLatin1Char(a.para);
        c = novo;
    }
    // Left-aligned 'ab' at width 4 with '0' gives 'AB00'. Right-aligned '12345' at width 3 keeps
    // the right end, giving '345'.
    const int enche = std::max(0, largura - L);
    QString r = alinhaEsquerda ? t.left(largura) + QString(enche, preenche)
                               : QString(enche, preenche) + (L >= largura ? t.mid(L - largura) : t);
    // This also upper-cases a letter fill, so 'x' fills with 'X'.
    for (QChar &c : r) c = maiusculaCp1252(c);
    return r;
}

QString TrocaCaracteres(const QString &texto, const QString &troca, const QString &caracteres) {
    QString r = texto;
    // Characters are replaced one after another, so a replacement that contains a later listed
    // character gets rewritten as well.
    for (QChar c : caracteres) r.replace(c, troca);
    return r;
}

QString UpperCaseAcento(const QString &texto) {
    static const QString minusc = QString::fromUtf8("áàâãäéêëíìîïóôõòöúùûü");
    static const QString maiusc = QString::fromUtf8("ÁÀÂÃÄÉÊËÍÌÎÏÓÔÕÒÖÚÙÛÜ");
    QString r = texto;
    for (QChar &c : r) {
        // ASCII small letters are shifted by 32 to their capitals.
        if (c >= 'a' && c <= 'z') c = QChar(c.unicode() - 32);
        // The two tables must stay in the same order: position i in one maps to position i in the
        // other.
        const int i = int(minusc.indexOf(c));
        if (i >= 0) c = maiusc[i];
    }
    return r;
}

QString FormataCNPJCPF(const QString &tipoPessoa, const QString &texto) {
    // Any kind other than "J" uses the CPF mask.
    return Formats::FormatMaskText(tipoPessoa == "J" ? Formats::MascaraCNPJ : Formats::MascaraCPF, texto);
}

QString FormataCEP(const QString &texto) { return Formats::FormatMaskText(Formats::MascaraCEP, texto); }

QString FormataFone(const QString &texto) {
    // Texts shorter than 11 characters get leading zeros through Formatar, which also upper-cases
    // them and blanks characters outside its accepted set. Longer texts pass as they are.
    const QString t = texto.size() < 11 ? Formatar(texto, 11, false, '0') : texto;
    return Formats::FormatMaskText(Formats::MascaraFone, t);
}

QString FormataMinutosEmHoras(int minutos) {
    // The value is widened before taking its absolute value, so the most negative int still has
    // one. The sign is dropped: -75 gives '01:15'.
    const qint64 m = std::llabs(qint64(minutos));
    return Formats::FormatFloat("#,#00", double(m / 60)) + ":" + Formats::FormatFloat("00", double(m % 60));
}

QString HoraTotal(double minutos) {
    // For 75, horas is 1.25, inteiras is 1 and resto is 15, giving '1:15'. For -90, inteiras is -1
    // and resto is 30, giving '-1:30'.
    const double horas = minutos / 60.0;
    double inteiras = std::trunc(horas);
    double resto = std::fabs(std::nearbyint((horas - inteiras) * 60.0));   // halves to even
    // 59.7 minutes would show as ':60'; carry it into the hours.
    if (resto >= 60) {
        resto -= 60;
        inteiras += minutos < 0 ? -1 : 1;
    }
    QString h = Formats::FormatFloat("#,##0", inteiras);
    // Between -60 and 0 minutes the hours are zero and print without a sign, so the minus is added
    // here: -30 gives '-0:30'.
    if (inteiras == 0 && minutos < 0 && resto > 0) h = "-" + h;
    return h + ":" + Formats::FormatFloat("00", resto);
}

QString RetornaMesExtenso(int mes) { return Formats::LongMonthName(mes); }

// ---- amounts in words ----

namespace {
struct Palavras {
    QStringList unidades, dezenas, centenas;
};

// The feminine words copy the masculine ones and change only UM, DOIS and the hundreds. CENTO
// stays, because it is only used when a remainder follows.
const Palavras &palavras(bool feminino) {
    static const Palavras masc{
        QString::fromUtf8("UM|DOIS|TRÊS|QUATRO|CINCO|SEIS|SETE|OITO|NOVE|DEZ|ONZE|DOZE|TREZE|CATORZE|QUINZE|"
                          "DEZESSEIS|DEZESSETE|DEZOITO|DEZENOVE").split('|'),
        QStringLiteral("DEZ|VINTE|TRINTA|QUARENTA|CINQUENTA|SESSENTA|SETENTA|OITENTA|NOVENTA").split('|'),
        QStringLiteral("CENTO|DUZENTOS|TREZENTOS|QUATROCENTOS|QUINHENTOS|SEISCENTOS|SETECENTOS|OITOCENTOS|NOVECENTOS")
            .split('|')};
    static const Palavras fem = [] {
        Palavras p = masc;
        p.unidades[0] = "UMA";
        p.unidades[1] = "DUAS";
        p.centenas = QStringLiteral("CENTO|DUZENTAS|TREZENTAS|QUATROCENTAS|QUINHENTAS|SEISCENTAS|SETECENTAS|"
                                    "OITOCENTAS|NOVECENTAS").split('|');
        return p;
    }();
    return feminino ? fem : masc;
}

// Handles v from 1 to 99. Values 10 to 19 sit in the units list at positions 9 to 18. For example,
// 45 gives 'QUARENTA E CINCO'.
QString trata0a99(const Palavras &p, int v) {
    if (v <= 0) return QString();
    if (v < 20) return p.unidades[v - 1];
    QString r = p.dezenas[v / 10 - 1];
    if (v % 10) r += " E " + p.unidades[v % 10 - 1];
    return r;
}

// For 245, this gives 'DUZENTOS' + ' E ' + 'QUARENTA E CINCO'.
QString trata101a999(const Palavras &p, int v) {
    QString r = p.centenas[v / 100 - 1];
    if (v % 100) r += " E " + trata0a99(p, v % 100);
    return r;
}

QString trataGrupo(const Palavras &p, int v) {
    if (v < 100) return trata0a99(p, v);
    // Exactly 100 is CEM, because CENTO is only used before ' E '.
    if (v == 100) return QStringLiteral("CEM");
    return trata101a999(p, v);
}

struct Grupos {
    QList<int> g;   // from the left; the last one is the cents
    qint64 inteiro = 0;
};

Grupos grupos(double valor) {
    // Amounts are meant for 0 up to below 10^12; the words say the absolute value.
    const QString f = Formats::FormatFloat("#,##0.00", std::fabs(valor));
    Grupos r;
    // With thousand separators, 1234567.89 prints as 1.234.567,89 and yields the groups 1, 234,
    // 567 and 89. The last group is always the cents.
    for (const QString &s : f.split(QRegularExpression("[.,]"))) r.g << s.toInt();
    // The integer part comes from the amount rounded to cents, so 0.999 gives 1 here, matching the
    // printed groups '1,00'.
    r.inteiro = Formats::ArredondaEscalado(std::fabs(valor), 2) / 100;
    return r;
}

// Steps shared by the two routines: billions, millions, thousands, units.
QString parteInteira(const Palavras &p, const Grupos &gr) {
    const QList<int> &g = gr.g;
    const int n = int(g.size());
    QString t;
    // The billions group is written even when its value is zero. The millions and thousands groups
    // are skipped when zero, and units are joined with ' E '. For 1.234.567 the result is 'UM
    // MILHÃO, DUZENTOS E TRINTA E QUATRO MIL E QUINHENTOS E SESSENTA E SETE'.
    if (n >= 5) t += trataGrupo(p, g[n - 5]) + (g[n - 5] == 1 ? QString::fromUtf8(" BILHÃO") : QString::fromUtf8(" BILHÕES"));
    if (n >= 4 && g[n - 4] != 0) {
        if (!t.isEmpty()) t += ", ";
        t += trataGrupo(p, g[n - 4]) + (g[n - 4] == 1 ? QString::fromUtf8(" MILHÃO") : QString::fromUtf8(" MILHÕES"));
    }
    if (n > 2 && g[n - 3] != 0) {
        if (!t.isEmpty()) t += ", ";
        t += trataGrupo(p, g[n - 3]) + " MIL";
    }
    if (g[n - 2] > 0) {
        if (!t.isEmpty()) t += " E ";
        t += trataGrupo(p, g[n - 2]);
    }
    return t;
}

// Only these exact integer parts put ' DE ' before the currency, as in 'UM MILHÃO DE' followed by
// the plural word.
bool redondo(qint64 d) { return d == 1000000 || d == 10000000 || d == 100000000 || d == 1000000000; }
}

QString VExtenso(double valor, const QString &moedaSingular, const QString &moedaPlural,
                 const QString &centavoSingular, const QString &centavoPlural) {
    // Negative amounts are read by their absolute value, because grupos uses fabs.
    if (valor == 0) return ("ZERO " + moedaPlural).toLower();
    const Palavras &p = palavras(false);
    const Grupos gr = grupos(valor);
    QString t = parteInteira(p, gr);
    const qint64 d = gr.inteiro;
    if (d == 1) t += " " + moedaSingular;
    else if (redondo(d)) t += " DE " + moedaPlural;
    else if (d != 0) t += " " + moedaPlural;
    const int centavos = gr.g.last();
    if (centavos != 0) {
        if (d > 0) t += ", ";
        t += trataGrupo(p, centavos) + " " + (centavos == 1 ? centavoSingular : centavoPlural);
        // An amount below one reads, for example, 'CINQUENTA' + cents word + ' DE ' + singular
        // currency word.
        if (d == 0) t += " DE " + moedaSingular;
    }
    return t.toLower();
}

QString VExtensoSemMoeda(const QString &genero, double valor) {
    if (valor == 0) return QStringLiteral("zero ");
    // Any gender other than "M" picks the feminine words, so 2 gives 'duas '.
    const Palavras &p = palavras(genero != "M");
    const Grupos gr = grupos(valor);
    QString t = parteInteira(p, gr);
    const qint64 d = gr.inteiro;
    if (d != 0 && !redondo(d)) t += " ";
    const int centavos = gr.g.last();
    if (centavos != 0) {
        if (d > 0) t += ", ";
        t += trataGrupo(p, centavos) + " ";
    }
    return t.toLower();
}

// ---- rounding ----

double Round_(int casas, double valor) {
    if (casas > 10) casas = 10;
    // A count above 10 has already been capped, so only a negative count reaches this error.
    if (casas < 0) {
        prompt().error(QString::fromUtf8(
            "O número máximo de casas decimais a serem arredondadas é 10, contate o suporte técnico!"));
        return 0;
    }
    return Formats::ArredondaDecimal(valor, casas);
}


QString CalcVlrCorrigido(double saldo, double juroDiario, double multaPercentual, const QDateTime &vencimento,
                         const QDateTime &agora) {
    // msecsTo is positive when agora is after the due date. Days are rounded to the nearest whole
    // day, and with halves going to even, 2.5 days counts as 2.
    const double dias = std::nearbyint(double(vencimento.msecsTo(agora)) / 86400000.0);
    // Example: balance 100, 3 days, daily interest 0.50 and fine 2 give 100 + 1.50 + 2 = 103.50.
    // Negative values are shown in parentheses.
    const double v = dias > 0 ? saldo + dias * juroDiario + saldo * multaPercentual / 100.0 : saldo;
    return Formats::FormatFloat("$#,0.00;($#,0.00)", v);
}

// Example: start month 11 and a date in month 2 of the next year counts months 11, 12 and 1,
// giving 3. A date in an earlier year gives 0.
int CalculaQtMeses(int anoInicial, int mesInicial, const QDate &data) {
    if (data.year() < anoInicial) return 0;
    int conta = 0;
    for (int ano = anoInicial; ano <= data.year(); ++ano)
        for (int mes = ano == anoInicial ? mesInicial : 1; mes <= 12; ++mes) {
            if (mes == data.month() && ano == data.year()) return conta;
            ++conta;
        }
    return conta;
}

bool VerificarVersaoMaior(const QString &a, const QString &b) {
    try {
        for (int i = 1; i <= 4; ++i) {
            QString fa = ExtractDelimited(i, a, ".").trimmed();
            QString fb = ExtractDelimited(i, b, ".").trimmed();
            // Zeros are padded on the left so both fields have the same width. Comparing '1.10'
            // with '1.9' then gives 10 > 9, so the result is true. Versions equal in all four
            // fields give false.
            fa = fa.rightJustified(fb.size(), '0');
            fb = fb.rightJustified(fa.size(), '0');
            const qint64 va = Formats::StrToInt64(fa), vb = Formats::StrToInt64(fb);
            if (va > vb) return true;
            if (va < vb) return false;
        }
    } catch (const EConvertError &e) {
        // A field that fails to convert shows a warning and makes the result false.
        prompt().warning(QStringLiteral("Erro ao validar versão/release\r\n") + e.Message());
    }
    return false;
}

std::optional<QString> NormalizaCodigoInteiro(const QString &texto) {
    const QString d = SoNumero(texto);
    if (d.isEmpty()) return std::nullopt;
    int i = 0;   // the digits read as a number and written back
    while (i < d.size() - 1 && d.at(i) == '0') ++i;
    return d.mid(i);
}

bool ConsistenciaEmail(const QString &texto) {
    const int arroba = int(texto.indexOf('@'));
    return arroba >= 0 && texto.indexOf('.', arroba + 1) >= 0;
}

void ConsultaValor(const QStringList &linhas, const QString &tag, QVariant &valor) {
    // The tag is upper-cased and the trimmed line must match exactly, so a lower-case '<nome>'
    // line never matches. The value stored is the next line, untrimmed.
    const QString abre = "<" + tag.toUpper() + ">";
    for (int i = 0; i < linhas.size(); ++i)
        if (linhas[i].trimmed() == abre) {
            if (i + 1 < linhas.size()) valor = linhas[i + 1];
            return;
        }
}

std::unique_ptr<QBuffer> EncodeStreamUTF8(QIODevice &origem) {
    // A random-access device is rewound so that its whole content is read. A sequential one gives
    // only what remains to be read.
    if (!origem.isSequential()) origem.seek(0);
    auto r = std::make_unique<QBuffer>();
    r->open(QIODevice::ReadWrite);
    // After this write the buffer sits at its end, so a reader must seek(0) first.
    r->write(fromWin1252(origem.readAll()).toUtf8());
    return r;
}
