/*
 * Turns numbers, dates, times, edit masks and phone numbers into display text, and reads typed
 * text back; the throwing readers raise EConvertError, while the Try and Def ones return false or
 * a default. Doubles first become a Decimal, the shortest decimal digits that read back as the
 * same double, so rounding works on decimal digits, halves away from zero, not on the binary
 * value. A number mask is split into ';' sections; analisa turns each into a Secao of placeholders
 * and literals, which aplicaSecao fills from a rounded Decimal. Dates are read day/month/year, and
 * InicializaAmbiente sets the default locale and warns when the system's separators differ from
 * the program's.
 */
#include "formats.h"
#include "prompt.h"
#include <QRegularExpression>
#include <charconv>
#include <cmath>
#include <limits>
#include <string>

namespace Formats {

namespace {

const char *const kMesesCurtos[] = {"Jan", "Fev", "Mar", "Abr", "Mai", "Jun", "Jul", "Ago", "Set", "Out", "Nov", "Dez"};
const char *const kMesesLongos[] = {"Janeiro", "Fevereiro", "Março",    "Abril",   "Maio",     "Junho",
                                    "Julho",   "Agosto",    "Setembro", "Outubro", "Novembro", "Dezembro"};
const char *const kDiasCurtos[] = {"Dom", "Seg", "Ter", "Qua", "Qui", "Sex", "Sab"};
const char *const kDiasLongos[] = {"Domingo", "Segunda", "Terça", "Quarta", "Quinta", "Sexta", "Sábado"};

// Reads a 1-based position in a table of n names; 0, a negative or anything above n, such as month
// 13, gives an empty string.
QString nome(const char *const *tabela, int n, int i) {
    return i >= 1 && i <= n ? QString::fromUtf8(tabela[i - 1]) : QString();
}

// A double as decimal digits: value = 0.dig × 10^exp. dig has no leading or
// trailing zeros; empty means zero. Taken from the shortest text that reads
// back as the same double, so 2.345 is 2.345 and not 2.34499...
struct Decimal {
    bool neg = false;
    std::string dig;
    // For 2.345 dig is "2345" and exp 1; for 0.05 dig is "5" and exp -1.
    int exp = 0;
    bool zero() const { return dig.empty(); }
};

// significativos > 0 writes the value with that many significant digits
// (to nearest) instead of its shortest form.
Decimal decompoe(double v, int significativos = 0) {
    Decimal d;
    // NaN and infinities have no digits to take, so they stop here with EConvertError.
    if (!std::isfinite(v)) throw EConvertError(QStringLiteral("Valor numérico inválido."));
    char buf[64];
    // Scientific form gives d.ddde±XX with a nonzero first digit for any nonzero value; the
    // precision argument asks for significativos-1 digits after the point, so significativos in
    // all.
    const auto r = significativos > 0
                       ? std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific, significativos - 1)
                       : std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific);
    std::string s(buf, r.ptr);
    std::size_t i = 0;
    if (s[i] == '-') { d.neg = true; ++i; }
    const std::size_t e = s.find('e');
    for (std::size_t k = i; k < e; ++k)
        if (s[k] != '.') d.dig += s[k];
    // Scientific form is d.ddd × 10^e while Decimal is 0.dddd × 10^exp, hence the +1: "2.345e+00"
    // becomes dig "2345", exp 1.
    d.exp = std::stoi(s.substr(e + 1)) + 1;
    while (!d.dig.empty() && d.dig.back() == '0') d.dig.pop_back();
    std::size_t lead = 0;
    while (lead < d.dig.size() && d.dig[lead] == '0') ++lead;
    d.dig.erase(0, lead);
    d.exp -= int(lead);
    // Zero, negative zero included, arrives as "0e+00" and is stripped to no digits; clearing sign
    // and exponent gives every zero the same form.
    if (d.dig.empty()) { d.neg = false; d.exp = 0; }
    return d;
}

// Rounds to a number of decimals, halves away from zero.
Decimal arredonda(Decimal d, int decimals) {
    if (d.zero()) return d;
    // keep is how many digits stay: the exp digits before the point plus the decimals after it.
    // For 2.345 to 2 decimals keep is 3, the fourth digit '5' rounds up, giving "235", that is
    // 2.35.
    const long keep = long(d.exp) + decimals;
    if (long(d.dig.size()) <= keep) return d;
    // Fewer than zero kept digits means the value is below half a unit of the last decimal, as
    // 0.0004 to 2 decimals; keep 0, as for 0.006, still rounds on the first digit and gives 0.01.
    if (keep < 0) return Decimal{};
    const bool sobe = d.dig[std::size_t(keep)] >= '5';
    d.dig.resize(std::size_t(keep));
    if (sobe) {
        long i = keep - 1;
        while (i >= 0 && d.dig[std::size_t(i)] == '9') d.dig[std::size_t(i--)] = '0';
        if (i >= 0) ++d.dig[std::size_t(i)];
        else { d.dig.insert(d.dig.begin(), '1'); ++d.exp; }
    }
    while (!d.dig.empty() && d.dig.back() == '0') d.dig.pop_back();
    // Reached only when keep was 0 and the first digit was below 5; the result is a zero without
    // sign.
    if (d.dig.empty()) return Decimal{};
    return d;
}

// Digits before the point, padded with zeros when exp passes the digits: dig "12", exp 4 is
// "1200"; a value below 1 gives an empty string, not "0".
std::string parteInteira(const Decimal &d) {
    if (d.exp <= 0) return {};
    std::string s = d.dig.substr(0, std::size_t(d.exp));
    s.resize(std::size_t(d.exp), '0');
    return s;
}

// Digits after the point: exp 1 and dig "25" give "5"; with exp -1 and dig "5" the -exp zeros come
// first, "05" for 0.05.
std::string parteFracao(const Decimal &d) {
    if (d.exp >= 0) return d.exp < int(d.dig.size()) ? d.dig.substr(std::size_t(d.exp)) : std::string();
    return std::string(std::size_t(-d.exp), '0') + d.dig;
}

double paraDouble(const Decimal &d) {
    if (d.zero()) return 0.0;
    // Writes the digits as "0.<dig>e<exp>" and lets from_chars pick the nearest double, so no
    // binary arithmetic touches the decimal digits.
    std::string s = (d.neg ? "-0." : "0.") + d.dig + "e" + std::to_string(d.exp);
    double v = 0;
    std::from_chars(s.data(), s.data() + s.size(), v);
    return v;
}

// ---- number masks ----
struct Secao {
    struct Item { enum Tipo { Zero, Cerquilha, Ponto, Literal } tipo; QString texto; };
    QList<Item> itens;
    // Set by any ',' before the point, wherever it sits; the digits are always grouped in threes
    // from the right.
    bool milhar = false;
    int inteiros = 0;        // digit placeholders before the point
    int minInteiros = 0;     // from the first '0' to the point
    int maxDecimais = 0;
    // Fraction places up to the last '0' after the point: "0.0#" has maxDecimais 2 and minDecimais
    // 1.
    int minDecimais = 0;
};

// Splits at ';' outside quotes, keeping the quotes in each part for analisa: "0.00;(0.00);'zero'"
// gives three sections.
QStringList divideSecoes(const QString &mask) {
    QStringList r;
    QString atual;
    QChar aspas;
    for (QChar c : mask) {
        if (!aspas.isNull()) { atual += c; if (c == aspas) aspas = QChar(); continue; }
        if (c == '\'' || c == '"') { aspas = c; atual += c; continue; }
        if (c == ';') { r << atual; atual.clear(); continue; }
        atual += c;
    }
    r << atual;
    return r;
}

// Walks a section once: quoted text and unknown characters become literals, '0' and '#'
// placeholders, the first '.' the point; an unclosed quote runs to the end.
Secao analisa(const QString &s) {
    Secao sec;
    bool depoisPonto = false;
    int primeiroZero = -1;
    for (int i = 0; i < s.size(); ++i) {
        const QChar c = s[i];
        if (c == '\'' || c == '"') {
            const int fim = s.indexOf(c, i + 1);
            const QString lit = s.mid(i + 1, fim < 0 ? -1 : fim - i - 1);
            sec.itens.append({Secao::Item::Literal, lit});
            i = fim < 0 ? int(s.size()) : fim;
        } else if (c == '0' || c == '#') {
            sec.itens.append({c == '0' ? Secao::Item::Zero : Secao::Item::Cerquilha, QString()});
            if (depoisPonto) {
                ++sec.maxDecimais;
                if (c == '0') sec.minDecimais = sec.maxDecimais;
            } else {
                // primeiroZero counts integer placeholders, not characters: in "#,##0" it is 3 of
                // 4, so minInteiros is 1.
                if (c == '0' && primeiroZero < 0) primeiroZero = sec.inteiros;
                ++sec.inteiros;
            }
        } else if (c == '.') {
            // Only the first '.' makes a point item; later ones are dropped but their placeholders
            // still count as decimals, and a ',' after the point is ignored.
            if (!depoisPonto) sec.itens.append({Secao::Item::Ponto, QString()});
            depoisPonto = true;
        } else if (c == ',') {
            if (!depoisPonto) sec.milhar = true;
        } else {
            sec.itens.append({Secao::Item::Literal, QString(c)});
        }
    }
    sec.minInteiros = primeiroZero < 0 ? 0 : sec.inteiros - primeiroZero;
    return sec;
}

QString aplicaSecao(const Secao &sec, const Decimal &d, bool comSinal) {
    std::string I = parteInteira(d);
    // The mask's '0' places fill a short integer part: 0.5 with "0.00" has no integer digits and
    // gets "0".
    if (int(I.size()) < sec.minInteiros) I.insert(0, std::size_t(sec.minInteiros) - I.size(), '0');
    std::string F = parteFracao(d);
    // The value was already rounded to maxDecimais, so this only pads; then zeros past minDecimais
    // go: 1.5 with "0.0#" pads to "50" and keeps "5".
    F.resize(std::size_t(sec.maxDecimais), '0');
    while (int(F.size()) > sec.minDecimais && F.back() == '0') F.pop_back();

    QString out;
    // The minus goes before everything else, literal text included.
    if (comSinal) out += '-';
    const int n = int(I.size());
    int k = 0;  // next digit of I
    auto digito = [&]() {
        out += QChar(I[std::size_t(k)]);
        // restantes is how many digits follow; a separator follows each digit that leaves a
        // nonzero multiple of three, so "1234567" splits after the 1 and after the 4.
        const int restantes = n - 1 - k;
        if (sec.milhar && restantes > 0 && restantes % 3 == 0) out += ThousandSeparator;
        ++k;
    };
    int pInt = 0, pFrac = 0;
    bool temPonto = false;
    for (const auto &it : sec.itens) {
        switch (it.tipo) {
        case Secao::Item::Literal:
            out += it.texto;
            break;
        case Secao::Item::Ponto:
            temPonto = true;
            // A mask with no integer placeholders, such as ".00", writes all integer digits at the
            // point.
            if (sec.inteiros == 0) while (k < n) digito();
            // The point shows only when fraction digits remain: 3 with "0.##" prints just "3".
            if (!F.empty()) out += DecimalSeparator;
            break;
        case Secao::Item::Zero:
        case Secao::Item::Cerquilha:
            if (!temPonto) {
                // Digits are right-aligned on the placeholders; the first one takes any surplus.
                const int pos = pInt - (sec.inteiros - n);
                if (pInt == 0) while (k <= pos && k < n) digito();
                else if (pos >= 0 && k < n) digito();
                ++pInt;
            } else {
                // A '#' place beyond the trimmed fraction writes nothing.
                if (pFrac < int(F.size())) out += QChar(F[std::size_t(pFrac)]);
                ++pFrac;
            }
            break;
        }
    }
    return out;
}

// ---- strict readers ----
QString erroNumero(const QString &t) { return QStringLiteral("'%1' não é um valor numérico válido.").arg(t); }
QString erroInteiro(const QString &t) { return QStringLiteral("'%1' não é um número inteiro válido.").arg(t); }
QString erroData(const QString &t) { return QStringLiteral("'%1' não é uma data válida.").arg(t); }
QString erroHora(const QString &t) { return QStringLiteral("'%1' não é uma hora válida.").arg(t); }
QString erroDataHora(const QString &t) { return QStringLiteral("'%1' não é uma data e hora válida.").arg(t); }

const QRegularExpression &reNumero() {
    // Sign, integer digits, ',' as the decimal mark and an exponent; no grouping, no '.', and
    // nothing around the number once trimmed.
    static const QRegularExpression re(QStringLiteral("^([+-]?)(\\d*)(?:,(\\d*))?(?:[eE]([+-]?\\d+))?$"));
    return re;
}

bool leData(const QString &texto, QDate &out) {
    static const QRegularExpression re(QStringLiteral("^(\\d{1,2})/(\\d{1,2})/(\\d{2}|\\d{4})$"));
    const auto m = re.match(texto.trimmed());
    if (!m.hasMatch()) return false;
    int ano = m.captured(3).toInt();
    // A two-digit year falls in the 100 years that begin 50 years before the current one:
    // base/100*100 is the base's century, and a year that lands below base moves to the next
    // century.
    if (m.captured(3).size() == 2) {
        const int atual = QDate::currentDate().year();
        const int base = atual - 50;
        ano += (base / 100) * 100;
        if (ano < base) ano += 100;
    }
    // The text is day/month/year; QDate rejects days past the month's end, such as 31/02, and the
    // reader returns false.
    const QDate d(ano, m.captured(2).toInt(), m.captured(1).toInt());
    if (!d.isValid()) return false;
    out = d;
    return true;
}

bool leHora(const QString &texto, QTime &out) {
    static const QRegularExpression re(QStringLiteral("^(\\d{1,2}):(\\d{1,2})(?::(\\d{1,2}))?$"));
    const auto m = re.match(texto.trimmed());
    if (!m.hasMatch()) return false;
    // Seconds are optional and default to 0; QTime rejects hours above 23 and minutes or seconds
    // above 59.
    const QTime t(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).isEmpty() ? 0 : m.captured(3).toInt());
    if (!t.isValid()) return false;
    out = t;
    return true;
}

QString doisDigitos(int v) { return QStringLiteral("%1").arg(v, 2, 10, QLatin1Char('0')); }

} // namespace

// Months count from 1 for January and days from 1 for Sunday, as the day tables begin there.
QString ShortMonthName(int m) { return nome(kMesesCurtos, 12, m); }
QString LongMonthName(int m) { return nome(kMesesLongos, 12, m); }
QString ShortDayName(int d) { return nome(kDiasCurtos, 7, d); }
QString LongDayName(int d) { return nome(kDiasLongos, 7, d); }

QString FormatFloat(const QString &mask, double value) {
    if (mask.isEmpty()) return FloatToStr(value);
    const QStringList secoes = divideSecoes(mask);
    const Decimal d = decompoe(value);
    // A section counts only when it exists and is not empty, so "0.00;;'zero'" has no negative
    // section.
    auto temSecao = [&](int i) { return secoes.size() > i && !secoes[i].isEmpty(); };

    int idx = 0;
    // A negative value takes the second section, which prints without a minus: -1.5 with
    // "0.00;(0.00)" shows its digits inside the parentheses.
    if (d.neg && temSecao(1)) idx = 1;
    Secao sec = analisa(secoes[idx]);
    Decimal r = arredonda(d, sec.maxDecimais);
    // A value that rounds to zero under its chosen section moves to the third section, if any, and
    // is rounded again to that section's decimals.
    if (r.zero() && temSecao(2)) {
        idx = 2;
        sec = analisa(secoes[2]);
        r = arredonda(d, sec.maxDecimais);
    }
    // A value that rounds to zero shows no minus sign.
    return aplicaSecao(sec, r, idx == 0 && r.neg);
}

QString FloatToStr(double value) {
    Decimal d = decompoe(value);
    if (d.zero()) return QStringLiteral("0");
    // At most 15 significant digits: rounding to 15 - exp decimals turns 0.30000000000000004, the
    // shortest text of 0.1 + 0.2, into 0.3.
    if (d.dig.size() > 15) d = arredonda(d, 15 - d.exp);
    QString out = d.neg ? QStringLiteral("-") : QString();
    // Values of 1e15 and above, or below 1e-4, print as one digit, the rest after the separator
    // and E with the power: 0.000015 has dig "15", exp -4 and prints 1, separator, 5, E-5.
    if (d.exp > 15 || d.exp < -3) {
        out += QChar(d.dig[0]);
        if (d.dig.size() > 1) out += DecimalSeparator + QString::fromStdString(d.dig.substr(1));
        return out + 'E' + QString::number(d.exp - 1);
    }
    const std::string I = parteInteira(d), F = parteFracao(d);
    out += I.empty() ? QStringLiteral("0") : QString::fromStdString(I);
    if (!F.empty()) out += DecimalSeparator + QString::fromStdString(F);
    return out;
}

QString IntToStr(qint64 value) { return QString::number(value); }

bool TryStrToFloat(const QString &text, double &value) {
    const auto m = reNumero().match(text.trimmed());
    // There must be a digit in the integer or the fraction part: "-", "," and "e5" fail.
    if (!m.hasMatch() || (m.captured(2).isEmpty() && m.captured(3).isEmpty())) return false;
    // An empty integer part becomes 0, so ",5" reads as 0.5; the ',' becomes '.' for from_chars.
    std::string s = m.captured(1).toStdString() + (m.captured(2).isEmpty() ? "0" : m.captured(2).toStdString());
    if (!m.captured(3).isEmpty()) (s += '.') += m.captured(3).toStdString();
    if (!m.captured(4).isEmpty()) (s += 'e') += m.captured(4).toStdString();
    // from_chars takes a '-' but not a '+', so a leading '+' is skipped.
    const char *b = s.data() + (s[0] == '+' ? 1 : 0);
    double v = 0;
    const auto r = std::from_chars(b, s.data() + s.size(), v);
    // An exponent too large gives out_of_range or infinity and fails, and the whole string must be
    // consumed.
    if (r.ec != std::errc() || r.ptr != s.data() + s.size() || !std::isfinite(v)) return false;
    value = v;
    return true;
}

double StrToFloat(const QString &text) {
    double v = 0;
    if (!TryStrToFloat(text, v)) throw EConvertError(erroNumero(text));
    return v;
}

double StrToFloatDef(const QString &text, double def) {
    double v = 0;
    return TryStrToFloat(text, v) ? v : def;
}

namespace {
// The parse itself, without an exception: a try costs no throw for the
// common empty or wrong text.
bool leInteiro64(const QString &text, qint64 &v) {
    static const QRegularExpression re(QStringLiteral("^[+-]?\\d+$"));
    const QString t = text.trimmed();
    bool ok = false;
    // Only an optional sign and digits pass after trimming, so "1.000" or "1 2" fail; toLongLong
    // reports a value past 64 bits through ok.
    v = re.match(t).hasMatch() ? t.toLongLong(&ok) : 0;
    return ok;
}
} // namespace

qint64 StrToInt64(const QString &text) {
    qint64 v = 0;
    if (!leInteiro64(text, v)) throw EConvertError(erroInteiro(text));
    return v;
}

bool TryStrToInt(const QString &text, int &value) {
    qint64 v = 0;
    // Parsed as 64 bits first, so "3000000000" reads but fails the int range.
    if (!leInteiro64(text, v) || v < std::numeric_limits<int>::min() || v > std::numeric_limits<int>::max())
        return false;
    value = int(v);
    return true;
}

int StrToInt(const QString &text) {
    int v = 0;
    if (!TryStrToInt(text, v)) throw EConvertError(erroInteiro(text));
    return v;
}

int StrToIntDef(const QString &text, int def) {
    int v = 0;
    return TryStrToInt(text, v) ? v : def;
}

namespace {
// A rounded decimal as an integer count of 10^-decimals; false when it does
// not fit in 64 bits.
bool escalado(const Decimal &r, int decimals, qint64 &v) {
    v = 0;
    if (r.zero()) return true;
    std::string f = parteFracao(r);
    // The fraction is padded to exactly the decimals, then joined to the integer digits: 12.5 at 2
    // decimals is "12" + "50", 1250.
    f.resize(std::size_t(std::max(decimals, 0)), '0');
    const std::string s = parteInteira(r) + f;
    // from_chars fails when the digits pass the 64-bit range.
    if (std::from_chars(s.data(), s.data() + s.size(), v).ec != std::errc()) return false;
    if (r.neg) v = -v;
    return true;
}
} // namespace

qint64 ArredondaEscalado(double value, int decimals) {
    qint64 v = 0;
    // Rounds decimally from the shortest text of the value, then scales; NaN, infinities and
    // results past 64 bits throw EConvertError.
    if (!escalado(arredonda(decompoe(value), decimals), decimals, v))
        throw EConvertError(QStringLiteral("Valor fora do limite: %1").arg(FloatToStr(value)));
    return v;
}

qint64 ParaCentavosEstendido(double value) {
    // Non-finite values give 0 here instead of throwing.
    if (!std::isfinite(value)) return 0;
    qint64 v = 0;
    // Digits come from the value to 18 significant places, not from its shortest text: 2.675 is
    // held as 2.67499999999999982... and gives 267 cents, where ArredondaEscalado(2.675, 2) gives
    // 268. A result past 64 bits saturates to the extreme of its sign.
    if (!escalado(arredonda(decompoe(value, 18), 2), 2, v))
        return value < 0 ? std::numeric_limits<qint64>::min() : std::numeric_limits<qint64>::max();
    return v;
}

bool LeCentavos(const QString &text, qint64 &cents) {
    QString t = text.trimmed();
    const bool negativo = t.startsWith(u'-');
    if (negativo) t.remove(0, 1);
    const qsizetype virgula = t.indexOf(DecimalSeparator);
    QString inteira = virgula < 0 ? t : t.left(virgula);
    const QString decimais = virgula < 0 ? QString() : t.mid(virgula + 1);
    // Thousands separators only between groups of three digits.
    if (inteira.contains(ThousandSeparator)) {
        const QStringList grupos = inteira.split(ThousandSeparator);
        // The first group takes one to three digits and every later one exactly three: "1", "234",
        // "567" pass, while "12345" before a separator fails.
        if (grupos[0].isEmpty() || grupos[0].size() > 3) return false;
        for (qsizetype i = 1; i < grupos.size(); ++i)
            if (grupos[i].size() != 3) return false;
        inteira = grupos.join(QString());
    }
    // Text with no digits fails, and so do more than 15 integer digits, which keeps the count of
    // cents inside 64 bits.
    if ((inteira.isEmpty() && decimais.isEmpty()) || inteira.size() > 15) return false;
    for (QChar c : inteira + decimais)
        if (!c.isDigit() || c.unicode() > 127) return false;
    qint64 c = inteira.isEmpty() ? 0 : inteira.toLongLong() * 100;
    const QString d = (decimais + QStringLiteral("000")).left(3);
    c += d.left(2).toInt();
    // The third decimal rounds the cents on the magnitude before the sign goes on: one unit with
    // decimals 005 gives 101 cents, decimals 129 give 13; digits past the third are ignored.
    if (d[2] >= u'5') ++c;   // half away from zero: the sign comes after
    cents = negativo ? -c : c;
    return true;
}

// Finite and smaller in magnitude than LimiteValorExterno.
bool ValorExternoValido(double value) { return std::isfinite(value) && std::fabs(value) < LimiteValorExterno; }

double ExigeValorExterno(double value, const QString &text) {
    if (!ValorExternoValido(value)) throw EConvertError(erroNumero(text));
    return value;
}

// Grouped thousands, at least one integer digit and always two decimals.
QString FormataCentavos(qint64 cents) { return FormatFloat(QStringLiteral("#,##0.00"), DeCentavos(cents)); }

TTipoPessoa TipoPessoaPorNumero(const QString &numero, bool aceitaExterior) {
    // Only the trimmed length decides: more than 11 characters is Juridica, exactly 9 is Exterior
    // when aceitaExterior is set, and anything else, empty included, is Fisica.
    const qsizetype n = numero.trimmed().size();
    if (n > 11) return TTipoPessoa::Juridica;
    if (n == 9 && aceitaExterior) return TTipoPessoa::Exterior;
    return TTipoPessoa::Fisica;
}

double DeEscalado(qint64 units, int decimals) {
    Decimal d;
    d.neg = units < 0;
    std::string s = std::to_string(units);
    if (d.neg) s.erase(0, 1);
    d.dig = s;
    // The integer's digits with the point moved left by decimals: 12345 at 2 decimals is dig
    // "12345", exp 3, that is 123.45, read as the nearest double.
    d.exp = int(s.size()) - decimals;
    return paraDouble(d);
}

double ArredondaDecimal(double value, int decimals) {
    // Rounds on the shortest decimal text, so 2.675 to 2 decimals gives 2.68 though the stored
    // double lies below 2.675.
    return paraDouble(arredonda(decompoe(value), decimals));
}

// ---- dates ----

QString FormatDateTime(const QString &mask, const QDateTime &dt) {
    const QDate date = dt.date();
    const QTime time = dt.time();
    const QString lower = mask.toLower();
    // An am/pm or a/p anywhere in the mask switches every hour field to the 12-hour clock.
    const bool doze = lower.contains(QLatin1String("am/pm")) || lower.contains(QLatin1String("a/p"));
    QString out;
    QChar ultimo;
    const int n = int(mask.size());
    for (int i = 0; i < n;) {
        const QChar c = mask[i];
        const QChar letra = c.toUpper();
        QChar tok = letra;
        // Length of the run of this letter, case ignored, capped at max: "hhh" is read as "hh" and
        // then "h".
        auto conta = [&](int max) {
            int k = 1;
            while (i + k < n && mask[i + k].toUpper() == letra && k < max) ++k;
            return k;
        };
        if (tok.isLetter() && tok.unicode() < 128) {
            // An 'm' run right after an hour letter means minutes: in "hh:mm" the ':' is not a
            // letter, so the last letter is still H; in "dd/mm" it is D and 'm' stays the month.
            if (tok == 'M' && ultimo == 'H') tok = 'N';
            ultimo = tok;
        }
        if (c == '\'' || c == '"') {
            const int fim = mask.indexOf(c, i + 1);
            out += mask.mid(i + 1, fim < 0 ? -1 : fim - i - 1);
            i = fim < 0 ? n : fim + 1;
            continue;
        }
        if (lower.mid(i, 5) == QLatin1String("am/pm")) {
            // The mask's own case is copied: "AM/PM" writes AM or PM, "am/pm" writes am or pm.
            out += time.hour() < 12 ? mask.mid(i, 2) : mask.mid(i + 3, 2);
            i += 5;
            continue;
        }
        if (lower.mid(i, 3) == QLatin1String("a/p")) {
            out += time.hour() < 12 ? mask.mid(i, 1) : mask.mid(i + 2, 1);
            i += 3;
            continue;
        }
        int k = 1;
        switch (tok.unicode()) {
        case 'Y':
            k = conta(n);
            // "y" or "yy" writes two digits; three or more write the year padded to four.
            out += k <= 2 ? doisDigitos(date.year() % 100) : QString::number(date.year()).rightJustified(4, '0');
            break;
        case 'M':
            k = conta(n);
            // m is the month number, mm two digits, mmm the short name, four or more the long
            // name.
            out += k == 1 ? QString::number(date.month()) : k == 2 ? doisDigitos(date.month())
                 : k == 3 ? ShortMonthName(date.month()) : LongMonthName(date.month());
            break;
        case 'D':
            k = conta(n);
            if (k <= 2) out += k == 1 ? QString::number(date.day()) : doisDigitos(date.day());
            else if (k == 3) out += ShortDayName(date.dayOfWeek() % 7 + 1);
            else if (k == 4) out += LongDayName(date.dayOfWeek() % 7 + 1);
            else out += FormatDateTime(ShortDateFormat, dt);
            break;
        case 'H': {
            k = conta(2);
            int h = time.hour();
            // Hours 0 and 12 both show as 12.
            if (doze) { h %= 12; if (h == 0) h = 12; }
            out += k == 1 ? QString::number(h) : doisDigitos(h);
            break;
        }
        case 'N':
            k = conta(2);
            out += k == 1 ? QString::number(time.minute()) : doisDigitos(time.minute());
            break;
        case 'S':
            k = conta(2);
            out += k == 1 ? QString::number(time.second()) : doisDigitos(time.second());
            break;
        case 'Z':
            k = conta(3);
            // zzz writes three digits; z or zz writes the plain milliseconds.
            out += k == 3 ? QStringLiteral("%1").arg(time.msec(), 3, 10, QLatin1Char('0')) : QString::number(time.msec());
            break;
        case 'T':
            k = conta(2);
            out += FormatDateTime(LongTimeFormat, dt);
            break;
        case 'C':
            // k stays 1, so "cc" writes the date and time twice.
            out += DateTimeToStr(dt);
            break;
        case '/':
            // '/' and ':' outside quotes write the configured separators; the '/' of am/pm was
            // consumed above.
            out += DateSeparator;
            break;
        case ':':
            out += TimeSeparator;
            break;
        default:
            // Other characters, unknown letters included, are copied as they stand.
            out += c;
        }
        i += k;
    }
    return out;
}

QString DateToStr(const QDate &d) { return FormatDateTime(ShortDateFormat, QDateTime(d, QTime(0, 0))); }
QString TimeToStr(const QTime &t) { return FormatDateTime(LongTimeFormat, QDateTime(QDate(1899, 12, 30), t)); }
QString DateTimeToStr(const QDateTime &dt) {
    const QString d = DateToStr(dt.date());
    const QTime t = dt.time();
    // A time of exactly midnight, milliseconds included, leaves the time out.
    return t == QTime(0, 0) ? d : d + ' ' + TimeToStr(t);
}

bool TryStrToDate(const QString &text, QDate &value) { return leData(text, value); }
QDate StrToDate(const QString &text) {
    QDate d;
    if (!leData(text, d)) throw EConvertError(erroData(text));
    return d;
}

QTime StrToTime(const QString &text) {
    QTime t;
    if (!leHora(text, t)) throw EConvertError(erroHora(text));
    return t;
}

bool TryStrToDateTime(const QString &text, QDateTime &value) {
    const QString t = text.trimmed();
    // Everything before the first space is the date and the rest the time; with no space the time
    // is midnight.
    const int sp = int(t.indexOf(' '));
    QDate d;
    QTime h(0, 0);
    if (!leData(sp < 0 ? t : t.left(sp), d)) return false;
    if (sp >= 0 && !leHora(t.mid(sp + 1), h)) return false;
    value = QDateTime(d, h);
    return true;
}

QDateTime StrToDateTime(const QString &text) {
    QDateTime v;
    if (!TryStrToDateTime(text, v)) throw EConvertError(erroDataHora(text));
    return v;
}

// ---- edit masks ----

QString FormatMaskText(const QString &editMask, const QString &text) {
    QString corpo = editMask;
    bool salvaLiterais = true;
    QChar branco = QLatin1Char('_');
    // The last two ';' fields are the save-literals flag and the blank character.
    const int p2 = int(corpo.lastIndexOf(';'));
    // A ';' after a backslash belongs to the body. With two fields the mask is body;flag;blank,
    // with one body;flag: "(00) 0000;0;_" gives flag 0 and blank '_'.
    if (p2 >= 0 && (p2 == 0 || corpo[p2 - 1] != '\\')) {
        const int p1 = int(corpo.lastIndexOf(';', p2 - 1));
        if (p1 >= 0 && (p1 == 0 || corpo[p1 - 1] != '\\')) {
            const QString flag = corpo.mid(p1 + 1, p2 - p1 - 1);
            // Any flag but "0" means the text already holds the literals, so each literal also
            // uses up a text position.
            salvaLiterais = flag != QLatin1String("0");
            if (p2 + 1 < corpo.size()) branco = corpo[p2 + 1];
            corpo.truncate(p1);
        } else {
            salvaLiterais = corpo.mid(p2 + 1) != QLatin1String("0");
            corpo.truncate(p2);
        }
    }
    static const QString entradas = QStringLiteral("09#LlAaCc");
    QString out;
    int pos = 0;
    enum { Normal, Maiusc, Minusc } caso = Normal;
    for (int i = 0; i < corpo.size(); ++i) {
        QChar c = corpo[i];
        // '>' upper-cases what follows, '<' lower-cases, and the pair "><" restores the text's own
        // case; '!' is skipped.
        if (c == '>' ) { caso = (i + 1 < corpo.size() && corpo[i + 1] == '<') ? (++i, Normal) : Maiusc; continue; }
        if (c == '<') { caso = Minusc; continue; }
        if (c == '!') continue;
        bool literal = true;
        // A backslash makes the next character literal; of the rest, only the characters in
        // entradas take text.
        if (c == '\\' && i + 1 < corpo.size()) c = corpo[++i];
        else if (entradas.contains(c)) literal = false;
        else if (c == '/') c = DateSeparator;
        else if (c == ':') c = TimeSeparator;
        if (literal) {
            out += c;
            // With flag 0 literals take no text: "(00) 0000" fills "112345" as "(11) 2345".
            if (salvaLiterais) ++pos;
            continue;
        }
        // Past the end of the text each input place shows the blank character, and a space taken
        // from the text shows as the blank too.
        QChar v = pos < text.size() ? text[pos] : branco;
        ++pos;
        if (v == ' ' && pos <= text.size()) v = branco;
        if (caso == Maiusc) v = v.toUpper();
        else if (caso == Minusc) v = v.toLower();
        out += v;
    }
    return out;
}

// ---- environment ----

QString AvisoSeparadoresSistema(const QLocale &sistema) {
    const QString dec = sistema.decimalPoint();
    const QString mil = sistema.groupSeparator();
    // Empty when the system's decimal and group separators already match the program's; otherwise
    // a warning naming both system values.
    if (dec == QString(DecimalSeparator) && mil == QString(ThousandSeparator)) return QString();
    return QStringLiteral("Formato de número com separador decimal [ ") + dec + QStringLiteral(" ], configure para [ , ] e/ou ")
         + QStringLiteral("\r\n") + QStringLiteral("Formato de número com separador de milhar [ ") + mil
         + QStringLiteral(" ], configure para [ . ] ") + QStringLiteral("\r\n")
         + QStringLiteral("Peça ao responsável pelo sistema para configurar o formato de exibição de números e valores.");
}

void InicializaAmbiente() {
    // Every QLocale built without arguments afterwards is Brazilian Portuguese; QLocale::system()
    // is not changed by this, so the check still sees the system's separators, and any warning
    // goes through prompt().
    QLocale::setDefault(QLocale(QLocale::Portuguese, QLocale::Brazil));
    const QString aviso = AvisoSeparadoresSistema(QLocale::system());
    if (!aviso.isEmpty()) prompt().warning(aviso);
}

QString FormataFone(const QString &d) {
    // The area code has two digits, three with the trunk zero; a mobile's
    // number has nine digits and begins with 9, a landline's has eight.
    const int ddd = d.startsWith(u'0') ? 3 : 2;
    // An 11-digit mobile number such as "11987654321" has ddd 2, numero 9 and a leading 9, giving
    // "(11) 98765-4321"; other lengths come back unchanged.
    const int numero = d.size() - ddd;
    if (numero != 8 && numero != 9) return d;
    if (numero == 9 && d.at(ddd) != u'9') return d;
    return QStringLiteral("(%1) %2-%3").arg(d.left(ddd), d.mid(ddd, numero - 4), d.right(4));
}

} // namespace Formats
