#include "plLineSuggester.h"

#include "plBankText.h"
#include "plParallel.h"

#include <QHash>
#include <QRegularExpression>

#include <algorithm>
#include <array>
#include <climits>
#include <cmath>
#include <utility>

using namespace BankText;

namespace {

// --- Weights ------------------------------------------------------------------
// Set on generated books of one seed and checked on others (bench/bench_suggest);
// none of them knows anything of particular suppliers.

// A supplier's entries are weighed newest first: the k-th latest counts
// exp(-k / RankScale) plus LongMemory, so a change of habit shows within a
// few entries while years of use still count for something.
constexpr double RankScale = 4.0;
constexpr double LongMemory = 0.05;
constexpr int RecentEntries = 200; // older entries add nothing a line could notice
// A correction made in the import window outweighs the supplier's history.
constexpr double CorrectionWeight = 25.0;

// Word pieces weigh less than whole words; words with digits in them (store
// numbers, dates, receipt numbers) less still.
constexpr float WordWeight = 1.0f;
constexpr float DigitWordWeight = 0.4f;
constexpr float TrigramWeight = 0.3f;
// The banks' own words ("EFTPOS", "PURCHASE") hardly tell one supplier from another.
constexpr float BankWordWeight = 0.5f;

// Suppliers nearer than NoMatchSimilarity outweigh "like nothing in the
// books"; MatchSharpness sets how fast a nearer one takes over from a
// further one.
constexpr double MatchSharpness = 15.0;
constexpr double NoMatchSimilarity = 0.45;
constexpr int MatchedGroups = 6;
constexpr int Shortlist = 24; // text forms scored in full for each line
// Half of "like nothing in the books" follows the suppliers that share the
// line's words and the account habit of the line's direction (most money in
// is sales); the other half stays unknown.
constexpr double DirectionHabitShare = 0.5;
// How much a word of other suppliers' names, missing from a supplier's
// texts, takes from a line's likeness to it.
constexpr double ContradictionWeight = 3.0;
// How much a guess from the line's words leaves to "none of them".
constexpr double WordDoubt = 1.0;
// The nearest supplier names the payee when it carries this share of the weight.
constexpr double SameSupplierShare = 0.5;
// How near a line that holds a supplier's whole name is to it, at least.
constexpr double NamedSimilarity = 0.6;

// Amounts, as logarithms. Within a supplier, besides its accounts: "none of
// them", which a line whose amount or direction fits none of them leans to.
constexpr double UnknownPrior = 0.25;
constexpr double BroadSpread = 1.5; // of amounts for "none of them"
constexpr double SpreadPrior = 0.5; // steadies the spread of few entries
constexpr double MinSpread = 0.08; // fixed charges still vary a little
constexpr double AmountFreedom = 3.0; // Student's t: far amounts count, within limits

// GST learned per word of the owner's payee names across the books'
// suppliers, each supplier counted once by its habit. A word is taken for
// one of a kind of business, whose suppliers agree ("CHEMIST", "INSURANCE"),
// at this share before its suppliers are seen; else for a word of names,
// whose suppliers are like any others ("HARBOUR"). So one supplier's word
// says a little, many suppliers' that agree say much.
constexpr double KindWordShare = 0.05;
constexpr double KindAgreement = 0.9; // suppliers of a kind on its main account
// Suppliers without GST a word of the payments that carry none counts for.
constexpr double PriorSuppliers = 2.0;
constexpr double GstWordCap = 4.0; // the most one word says, in log-odds
// A supplier's own GST habit is taken as no surer than this: words it never
// had can still turn it ("BELL COFFEE" is not "BELL CHEMIST").
constexpr double GstHabitLimit = 0.98;

// Kinds of line that carry no GST unless the books have taught otherwise:
// the kind the bank gives a line says so even against an account's habit.
// The word and number of a cheque in a bank's text: "CHEQUE 1234",
// "CHQ 000123", "CHQ NO. 55"; "CHECK #1001" only at the start (a "HEALTH
// CHECK 2024" is no cheque).
QRegularExpressionMatch chequeNumber(const QString &text)
{
    static const QRegularExpression cheque(
            QStringLiteral("((?<![[:alpha:]])(?:CHEQUE|CHQ)|^\\s*(?:CHECK|CHK))(?![[:alpha:]])"
                           "\\.?\\s*(?:NO\\.?\\s*|#\\s*)?(\\d+)"),
            QRegularExpression::CaseInsensitiveOption);
    return cheque.match(text);
}

bool gstFreeType(const BankLine &l)
{
    static const QSet<QString> types = { QStringLiteral("XFER"),   QStringLiteral("INT"),
                                         QStringLiteral("DIV"),    QStringLiteral("FEE"),
                                         QStringLiteral("SRVCHG"), QStringLiteral("ATM"),
                                         QStringLiteral("CASH") };
    return types.contains(l.transactionType.trimmed().toUpper());
}

// The same told by the line's words, which is weaker ("TRANSFER FROM" a
// client is a sale): words of the kinds of payment that carry no GST, bank
// fees, interest, transfers, government, insurance. Only a start: the books'
// own suppliers with these words outweigh it, and overrule it where most
// charge GST.
bool gstFreeWord(const QString &w)
{
    static const QSet<QString> words = [] {
        QSet<QString> s;
        for (const char *k : { "FEE",   "FEES", "INTEREST",   "DIVIDEND", "TRANSFER",   "TFR",
                               "XFER",  "ATM",  "WITHDRAWAL", "TAX",      "TAXATION",   "COUNCIL",
                               "RATES", "GOVT", "GOVERNMENT", "DEPT",     "DEPARTMENT", "REGO",
                               "DUTY",  "FINE", "FINES",      "PENALTY",  "INSURANCE" })
            s.insert(QString::fromLatin1(k));
        return s;
    }();
    return words.contains(w);
}

bool gstFreeWords(const QStringList &words)
{
    return std::any_of(words.begin(), words.end(), gstFreeWord);
}

// A bank's fee line: the kind the bank gives it, or its words.
bool isFeeText(const QStringList &words)
{
    return words.contains(QStringLiteral("FEE")) || words.contains(QStringLiteral("FEES"));
}
bool isFeeLine(const BankLine &l, const QStringList &words)
{
    const QString type = l.transactionType.trimmed().toUpper();
    return type == QLatin1String("FEE") || type == QLatin1String("SRVCHG") || isFeeText(words);
}

// Card fees on purchases abroad are a round share of the purchase (tenths
// of a percent), to the cent, on the same day. The share the books show,
// else any half percent from 1% to 4%. 0: not such a fee.
int feeShareOf(double fee, double purchase, int learned)
{
    const int from = learned ? learned : 10, to = learned ? learned : 40, step = learned ? 1 : 5;
    int best = 0;
    double nearest = 0.0101; // a cent, rounded either way
    for (int share = from; share <= to; share += step) {
        const double off = std::abs(fee - purchase * share / 1000.0);
        if (off < nearest) {
            nearest = off;
            best = share;
        }
    }
    return best;
}

// Nothing but blanks: what upperKey makes empty.
bool isBlank(const QString &s)
{
    return std::all_of(s.begin(), s.end(), [](QChar c) { return c.isSpace(); });
}

double logAmount(Money m)
{
    const double v = std::abs(m.toDouble());
    return std::log(std::max(v, 0.01));
}

} // namespace

QString SuggestionSourceName(Suggestion::Source s)
{
    switch (s) {
    case Suggestion::Source::Rule:
        return QStringLiteral("rule");
    case Suggestion::Source::Learned:
        return QStringLiteral("learned");
    case Suggestion::Source::File:
        return QStringLiteral("file");
    case Suggestion::Source::Default:
        break;
    }
    return QStringLiteral("default");
}

// --- The model -------------------------------------------------------------------

class LineSuggester::Model
{
public:
    struct Caches;
    struct Rec
    {
        qint64 pid = 0;
        qint64 day = 0; // Julian day
        int account = 0;
        float logAmount = 0;
        quint8 dayOfMonth = 1;
        bool moneyIn = false;
        bool gst = true;
        bool correction = false;
    };
    struct Posting
    {
        int variant;
        int count; // entries of the variant whose text has the feature
    };
    struct Feature
    {
        float weight = WordWeight;
        std::vector<Posting> postings;
        int groups = 0; // suppliers whose texts have it: what makes it rare or common
        int nameGroups = 0; // suppliers whose payee name has it (words only)
        // The suppliers whose payee name has it, by class (Group::gstClass),
        // and the first and the latest of them: words of one name ("OLD
        // MILL") share these and speak on GST once.
        std::array<int, 4> nameClasses{};
        int firstName = -1, lastName = -1;
        QString word; // empty for word pieces
    };
    // A supplier as the owner names it: its entries decide the accounts.
    struct Group
    {
        QString name; // the payee as the latest entry wrote it
        qint64 nameDay = 0;
        std::vector<Rec> recs; // oldest first
        QSet<int> features;
        QSet<int> nameFeatures;
        int lastAccount = -1; // of its latest entry
        std::vector<int> nameIds; // words of its name
        int inEntries = 0; // money in
        double gstYes = 0, gstAll = 0; // entries, corrections weighing more
        bool gstHabit = true; // most of its entries include GST
        // Direction (most of its entries; 1: money in) * 2 + habit (1: GST).
        int gstClass = -1;
        int feesDrawn = 0; // of its purchases, those that drew a fee for buying abroad
    };
    // One way a supplier's text reads ("ACCOUNT KEEPING FEE", "O/S TRANS
    // FEE 12/03"), apart from numbers: lines are matched to these, so a
    // supplier whose bank writes it several ways is still matched closely.
    struct Variant
    {
        int group = 0;
        int n = 0; // entries
        // Its features and their postings' places, by feature.
        std::vector<std::pair<int, int>> at;
        const int *postingOf(int feature) const
        {
            auto it = std::lower_bound(at.begin(), at.end(), std::make_pair(feature, INT_MIN));
            return it != at.end() && it->first == feature ? &it->second : nullptr;
        }
        double norm = 0;
        // GST by account among the variant's own entries: one supplier's
        // texts may differ in GST ("MERCHANT FEE" has it, "ACCOUNT FEE" not).
        struct Gst
        {
            int account;
            double yes = 0, all = 0;
        };
        std::vector<Gst> gst;
    };
    struct AccountStat
    {
        double gst = 0, total = 0;
        double byDirection[2] = { 0, 0 }; // money out, money in
    };

    // What the suppliers with one of the line's words were booked to, each
    // supplier counted once (by its latest entry).
    struct WordInfo
    {
        int id = -1;
        bool nameWord = false; // the owner writes it in some payee name
        int suppliers = 0;
        int mainAccount = -1;
        double purity = 0; // share of the suppliers on the main account
        // Account, suppliers; of suppliers paid, and of suppliers paying in.
        std::vector<std::pair<int, int>> accounts[2];
    };

    // Features of a text: known ones by id, unknown ones only counted.
    struct LineFeatures
    {
        std::vector<int> ids;
        double unknownSquares = 0; // weight^2 of features the books never saw
        QStringList words; // for GST kind and payee cleaning
        std::vector<WordInfo> wordInfo; // known words but the bank's own
        std::vector<int> gstIds; // known words, digit words included
    };
    struct Match
    {
        int group;
        double similarity;
        int variant = -1; // the nearest way the group's text reads
    };

    // What the text of a line or entry breaks into, before ids are known.
    struct Raw
    {
        QStringList words, digitWords;
        std::vector<quint32> trigrams;
    };

    Raw rawOf(const QString &text) const
    {
        Raw r;
        const Terms t = termsOf(text);
        r.words = t.words;
        r.digitWords = t.digitWords;
        for (const QString &w : t.words)
            if (!bankWords().contains(w))
                trigramsOf(w, r.trigrams);
        std::sort(r.trigrams.begin(), r.trigrams.end());
        r.trigrams.erase(std::unique(r.trigrams.begin(), r.trigrams.end()), r.trigrams.end());
        return r;
    }

    int featureId(const QString &key, float weight, const QString &word)
    {
        auto it = wordIds.constFind(key);
        if (it != wordIds.constEnd())
            return *it;
        const int id = int(features.size());
        Feature f;
        f.weight = weight;
        f.word = word;
        features.push_back(f);
        wordIds.insert(key, id);
        return id;
    }
    int trigramId(quint32 code)
    {
        auto it = trigramIds.constFind(code);
        if (it != trigramIds.constEnd())
            return *it;
        const int id = int(features.size());
        Feature f;
        f.weight = TrigramWeight;
        features.push_back(f);
        trigramIds.insert(code, id);
        return id;
    }
    static QString digitKey(const QString &w) { return QLatin1Char('#') + w; }

    std::vector<int> internFeatures(const Raw &r)
    {
        std::vector<int> ids;
        ids.reserve(r.words.size() + r.digitWords.size() + r.trigrams.size());
        for (const QString &w : r.words)
            ids.push_back(featureId(w, bankWords().contains(w) ? BankWordWeight : WordWeight, w));
        for (const QString &w : r.digitWords)
            ids.push_back(featureId(digitKey(w), DigitWordWeight, QString()));
        for (quint32 c : r.trigrams)
            ids.push_back(trigramId(c));
        std::sort(ids.begin(), ids.end());
        ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
        return ids;
    }

    // A line's words. Banks cut the text at their column width and spell
    // names a letter off now and then: a word the books never saw, or a
    // word the bank may have cut that the owner writes in no payee name, is
    // also read as the owner's name word it most likely stands for (the
    // word stays too: earlier lines may have been cut or spelt alike).
    Raw rawOf(const BankLine &l, QHash<QString, QString> *readAs = nullptr) const
    {
        Raw r = rawOf(l.payee + QLatin1Char(' ') + l.memo + QLatin1Char(' ') + l.reference);
        const QStringList cut = possiblyCut(l.payee);
        const qsizetype count = r.words.size();
        for (qsizetype i = 0; i < count; ++i) {
            const QString w = r.words.at(i);
            const bool mayBeCut = cut.contains(w);
            if (!mayBeCut && wordIds.contains(w))
                continue;
            QString name;
            const QString key = mayBeCut ? QLatin1Char('>') + w : w;
            if (readAs) {
                auto it = readAs->constFind(key);
                if (it == readAs->constEnd())
                    it = readAs->insert(key, nameWordFor(w, mayBeCut));
                name = *it;
            } else
                name = nameWordFor(w, mayBeCut);
            if (!name.isEmpty() && !r.words.contains(name))
                r.words << name;
        }
        return r;
    }

    // The name word a word of a line stands for (BankText::NameWords):
    // the commoner in suppliers' texts wins a tie.
    QString nameWordFor(const QString &w, bool mayBeCut) const
    {
        if (bankWords().contains(w))
            return {};
        return nameWords.readAs(
                w, mayBeCut, [&](int id) { return features[size_t(id)].groups; },
                [&](int id) { return features[size_t(id)].nameGroups; });
    }

    LineFeatures lineFeatures(const Raw &r, Caches *caches = nullptr) const
    {
        LineFeatures f;
        f.words = r.words;
        const double unseen = std::log(1.0 + 2.0 * std::max<qsizetype>(groups.size(), 1));
        auto add = [&](int id, float weight) {
            if (id >= 0)
                f.ids.push_back(id);
            else
                f.unknownSquares += double(weight) * weight * unseen * unseen;
        };
        for (const QString &w : r.words) {
            const int id = wordIds.value(w, -1);
            add(id, bankWords().contains(w) ? BankWordWeight : WordWeight);
            if (id >= 0)
                f.gstIds.push_back(id);
            if (id < 0 || isBankWord(w))
                continue;
            if (!caches)
                f.wordInfo.push_back(wordInfo(id));
            else {
                auto it = caches->words.constFind(id);
                if (it == caches->words.constEnd())
                    it = caches->words.insert(id, wordInfo(id));
                f.wordInfo.push_back(*it);
            }
        }
        for (const QString &w : r.digitWords) {
            const int id = wordIds.value(digitKey(w), -1);
            add(id, DigitWordWeight);
            if (id >= 0)
                f.gstIds.push_back(id);
        }
        for (quint32 c : r.trigrams)
            add(trigramIds.value(c, -1), TrigramWeight);
        return f;
    }

    WordInfo wordInfo(int id) const
    {
        WordInfo wi;
        wi.id = id;
        const Feature &f = features[size_t(id)];
        wi.nameWord = f.nameGroups > 0;
        QSet<int> seen;
        const size_t from = f.postings.size() > 256 ? f.postings.size() - 256 : 0;
        for (size_t i = from; i < f.postings.size(); ++i) {
            const int gi = variants[size_t(f.postings[i].variant)].group;
            if (seen.contains(gi))
                continue;
            seen.insert(gi);
            const Group &g = groups[size_t(gi)];
            auto &accounts = wi.accounts[g.inEntries * 2 > int(g.recs.size()) ? 1 : 0];
            auto it = std::find_if(accounts.begin(), accounts.end(),
                                   [&](const auto &a) { return a.first == g.lastAccount; });
            if (it == accounts.end())
                accounts.push_back({ g.lastAccount, 1 });
            else
                ++it->second;
        }
        wi.suppliers = int(seen.size());
        int most = 0;
        for (const auto &dir : wi.accounts)
            for (const auto &a : dir)
                if (a.second > most) {
                    most = a.second;
                    wi.mainAccount = a.first;
                }
        wi.purity = wi.suppliers ? double(most) / wi.suppliers : 0;
        return wi;
    }

    // The books' share of suppliers whose habit is GST, of those paid or of
    // those paying in.
    double gstBase(bool moneyIn) const
    {
        const size_t d = moneyIn ? 2 : 0;
        return (classCounts[d + 1] + 1.0) / (classCounts[d] + classCounts[d + 1] + 2.0);
    }
    static double logit(double p) { return std::log(p / (1.0 - p)); }
    static double logistic(double x) { return 1.0 / (1.0 + std::exp(-x)); }
    static double limitedLogit(double p)
    {
        return logit(std::clamp(p, 1.0 - GstHabitLimit, GstHabitLimit));
    }

    // What a word says of GST, in log-odds against the books' share: the
    // habits of the suppliers whose names have it. Their accounts help tell
    // a word of a kind of business (they keep to one account: "BAKERY")
    // from a word of names ("PATEL" of a pharmacy, a bakery and a
    // consultant), which says nothing of GST however its few suppliers
    // happen to charge it.
    double gstEvidence(int id, bool moneyIn, const LineFeatures &lf, double chanceAgree) const
    {
        const Feature &f = features[size_t(id)];
        // A word none of whose suppliers go the line's way speaks as for the
        // other way: money back from a pharmacy carries its GST.
        if (f.nameClasses[moneyIn ? 2 : 0] + f.nameClasses[moneyIn ? 3 : 1] == 0)
            moneyIn = !moneyIn;
        const size_t d = moneyIn ? 2 : 0;
        double kindOdds = 0;
        for (const WordInfo &w : lf.wordInfo) {
            if (w.id != id)
                continue;
            int n = 0, most = 0;
            for (const auto &a : w.accounts[moneyIn ? 1 : 0]) {
                n += a.second;
                most = std::max(most, a.second);
            }
            if (n > 1)
                kindOdds = (most - 1) * std::log(KindAgreement / chanceAgree)
                        + (n - most) * std::log((1.0 - KindAgreement) / (1.0 - chanceAgree));
            break;
        }
        return gstEvidence(f.nameClasses[d + 1], f.nameClasses[d] + f.nameClasses[d + 1],
                           gstBase(moneyIn), kindOdds);
    }

    // How likely two suppliers are to share an account by chance.
    double chanceAgreement() const
    {
        double sum = 0, squares = 0;
        for (const std::vector<int> &g : accountGroups) {
            sum += double(g.size());
            squares += double(g.size()) * double(g.size());
        }
        return sum > 0 ? std::clamp(squares / (sum * sum), 0.01, 0.5) : 0.5;
    }
    // The same for a word of a kind of payment.
    static double kindGstEvidence(double y, double n, double base)
    {
        return std::clamp(logit((y + 0.5) / (n + 1.0)) - logit(base), -GstWordCap, GstWordCap);
    }
    // The same from y of n suppliers charging GST, where the books' share
    // is base; kindOdds, in log-odds, what else tells of a kind of business.
    static double gstEvidence(double y, double n, double base, double kindOdds = 0)
    {
        if (n <= 0)
            return 0;
        // Either a word of names, whose suppliers are like any others, or a
        // word of a kind of business, whose suppliers agree (Beta(1/2, 1/2)):
        // how likely each is from the suppliers seen, and what each says.
        const double logName = y * std::log(base) + (n - y) * std::log(1.0 - base);
        const double logKind = std::lgamma(y + 0.5) + std::lgamma(n - y + 0.5)
                - std::lgamma(n + 1.0) - std::log(M_PI);
        const double kind = 1.0
                / (1.0
                   + (1.0 - KindWordShare) / KindWordShare
                           * std::exp(logName - logKind - kindOdds));
        const double p = (1.0 - kind) * base + kind * (y + 0.5) / (n + 1.0);
        return std::clamp(logit(p) - logit(base), -GstWordCap, GstWordCap);
    }

    // Suppliers whose texts have a word, by Group::gstClass: the books' say
    // on the words of payments that carry no GST, which the owner seldom
    // writes in a payee name.
    std::array<int, 4> textClasses(int id) const
    {
        std::array<int, 4> out{};
        if (id < 0)
            return out;
        QSet<int> seen;
        const Feature &f = features[size_t(id)];
        const size_t from = f.postings.size() > 256 ? f.postings.size() - 256 : 0;
        for (size_t i = from; i < f.postings.size(); ++i) {
            const int gi = variants[size_t(f.postings[i].variant)].group;
            if (!seen.contains(gi)) {
                seen.insert(gi);
                ++out[size_t(groups[size_t(gi)].gstClass)];
            }
        }
        return out;
    }

    // What the line's words say of GST, leaving out the words of one
    // supplier (-1: none): the words it never had are what could make the
    // line another supplier's. Words met in the same suppliers speak once.
    double textGst(const LineFeatures &lf, bool moneyIn, int exceptGroup, double chanceAgree) const
    {
        const Group *g = exceptGroup >= 0 ? &groups[size_t(exceptGroup)] : nullptr;
        std::array<const Feature *, 32> said{};
        size_t n = 0;
        double sum = 0;
        const size_t d = moneyIn ? 2 : 0;
        for (const QString &w : lf.words) {
            if (!gstFreeWord(w))
                continue;
            const int id = wordIds.value(w, -1);
            if (g && id >= 0 && g->features.contains(id))
                continue;
            // As if a few more suppliers without GST had the word, unless most
            // of the books' suppliers with it charge GST.
            const std::array<int, 4> c = textClasses(id);
            if (c[d + 1] * 2 <= c[d] + c[d + 1])
                sum += kindGstEvidence(c[d + 1], c[d] + c[d + 1] + PriorSuppliers,
                                       gstBase(moneyIn));
        }
        for (int id : lf.gstIds) {
            if (g && g->features.contains(id))
                continue;
            const Feature &f = features[size_t(id)];
            if (f.nameGroups == 0 || isBankWord(f.word) || gstFreeWord(f.word))
                continue;
            const bool again = std::any_of(said.begin(), said.begin() + n, [&](const Feature *o) {
                return o->nameClasses == f.nameClasses && o->firstName == f.firstName
                        && o->lastName == f.lastName;
            });
            if (again)
                continue;
            if (n < said.size())
                said[n++] = &f;
            sum += gstEvidence(id, moneyIn, lf, chanceAgree);
        }
        return sum;
    }

    double idf(int id) const
    {
        const double df = double(features[size_t(id)].groups);
        return std::log(1.0 + double(groups.size()) / std::max(df, 0.5));
    }

    void updateNorm(Variant &v) const
    {
        double sum = 0;
        for (const auto &[id, place] : v.at) {
            const Feature &f = features[size_t(id)];
            const double x = f.postings[size_t(place)].count / double(v.n) * idf(id) * f.weight;
            sum += x * x;
        }
        v.norm = std::sqrt(sum);
    }
    void updateAllNorms()
    {
        for (Variant &v : variants)
            updateNorm(v);
        normsAtGroups = int(groups.size());
    }

    static QString groupKey(const LearnedEntry &e, const QStringList &payeeWords)
    {
        QString key = payeeWords.join(QLatin1Char(' '));
        if (key.isEmpty())
            key = upperKey(e.payee);
        if (key.isEmpty())
            key = termsOf(e.description).words.join(QLatin1Char(' '));
        return key;
    }

    int accountId(const QString &code)
    {
        // Codes come as the books write them, the same few again and again.
        if (const auto known = rawAccountIds.constFind(code); known != rawAccountIds.constEnd())
            return *known;
        const int id = accountIdOf(upperKey(code));
        rawAccountIds.insert(code, id);
        return id;
    }
    int accountIdOf(const QString &key)
    {
        auto it = accountIds.constFind(key);
        if (it != accountIds.constEnd())
            return *it;
        const int id = int(accountCodes.size());
        accountCodes.push_back(key);
        accountLive.push_back(liveCodes.contains(key));
        accountStats.push_back({});
        accountGroups.push_back({});
        accountIds.insert(key, id);
        return id;
    }

    void setAccounts(const QSet<QString> &accounts)
    {
        liveCodes.clear();
        for (const QString &a : accounts)
            liveCodes.insert(upperKey(a));
        for (size_t i = 0; i < accountCodes.size(); ++i)
            accountLive[i] = liveCodes.contains(accountCodes[i]);
    }

    // What an entry's texts come to: its supplier, its variant, its features.
    struct Parsed
    {
        QString groupKey, variantKey;
        std::vector<int> ids;
        std::vector<int> nameIds; // words of the payee
        bool fee = false; // the bank's fee
    };

    // The part of parsing that needs nothing learned: safe on several
    // threads at once.
    struct Text
    {
        QString groupKey, variantKey;
        Raw raw;
        QStringList payeeWords;
        bool fee = false;
    };
    Text textOf(const LearnedEntry &e) const
    {
        Text t;
        t.payeeWords = termsOf(e.payee).words;
        t.groupKey = groupKey(e, t.payeeWords);
        t.raw = rawOf(e.payee + QLatin1Char(' ') + e.description + QLatin1Char(' ') + e.reference);
        t.variantKey = t.groupKey + QLatin1Char('|') + t.raw.words.join(QLatin1Char(' '));
        t.fee = isFeeText(t.raw.words);
        return t;
    }
    Parsed intern(const Text &t)
    {
        Parsed p;
        p.groupKey = t.groupKey;
        p.variantKey = t.variantKey;
        p.fee = t.fee;
        p.ids = internFeatures(t.raw);
        for (const QString &w : t.payeeWords) {
            const int id = wordIds.value(w, -1);
            if (id >= 0)
                p.nameIds.push_back(id);
        }
        return p;
    }
    Parsed parse(const LearnedEntry &e) { return intern(textOf(e)); }

    // Texts that differ only in their numbers parse alike: the key keeps one
    // mark for each run of digits.
    static QString parseKey(const LearnedEntry &e)
    {
        QString key;
        key.reserve(e.payee.size() + e.description.size() + e.reference.size() + 2);
        for (const QString *text : { &e.payee, &e.description, &e.reference }) {
            if (text != &e.payee)
                key += QChar(0x1f);
            bool inDigits = false;
            for (const QChar c : *text) {
                if (!c.isDigit())
                    key += c;
                else if (!inDigits)
                    key += QLatin1Char('#');
                inDigits = c.isDigit();
            }
        }
        return key;
    }

    // While building, entries of one text (bulkTexts) find its group and
    // variant once, and the text's features are counted once for all its
    // entries at the end (finishBulk).
    struct BulkText
    {
        const Parsed *parsed = nullptr;
        int group = -1, variant = -1;
        int entries = 0;
    };
    std::vector<BulkText> bulkTexts;

    // bulkText: the entry's text among bulkTexts, while building; -1 parses it.
    void learn(const LearnedEntry &e, bool correction, int bulkText = -1)
    {
        if (isBlank(e.accountCode))
            return;
        const bool bulk = bulkText >= 0;
        BulkText *bt = bulk ? &bulkTexts[size_t(bulkText)] : nullptr;
        Parsed local;
        if (!bulk)
            local = parse(e);
        const Parsed &p = bulk ? *bt->parsed : local;
        if (p.groupKey.isEmpty())
            return;
        int gi = bt && bt->group >= 0 ? bt->group : groupIds.value(p.groupKey, -1);
        if (gi < 0) {
            gi = int(groups.size());
            groups.push_back({});
            groupIds.insert(p.groupKey, gi);
        }
        Group &g = groups[size_t(gi)];

        Rec r;
        r.pid = e.pid;
        r.day = e.date.isValid() ? e.date.toJulianDay() : 0;
        r.dayOfMonth = quint8(e.date.isValid() ? e.date.day() : 1);
        r.account = accountId(e.accountCode);
        r.logAmount = float(logAmount(e.amount));
        r.moneyIn = e.moneyIn;
        r.gst = e.includesGst;
        r.correction = correction;
        auto later = [](const Rec &a, const Rec &b) {
            return a.day != b.day ? a.day < b.day : a.pid < b.pid;
        };
        if (g.recs.empty() || !later(r, g.recs.back()))
            g.recs.push_back(r);
        else
            g.recs.insert(std::upper_bound(g.recs.begin(), g.recs.end(), r, later), r);
        g.lastAccount = g.recs.back().account;
        {
            // The supplier counted anew by direction and GST habit, and so
            // each word of its name.
            const double w = correction ? CorrectionWeight : 1.0;
            g.gstYes += r.gst ? w : 0;
            g.gstAll += w;
            g.inEntries += r.moneyIn ? 1 : 0;
            g.gstHabit = g.gstYes * 2 >= g.gstAll;
            const int cls = (g.inEntries * 2 > int(g.recs.size()) ? 2 : 0) + (g.gstHabit ? 1 : 0);
            if (cls != g.gstClass) {
                if (g.gstClass >= 0) {
                    --classCounts[size_t(g.gstClass)];
                    if (g.feesDrawn > 0) {
                        --feeClasses[size_t(g.gstClass)];
                        ++feeClasses[size_t(cls)];
                    }
                    for (int id : std::as_const(g.nameFeatures)) {
                        --features[size_t(id)].nameClasses[size_t(g.gstClass)];
                        ++features[size_t(id)].nameClasses[size_t(cls)];
                    }
                }
                ++classCounts[size_t(cls)];
                g.gstClass = cls;
            }
        }
        if (r.day >= g.nameDay || g.name.isEmpty()) {
            const QString name = upperKey(e.payee);
            g.name = name.isEmpty() ? p.groupKey : name;
            g.nameDay = r.day;
            g.nameIds = p.nameIds;
        }

        std::vector<int> &used = accountGroups[size_t(r.account)];
        if (used.empty() || used.back() != gi)
            if (std::find(used.begin(), used.end(), gi) == used.end())
                used.push_back(gi);
        AccountStat &a = accountStats[size_t(r.account)];
        a.total += 1;
        a.gst += r.gst ? 1 : 0;
        a.byDirection[r.moneyIn ? 1 : 0] += 1;
        ++entries;
        pairFees(gi, r.day, e, p.fee);

        int vi = bt && bt->variant >= 0 ? bt->variant : variantIds.value(p.variantKey, -1);
        if (vi < 0) {
            vi = int(variants.size());
            variants.push_back({});
            variants.back().group = gi;
            variantIds.insert(p.variantKey, vi);
        }
        if (bt) {
            bt->group = gi;
            bt->variant = vi;
            ++bt->entries;
        }
        Variant &v = variants[size_t(vi)];
        ++v.n;
        {
            const double w = correction ? CorrectionWeight : 1.0;
            auto it = std::find_if(v.gst.begin(), v.gst.end(),
                                   [&](const Variant::Gst &x) { return x.account == r.account; });
            if (it == v.gst.end()) {
                v.gst.push_back({ r.account });
                it = v.gst.end() - 1;
            }
            it->yes += r.gst ? w : 0;
            it->all += w;
        }
        for (int id : p.ids) {
            if (bulk)
                break; // finishBulk counts them
            Feature &f = features[size_t(id)];
            auto pos = std::lower_bound(v.at.begin(), v.at.end(), std::make_pair(id, INT_MIN));
            const bool had = pos != v.at.end() && pos->first == id;
            if (had)
                ++f.postings[size_t(pos->second)].count;
            else {
                v.at.insert(pos, { id, int(f.postings.size()) });
                f.postings.push_back({ vi, 1 });
            }
            if (!had && !g.features.contains(id)) {
                g.features.insert(id);
                ++features[size_t(id)].groups;
            }
        }
        // Which words the owner writes in payee names: the others, shared by
        // many suppliers' bank texts, are the bank's own.
        for (int id : p.nameIds)
            if (!g.nameFeatures.contains(id)) {
                g.nameFeatures.insert(id);
                Feature &f = features[size_t(id)];
                if (++f.nameGroups == 1)
                    nameWords.add(f.word, id);
                ++f.nameClasses[size_t(g.gstClass)];
                if (f.firstName < 0)
                    f.firstName = gi;
                f.lastName = gi;
            }
        if (!bulk) {
            if (groups.size() > size_t(normsAtGroups) * 11 / 10 + 10)
                updateAllNorms();
            else
                updateNorm(v);
        }
    }

    // A fee for buying abroad and the purchase that drew it: learned from
    // the entries of one day (entries learned out of date order may miss
    // their pair, which costs little).
    void pairFees(int gi, qint64 day, const LearnedEntry &e, bool fee)
    {
        if (day != feeDay) {
            dayEntries.clear();
            feeDay = day;
        }
        if (e.moneyIn)
            return;
        const DayEntry me{ gi, std::abs(e.amount.toDouble()), fee };
        for (const DayEntry &o : dayEntries) {
            if (o.fee == me.fee)
                continue;
            const DayEntry &f = me.fee ? me : o;
            const DayEntry &bought = me.fee ? o : me;
            const int share = feeShareOf(f.amount, bought.amount, learnedFeeShare());
            if (share == 0)
                continue;
            ++feeShares[share];
            Group &g = groups[size_t(bought.group)];
            if (g.feesDrawn++ == 0)
                ++feeClasses[size_t(g.gstClass)];
        }
        if (dayEntries.size() < 64)
            dayEntries.push_back(me);
    }
    // The share the books' fees for buying abroad come to, once two agree.
    int learnedFeeShare() const
    {
        int best = 0, most = 1;
        for (auto it = feeShares.constBegin(); it != feeShares.constEnd(); ++it)
            if (it.value() > most) {
                most = it.value();
                best = it.key();
            }
        return best;
    }
    // What buying abroad says of GST: the suppliers that drew such fees, as
    // if a few more without GST had (suppliers abroad charge none), unless
    // most of them charge it.
    double abroadGst() const
    {
        const double y = feeClasses[1], n = feeClasses[0] + feeClasses[1];
        return kindGstEvidence(y, y * 2 <= n ? n + PriorSuppliers : n, gstBase(false));
    }

    void finishBulk()
    {
        // Each variant's texts, in the order they came.
        std::vector<int> firstText(variants.size(), -1), lastText(variants.size(), -1);
        std::vector<int> nextText(bulkTexts.size(), -1);
        for (size_t t = 0; t < bulkTexts.size(); ++t) {
            const BulkText &b = bulkTexts[t];
            if (b.entries == 0)
                continue;
            const size_t vi = size_t(b.variant);
            if (firstText[vi] < 0)
                firstText[vi] = int(t);
            else
                nextText[size_t(lastText[vi])] = int(t);
            lastText[vi] = int(t);
        }
        std::vector<int> slot(features.size(), -1); // a feature's place in counts
        std::vector<std::pair<int, int>> counts; // feature, entries
        for (size_t vi = 0; vi < variants.size(); ++vi) {
            Variant &v = variants[vi];
            Group &g = groups[size_t(v.group)];
            counts.clear();
            for (int t = firstText[vi]; t >= 0; t = nextText[size_t(t)]) {
                const BulkText &b = bulkTexts[size_t(t)];
                for (int id : b.parsed->ids) {
                    int &at = slot[size_t(id)];
                    if (at < 0) {
                        at = int(counts.size());
                        counts.push_back({ id, 0 });
                        if (!g.features.contains(id)) {
                            g.features.insert(id);
                            ++features[size_t(id)].groups;
                        }
                    }
                    counts[size_t(at)].second += b.entries;
                }
            }
            for (const auto &c : counts)
                slot[size_t(c.first)] = -1;
            std::sort(counts.begin(), counts.end());
            v.at.reserve(v.at.size() + counts.size());
            for (const auto &[id, n] : counts) {
                std::vector<Posting> &ps = features[size_t(id)].postings;
                v.at.push_back({ id, int(ps.size()) });
                ps.push_back({ int(vi), n });
            }
        }
        bulkTexts = {};
        updateAllNorms();
    }

    bool namedIn(const Group &g, const LineFeatures &lf) const
    {
        if (g.nameIds.empty())
            return false;
        double rarest = 0;
        for (int id : g.nameIds) {
            if (std::none_of(lf.wordInfo.begin(), lf.wordInfo.end(),
                             [&](const WordInfo &w) { return w.id == id; }))
                return false;
            rarest = std::max(rarest, idf(id));
        }
        // A name of common words ("BANK") says too little.
        return rarest >= std::log(1.0 + double(groups.size()) / 3.0);
    }

    // Nearest groups to a line's features, best first: each group as near
    // as the nearest way its text reads.
    std::vector<Match> match(const LineFeatures &lf, std::vector<float> &scratch) const
    {
        std::vector<Match> out;
        if (variants.empty() || lf.ids.empty())
            return out;
        if (scratch.size() < variants.size())
            scratch.assign(variants.size(), 0.0f);

        double lineSquares = lf.unknownSquares;
        // Rare features find the candidates; common ones (in many variants)
        // only add to the candidates' scores.
        const size_t common = std::max<size_t>(64, variants.size() / 16);
        std::vector<int> touched;
        std::vector<int> commonIds;
        auto accumulate = [&](int id, double q) {
            for (const Posting &p : features[size_t(id)].postings) {
                if (scratch[size_t(p.variant)] == 0.0f)
                    touched.push_back(p.variant);
                scratch[size_t(p.variant)] +=
                        float(q * q * p.count / double(variants[size_t(p.variant)].n));
            }
        };
        for (int id : lf.ids) {
            const Feature &f = features[size_t(id)];
            const double q = idf(id) * f.weight;
            lineSquares += q * q;
            if (f.postings.size() > common)
                commonIds.push_back(id);
            else
                accumulate(id, q);
        }
        if (touched.empty()) {
            // Only common words: let them find candidates after all.
            for (int id : commonIds)
                accumulate(id, idf(id) * features[size_t(id)].weight);
            commonIds.clear();
        }
        std::vector<Match> shortlist; // of variants, for now
        shortlist.reserve(touched.size());
        for (int vi : touched) {
            shortlist.push_back({ vi, scratch[size_t(vi)] });
            scratch[size_t(vi)] = 0.0f;
        }
        const size_t keep = std::min<size_t>(Shortlist, shortlist.size());
        std::partial_sort(
                shortlist.begin(), shortlist.begin() + keep, shortlist.end(),
                [](const Match &a, const Match &b) { return a.similarity > b.similarity; });
        shortlist.resize(keep);
        const double lineNorm = std::sqrt(lineSquares);
        for (Match &m : shortlist) {
            const Variant &v = variants[size_t(m.group)];
            double dot = m.similarity;
            for (int id : commonIds) {
                const int *pos = v.postingOf(id);
                if (!pos)
                    continue;
                const Feature &f = features[size_t(id)];
                const double q = idf(id) * f.weight;
                dot += q * q * f.postings[size_t(*pos)].count / double(v.n);
            }
            m.similarity = (lineNorm > 0 && v.norm > 0) ? dot / (lineNorm * v.norm) : 0.0;
            m.variant = m.group;
            m.group = v.group;
            // A word the owner uses in other suppliers' names ("SIGNS") that
            // this supplier's texts never had speaks against it: "ROYAL
            // SIGNS" is not "ROYAL MOTORS", however alike the rest reads.
            // The more so when that word's suppliers keep to one account
            // other than this supplier's ("PHARMACY", not "SMITH").
            const Group &g = groups[size_t(v.group)];
            double against = 0;
            for (const WordInfo &w : lf.wordInfo)
                if (w.nameWord && w.mainAccount != g.lastAccount && !g.features.contains(w.id)) {
                    const double q = idf(w.id) * features[size_t(w.id)].weight;
                    against += q * q * w.purity * w.suppliers / (w.suppliers + 1.0);
                }
            m.similarity -= ContradictionWeight * against / lineSquares;
            // The whole of a supplier's name, written by the owner, standing
            // in the line: that supplier, however much else the bank added
            // (a suburb never seen, a prefix).
            if (namedIn(g, lf))
                m.similarity = std::max(m.similarity, NamedSimilarity);
        }
        std::sort(shortlist.begin(), shortlist.end(),
                  [](const Match &a, const Match &b) { return a.similarity > b.similarity; });
        for (const Match &m : shortlist) {
            if (std::any_of(out.begin(), out.end(),
                            [&](const Match &o) { return o.group == m.group; }))
                continue;
            out.push_back(m);
            if (out.size() == size_t(MatchedGroups))
                break;
        }
        return out;
    }

    // How the accounts of one group fit the line: share of each (by account
    // id) and its GST habit there; the shares leave room for "none of them".
    struct GroupVote
    {
        std::vector<std::pair<int, double>> share; // account, probability
        std::vector<double> gstShare; // parallel: GST-inclusive share
    };

    // A group's entries summed up for lines of one direction: what a vote
    // needs, whatever the line's amount and day.
    struct AccountSummary
    {
        int account = 0;
        double weight = 0, sameDir = 0;
        double entries = 0, gst = 0; // GST habits hardly change: counted, not weighed
        double n = 0, sum = 0, sumSq = 0; // log amounts, same direction
        std::array<quint16, 32> days{}; // same direction, by day of the month
        bool fixedDay = false; // most of them within a day of one day of the month
    };
    struct Summary
    {
        std::vector<AccountSummary> accounts;
        double allSum = 0;
        int allN = 0;
    };

    // Entries within a day either way of the day given, the month wrapping round.
    static int window(const std::array<quint16, 32> &days, int day)
    {
        const int before = day == 1 ? 31 : day - 1;
        const int after = day == 31 ? 1 : day + 1;
        return days[size_t(before)] + days[size_t(day)] + days[size_t(after)];
    }

    Summary summarize(const Group &g, bool moneyIn) const
    {
        static const std::vector<double> rankWeight = [] {
            std::vector<double> w(RecentEntries);
            for (int k = 0; k < RecentEntries; ++k)
                w[size_t(k)] = std::exp(-k / RankScale);
            return w;
        }();
        Summary s;
        const int total = int(g.recs.size());
        const int from = std::max(0, total - RecentEntries);
        for (int i = total - 1; i >= from; --i) {
            const Rec &r = g.recs[size_t(i)];
            double w = rankWeight[size_t(total - 1 - i)];
            if (r.correction)
                w *= CorrectionWeight;
            w += LongMemory;
            auto it = std::find_if(s.accounts.begin(), s.accounts.end(),
                                   [&](const AccountSummary &a) { return a.account == r.account; });
            if (it == s.accounts.end()) {
                s.accounts.push_back({});
                it = s.accounts.end() - 1;
                it->account = r.account;
            }
            it->weight += w;
            const double counted = r.correction ? CorrectionWeight : 1.0;
            it->entries += counted;
            it->gst += r.gst ? counted : 0;
            s.allSum += r.logAmount;
            ++s.allN;
            if (r.moneyIn == moneyIn) {
                it->sameDir += w;
                it->n += 1;
                it->sum += r.logAmount;
                it->sumSq += double(r.logAmount) * r.logAmount;
                ++it->days[r.dayOfMonth & 31];
            }
        }
        for (AccountSummary &a : s.accounts) {
            int peak = 0;
            for (int d = 1; d <= 31; ++d)
                peak = std::max(peak, window(a.days, d));
            a.fixedDay = a.n >= 3 && peak >= 0.6 * a.n;
        }
        return s;
    }

    // What suggestAll works out once for many lines.
    struct Caches
    {
        QHash<qint64, Summary> summaries; // group * 2 + direction
        QHash<int, WordInfo> words;
        QHash<int, std::vector<std::pair<int, double>>> successors; // of deleted accounts
    };

    Summary summaryFor(int group, bool moneyIn, Caches *caches) const
    {
        if (!caches)
            return summarize(groups[size_t(group)], moneyIn);
        const qint64 key = qint64(group) * 2 + (moneyIn ? 1 : 0);
        auto it = caches->summaries.constFind(key);
        if (it == caches->summaries.constEnd())
            it = caches->summaries.insert(key, summarize(groups[size_t(group)], moneyIn));
        return *it;
    }

    GroupVote vote(const Summary &s, double lineLog, int lineDay) const
    {
        // Student's t with few degrees of freedom: an amount far from an
        // account's usual ones counts against it, but not without limit
        // (a supplier's amounts seen a few times say little of their range).
        auto density = [](double x, double mean, double spread) {
            const double z = (x - mean) / spread;
            return std::pow(1.0 + z * z / AmountFreedom, -(AmountFreedom + 1) / 2) / spread;
        };
        const double allMean = s.allN ? s.allSum / s.allN : lineLog;
        // One spread for all the group's accounts (how much amounts vary
        // round each account's own middle): an account with few entries is
        // then not beaten merely by having a less certain spread.
        double within = 0, counted = 0;
        for (const AccountSummary &a : s.accounts)
            if (a.n > 0) {
                within += std::max(0.0, a.sumSq - a.sum * a.sum / a.n);
                counted += a.n;
            }
        const double spread = std::max(
                MinSpread, std::sqrt((within + 2 * SpreadPrior * SpreadPrior) / (counted + 2)));
        const double broad = density(lineLog, allMean, BroadSpread);
        GroupVote v;
        double sum = UnknownPrior * broad * 0.5;
        for (const AccountSummary &a : s.accounts) {
            const double dir = (a.sameDir + 0.02) / (a.weight + 0.04);
            double amount = broad;
            double day = 1.0;
            if (a.n > 0) {
                amount = density(lineLog, a.sum / a.n, spread);
                // The day of the month counts only for an account kept to
                // one day (wages on the 15th); other days say nothing.
                if (lineDay > 0 && a.fixedDay)
                    day = (window(a.days, lineDay) + 0.3) / (a.n + 0.3 * 31.0 / 3.0) * (31.0 / 3.0);
            }
            const double share = a.weight * dir * amount * day;
            v.share.push_back({ a.account, share });
            // A group's GST habit for an account, steadied a little by the
            // account's habit across the books.
            const double rate = accountGstRate(a.account);
            v.gstShare.push_back((a.gst + 0.3 * (rate >= 0 ? rate : 1.0)) / (a.entries + 0.3));
            sum += share;
        }
        for (auto &x : v.share)
            x.second /= sum;
        return v;
    }

    // Where the suppliers of an account no longer there went after their
    // last entry on it (the owner merged it into another): each supplier
    // counted once, spread over its later accounts. Empty when none moved.
    std::vector<std::pair<int, double>> successors(int account) const
    {
        std::vector<std::pair<int, double>> out;
        for (int gi : accountGroups[size_t(account)]) {
            const std::vector<Rec> &recs = groups[size_t(gi)].recs;
            size_t last = recs.size();
            for (size_t i = recs.size(); i-- > 0;)
                if (recs[i].account == account) {
                    last = i;
                    break;
                }
            const double later = double(recs.size() - last - 1);
            for (size_t i = last + 1; i < recs.size(); ++i) {
                const int a = recs[i].account;
                if (!accountLive[size_t(a)])
                    continue;
                auto it = std::find_if(out.begin(), out.end(),
                                       [&](const auto &x) { return x.first == a; });
                if (it == out.end())
                    out.push_back({ a, 1.0 / later });
                else
                    it->second += 1.0 / later;
            }
        }
        double sum = 0;
        for (const auto &x : out)
            sum += x.second;
        for (auto &x : out)
            x.second /= sum;
        return out;
    }

    double accountGstRate(int account) const
    {
        const AccountStat &a = accountStats[size_t(account)];
        return a.total > 0 ? a.gst / a.total : -1;
    }

    bool isBankWord(const QString &w) const
    {
        if (bankWords().contains(w))
            return true;
        const int id = wordIds.value(w, -1);
        if (id < 0)
            return false;
        const Feature &f = features[size_t(id)];
        return f.groups >= 3 && f.nameGroups * 10 <= f.groups;
    }

    // The accounts suppliers with the line's words went to, each supplier
    // counted once and each word by how consistently its suppliers went to
    // one account: how a supplier never seen is guessed ("CAFE", "PHARMACY").
    // Only suppliers of the line's direction count: "MARTIN DESIGN" paying
    // in says nothing of "MARTIN PHARMACY" paid. The shares leave room for
    // "none of them".
    std::vector<double> wordVote(const LineFeatures &lf, bool moneyIn) const
    {
        std::vector<double> vote(accountCodes.size(), 0.0);
        double sum = 0;
        for (const WordInfo &w : lf.wordInfo) {
            if (!w.nameWord)
                continue;
            const auto &accounts = w.accounts[moneyIn ? 1 : 0];
            int n = 0, most = 0;
            for (const auto &a : accounts) {
                n += a.second;
                most = std::max(most, a.second);
            }
            if (n <= 0)
                continue;
            const double purity = double(most) / n;
            for (const auto &[account, count] : accounts) {
                const double v = purity * count / (w.suppliers + 1.0);
                vote[size_t(account)] += v;
                sum += v;
            }
        }
        for (double &v : vote)
            v /= sum + WordDoubt;
        return vote;
    }

    QString cleanPayee(const QString &bankText) const
    {
        // A cheque's number is what tells one cheque from another: it stays,
        // after the word as the bank wrote it ("CHEQUE 1234", "CHQ 000123").
        const QRegularExpressionMatch cheque = chequeNumber(bankText);
        const QString chequeWord =
                cheque.hasMatch() ? cheque.captured(1).trimmed().toUpper() : QString();
        QStringList kept;
        bool afterCheque = false;
        for (const Word &w : splitWords(bankText)) {
            if (!chequeWord.isEmpty() && w.text == chequeWord) {
                kept << chequeWord + QLatin1Char(' ') + cheque.captured(2);
                afterCheque = true;
                continue;
            }
            if (std::exchange(afterCheque, false) && w.text == QLatin1String("NO"))
                continue;
            if (!w.hadDigits && !isBankWord(w.text))
                kept << w.text;
        }
        return kept.isEmpty() ? upperKey(bankText) : kept.join(QLatin1Char(' '));
    }

    Suggestion suggest(const BankLine &line, const LineFeatures &lf,
                       const std::vector<Match> &matches, Caches *caches,
                       bool boughtAbroad = false) const;

    // Lines of a statement that drew a fee for buying abroad on the same
    // day: the purchase whose share the fee is nearest; none when two fit.
    std::vector<char> boughtAbroad(const std::vector<BankLine> &lines) const
    {
        std::vector<char> out(lines.size(), 0);
        const int learned = learnedFeeShare();
        std::vector<size_t> order(lines.size());
        for (size_t i = 0; i < order.size(); ++i)
            order[i] = i;
        std::stable_sort(order.begin(), order.end(),
                         [&](size_t a, size_t b) { return lines[a].date < lines[b].date; });
        std::vector<char> fee(lines.size(), 0);
        for (size_t i = 0; i < lines.size(); ++i)
            fee[i] = lines[i].amount < Money()
                    && isFeeLine(lines[i],
                                 termsOf(lines[i].payee + QLatin1Char(' ') + lines[i].memo).words);
        for (size_t from = 0; from < order.size();) {
            size_t to = from;
            while (to < order.size() && lines[order[to]].date == lines[order[from]].date)
                ++to;
            for (size_t a = from; a < to; ++a) {
                const size_t f = order[a];
                if (!fee[f])
                    continue;
                const double feeAmount = -lines[f].amount.toDouble();
                int best = -1;
                double nearest = 1;
                bool tie = false;
                for (size_t b = from; b < to; ++b) {
                    const size_t p = order[b];
                    if (fee[p] || lines[p].amount >= Money())
                        continue;
                    const double bought = -lines[p].amount.toDouble();
                    const int share = feeShareOf(feeAmount, bought, learned);
                    if (share == 0)
                        continue;
                    const double off = std::abs(feeAmount - bought * share / 1000.0);
                    if (best < 0 || off < nearest - 1e-9) {
                        best = int(p);
                        nearest = off;
                        tie = false;
                    } else if (off < nearest + 1e-9)
                        tie = true;
                }
                if (best >= 0 && !tie)
                    out[size_t(best)] = 1;
            }
            from = to;
        }
        return out;
    }

    // State
    std::vector<Group> groups;
    QHash<QString, int> groupIds;
    std::vector<Variant> variants;
    QHash<QString, int> variantIds;
    std::vector<Feature> features;
    QHash<QString, int> wordIds;
    NameWords nameWords; // words of payee names, for cut and misspelt words
    QHash<quint32, int> trigramIds;
    std::vector<QString> accountCodes;
    std::vector<char> accountLive;
    std::vector<AccountStat> accountStats;
    std::vector<std::vector<int>> accountGroups; // suppliers that used each account
    QHash<QString, int> accountIds;
    QHash<QString, int> rawAccountIds; // as given to accountId
    QSet<QString> liveCodes;
    int normsAtGroups = 0;
    int entries = 0;
    std::array<int, 4> classCounts{}; // suppliers by Group::gstClass
    struct DayEntry
    {
        int group;
        double amount;
        bool fee;
    };
    qint64 feeDay = -1;
    std::vector<DayEntry> dayEntries; // money out on feeDay
    QHash<int, int> feeShares; // fee for buying abroad, tenths of a percent -> pairs
    std::array<int, 4> feeClasses{}; // suppliers that drew such fees, by Group::gstClass

    SuggestRules rules;
    QString defaultAccount;
    double threshold = LineSuggester::DefaultThreshold;
};

Suggestion LineSuggester::Model::suggest(const BankLine &line, const LineFeatures &lf,
                                         const std::vector<Match> &matches, Caches *caches,
                                         bool boughtAbroad) const
{
    Suggestion s;
    s.description =
            line.memo.simplified().isEmpty() ? line.payee.simplified() : line.memo.simplified();
    const bool moneyIn = line.amount > Money();
    const double lineLog = logAmount(line.amount);
    const int lineDay = line.date.isValid() ? line.date.day() : 0;

    // Accounts weighed over the nearest groups and "like nothing in the books".
    std::vector<double> score(accountCodes.size(), 0.0);
    const double noMatch = std::exp(MatchSharpness * NoMatchSimilarity);
    double total = noMatch;
    // GST: each nearby supplier's habit with the accounts that fit the line,
    // turned by the line's words it never had, weighed by how near it is.
    double gstYes = 0, gstAll = 0;
    const double chanceAgree = chanceAgreement();
    // A line that drew a fee for buying abroad, from a supplier not known
    // to buy abroad from.
    const double abroad = boughtAbroad ? abroadGst() : 0.0;
    for (const Match &m : matches) {
        const double w = std::exp(MatchSharpness * m.similarity);
        total += w;
        double groupYes = 0, groupAll = 0;
        const GroupVote v = vote(summaryFor(m.group, moneyIn, caches), lineLog, lineDay);
        const Variant *near = m.variant >= 0 ? &variants[size_t(m.variant)] : nullptr;
        const double novel = textGst(lf, moneyIn, m.group, chanceAgree)
                + (groups[size_t(m.group)].feesDrawn ? 0.0 : abroad);
        for (size_t i = 0; i < v.share.size(); ++i) {
            const int a = v.share[i].first;
            const double p = w * v.share[i].second;
            double gst = v.gstShare[i];
            if (near)
                for (const Variant::Gst &g : near->gst)
                    if (g.account == a)
                        gst = (g.yes + 3.0 * gst) / (g.all + 3.0);
            gst = logistic(limitedLogit(gst) + novel);
            score[size_t(a)] += p;
            groupYes += p * gst;
            groupAll += p;
        }
        if (groupAll > 0) {
            gstYes += w * groupYes / groupAll;
            gstAll += w;
        }
    }
    // "Like nothing in the books" leans on the suppliers that share the
    // line's words, then on the accounts of the line's direction.
    const double direction = [&] {
        double sum = 0;
        for (const AccountStat &a : accountStats)
            sum += a.byDirection[moneyIn ? 1 : 0];
        return sum;
    }();
    std::vector<double> fallback = wordVote(lf, moneyIn);
    if (direction > 0) {
        double words = 0;
        for (double v : fallback)
            words += v;
        for (size_t a = 0; a < accountStats.size(); ++a)
            fallback[a] += (1.0 - words) * accountStats[a].byDirection[moneyIn ? 1 : 0] / direction;
    }
    for (size_t a = 0; a < fallback.size(); ++a)
        score[a] += noMatch * DirectionHabitShare * fallback[a];
    // An account deleted since: its share goes where its suppliers went.
    for (size_t a = 0; a < score.size(); ++a) {
        if (accountLive[a] || score[a] <= 0)
            continue;
        std::vector<std::pair<int, double>> next;
        if (caches) {
            auto it = caches->successors.constFind(int(a));
            if (it == caches->successors.constEnd())
                it = caches->successors.insert(int(a), successors(int(a)));
            next = *it;
        } else
            next = successors(int(a));
        for (const auto &[to, share] : next) {
            score[size_t(to)] += share * score[a];
            fallback[size_t(to)] += share * fallback[a];
        }
        if (!next.empty())
            score[a] = fallback[a] = 0;
    }

    int best = -1;
    for (size_t a = 0; a < score.size(); ++a)
        if (accountLive[a] && score[a] > 0 && (best < 0 || score[a] > score[size_t(best)]))
            best = int(a);

    const bool freeType = gstFreeType(line);
    const bool freeWords = gstFreeWords(lf.words);
    if (best < 0) {
        s.source = Suggestion::Source::Default;
        // A default account deleted since it was chosen is no account at all.
        s.accountCode =
                liveCodes.contains(upperKey(defaultAccount)) ? upperKey(defaultAccount) : QString();
        const int id = accountIds.value(s.accountCode, -1);
        const double rate = id >= 0 ? accountGstRate(id) : -1;
        s.includesGst = freeType ? false : rate >= 0 ? rate >= 0.5 : !freeWords;
        s.payee = cleanPayee(line.payee.simplified().isEmpty() ? line.memo : line.payee);
        s.confidence = 0;
        s.needsCheck = true;
        return s;
    }

    s.source = Suggestion::Source::Learned;
    s.accountCode = accountCodes[size_t(best)];
    // "Like nothing in the books": the habit of each account the line's
    // words and direction point to, turned by all the line's words; none for
    // the kinds of line that carry none.
    const double text = textGst(lf, moneyIn, -1, chanceAgree) + abroad;
    double habit = 0, habitAll = 0;
    for (size_t a = 0; a < fallback.size(); ++a) {
        if (fallback[a] <= 0)
            continue;
        const double rate = accountGstRate(int(a));
        habit += fallback[a] * (rate >= 0 ? rate : (freeWords ? 0.0 : 1.0));
        habitAll += fallback[a];
    }
    habit = habitAll > 0 ? habit / habitAll : gstBase(moneyIn);
    gstYes += noMatch * (freeType ? 0.0 : logistic(limitedLogit(habit) + text));
    gstAll += noMatch;
    const double gst = gstAll > 0 ? gstYes / gstAll : 1.0;
    s.includesGst = gst >= 0.5;
    const double gstSure = std::max(gst, 1.0 - gst);
    s.confidence = std::clamp(score[size_t(best)] / total * gstSure, 0.0, 1.0);
    s.needsCheck = s.confidence < threshold;
    // The nearest supplier names the payee when the line is more likely its
    // than anything else's.
    // Books written before payees were cleaned hold the bank's text as the
    // payee: cleaned, it is still that supplier's.
    if (!matches.empty()
        && std::exp(MatchSharpness * matches.front().similarity) >= total * SameSupplierShare) {
        const QString &name = groups[size_t(matches.front().group)].name;
        // An earlier cheque's text names that cheque, not this one.
        const QString own = line.payee.simplified().isEmpty() ? line.memo : line.payee;
        s.payee = !looksLikeBankText(name)     ? name
                : chequeNumber(own).hasMatch() ? cleanPayee(own)
                                               : cleanPayee(name);
    } else
        s.payee = cleanPayee(line.payee.simplified().isEmpty() ? line.memo : line.payee);
    return s;
}

// --- LineSuggester --------------------------------------------------------------------

LineSuggester::LineSuggester() : d(std::make_unique<Model>()) { }

LineSuggester::~LineSuggester() = default;

void LineSuggester::build(const std::vector<LearnedEntry> &entries, const QSet<QString> &accounts)
{
    auto fresh = std::make_unique<Model>();
    fresh->rules = std::move(d->rules);
    fresh->defaultAccount = d->defaultAccount;
    fresh->threshold = d->threshold;
    d = std::move(fresh);
    d->setAccounts(accounts);
    d->rules.setAccounts(accounts);

    std::vector<const LearnedEntry *> order;
    order.reserve(entries.size());
    for (const LearnedEntry &e : entries)
        order.push_back(&e);
    std::stable_sort(order.begin(), order.end(), [](const LearnedEntry *a, const LearnedEntry *b) {
        return a->date != b->date ? a->date < b->date : a->pid < b->pid;
    });
    // Entries with no account teach nothing.
    order.erase(std::remove_if(order.begin(), order.end(),
                               [](const LearnedEntry *e) { return isBlank(e->accountCode); }),
                order.end());
    const size_t n = order.size();

    // Texts are parsed once for each way they read apart from numbers, on
    // every core; their words get ids in date order, as learning one entry
    // at a time would give them.
    std::vector<QString> keys(n);
    inParallel(n, [&](size_t from, size_t to) {
        for (size_t i = from; i < to; ++i)
            keys[i] = Model::parseKey(*order[i]);
    });
    std::vector<int> textOf(n);
    std::vector<size_t> firstWith;
    {
        QHash<QString, int> seen;
        seen.reserve(qsizetype(n));
        for (size_t i = 0; i < n; ++i) {
            auto it = seen.constFind(keys[i]);
            if (it == seen.constEnd()) {
                it = seen.insert(keys[i], int(firstWith.size()));
                firstWith.push_back(i);
            }
            textOf[i] = *it;
        }
    }
    keys = {};
    // A slice at a time, so the parsed texts waiting for their ids stay few.
    std::vector<Model::Parsed> parsed;
    parsed.reserve(firstWith.size());
    std::vector<Model::Text> texts;
    const Model &model = *d;
    constexpr size_t Slice = 16384;
    for (size_t first = 0; first < firstWith.size(); first += Slice) {
        texts.resize(std::min(Slice, firstWith.size() - first));
        inParallel(texts.size(), [&](size_t from, size_t to) {
            for (size_t t = from; t < to; ++t)
                texts[t] = model.textOf(*order[firstWith[first + t]]);
        });
        for (const Model::Text &t : texts)
            parsed.push_back(d->intern(t));
    }
    texts = {};
    d->bulkTexts.resize(parsed.size());
    for (size_t t = 0; t < parsed.size(); ++t)
        d->bulkTexts[t].parsed = &parsed[t];
    for (size_t i = 0; i < n; ++i)
        d->learn(*order[i], false, textOf[i]);
    d->finishBulk();
}

void LineSuggester::learn(const LearnedEntry &entry, bool correction)
{
    d->learn(entry, correction);
}

void LineSuggester::setAccounts(const QSet<QString> &accounts)
{
    d->setAccounts(accounts);
    d->rules.setAccounts(accounts);
}

std::unique_ptr<LineSuggester> LineSuggester::copy() const
{
    auto c = std::make_unique<LineSuggester>();
    c->d = std::make_unique<Model>(*d);
    return c;
}

int LineSuggester::entryCount() const
{
    return d->entries;
}

QStringList LineSuggester::setRules(const std::vector<SuggestRule> &rules)
{
    return d->rules.setRules(rules, d->liveCodes);
}

const SuggestRules &LineSuggester::rules() const
{
    return d->rules;
}

void LineSuggester::setDefaultAccount(const QString &code)
{
    d->defaultAccount = code;
}

QString LineSuggester::defaultAccount() const
{
    return d->defaultAccount;
}

void LineSuggester::setThreshold(double threshold)
{
    d->threshold = threshold;
}

double LineSuggester::threshold() const
{
    return d->threshold;
}

namespace {

void applyRule(Suggestion &s, const SuggestRule &r, int index)
{
    s.source = Suggestion::Source::Rule;
    s.rule = index;
    s.accountCode = r.accountCode;
    s.includesGst = r.includesGst;
    if (!r.payee.trimmed().isEmpty())
        s.payee = upperKey(r.payee);
    s.confidence = 1.0;
    s.needsCheck = false;
}

} // namespace

Suggestion LineSuggester::suggest(const BankLine &line) const
{
    const Model::LineFeatures lf = d->lineFeatures(d->rawOf(line));
    std::vector<float> scratch;
    Suggestion s = d->suggest(line, lf, d->match(lf, scratch), nullptr);
    int index = -1;
    if (const SuggestRule *r =
                d->rules.find(SuggestRules::matchText(line.payee, line.memo, line.reference),
                              line.amount, &index))
        applyRule(s, *r, index);
    return s;
}

std::vector<Suggestion> LineSuggester::suggestAll(const std::vector<BankLine> &lines) const
{
    std::vector<Suggestion> out(lines.size());
    const std::vector<char> abroad = d->boughtAbroad(lines);
    // Each core takes a share of the lines with caches of its own: lines
    // that differ only in numbers (store, receipt, card, date) share their
    // words, and so their nearest groups.
    inParallel(lines.size(), [&](size_t from, size_t to) {
        struct Cached
        {
            Model::LineFeatures lf;
            std::vector<Model::Match> matches;
        };
        QHash<QString, Cached> cache;
        Model::Caches caches;
        QHash<QString, QString> readAs;
        std::vector<float> scratch;
        for (size_t i = from; i < to; ++i) {
            const BankLine &line = lines[i];
            const Model::Raw raw = d->rawOf(line, &readAs);
            const QString key = raw.words.join(QLatin1Char(' ')) + QLatin1Char('|')
                    + raw.digitWords.join(QLatin1Char(' '));
            auto it = cache.find(key);
            if (it == cache.end()) {
                Cached c;
                c.lf = d->lineFeatures(raw, &caches);
                c.matches = d->match(c.lf, scratch);
                it = cache.insert(key, std::move(c));
            }
            out[i] = d->suggest(line, it->lf, it->matches, &caches, abroad[i]);
        }
    });
    for (size_t i = 0; i < lines.size(); ++i) {
        const BankLine &line = lines[i];
        int index = -1;
        if (const SuggestRule *r =
                    d->rules.find(SuggestRules::matchText(line.payee, line.memo, line.reference),
                                  line.amount, &index))
            applyRule(out[i], *r, index);
    }
    return out;
}

SuggestRule LineSuggester::ruleFromCorrection(const BankLine &line, const QString &accountCode,
                                              bool includesGst, const QString &payee) const
{
    SuggestRule r;
    r.match = SuggestRule::Match::Contains;
    r.accountCode = upperKey(accountCode);
    r.includesGst = includesGst;
    r.payee = upperKey(payee);
    r.direction = line.amount > Money() ? SuggestRule::Direction::MoneyIn
                                        : SuggestRule::Direction::MoneyOut;
    const QString text = SuggestRules::matchText(line.payee, line.memo, line.reference);
    // The owner's name for the supplier when the bank writes it; else the
    // first words of the bank's text that are neither numbers nor the bank's.
    if (!r.payee.isEmpty() && text.contains(r.payee)) {
        r.pattern = r.payee;
        return r;
    }
    const QStringList words =
            d->cleanPayee(line.payee.simplified().isEmpty() ? line.memo : line.payee)
                    .split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (words.isEmpty()) {
        r.pattern = text;
        return r;
    }
    r.pattern = words.first();
    if (words.size() > 1 && text.contains(words[0] + QLatin1Char(' ') + words[1]))
        r.pattern = words[0] + QLatin1Char(' ') + words[1];
    return r;
}

QString LineSuggester::cleanPayee(const QString &bankText) const
{
    return d->cleanPayee(bankText);
}
