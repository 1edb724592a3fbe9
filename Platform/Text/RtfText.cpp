/*
 * Turns RTF bytes into an editable list of paragraphs and formatted runs, and writes such a list
 * back as RTF. A tokenizer splits the input; the reader walks the tokens with a stack of
 * formatting states, one per open group, and sorts each control into header, paragraph or
 * character formatting, while groups it does not interpret travel along as raw bytes. Bytes of the
 * code page collect in a buffer that has to be decoded before the font, the format or the group
 * changes. The first construct that cannot be kept is recorded and makes the result read-only,
 * though reading goes on where it can. The writer puts the kept header back and spells text in
 * ASCII.
 */
#include "Platform/Text/RtfText.h"

#include "Platform/Text/Encoding.h"

#include <QHash>
#include <QSet>
#include <limits>
#include <map>

namespace {

// ---- the words the reader knows -----------------------------------------------------------------

QSet<QByteArray> WordSet(const char* words) {
    QSet<QByteArray> set;
    // Splitting at single blanks gives an empty piece for the blank that ends each list, hence the
    // check.
    for (const QByteArray& w : QByteArray(words).split(' '))
        if (!w.isEmpty())
            set.insert(w);
    return set;
}

// Document and section controls: before the text they stay in the header as written.
const QSet<QByteArray>& DocumentWords() {
    // Looked up just until the body starts. Met later, these words fall through to the character
    // controls and travel with the runs instead.
    static const QSet<QByteArray> words =
        WordSet("rtf ansi mac pc pca ansicpg deff adeff deflang deflangfe adeflang stshfdbch stshfloch "
                "stshfhich stshfbi uc viewkind viewscale viewzk nouicompat paperw paperh margl margr "
                "margt margb gutter deftab widowctrl ftnbj aenddoc trackmoves trackformatting "
                "donotembedsysfont relyonvml donotembedlingdata grfdocevents validatexml "
                "showplaceholdtext ignoremixedcontent saveinvalidxml showxmlerrors horzdoc vertdoc "
                "dghspace dgvspace dghorigin dgvorigin dghshow dgvshow jexpand pgbrdrhead pgbrdrfoot "
                "splytwnine ftnlytwnine htmautsp nolnhtadjtbl useltbaln alntblind lytcalctblwd "
                "lyttblrtgr lnbrkrule nobrkwrptbl snaptogridincell allowfieldendsel wrppunct "
                "asianbrkrule newtblstyruls nogrowautofit usenormstyforlist noindnmbrts felnbrelev "
                "nocxsptable indrlsweleven noafcnsttbl afelev utinl hwelev spltpgpar notcvasp "
                "notbrkcnstfrctbl notvatxbx krnprsnet cachedcolbal formshade fet fromtext fromhtml sectd "
                "linex endnhere sectlinegrid sectdefaultcl sftnbj pgwsxn pghsxn marglsxn margrsxn "
                "margtsxn margbsxn guttersxn headery footery colsx cols ltrsect rtlsect sbknone "
                "landscape psz facingp margmirror titlepg rsidroot themelang themelangfe themelangcs "
                "viewbksp hyphhotz hyphauto defshp noxlattoyen expshrtn noultrlspc dntblnsbdb "
                "nospaceforul formprot allprot annotprot readprot revprot wraptrsp prcolbl noextrasprl "
                "cvmme sprstsp sprsspbf otblrul transmf swpbdr brkfrm deftabstop fcs ltrdoc rtldoc "
                "doctype lytprtmet nofeaturethrottle bdrrlswsix oldlinewrap ftnrstcont aftnrstcont "
                "ftnnar aftnnrlc aftnnar pgnstart linestart pgndec ");
    return words;
}

// Paragraph controls: they travel with their paragraph.
const QSet<QByteArray>& ParagraphWords() {
    // Stored in the state's Para list and written after \pard. A word missing here would be taken
    // for a character control and repeated with each run.
    static const QSet<QByteArray> words =
        WordSet("ql qc qr qj qd qk qt li ri fi lin rin sb sa sl slmult sbauto saauto lisa lisb keep "
                "keepn widctlpar nowidctlpar s outlinelevel nooverflow aspalpha aspnum faauto fahang "
                "facenter faroman favar fafixed adjustright adjustleft itap pagebb hyphpar ltrpar rtlpar "
                "contextualspace nocwrap nowwrap noline jclisttab ilvl ls tx tb tqr tqc tqdec tldot "
                "tlhyph tlul tlth tleq tlmdot brdrt brdrb brdrl brdrr brdrbtw brdrbar box brdrs brdrth "
                "brdrsh brdrdb brdrdot brdrdash brdrw brdrcf brsp shading cbpat cfpat nosnaplinegrid "
                "snaplinegrid sbys wrapdefault ");
    return words;
}

// Paragraph controls that may stand several times in one paragraph (tab stops, borders).
bool Accumulates(const QByteArray& word) {
    // Order carries meaning for these: \tqr\tx720\tx1440 is an alignment for the first stop and
    // then a second stop, so all three are kept in sequence. For other words the later value
    // replaces the earlier one, so \li200\li400 leaves \li400.
    return word.startsWith("tx") || word.startsWith("tb") || word.startsWith("tq") || word.startsWith("tl") ||
           word.startsWith("brdr") || word == "brsp" || word == "box";
}

// Groups that are not text of the document: kept as they are.
const QSet<QByteArray>& KeptDestinations() {
    // A group is looked up by its first control word. Before the body it simply stays in the
    // header bytes; afterwards it becomes a raw run at its place between the text runs.
    static const QSet<QByteArray> words =
        WordSet("fonttbl stylesheet info pict object header headerl headerr headerf footer footerl "
                "footerr footerf footnote annotation listtable listoverridetable rsidtbl pntext pn "
                "listtext shp shpinst shppict nonshppict filetbl revtbl xmlnstbl latentstyles datastore "
                "colorschememapping themedata mmathPr pgdsctbl private userprops docvar generator "
                "bkmkstart bkmkend txe xe tc do atnid atnauthor atntime atnref atrfstart atrfend fchars "
                "lchars author operator title subject keywords comment doccomm company buptim creatim "
                "revtim printim nextfile template pgptbl wgrffmtfilter ftnsep ftnsepc ftncn aftnsep "
                "aftnsepc aftncn objdata result ");
    return words;
}

// Controls a rewrite cannot keep: the value is shown read-only.
const QSet<QByteArray>& UnkeepableWords() {
    // Meeting one of these does not stop the reader: the surrounding text is still collected for
    // display.
    static const QSet<QByteArray> words =
        WordSet("field trowd row cell nestcell nestrow intbl sect nesttableprops bin lastrow irow "
                "irowband ");
    return words;
}

// Returns a null QChar for a word that is not a special character; no entry maps to U+0000, so the
// two cases cannot be confused.
QChar SpecialChar(const QByteArray& word) {
    static const QHash<QByteArray, char16_t> chars = {
        {"tab", u'\t'},         {"line", u'\u2028'},    {"emdash", u'\u2014'},    {"endash", u'\u2013'},
        {"emspace", u'\u2003'}, {"enspace", u'\u2002'}, {"qmspace", u'\u2005'},   {"bullet", u'\u2022'},
        {"lquote", u'\u2018'},  {"rquote", u'\u2019'},  {"ldblquote", u'\u201C'}, {"rdblquote", u'\u201D'},
        {"zwj", u'\u200D'},     {"zwnj", u'\u200C'},    {"ltrmark", u'\u200E'},   {"rtlmark", u'\u200F'},
    };
    const auto it = chars.constFind(word);
    return it == chars.constEnd() ? QChar() : QChar(*it);
}

// Windows code page of a font character set.
int CharsetCodePage(int charset, int documentCodePage) {
    // Character sets without a row, such as 1, follow the document's own code page.
    switch (charset) {
    case 0:
    case 2:
        return 1252;
    case 77:
        return 10000;
    case 128:
        return 932;
    case 129:
        return 949;
    case 134:
        return 936;
    case 136:
        return 950;
    case 161:
        return 1253;
    case 162:
        return 1254;
    case 163:
        return 1258;
    case 177:
        return 1255;
    case 178:
        return 1256;
    case 186:
        return 1257;
    case 204:
        return 1251;
    case 222:
        return 874;
    case 238:
        return 1250;
    default:
        return documentCodePage;
    }
}

// The ANSI and OEM code pages RTF names. Text outside \'hh is ASCII in every one of them, which is
// what the writer relies on; any other code page number is read as 1252.
bool AsciiCompatible(int codePage) {
    // Asked for \ansicpgN. A refused number leaves the code page as it stood, which is 1252 unless
    // \mac, \pc or \pca came earlier.
    switch (codePage) {
    case 437:
    case 850:
    case 852:
    case 866:
    case 874:
    case 932:
    case 936:
    case 949:
    case 950:
    case 1250:
    case 1251:
    case 1252:
    case 1253:
    case 1254:
    case 1255:
    case 1256:
    case 1257:
    case 1258:
    case 10000:
    case 20127:
    case 28591:
    case 65001:
        return true;
    default:
        return false;
    }
}

const QString Damaged = QStringLiteral("RTF の書式が壊れているため、読み取り専用で表示します。");
const QString TooMany = QStringLiteral("RTF の書式の指定が多すぎるため、読み取り専用で表示します。");
const QString TooDeep = QStringLiteral("RTF の入れ子が深すぎるため、読み取り専用で表示します。");

// ---- tokens -------------------------------------------------------------------------------------

enum class TTokKind { End, Open, Close, Word, Symbol, Hex, Byte };

// Begin and End are a half-open byte range that includes the delimiting blank. For "\b1 x" at
// offset 0, Begin is 0, WrittenEnd 3 and End 4, so copying up to WrittenEnd gives controls that
// can be joined without stray blanks.
struct TToken {
    TTokKind Kind = TTokKind::End;
    QByteArray Word;
    bool HasParam = false;
    int Param = 0;
    char Char = 0; // the symbol or the byte
    qsizetype Begin = 0, End = 0;
    // The control as written, without its delimiting blank.
    qsizetype WrittenEnd = 0;
};

// Gives -1 for anything but a hex digit, which Next takes as damage.
int HexValue(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

bool IsLetter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// Keeps a reference to the input, so the byte array has to outlive the tokenizer. Each token other
// than End moves the position forward, which is what lets the loops over Next finish.
class TTokenizer {
public:
    explicit TTokenizer(const QByteArray& in, qsizetype pos = 0) : In(in), Pos(pos) {}

    // False on damaged input (the token is not usable).
    bool Next(TToken& t) {
        t = TToken();
        t.Begin = Pos;
        if (Pos >= In.size()) {
            t.Kind = TTokKind::End;
            t.End = t.WrittenEnd = Pos;
            return true;
        }
        const char c = In[Pos];
        if (c == '{' || c == '}') {
            t.Kind = c == '{' ? TTokKind::Open : TTokKind::Close;
            t.End = t.WrittenEnd = ++Pos;
            return true;
        }
        if (c != '\\') {
            t.Kind = TTokKind::Byte;
            t.Char = c;
            t.End = t.WrittenEnd = ++Pos;
            return true;
        }
        // A lone backslash at the very end has nothing to introduce.
        if (Pos + 1 >= In.size())
            return false;
        const char d = In[Pos + 1];
        if (IsLetter(d)) {
            qsizetype p = Pos + 1;
            // The scan stops after 33 letters, one more than allowed, so an endless word is
            // refused without being read to its end: 32 letters pass, 33 fail.
            while (p < In.size() && IsLetter(In[p]) && p - Pos <= 33)
                ++p;
            if (p - Pos - 1 > 32)
                return false;
            t.Kind = TTokKind::Word;
            t.Word = In.mid(Pos + 1, p - Pos - 1);
            const qsizetype signAt = p;
            // A minus belongs to the parameter just when a digit follows. In "\b-x" the word is b
            // without a parameter and "-x" is text.
            if (p < In.size() && In[p] == '-' && p + 1 < In.size() && In[p + 1] >= '0' && In[p + 1] <= '9')
                ++p;
            const qsizetype digitsAt = p;
            qint64 value = 0;
            while (p < In.size() && In[p] >= '0' && In[p] <= '9') {
                // Ten digits at most keep the sum far inside qint64; the check against the int
                // range below then refuses values such as 9999999999.
                if (p - digitsAt >= 10)
                    return false;
                value = value * 10 + (In[p] - '0');
                ++p;
            }
            if (p > digitsAt) {
                // The two positions differ exactly when a minus was stepped over.
                if (signAt < digitsAt)
                    value = -value;
                if (value < std::numeric_limits<int>::min() || value > std::numeric_limits<int>::max())
                    return false;
                t.HasParam = true;
                t.Param = int(value);
            }
            t.WrittenEnd = p;
            // One blank ends the control and is swallowed; a second one would be text.
            if (p < In.size() && In[p] == ' ')
                ++p;
            Pos = t.End = p;
            return true;
        }
        if (d == '\'') {
            // The form takes four bytes, so the last hex digit at Pos + 3 must still lie inside
            // the input.
            if (Pos + 3 >= In.size())
                return false;
            const int hi = HexValue(In[Pos + 2]), lo = HexValue(In[Pos + 3]);
            if (hi < 0 || lo < 0)
                return false;
            t.Kind = TTokKind::Hex;
            t.Char = char(hi * 16 + lo);
            Pos = t.End = t.WrittenEnd = Pos + 4;
            return true;
        }
        // Any other character after the backslash makes a symbol, line breaks included; Symbol
        // decides what it means.
        t.Kind = TTokKind::Symbol;
        t.Char = d;
        Pos = t.End = t.WrittenEnd = Pos + 2;
        return true;
    }

    // Past the payload of \bin N; false when the input is shorter.
    bool SkipBinary(int count) {
        // Valid right after Next has returned the \bin token, when the position stands on the
        // first payload byte. Comparing with the bytes left avoids an addition that could
        // overflow.
        if (count < 0 || count > In.size() - Pos)
            return false;
        Pos += count;
        return true;
    }

    qsizetype Position() const { return Pos; }
    // No range check is needed here: Next reports End for a position at or past the end of the
    // input.
    void Seek(qsizetype pos) { Pos = pos; }

private:
    const QByteArray& In;
    qsizetype Pos;
};

// The end (past its closing brace) of the group opening at open; -1 when damaged or too deep.
qsizetype GroupEnd(const QByteArray& in, qsizetype open, int outerDepth, QString& problem) {
    // Starts on the opening brace itself, so the first token raises depth to 1 and the matching
    // close brings it back to 0.
    TTokenizer tok(in, open);
    TToken t;
    int depth = 0;
    while (true) {
        if (!tok.Next(t)) {
            problem = Damaged;
            return -1;
        }
        switch (t.Kind) {
        case TTokKind::End:
            problem = Damaged;
            return -1;
        case TTokKind::Open:
            // The levels already open outside count too, so a group kept whole obeys the same
            // limit as one that is entered.
            if (++depth + outerDepth > MaxRtfDepth) {
                problem = TooDeep;
                return -1;
            }
            break;
        case TTokKind::Close:
            if (--depth == 0)
                return t.End;
            break;
        case TTokKind::Word:
            // The payload is raw data in which a brace byte means nothing; counting it would end
            // the group in the wrong place.
            if (t.Word == "bin" && t.HasParam && !tok.SkipBinary(t.Param)) {
                problem = Damaged;
                return -1;
            }
            break;
        default:
            break;
        }
    }
}

// ---- the reader ---------------------------------------------------------------------------------

// The controls a run or paragraph carries besides the modelled ones. Their number is capped, so
// hostile input cannot make every run copy an endless list.
constexpr size_t MaxControls = 256;

// Keeps the controls both as a list, to find one by its word, and joined, because the joined form
// is what is copied into each run's or paragraph's Extra.
struct TControls {
    // (word, control as written), in the order they came
    std::vector<std::pair<QByteArray, QByteArray>> Items;
    QByteArray Text; // Items joined, kept up to date
    // False when the cap is reached.
    bool Set(const QByteArray& word, const QByteArray& written, bool accumulate) {
        // A replaced control keeps its old place: \f1\fs20 followed by \f2 becomes \f2\fs20.
        // Replacing still works when the list is full; a refused addition leaves both members as
        // they were.
        bool replaced = false;
        if (!accumulate)
            for (auto& item : Items)
                if (item.first == word) {
                    item.second = written;
                    replaced = true;
                    break;
                }
        if (!replaced) {
            if (Items.size() >= MaxControls)
                return false;
            Items.emplace_back(word, written);
        }
        // Rebuilt from the list, since a replacement may change the length of a control in the
        // middle.
        Text.clear();
        for (const auto& item : Items)
            Text += item.second;
        return true;
    }
    void Clear() {
        Items.clear();
        Text.clear();
    }
    const QByteArray& Joined() const { return Text; }
};

// The formatting in force inside one group. A group starts with a copy of its parent's state and
// drops it at the closing brace, which is how changes made inside stay inside. Color and Font are
// -1 when none is set.
struct TState {
    bool Bold = false, Italic = false, Underline = false;
    int Color = -1;
    int Font = -1;
    int Uc = 1;
    TControls Char, Para;
};

// Serves for one Read call: the stack, the flags and the tables are not reset. It refers to the
// input rather than copying it.
class TReader {
public:
    explicit TReader(const QByteArray& in) : In(in) {}

    TRtfReadResult Read() {
        TRtfReadResult r;
        qsizetype pos = 0;
        while (pos < In.size() && (In[pos] == ' ' || In[pos] == '\t' || In[pos] == '\r' || In[pos] == '\n'))
            ++pos;
        // Anything else is returned with IsRtf still at its initial value and the document
        // untouched.
        if (!In.mid(pos, 5).startsWith("{\\rtf"))
            return r;
        r.IsRtf = true;
        Doc = &r.Document;
        // The header is stored without its opening brace, which WriteRtf puts back.
        PrologStart = pos + 1;
        Tok.Seek(PrologStart);
        // The state of the document's own group. Run returns at that group's closing brace instead
        // of popping it, so Top stays valid in Finish.
        Stack.push_back(TState());
        Run();
        // Runs after a failure as well, so the text gathered up to that point is still there to
        // show.
        Finish();
        r.Editable = Problem.isEmpty();
        r.Problem = Problem;
        return r;
    }

private:
    void Fail(const QString& why) {
        // The first reason wins; later ones are often consequences of it.
        if (Problem.isEmpty())
            Problem = why;
    }

    TState& Top() { return Stack.back(); }

    TEncoding EncodingFor(int codePage) {
        // Cached under the code page asked for, even when the fallback was taken, because
        // GetEncoding opens a converter on each call.
        const auto it = Encodings.find(codePage);
        if (it != Encodings.end())
            return it->second;
        TEncoding e;
        try {
            e = TEncoding::GetEncoding(codePage);
        } catch (const std::exception&) {
            try {
                e = TEncoding::GetEncoding(1252);
            } catch (const std::exception&) {
                // Without even the Western code page the null encoding makes the bytes read as Latin-1.
            }
        }
        // GetEncoding refuses numbers missing from its table, 437 and 10000 among them, and those
        // then share the 1252 encoding.
        Encodings.emplace(codePage, e);
        return e;
    }

    // Decodes the collected bytes in one go, so a character spelled as two \'hh comes out whole:
    // \'82\'a0 in a font of character set 128 is decoded by 932 as one hiragana. It uses the font
    // of the current state and therefore has to run before anything changes that state.
    void FlushBytes() {
        if (Pending.isEmpty())
            return;
        // A font without a known character set, or no font at all, falls back to the document's
        // code page.
        const auto charset = Top().Font >= 0 ? FontCharsets.find(Top().Font) : FontCharsets.end();
        const int cp = charset != FontCharsets.end() ? CharsetCodePage(charset->second, CodePage) : CodePage;
        const TEncoding e = EncodingFor(cp);
        const QString text = e ? e.Decode(Pending) : QString::fromLatin1(Pending);
        Pending.clear();
        AppendText(text);
    }

    // The font number is not copied on its own: \f also sits among the character controls and so
    // arrives in Extra.
    TRtfCharFormat CurrentFormat() const {
        const TState& s = Stack.back();
        TRtfCharFormat f;
        f.Bold = s.Bold;
        f.Italic = s.Italic;
        f.Underline = s.Underline;
        f.Color = s.Color;
        f.Extra = s.Char.Joined();
        return f;
    }

    void AppendText(const QString& text) {
        if (text.isEmpty())
            return;
        StartBody(Tok.Position());
        const TRtfCharFormat f = CurrentFormat();
        // Text in an unchanged format joins the previous run, so special characters and the two
        // halves of a surrogate pair do not split it. A raw run in between prevents joining.
        if (!Para.Runs.empty() && Para.Runs.back().Kept.isEmpty() && Para.Runs.back().Format == f) {
            Para.Runs.back().Text += text;
            return;
        }
        TRtfRun run;
        run.Text = text;
        run.Format = f;
        Para.Runs.push_back(std::move(run));
    }

    void AppendKept(const QByteArray& bytes) {
        // Earlier text that is still waiting as bytes would otherwise end up behind the raw group.
        FlushBytes();
        TRtfRun run;
        run.Kept = bytes;
        Para.Runs.push_back(std::move(run));
    }

    void EndParagraph() {
        FlushBytes();
        // The controls in force at the closing \par count for the whole paragraph. They stay in
        // the state, so the next paragraph inherits them until \pard clears them.
        Para.Extra = Top().Para.Joined();
        Doc->Paragraphs.push_back(std::move(Para));
        Para = TRtfParagraph();
        Ended = true;
    }

    // The header ends where the first text or formatting begins.
    void StartBody(qsizetype at) {
        // Many callers report a possible start; the first one fixes the header and the rest have
        // no effect.
        if (BodyStarted)
            return;
        BodyStarted = true;
        QByteArray prolog = In.mid(PrologStart, at - PrologStart);
        // The colour table is cut out so that the writer can insert a longer one. In
        // "{\rtf1{\colortbl;}\pard" the header starts at 1 and the table spans 6 to 18, so the
        // header becomes "\rtf1" and the table's place in it is 5.
        if (ColorTableBegin >= 0 && ColorTableEnd <= at) {
            prolog.remove(ColorTableBegin - PrologStart, ColorTableEnd - ColorTableBegin);
            Doc->ColorTableAt = int(ColorTableBegin - PrologStart);
        }
        Doc->Prolog = prolog;
    }

    void ReadColorTable(qsizetype begin, qsizetype end) {
        const QByteArray table = In.mid(begin, end - begin);
        TTokenizer tok(table);
        TToken t;
        // Stays empty for an entry with no components, the bare ";" that stands for the default
        // colour.
        std::optional<TRtfColor> entry;
        int count = 0;
        bool open = false; // an entry has begun since the last ";"
        while (tok.Next(t) && t.Kind != TTokKind::End) {
            if (t.Kind == TTokKind::Word && t.HasParam &&
                (t.Word == "red" || t.Word == "green" || t.Word == "blue")) {
                if (!entry)
                    entry = TRtfColor();
                const int v = std::clamp(t.Param, 0, 255);
                (t.Word == "red" ? entry->Red : t.Word == "green" ? entry->Green : entry->Blue) = v;
                open = true;
            } else if (t.Kind == TTokKind::Byte && t.Char == ';') {
                Doc->Colors.push_back(entry);
                entry.reset();
                open = false;
                ++count;
            }
        }
        // The last entry may lack its ";". It still counts, and ColorTableText adds the missing
        // separator before it appends more.
        if (open) {
            Doc->Colors.push_back(entry);
            ++count;
        }
        // The bytes are kept along with the parsed colours; the count tells how many of the
        // colours those bytes already hold.
        Doc->ColorTable = table;
        Doc->ColorTableCount = count;
    }

    void ReadFontTable(qsizetype begin, qsizetype end) {
        const QByteArray table = In.mid(begin, end - begin);
        TTokenizer tok(table);
        TToken t;
        // \fcharset belongs to the last \f before it. In "{\f0\fcharset128 ...}{\f1 ...}" font 0
        // gets 128 and font 1 gets no entry, so its text uses the document's code page.
        int font = -1;
        while (tok.Next(t) && t.Kind != TTokKind::End) {
            if (t.Kind != TTokKind::Word || !t.HasParam)
                continue;
            if (t.Word == "f")
                font = t.Param;
            else if (t.Word == "fcharset" && font >= 0)
                FontCharsets[font] = t.Param;
            else if (t.Word == "bin" && !tok.SkipBinary(t.Param))
                break;
        }
    }

    // A group that opens at t: kept whole, read as a table, or entered.
    bool OpenGroup(const TToken& open) {
        // A separate tokenizer looks ahead, so if the group is entered, Run still reads its first
        // token in the normal way.
        TTokenizer peek(In, open.End);
        TToken first;
        if (!peek.Next(first)) {
            Fail(Damaged);
            return false;
        }
        QByteArray destination;
        bool ignorable = false;
        if (first.Kind == TTokKind::Symbol && first.Char == '*') {
            // Groups marked with \* are kept whole even when their word is unknown.
            ignorable = true;
            TToken second;
            if (peek.Next(second) && second.Kind == TTokKind::Word)
                destination = second.Word;
        } else if (first.Kind == TTokKind::Word) {
            destination = first.Word;
        }
        const bool table = destination == "colortbl" || destination == "fonttbl";
        const bool kept = ignorable || table || KeptDestinations().contains(destination);
        if (kept) {
            QString why;
            // The stack size is the number of groups already open around this one.
            const qsizetype end = GroupEnd(In, open.Begin, int(Stack.size()), why);
            if (end < 0) {
                Fail(why);
                return false;
            }
            if (destination == "colortbl") {
                if (ColorTableBegin < 0 && Doc->ColorTable.isEmpty()) {
                    ReadColorTable(open.Begin, end);
                    if (!BodyStarted) {
                        // Remembered only ahead of the body, for StartBody to cut the table out of
                        // the header.
                        ColorTableBegin = open.Begin;
                        ColorTableEnd = end;
                    }
                }
                // A second table, or one inside the text, cannot be written back where it was.
                if (BodyStarted)
                    Fail(QStringLiteral("RTF の色表が本文の中にあるため、読み取り専用で表示します。"));
            } else {
                if (destination == "fonttbl")
                    ReadFontTable(open.Begin, end);
                if (BodyStarted)
                    AppendKept(In.mid(open.Begin, end - open.Begin));
            }
            // Continues behind the group, so nothing inside a kept group reaches Run.
            Tok.Seek(end);
            return true;
        }
        if (destination == "field")
            Fail(QStringLiteral(
                "RTF のフィールド (\\field) は編集後に保てないため、読み取り専用で表示します。"));
        // Has to come before the push: the waiting bytes belong to the outer group's run.
        FlushBytes();
        StartBody(open.Begin);
        if (int(Stack.size()) + 1 > MaxRtfDepth) {
            Fail(TooDeep);
            return false;
        }
        TState inner = Top();
        Stack.push_back(std::move(inner));
        Skip = 0;
        return true;
    }

    // Returns false only when reading cannot go on. A control that merely makes the document
    // read-only is reported through Fail and returns true.
    bool Word(const TToken& t) {
        const QByteArray& w = t.Word;
        const QByteArray written = In.mid(t.Begin, t.WrittenEnd - t.Begin);
        if (w == "uc") {
            Top().Uc = std::clamp(t.HasParam ? t.Param : 1, 0, 16);
            return true;
        }
        // The opening "\rtfN" always belongs to the header, whatever follows the letters.
        if (!BodyStarted && (DocumentWords().contains(w) || t.Begin == PrologStart)) {
            if (w == "ansicpg" && t.HasParam && AsciiCompatible(t.Param))
                CodePage = t.Param;
            else if (w == "mac")
                CodePage = 10000;
            else if (w == "pc")
                CodePage = 437;
            else if (w == "pca")
                CodePage = 850;
            else if (w == "deff" && t.HasParam)
                DefaultFont = t.Param;
            return true;
        }
        // The header ends in front of this word, so the word itself is not copied into it.
        StartBody(t.Begin);
        // The waiting bytes were written under the format in force before this word, which may be
        // about to change it.
        FlushBytes();
        if (UnkeepableWords().contains(w)) {
            Fail(QStringLiteral("RTF の制御語 \\%1 は編集後に保てないため、読み取り専用で表示します。")
                     .arg(QString::fromLatin1(w)));
            // Without this step the payload would be read as text and braces.
            if (w == "bin" && t.HasParam && !Tok.SkipBinary(t.Param)) {
                Fail(Damaged);
                return false;
            }
            if (w == "cell" || w == "nestcell")
                AppendText(QStringLiteral("\t"));
            else if (w == "row" || w == "sect")
                EndParagraph();
            return true;
        }
        if (const QChar c = SpecialChar(w); !c.isNull()) {
            FlushBytes();
            AppendText(QString(c));
            return true;
        }
        if (w == "u") {
            FlushBytes();
            int code = t.HasParam ? t.Param : 0;
            if (code < 0)
                code += 65536;
            if (code >= 0 && code <= 0xFFFF)
                AppendText(QString(QChar(char16_t(code))));
            // Set even when the number was out of range and gave no text, because the fallback
            // follows it all the same.
            Skip = Top().Uc;
            return true;
        }
        FlushBytes();
        TState& s = Top();
        // A switch without a parameter turns on, so \b and \b1 are bold and \b0 is not.
        const bool on = !t.HasParam || t.Param != 0;
        if (w == "par") {
            EndParagraph();
        } else if (w == "pard") {
            s.Para.Clear();
        } else if (w == "plain") {
            s.Bold = s.Italic = s.Underline = false;
            s.Color = -1;
            // The default font also picks the character set for the bytes that follow.
            s.Font = DefaultFont;
            s.Char.Clear();
        } else if (w == "b") {
            s.Bold = on;
        } else if (w == "i") {
            s.Italic = on;
        } else if (w == "ul") {
            s.Underline = on;
        } else if (w == "ulnone") {
            s.Underline = false;
        } else if (w == "cf") {
            s.Color = t.HasParam && t.Param >= 0 ? t.Param : -1;
        } else if (w == "page" || w == "column") {
            // A break has no counterpart in the text, so it becomes a raw run that the writer
            // copies.
            AppendKept(In.mid(t.Begin, t.End - t.Begin));
        } else if (ParagraphWords().contains(w)) {
            // When the list is full the control is dropped and the document turns read-only, but
            // its text is still read.
            if (!s.Para.Set(w, written, Accumulates(w)))
                Fail(TooMany);
        } else {
            if (w == "f")
                s.Font = t.HasParam ? t.Param : -1;
            if (!s.Char.Set(w, written, false))
                Fail(TooMany);
        }
        return true;
    }

    void Symbol(const TToken& t) {
        // These three leave the header open, as they add neither text nor formatting.
        if (t.Char != '*' && t.Char != ':' && t.Char != '|')
            StartBody(t.Begin);
        switch (t.Char) {
        // Escaped characters skip the byte buffer, so the buffer is emptied first to keep the text
        // in order.
        case '\\':
        case '{':
        case '}':
            FlushBytes();
            AppendText(QString(QLatin1Char(t.Char)));
            break;
        case '~':
            FlushBytes();
            AppendText(QStringLiteral("\u00A0"));
            break;
        case '-':
            FlushBytes();
            AppendText(QStringLiteral("\u00AD"));
            break;
        case '_':
            FlushBytes();
            AppendText(QStringLiteral("\u2011"));
            break;
        // A backslash before a line break means \par. With CR LF the symbol takes the CR, and Run
        // ignores the LF that follows.
        case '\r':
        case '\n':
            EndParagraph();
            break;
        default:
            break; // \* outside a group's start, \:, \| and unknown symbols mean nothing here
        }
    }

    void Run() {
        TToken t;
        while (true) {
            if (!Tok.Next(t)) {
                Fail(Damaged);
                return;
            }
            // Line breaks in the source are mere layout and do not use up a fallback character.
            const bool lineBreak = t.Kind == TTokKind::Byte && (t.Char == '\r' || t.Char == '\n');
            if (Skip > 0 && !lineBreak && t.Kind != TTokKind::Open && t.Kind != TTokKind::Close &&
                t.Kind != TTokKind::End) {
                --Skip;
                if (t.Kind == TTokKind::Word && t.Word == "bin" && t.HasParam && !Tok.SkipBinary(t.Param)) {
                    Fail(Damaged);
                    return;
                }
                continue;
            }
            switch (t.Kind) {
            case TTokKind::End:
                Fail(Damaged); // the document's group never closed
                return;
            case TTokKind::Open:
                if (!OpenGroup(t))
                    return;
                break;
            case TTokKind::Close:
                // Decoded before the pop, while the inner group's font is still on top.
                FlushBytes();
                Skip = 0;
                if (Stack.size() == 1) {
                    // The document's own group: its state stays for the last paragraph.
                    StartBody(t.Begin);
                    CheckTrailing(t.End);
                    return;
                }
                // Brings back the formatting that was in force before the group opened.
                Stack.pop_back();
                break;
            case TTokKind::Word:
                if (!Word(t))
                    return;
                break;
            case TTokKind::Symbol:
                Symbol(t);
                break;
            case TTokKind::Hex:
                StartBody(t.Begin);
                Pending += t.Char;
                break;
            case TTokKind::Byte:
                // Raw line breaks and NUL bytes are not text; a line ends with \line or \par.
                if (t.Char == '\r' || t.Char == '\n' || t.Char == '\0')
                    break;
                if (t.Char == '\t') {
                    StartBody(t.Begin);
                    FlushBytes();
                    AppendText(QStringLiteral("\t"));
                    break;
                }
                StartBody(t.Begin);
                // Shares the buffer with \'hh because the second byte of a double-byte character
                // may be a plain letter: in 932, \'83A is a single katakana.
                Pending += t.Char;
                break;
            }
        }
    }

    void CheckTrailing(qsizetype at) {
        for (qsizetype i = at; i < In.size(); ++i) {
            const char c = In[i];
            // Anything more would be lost on writing, since the document has no place for bytes
            // behind its closing brace.
            if (c != ' ' && c != '\r' && c != '\n' && c != '\t' && c != '\0') {
                Fail(QStringLiteral("RTF の終わりの後に続きがあるため、読み取り専用で表示します。"));
                return;
            }
        }
    }

    void Finish() {
        FlushBytes();
        StartBody(Tok.Position());
        // Runs left over mean the last paragraph had no \par. "a\par b" gives two paragraphs and
        // EndsWithPar false, "a\par" gives one and true, and an empty document gives none and
        // false.
        if (!Para.Runs.empty()) {
            Para.Extra = Top().Para.Joined();
            Doc->Paragraphs.push_back(std::move(Para));
            Doc->EndsWithPar = false;
        } else {
            Doc->EndsWithPar = Ended;
        }
    }

    // Must stay declared ahead of Tok, whose initializer binds to it.
    const QByteArray& In;
    TTokenizer Tok{In};
    TRtfDocument* Doc = nullptr;
    std::vector<TState> Stack;
    TRtfParagraph Para;
    QByteArray Pending; // bytes of the code page, not yet decoded
    QString Problem;
    qsizetype PrologStart = 0;
    // Offsets into the whole input, not into the header; -1 until a table is found ahead of the
    // body.
    qsizetype ColorTableBegin = -1, ColorTableEnd = -1;
    bool BodyStarted = false;
    bool Ended = false; // a paragraph was closed
    int Skip = 0;       // fallback characters after \uN still to skip
    int CodePage = 1252;
    int DefaultFont = -1;
    std::map<int, int> FontCharsets;
    std::map<int, TEncoding> Encodings;
};

// ---- the writer ---------------------------------------------------------------------------------

QByteArray ColorEntry(const std::optional<TRtfColor>& c) {
    if (!c)
        return QByteArrayLiteral(";");
    return "\\red" + QByteArray::number(c->Red) + "\\green" + QByteArray::number(c->Green) + "\\blue" +
           QByteArray::number(c->Blue) + ";";
}

QByteArray ColorTableText(const TRtfDocument& d) {
    const int count = int(d.Colors.size());
    if (!d.ColorTable.isEmpty()) {
        // With no colour added, the table goes back byte for byte, including controls the reader
        // ignored.
        if (count <= d.ColorTableCount)
            return d.ColorTable;
        QByteArray table = d.ColorTable.chopped(1); // the closing brace
        qsizetype last = table.size() - 1;
        while (last >= 0 && (table[last] == ' ' || table[last] == '\r' || table[last] == '\n'))
            --last;
        // Closes a last entry that had no ";": "{\colortbl;\red255}" continues as ";\red0...". A
        // table that held no entries gets none added here, because an extra entry would shift the
        // numbers that \cfN refers to.
        if (last >= 0 && table[last] != ';' && d.ColorTableCount > 0)
            table += ';';
        for (int i = d.ColorTableCount; i < count; ++i)
            table += ColorEntry(d.Colors[size_t(i)]);
        return table + "}";
    }
    if (count == 0)
        return {};
    QByteArray table = "{\\colortbl";
    for (const auto& c : d.Colors)
        table += ColorEntry(c);
    return table + "}";
}

void WriteText(QByteArray& out, const QString& text) {
    for (const QChar ch : text) {
        const char16_t c = ch.unicode();
        if (c == u'\\' || c == u'{' || c == u'}') {
            out += '\\';
            out += char(c);
        } else if (c == u'\t') {
            // The blank delimits the control and is not text; without it a following letter would
            // become part of the word.
            out += "\\tab ";
        } else if (c == u'\u2028' || c == u'\n' || c == u'\r') {
            out += "\\line ";
        } else if (c >= 0x20 && c < 0x7F) {
            out += char(c);
        } else {
            out += "\\u" + QByteArray::number(c > 0x7FFF ? int(c) - 65536 : int(c)) + "?";
        }
    }
}

} // namespace

// Applies the same test as TReader::Read, so the two agree on what counts as RTF. It says nothing
// about damage further in.
bool LooksLikeRtf(const QByteArray& bytes) {
    qsizetype pos = 0;
    while (pos < bytes.size() &&
           (bytes[pos] == ' ' || bytes[pos] == '\t' || bytes[pos] == '\r' || bytes[pos] == '\n'))
        ++pos;
    return bytes.mid(pos, 5) == "{\\rtf";
}

TRtfReadResult ReadRtf(const QByteArray& bytes) {
    return TReader(bytes).Read();
}

QByteArray WriteRtf(const TRtfDocument& d) {
    QByteArray out = "{";
    const QByteArray table = ColorTableText(d);
    // Puts the table back where StartBody cut it out. Without such a place it goes behind the
    // header, still ahead of the first \cfN.
    if (d.ColorTableAt >= 0 && d.ColorTableAt <= d.Prolog.size())
        out += d.Prolog.left(d.ColorTableAt) + table + d.Prolog.mid(d.ColorTableAt);
    else
        out += d.Prolog + table;
    const size_t n = d.Paragraphs.size();
    for (size_t i = 0; i < n; ++i) {
        const TRtfParagraph& p = d.Paragraphs[i];
        // Extra holds the paragraph's full set of controls, so starting from \pard keeps those of
        // the previous paragraph from leaking in.
        out += "\\pard" + p.Extra;
        if (i == 0)
            out += "\\uc1"; // the fallback of every \uN written below is one "?"
        for (const TRtfRun& run : p.Runs) {
            if (!run.Kept.isEmpty()) {
                out += run.Kept;
                continue;
            }
            if (run.Text.isEmpty())
                continue;
            const TRtfCharFormat& f = run.Format;
            // Each run starts from \plain and states its whole format, so it does not depend on
            // the run before it.
            out += "\\plain" + f.Extra;
            if (f.Bold)
                out += "\\b";
            if (f.Italic)
                out += "\\i";
            if (f.Underline)
                out += "\\ul";
            if (f.Color >= 0)
                out += "\\cf" + QByteArray::number(f.Color);
            // Ends the last control. Without the blank, bold text starting with "0" would be read
            // as \b0.
            out += ' ';
            WriteText(out, run.Text);
        }
        // A last paragraph that had no \par gets none, so reading the result again gives the same
        // number of paragraphs.
        if (i + 1 < n || d.EndsWithPar)
            out += "\\par\r\n";
    }
    out += "}";
    return out;
}

QString TRtfDocument::PlainText() const {
    QString text;
    for (size_t i = 0; i < Paragraphs.size(); ++i) {
        if (i > 0)
            text += u'\n';
        // Raw runs have no Text and so add nothing. A \line stays U+2028, which keeps it apart
        // from the "\n" between paragraphs.
        for (const TRtfRun& run : Paragraphs[i].Runs)
            text += run.Text;
    }
    return text;
}

// Returns the number to use in a run's Color. New colours go to the end, so existing numbers keep
// their meaning, and ColorTableCount stays as it is, which tells the writer what to append. In a
// document without colours the first one gets number 1.
int TRtfDocument::ColorIndex(const TRtfColor& color) {
    for (size_t i = 0; i < Colors.size(); ++i)
        if (Colors[i] && *Colors[i] == color)
            return int(i);
    if (Colors.empty())
        Colors.push_back(std::nullopt); // entry 0 stays the default colour
    Colors.push_back(color);
    return int(Colors.size()) - 1;
}
